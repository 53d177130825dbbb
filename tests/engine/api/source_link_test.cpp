// A source reached through a symbolic link at its own name is the file the
// link names, with that file's journal and log: SQLite keeps them beside
// it, not beside the link. A source whose last commits are only in its log
// converts with them, on the mixer road and on the legacy road, the link in
// the same folder or in another, in a folder of root's alone or in one
// anyone may write; the source, its log and the link stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/ferrule_library.h"
#include "support/interrupted_writes.h"
#include "support/linked_source.h"
#include "support/scratch.h"

namespace {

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
        ko_test::LinkedSource source(dir, elsewhere, ".session");
        ASSERT_TRUE(source.MakeFolders(folder_mode));
        ASSERT_TRUE(ko_test::CreateSession316(source.real, road.app));
        ASSERT_TRUE(ko_test::LeaveCommitsInLog(source.real, kLoggedRows));
        ASSERT_TRUE(source.Link());

        const std::string target = dir + "/converted.session";
        ASSERT_EQ(
            f.convert(source.link.c_str(), target.c_str(), road.app, road.major, road.minor), 1)
            << f.LastError().second;
        ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
        EXPECT_EQ(QueryText(target, "SELECT count(*) FROM t"), std::to_string(kLoggedRows))
            << "the commits in the log of the file the link names";
        source.ExpectAsItWas();
      }
    }
  }
}

}  // namespace
