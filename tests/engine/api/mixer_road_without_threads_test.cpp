// Where no thread can start, the main library cannot convert: its check of
// the source runs beside the conversion. Another user's source in a folder
// anyone may write is read only in a thread with a descriptor table of its
// own, or else in the process's own table, where closing it would drop a
// host's locks on it. So the conversion learns that no thread can start
// before it reads the source, and never opens it for reading.
//
// The host of the library's export runs as nobody with RLIMIT_NPROC 1 and
// first makes sure that neither a thread nor a process can start; the
// source is daemon's, in a 1777 folder of root's. An inotify watch on the
// source sees every open of it but the name's own (by O_PATH).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/api/road_runs.h"
#include "support/scratch.h"
#include "support/timed_shell.h"

namespace {

TEST(MixerRoadWithoutThreads, AnotherUsersSourceIsRefusedBeforeItIsOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "staging two other users takes root";
  const std::string dir = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(dir);
  const std::string folder = dir + "/source", out = dir + "/out", temp = dir + "/tmp";
  const std::string source = folder + "/mixer.session";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  for (const std::string& d : {folder, out, temp}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_TRUE(road_runs::MakeMixer316(source));
  ASSERT_EQ(chown(source.c_str(), ko_test::kDaemonUser.uid, ko_test::kDaemonUser.gid), 0);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  for (const std::string& d : {out, temp})
    ASSERT_EQ(chown(d.c_str(), ko_test::kNobodyUser.uid, ko_test::kNobodyUser.gid), 0);
  const std::string bytes = ko_test::ReadFileBytes(source);

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, source.c_str(), IN_OPEN), 0);
  using ko_test::ShellQuoted;
  ko_test::TimedShell host("unset SQLITE_TMPDIR; TMPDIR=" + ShellQuoted(temp) + " exec " +
                               ShellQuoted(KO_EXPORT_HOST) + " --no-thread " +
                               ShellQuoted(KO_FERRULE_SO) + " " + ShellQuoted(source) + " " +
                               ShellQuoted(out + "/target.session") + " " +
                               road_runs::kPavane + " 3 20",
                           ko_test::kNobodyUser, 120);
  const ko_test::ShellOutcome o = host.Wait();
  ASSERT_TRUE(o.ended) << o.output;
  ASSERT_EQ(o.output.find("no limit:"), std::string::npos)
      << "a thread or process could still start, which proves nothing:\n" << o.output;
  EXPECT_EQ(o.exit_code, 1) << o.output;
  EXPECT_NE(o.output.find("no thread could be started to read it"), std::string::npos)
      << o.output;
  EXPECT_NE(o.output.find("Resource temporarily unavailable"), std::string::npos) << o.output;
  char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the source was opened:\n" << o.output;
  close(watch);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes);
  EXPECT_TRUE(ko_test::FilesIn(out).empty());
  EXPECT_TRUE(ko_test::FilesIn(temp).empty());
}

}  // namespace
