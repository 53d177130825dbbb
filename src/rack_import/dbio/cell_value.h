// Cell values: what crosses the rack-import database layer. A value is a
// boost::any that is empty or holds one of four types, each tied to one
// SQLite storage class. Any other held type cannot be bound.
#pragma once

#include <sqlite3.h>

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {

using CellValue = boost::any;
using CellBlob = std::vector<unsigned char>;
using CellRow = std::vector<CellValue>;

// SQLite type codes of cell values.
enum : int {
  kSqlInteger = SQLITE_INTEGER,  // int64_t
  kSqlFloat = SQLITE_FLOAT,      // double
  kSqlText = SQLITE_TEXT,        // std::string
  kSqlBlob = SQLITE_BLOB,        // CellBlob
  kSqlNull = SQLITE_NULL,        // empty
};

// The type code of a value; CastException for a held type without one.
int AnySQLiteType(const CellValue& value);

// Binds a value to a 1-based parameter; returns SQLite's result code.
int BindCellValue(sqlite3_stmt* statement, int parameter, const CellValue& value);

// Reads a result column into a value by its storage class; text is taken up
// to its first NUL. CastException for an unknown storage class.
CellValue ReadCellValue(sqlite3_stmt* statement, int column);

}  // namespace TCPRD9i
