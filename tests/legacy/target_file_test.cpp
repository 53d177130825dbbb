// The legacy library called alone, with a target of its own: it converts in
// a working file beside the target and replaces the target only with a
// converted session, whatever the source's journal mode; a target that is
// no regular file is refused and left in place.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "common/working_files.h"
#include "legacy_session.h"
#include "platform/port.h"
#include "support/held_elsewhere.h"
#include "support/other_user.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using legacy_test::Files;
using legacy_test::InfoRow;
using legacy_test::LogUp_17_18;
using legacy_test::MakeSession;
using legacy_test::Query;
using legacy_test::ReadInfo;
using legacy_test::ScopedStepBody;
using ko_test::ReadFileBytes;

const char kApp[] = "com.korvo.mixer.orca";

void FailsInSql(gimbal::ConversionContext& cx) {
  mixer_session::exec_statement(cx.db(), "UPDATE no_such_table SET x = 1");
}

// A change committed only to the source's write-ahead log is converted too.
TEST(LegacyTargetFile, AWalSourcesCommittedChangesAreConverted) {
  Files f;
  MakeSession(f.source, 2, 17);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(f.source.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                         "INSERT INTO step_log VALUES ('only in the log');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(fs::file_size(f.source + "-wal") > 0);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 1);
  sqlite3_close(writer);
  EXPECT_EQ(Query(f.target, "SELECT group_concat(step, ' ') FROM step_log"), "only in the log 2.17>2.18");
  EXPECT_EQ(ReadInfo(f.target, 0), (InfoRow{kApp, 2, 18}));
}

TEST(LegacyTargetFile, AFifoOrFolderTargetIsRefusedAndLeftInPlace) {
  Files f;
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  legacy_test::CapturedDebugOutput out;
  const std::string fifo = f.dir + "/fifo.db";
  const std::string folder = f.dir + "/folder.db";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), fifo.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), folder.c_str(), kApp, 2, 18), 0);
  EXPECT_EQ(ko_port::KindOf(fifo), ko_port::FileKind::kOther);
  EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
  EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{"fifo.db", "folder.db", "source.db"}));
  ASSERT_EQ(out.lines().size(), 2u);
  EXPECT_NE(out.lines()[0].find("names something other than a regular file"), std::string::npos);
  EXPECT_NE(out.lines()[1].find("names a folder"), std::string::npos);
}

// What the library reports converting onto `target`: its first debug
// line, and its result. Root may create files in any folder, so as root the
// call runs in a child that is nobody.
std::pair<std::string, int> ReportOfConversion(const std::string& source, const std::string& target) {
  if (geteuid() != 0) {
    legacy_test::CapturedDebugOutput out;
    const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18);
    return {out.lines().empty() ? std::string() : out.lines()[0], result};
  }
  int report[2];
  if (pipe(report) != 0) return {"no pipe", -1};
  const pid_t child = fork();
  if (child == 0) {
    if (!ko_test::BecomeNobody()) _exit(2);
    legacy_test::CapturedDebugOutput out;
    const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18);
    const std::string line = out.lines().empty() ? std::string() : out.lines()[0];
    if (write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
    _exit(result);
  }
  close(report[1]);
  std::string line;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, n);
  close(report[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {line, -1};
  return {line, WEXITSTATUS(status)};
}

// A working file that cannot be made beside the target is reported in the
// main library's words, naming the target and the cause; nothing is written.
TEST(LegacyTargetFile, AWorkingFileThatCannotBeMadeIsReportedAsSuch) {
  Files f;
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  const std::string read_only = f.dir + "/read-only";
  fs::create_directory(read_only);
  ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
  ASSERT_EQ(chmod(f.dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(f.source.c_str(), 0644), 0);
  // As root, the conversions run as nobody.
  if (geteuid() == 0) KO_SKIP_UNLESS_OTHERS_REACH(f.dir);
  struct Case {
    std::string target;
    int cause;
  };
  const Case cases[] = {{f.dir + "/missing/target.db", ENOENT},
                        {read_only + "/target.db", EACCES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto [line, result] = ReportOfConversion(f.source, c.target);
    EXPECT_EQ(result, 0);
    EXPECT_NE(line.find("what: Cannot create the conversion's working file: "), std::string::npos)
        << line;
    EXPECT_NE(line.find(std::strerror(c.cause)), std::string::npos) << line;
    EXPECT_NE(line.find('"' + c.target + '"'), std::string::npos) << line;
  }
  EXPECT_TRUE(fs::is_empty(read_only));
  EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{"read-only", "source.db"}));
}

// A failing conversion leaves the previous target byte for byte; a
// successful one replaces it, keeping its permission bits. Leftovers of a
// killed conversion onto the target go either way.
TEST(LegacyTargetFile, OnlyAConvertedSessionReplacesTheTarget) {
  Files f;
  MakeSession(f.source, 2, 17);
  MakeSession(f.target, 2, 10);
  ASSERT_EQ(chmod(f.target.c_str(), 0664), 0);
  const std::string previous = ReadFileBytes(f.target);
  // A killed conversion's folder, with its working file and journal.
  const std::string leftover = f.dir + "/.target.db.deadbeef1.converting";
  ASSERT_EQ(mkdir(leftover.c_str(), 0700), 0);
  ASSERT_EQ(chmod(leftover.c_str(), 0700), 0);
  std::ofstream(leftover + "/.target.db.deadbeef2.converting") << "left by a killed conversion";
  std::ofstream(leftover + "/.target.db.deadbeef2.converting-journal") << "and its journal";
  {
    ScopedStepBody fails("Upgrade_2_17_to_2_18", &FailsInSql);
    legacy_test::CapturedDebugOutput out;
    EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 0);
  }
  EXPECT_EQ(ReadFileBytes(f.target), previous);
  EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{"source.db", "target.db"}));

  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 1);
  EXPECT_EQ(ReadInfo(f.target, 0), (InfoRow{kApp, 2, 18}));
  struct stat st {};
  ASSERT_EQ(stat(f.target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{"source.db", "target.db"}));
}

