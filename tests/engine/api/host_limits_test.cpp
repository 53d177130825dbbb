// The command-line host, and a host that loads Ferrule.so itself, where the
// process is given little: few descriptors, no standard streams, a umask
// that leaves a new file nothing but its owner's read bit. On every road a
// conversion either writes a whole session or leaves the target's folder as
// it was and says why first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/ferrule_library.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/timed_conversion.h"

namespace {

namespace fs = std::filesystem;

const char kOrca[] = "com.korvo.mixer.orca";

struct Road {
  const char* name;
  std::string (*source)(const std::string& dir);
  const char* app;
  int major;
  int minor;
};

std::string Mixer316(const std::string& dir) {
  const std::string path = dir + "/mixer316.session";
  EXPECT_TRUE(ko_test::CreateSession316(path));
  return path;
}

// Down to 2.12: the main library's steps to 2.18, then the legacy library.
std::string Orca316(const std::string& dir) {
  const std::string path = dir + "/orca316.session";
  EXPECT_TRUE(ko_test::CreateSession316(path, kOrca));
  return path;
}

// Up from 2.12: the legacy library first, then the main library's steps.
std::string Orca212(const std::string& dir) {
  const std::string path = dir + "/orca212.session";
  EXPECT_TRUE(ko_test::CreateLegacySession212(path));
  return path;
}

std::string Tcxs(const std::string&) { return std::string(KO_SOURCE_DIR) + "/examples/show.tcxs"; }

const Road kRoads[] = {
    {"mixer up", Mixer316, "com.korvo.mixer.pavane", 3, 20},
    {"legacy down", Orca316, kOrca, 2, 12},
    {"legacy up", Orca212, kOrca, 3, 20},
    {"rack import", Tcxs, "com.korvo.mixer.TCTS", 3, 20},
};

std::string Request(const Road& road) {
  return std::string(road.app) + " " + std::to_string(road.major) + " " +
         std::to_string(road.minor);
}

// The host run by the shell after `prefix` (`ulimit -n 8;`, `umask 0277;`)
// with `redirections` of its own, given a minute. Its stderr is what the run
// returns, unless `redirections` closes it.
ko_test::ShellRun Convert(const std::string& source, const std::string& target,
                          const std::string& request, const std::string& prefix,
                          const std::string& redirections = std::string()) {
  const std::string command = "( " + prefix + " exec timeout -s KILL 60 env -u ProgramData " +
                              KO_CONVERT_TOOL + " --quiet " + ko_test::ShellQuoted(source) + " " +
                              ko_test::ShellQuoted(target) + " " + request + " " + redirections +
                              " ) 2>&1 >/dev/null";
  return ko_test::RunShell(command);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What a report or progress line would leave in a file written where a
// standard stream was expected.
bool HoldsReportText(const std::string& bytes) {
  for (const char* said : {"ko_convert", "Throw in function", "exception", "progress ", "Cannot "})
    if (bytes.find(said) != std::string::npos) return true;
  return false;
}

// However few descriptors the process may open, a conversion leaves nothing
// but a whole session beside its target, and a failed one says first that
// the descriptors ran out. From 6, too few to make the conversion's folder,
// past what a conversion needs.
TEST(HostFewDescriptors, EachLimitEndsInAWholeSessionOrSaysTheLackFirst) {
  const std::string dir = ko_test::ScratchDir();
  for (const Road& road : kRoads) {
    const std::string source = road.source(dir);
    int failed = 0;
    for (int limit = 6; limit <= 16; ++limit) {
      SCOPED_TRACE(std::string(road.name) + ", ulimit -n " + std::to_string(limit));
      const std::string folder = dir + "/out" + std::to_string(limit);
      fs::create_directories(folder);
      const std::string target = folder + "/out.session";
      ko_test::ShellRun run;
      for (int attempt = 0; attempt < 3; ++attempt) {
        run = Convert(source, target, Request(road), "ulimit -n " + std::to_string(limit) + ";");
        // SQLite retries a read-write open that failed as read-only; where
        // another thread of the conversion (its session checks) closed a
        // descriptor in between, the retry fails for a cause of its own
        // ("No such file or directory"), which SQLite then reports. Rare,
        // and a matter of timing: that run is made again.
        if (FirstLine(run.output).rfind("ko_convert: unable to open database file: ", 0) != 0 ||
            FirstLine(run.output).find("Too many open files") != std::string::npos)
          break;
        EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{}) << run.output;
      }
      if (run.exit_code == 0) {
        ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
        EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"out.session"});
        continue;
      }
      ++failed;
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_NE(FirstLine(run.output).find("Too many open files"), std::string::npos) << run.output;
      EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{}) << run.output;
      fs::remove_all(folder);
    }
    EXPECT_GE(failed, 1) << road.name << ": no limit was too low";
  }
}

