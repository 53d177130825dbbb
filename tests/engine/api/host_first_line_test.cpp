// The command-line host's first line on a failure a user can cause: it says
// in plain words what stopped the conversion, never "failed (code -1)" alone
// and never a path through a descriptor ("/proc/self/fd/N"), and the host
// reads the cause from the libraries' reports as data (boost's tag lines),
// never from words that a user's file name may hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/failure_cause.h"
#include "fixtures/session_from_sql.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/small_disk.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;

const char kOrca[] = "com.korvo.mixer.orca";
const char kFailed[] = "ko_convert: failed (code -1)\n";


// The host run by the shell after `prefix` (`export ...;`, `cd DIR &&`,
// `ulimit -n 12;`), with the legacy library the build placed beside
// Ferrule.so. The output is redirected first: the shell needs descriptors
// of its own for that, beyond a limit set for the host alone.
ko_test::ShellRun Convert(const std::string& source, const std::string& target, const std::string& request,
                const std::string& prefix = std::string()) {
  const std::string command = "( " + prefix + " exec env -u ProgramData " + KO_CONVERT_TOOL +
                              " --quiet " + ko_test::ShellQuoted(source) + " " + ko_test::ShellQuoted(target) + " " + request +
                              " ) 2>&1 >/dev/null";
  return ko_test::RunShell(command);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An orca session at 3.16: down to 2.12 it takes the main library's steps
// to 2.18, then the legacy library.
std::string Orca316(const std::string& dir) {
  const std::string path = dir + "/orca316.session";
  EXPECT_TRUE(ko_test::CreateSession316(path, kOrca));
  return path;
}

// A first line that says a cause: the host's own words, never its generic
// failure line or a descriptor's path.
void ExpectCauseFirst(const ko_test::ShellRun& run) {
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const std::string first = FirstLine(run.output);
  EXPECT_EQ(first.rfind("ko_convert: ", 0), 0u) << run.output;
  EXPECT_NE(first + "\n", kFailed) << run.output;
  EXPECT_EQ(first.find("/proc/self/fd/"), std::string::npos) << run.output;
  // The library's report follows, once.
  EXPECT_NE(run.output.find(kFailed), std::string::npos) << run.output;
}

// Sources a user may hand the host that are no session, each said first in
// its own words, and only once.
TEST(HostFirstLine, SourcesThatAreNoSession) {
  const std::string dir = ko_test::ScratchDir();
  fs::create_directories(dir + "/a_folder");
  const std::string no_session = dir + "/tables.db";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(no_session, "CREATE TABLE notes (a);"));
  struct Case {
    const char* name;
    std::string source;
    const char* app_id;
    std::string first;
  };
  const Case cases[] = {
      {"an SQLite file holding no session", no_session, "com.korvo.mixer.pavane",
       "ko_convert: " + no_session +
           " holds no session: it is an SQLite database without the session's table 'info'"},
      {"a folder", dir + "/a_folder", "com.korvo.mixer.pavane",
       "ko_convert: Cannot read session - the source path names a folder"},
      {"/dev/null", "/dev/null", "com.korvo.mixer.pavane",
       "ko_convert: Cannot read session - the source path names something other than a regular "
       "file (a FIFO, device or socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + "/out.session";
    const ko_test::ShellRun run = Convert(c.source, target, std::string(c.app_id) + " 3 20");
    ExpectCauseFirst(run);
    const std::string first = FirstLine(run.output);
    EXPECT_EQ(first, c.first) << run.output;
    // Said once: the library's report that follows does not repeat it.
    EXPECT_EQ(run.output.find(first.substr(12), first.size()), std::string::npos) << run.output;
    EXPECT_EQ(first.find("not locked"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(target));
  }
}

// A source SQLite's own check finds corrupt: the library's sentence ends
// its line as on Windows ("\r\n"), and the host says it on its first line
// without the carriage return, over which a terminal would write the rest.
TEST(HostFirstLine, ACorruptSourceIsSaidWithoutACarriageReturn) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/corrupt.session";
  ASSERT_TRUE(ko_test::CreateSession316(source));
  ASSERT_TRUE(ko_test::ExecSql(source,
                               "CREATE TABLE x (a); INSERT INTO x VALUES (NULL); "
                               "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                               "'CREATE TABLE x (a NOT NULL)' WHERE name = 'x';"));
  const ko_test::ShellRun run =
      Convert(source, dir + "/out.session", "com.korvo.mixer.pavane 3 20");
  ExpectCauseFirst(run);
  EXPECT_EQ(FirstLine(run.output), "ko_convert: Database is corrupted:") << run.output;
}

TEST(HostFirstLine, MalformedTcxsSaysTheParsersCauseAndWhere) {
  const std::string dir = ko_test::ScratchDir();
  const std::string broken = dir + "/broken.tcxs";
  WriteFile(broken, "<?xml version=\"1.0\"?>\n<TCSession version=\"1\"\n");
  const ko_test::ShellRun run = Convert(broken, dir + "/out.session", "com.korvo.mixer.TCTS 3 20");
  ExpectCauseFirst(run);
  const std::string first = FirstLine(run.output);
  EXPECT_NE(first.find(broken), std::string::npos) << run.output;
  EXPECT_NE(first.find("unclosed token"), std::string::npos) << run.output;
  EXPECT_NE(first.find("line 2"), std::string::npos) << run.output;
  EXPECT_NE(first.find("column "), std::string::npos) << run.output;
}

// SQLite's temporary files on a 16k disk of their own: the main library's
// steps down to 2.18 fill it with a statement of thousands of characters,
// whose text no longer hides SQLite's code and message past the end of the
// last error.
TEST(HostFirstLine, FullTemporaryDiskOnTheLegacyRoadDown) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = Orca316(dir);
  const std::string temporary = dir + "/tmp";
  fs::create_directories(temporary);
  const ko_test::SmallDisk small(temporary, "16k");
  if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
  const std::string target = dir + "/out.session";
  const ko_test::ShellRun run = Convert(source, target, std::string(kOrca) + " 2 12",
                              "export SQLITE_TMPDIR=" + ko_test::ShellQuoted(temporary) + ";");
  ExpectCauseFirst(run);
  EXPECT_EQ(FirstLine(run.output),
            "ko_convert: the disk holding " + target +
                ", or the one holding SQLite's temporary files (" + temporary +
                "), is full (database or disk is full: No space left on device); " + target +
                " is as it was")
      << run.output;
  EXPECT_FALSE(fs::exists(target));
}

// While the source is renamed away and back, every failure's first line is
// the library's own cause. The host looks at the name again once the
// library failed, and by then it may hold nothing: what it finds opens the
// report only where it is the cause the library met, whose report then is
// not said twice. A source only renamed is never said to be written by
// another program.
TEST(HostFirstLine, TheLibrarysCauseComesFirstWhileTheSourceIsRenamed) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/renamed.session";
  const std::string aside = dir + "/session.aside";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(aside, "session_3_16.sql"));
  std::atomic<bool> done{false};
  std::thread renamer([&] {
    using std::chrono::microseconds;
    while (!done) {
      std::rename(aside.c_str(), source.c_str());
      std::this_thread::sleep_for(microseconds(1500));
      std::rename(source.c_str(), aside.c_str());
      std::this_thread::sleep_for(microseconds(1500));
    }
  });
  int failed = 0;
  for (int run_number = 0; run_number < 40; ++run_number) {
    const std::string target = dir + "/out" + std::to_string(run_number) + ".session";
    const ko_test::ShellRun run = Convert(source, target, "com.korvo.mixer.pavane 3 20");
    if (run.exit_code == 0) continue;
    ++failed;
    SCOPED_TRACE(run.output);
    ExpectCauseFirst(run);
    const std::string first = FirstLine(run.output);
    const std::string report = run.output.substr(run.output.find(kFailed) + sizeof kFailed - 1);
    // The host's own words for what its look found: the library's cause
    // too, said in its report's tags unless the report was left out.
    const std::string looked = "ko_convert: cannot read " + source + ": ";
    if (first.rfind(looked, 0) == 0 && !report.empty()) {
      EXPECT_EQ(FindFailureCause(report).system, first.substr(looked.size()))
          << "the host's look said a cause the library did not meet";
    }
    EXPECT_EQ(first.find("another program is writing"), std::string::npos);
  }
  done = true;
  renamer.join();
  RecordProperty("failed", failed);
  EXPECT_GT(failed, 0) << "no conversion met the renaming";
}

