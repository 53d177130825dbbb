// The command-line host converting onto a full disk, a real one: a small
// tmpfs holds the target's folder. Sizes from too small for the first copy
// to large enough let each road meet the full disk at its stages in turn (a
// copy, the rack import, the legacy library, a step's statement, the end of
// a transaction, the compacted copy). Each failed conversion's first line
// on stderr says that the disk holding the target is full and that the
// target is as it was, and the target is; the largest size converts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct HostRun {
  int exit_code = -1;
  std::string errors;  // stderr alone: the notes go to stdout
};

// The host, with the legacy library found beside Ferrule.so as the build
// placed it and SQLite's temporary files in `temporary`.
HostRun Convert(const std::string& source, const std::string& target, const std::string& request,
            const std::string& temporary) {
  const std::string command = "env -u ProgramData SQLITE_TMPDIR=" + Quote(temporary) + " " +
                              KO_CONVERT_TOOL + " --quiet " + Quote(source) + " " +
                              Quote(target) + " " + request + " 2>&1 >/dev/null";
  HostRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.errors.append(buffer, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
  const HostRun up = Convert(Legacy(dir), path, "com.korvo.mixer.orca 3 20", dir);
  EXPECT_EQ(up.exit_code, 0) << up.errors;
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
     "com.korvo.mixer.pavane 3.20", {"800k", "900k", "1200k", "1900k", "2600k"}},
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
    const HostRun run = Convert(source, target, road.request, disk + "/tmp");
    const bool last = i + 1 == road.sizes.size();
    if (run.exit_code == 0) {
      EXPECT_EQ(ko_test::QueryText(target, "SELECT application_type || ' ' || schema_version_major "
                                           "|| '.' || schema_version_minor FROM info WHERE id = 0"),
                road.reached);
      EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
      continue;
    }
    ++failed;
    EXPECT_FALSE(last) << "the largest disk holds the conversion\n" << run.errors;
    EXPECT_EQ(run.exit_code, 1) << run.errors;
    const std::string first = FirstLine(run.errors);
    ASSERT_EQ(first.rfind(opening, 0), 0u) << run.errors;
    ASSERT_GE(first.size(), opening.size() + closing.size()) << run.errors;
    EXPECT_EQ(first.substr(first.size() - closing.size()), closing) << run.errors;
    EXPECT_TRUE(SaysTheDiskIsFull(
        first.substr(opening.size(), first.size() - opening.size() - closing.size())))
        << first;
    // The library's own report follows, as it gave it.
    EXPECT_NE(run.errors.find("\nko_convert: failed (code -1)\n"), std::string::npos)
        << run.errors;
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

// Where SQLite keeps its temporary files on another disk, the host cannot
// tell which of the two filled up, and names both.
TEST(HostFullDiskElsewhere, TemporaryFilesOnAnotherDiskAreNamedToo) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = Mixer(dir);
  const std::string disk = dir + "/disk";
  const std::string target = disk + "/show.session";
  fs::create_directories(disk);
  const ko_test::SmallDisk small(disk, "1000k");
  if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
  const HostRun run = Convert(source, target, "com.korvo.mixer.pavane 3 20", dir);
  EXPECT_EQ(run.exit_code, 1) << run.errors;
  EXPECT_EQ(FirstLine(run.errors),
            "ko_convert: the disk holding " + target +
                ", or the one holding SQLite's temporary files (" + dir +
                "), is full (database or disk is full: No space left on device); " + target +
                " is as it was")
      << run.errors;
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
