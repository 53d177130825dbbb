// The command-line host as a user runs it: exit codes, progress lines when
// not on a terminal, the last error on failure, options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/fifo_watch.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/without_proc.h"

namespace {

struct Result {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

// The tool started by the shell; `prefix`, when given, is put in front of it
// (`env ...`, or `cd DIR &&`).
FILE* StartTool(const std::string& args, const std::string& prefix = std::string()) {
  const std::string command = prefix + " " + KO_CONVERT_TOOL + " " + args + " 2>&1";
  return popen(command.c_str(), "r");
}

Result FinishTool(FILE* pipe) {
  Result r;
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Result RunTool(const std::string& args, const std::string& prefix = std::string()) {
  return FinishTool(StartTool(args, prefix));
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(HostTool, HelpUsageErrorsAndAMissingLibrary) {
  Result help = RunTool("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage:"), std::string::npos);
  EXPECT_EQ(RunTool("only two").exit_code, 2);
  EXPECT_EQ(RunTool("a b com.korvo.mixer.pavane three 20").exit_code, 2);
  Result missing = RunTool("--library /no/such/Ferrule.so a b com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos);
}

// --library takes a path: given last, or given an empty one, it is a usage
// error that says so, not an unknown option, and nothing is loaded.
TEST(HostTool, LibraryOptionWithoutItsPathSaysSo) {
  const std::string lacks = "ko_convert: option --library needs a path\n";
  for (const char* args : {"--library", "a b com.korvo.mixer.pavane 3 20 --library",
                           "--status a com.korvo.mixer.pavane 3 20 --library",
                           "--library '' a b com.korvo.mixer.pavane 3 20"}) {
    SCOPED_TRACE(args);
    const Result r = RunTool(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output.rfind(lacks, 0), 0u) << r.output;
    EXPECT_NE(r.output.find("Usage:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("unknown option"), std::string::npos) << r.output;
  }
}

TEST(HostTool, HelpListsEveryExitStatus) {
  const std::string help = RunTool("--help").output;
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  130 ", "\n  143 "})
    EXPECT_NE(help.find(status), std::string::npos) << status << " missing from\n" << help;
  EXPECT_NE(help.find("nothing written"), std::string::npos) << help;
  EXPECT_NE(help.find("interrupted"), std::string::npos) << help;
}

TEST(HostTool, ConvertsWithProgressLinesAndReportsFailures) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.session";
  const std::string target = dir + "/target.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));

  Result status = RunTool("--status " + Quote(source) + " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(status.exit_code, 0) << status.output;
  EXPECT_NE(status.output.find("supported: yes\nneeds conversion: yes"), std::string::npos);

  Result ok = RunTool(Quote(source) + " " + Quote(target) + " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("progress 25%\n"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("progress 100%\n"), std::string::npos) << ok.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_minor FROM info"), "20");

  Result failed = RunTool(Quote(dir + "/absent.session") + " " + Quote(dir + "/t2.session") +
                      " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("failed (code -1)"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("No such file"), std::string::npos) << failed.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/t2.session"));
}

// Standard output that takes nothing (a full disk): a query's answer is
// all it does, so an answer not written fails and says why; a conversion's
// work is the target, written all the same.
TEST(HostTool, AnAnswerThatCannotBeWrittenFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.session";
  const std::string target = dir + "/target.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  struct Case {
    const char* name;
    std::string args;
    int exit_code;
    const char* said;  // all it wrote on stderr
  };
  const Case cases[] = {
      {"a query", "--status " + Quote(source) + " com.korvo.mixer.pavane 3 20", 1,
       "ko_convert: cannot write the answer: No space left on device\n"},
      {"the help", "--help", 1, "ko_convert: cannot write the help: No space left on device\n"},
      {"a conversion",
       "--quiet " + Quote(source) + " " + Quote(target) + " com.korvo.mixer.pavane 3 20", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ko_test::ShellRun r =
        ko_test::RunShell(std::string(KO_CONVERT_TOOL) + " " + c.args + " 2>&1 >/dev/full");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_EQ(r.output, c.said);
  }
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_minor FROM info"), "20");
}

// The bundled rack example: notes printed, and progress ending at 100%.
TEST(HostTool, RackExampleShowsNotesAndClampedProgress) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.session";
  Result ok = RunTool(Quote(std::string(KO_SOURCE_DIR) + "/examples/show.tcxs") + " " + Quote(target) +
                      " com.korvo.mixer.TCTS 3 20");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("Notes:\nThe session you are loading has a few racks turned off."), std::string::npos)
      << ok.output;
  EXPECT_NE(ok.output.find("progress 100%\n"), std::string::npos) << ok.output;
  EXPECT_EQ(ok.output.find("progress 101%"), std::string::npos) << ok.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT group_concat(name, ',') FROM snapshot WHERE id >= 0"),
            "Sound check,Opener,Ballad");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
}

// Requests that convert nothing: the host says why with its own status and
// never claims a conversion. The library answers some with success while
// writing nothing and fails on others; a refusal is told apart from a fault
// by the library's compatibility query.
TEST(HostTool, NoOpAndUnsupportedRequestsWriteNothing) {
  namespace fs = std::filesystem;
  const std::string dir = ko_test::ScratchDir();
  const std::string at_3_16 = dir + "/at_3_16.session";
  const std::string at_3_20 = dir + "/at_3_20.session";
  const std::string rack_import = dir + "/rack_import.session";
  const std::string tcxs = std::string(KO_SOURCE_DIR) + "/examples/show.tcxs";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(at_3_16, "session_3_16.sql"));
  ASSERT_EQ(RunTool("--quiet " + Quote(at_3_16) + " " + Quote(at_3_20) +
                    " com.korvo.mixer.pavane 3 20").exit_code, 0);
  ASSERT_EQ(RunTool("--quiet " + Quote(tcxs) + " " + Quote(rack_import) +
                    " com.korvo.mixer.TCTS 3 20").exit_code, 0);
  struct Case {
    const char* name;
    std::string source;
    std::string request;  // APP_ID MAJOR MINOR
    int exit_code;
    std::string message;
  };
  const std::string refused = "ko_convert: refused: converting ";
  const Case cases[] = {
      {"already at the version", at_3_20, "com.korvo.mixer.pavane 3 20", 3,
       "ko_convert: nothing written: " + at_3_20 + " is already at com.korvo.mixer.pavane 3.20"},
      {"a rack import to a mixer", rack_import, "com.korvo.mixer.pavane 3 20", 4,
       refused + rack_import + " to com.korvo.mixer.pavane 3.20 is not supported"},
      {"a rack session to a mixer", tcxs, "com.korvo.mixer.pavane 3 20", 4,
       refused + tcxs + " to com.korvo.mixer.pavane 3.20 is not supported"},
      {"an unknown major version", at_3_16, "com.korvo.mixer.pavane 9 9", 4,
       refused + at_3_16 + " to com.korvo.mixer.pavane 9.9 is not supported"},
      {"an unknown minor version", at_3_16, "com.korvo.mixer.pavane 3 99", 4,
       refused + at_3_16 + " to com.korvo.mixer.pavane 3.99 is not supported"},
      {"an unknown application", at_3_16, "com.korvo.nothing 3 20", 1,
       "ko_convert: Unrecognized application type: com.korvo.nothing\nko_convert: failed (code -1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string absent = dir + "/absent.session";
    const std::string existing = dir + "/existing.session";
    WriteFile(existing, "the user's previous target");
    // --quiet too: the host then shows no progress but still needs it.
    for (const char* quiet : {"", "--quiet "}) {
      for (const std::string& target : {absent, existing}) {
        SCOPED_TRACE(quiet + target);
        const Result r = RunTool(quiet + Quote(c.source) + " " + Quote(target) + " " + c.request);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_EQ(r.output.find(c.message), 0u) << r.output;
        EXPECT_EQ(r.output.find("Converted"), std::string::npos) << r.output;
      }
    }
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_EQ(ko_test::ReadFileBytes(existing), "the user's previous target");
  }
}

// Conversions at once onto one target each write it and say so. Each renames
// its own file over the one before, whose inode number the next new file
// may take: the host tells what it wrote from the library's answers alone.
TEST(HostTool, ConcurrentConversionsOntoOneTargetAllSucceed) {
  namespace fs = std::filesystem;
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.session";
  const std::string target = dir + "/target/show.session";
  fs::create_directories(dir + "/target");
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  const int kRounds = 3, kAtOnce = 12;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<FILE*> running;
    for (int i = 0; i < kAtOnce; ++i)
      running.push_back(StartTool("--quiet " + Quote(source) + " " + Quote(target) +
                                  " com.korvo.mixer.pavane 3 20"));
    for (FILE* pipe : running) {
      const Result r = FinishTool(pipe);
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_NE(r.output.find("Converted " + source + " -> " + target), std::string::npos)
          << r.output;
    }
  }
  EXPECT_EQ(ko_test::QueryText(target, "SELECT application_type || ' ' || schema_version_major "
                                       "|| '.' || schema_version_minor FROM info WHERE id = 0"),
            "com.korvo.mixer.pavane 3.20");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::FilesIn(dir + "/target"), (std::vector<std::string>{"show.session"}));
}

