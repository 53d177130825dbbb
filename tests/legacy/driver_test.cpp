// QLR_ConvertSession and its driver on real session files: the failure roads
// (source untouched, target as promised), one transaction with recording step
// bodies, the debug-output text, and one file given under two names.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <stdexcept>
#include <string>

#include "common/sql_utils.h"
#include "legacy/driver.h"
#include "legacy_session.h"
#include "platform/port.h"
#include "support/fifo_watch.h"
#include "support/scratch.h"

// The export is declared by hand with C linkage. Its arguments are the source path, the target
// path, the application type, and the target major and minor. The tests expect 1 on success and 0
// on every failure.
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

using legacy_test::CapturedDebugOutput;
using legacy_test::Files;
using legacy_test::InfoRow;
using legacy_test::MakeSession;
using legacy_test::Query;
using legacy_test::ReadInfo;
using legacy_test::ScopedStepBody;
using ko_test::ReadFileBytes;

const char kApp[] = "com.korvo.mixer.orca";

// Each step body below writes one row to step_log through the conversion's own connection. The log
// therefore shows which steps ran and in what order, and a rollback empties it again.
void Log(gimbal::ConversionContext& cx, const std::string& step) {
  mixer_session::exec_statement(cx.db(), "INSERT INTO step_log VALUES ('" + step + "')");
}

void Up_16_17(gimbal::ConversionContext& cx) { Log(cx, "2.16>2.17"); }
void Up_17_18(gimbal::ConversionContext& cx) { Log(cx, "2.17>2.18"); }
void Down_13_12(gimbal::ConversionContext& cx) { Log(cx, "2.13>2.12"); }
// Each of these two bodies logs before it fails. A log row that survives would show that the
// failed step's write was kept.
void FailsInSql(gimbal::ConversionContext& cx) {
  Log(cx, "2.17>2.18");
  mixer_session::exec_statement(cx.db(), "UPDATE no_such_table SET x = 1");
}
void FailsOtherwise(gimbal::ConversionContext& cx) {
  Log(cx, "2.17>2.18");
  throw std::runtime_error("step gave up");
}

std::string LogCount(const std::string& path) { return Query(path, "SELECT COUNT(*) FROM step_log"); }

TEST(LegacyExport, NullArgumentsGiveZero) {
  Files f;
  MakeSession(f.source, 2, 17);
  // A null source, a null target or a null application each give 0, and no target file appears.
  EXPECT_EQ(QLR_ConvertSession(nullptr, f.target.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), nullptr, kApp, 2, 18), 0);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), nullptr, 2, 18), 0);
  EXPECT_FALSE(ko_port::FileExists(f.target));
}

// Requests no step can serve: 0, the source untouched, no target written.
TEST(LegacyExport, UnreachableTargetsLeaveNoTarget) {
  struct Case {
    int from_major, from_minor, to_major, to_minor;
  };
  // Each pair is a from-version and a to-version, ranging from staying at 2.12 to crossing between
  // majors 1, 2 and 3.
  const Case cases[] = {{2, 12, 2, 12}, {1, 3, 2, 5}, {2, 5, 1, 3}, {2, 0, 1, 3},
                        {2, 18, 3, 0},  {1, 2, 2, 18}, {2, 18, 2, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_major) + "." + std::to_string(c.from_minor) + " to " +
                 std::to_string(c.to_major) + "." + std::to_string(c.to_minor));
    Files f;
    MakeSession(f.source, c.from_major, c.from_minor);
    const std::string before = ReadFileBytes(f.source);
    CapturedDebugOutput out;
    EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, c.to_major, c.to_minor), 0);
    EXPECT_EQ(ReadFileBytes(f.source), before);
    EXPECT_FALSE(ko_port::FileExists(f.target));
    // Unlike the refusals further down, an unreachable request writes no debug line at all.
    EXPECT_TRUE(out.lines().empty());
  }
}

TEST(LegacyExport, InfoWithoutRowsGivesZero) {
  Files f;
  MakeSession(f.source, 2, 17);
  // With the info table emptied, the call gives 0 even though a body for the 2.17 step is
  // registered.
  legacy_test::Exec(f.source, "DELETE FROM info");
  const std::string before = ReadFileBytes(f.source);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &Up_17_18);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(ReadFileBytes(f.source), before);
  EXPECT_FALSE(ko_port::FileExists(f.target));
}

