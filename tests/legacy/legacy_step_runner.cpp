/*
 * Helpers that drive the legacy step code directly rather than through the export. MakeFromFixture
 * builds a file from a fixture's SQL, and RunSteps runs the given step bodies on one connection
 * inside one transaction. Rows, IntegrityCheck and CheckDigestsWithOracle read the results back.
 * BuiltGimbal loads the built library and calls QLR_ConvertSession through a function pointer.
 */
#include "legacy_step_runner.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "common/sql_utils.h"
#include "legacy_session.h"
#include "platform/port.h"
#include "support/scratch.h"

namespace legacy_test {

void MakeFromFixture(const std::string& path, const std::string& name) {
  const std::string sql = ko_test::ReadFileBytes(std::string(KO_FIXTURES_DIR) + "/" + name);
  // An empty read is taken as a missing fixture, so an empty fixture file fails the same way.
  if (sql.empty()) throw std::runtime_error("missing fixture " + name);
  Exec(path, sql);
}

void RunSteps(const std::string& path,
              std::initializer_list<std::function<void(gimbal::ConversionContext&)>> bodies) {
  gimbal::ConversionContext context;
  context.connection.open_db(path.c_str());
  // All bodies share one transaction. Any exception rolls back everything before it is rethrown,
  // and end_transaction runs only after every body has returned.
  mixer_session::begin_transaction(context.connection);
  try {
    for (const auto& body : bodies) body(context);
  } catch (...) {
    mixer_session::rollback_transaction(context.connection);
    throw;
  }
  mixer_session::end_transaction(context.connection);
}

std::string Rows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 usually returns a handle even when it fails, so the handle is closed before
  // throwing.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    throw std::runtime_error(message + " in " + sql);
  }
  std::string out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i) out += "|";
      // Values are copied as raw bytes of their stated length rather than as C strings, so
      // embedded zero bytes survive. SQL NULL becomes the word NULL.
      if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
        out += "NULL";
      } else {
        const void* bytes = sqlite3_column_blob(stmt, i);
        // A zero-length value can give a null pointer, so an empty string stands in for the source
        // of the zero-byte append.
        out.append(static_cast<const char*>(bytes ? bytes : ""),
                   static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      }
    }
    out += "\n";
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return out;
}

std::string IntegrityCheck(const std::string& path) {
  std::string result = Rows(path, "PRAGMA integrity_check");
  // Rows ends each row with a newline, and dropping the last one leaves "ok" for a sound file.
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

std::string CheckDigestsWithOracle(const std::string& path, const std::string& table,
                                   const std::string& text_column,
                                   const std::string& hash_column) {
  // The Python script is written next to the database. It compares each row's hash column with
  // sponge of its text column, with NULL text read as empty bytes. At the first mismatch it prints
  // "row <id> differs"; otherwise it prints "ok" and the row count.
  const std::string script = path + ".check_digests.py";
  {
    std::string text =
        "import sqlite3, sys\n"
        "sys.path.insert(0, '" KO_SOURCE_DIR "/tests/legacy')\n"
        "from keccak_oracle import sponge\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.text_factory = bytes\n"
        "n = 0\n"
        "for rid, text, h in db.execute('SELECT id, CAST(" + text_column + " AS BLOB), CAST(" +
        hash_column + " AS BLOB) FROM " + table + "'):\n"
        "    if sponge(text or b'', 0x01) != h:\n"
        "        print('row', rid, 'differs'); sys.exit(0)\n"
        "    n += 1\n"
        "print('ok', n)\n";
    // A failure to write or run the script returns a message instead of throwing, so callers
    // compare the result as text.
    FILE* f = std::fopen(script.c_str(), "wb");
    if (!f) return "cannot write script";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string command = "python3 '" + script + "' '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run python3";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

BuiltGimbal::BuiltGimbal() {
  library_ = ko_port::LoadLibrary(KO_GIMBAL_SO);
  // convert_ is looked up only when the library loaded.
  if (library_)
    convert_ = reinterpret_cast<decltype(convert_)>(
        ko_port::FindSymbol(library_, "QLR_ConvertSession"));
}

BuiltGimbal::~BuiltGimbal() {
  if (library_) ko_port::FreeLibrary(library_);
}

uint8_t BuiltGimbal::Convert(const std::string& source, const std::string& target,
                             int32_t major, int32_t minor, const char* application) const {
  // The export takes the application third, before the version, which is a different order from
  // Convert's own parameters.
  return convert_(source.c_str(), target.c_str(), application, major, minor);
}

}  // namespace legacy_test