// A working file its caller holds (the main library's) is written in place,
// up from a source or down in itself: renaming another file over it would
// shed the caller's lock, and the caller's clean-up alone could not tell it
// was in use.
TEST(LegacyTargetFile, AHeldWorkingFileIsWrittenInPlaceAndStaysHeld) {
  Files f;
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  const working_files::PrivateFolder folder(f.target);
  const working_files::HeldFile held(folder.Beside(f.target));
  ASSERT_FALSE(held.path().empty()) << held.error();
  struct stat before {};
  ASSERT_EQ(stat(held.path().c_str(), &before), 0);
  for (const std::string& source : {f.source, held.path()}) {
    SCOPED_TRACE(source);
    if (source == held.path())
      legacy_test::Exec(held.path(), "UPDATE info SET schema_version_minor = 17 WHERE id = 0");
    EXPECT_EQ(QLR_ConvertSession(source.c_str(), held.path().c_str(), kApp, 2, 18), 1);
    EXPECT_EQ(ReadInfo(held.path(), 0), (InfoRow{kApp, 2, 18}));
    struct stat after {};
    ASSERT_EQ(stat(held.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(working_files::HolderOfFolderOf(held.path()), ko_port::FlockHolder::kThisProcess);
    EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{folder.name(), "source.db"}));
    EXPECT_EQ(FilesIn(folder.path()),
              std::vector<std::string>{fs::path(held.path()).filename().string()});
  }
}

// What another process's conversion holds is its own: the library writes
// neither the file it works in nor anything else in its folder, whatever
// the source, and creates nothing beside it.
TEST(LegacyTargetFile, AWorkingFileAnotherProcessHoldsIsRefused) {
  Files f;
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  ko_test::HeldElsewhere elsewhere(f.target, [](const std::string&, const std::string& held) {
    MakeSession(held, 2, 17);
  });
  ASSERT_FALSE(elsewhere.file().empty());
  const std::string held = elsewhere.file();
  const std::vector<std::string> files = FilesIn(f.dir);
  const std::vector<std::string> held_files = FilesIn(elsewhere.folder());
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& target : {held}) {
    for (const std::string& source : {f.source, target}) {
      SCOPED_TRACE(target + " from " + source);
      const std::string before = ReadFileBytes(target);
      legacy_test::CapturedDebugOutput out;
      EXPECT_EQ(QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18), 0);
      ASSERT_FALSE(out.lines().empty());
      EXPECT_NE(out.lines()[0].find("the target is a working file of a conversion another process "
                                    "is running: " + target),
                std::string::npos)
          << out.lines()[0];
      EXPECT_EQ(ReadFileBytes(target), before);
      EXPECT_EQ(FilesIn(f.dir), files);
      EXPECT_EQ(FilesIn(elsewhere.folder()), held_files);
    }
  }
  ASSERT_TRUE(elsewhere.Release());
}

// A step that leaves a trigger rewriting info would have the session claim
// another version than the one asked for: read back, it never replaces the
// target.
void LeavesARestampingTrigger(gimbal::ConversionContext& cx) {
  mixer_session::exec_statement(cx.db(),
                                "CREATE TRIGGER restamp AFTER UPDATE ON info WHEN NEW.id = 0 BEGIN "
                                "UPDATE info SET schema_version_minor = 99 WHERE id = 0; END");
}

TEST(LegacyTargetFile, ASessionThatReadsBackAtAnotherVersionNeverReplacesTheTarget) {
  Files f;
  MakeSession(f.source, 2, 17);
  MakeSession(f.target, 2, 10);
  const std::string previous = ReadFileBytes(f.target);
  {
    ScopedStepBody restamps("Upgrade_2_17_to_2_18", &LeavesARestampingTrigger);
    legacy_test::CapturedDebugOutput out;
    EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), 0);
    ASSERT_FALSE(out.lines().empty());
    EXPECT_NE(out.lines()[0].find("the converted session reads back as com.korvo.mixer.orca "
                                  "2.99, not the requested com.korvo.mixer.orca 2.18; the "
                                  "target is left as it was: " + f.target),
              std::string::npos)
        << out.lines()[0];
  }
  EXPECT_EQ(ReadFileBytes(f.target), previous);
  EXPECT_EQ(FilesIn(f.dir), (std::vector<std::string>{"source.db", "target.db"}));
}

}  // namespace
