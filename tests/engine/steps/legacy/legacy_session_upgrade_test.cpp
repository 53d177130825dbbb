// A session of schema 2.12 carried to the current schema by Ferrule's export:
// the real Gimbal_2_18.so takes it to 2.18 (steps 2.12 to 2.18, the
// talk-back pair included), then Ferrule's own steps go on. The source stays
// as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace {

namespace fs = std::filesystem;

// The built legacy library in "<base>/data/Korvo Labs/Session Converters",
// found through $ProgramData while the object lives.
struct LegacyLibraryFolder {
  explicit LegacyLibraryFolder(const std::string& base) {
    const std::string folder = base + "/data/Korvo Labs/Session Converters";
    fs::create_directories(folder);
    fs::copy_file(KO_GIMBAL_SO, folder + "/Gimbal_2_18.so");
    const char* old = std::getenv("ProgramData");
    had_ = old != nullptr;
    if (old) saved_ = old;
    ::setenv("ProgramData", (base + "/data").c_str(), 1);
  }
  ~LegacyLibraryFolder() {
    if (had_) ::setenv("ProgramData", saved_.c_str(), 1); else ::unsetenv("ProgramData");
  }
  bool had_ = false;
  std::string saved_;
};

// The fixture's chainers without assignments use the archive of none, as in
// a session Ferrule wrote. Without the empty routes row the talk-back step
// on the way (2.16 -> 2.17) must insert it before the talk-back chainer
// points at it.
TEST(LegacySessionUpgrade, From2_12WithoutTheEmptyRoutesRow) {
  const std::string base = ko_test::ScratchDir();
  const LegacyLibraryFolder library(base);
  const std::string source = base + "/s212.db", target = base + "/t.db";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "step_3_1_session_2_18.sql"));
  ASSERT_TRUE(ko_test::ExecSql(source, ko_test::ReadFixtureText("session_2_18_back_to_2_12.sql") +
                                           "DELETE FROM internal_routes WHERE id = -1;"));
  const uint8_t result =
      QLR_ConvertSession(source.c_str(), target.c_str(), "com.korvo.mixer.orca", 3, 20);
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  ASSERT_EQ(result, 1) << (text ? text : "");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::QueryText(target, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
}

TEST(LegacySessionUpgrade, From2_12ThroughBothLibraries) {
  const std::string base = ko_test::ScratchDir();
  const LegacyLibraryFolder library(base);

  const std::string source = base + "/s212.db";
  const std::string target = base + "/t.db";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "step_3_1_session_2_18.sql"));
  ASSERT_TRUE(ko_test::ExecSql(source, ko_test::ReadFixtureText("session_2_18_back_to_2_12.sql")));
  const std::string before = ko_test::ReadFileBytes(source);

  const uint8_t result =
      QLR_ConvertSession(source.c_str(), target.c_str(), "com.korvo.mixer.orca", 3, 20);
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  EXPECT_EQ(result, 1) << (text ? text : "");
  // A target below 2.18 comes out at the version asked for, not at 2.18.
  const std::string below = base + "/t214.db";
  EXPECT_EQ(QLR_ConvertSession(source.c_str(), below.c_str(), "com.korvo.mixer.orca", 2, 14), 1);
  EXPECT_EQ(ko_test::QueryText(below, "SELECT schema_version_major || '.' || schema_version_minor "
                                      "FROM info"),
            "2.14");
  EXPECT_EQ(ko_test::QueryText(below, "PRAGMA integrity_check"), "ok");

  // Transactions still in the source's write-ahead log reach the target; the
  // source, its log and the target's folder keep nothing else.
  const std::string logged = base + "/wal/s212.db";
  fs::create_directories(base + "/wal");
  fs::copy_file(source, logged);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(logged.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "UPDATE info SET session_notes='from the log';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string db_before = ko_test::ReadFileBytes(logged);
  const std::string wal_before = ko_test::ReadFileBytes(logged + "-wal");
  const std::string from_log = base + "/wal/t.db";
  EXPECT_EQ(QLR_ConvertSession(logged.c_str(), from_log.c_str(), "com.korvo.mixer.orca", 2, 14), 1);
  EXPECT_EQ(ko_test::ReadFileBytes(logged), db_before);
  EXPECT_EQ(ko_test::ReadFileBytes(logged + "-wal"), wal_before);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(base + "/wal")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s212.db", "s212.db-shm", "s212.db-wal", "t.db"}));
  sqlite3_close(writer);
  EXPECT_EQ(ko_test::QueryText(from_log, "SELECT session_notes FROM info"), "from the log");

  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_major || '.' || schema_version_minor "
                                       "FROM info"),
            "3.20");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::QueryText(target, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
  // What 2.13 to 2.18 added reached the target.
  EXPECT_EQ(ko_test::QueryText(target, "SELECT count(*) FROM sqlite_master WHERE name IN "
                                       "('surface_data', 'main_daw')"),
            "2");
}

}  // namespace
