// Sources the steps cannot carry to an honest result, through the exports:
// the conversion and the compatibility query both say no with a text, and
// nothing is written beside the source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/session_from_sql.h"
#include "support/fifo_watch.h"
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
  void ExpectRefused(const std::string& text) { ExpectRefused(source_, text); }
  void ExpectRefused(const std::string& source, const std::string& text) {
    // Reading a FIFO here would wait for a writer.
    auto content = [&] { return fs::is_regular_file(source) ? ko_test::ReadFileBytes(source) : ""; };
    const std::string before = content();
    bool supported = true, needed = true;
    EXPECT_EQ(Ferrule().status(source.c_str(), kPavane, 3, 20, &supported, &needed), 0);
    EXPECT_NE(LastError().find(text), std::string::npos) << LastError();
    EXPECT_FALSE(supported);
    EXPECT_FALSE(needed);
    EXPECT_EQ(Ferrule().convert(source.c_str(), target_.c_str(), kPavane, 3, 20), 0);
    EXPECT_NE(LastError().find(text), std::string::npos) << LastError();
    EXPECT_EQ(content(), before);
    EXPECT_FALSE(fs::exists(target_));
    // No working file is left either.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      EXPECT_TRUE(entry.path() == source || entry.path() == source_) << entry.path();
  }

  std::string dir_, source_, target_;
};

// The steps stamp the row with id 0: a session whose only row has another
// id would come out stamped nowhere, still saying 3.16.
TEST_F(SourceChecksTest, AnInfoRowWithAnotherIdIsRefused) {
  ASSERT_TRUE(ko_test::ExecSql(source_, "UPDATE info SET id = 7"));
  ExpectRefused("table 'info' has no row with id 0");
}

// The version is row 0's, however the rows sort: a row with id -1 naming
// another version changes nothing, and the finished session says it needs
// no more converting.
TEST_F(SourceChecksTest, AnotherInfoRowDoesNotNameTheVersion) {
  ASSERT_TRUE(ko_test::ExecSql(
      source_, "INSERT INTO info SELECT -1, application_type, 3, 17, 0, 0, '' FROM info"));
  const std::string before = ko_test::ReadFileBytes(source_);
  bool supported = false, needed = false;
  ASSERT_EQ(Ferrule().status(source_.c_str(), kPavane, 3, 20, &supported, &needed), 1) << LastError();
  EXPECT_TRUE(supported && needed);
  ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  EXPECT_EQ(QueryText(target_, "SELECT schema_version_major || '.' || schema_version_minor || '.' "
                               "|| schema_version_revision || '.' || schema_version_patch FROM info "
                               "WHERE id = 0"),
            "3.20.0.6");
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::QueryColumn(target_, "PRAGMA foreign_key_check"), "");
  ASSERT_EQ(Ferrule().status(target_.c_str(), kPavane, 3, 20, &supported, &needed), 1) << LastError();
  EXPECT_TRUE(supported);
  EXPECT_FALSE(needed);
}

// Cut to 32 bits, 4294967299 would read as 3 and be converted as 3.16.
TEST_F(SourceChecksTest, AVersionBeyond32BitsIsRefused) {
  struct Case {
    const char* column;
    const char* value;
  };
  const Case cases[] = {{"schema_version_major", "4294967299"},
                        {"schema_version_minor", "-2147483649"},
                        {"schema_version_patch", "9223372036854775807"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(source_, "session_3_16.sql"));
    ASSERT_TRUE(ko_test::ExecSql(source_, std::string("UPDATE info SET ") + c.column + " = " +
                                              c.value + " WHERE id = 0"));
    ExpectRefused(std::string("Database schema incompatible - version value out of range in "
                              "table 'info': ") +
                  c.column + " = " + c.value);
  }
}

// Opening a FIFO waits for a writer: a source that is not a regular file is
// refused from what the path names alone, whatever its name promises.
TEST_F(SourceChecksTest, ASourceThatIsNotARegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    bool fifo;
    const char* text;
  };
  const char kFolder[] = "Cannot read session - the source path names a folder";
  const char kOther[] =
      "Cannot read session - the source path names something other than a regular file (a FIFO, "
      "device or socket)";
  const Case cases[] = {{"fifo.session", true, kOther},
                        {"fifo.tcxs", true, kOther},
                        {"folder.tcxs", false, kFolder},
                        {"folder.session", false, kFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string odd = dir_ + "/" + c.name;
    if (c.fifo)
      ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
    else
      ASSERT_TRUE(fs::create_directory(odd));
    // Should anything open the FIFO to read, the test fails rather than hangs.
    ko_test::FifoReaderWatch watch(odd);
    ExpectRefused(odd, c.text);
    EXPECT_FALSE(watch.ReaderCame());
    EXPECT_EQ(fs::status(odd).type(), c.fifo ? fs::file_type::fifo : fs::file_type::directory);
    if (!c.fifo) {
      EXPECT_TRUE(fs::is_empty(odd));
    }
    fs::remove(odd);
  }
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
