// What the command-line host says of the files it writes: --help says that
// a conversion writes a copy of its source beside the target, and one in
// the temporary folder where a query would copy it, and where the
// temporary folder, which a query's copy of the source goes to, is full,
// the first line names that folder, not just "a disk".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using ko_test::ShellQuoted;

const char kPavane[] = "com.korvo.mixer.pavane";

// `text` with every run of blanks and line ends made one space.
std::string OneLine(const std::string& text) {
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) line += (line.empty() ? "" : " ") + word;
  return line;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(HostHelp, SaysWhatAConversionWritesBesideTheTarget) {
  const ko_test::ShellRun help = ko_test::RunShell(std::string(KO_CONVERT_TOOL) + " --help");
  ASSERT_EQ(help.exit_code, 0) << help.output;
  const std::string text = OneLine(help.output);
  EXPECT_NE(text.find("the conversion writes a copy of SOURCE (other than a .tcxs file) beside "
                      "TARGET"),
            std::string::npos)
      << help.output;
  // The version read first copies the sources a query copies, into the
  // temporary folder, which needs room for it.
  EXPECT_NE(text.find("where the query copies SOURCE (a log or a journal beside it, a folder "
                      "other users may write, no /proc), that copy is made in the temporary "
                      "folder first, which needs room for it"),
            std::string::npos)
      << help.output;
  // What exit status 3 promises, true whatever the source.
  EXPECT_NE(text.find("3 nothing written: SOURCE is already at MAJOR.MINOR, so there is nothing "
                      "to convert; TARGET is left as it was, and nothing is made beside it"),
            std::string::npos)
      << help.output;
  EXPECT_EQ(text.find("(no copy is made)"), std::string::npos) << help.output;
}

// Sources a query reads from a copy in the temporary folder: one with a
// log, and one in a folder anyone may write.
struct CopiedSource {
  const char* name;
  std::string path;
};

std::vector<CopiedSource> MakeCopiedSources(const std::string& dir) {
  const std::string owned = dir + "/sources";
  const std::string open = dir + "/anyone";
  fs::create_directories(owned);
  fs::create_directories(open);
  EXPECT_EQ(::chmod(owned.c_str(), 0755), 0);
  EXPECT_EQ(::chmod(open.c_str(), 01777), 0);
  const std::string logged = owned + "/logged.session";
  const std::string shared = open + "/shared.session";
  EXPECT_TRUE(ko_test::CreateSession316(logged));
  EXPECT_TRUE(ko_test::ExecSql(logged, "PRAGMA journal_mode=WAL"));
  EXPECT_TRUE(ko_test::CreateSession316(shared));
  return {{"with a log", logged}, {"in a folder anyone may write", shared}};
}

// The temporary folder on a disk too small for the source's copy: the
// query's first line names that folder; a conversion's names it too (it
// reads the source's version as a query does), with the target as it was,
// its disk having room. Nothing is left in the temporary folder.
TEST(HostFullTemporaryFolder, TheFirstLineNamesTheFolder) {
  const std::string dir = ko_test::ScratchDir();
  const std::vector<CopiedSource> sources = MakeCopiedSources(dir);
  const std::string temporary = dir + "/tmp";
  fs::create_directories(temporary);
  const ko_test::SmallDisk small(temporary, "16k");
  if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
  ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
  const std::string target = dir + "/out/converted.session";
  fs::create_directories(dir + "/out");
  const std::string full = "ko_convert: the disk holding the temporary folder " + temporary +
                           " is full (No space left on device)";
  const std::string prefix = "env -u SQLITE_TMPDIR TMPDIR=" + ShellQuoted(temporary) + " " +
                             KO_CONVERT_TOOL + " --quiet ";
  for (const CopiedSource& source : sources) {
    SCOPED_TRACE(source.name);
    const ko_test::ShellRun query = ko_test::RunShell(
        prefix + "--status " + ShellQuoted(source.path) + " " + kPavane + " 3 20 2>&1");
    EXPECT_EQ(query.exit_code, 1) << query.output;
    EXPECT_EQ(FirstLine(query.output), full) << query.output;

    const ko_test::ShellRun conversion =
        ko_test::RunShell(prefix + ShellQuoted(source.path) + " " + ShellQuoted(target) + " " +
                          kPavane + " 3 20 2>&1");
    EXPECT_EQ(conversion.exit_code, 1) << conversion.output;
    EXPECT_EQ(FirstLine(conversion.output), full + "; " + target + " is as it was")
        << conversion.output;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ko_test::FilesIn(dir + "/out"), std::vector<std::string>{});
    EXPECT_EQ(ko_test::FilesIn(temporary), std::vector<std::string>{});
  }
}

}  // namespace
