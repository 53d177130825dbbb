// Sources the steps cannot carry to an honest result, through the exports:
// the conversion and the compatibility query both say no with a text, and
// nothing is written beside the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::Ferrule;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";

class SourceChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Ferrule().handle, nullptr) << Ferrule().load_error;
    dir_ = ko_test::ScratchDir();
    source_ = dir_ + "/source.session";
    target_ = dir_ + "/target.session";
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(source_, "session_3_16.sql"));
  }
  std::string LastError() const { return Ferrule().LastError().second; }

  // Both exports refuse with `text` in the last error; the source is as it
  // was and no target appears.
  void ExpectRefused(const std::string& text) {
    const std::string before = ko_test::ReadFileBytes(source_);
    bool supported = true, needed = true;
    EXPECT_EQ(Ferrule().status(source_.c_str(), kPavane, 3, 20, &supported, &needed), 0);
    EXPECT_NE(LastError().find(text), std::string::npos) << LastError();
    EXPECT_FALSE(supported);
    EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 0);
    EXPECT_NE(LastError().find(text), std::string::npos) << LastError();
    EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
    EXPECT_FALSE(fs::exists(target_));
    // No working file is left either.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename(), "source.session");
  }

  std::string dir_, source_, target_;
};

// The steps stamp the row with id 0: a session whose only row has another
// id would come out stamped nowhere, still saying 3.16.
TEST_F(SourceChecksTest, AnInfoRowWithAnotherIdIsRefused) {
  ASSERT_TRUE(ko_test::ExecSql(source_, "UPDATE info SET id = 7"));
  ExpectRefused("table 'info' has no row with id 0");
}

// "PRAGMA quick_check" passes an index that disagrees with its table, and
// the copy and VACUUM would carry it into the target.
TEST_F(SourceChecksTest, AnIndexThatDisagreesWithItsTableIsRefused) {
  ASSERT_TRUE(ko_test::ExecSql(
      source_, "CREATE TABLE probe (a, b); CREATE INDEX probe_a ON probe (a); INSERT INTO probe "
               "VALUES (1, 2); PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE "
               "INDEX probe_a ON probe (b)' WHERE name = 'probe_a';"));
  ASSERT_EQ(QueryText(source_, "PRAGMA quick_check"), "ok");
  ExpectRefused("Database is corrupted:");
  // The full check runs beside the conversion's steps: a target already
  // there is never replaced by what they made of such a source.
  std::ofstream(target_, std::ios::binary) << "previous target";
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 0);
  EXPECT_NE(LastError().find("Database is corrupted:"), std::string::npos) << LastError();
  EXPECT_EQ(ko_test::ReadFileBytes(target_), "previous target");
}

// Step 3.12 refuses application type 3 either way: the bundled example is
// not supported below 3.12.
TEST_F(SourceChecksTest, TypeThreeTargetsBelow312AreUnsupported) {
  for (const int minor : {11, 3}) {
    SCOPED_TRACE(minor);
    bool supported = true, needed = false;
    ASSERT_EQ(Ferrule().status(source_.c_str(), kPavane, 3, minor, &supported, &needed), 1);
    EXPECT_FALSE(supported);
    EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, minor), 0);
    EXPECT_NE(LastError().find("not supported"), std::string::npos) << LastError();
    EXPECT_FALSE(fs::exists(target_));
  }
  bool supported = false, needed = false;
  ASSERT_EQ(Ferrule().status(source_.c_str(), kPavane, 3, 12, &supported, &needed), 1);
  EXPECT_TRUE(supported);
}

// A session in write-ahead-log mode, closed cleanly, has no -wal or -shm
// beside it; reading it must not create them (a host may open it later and
// own such files).
TEST_F(SourceChecksTest, AWalSourceClosedCleanlyGainsNoSideFiles) {
  ASSERT_TRUE(ko_test::ExecSql(source_, "PRAGMA journal_mode = WAL"));
  const std::string before = ko_test::ReadFileBytes(source_);
  ASSERT_EQ(before.at(18), 2);  // the header's mark of that mode
  ASSERT_FALSE(fs::exists(source_ + "-wal"));
  bool supported = false, needed = false;
  ASSERT_EQ(Ferrule().status(source_.c_str(), kPavane, 3, 20, &supported, &needed), 1) << LastError();
  EXPECT_TRUE(supported && needed);
  ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  EXPECT_FALSE(fs::exists(source_ + "-wal"));
  EXPECT_FALSE(fs::exists(source_ + "-shm"));
}

}  // namespace
