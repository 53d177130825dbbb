// The last error keeps boost's diagnostic of a failure within its cap of
// 1,024 characters, yet always with the tags that say what stopped the
// conversion: a statement of any length, or a long path, no longer pushes
// SQLite's message and code out of it. Real failures of both statement
// layers, read back as the host reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <boost/exception/diagnostic_information.hpp>

#include "common/sql_utils.h"
#include "convert/failure_cause.h"
#include "engine/api/conversion_state.h"
#include "rack_session/tc_sql_utils.h"

namespace {

// A statement of `length` characters that SQLite refuses to prepare.
std::string LongStatement(size_t length) {
  std::string sql = "SELECT ";
  while (sql.size() < length) sql += "'\xC3\xA9t\xC3\xA9', ";
  return sql + "1 FROM nowhere";
}

struct Case {
  const char* name;
  std::function<void(sqlite3*)> fail;  // throws the layer's failure
  const char* message;                 // SQLite's, as the host reads it
  bool over_cap;  // boost's whole text is longer than the cap
};

TEST(LastErrorCap, EveryFailureKeepsItsCauseWithinTheCap) {
  const std::string long_path = "/" + std::string(3000, 'p') + "/session.db";
  const Case cases[] = {
      {"a main-library statement of 5,000 characters",
       [](sqlite3* db) { mixer_session::SqlStmt::create(db, LongStatement(5000)); },
       "no such table: nowhere", false},
      {"a main-library exec of 50,000 characters",
       [](sqlite3* db) {
         mixer_session::SqliteConection connection;
         connection.open_db(":memory:");
         connection.exec(LongStatement(50000).c_str());
       },
       "no such table: nowhere", false},
      {"a rack statement of 5,000 characters",
       [](sqlite3* db) { tc_session::SqlStmt::create(db, LongStatement(5000)); },
       "no such table: nowhere", false},
      {"an open of a path of 3,000 characters",
       [&](sqlite3*) {
         mixer_session::SqliteConection connection;
         connection.open_db(long_path.c_str());
       },
       "unable to open database file", true},
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole;
    try {
      c.fail(db);
      ADD_FAILURE() << "did not fail";
    } catch (const boost::exception& e) {
      whole = boost::diagnostic_information(e, true);
    }
    EXPECT_EQ(whole.size() > 1024, c.over_cap) << whole;
    // The statement's tag holds its start only.
    const size_t statement = whole.find("tag_errinfo_sqlite_sqlstr_*] = ");
    if (statement != std::string::npos) {
      EXPECT_LE(whole.find('\n', statement) - statement,
                std::strlen("tag_errinfo_sqlite_sqlstr_*] = ") + 200 + std::strlen("\u2026"));
    }
    SetConverterLastError(-1, whole);
    const std::string kept = GetConverterLastErrorText();
    EXPECT_LE(kept.size(), 1024u);
    EXPECT_EQ(FindFailureCause(kept).sqlite, c.message) << kept;
    EXPECT_NE(kept.find("tag_errinfo_sqlite_err_code_*] = "), std::string::npos) << kept;
    // Each line of boost's diagnostic keeps its start.
    EXPECT_NE(kept.find("std::exception::what: "), std::string::npos) << kept;
  }
  sqlite3_close(db);
  SetConverterLastError(0, nullptr);
}

// A text of one line keeps its first characters, never a character cut in
// two.
TEST(LastErrorCap, OneLineKeepsItsStart) {
  const std::string text = "x" + std::string(600, '\x61') + std::string(600, 'b') + "\xC3\xA9";
  std::string accented = "y";
  for (int i = 0; i < 700; ++i) accented += "\xC3\xA9";
  SetConverterLastError(-1, text);
  EXPECT_EQ(std::string(GetConverterLastErrorText()), text.substr(0, 1024));
  SetConverterLastError(-1, accented);
  EXPECT_EQ(std::string(GetConverterLastErrorText()), accented.substr(0, 1023));
  SetConverterLastError(0, nullptr);
}

}  // namespace
