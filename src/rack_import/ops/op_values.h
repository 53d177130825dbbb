// Reading and writing cell values inside op bodies. Every integer an op
// stores is a signed 64-bit value and every text a byte string, the only
// forms the database layer can bind; reading another type is a cast error.
#pragma once

#include "rack_import/dbio/cell_value.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>

namespace TCPRD9i {

// boost::bad_any_cast when the value is NULL or not an integer.
inline int64_t AsInt(const CellValue& value) { return boost::any_cast<int64_t>(value); }
// boost::bad_any_cast when the value is NULL or not a text.
inline const std::string& AsText(const CellValue& value) {
  return boost::any_cast<const std::string&>(value);
}
inline CellValue Int(int64_t value) { return CellValue(value); }
inline CellValue Text(std::string value) { return CellValue(std::move(value)); }

}  // namespace TCPRD9i
