// The temporary folder is found in SQLite's order: $SQLITE_TMPDIR, $TMPDIR,
// /var/tmp, /usr/tmp, /tmp, then the current folder, each taken only where
// the user may make files in it and reach them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/port.h"
#include "support/mount_namespace.h"
#include "support/other_user.h"
#include "support/scratch.h"

namespace {

// What a system temporary folder is in a row: as the machine has it (anyone
// may write /var/tmp and /tmp), read-only to everyone, or not there.
enum class System { kAsItIs, kReadOnly, kMissing };

struct Row {
  const char* name;
  bool as_nobody;
  // Relative to the scratch folder; null leaves the variable unset, ""
  // sets it empty.
  const char* sqlite_tmpdir;
  const char* tmpdir;
  System var_tmp, usr_tmp, tmp;
  // Relative to the scratch folder, else an absolute system folder or ".".
  const char* expected;
};

// `where` mounted over by itself, read-only: what lies in it stays visible.
bool MakeReadOnly(const std::string& where) {
  return ::mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, where.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// /usr/tmp is not there on every system: where the row wants one, /usr is
// a tmpfs holding it (nothing more is loaded from /usr by then). One the
// system has is read-only where the row wants none.
bool SetUsrTmp(System kind) {
  if (kind == System::kMissing)
    return ::access("/usr/tmp", F_OK) != 0 || MakeReadOnly("/usr/tmp");
  if (::mount("tmpfs", "/usr", "tmpfs", 0, "mode=0755") != 0 || ::mkdir("/usr/tmp", 01777) != 0 ||
      ::chmod("/usr/tmp", 01777) != 0)
    return false;
  return kind == System::kAsItIs || MakeReadOnly("/usr");
}

bool SetSystemFolders(const Row& row) {
  return (row.var_tmp != System::kReadOnly || MakeReadOnly("/var/tmp")) &&
         (row.tmp != System::kReadOnly || MakeReadOnly("/tmp")) && SetUsrTmp(row.usr_tmp);
}

// Marks the child's answer: it failed, and why follows; `kNoNamespace`
// also says that it failed for want of a mount namespace of its own.
const char kFailed = '!';
const char kNoNamespace = '~';

// TempFolder() as the row's user sees it, with the system folders and the
// environment set as the row says; run in a child in a mount namespace of
// its own. Empty on failure, with `why` set, and `no_namespace` where no
// such namespace can be had here (no privilege, or a root that is no mount
// point, as in a chroot).
std::string TempFolderFor(const Row& row, const std::string& scratch, std::string* why,
                          bool* no_namespace) {
  *no_namespace = false;
  int answer[2];
  if (::pipe(answer) != 0) return *why = "no pipe", std::string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    std::string result;
    const std::string no_namespace = ko_test::EnterPrivateMountNamespace();
    if (!no_namespace.empty()) {
      result = kNoNamespace + no_namespace;
    } else if (!SetSystemFolders(row)) {
      result = kFailed + std::string("cannot mount: ") + std::strerror(errno);
    } else if (::chdir(scratch.c_str()) != 0 || (row.as_nobody && !ko_test::BecomeNobody())) {
      result = kFailed + std::string("cannot become the row's user");
    } else {
      for (const auto& [name, value] : {std::pair{"SQLITE_TMPDIR", row.sqlite_tmpdir},
                                        std::pair{"TMPDIR", row.tmpdir}}) {
        if (!value) ::unsetenv(name);
        else ::setenv(name, *value ? (scratch + "/" + value).c_str() : "", 1);
      }
      result = ko_port::TempFolder();
    }
    const ssize_t written = ::write(answer[1], result.data(), result.size());
    ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string result;
  char buffer[4096];
  struct pollfd p = {answer[0], POLLIN, 0};
  while (::poll(&p, 1, 30000) > 0) {
    const ssize_t n = ::read(answer[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  ::close(answer[0]);
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  if (!result.empty() && (result[0] == kFailed || result[0] == kNoNamespace)) {
    *no_namespace = result[0] == kNoNamespace;
    *why = result.substr(1);
    return std::string();
  }
  if (result.empty()) *why = "no answer from the child";
  return result;
}

TEST(PortTempFolder, FollowsSqlitesOrderTakingOnlyFoldersTheUserMayWrite) {
  const std::string scratch = ko_test::ScratchDir();
  // Root's folders: only root may write "root_only"; anyone may write
  // "open"; others may write "no_search" but not reach what is in it.
  for (const auto& [leaf, mode] : {std::pair{"root_only", 0755}, std::pair{"other_root_only", 0755},
                                   std::pair{"open", 01777}, std::pair{"no_search", 0722}}) {
    const std::string dir = scratch + "/" + leaf;
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), static_cast<mode_t>(mode)), 0);
  }
  std::ofstream(scratch + "/file") << "not a folder";
  ASSERT_EQ(::chmod(scratch.c_str(), 0755), 0);

  const System as_is = System::kAsItIs, read_only = System::kReadOnly, none = System::kMissing;
  const Row rows[] = {
      {"$SQLITE_TMPDIR first", false, "root_only", "other_root_only", as_is, none, as_is,
       "root_only"},
      {"$TMPDIR without $SQLITE_TMPDIR", false, nullptr, "open", as_is, none, as_is, "open"},
      {"an empty $SQLITE_TMPDIR is skipped; trailing '/' go", false, "", "open///", as_is, none,
       as_is, "open"},
      {"a missing $SQLITE_TMPDIR is skipped", false, "missing", "open", as_is, none, as_is, "open"},
      {"a file is no folder", false, "file", "file", as_is, none, as_is, "/var/tmp"},
      {"a missing $TMPDIR falls back to /var/tmp", false, nullptr, "missing", as_is, none, as_is,
       "/var/tmp"},
      {"a folder the user may not write is skipped", true, "root_only", "open", as_is, none, as_is,
       "open"},
      {"nor one it may write but not search", true, "no_search", nullptr, as_is, none, as_is,
       "/var/tmp"},
      {"/usr/tmp after /var/tmp", false, nullptr, nullptr, read_only, as_is, as_is, "/usr/tmp"},
      {"/tmp after /usr/tmp", false, nullptr, nullptr, read_only, read_only, as_is, "/tmp"},
      {"/tmp when there is no /usr/tmp", true, nullptr, "root_only", read_only, none, as_is,
       "/tmp"},
      {"the current folder when none may be written", true, "root_only", "no_search", read_only,
       read_only, read_only, "."},
  };
  ko_test::OtherUserCases others(scratch);
  for (const Row& row : rows) {
    if (row.as_nobody && !others.MayRun(row.name)) continue;
    SCOPED_TRACE(row.name);
    std::string why;
    bool no_namespace = false;
    const std::string found = TempFolderFor(row, scratch, &why, &no_namespace);
    if (no_namespace) GTEST_SKIP() << why;
    ASSERT_FALSE(found.empty()) << why;
    const std::string expected =
        row.expected[0] == '/' || row.expected == std::string(".")
            ? row.expected
            : scratch + "/" + row.expected;
    EXPECT_EQ(found, expected);
  }
  others.SkipIfAnyLeftOut();
}

}  // namespace
