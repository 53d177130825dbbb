// The command-line host converting onto a full disk, a real one: a small
// tmpfs holds the target's folder. Sizes from too small for the first copy
// to large enough let each road meet the full disk at its stages in turn (a
// copy, the rack import, the legacy library, a step's statement, the end of
// a transaction, the compacted copy). Each failed conversion's first line
// on stderr says that the disk holding the target is full and that the
// target is as it was, and the target is; the largest size converts.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;


// The host, with the legacy library found beside Ferrule.so as the build
// placed it and SQLite's temporary files in `temporary`.
ko_test::ShellRun Convert(const std::string& source, const std::string& target, const std::string& request,
            const std::string& temporary) {
  const std::string command = "env -u ProgramData SQLITE_TMPDIR=" + ko_test::ShellQuoted(temporary) + " " +
                              KO_CONVERT_TOOL + " --quiet " + ko_test::ShellQuoted(source) + " " +
                              ko_test::ShellQuoted(target) + " " + request + " 2>&1 >/dev/null";
  return ko_test::RunShell(command);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The sessions the roads start from, outside the small disk.
std::string Tcxs(const std::string&) { return std::string(KO_SOURCE_DIR) + "/examples/show.tcxs"; }

std::string Mixer(const std::string& dir) {
  const std::string path = dir + "/at_3_16.session";
  EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "session_3_16.sql"));
  return path;
}

std::string MixerInWalMode(const std::string& dir) {
  const std::string path = Mixer(dir);
  EXPECT_TRUE(ko_test::ExecSql(path, "PRAGMA journal_mode=WAL"));
  return path;
}

std::string Legacy(const std::string& dir) {
  const std::string path = dir + "/at_2_12.session";
  EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "step_3_1_session_2_18.sql"));
  EXPECT_TRUE(ko_test::ExecSql(path, ko_test::ReadFixtureText("session_2_18_back_to_2_12.sql")));
  return path;
}

// The legacy session taken up by the host itself, to go down again.
std::string LegacyAt320(const std::string& dir) {
  const std::string path = dir + "/orca_at_3_20.session";
  const ko_test::ShellRun up = Convert(Legacy(dir), path, "com.korvo.mixer.orca 3 20", dir);
  EXPECT_EQ(up.exit_code, 0) << up.output;
  return path;
}

struct Road {
  const char* name;
  std::string (*source)(const std::string& dir);
  const char* request;  // APP_ID MAJOR MINOR
  const char* reached;  // the converted session's "APP_ID MAJOR.MINOR"
  std::vector<const char*> sizes;  // of the disk, the last with room enough
};

const Road kRoads[] = {
    {"tcxs_import", Tcxs, "com.korvo.mixer.TCTS 3 20", "com.korvo.mixer.TCTS 3.20",
     {"200k", "300k", "600k", "1200k", "1300k", "1500k", "1700k", "2600k"}},
    {"mixer_up", Mixer, "com.korvo.mixer.pavane 3 20", "com.korvo.mixer.pavane 3.20",
     {"500k", "900k", "1000k", "1300k", "1700k", "2600k"}},
    {"mixer_up_from_wal", MixerInWalMode, "com.korvo.mixer.pavane 3 20",
     "com.korvo.mixer.pavane 3.20", {"800k", "900k", "1200k", "1900k", "2600k", "3400k"}},
    {"legacy_up", Legacy, "com.korvo.mixer.orca 3 20", "com.korvo.mixer.orca 3.20",
     {"100k", "300k", "400k", "500k", "600k", "800k", "1400k"}},
    {"legacy_down", LegacyAt320, "com.korvo.mixer.orca 2 12", "com.korvo.mixer.orca 2.12",
     {"100k", "500k", "700k", "1400k"}},
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

// What SQLite or the system says of a full disk, alone or together.
bool SaysTheDiskIsFull(const std::string& cause) {
  return cause == "database or disk is full" || cause == "No space left on device" ||
         cause == "database or disk is full: No space left on device";
}

class HostFullDisk : public testing::TestWithParam<Road> {};

TEST_P(HostFullDisk, FirstLineSaysSoAndTheTargetIsAsItWas) {
  const Road& road = GetParam();
  const std::string dir = ko_test::ScratchDir();
  const std::string source = road.source(dir);
  const std::string disk = dir + "/disk";
  const std::string folder = disk + "/target";
  const std::string target = folder + "/show.session";
  const std::string opening = "ko_convert: the disk holding " + target + " is full (";
  const std::string closing = "); " + target + " is as it was";
  fs::create_directories(disk);
  int failed = 0;
  for (size_t i = 0; i < road.sizes.size(); ++i) {
    // Every other run replaces a session of the user's; the others make one.
    const bool previous = i % 2 == 0;
    SCOPED_TRACE(std::string(road.sizes[i]) + (previous ? ", onto a session" : ", onto nothing"));
    const ko_test::SmallDisk small(disk, road.sizes[i]);
    if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
    fs::create_directories(folder);
    // SQLite's own temporary files on the same disk: it is the one full.
    fs::create_directories(disk + "/tmp");
    std::string before;
    if (previous) {
      ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
      before = ko_test::ReadFileBytes(target);
    }
    const ko_test::ShellRun run = Convert(source, target, road.request, disk + "/tmp");
    const bool last = i + 1 == road.sizes.size();
    if (run.exit_code == 0) {
      EXPECT_EQ(ko_test::QueryText(target, "SELECT application_type || ' ' || schema_version_major "
                                           "|| '.' || schema_version_minor FROM info WHERE id = 0"),
                road.reached);
      EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
      continue;
    }
    ++failed;
    EXPECT_FALSE(last) << "the largest disk holds the conversion\n" << run.output;
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::string first = FirstLine(run.output);
    ASSERT_EQ(first.rfind(opening, 0), 0u) << run.output;
    ASSERT_GE(first.size(), opening.size() + closing.size()) << run.output;
    EXPECT_EQ(first.substr(first.size() - closing.size()), closing) << run.output;
    EXPECT_TRUE(SaysTheDiskIsFull(
        first.substr(opening.size(), first.size() - opening.size() - closing.size())))
        << first;
    // The library's own report follows, as it gave it.
    EXPECT_NE(run.output.find("\nko_convert: failed (code -1)\n"), std::string::npos)
        << run.output;
    if (previous) {
      EXPECT_EQ(ko_test::ReadFileBytes(target), before);
      EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"show.session"});
    } else {
      EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{});
    }
  }
  EXPECT_GE(failed, 1) << "no size was too small";
}

