// Writing into a file by name only as the file meant: the port's writers
// never follow a link at the name (nothing is written through it, nothing is
// created where it points), and, given the identity of the file meant, never
// touch another file put at the name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/port.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::ReadFileBytes;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

ko_port::FileId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  ko_port::FileId id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

TEST(PortIdentity, TheFileMeantIsKnownByItsDescriptor) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = dir + "/file";
  std::ofstream(path) << "content";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ko_port::FileId id, named;
  ASSERT_TRUE(ko_port::IdOfDescriptor(fd, &id));
  ASSERT_TRUE(ko_port::IdOfRegularFile(path, &named));
  EXPECT_TRUE(id == named);
  EXPECT_TRUE(ko_port::NamesFile(path, id));
  fs::create_symlink("file", dir + "/link");
  EXPECT_FALSE(ko_port::NamesFile(dir + "/link", id)) << "a link is the link, not what it names";
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(ko_port::IdOfRegularFile(dir + "/link", &named));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(ko_port::IdOfRegularFile(dir, &named));
  EXPECT_EQ(errno, ENXIO);
  EXPECT_FALSE(ko_port::NamesFile(dir, id));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_FALSE(ko_port::NamesFile(path + "/below", id)) << "a folder on the way that is a file";
  EXPECT_EQ(errno, ENOENT);
  fs::remove(path);
  EXPECT_FALSE(ko_port::NamesFile(path, id));
  EXPECT_EQ(errno, ENOENT);
  ko_port::CloseFile(fd);
}

// What keeps a name from being looked at is told from what it names: only
// another file, a link or nothing there says that the file meant is gone.
TEST(PortIdentity, ANameThatCannotBeLookedAtIsNoOtherFile) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = dir + "/file";
  std::ofstream(path) << "content";
  const ko_port::FileId id = IdOf(path);
  EXPECT_FALSE(ko_port::NamesFile(dir + "/" + std::string(300, 'x'), id));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_FALSE(ko_port::NamesOther(ENAMETOOLONG));
  for (const int error : {EIO, ENOMEM, EACCES}) EXPECT_FALSE(ko_port::NamesOther(error)) << error;
  for (const int error : {ESTALE, ELOOP, ENOENT}) EXPECT_TRUE(ko_port::NamesOther(error)) << error;
}

TEST(PortIdentity, TheRightFileIsWrittenInPlace) {
  const std::string dir = ko_test::ScratchDir();
  const std::string from = dir + "/from", into = dir + "/into";
  std::ofstream(from) << "new content";
  std::ofstream(into) << "the old content, longer";
  ASSERT_EQ(chmod(into.c_str(), 0600), 0);
  const ko_port::FileId id = IdOf(into);
  ASSERT_TRUE(ko_port::CopyFileInto(from, into, &id));
  EXPECT_EQ(ReadFileBytes(into), "new content");
  EXPECT_TRUE(IdOf(into) == id);
  ko_port::FileAccess access;
  access.mode = 0640;
  ASSERT_TRUE(ko_port::SetAccess(into, access, &id));
  EXPECT_EQ(ModeOf(into), 0640u);
  ASSERT_TRUE(ko_port::EmptyFile(into, id));
  EXPECT_EQ(ReadFileBytes(into), "");
  EXPECT_TRUE(IdOf(into) == id);
}

// The name of the file meant swapped for a link to a file of its own, a
// link to nowhere, or another regular file: every writer refuses, and every
// file keeps its bytes and bits.
TEST(PortIdentity, ALinkOrAnotherFileAtTheNameIsRefused) {
  const std::string dir = ko_test::ScratchDir();
  const std::string from = dir + "/from";
  std::ofstream(from) << "new content";
  struct Writer {
    const char* name;
    std::function<bool(const std::string& path, const ko_port::FileId& meant)> write;
    bool checks_identity;
  };
  const Writer writers[] = {
      {"CopyFileInto",
       [&](const std::string& p, const ko_port::FileId& id) {
         return ko_port::CopyFileInto(from, p, &id);
       },
       true},
      {"EmptyFile",
       [](const std::string& p, const ko_port::FileId& id) { return ko_port::EmptyFile(p, id); },
       true},
      {"SetAccess",
       [](const std::string& p, const ko_port::FileId& id) {
         ko_port::FileAccess access;
         access.mode = 0666;
         return ko_port::SetAccess(p, access, &id);
       },
       true},
      {"SyncFile",
       [](const std::string& p, const ko_port::FileId&) { return ko_port::SyncFile(p); }, false},
  };
  enum Put { kLinkToAFile, kLinkToNowhere, kAnotherFile };
  for (const Writer& w : writers) {
    for (const Put put : {kLinkToAFile, kLinkToNowhere, kAnotherFile}) {
      if (put == kAnotherFile && !w.checks_identity) continue;
      SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(put));
      const std::string meant = dir + "/meant", victim = dir + "/victim";
      const std::string nowhere = dir + "/nowhere";
      for (const std::string& p : {meant, victim, nowhere}) fs::remove(p);
      std::ofstream(meant) << "meant";
      const ko_port::FileId id = IdOf(meant);
      const int keep = open(meant.c_str(), O_RDONLY | O_CLOEXEC);  // the inode stays taken
      ASSERT_EQ(unlink(meant.c_str()), 0);
      std::ofstream(victim) << "victim's bytes";
      ASSERT_EQ(chmod(victim.c_str(), 0400), 0);
      if (put == kAnotherFile) {
        std::ofstream(meant) << "another file";
        ASSERT_EQ(chmod(meant.c_str(), 0600), 0);
      } else {
        const std::string& to = put == kLinkToAFile ? victim : nowhere;
        ASSERT_EQ(symlink(to.c_str(), meant.c_str()), 0);
      }
      errno = 0;
      EXPECT_FALSE(w.write(meant, id));
      EXPECT_EQ(errno, put == kAnotherFile ? ESTALE : ELOOP);
      EXPECT_EQ(ReadFileBytes(victim), "victim's bytes");
      EXPECT_EQ(ModeOf(victim), 0400u);
      EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
      if (put == kAnotherFile) {
        EXPECT_EQ(ReadFileBytes(meant), "another file");
        EXPECT_EQ(ModeOf(meant), 0600u);
      } else {
        EXPECT_TRUE(fs::is_symlink(meant));
      }
      ko_port::CloseFile(keep);
    }
  }
}

}  // namespace
