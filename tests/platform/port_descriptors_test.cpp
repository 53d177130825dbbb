// What the port's opens hand out when the process is short of descriptors
// or has closed its standard streams, and the bits its working files get
// whatever the umask. Each case runs in a child process, which may close
// and limit its descriptors without touching the test program's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/port.h"
#include "support/scratch.h"
#include "support/timed_conversion.h"

namespace {

namespace fs = std::filesystem;

// Runs `work` in a child process and hands back what it said.
std::string InChild(const std::function<std::string()>& work) {
  ko_test::TimedConversion child([&] { return std::make_pair(0, work()); }, 60);
  const ko_test::Outcome outcome = child.Wait();
  return outcome.ended ? outcome.said : "the child did not end";
}

// A descriptor above the standard streams, said as "ok"; else what it was.
std::string Above(int fd) {
  if (fd < 0) return std::string("failed: ") + std::strerror(errno);
  const std::string said = fd > STDERR_FILENO ? "ok" : "got " + std::to_string(fd);
  close(fd);
  return said;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// With 0, 1 and 2 closed, each open would be handed the lowest of them:
// where stderr's text would then be written into a file of the caller's.
// Every one closes what it got, so that the next one meets all three free.
TEST(PortDescriptors, OpensNeverTakeTheStandardStreams) {
  const std::string dir = ko_test::ScratchDir();
  const std::string file = dir + "/file";
  WriteFile(file, "bytes");
  struct Opener {
    const char* name;
    std::function<int()> open;
  };
  const std::vector<Opener> openers = {
      {"OpenFolder", [&] { return ko_port::OpenFolder(dir); }},
      {"CreatePrivateFolder",
       [&] {
         const ko_port::UniqueFd parent(ko_port::OpenFolder(dir));
         std::string name;
         return ko_port::CreatePrivateFolder(parent.get(), ".p.", ".converting", &name);
       }},
      {"LockUnusedFolder",
       [&] {
         const ko_port::UniqueFd parent(ko_port::OpenFolder(dir));
         std::string name;
         ko_port::CloseFile(
             ko_port::CreatePrivateFolder(parent.get(), ".u.", ".converting", &name));
         return ko_port::LockUnusedFolder(parent.get(), name);
       }},
      {"CreateOwnerOnlyFile",
       [&] {
         std::string path;
         return ko_port::CreateOwnerOnlyFile(dir, ".w.", ".converting", &path);
       }},
      {"OpenToRead",
       [&] {
         ko_port::FileState state;
         return ko_port::OpenToRead(file, &state);
       }},
      {"OpenRegularFile", [&] { return ko_port::OpenRegularFile(file, O_RDWR, 0); }},
      {"OpenRegularFile creating",
       [&] { return ko_port::OpenRegularFile(dir + "/made", O_RDWR | O_CREAT | O_EXCL, 0600); }},
      {"AboveStandardStreams",
       [&] { return ko_port::AboveStandardStreams(open("/dev/null", O_RDONLY)); }},
  };
  const std::string said = InChild([&] {
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) close(fd);
    std::string lines;
    for (const Opener& opener : openers)
      lines += std::string(opener.name) + ": " + Above(opener.open()) + "\n";
    return lines;
  });
  std::string expected;
  for (const Opener& opener : openers) expected += std::string(opener.name) + ": ok\n";
  EXPECT_EQ(said, expected);
}

// The copies and the functions that open a file only for a moment still
// do their work with the standard streams closed.
TEST(PortDescriptors, CopiesWorkWithTheStandardStreamsClosed) {
  const std::string dir = ko_test::ScratchDir();
  const std::string from = dir + "/from";
  WriteFile(from, "the bytes to copy");
  const std::string said = InChild([&] {
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) close(fd);
    std::string lines;
    const ko_port::UniqueFd in(ko_port::OpenRegularFile(from, O_RDONLY, 0));
    lines += ko_port::CopyOpenFileToNew(in.get(), dir + "/new") ? "new\n" : "no new\n";
    lines += ko_port::CopyFile(from, dir + "/copy", true) ? "copy\n" : "no copy\n";
    lines += ko_port::CopyFile(from, dir + "/copy", false) ? "replaced\n" : "not replaced\n";
    lines += ko_port::SyncFile(dir + "/copy") ? "synced\n" : "not synced\n";
    return lines;
  });
  EXPECT_EQ(said, "new\ncopy\nreplaced\nsynced\n");
  for (const char* name : {"/new", "/copy"})
    EXPECT_EQ(ko_test::ReadFileBytes(dir + name), "the bytes to copy");
}