// A host may run with its standard streams closed. Whatever the libraries
// then open for themselves is never one of them, so that nothing written
// to stderr lands in a file of the conversion's: the session written is
// whole and holds no report's text.
TEST(HostClosedStandardStreams, TheSessionWrittenIsWholeAndHoldsNoText) {
  const std::string dir = ko_test::ScratchDir();
  const char* const closings[] = {"0<&- 1>&- 2>&-", "2>&-"};
  for (const Road& road : kRoads) {
    const std::string source = road.source(dir);
    for (const char* closing : closings) {
      SCOPED_TRACE(std::string(road.name) + ", " + closing);
      const std::string folder = dir + "/out";
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::string target = folder + "/out.session";
      const ko_test::ShellRun run = Convert(source, target, Request(road), "", closing);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
      EXPECT_FALSE(HoldsReportText(ko_test::ReadFileBytes(target)));
      EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"out.session"});
    }
  }
}

// The same in a host that loads Ferrule.so into its own process, with the
// legacy library's failure report among what goes to stderr: a conversion
// that fails in the legacy library leaves the session in place as it was,
// and one that succeeds writes a whole session without text.
TEST(HostClosedStandardStreams, InTheHostsOwnProcessTheTargetIsWholeOrAsItWas) {
  const std::string dir = ko_test::ScratchDir();
  // The legacy library fails as it stamps the version it reached, and
  // reports why on stderr.
  const std::string broken = dir + "/broken212.session";
  ASSERT_TRUE(ko_test::CreateLegacySession212(broken));
  ASSERT_TRUE(ko_test::ExecSql(broken,
                               "CREATE TRIGGER no_version AFTER UPDATE OF "
                               "schema_version_minor ON info WHEN "
                               "NEW.schema_version_minor = 18 BEGIN SELECT "
                               "RAISE(ABORT, 'no version here'); END;"));
  const std::string target = dir + "/out.session";
  struct Case {
    const char* name;
    std::string source;
    const Road* road;
    bool converts;
  };
  const Road& mixer = kRoads[0];
  const Road& down = kRoads[1];
  const Road& up = kRoads[2];
  const Case cases[] = {
      {"mixer up", Mixer316(dir), &mixer, true},
      {"legacy down", Orca316(dir), &down, true},
      {"legacy up", Orca212(dir), &up, true},
      {"legacy up, failing in the legacy library", broken, &up, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
    const std::string before = ko_test::ReadFileBytes(target);
    ko_test::TimedConversion conversion(
        [&] {
          for (int fd = 0; fd <= 2; ++fd) close(fd);
          const int ok = ko_test::Ferrule().convert(c.source.c_str(), target.c_str(), c.road->app,
                                                    c.road->major, c.road->minor);
          return std::make_pair(ok, ko_test::Ferrule().LastError().second);
        },
        120);
    const ko_test::Outcome outcome = conversion.Wait();
    ASSERT_TRUE(outcome.ended) << "the conversion did not end";
    EXPECT_EQ(outcome.result, c.converts ? 1 : 0) << outcome.said;
    if (c.converts) {
      ko_test::ExpectWholeSessionAt(target, c.road->app, c.road->major, c.road->minor);
      EXPECT_FALSE(HoldsReportText(ko_test::ReadFileBytes(target)));
    } else {
      EXPECT_TRUE(ko_test::ReadFileBytes(target) == before) << "the session in place changed";
    }
    EXPECT_EQ(ko_test::FilesIn(dir),
              (std::vector<std::string>{"broken212.session", "mixer316.session", "orca212.session",
                                        "orca316.session", "out.session"}));
  }
}

// Under umask 0277 a new file gets only its owner's read bit. A user other
// than root converts all the same: the conversion's own files get the bits
// it needs on their descriptors, as its folder does.
TEST(HostOwnerReadOnlyUmask, AnotherUserConvertsOnEveryRoad) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user takes root";
  const std::string dir = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(dir);
  const std::string folder = dir + "/nobodys";
  fs::create_directories(folder);
  ASSERT_EQ(chown(folder.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const std::string source = road.source(dir);
    if (source.rfind(dir, 0) == 0) {
      ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    }
    const std::string target = folder + "/out.session";
    fs::remove(target);
    ko_test::TimedConversion conversion(
        [&] {
          if (!ko_test::BecomeNobody())
            return std::make_pair(99, std::string("cannot become nobody"));
          const ko_test::ShellRun run = Convert(source, target, Request(road), "umask 0277;");
          return std::make_pair(run.exit_code, run.output);
        },
        120);
    const ko_test::Outcome outcome = conversion.Wait();
    ASSERT_TRUE(outcome.ended) << "the conversion did not end";
    if (outcome.result == 99) GTEST_SKIP() << outcome.said;
    ASSERT_EQ(outcome.result, 0) << outcome.said;
    ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ko_test::kNobody);
    EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"out.session"});
  }
}

}  // namespace
