// The legacy library called alone with a source reached through a symbolic
// link at its own name: it reads the file the link names with that file's
// log, which SQLite keeps beside it, not beside the link. A source whose
// last commits are only in its log converts with them, the link in the same
// folder or in another, in a folder of root's alone or in one anyone may
// write; the source, its log and the link stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "logged_commits.h"
#include "support/linked_source.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

using legacy_test::InfoRow;

const char kApp[] = "com.korvo.mixer.orca";
const int kLoggedRows = 50;

TEST(LegacySourceLink, ASourceThroughALinkConvertsWithItsLoggedCommits) {
  const std::string root = ko_test::ScratchDir();
  int n = 0;
  for (const bool elsewhere : {false, true}) {
    for (const mode_t folder_mode : {mode_t(0755), mode_t(01777)}) {
      SCOPED_TRACE(std::string(elsewhere ? "the link in another folder" : "the link beside it") +
                   (folder_mode == 01777 ? ", in a folder anyone may write" : ""));
      const std::string dir = root + "/case-" + std::to_string(++n);
      ko_test::LinkedSource source(dir, elsewhere, ".db");
      ASSERT_TRUE(source.MakeFolders(folder_mode));
      legacy_test::MakeFromFixture(source.real, "legacy_session_2_12.sql");
      ASSERT_TRUE(legacy_test::LeaveCommitsInLog(source.real, kLoggedRows));
      ASSERT_TRUE(source.Link());

      const std::string target = dir + "/converted.db";
      legacy_test::CapturedDebugOutput out;
      ASSERT_EQ(QLR_ConvertSession(source.link.c_str(), target.c_str(), kApp, 2, 18), 1)
          << (out.lines().empty() ? "" : out.lines()[0]);
      EXPECT_EQ(legacy_test::IntegrityCheck(target), "ok");
      EXPECT_EQ(legacy_test::Rows(target, "PRAGMA foreign_key_check"), "");
      EXPECT_EQ(legacy_test::ReadInfo(target, 0), (InfoRow{kApp, 2, 18}));
      EXPECT_EQ(legacy_test::LoggedRows(target), std::to_string(kLoggedRows))
          << "the commits in the log of the file the link names";
      source.ExpectAsItWas();
    }
  }
}

}  // namespace
