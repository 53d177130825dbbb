// A source reached through a symbolic link at its own name is the file the
// link names, with that file's journal and log: SQLite keeps them beside
// it, not beside the link. A source whose last commits are only in its log
// converts with them, on the mixer road and on the legacy road, the link in
// the same folder or in another, in a folder of root's alone or in one
// anyone may write; the source, its log and the link stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/interrupted_writes.h"
#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::QueryColumn;
using ko_test::QueryText;

const int kLoggedRows = 50;

struct Road {
  const char* name;
  const char* app;
  int major, minor;
};

const Road kRoads[] = {{"the mixer road", "com.korvo.mixer.pavane", 3, 20},
                       {"the legacy road down", "com.korvo.mixer.orca", 2, 12}};

TEST(SourceLink, ASourceThroughALinkConvertsWithItsLoggedCommits) {
  const ko_test::FerruleLibrary& f = ko_test::Ferrule();
  ASSERT_TRUE(f.convert && f.last_error) << f.load_error;
  const std::string root = ko_test::ScratchDir();
  int n = 0;
  for (const Road& road : kRoads) {
    for (const bool elsewhere : {false, true}) {
      for (const mode_t folder_mode : {mode_t(0755), mode_t(01777)}) {
        SCOPED_TRACE(std::string(road.name) + (elsewhere ? ", the link in another folder" : "") +
                     (folder_mode == 01777 ? ", in a folder anyone may write" : ""));
        const std::string dir = root + "/case-" + std::to_string(++n);
        const std::string real_folder = dir + "/real";
        const std::string link_folder = elsewhere ? dir + "/links" : real_folder;
        fs::create_directories(real_folder);
        fs::create_directories(link_folder);
        for (const std::string& folder : {real_folder, link_folder})
          ASSERT_EQ(chmod(folder.c_str(), folder_mode), 0);
        const std::string real = real_folder + "/real.session";
        const std::string link = link_folder + "/link.session";
        ASSERT_TRUE(ko_test::CreateSessionFromFixture(real, "session_3_16.sql"));
        ASSERT_TRUE(ko_test::ExecSql(
            real, std::string("UPDATE info SET application_type = '") + road.app + "'"));
        ASSERT_TRUE(ko_test::LeaveCommitsInLog(real, kLoggedRows));
        ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
        const std::string real_bytes = ko_test::ReadFileBytes(real);
        const std::string log_bytes = ko_test::ReadFileBytes(real + "-wal");
        const std::vector<std::string> beside_real = ko_test::FilesIn(real_folder);
        const std::vector<std::string> beside_link = ko_test::FilesIn(link_folder);

        const std::string target = dir + "/converted.session";
        ASSERT_EQ(f.convert(link.c_str(), target.c_str(), road.app, road.major, road.minor), 1)
            << f.LastError().second;
        EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(QueryColumn(target, "PRAGMA foreign_key_check"), "");
        EXPECT_EQ(QueryText(target, "SELECT application_type || ' ' || schema_version_major || "
                                    "'.' || schema_version_minor FROM info WHERE id = 0"),
                  std::string(road.app) + " " + std::to_string(road.major) + "." +
                      std::to_string(road.minor));
        EXPECT_EQ(QueryText(target, "SELECT count(*) FROM t"), std::to_string(kLoggedRows))
            << "the commits in the log of the file the link names";

        EXPECT_TRUE(ko_test::ReadFileBytes(real) == real_bytes) << "the source changed";
        EXPECT_TRUE(ko_test::ReadFileBytes(real + "-wal") == log_bytes) << "its log changed";
        EXPECT_EQ(fs::read_symlink(link).string(), real);
        EXPECT_EQ(ko_test::FilesIn(real_folder), beside_real);
        EXPECT_EQ(ko_test::FilesIn(link_folder), beside_link);
      }
    }
  }
}

}  // namespace
