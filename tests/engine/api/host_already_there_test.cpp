// A conversion asked for the version its source is already at writes
// nothing: ko_convert exits 3, and nothing is made beside the target, not
// even for a moment, whether the user may write the target's folder, may
// not, or the disk holding it is full. The source is read first as a
// status query reads it (in place, or from a copy in the temporary folder
// that is gone before the answer).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/acting_user.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/small_disk.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::ShellQuoted;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";

// A source at the version its request asks for.
struct Source {
  const char* name;
  std::string path;
  std::string request;  // APP_ID MAJOR MINOR
  std::string reached;  // as the host says it: "APP_ID MAJOR.MINOR"
};

void MakeFolder(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Sources of every way a query reads them: in place (a rollback session in
// a folder only root may write), from a copy (a session in write-ahead-log
// mode; one in a folder anyone may write), and a legacy session, whose
// conversions take the legacy library's road.
std::vector<Source> MakeSources(const std::string& dir) {
  const std::string owned = dir + "/sources";
  const std::string open = dir + "/anyone";
  MakeFolder(owned, 0755);
  MakeFolder(open, 01777);
  const std::string at_3_16 = dir + "/at_3_16.session";
  EXPECT_TRUE(ko_test::CreateSession316(at_3_16));
  const std::string at_3_20 = owned + "/at_3_20.session";
  const ko_test::ShellRun up =
      ko_test::RunShell(std::string(KO_CONVERT_TOOL) + " --quiet " + ShellQuoted(at_3_16) + " " +
                        ShellQuoted(at_3_20) + " " + kPavane + " 3 20 2>&1");
  EXPECT_EQ(up.exit_code, 0) << up.output;
  const std::string logged = owned + "/logged.session";
  const std::string shared = open + "/shared.session";
  fs::copy_file(at_3_20, logged);
  fs::copy_file(at_3_20, shared);
  EXPECT_TRUE(ko_test::ExecSql(logged, "PRAGMA journal_mode=WAL"));
  const std::string legacy = owned + "/at_2_12.session";
  EXPECT_TRUE(ko_test::CreateLegacySession212(legacy));
  for (const std::string& path : {at_3_20, logged, shared, legacy})
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0) << path;
  const std::string pavane_3_20 = std::string(kPavane) + " 3.20";
  return {
      {"read in place", at_3_20, std::string(kPavane) + " 3 20", pavane_3_20},
      {"with a log", logged, std::string(kPavane) + " 3 20", pavane_3_20},
      {"in a folder anyone may write", shared, std::string(kPavane) + " 3 20", pavane_3_20},
      {"a legacy session", legacy, std::string(kOrca) + " 2 12", std::string(kOrca) + " 2.12"},
  };
}

// Whatever is made in a folder while it watches, even if it is gone again.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ok_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
  }
  ~CreationWatch() {
    if (fd_ >= 0) close(fd_);
  }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  bool ok() const { return ok_; }
  // The names made since it started.
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    alignas(struct inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(at);
        names.push_back(event->len ? event->name : "?");
        at += sizeof(struct inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  bool ok_ = false;
};

// The host converting `source` onto a target in `folder`, as nobody, with
// its temporary folder `temporary`: it exits 3 saying so, and nothing is
// made in the target's folder, the source's, or the temporary folder.
void ExpectNothingMade(const Source& source, const std::string& folder,
                       const std::string& temporary) {
  SCOPED_TRACE(source.name);
  const std::string target = folder + "/converted.session";
  const std::string source_folder = fs::path(source.path).parent_path().string();
  const std::vector<std::string> in_folder = FilesIn(folder);
  const std::vector<std::string> beside_source = FilesIn(source_folder);
  const std::string source_bytes = ko_test::ReadFileBytes(source.path);
  const CreationWatch watch(folder);
  ASSERT_TRUE(watch.ok());
  ko_test::TimedShell run("TMPDIR=" + ShellQuoted(temporary) + " exec " + KO_CONVERT_TOOL +
                              " --quiet " + ShellQuoted(source.path) + " " + ShellQuoted(target) +
                              " " + source.request + " 2>&1",
                          ko_test::kNobodyUser);
  const ko_test::ShellOutcome outcome = run.Wait();
  ASSERT_TRUE(outcome.ended) << outcome.output;
  EXPECT_EQ(outcome.exit_code, 3) << outcome.output;
  EXPECT_EQ(outcome.output.rfind("ko_convert: nothing written: " + source.path +
                                     " is already at " + source.reached,
                                 0),
            0u)
      << outcome.output;
  EXPECT_EQ(watch.Made(), std::vector<std::string>{}) << outcome.output;
  EXPECT_EQ(FilesIn(folder), in_folder);
  EXPECT_EQ(FilesIn(source_folder), beside_source);
  EXPECT_EQ(FilesIn(temporary), std::vector<std::string>{});
  EXPECT_EQ(ko_test::ReadFileBytes(source.path), source_bytes);
}

class HostAlreadyThere : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    // The runs act as nobody.
    KO_SKIP_UNLESS_OTHERS_REACH(dir_);
    temporary_ = dir_ + "/tmp";
    MakeFolder(temporary_, 01777);
    sources_ = MakeSources(dir_);
  }

  std::string dir_, temporary_;
  std::vector<Source> sources_;
};

TEST_F(HostAlreadyThere, NothingIsMadeBesideATargetTheUserMayOrMayNotWrite) {
  const std::string closed = dir_ + "/closed";  // root's: nobody may not write it
  const std::string open = dir_ + "/open";
  MakeFolder(closed, 0755);
  MakeFolder(open, 0777);
  std::ofstream(closed + "/other.session") << "the folder's own file";
  for (const std::string& folder : {closed, open}) {
    SCOPED_TRACE(folder);
    for (const Source& source : sources_) ExpectNothingMade(source, folder, temporary_);
  }
}

// A target's disk without room for a single block more.
TEST_F(HostAlreadyThere, NothingIsMadeBesideATargetOnAFullDisk) {
  const std::string disk = dir_ + "/disk";
  fs::create_directories(disk);
  const ko_test::SmallDisk small(disk, "64k");
  if (!small.ok()) GTEST_SKIP() << "a full disk needs a tmpfs: " << small.why();
  ASSERT_EQ(::chmod(disk.c_str(), 0777), 0);
  const int fill = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fill, 0);
  const std::string block(4096, 'x');
  while (::write(fill, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fill);
  for (const Source& source : sources_) ExpectNothingMade(source, disk, temporary_);
}

}  // namespace
