// The tcxs stage: a tcxs file into a temporary rack database 1.5.
#include "support/scratch.h"
#include "common/working_files.h"

#include "engine/api/conversion_state.h"
#include "fixtures/full_disk.h"
#include "fixtures/session_from_sql.h"
#include "platform/port.h"
#include "rack_import/tcxs_task/connvert_tcxs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace TCPRD9i;

namespace {

// Eleven lines, the last one ended: twelve line reads.
const char kTcxs[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TiercelSession>\n"
    "  <Application>Tiercel Native</Application>\n"
    "  <SamplingRate>48000</SamplingRate>\n"
    "  <SystemInventory><NetworkBufferSize>64</NetworkBufferSize></SystemInventory>\n"
    "  <Racks>\n"
    "    <Rack><Number>0</Number><Name>Vocal</Name><Mode>1</Mode><InChannel>0</InChannel>"
    "<OutChannel>0</OutChannel><Active>true</Active></Rack>\n"
    "    <Rack><Number>1</Number><Name>Keys</Name><Mode>2</Mode><InChannel>2</InChannel>"
    "<OutChannel>2</OutChannel><Active>false</Active></Rack>\n"
    "  </Racks>\n"
    "  <Snapshots Recalled=\"-1\"></Snapshots>\n"
    "</TiercelSession>\n";

// Binary mode keeps the text's newlines exactly as given, so the line-read counts the tests rely
// on match kTcxs; returning the path lets the call feed TcxsFile::Read directly. The stream is a
// temporary, so it is flushed and closed before the function returns.
std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Global because the progress callback is a plain function pointer with no per-test context; SetUp
// clears it before each test.
std::vector<int64_t> g_calls;
// Records only the completed count, ignoring the context pointer and the total, and returns true
// on every call.
bool Record(void*, uint64_t completed, uint64_t) {
  g_calls.push_back(static_cast<int64_t>(completed));
  return true;
}

class TcxsTaskTest : public ::testing::Test {
 protected:
  // The progress state returned by GetConversionProgress is shared by the whole process, so SetUp
  // keeps a copy and TearDown restores it. Without this, one test's callback and counters would
  // leak into the next.
  void SetUp() override {
    saved_ = GetConversionProgress();
    dir_ = ko_test::ScratchDir();
    g_calls.clear();
  }
  void TearDown() override { GetConversionProgress() = saved_; }
  ConversionProgress saved_;
  std::string dir_;
};

TEST_F(TcxsTaskTest, ImportsIntoATemporaryRackDatabaseWithOneProgressCallPerLine) {
  // kTcxs gives twelve line reads, and the stage's step count is one more, 13, as checked below.
  const tc_session::TcxsFile tcxs = tc_session::TcxsFile::Read(WriteFile(dir_ + "/show.tcxs", kTcxs));
  ConversionProgress& progress = GetConversionProgress();
  progress.callback = &Record;
  // Starting at 100 rather than 0 shows that the stage adds to the existing counter instead of
  // resetting it, so its first report is 101.
  progress.completed = 100;
  std::string database;
  {
    ConnvertTCXS stage(tcxs, dir_ + "/target.session");
    EXPECT_EQ(stage.step_count(), 13);
    // The path stays empty until the stage has run.
    EXPECT_EQ(stage.rack_database_path(), "");
    EXPECT_EQ(RunConversionTask(stage), ConversionTask::kFinished);
    EXPECT_TRUE(stage.take_notes().empty());
    database = stage.rack_database_path();
    // The temporary database is made beside the target, under a working-file name derived from the
    // target's leaf name.
    EXPECT_EQ(working_files::FolderOf(database), dir_);
    EXPECT_TRUE(working_files::IsWorkingFileOf(working_files::LeafOf(database), "target.session")) << database;
    EXPECT_EQ(ko_test::QueryText(database, "SELECT format_version_major || '.' || format_version_minor FROM info"),
              "1.5");
    EXPECT_EQ(ko_test::QueryColumn(database, "SELECT number || ':' || name FROM rack ORDER BY number"),
              "0:Vocal|1:Keys");
    EXPECT_EQ(ko_test::QueryText(database, "PRAGMA integrity_check"), "ok");
  }
  // Once the stage is destroyed, its temporary database is gone.
  EXPECT_FALSE(ko_port::FileExists(database));
  // Every line read reports once; the drive loop adds nothing for the one step.
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.front(), 101);
  // The last report equals 100 plus the number of reports, and the first is 101, so each report
  // advanced the counter by exactly one.
  EXPECT_EQ(g_calls.back(), 100 + static_cast<int64_t>(g_calls.size()));
  EXPECT_GE(g_calls.size(), 11u);
  EXPECT_LE(g_calls.size(), 12u);
}

TEST_F(TcxsTaskTest, WithoutACallbackTheCounterStays) {
  const tc_session::TcxsFile tcxs = tc_session::TcxsFile::Read(WriteFile(dir_ + "/show.tcxs", kTcxs));
  GetConversionProgress().callback = nullptr;
  GetConversionProgress().completed = 7;
  ConnvertTCXS stage(tcxs, dir_ + "/target.session");
  // With no callback, a single next_step finishes the whole import and the counter is never
  // touched.
  EXPECT_EQ(stage.next_step(), ConversionTask::kFinished);
  EXPECT_EQ(GetConversionProgress().completed, 7);
}

TEST_F(TcxsTaskTest, AFileThatCannotBeReadFailsAndLeavesNoDatabase) {
  // The three inputs are an empty file, a document cut off inside a rack, and text that is not
  // XML.
  for (const char* text : {"", "<TiercelSession><Racks><Rack>", "not xml at all"}) {
    SCOPED_TRACE(text);
    const tc_session::TcxsFile tcxs = tc_session::TcxsFile::Read(WriteFile(dir_ + "/broken.tcxs", text));
    std::string database;
    {
      ConnvertTCXS stage(tcxs, dir_ + "/target.session");
      if (!*text) {
        // An empty file still counts one line read, so the step count is 1 + 1 = 2.
        EXPECT_EQ(stage.step_count(), 2);
      }
      EXPECT_ANY_THROW(stage.next_step());
      // The database was already named before the read failed, yet destroying the stage leaves
      // nothing at that path.
      database = stage.rack_database_path();
    }
    EXPECT_FALSE(database.empty());
    EXPECT_FALSE(ko_port::FileExists(database));
  }
}

// Whatever the disk had no room for, the stage stops with the system's cause
// and the database's name, never SQLite's misuse of a connection that did
// not open, and leaves nothing beside the target. Room grows until the
// import fits, so both the creation and the import meet the full disk.
TEST_F(TcxsTaskTest, AFullDiskStopsTheStageNamingTheDatabaseAndTheCause) {
  // The example session from the source tree is read from outside dir_, so the FilesIn check below
  // sees only what the stage wrote.
  const tc_session::TcxsFile tcxs = tc_session::TcxsFile::Read(std::string(KO_SOURCE_DIR) + "/examples/show.tcxs");
  const std::string create = "TCPRD9i::ConnvertTCXS - cannot create the temporary rack database: ";
  const std::string write = "TCPRD9i::ConnvertTCXS - cannot write the temporary rack database: ";
  std::set<std::string> stops;
  size_t room = 0;
  // Room grows by 2048 bytes plus a sixteenth of itself: 0, 2048, 4224, 6536, and so on. The fine
  // early steps make the failure land at different points of the import.
  for (;; room += 2048 + room / 16) {
    SCOPED_TRACE("room " + std::to_string(room));
    // This bound ends the loop if the import never fits.
    ASSERT_LT(room, 64u << 20) << "the import never fitted";
    std::string database, what;
    {
      // While disk lives, writes under dir_ beyond room bytes are refused, and refused() counts
      // them. The scope ends it, and the stage, before the directory is listed.
      ko_test::FullDisk disk(dir_, room);
      ASSERT_TRUE(disk.ok());
      ConnvertTCXS stage(tcxs, dir_ + "/target.session");
      try {
        stage.next_step();
      } catch (const std::exception& error) {
        what = error.what();
      }
      database = stage.rack_database_path();
      // No exception means the import fitted, so the result must pass SQLite's integrity check and
      // the search stops.
      if (what.empty()) {
        EXPECT_EQ(ko_test::QueryText(database, "PRAGMA integrity_check"), "ok");
        break;
      }
      EXPECT_GT(disk.refused(), 0u) << what;
    }
    ASSERT_FALSE(database.empty());
    EXPECT_NE(what.find("No space left on device"), std::string::npos) << what;
    EXPECT_NE(what.find("\"" + database + "\""), std::string::npos) << what;
    EXPECT_EQ(what.find("misuse"), std::string::npos) << what;
    EXPECT_EQ(what.find("Unknown exception"), std::string::npos) << what;
    // With zero room, creation itself fails, so the whole message is fixed: the create prefix, the
    // cause, then the quoted path.
    if (room == 0) {
      EXPECT_EQ(what, create + "No space left on device: \"" + database + "\"");
    }
    // The stage's own statements (the deferred indexes) name themselves.
    stops.insert(what.compare(0, create.size(), create) == 0  ? "create"
                 : what.compare(0, write.size(), write) == 0 ? "write"
                                                             : "statement");
    // After every failure, neither the database nor any side file stays in dir_.
    EXPECT_EQ(ko_test::FilesIn(dir_), std::vector<std::string>()) << what;
  }
  // stops is a set, so each count is 0 or 1; both stop kinds must have occurred at some room size.
  EXPECT_EQ(stops.count("create"), 1u);
  EXPECT_EQ(stops.count("write"), 1u);
}

}  // namespace
