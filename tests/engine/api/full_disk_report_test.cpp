// Ferrule's report of a full disk as the command-line host reads it. With
// SQLite's writes in the target's folder refused once a given room is used
// (the full-disk fixture, so no root is needed), the room grows until the
// conversion fits: every failure on the way leaves the target as it was,
// and its last error carries SQLite's or the system's words for a full disk
// wherever the road met it (the rack import, a step's statement, the end of
// a transaction, the compacted copy), so that the host's first line says
// the disk holding the target is full.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/failure_cause.h"
#include "fixtures/full_disk.h"
#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/scratch.h"

namespace {

using ko_test::Ferrule;

// Where a failed conversion met the full disk, from the statement its
// diagnostic names: the end of a transaction, the compacted copy, another
// statement of a step; without a statement, the rack import's own stage.
std::string Stop(const std::string& text) {
  static const char kStatement[] = "tag_errinfo_sqlite_sqlstr_*] = ";
  const size_t at = text.find(kStatement);
  if (at == std::string::npos) return "the rack import";
  const size_t start = at + sizeof kStatement - 1;
  const std::string statement = text.substr(start, text.find('\n', start) - start);
  if (statement == "END TRANSACTION;") return "the end of a transaction";
  if (statement == "VACUUM INTO ?") return "the compacted copy";
  return "a step's statement";
}

struct Road {
  const char* name;
  const char* fixture;  // the source, from SQL; null for the rack example
  bool wal;
  const char* app_id;
  std::set<std::string> stops;  // where it must meet the disk on the way
};

TEST(FullDiskReport, EveryRoadSaysTheDiskIsFullAndKeepsTheTarget) {
  const std::set<std::string> mixer = {"a step's statement", "the end of a transaction",
                                       "the compacted copy"};
  std::set<std::string> rack = mixer;
  rack.insert("the rack import");
  const Road roads[] = {
      {"mixer up", "session_3_16.sql", false, "com.korvo.mixer.pavane", mixer},
      {"mixer up from a log", "session_3_16.sql", true, "com.korvo.mixer.pavane", mixer},
      {"tcxs import", nullptr, false, "com.korvo.mixer.TCTS", rack},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string dir = ko_test::ScratchDir();
    std::string source = std::string(KO_SOURCE_DIR) + "/examples/show.tcxs";
    if (road.fixture) {
      source = dir + "/source.session";
      ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, road.fixture));
      if (road.wal) {
        ASSERT_TRUE(ko_test::ExecSql(source, "PRAGMA journal_mode=WAL"));
      }
    }
    const std::string folder = dir + "/disk";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/show.session";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
    const std::string before = ko_test::ReadFileBytes(target);
    std::set<std::string> stops;
    for (size_t room = 0;; room += 4096 + room / 8) {
      SCOPED_TRACE("room " + std::to_string(room));
      ASSERT_LT(room, 64u << 20) << "the conversion never fitted";
      const ko_test::FullDisk disk(folder, room);
      ASSERT_TRUE(disk.ok());
      if (Ferrule().convert(source.c_str(), target.c_str(), road.app_id, 3, 20)) {
        EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
        break;
      }
      EXPECT_EQ(ko_test::ReadFileBytes(target), before);
      EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"show.session"});
      const std::string text = Ferrule().LastError().second;
      const FailureCause cause = FindFailureCause(text);
      const std::string line = PlainFailureLine(cause, target);
      // Whatever stopped it, a log's shared-memory file or the database
      // itself, the report names the file and the system's word for it.
      EXPECT_TRUE(cause.disk_full) << text;
      stops.insert(Stop(text));
      EXPECT_EQ(line.rfind("the disk holding " + target, 0), 0u) << line;
      EXPECT_NE(line.find(" is full (" + cause.Text() + "); " + target + " is as it was"),
                std::string::npos)
          << line;
    }
    EXPECT_EQ(stops, road.stops);
  }
}

}  // namespace