INSTANTIATE_TEST_SUITE_P(Roads, HostFullDisk, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                           return std::string(info.param.name);
                         });

// Where SQLite keeps its temporary files on another disk and one of its
// statements met the full disk, the host cannot tell which of the two
// filled up, and names both.
TEST(HostFullDiskElsewhere, TemporaryFilesOnAnotherDiskAreNamedToo) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = Mixer(dir);
  const std::string disk = dir + "/disk";
  const std::string target = disk + "/show.session";
  fs::create_directories(disk);
  // Room for the source's copy and the working copy, not for the steps.
  const ko_test::SmallDisk small(disk, "2000k");
  if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
  const ko_test::ShellRun run = Convert(source, target, "com.korvo.mixer.pavane 3 20", dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(FirstLine(run.output),
            "ko_convert: the disk holding " + target +
                ", or the one holding SQLite's temporary files (" + dir +
                "), is full (database or disk is full: No space left on device); " + target +
                " is as it was")
      << run.output;
  EXPECT_FALSE(fs::exists(target));
}

// A mixer session whose last commits are in its log, which stays beside it
// as a writer that keeps its log leaves it: it is copied through SQLite's
// backup.
std::string MixerWithLog(const std::string& dir) {
  const std::string path = dir + "/with_log.session";
  EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "session_3_16.sql"));
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  int keep = 1;
  EXPECT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                         "UPDATE info SET session_notes = 'in the log' WHERE id = 0;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_TRUE(fs::exists(path + "-wal"));
  return path;
}

// Where the write that failed is known to be the conversion's copy of the
// source beside the target, the first line names that disk alone, even
// with SQLite's temporary files on another one; where SQLite may have
// written to either, both.
TEST(HostFullDiskElsewhere, ACopyBesideTheTargetNamesItsDiskAlone) {
  struct Case {
    const char* name;
    std::string (*source)(const std::string& dir);
    const char* size;
    const char* cause;
    bool both;
  };
  const Case cases[] = {
      {"the copy", Mixer, "100k", "No space left on device", false},
      {"the copy of a source with a log", MixerWithLog, "100k", "No space left on device", false},
      // Room for the source's copy and the working copy, not for the steps.
      {"a statement", Mixer, "2000k", "database or disk is full: No space left on device", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ko_test::ScratchDir();
    const std::string source = c.source(dir);
    const std::string disk = dir + "/disk";
    const std::string target = disk + "/show.session";
    fs::create_directories(disk);
    const ko_test::SmallDisk small(disk, c.size);
    if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
    const ko_test::ShellRun run = Convert(source, target, "com.korvo.mixer.pavane 3 20", dir);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const std::string disks =
        c.both ? target + ", or the one holding SQLite's temporary files (" + dir + "),"
               : target;
    EXPECT_EQ(FirstLine(run.output), "ko_convert: the disk holding " + disks + " is full (" +
                                         c.cause + "); " + target + " is as it was")
        << run.output;
    EXPECT_EQ(ko_test::FilesIn(disk), std::vector<std::string>{});
  }
}

}  // namespace
