// The records  name="value"\r  that an element's attribute text is made of,
// shared by the element and the writer so both read them the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "utilities/errors/error_codes.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace XML {
namespace detail {

// A value holding a double quote followed by a carriage return could not be
// told from the end of its record and would turn into further attributes,
// so such a value is never stored.
inline bool FitsInRecord(const char* value) { return !value || !std::strstr(value, "\"\r"); }

// Nor is a name holding an equals sign followed by a double quote: its
// record would read as an attribute of the name's first part whose value
// starts with the rest.
inline bool NameFitsInRecord(const char* name) { return !name || !std::strstr(name, "=\""); }

// Calls visit(name, value) for each record in order. 0, or -6007 when a
// record lacks its closing quote and carriage return (the records before it
// have been visited). A text of at most one character holds no record.
template <typename Visit>
int32_t ForEachRecord(const std::string& attribs, Visit visit) {
  if (attribs.size() <= 1) return eNoErr;
  size_t record = 0;
  while (record < attribs.size()) {
    const size_t eq = attribs.find("=\"", record);
    if (eq == std::string::npos) return eXMLAttribMissing;
    const size_t close = attribs.find("\"\r", eq + 2);
    if (close == std::string::npos) return eXMLAttribMissing;
    visit(attribs.substr(record, eq - record), attribs.substr(eq + 2, close - eq - 2));
    record = close + 2;
  }
  return eNoErr;
}

}  // namespace detail
}  // namespace XML
}  // namespace KO_UTIL_NS
