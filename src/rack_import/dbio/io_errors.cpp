/*
 * Builds the messages of the rack-import database layer and throws its exceptions. Database errors
 * and open errors share one formatted layout, capped at 1023 characters by a fixed buffer.
 * LayerMessage gives the plain file::function layout that the other errors use.
 */
#include "rack_import/dbio/io_errors.h"

#include "common/sql_utils.h"
#include "rack_session/tc_sql_utils.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace TCPRD9i {

const char* const kInvalidVectorSubscript = "invalid vector subscript";
const char* const kInvalidMapKey = "invalid map<K, T> key";

namespace {
constexpr size_t kMessageCapacity = 1024;  // 1023 characters and the NUL

// Cuts the comments alone to the buffer size; snprintf then caps the whole message.
std::string Cut(const std::string& text, size_t max_chars) {
  return text.size() > max_chars ? text.substr(0, max_chars) : text;
}

std::string FormatDatabaseError(const char* source_file, const char* function, int code,
                                const char* description, const std::string& comments) {
  char buffer[kMessageCapacity];
  // snprintf writes at most 1023 characters and a NUL, so overlong text is cut from the end of the
  // message.
  std::snprintf(buffer, sizeof buffer,
                "%s::%s - database error, error code: %d description: %s comments: %s",
                source_file, function, code, description ? description : "",
                Cut(comments, kMessageCapacity - 1).c_str());
  return buffer;
}
}  // namespace

void raise_database_error(sqlite3* db, const char* source_file, const char* function,
                          const std::string& comments) {
  // Without a connection, both the code and the text are those of SQLITE_MISUSE.
  const int code = db ? sqlite3_errcode(db) : SQLITE_MISUSE;
  // The file's part goes into the description, ahead of comments that may be cut.
  const std::string file = db ? mixer_session::sqlite_file_failure(db, code) : std::string();
  const std::string description = db ? sqlite3_errmsg(db) + (file.empty() ? "" : " (" + file + ")")
                                     : std::string(sqlite3_errstr(SQLITE_MISUSE));
  throw IOException(code, FormatDatabaseError(source_file, function, code, description.c_str(), comments));
}

void raise_open_error(int result, const std::string& path, int system_errno, const char* source_file,
                      const char* function) {
  // A nonzero system error adds the operating system's message after the quoted path, as in
  // ("x.db": No such file or directory).
  const int error = mixer_session::sqlite_system_error(result, system_errno);
  const std::string description = sqlite3_errstr(result) + (" (\"" + path + "\"") +
                                  (error ? ": " + std::system_category().message(error) : std::string()) + ")";
  throw IOException(result, FormatDatabaseError(source_file, function, result, description.c_str(), ""));
}

std::string LayerMessage(const char* source_file, const char* function, const std::string& text) {
  return std::string(source_file) + "::" + function + text;
}

std::string DemangledTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so free releases the result; on any failure the raw type
  // name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace TCPRD9i
