// A source's log, or its -shm, with a second name (a hard link, as a
// snapshotting backup leaves one) or another owner is the source's own where
// only the folder's owners may put files beside the source: there ko_convert
// converts it with the log's commits and --status answers. Where anyone may
// put files (a sticky 1777 folder) such a file may be someone else's, and
// both refuse it, saying so. Run as root, as a machine's administrator converts sessions in
// place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/acting_user.h"
#include "support/scratch.h"
#include "support/session_writer.h"
#include "support/shell_run.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::ShellQuoted;

const char kPavane[] = "com.korvo.mixer.pavane";
// Commits the writer makes, all of them only in the log.
const long long kCommits = 3;
const char kForeign[] = "is not a file of its own";

// What makes the log look foreign.
struct Plant {
  const char* name;
  void (*plant)(const std::string& log, const std::string& elsewhere);
};

const Plant kPlants[] = {
    {"a second name",
     [](const std::string& log, const std::string& elsewhere) {
       fs::create_hard_link(log, elsewhere + "/" + fs::path(log).filename().string());
     }},
    {"daemon's",
     [](const std::string& log, const std::string&) {
       EXPECT_EQ(chown(log.c_str(), ko_test::kDaemonUser.uid, ko_test::kDaemonUser.gid), 0);
     }},
    {"nobody's",
     [](const std::string& log, const std::string&) {
       EXPECT_EQ(chown(log.c_str(), ko_test::kNobodyUser.uid, ko_test::kNobodyUser.gid), 0);
     }},
};

// How the log is kept: its writer killed after its commits, or alive and
// holding its connection.
enum class Keeper { kKilled, kHolding };

// ko_convert run as root with `args`, its temporary folder `temp`.
ko_test::ShellOutcome RunHost(const std::string& args, const std::string& temp) {
  ko_test::TimedShell shell("SQLITE_TMPDIR=" + ShellQuoted(temp) + " TMPDIR=" + ShellQuoted(temp) +
                            " " + KO_CONVERT_TOOL + " --quiet " + args + " 2>&1");
  return shell.Wait();
}

// What the main file alone holds, without its log.
std::string MainFileAlone(const std::string& source, const std::string& scratch) {
  const std::string alone = scratch + "/main-alone.session";
  std::ofstream(alone, std::ios::binary) << ko_test::ReadFileBytes(source);
  const std::string state = ko_test::WriterState(alone);
  for (const char* side : {"", "-wal", "-shm"}) fs::remove(alone + side);
  return state;
}

struct LogState {
  std::string bytes;
  uid_t owner = 0;
  nlink_t links = 0;
};

LogState StateOfLog(const std::string& log) {
  struct stat st {};
  EXPECT_EQ(stat(log.c_str(), &st), 0) << log;
  return LogState{ko_test::ReadFileBytes(log), st.st_uid, st.st_nlink};
}

TEST(SideFileOwner, ALogWithASecondNameOrAnotherOwnerIsTheSourcesOwnOnlyInItsOwnersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the log to another user";
  const std::string scratch = ko_test::ScratchDir();
  ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  const std::string elsewhere = scratch + "/elsewhere";
  const std::string temp = scratch + "/temp";
  const std::string out = scratch + "/out";
  for (const std::string& dir : {elsewhere, temp, out}) fs::create_directory(dir);
  const std::string state = std::to_string(kCommits) + " " + std::to_string(kCommits) + " " +
                            std::to_string(kCommits);
  int n = 0;
  for (const mode_t mode : {mode_t{0755}, mode_t{01777}}) {
    const bool shared = mode != 0755;
    const std::string folder = scratch + (shared ? "/shared" : "/own");
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    for (const Keeper keeper : {Keeper::kKilled, Keeper::kHolding}) {
      for (const char* side : {"-wal", "-shm"})
      for (const Plant& plant : kPlants) {
        SCOPED_TRACE(std::string("a ") + side + " that is " + plant.name +
                     (shared ? ", 1777" : ", 0755") +
                     (keeper == Keeper::kKilled ? ", its writer killed" : ", its writer holding it"));
        const std::string source = folder + "/s" + std::to_string(++n) + ".session";
        const std::string log = source + "-wal";
        ASSERT_TRUE(ko_test::CreateSession316(source));
        ko_test::WriterOptions options;
        options.checkpoint = ko_test::Checkpoint::kNone;
        options.commits = kCommits;
        std::unique_ptr<ko_test::SessionWriter> holder;
        if (keeper == Keeper::kKilled) {
          ASSERT_TRUE(ko_test::CommitThenDie(source, ko_test::Journal::kWal, options));
        } else {
          holder = std::make_unique<ko_test::SessionWriter>(source, ko_test::Journal::kWal, 0,
                                                            options);
          ASSERT_TRUE(holder->ready()) << holder->said();
        }
        ASSERT_NE(MainFileAlone(source, scratch), state) << "the commits are not only in the log";
        const std::string planted = source + side;
        plant.plant(planted, elsewhere);
        const std::string main_bytes = ko_test::ReadFileBytes(source);
        const LogState before = StateOfLog(log);
        const LogState planted_before = StateOfLog(planted);

        const std::string target = out + "/t" + std::to_string(n) + ".session";
        const ko_test::ShellOutcome converted = RunHost(
            ShellQuoted(source) + " " + ShellQuoted(target) + " " + kPavane + " 3 20", temp);
        const ko_test::ShellOutcome status =
            RunHost("--status " + ShellQuoted(source) + " " + kPavane + " 3 20", temp);
        ASSERT_TRUE(converted.ended && status.ended) << "ko_convert did not end in time";
        if (!shared) {
          EXPECT_EQ(converted.exit_code, 0) << converted.output;
          if (converted.exit_code == 0) {
            ko_test::ExpectWholeSessionAt(target, kPavane, 3, 20);
            EXPECT_EQ(ko_test::WriterState(target), state) << "the log's commits did not come along";
          }
          EXPECT_EQ(status.exit_code, 0) << status.output;
          EXPECT_NE(status.output.find("supported: yes\nneeds conversion: yes\n"),
                    std::string::npos)
              << status.output;
        } else {
          for (const ko_test::ShellOutcome* refused : {&converted, &status}) {
            EXPECT_EQ(refused->exit_code, 1) << refused->output;
            EXPECT_NE(refused->output.find(kForeign), std::string::npos) << refused->output;
          }
          EXPECT_FALSE(fs::exists(target));
        }

        // The source and its log as they were; nothing left in the
        // temporary folder or beside the targets but the one converted.
        EXPECT_TRUE(ko_test::ReadFileBytes(source) == main_bytes) << "the source changed";
        const LogState after = StateOfLog(log);
        EXPECT_TRUE(after.bytes == before.bytes) << "the log changed";
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.links, before.links);
        const LogState planted_after = StateOfLog(planted);
        EXPECT_EQ(planted_after.owner, planted_before.owner);
        EXPECT_EQ(planted_after.links, planted_before.links);
        EXPECT_TRUE(ko_test::FilesIn(temp).empty());
        if (holder) {
          EXPECT_EQ(holder->Stop(), kCommits) << holder->said();
        }
        // A source in WAL mode gives a target in WAL mode, which the checks
        // above opened.
        for (const char* side : {"", "-wal", "-shm"}) fs::remove(target + side);
        EXPECT_TRUE(ko_test::FilesIn(out).empty());
        for (const std::string& leaf : ko_test::FilesIn(elsewhere))
          fs::remove(elsewhere + "/" + leaf);
      }
    }
  }
}

}  // namespace