// A private folder where the process has hardly a descriptor left: from
// none for the folder made to one short of what making it takes, and then
// enough. One that cannot be made or checked is never taken for a clash of
// names, which would try name after name: it is removed and the lack is
// said at once.
TEST(PortDescriptors, APrivateFolderShortOfDescriptorsSaysSoAndLeavesNothing) {
  const std::string dir = ko_test::ScratchDir();
  const std::string folder = dir + "/beside";
  fs::create_directories(folder);
  std::vector<std::string> outcomes;
  for (int spare = 0; spare <= 3; ++spare) {
    SCOPED_TRACE(std::to_string(spare) + " spare descriptors");
    const std::string said = InChild([&] {
      const int parent = ko_port::OpenFolder(folder);
      // The lowest free descriptor, and `spare` more above it.
      const int lowest = dup(parent);
      close(lowest);
      for (int fd = lowest; fd < lowest + spare + 1; ++fd)
        if (fcntl(fd, F_GETFD) != -1) return std::string("descriptors in the way");
      const struct rlimit limit = {rlim_t(lowest + spare), rlim_t(lowest + spare)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
      std::string name;
      const int fd = ko_port::CreatePrivateFolder(parent, ".t.", ".converting", &name);
      if (fd >= 0) return std::string("made");
      return std::string(std::strerror(errno));
    });
    if (said == "descriptors in the way") GTEST_SKIP() << said;
    outcomes.push_back(said);
    if (said == "made") {
      EXPECT_EQ(ko_test::FilesIn(folder).size(), 1u);
      fs::remove_all(folder);
      fs::create_directories(folder);
      continue;
    }
    EXPECT_EQ(said, std::strerror(EMFILE));
    EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{});
  }
  // None spare fails at the open of the folder made, one spare at the look
  // into it; with two it is made.
  const std::vector<std::string> expected = {std::strerror(EMFILE), std::strerror(EMFILE), "made",
                                             "made"};
  EXPECT_EQ(outcomes, expected);
}

// Under umask 0277 a file is made with its owner's read bit alone. The
// working files are reopened to read and write (by SQLite, by a copy), so
// they get 0600 on their descriptors, as a private folder gets 0700.
TEST(PortDescriptors, WorkingFilesGetTheirBitsWhateverTheUmask) {
  const std::string dir = ko_test::ScratchDir();
  const std::string from = dir + "/from";
  WriteFile(from, "log");
  const mode_t before = umask(0277);
  std::string made;
  const ko_port::UniqueFd working(ko_port::CreateOwnerOnlyFile(dir, ".w.", ".converting", &made));
  const ko_port::UniqueFd in(ko_port::OpenRegularFile(from, O_RDONLY, 0));
  const bool copied = ko_port::CopyOpenFileToNew(in.get(), made + "-wal");
  const std::string unique = ko_port::CreateUniqueFile(dir, ".c.", ".part");
  const ko_port::UniqueFd parent(ko_port::OpenFolder(dir));
  std::string folder;
  const ko_port::UniqueFd held(
      ko_port::CreatePrivateFolder(parent.get(), ".p.", ".converting", &folder));
  umask(before);
  ASSERT_TRUE(working.valid());
  ASSERT_TRUE(copied);
  ASSERT_FALSE(unique.empty());
  ASSERT_TRUE(held.valid());
  const std::pair<std::string, mode_t> expected[] = {
      {made, 0600}, {made + "-wal", 0600}, {unique, 0600}, {dir + "/" + folder, 0700}};
  for (const auto& [path, mode] : expected) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  }
  EXPECT_EQ(ko_test::ReadFileBytes(made + "-wal"), "log");
}

}  // namespace