// The version is row 0's, the row the driver stamps. Without it, or with a
// value that 32 bits cannot hold, nothing runs: 0, one line saying why, and
// a file converted in place is left byte for byte.
TEST(LegacyExport, InfoRowZeroMissingOrOutOfRangeIsRefused) {
  struct Case {
    const char* sql;
    const char* text;
  };
  const char kNoRow[] =
      "Database schema incompatible - table 'info' has no row with id 0 to hold the version\n";
  // Moving row 0 to id 5 is refused like deleting it, since only id 0 is read. 4294967298 is 2^32
  // + 2, and -2147483649 is one below the smallest 32-bit signed value. Each is just out of range
  // in its own direction.
  const Case cases[] = {
      {"DELETE FROM info", kNoRow},
      {"UPDATE info SET id = 5 WHERE id = 0", kNoRow},
      {"UPDATE info SET schema_version_major = 4294967298 WHERE id = 0",
       "Database schema incompatible - version value out of range in table 'info': "
       "schema_version_major = 4294967298\n"},
      {"UPDATE info SET schema_version_minor = -2147483649 WHERE id = 0",
       "Database schema incompatible - version value out of range in table 'info': "
       "schema_version_minor = -2147483649\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Each case runs once in place and once to a separate target. Either way the source bytes stay
    // the same and exactly one line gives the reason.
    for (const bool in_place : {true, false}) {
      Files f;
      MakeSession(f.source, 2, 17);
      legacy_test::Exec(f.source, c.sql);
      const std::string before = ReadFileBytes(f.source);
      // In place, the target is f.source itself, so the export receives the same path twice.
      const std::string& target = in_place ? f.source : f.target;
      ScopedStepBody up("Upgrade_2_17_to_2_18", &Up_17_18);
      CapturedDebugOutput out;
      EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), target.c_str(), kApp, 2, 18), 0);
      EXPECT_EQ(ReadFileBytes(f.source), before);
      ASSERT_EQ(out.lines().size(), 1u);
      EXPECT_EQ(out.lines()[0], c.text);
    }
  }
}

// A row that sorts before row 0 names no version of the session.
TEST(LegacyExport, AnotherInfoRowDoesNotNameTheVersion) {
  Files f;
  MakeSession(f.source, 2, 16);
  // Row -1 claims 2.17 and comes before row 0 in id order. Both steps are logged, so the walk
  // started from row 0's 2.16, and row -1 is left with its own values.
  legacy_test::Exec(f.source, "INSERT INTO info VALUES (-1, 'first', 2, 17, NULL)");
  ScopedStepBody a("Upgrade_2_16_to_2_17", &Up_16_17);
  ScopedStepBody b("Upgrade_2_17_to_2_18", &Up_17_18);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 1);
  EXPECT_EQ(Query(f.target, "SELECT group_concat(step, ' ') FROM step_log"), "2.16>2.17 2.17>2.18");
  EXPECT_EQ(ReadInfo(f.target, 0), (InfoRow{kApp, 2, 18}));
  EXPECT_EQ(ReadInfo(f.target, -1), (InfoRow{"first", 2, 17}));
}