// After `--` every argument is a path or a request, so a file whose name
// starts with '-' can be named; before it such a name is an unknown option.
TEST(HostTool, DoubleDashEndsTheOptions) {
  namespace fs = std::filesystem;
  const std::string dir = ko_test::ScratchDir();
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(dir + "/-s.db", "session_3_16.sql"));
  const std::string in_dir = "cd " + Quote(dir) + " &&";
  struct Case {
    const char* args;
    int exit_code;
    const char* output;  // found in what the tool printed
    const char* written;  // the file converted, or nullptr
  };
  const Case cases[] = {
      {"-- -s.db -t.db com.korvo.mixer.pavane 3 20", 0, "Converted -s.db -> -t.db", "-t.db"},
      {"--quiet -- -s.db --quiet com.korvo.mixer.pavane 3 20", 0, "Converted -s.db -> --quiet",
       "--quiet"},
      {"--status -- -s.db com.korvo.mixer.pavane 3 20", 0, "supported: yes\nneeds conversion: yes",
       nullptr},
      {"-s.db -u.db com.korvo.mixer.pavane 3 20", 2, "ko_convert: unknown option -s.db\n", nullptr},
      {"-- -s.db -- com.korvo.mixer.pavane 3 20", 0, "Converted -s.db -> --", "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunTool(c.args, in_dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    if (c.written) {
      EXPECT_EQ(ko_test::QueryText(dir + "/" + c.written,
                                   "SELECT schema_version_minor FROM info WHERE id = 0"),
                "20");
    }
  }
  EXPECT_FALSE(fs::exists(dir + "/-u.db"));
  EXPECT_EQ(ko_test::FilesIn(dir), (std::vector<std::string>{"--", "--quiet", "-s.db", "-t.db"}));
}

