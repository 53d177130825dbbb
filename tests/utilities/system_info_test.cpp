/*
 * Exercises the process and platform queries on Linux: the platform predicates, the process id and
 * executable path compared with /proc/self/exe, and the search for running programs by file name.
 * The last test copies the system sleep binary under a name unique to this process and spawns it.
 * It then probes IsApplicationRunning with exact, partial, uppercase and extended names. Finally
 * it kills and reaps the child and expects the name to be gone.
 */
#include "utilities/system/system_info.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "utilities/fm/path.h"

extern char** environ;

namespace {

namespace U = koKorvoV13_3_0_349::Utils;
using koKorvoV13_3_0_349::WCFixedString;
using koKorvoV13_3_0_349::FM::WCStPath;

TEST(SystemInfo, PlatformAnswers) {
  EXPECT_TRUE(U::IsVistaOrAbove());  // the path functions rely on it
  EXPECT_FALSE(U::IsVista());
  EXPECT_FALSE(U::IsWindows());
  EXPECT_FALSE(U::IsMac());
  EXPECT_FALSE(U::IsIOS());
  EXPECT_EQ(nullptr, U::FindMainWindow(static_cast<unsigned long>(::getpid())));
}

TEST(SystemInfo, TheProcessAndItsProgramFile) {
  EXPECT_EQ(::getpid(), U::GetCurrentProcessID());
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();

  // Preset text shows the call replaces the buffer's contents rather than leaving or appending to
  // them.
  WCFixedString<2047> text("untouched");
  U::GetCurrentProcessPath(text);
  EXPECT_EQ(program, text.c_str());

  WCStPath path;
  EXPECT_EQ(0, U::GetPathToCurrentApplication(path));
  ASSERT_TRUE(path.IsValid());
  // equivalent compares the files themselves, so a differently spelled path naming the same
  // executable still passes.
  EXPECT_TRUE(std::filesystem::equivalent(program, path.GetPathString().c_str()));
}

TEST(SystemInfo, FindsRunningProgramsByFileName) {
  // The pid keeps the name this run's own.
  const std::string name = "ko-probe-" + std::to_string(::getpid()) + "-sleeper";
  std::string program = ko_test::ScratchDir() + "/" + name;
  std::filesystem::copy_file("/bin/sleep", program);
  std::string seconds = "120";
  // argv[0] is the program path and argv[1] the sleep length, long enough that the child is still
  // running while the cases are checked.
  char* argv[] = {&program[0], &seconds[0], nullptr};
  pid_t child = 0;
  ASSERT_EQ(0, ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ));

  const std::string part = name.substr(3);  // "probe-<pid>-sleeper"
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Partial names match only when exact is false, and the uppercase name is never found, so
  // matching is case sensitive.
  struct Case {
    std::string name;
    bool exact;
    bool running;
  } cases[] = {
      {name, true, true},  {name, false, true},   {part, false, true},
      {part, true, false}, {upper, false, false}, {name + "x", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.running, U::IsApplicationRunning(c.name.c_str(), c.exact))
        << c.name << " " << c.exact;

  ::kill(child, SIGKILL);
  // Waiting for the killed child makes sure it has exited before the final lookup expects it gone.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(U::IsApplicationRunning(name.c_str(), true));
  EXPECT_FALSE(U::IsApplicationRunning(nullptr, false));
}

}  // namespace