// Copying or opening a FIFO waits for a writer: a source that is not a
// regular file is refused from what its path names, before anything opens
// it, and nothing is written.
TEST(LegacyExport, ASourceThatIsNotARegularFileIsRefused) {
  struct Case {
    const char* name;
    bool fifo;
    const char* text;
  };
  const char kFolder[] = "Cannot read session - the source path names a folder\n";
  const char kOther[] =
      "Cannot read session - the source path names something other than a regular file (a FIFO, "
      "device or socket)\n";
  // A FIFO under two different file extensions, and a folder. Each is tried once with a separate
  // target and once converted in place.
  const Case cases[] = {{"fifo.session", true, kOther},
                        {"fifo.tcxs", true, kOther},
                        {"folder.tcxs", false, kFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool in_place : {false, true}) {
      Files f;
      const std::string odd = f.dir + "/" + c.name;
      if (c.fifo)
        ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
      else
        ASSERT_TRUE(std::filesystem::create_directory(odd));
      const std::string& target = in_place ? odd : f.target;
      // The watch is set on the path before the call, and ReaderCame is expected false afterwards.
      // This matches the rule above that the source is refused before anything opens it.
      ko_test::FifoReaderWatch watch(odd);
      CapturedDebugOutput out;
      EXPECT_EQ(QLR_ConvertSession(odd.c_str(), target.c_str(), kApp, 2, 18), 0);
      EXPECT_FALSE(watch.ReaderCame());
      ASSERT_EQ(out.lines().size(), 1u);
      EXPECT_EQ(out.lines()[0], c.text);
      EXPECT_FALSE(ko_port::FileExists(f.target));
      // The path still holds the same kind of object, so neither the in-place case nor the failure
      // replaced it.
      EXPECT_EQ(std::filesystem::status(odd).type(),
                c.fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
    }
  }
}

// Targets that cannot be opened or read: 0 without a word, source untouched.
TEST(LegacyExport, UnreadableTargetsFailSilently) {
  Files f;
  CapturedDebugOutput out;
  // The same missing path twice: nothing is copied and nothing created.
  EXPECT_EQ(QLR_ConvertSession(f.target.c_str(), f.target.c_str(), kApp, 2, 18), 0);
  EXPECT_FALSE(ko_port::FileExists(f.target));
  // Not a database.
  legacy_test::Exec(f.dir + "/scratch.db", "CREATE TABLE t(x)");
  {
    std::FILE* file = std::fopen(f.source.c_str(), "wb");
    std::fputs("this is not an SQLite database, just some text long enough", file);
    std::fclose(file);
  }
  const std::string before = ReadFileBytes(f.source);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(ReadFileBytes(f.source), before);
  // A database without info.
  EXPECT_EQ(QLR_ConvertSession((f.dir + "/scratch.db").c_str(), f.target.c_str(), kApp, 2, 18), 0);
  // None of these failures writes a debug line, unlike the missing source in the next test.
  EXPECT_TRUE(out.lines().empty());
}

TEST(LegacyExport, MissingSourceIsReported) {
  Files f;
  CapturedDebugOutput out;
  EXPECT_EQ(QLR_ConvertSession((f.dir + "/missing.db").c_str(), f.target.c_str(), kApp, 2, 18), 0);
  ASSERT_EQ(out.lines().size(), 1u);
  // The line is checked only for the system's "No such file" wording, the file name and a closing
  // newline, not for its exact text.
  EXPECT_NE(out.lines()[0].find("No such file"), std::string::npos) << out.lines()[0];
  EXPECT_NE(out.lines()[0].find("missing.db"), std::string::npos) << out.lines()[0];
  EXPECT_EQ(out.lines()[0].back(), '\n');
}

TEST(LegacyExport, UpgradeRunsStepsInOneTransactionAndRewritesInfo) {
  Files f;
  MakeSession(f.source, 2, 16, "old id");
  MakeSession(f.target, 1, 1);  // replaced, keeping its permission bits
  // The target starts read-only, and the final check shows the replacement kept that bit.
  ASSERT_TRUE(ko_port::SetReadOnly(f.target, true));
  const std::string before = ReadFileBytes(f.source);
  ScopedStepBody a("Upgrade_2_16_to_2_17", &Up_16_17);
  ScopedStepBody b("Upgrade_2_17_to_2_18", &Up_17_18);
  // A different application id is passed and row 0 takes it, so the stamped application type comes
  // from the call, not from the source.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), "new id", 2, 18), 1);
  EXPECT_EQ(ReadFileBytes(f.source), before);
  EXPECT_EQ(ReadInfo(f.target, 0), (InfoRow{"new id", 2, 18}));
  // Row 1 keeps the values MakeSession gave it, 'other', 7, 7, so only row 0 is rewritten.
  EXPECT_EQ(ReadInfo(f.target, 1), (InfoRow{"other", 7, 7}));
  EXPECT_EQ(Query(f.target, "SELECT group_concat(step, ' ') FROM step_log"), "2.16>2.17 2.17>2.18");
  // integrity_check returns the single row "ok" for a sound file.
  EXPECT_EQ(Query(f.target, "PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(ko_port::IsReadOnly(f.target));
}

// A walk that runs steps and then misses the target keeps none of them.
TEST(LegacyExport, WalkThatGivesUpIsRolledBack) {
  Files f;
  MakeSession(f.source, 2, 16);
  ScopedStepBody a("Upgrade_2_16_to_2_17", &Up_16_17);
  ScopedStepBody b("Upgrade_2_17_to_2_18", &Up_17_18);
  // In place, where the rollback shows.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.source.c_str(), kApp, 2, 19), 0);
  // The request for 2.19 fails after both registered steps have run. A log count of 0 and row 0
  // still at 2.16 show that the whole walk was undone.
  EXPECT_EQ(LogCount(f.source), "0");
  EXPECT_EQ(ReadInfo(f.source, 0), (InfoRow{kApp, 2, 16}));
  // The same failing request to a separate target leaves no target file at all.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 19), 0);
  EXPECT_FALSE(ko_port::FileExists(f.target));
}

TEST(LegacyExport, StatementFailureRollsBackAndReports) {
  Files f;
  MakeSession(f.source, 2, 17);
  const std::string before = ReadFileBytes(f.source);
  ScopedStepBody b("Upgrade_2_17_to_2_18", &FailsInSql);
  CapturedDebugOutput out;
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(ReadFileBytes(f.source), before);
  EXPECT_FALSE(ko_port::FileExists(f.target));
  ASSERT_EQ(out.lines().size(), 1u);
  const std::string& text = out.lines()[0];
  EXPECT_EQ(text.back(), '\n');
  // The report is checked as substrings: an error kind, the SQLite call that failed, and SQLite's
  // own message.
  EXPECT_NE(text.find("sqlite_stmt_error"), std::string::npos) << text;
  EXPECT_NE(text.find("sqlite3_prepare_v2"), std::string::npos) << text;
  EXPECT_NE(text.find("no such table: no_such_table"), std::string::npos) << text;
}

// Any other exception is caught at the export too, after a rollback.
TEST(LegacyExport, OtherFailureRollsBackAndReports) {
  Files f;
  MakeSession(f.source, 2, 17);
  const std::string before = ReadFileBytes(f.source);
  ScopedStepBody b("Upgrade_2_17_to_2_18", &FailsOtherwise);
  CapturedDebugOutput out;
  // In place, where the rollback shows.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.source.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(ReadFileBytes(f.source), before);
  ASSERT_EQ(out.lines().size(), 1u);
  EXPECT_NE(out.lines()[0].find("step gave up"), std::string::npos) << out.lines()[0];
  // The connection is gone: the file takes a writer at once.
  legacy_test::Exec(f.source, "INSERT INTO step_log VALUES ('later')");
}

TEST(LegacyExport, OneFileUnderTwoNamesIsConvertedInPlace) {
  Files f;
  MakeSession(f.source, 2, 13);
  ScopedStepBody d("Downgrade_2_13_to_2_12", &Down_13_12);
  // "/./" names the same file as f.source, so the conversion is done in place. The source itself
  // then shows 2.12 and one logged step.
  const std::string other_name = f.dir + "/./source.db";
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), other_name.c_str(), kApp, 2, 12), 1);
  EXPECT_EQ(ReadInfo(f.source, 0), (InfoRow{kApp, 2, 12}));
  EXPECT_EQ(LogCount(f.source), "1");

  // A hard link is the same file too; an unreachable request leaves it whole.
  const std::string link = f.dir + "/link.db";
  ASSERT_EQ(::link(f.source.c_str(), link.c_str()), 0);
  const std::string before = ReadFileBytes(f.source);
  // The file is now at 2.12, so asking for 2.12 is unreachable. Given through a hard link, the
  // file is still left byte for byte.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), link.c_str(), kApp, 2, 12), 0);
  EXPECT_EQ(ReadFileBytes(f.source), before);
}

