// Exceptions of the rack-import database layer. Every message starts with the
// project-relative path of the throwing source file and the qualified name of
// the throwing function.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace TCPRD9i {

struct IOException : std::runtime_error {
  IOException(int32_t error_code, const std::string& message)
      : std::runtime_error(message), error_code(error_code) {}
  int32_t ErrorCode() const { return error_code; }
  int32_t error_code;
};

struct CastException : std::runtime_error {
  explicit CastException(const std::string& message) : std::runtime_error(message) {}
};

struct LogicError : std::logic_error {
  explicit LogicError(const std::string& message) : std::logic_error(message) {}
};

// Throws IOException carrying the connection's error code and message; when
// the database's file failed (full, unreadable), the message names the file
// and the system's cause too. The comments are taken verbatim, never as a
// format.
[[noreturn]] void raise_database_error(sqlite3* db, const char* source_file,
                                       const char* function, const std::string& comments);

// The IOException of a failed open: the open call's result, its
// sqlite3_errstr, the file and, where there is one, the system's cause
// (`system_errno` as sqlite3_system_errno read it from the failed handle).
[[noreturn]] void raise_open_error(int result, const std::string& path, int system_errno,
                                   const char* source_file, const char* function);

// "<file>::<function><text>", the layout of every other message of the layer.
std::string LayerMessage(const char* source_file, const char* function, const std::string& text);

// The readable (demangled) name of a type, for messages.
std::string DemangledTypeName(const std::type_info& type);

// Texts of the checked-access failures, worded as callers expect them.
extern const char* const kInvalidVectorSubscript;  // "invalid vector subscript"
extern const char* const kInvalidMapKey;           // "invalid map<K, T> key"

}  // namespace TCPRD9i