// The lines of a report but boost's tag lines ("[...] = ..."), which carry
// a cause as data (a number, and the system's words beside it).
std::string WithoutTagLines(const std::string& text) {
  std::string words;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (text[start] != '[') words.append(text, start, end + 1 - start);
    start = end + 1;
  }
  return words;
}

// A source that cannot be a session gets one plain line on why, first, in
// both modes: the host's, naming the source, where the file shows it, and
// the library's own check's where the path names no regular file, said
// once. The library's diagnostic follows the host's line.
TEST(HostTool, SourceThatIsNoSessionIsSaidFirstAndOnce) {
  namespace fs = std::filesystem;
  const std::string dir = ko_test::ScratchDir();
  fs::create_directories(dir + "/a_dir");
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  const ko_test::FifoReaderWatch watch(dir + "/pipe");
  WriteFile(dir + "/notes.txt", "not a session at all, just some words\n");
  WriteFile(dir + "/empty.session", "");
  const std::string failed = "ko_convert: failed (code -1)\n";
  struct Case {
    std::string source;
    std::string lead;  // how the output begins
    const char* cause;  // words said once only
  };
  const Case cases[] = {
      {dir + "/absent.session",
       "ko_convert: cannot read " + dir + "/absent.session: No such file or directory\n" + failed,
       "No such file"},
      {dir + "/notes.txt",
       "ko_convert: " + dir + "/notes.txt is not a session file: neither an SQLite database nor "
       "a .tcxs file\n" + failed,
       "not a session file"},
      {dir + "/empty.session",
       "ko_convert: " + dir + "/empty.session is empty, not a session file\n" + failed,
       "is empty"},
      {dir + "/a_dir", "ko_convert: Cannot read session - the source path names a folder\n" + failed,
       "folder"},
      {dir + "/pipe",
       "ko_convert: Cannot read session - the source path names something other than a regular "
       "file (a FIFO, device or socket)\n" + failed,
       "FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Result convert =
        RunTool(Quote(c.source) + " " + Quote(dir + "/t.session") + " com.korvo.mixer.pavane 3 20");
    const Result status = RunTool("--status " + Quote(c.source) + " com.korvo.mixer.pavane 3 20");
    for (const Result& r : {convert, status}) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.output.rfind(c.lead, 0), 0u) << r.output;
      const std::string words = WithoutTagLines(r.output);
      const size_t first = words.find(c.cause);
      EXPECT_EQ(words.find(c.cause, first + 1), std::string::npos) << r.output;
    }
  }
  EXPECT_FALSE(fs::exists(dir + "/t.session"));
}

