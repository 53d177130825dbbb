// What a user reads first when the host refuses a run: a line of the
// host's own ("ko_convert: ...") that says the cause in words a user can
// act on, never one of SQLite's bare result texts ("database is locked",
// "unable to open database file"), the bare failure code, or the mechanism
// that met the cause (a thread, a descriptor table).
// Header only: it links nothing but SQLite, for its result texts.
#pragma once

#include <sqlite3.h>

#include <string>

namespace ko_test {

inline std::string FirstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

// Empty when `output`'s first line is a plain refusal; otherwise what is
// wrong with it.
inline std::string WhyNotPlain(const std::string& output) {
  const std::string prefix = "ko_convert: ";
  const std::string first = FirstLineOf(output);
  if (first.rfind(prefix, 0) != 0) return "the first line is not the host's";
  const std::string said = first.substr(prefix.size());
  if (said.empty() || said.rfind("failed (code", 0) == 0) return "the first line says no cause";
  // The primary codes: an extended code's text is its primary code's, but
  // for a rolled-back statement's.
  for (int code = 0; code <= 256; ++code) {
    const char* text = sqlite3_errstr(code < 256 ? code : SQLITE_ABORT_ROLLBACK);
    if (text && said == text) return "the first line is SQLite's bare \"" + said + "\"";
  }
  for (const char* mechanism : {"thread", "descriptor table", "descriptors of its own"}) {
    if (said.find(mechanism) != std::string::npos)
      return std::string("the first line names a mechanism (") + mechanism + ")";
  }
  return std::string();
}

}  // namespace ko_test
