/*
 * Exercises the port layer's file, folder, loader and debug calls: identity-based file comparison,
 * which names count as special files, file and folder syncs, copies, moves that never replace,
 * unique new files, the machine data folder, the replaceable debug sink and the lookup of symbols
 * and libraries. Each test works under a folder from ko_test::ScratchDir and checks results
 * through the port calls or ko_test::ReadFileBytes. Process-wide changes are contained: the
 * seccomp filter is installed only in a forked child, and the environment variable and debug sink
 * are set back before each test ends.
 */
#include "platform/port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "support/scratch.h"

namespace {

// Writes in binary mode so the bytes land exactly as given; a failed open or write goes unchecked
// here and shows up later as a failed comparison.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Two spellings of one file, and a symlink to it, must compare equal. A second file with identical
// bytes must not, and a missing name makes the comparison false rather than an error.
TEST(PortFiles, SameFileComparesIdentityNotText) {
  std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/a", "x");
  EXPECT_TRUE(ko_port::SameFile(dir + "/a", dir + "/./a"));
  ASSERT_EQ(0, ::symlink((dir + "/a").c_str(), (dir + "/link").c_str()));
  EXPECT_TRUE(ko_port::SameFile(dir + "/a", dir + "/link"));
  WriteFile(dir + "/b", "x");
  EXPECT_FALSE(ko_port::SameFile(dir + "/a", dir + "/b"));
  EXPECT_FALSE(ko_port::SameFile(dir + "/a", dir + "/missing"));
}

TEST(PortFiles, SpecialFilesAndSyncs) {
  const std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/file", "x");
  ASSERT_EQ(0, ::mkfifo((dir + "/fifo").c_str(), 0600));
  ASSERT_EQ(0, ::symlink((dir + "/fifo").c_str(), (dir + "/to_fifo").c_str()));
  ASSERT_EQ(0, ::symlink((dir + "/missing").c_str(), (dir + "/dangling").c_str()));
  // Only a FIFO, a link to a FIFO and the /dev/null device are expected as kOther. A dangling link
  // is not, so the check follows links and treats a name with nothing behind it like a missing
  // file.
  const std::pair<std::string, bool> special[] = {
      {dir + "/file", false},   {dir, false},           {dir + "/missing", false},
      {dir + "/dangling", false}, {dir + "/fifo", true}, {dir + "/to_fifo", true},
      {"/dev/null", true},
  };
  for (const auto& c : special) EXPECT_EQ(ko_port::KindOf(c.first) == ko_port::FileKind::kOther, c.second) << c.first;
  // SyncFile fails for a missing name, and SyncFolder refuses a regular file, so neither quietly
  // succeeds on the wrong kind of name.
  EXPECT_TRUE(ko_port::SyncFile(dir + "/file"));
  EXPECT_FALSE(ko_port::SyncFile(dir + "/missing"));
  EXPECT_TRUE(ko_port::SyncFolder(dir));
  EXPECT_FALSE(ko_port::SyncFolder(dir + "/file"));
}

TEST(PortFiles, CopyOntoItselfUnderAnotherNameKeepsTheFile) {
  std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/a", "content");
  ASSERT_EQ(0, ::symlink((dir + "/a").c_str(), (dir + "/link").c_str()));
  // The destination is a link to the source itself. A copy that truncated the destination before
  // reading would empty the file, so the copy must fail and the bytes must survive.
  EXPECT_FALSE(ko_port::CopyFile(dir + "/a", dir + "/link", false));
  EXPECT_EQ("content", ko_test::ReadFileBytes(dir + "/a"));
}

TEST(PortFiles, CopyMakesReadOnlySourceWritableAndRespectsFailIfExists) {
  std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/src", std::string(200000, 'q'));
  // The read-only bit of the source must not carry over to the copy. With fail_if_exists true an
  // existing destination is refused and left as it was; with false it is overwritten with all
  // 200000 bytes.
  ASSERT_TRUE(ko_port::SetReadOnly(dir + "/src", true));
  EXPECT_TRUE(ko_port::IsReadOnly(dir + "/src"));
  ASSERT_TRUE(ko_port::CopyFile(dir + "/src", dir + "/dst", true));
  EXPECT_FALSE(ko_port::IsReadOnly(dir + "/dst"));
  EXPECT_EQ(ko_test::ReadFileBytes(dir + "/src"), ko_test::ReadFileBytes(dir + "/dst"));
  WriteFile(dir + "/other", "keep");
  EXPECT_FALSE(ko_port::CopyFile(dir + "/src", dir + "/other", true));
  EXPECT_EQ("keep", ko_test::ReadFileBytes(dir + "/other"));
  EXPECT_TRUE(ko_port::CopyFile(dir + "/src", dir + "/other", false));
  EXPECT_EQ(200000u, ko_test::ReadFileBytes(dir + "/other").size());
}

TEST(PortFiles, MoveNoReplaceNeverReplaces) {
  std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/a", "a");
  WriteFile(dir + "/b", "b");
  // Moving onto an existing name fails and leaves the target's bytes; moving to a free name
  // removes the old name.
  EXPECT_FALSE(ko_port::MoveNoReplace(dir + "/a", dir + "/b"));
  EXPECT_EQ("b", ko_test::ReadFileBytes(dir + "/b"));
  EXPECT_TRUE(ko_port::MoveNoReplace(dir + "/a", dir + "/c"));
  EXPECT_FALSE(ko_port::FileExists(dir + "/a"));
  EXPECT_EQ("a", ko_test::ReadFileBytes(dir + "/c"));
}

// In a child process whose renameat2 always fails with EINVAL, as on file
// systems that refuse RENAME_NOREPLACE: the link + unlink fallback must
// still move and still never replace. Exit status 0 is success, 77 means
// the filter could not be installed, others name the failed check.
int MoveWithoutRenameat2(const std::string& dir) {
  // Loads the system call number and returns EINVAL for renameat2 alone; every other call is
  // allowed, so the port's fallback can still link and unlink.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  // PR_SET_NO_NEW_PRIVS must be set first, or an unprivileged process cannot install a seccomp
  // filter.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return 77;
  errno = 0;
  // Probes renameat2 directly. Without the filter this call would fail with ENOENT for the missing
  // source rather than EINVAL, so a wrong errno means the filter is not in force.
  if (::syscall(SYS_renameat2, AT_FDCWD, (dir + "/missing").c_str(), AT_FDCWD, (dir + "/z").c_str(),
                0) == 0 || errno != EINVAL)
    return 77;
  // The fallback must refuse an existing target with EEXIST, leave both files intact, move a file
  // and a folder to free names, and never let a folder replace a file.
  if (ko_port::MoveNoReplace(dir + "/a", dir + "/b") || errno != EEXIST) return 1;
  if (ko_test::ReadFileBytes(dir + "/a") != "a" || ko_test::ReadFileBytes(dir + "/b") != "b")
    return 2;
  if (!ko_port::MoveNoReplace(dir + "/a", dir + "/c")) return 3;
  if (ko_port::FileExists(dir + "/a") || ko_test::ReadFileBytes(dir + "/c") != "a") return 4;
  if (!ko_port::MoveNoReplace(dir + "/d", dir + "/e") || !ko_port::IsDirectory(dir + "/e"))
    return 5;
  if (ko_port::MoveNoReplace(dir + "/e", dir + "/b") || !ko_port::IsDirectory(dir + "/e")) return 6;
  return 0;
}

TEST(PortFiles, MoveFallsBackToLinkAndUnlinkWithoutReplacing) {
  std::string dir = ko_test::ScratchDir();
  WriteFile(dir + "/a", "a");
  WriteFile(dir + "/b", "b");
  ASSERT_EQ(0, ::mkdir((dir + "/d").c_str(), 0755));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit with the check's result as its status, so it never runs the
  // test framework's cleanup or returns into the test body.
  if (child == 0) ::_exit(MoveWithoutRenameat2(dir));
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no seccomp filter in this environment";
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(PortFiles, UniqueFilesAreNewAndDistinct) {
  std::string dir = ko_test::ScratchDir();
  // Two calls with the same prefix and suffix must create two distinct regular files that keep the
  // suffix.
  std::string a = ko_port::CreateUniqueFile(dir, "t.", ".tmp");
  std::string b = ko_port::CreateUniqueFile(dir, "t.", ".tmp");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(ko_port::IsRegularFile(a));
  EXPECT_EQ(".tmp", a.substr(a.size() - 4));
}

TEST(PortFolders, MachineFolderFollowsProgramData) {
  // The current value is saved so it can be put back at the end. An empty or unset ProgramData
  // must both fall back to the data folder beside the test executable.
  const char* old = std::getenv("ProgramData");
  std::string saved = old ? old : "";
  ::setenv("ProgramData", "/some/where", 1);
  EXPECT_EQ("/some/where", ko_port::MachineDataFolder());
  // Otherwise the data folder of the tree this code was loaded from: here
  // the test program's own, whatever path it was started by.
  const std::string own =
      (std::filesystem::canonical("/proc/self/exe").parent_path() / KO_MODULE_TO_DATADIR)
          .lexically_normal()
          .string();
  ::setenv("ProgramData", "", 1);
  EXPECT_EQ(own, ko_port::MachineDataFolder());
  ::unsetenv("ProgramData");
  EXPECT_EQ(own, ko_port::MachineDataFolder());
  // Only a value that was set before the test is put back; one that was unset stays unset after
  // the unsetenv above.
  if (old) ::setenv("ProgramData", saved.c_str(), 1);
}

// Written by Capture, which is installed as the sink, so the test can read back the last line
// passed to DebugOutput.
std::string g_last_line;
void Capture(const char* line) { g_last_line = line; }

TEST(PortDebug, SinkCanBeReplaced) {
  // SetDebugSink returns the sink it replaces. That sink is restored before the check, so a
  // failing expectation does not leave Capture installed for later tests.
  auto previous = ko_port::SetDebugSink(&Capture);
  ko_port::DebugOutput("hello");
  ko_port::SetDebugSink(previous);
  EXPECT_EQ("hello", g_last_line);
}

}  // namespace

// Exported by this test program, so FindHostSymbol must accept it.
extern "C" __attribute__((visibility("default"), used)) int ko_port_test_host_symbol() { return 7; }

TEST(PortLoader, HostSymbolFoundOnlyInMainProgram) {
  // The symbol defined below with default visibility and the used attribute is exported by the
  // main program and must be found. printf, which lives in libc, and an unknown name must both
  // give null.
  EXPECT_NE(nullptr, ko_port::FindHostSymbol("ko_port_test_host_symbol"));
  // Defined by libc, not by the main program.
  EXPECT_EQ(nullptr, ko_port::FindHostSymbol("printf"));
  EXPECT_EQ(nullptr, ko_port::FindHostSymbol("no_such_symbol_anywhere"));
}

TEST(PortLoader, MissingLibraryFails) {
  // A path that cannot be loaded gives null and leaves a non-empty error text for the caller.
  EXPECT_EQ(nullptr, ko_port::LoadLibrary("/nonexistent/lib.so"));
  EXPECT_FALSE(ko_port::LastLoaderError().empty());
}