TEST(LegacyExport, ReadOnlySourceGivesWritableTarget) {
  Files f;
  MakeSession(f.source, 2, 17);
  ASSERT_TRUE(ko_port::SetReadOnly(f.source, true));
  ScopedStepBody b("Upgrade_2_17_to_2_18", &Up_17_18);
  // Conversion to a separate target succeeds from a read-only source. The source keeps its
  // read-only bit and the new target does not get it.
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 1);
  EXPECT_TRUE(ko_port::IsReadOnly(f.source));
  EXPECT_FALSE(ko_port::IsReadOnly(f.target));
}

TEST(LegacyDriver, ConnectionKeepsForeignKeysOffAndLegacyRename) {
  Files f;
  MakeSession(f.source, 2, 17);
  gimbal::ConversionContext cx;
  ASSERT_TRUE(gimbal::open_session(cx, f.source));
  int value = -1;
  ASSERT_TRUE(mixer_session::select_int(cx.db(), "PRAGMA foreign_keys", &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(mixer_session::select_int(cx.db(), "PRAGMA legacy_alter_table", &value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(cx.current_major, 2);
  EXPECT_EQ(cx.current_minor, 17);
  EXPECT_EQ(cx.application_type, kApp);
}

}  // namespace

namespace {

// The built library as Ferrule meets it: the export is there, and failures
// stay inside it.
TEST(LegacyLibrary, ExportOfBuiltLibrary) {
  // KO_GIMBAL_SO names the built library, and the export is looked up by name in it, as a caller
  // loading it at run time would.
  void* library = ko_port::LoadLibrary(KO_GIMBAL_SO);
  ASSERT_NE(library, nullptr) << ko_port::LastLoaderError();
  auto convert = reinterpret_cast<uint8_t (*)(const char*, const char*, const char*, int32_t, int32_t)>(
      ko_port::FindSymbol(library, "QLR_ConvertSession"));
  ASSERT_NE(convert, nullptr);
  const std::string dir = ko_test::ScratchDir();
  MakeSession(dir + "/s.db", 2, 5);
  const std::string before = ReadFileBytes(dir + "/s.db");
  // Three failures: a null source, a missing source, and a request from 2.5 down to 1.3. Each
  // returns 0 through the pointer without an exception escaping, and none changes s.db or creates
  // t.db.
  EXPECT_EQ(convert(nullptr, (dir + "/t.db").c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(convert((dir + "/missing.db").c_str(), (dir + "/t.db").c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(convert((dir + "/s.db").c_str(), (dir + "/t.db").c_str(), kApp, 1, 3), 0);
  EXPECT_EQ(ReadFileBytes(dir + "/s.db"), before);
  EXPECT_FALSE(ko_port::FileExists(dir + "/t.db"));
  ko_port::FreeLibrary(library);
}

}  // namespace