// Run from the build tree as the README shows, the host reaches the legacy
// library the build placed beside Ferrule.so; $ProgramData, when set, is the
// only folder searched, and a failed load says where and why.
TEST(HostTool, BuildTreeConvertsLegacySessions) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/session_2_12.session";
  const std::string target = dir + "/session_3_20.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "step_3_1_session_2_18.sql"));
  ASSERT_TRUE(ko_test::ExecSql(source, ko_test::ReadFixtureText("session_2_18_back_to_2_12.sql")));
  const Result ok = RunTool("--quiet " + Quote(source) + " " + Quote(target) + " com.korvo.mixer.orca 3 20",
                            "env -u ProgramData");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_major || '.' || schema_version_minor "
                                       "FROM info WHERE id = 0"),
            "3.20");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");

  const std::string data = dir + "/data";
  std::filesystem::create_directories(data);
  const std::string other_target = dir + "/other.session";
  const Result failed = RunTool("--quiet " + Quote(source) + " " + Quote(other_target) +
                                    " com.korvo.mixer.orca 3 20",
                                "env ProgramData=" + Quote(data));
  EXPECT_EQ(failed.exit_code, 1);
  const std::string folder = data + "/Korvo Labs/Session Converters";
  EXPECT_NE(failed.output.find("ko_convert: failed (code -1)\n"
                               "Failed to load external converter 'Gimbal_2_18'\n"
                               "Folder searched: " + folder + "\n"
                               "Loader: " + folder + "/Gimbal_2_18.so: cannot open shared object file"),
            std::string::npos)
      << failed.output;
  EXPECT_FALSE(std::filesystem::exists(other_target));
}

// Where /proc is not mounted (some chroots and containers), the host still
// converts a legacy session: the legacy library finds the working file its
// caller holds among its own process's descriptors.
TEST(HostTool, ConvertsALegacySessionWhereProcIsNotMounted) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/session_2_12.session";
  const std::string target = dir + "/out.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "step_3_1_session_2_18.sql"));
  ASSERT_TRUE(ko_test::ExecSql(source, ko_test::ReadFixtureText("session_2_18_back_to_2_12.sql")));
  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&] {
    const Result r = RunTool("--quiet " + Quote(source) + " " + Quote(target) +
                                 " com.korvo.mixer.orca 2 13",
                             "env -u ProgramData");
    return std::to_string(r.exit_code) + "\n" + r.output;
  });
  if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output.substr(0, 2), "0\n") << run.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_major || '.' || schema_version_minor "
                                       "FROM info WHERE id = 0"),
            "2.13");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ko_test::FilesIn(dir), (std::vector<std::string>{"out.session", "session_2_12.session"}));
}

}  // namespace