// With hardly any descriptors left, whatever stops a conversion is said
// first, and never as a path through a descriptor.
TEST(HostFirstLine, FewDescriptorsShowNoDescriptorPath) {
  const std::string dir = ko_test::ScratchDir();
  const std::string mixer = dir + "/mixer316.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(mixer, "session_3_16.sql"));
  const std::string orca = Orca316(dir);
  const std::string tcxs = std::string(KO_SOURCE_DIR) + "/examples/show.tcxs";
  struct Road {
    std::string source;
    std::string request;
  };
  const Road roads[] = {{mixer, "com.korvo.mixer.pavane 3 20"},
                        {orca, std::string(kOrca) + " 2 12"},
                        {tcxs, "com.korvo.mixer.TCTS 3 20"}};
  for (const Road& road : roads) {
    for (int limit = 8; limit <= 16; ++limit) {
      SCOPED_TRACE(road.request + ", ulimit -n " + std::to_string(limit));
      const std::string target = dir + "/out.session";
      const ko_test::ShellRun run =
          Convert(road.source, target, road.request, "ulimit -n " + std::to_string(limit) + ";");
      if (run.exit_code == 0) continue;
      ExpectCauseFirst(run);
    }
  }
}

// A target whose name holds the system's words for a full disk, in a folder
// the user may not write: the first line says what the system said, a
// refusal, and not that any disk is full.
TEST(HostFirstLine, WordsInTheTargetsNameAreNoCause) {
  const std::string dir = ko_test::ScratchDir();
  const std::string open = dir + "/open";
  const std::string closed = dir + "/closed";
  fs::create_directories(open);
  fs::create_directories(closed);
  const std::string source = open + "/source.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  for (const std::string& path : {dir, open})
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(source.c_str(), 0644), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0755), 0);  // root's: nobody may not write it
  KO_SKIP_UNLESS_OTHERS_REACH(open);
  const std::string target = closed + "/No space left on device.session";
  // Made here, for nobody to write what the host said.
  WriteFile(open + "/said", "");
  ASSERT_EQ(chmod((open + "/said").c_str(), 0666), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!ko_test::BecomeNobody()) _exit(99);
    const ko_test::ShellRun run = Convert(source, target, "com.korvo.mixer.pavane 3 20");
    std::ofstream(open + "/said") << run.exit_code << "\n" << run.output;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot become nobody here";
  const std::string said = ko_test::ReadFileBytes(open + "/said");
  ASSERT_EQ(said.rfind("1\n", 0), 0u) << said;
  ko_test::ShellRun run;
  run.exit_code = 1;
  run.output = said.substr(2);
  ExpectCauseFirst(run);
  const std::string first = FirstLine(run.output);
  EXPECT_EQ(first.find("is full"), std::string::npos) << run.output;
  EXPECT_NE(first.find("Permission denied"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(target));
}

// Where /proc is not mounted, a target in a folder anyone may write is
// refused before anything is written, and the first line says so, naming
// its folder as a full path even for a target given as a bare leaf.
TEST(HostFirstLine, RefusalWithoutProcNamesTheFolderAsAFullPath) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  const std::string shared = dir + "/shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&] {
    const ko_test::ShellRun r =
        Convert(source, "out.session", "com.korvo.mixer.pavane 3 20", "cd " + ko_test::ShellQuoted(shared) + " &&");
    return std::to_string(r.exit_code) + "\n" + r.output;
  });
  if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.output.rfind("1\n", 0), 0u) << run.output;
  ko_test::ShellRun host;
  host.exit_code = 1;
  host.output = run.output.substr(2);
  ExpectCauseFirst(host);
  EXPECT_EQ(FirstLine(host.output),
            "ko_convert: Cannot convert session - /proc is not mounted, and another user may "
            "rename what lies in the target's folder or in one above it, where the "
            "conversion's files would be: " + shared)
      << host.output;
  EXPECT_EQ(ko_test::FilesIn(shared), std::vector<std::string>{});
}

}  // namespace
