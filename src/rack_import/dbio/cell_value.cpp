/*
 * Converts cell values to and from SQLite. AnySQLiteType maps the held type to a storage-class
 * code, BindCellValue binds a value by that code, and ReadCellValue builds a value from a result
 * column's storage class. The two directions mirror each other, so a value that is read and then
 * bound keeps its storage class.
 */
#include "rack_import/dbio/cell_value.h"

#include "rack_import/dbio/io_errors.h"

namespace TCPRD9i {

// Only exact type matches count: a held int, float or const char* throws CastException rather than
// being converted.
int AnySQLiteType(const CellValue& value) {
  if (value.empty()) return kSqlNull;
  const std::type_info& type = value.type();
  if (type == typeid(double)) return kSqlFloat;
  if (type == typeid(int64_t)) return kSqlInteger;
  if (type == typeid(std::string)) return kSqlText;
  if (type == typeid(CellBlob)) return kSqlBlob;
  throw CastException(LayerMessage(__FILE__, "TCPRD9i::AnySQLiteType",
                                   " - cannot determine type of value inside any, typeid.name = " +
                                       DemangledTypeName(type)));
}

int BindCellValue(sqlite3_stmt* statement, int parameter, const CellValue& value) {
  const int code = AnySQLiteType(value);
  switch (code) {
    case kSqlInteger:
      return sqlite3_bind_int64(statement, parameter, boost::any_cast<int64_t>(value));
    case kSqlFloat:
      return sqlite3_bind_double(statement, parameter, boost::any_cast<double>(value));
    case kSqlText: {
      // The pointer form of any_cast avoids a copy, and SQLITE_TRANSIENT has SQLite copy the
      // bytes, so the value may change once bound.
      const std::string& text = *boost::any_cast<std::string>(&value);
      return sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    case kSqlBlob: {
      const CellBlob& blob = *boost::any_cast<CellBlob>(&value);
      // A zero-length blob is still a blob, not NULL.
      static const unsigned char kNothing = 0;
      // A null data pointer would bind NULL, so an empty blob passes the address of one static
      // byte along with size 0.
      return sqlite3_bind_blob64(statement, parameter, blob.empty() ? &kNothing : blob.data(),
                                 blob.size(), SQLITE_TRANSIENT);
    }
    case kSqlNull:
      return sqlite3_bind_null(statement, parameter);
  }
  throw CastException(LayerMessage(__FILE__, "TCPRD9i::StatementImpl::Bind",
                                   " - error: cannot bind 'any' into type: " + std::to_string(code)));
}

CellValue ReadCellValue(sqlite3_stmt* statement, int column) {
  const int type = sqlite3_column_type(statement, column);
  switch (type) {
    case SQLITE_INTEGER:
      return CellValue(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return CellValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      // A null text pointer gives an empty string; the string is built as a C string, so it ends
      // at the first NUL.
      return CellValue(std::string(text ? reinterpret_cast<const char*>(text) : ""));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      // A zero-length blob can come back with a null pointer; it still becomes an empty CellBlob,
      // not an empty value.
      return CellValue(data ? CellBlob(data, data + size) : CellBlob());
    }
    case SQLITE_NULL:
      return CellValue();
  }
  throw CastException(LayerMessage(__FILE__, "TCPRD9i::StatementImpl::WriteToAny",
                                   " - error: cannot cast sqlite3 type: " + std::to_string(type)));
}

}  // namespace TCPRD9i
