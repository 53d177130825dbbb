// The manager driven through chains of test-only version steps: selection
// and order, progress, copy into place, finishing, and the refusals that
// protect the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "engine/api/conversion_state.h"
#include "engine/manager/conversion_mgr.h"
#include "engine/manager/fake_chain.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

using ko_test::FakeRegistry;
using ko_test::FakeStepLog;
using ko_test::IndexRange;
using ko_test::QueryColumn;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";

struct ProgressCall {
  uint64_t completed, total;
};
// Process-wide record of every progress report, cleared in SetUp and before each round that counts
// calls.
std::vector<ProgressCall> g_calls;
// Stores each call's counts and returns true every time.
bool RecordProgress(void*, uint64_t completed, uint64_t total) {
  g_calls.push_back({completed, total});
  return true;
}

// Each test gets a fresh source session built from the manager fixture, every fake-step control
// list cleared, and the global progress callback pointed at RecordProgress. TearDown detaches the
// callback and clears the lists again, since both are process-wide state that would reach later
// tests.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    source_ = dir_ + "/source.session";
    target_ = dir_ + "/target.session";
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(source_, "manager_session.sql"));
    FakeStepLog().clear();
    ko_test::FakeStepsThatFail().clear();
    ko_test::FakeStepsThatDangle().clear();
    ko_test::FakeStepsAfterwards().clear();
    g_calls.clear();
    GetConversionProgress().callback = &RecordProgress;
    GetConversionProgress().user = nullptr;
  }
  void TearDown() override {
    GetConversionProgress().callback = nullptr;
    ko_test::FakeStepsThatFail().clear();
    ko_test::FakeStepsThatDangle().clear();
    ko_test::FakeStepsAfterwards().clear();
  }

  void SetSourceVersion(int major, int minor, int revision, int patch) {
    ASSERT_TRUE(ko_test::ExecSql(source_, "UPDATE info SET schema_version_major=" +
                                              std::to_string(major) + ", schema_version_minor=" +
                                              std::to_string(minor) + ", schema_version_revision=" +
                                              std::to_string(revision) + ", schema_version_patch=" +
                                              std::to_string(patch)));
  }

  // Only major and minor are requested, and Init fills in revision and patch, as
  // TargetVersionIsCompletedAndSameMinorNeedsNoConversion checks.
  ConversionRequest Request(int major, int minor, const char* app = kPavane) const {
    ConversionRequest r;
    r.source.path = source_;
    r.target.path = target_;
    r.target.app_id = app;
    r.target.version.major = major;
    r.target.version.minor = minor;
    return r;
  }

  // Runs `request` on `registry`'s chain, which must take it and then
  // throw: `check` is given what it threw; a run that throws nothing fails
  // the test with `expected`.
  void RunExpectingThrow(const ConversionRequest& request, const StepRegistry& registry,
                         const char* expected,
                         const std::function<void(const char* what)>& check) {
    WCConversionMgr manager(request, registry);
    manager.Init();
    // A failed ASSERT in this void helper returns only from the helper, which is why callers wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(manager.IsSupported());
    try {
      manager.Run();
      ADD_FAILURE() << expected;
    } catch (const std::runtime_error& e) {
      check(e.what());
    }
  }

  // How many regular files the scratch folder holds: a failed run adds none.
  size_t RegularFiles() const {
    size_t files = 0;
    // The bool from is_regular_file adds 0 or 1, so subfolders are not counted.
    for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
    return files;
  }

  std::string TargetVersion() const {
    return QueryText(target_, "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
                              "schema_version_revision || '.' || schema_version_patch FROM info");
  }

  std::string dir_, source_, target_;
};

TEST_F(ManagerTest, UpgradeRunsTheSelectedStepsInOrderAndFinishesTheTarget) {
  const std::string before = ko_test::ReadFileBytes(source_);
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr manager(Request(3, 20), registry);
  ASSERT_TRUE(manager.Init());
  ASSERT_TRUE(manager.NeedsConversion());
  ASSERT_TRUE(manager.IsSupported());
  manager.Run();

  // The fake log mixes weight queries with step runs, so entries starting with "weight" are
  // dropped to leave the run order.
  std::vector<std::string> ran;
  for (const std::string& e : FakeStepLog())
    if (e.rfind("weight", 0) != 0) ran.push_back(e);
  EXPECT_EQ(ran, (std::vector<std::string>{"up 14", "up 15", "up 16", "up 17", "up 18", "up 19",
                                           "up 20", "up 21"}));
  // Every weight is asked before the first step runs.
  ASSERT_GE(FakeStepLog().size(), 9u);
  // With eight steps run and the first run at index 8, entries 0 to 7 are all weight queries, the
  // last being step 21's.
  EXPECT_EQ(FakeStepLog()[7], "weight 21");
  EXPECT_EQ(FakeStepLog()[8], "up 14");

  // One report per finished step: completed rises 1, 2, … 8 against a fixed total of 8.
  ASSERT_EQ(g_calls.size(), 8u);
  for (size_t i = 0; i < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i].completed, i + 1);
    EXPECT_EQ(g_calls[i].total, 8u);
  }

  // The request named only 3.20; revision 0 and patch 6 were filled in by the manager.
  EXPECT_EQ(TargetVersion(), "3.20.0.6");
  // The source is read but never written; the steps work on a copy.
  EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(target_, "PRAGMA foreign_key_check"), "");
  // Reference counts recomputed, unreferenced rows gone.
  EXPECT_EQ(QueryColumn(target_, "SELECT id || ':' || ref_count FROM plugin_preset ORDER BY id"),
            "1:2|2:1");
  EXPECT_EQ(QueryColumn(target_, "SELECT id || ':' || ref_count FROM iom_chunks ORDER BY id"), "10:1");
  EXPECT_EQ(QueryColumn(target_, "SELECT id || ':' || ref_count FROM internal_routes ORDER BY id"),
            "20:2");
  // The session's own trigger is gone; the nine reference-count triggers are in.
  EXPECT_EQ(QueryColumn(target_, "SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
            "delete_snapshot_chainer_trigger|delete_snapshot_iom_trigger|"
            "delete_snapshot_plugin_trigger|insert_snapshot_chainer_trigger|"
            "insert_snapshot_iom_trigger|insert_snapshot_plugin_trigger|"
            "update_snapshot_chainer_trigger|update_snapshot_iom_trigger|"
            "update_snapshot_plugin_trigger");
  EXPECT_EQ(QueryColumn(target_, "SELECT name FROM sqlite_master WHERE type='view' ORDER BY name"),
            "view_daw|view_iobox|view_tss");
  const std::string history =
      QueryText(target_, "SELECT event || ' ' || description FROM file_history ORDER BY id DESC");
  // History is read newest first: the newest entry must begin with the upgrade line naming both
  // full versions, and the build text after "built on" is not compared.
  EXPECT_EQ(history.rfind("CONVERTER Session upgrade from [3.12.0.1] to [3.20.0.6] by Converter "
                          "built on ",
                          0),
            0u)
      << history;
  // Two entries in all, the newest being the one checked above.
  EXPECT_EQ(QueryText(target_, "SELECT count(*) FROM file_history"), "2");
}

TEST_F(ManagerTest, DowngradeRunsTheStepsFromTheHighestDown) {
  SetSourceVersion(3, 20, 0, 6);
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr manager(Request(3, 12), registry);
  manager.Init();
  ASSERT_TRUE(manager.IsSupported());
  manager.Run();
  std::vector<std::string> ran;
  for (const std::string& e : FakeStepLog())
    if (e.rfind("weight", 0) != 0) ran.push_back(e);
  EXPECT_EQ(ran, (std::vector<std::string>{"down 21", "down 20", "down 19", "down 18", "down 17",
                                           "down 16", "down 15", "down 14"}));
  EXPECT_EQ(TargetVersion(), "3.12.0.1");
  EXPECT_NE(QueryText(target_, "SELECT description FROM file_history ORDER BY id DESC")
                .find("Session downgrade from [3.20.0.6] to [3.12.0.1]"),
            std::string::npos);
}

TEST_F(ManagerTest, TargetVersionIsCompletedAndSameMinorNeedsNoConversion) {
  SetSourceVersion(3, 16, 0, 2);
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr same(Request(3, 16), registry);
  same.Init();
  EXPECT_EQ(same.GetConversionRequest()->target.version, SchemaVersion(3, 16, 0, 2));
  EXPECT_FALSE(same.NeedsConversion());

  // A major.minor no step reaches keeps revision 0 and patch 0.
  WCConversionMgr unknown(Request(3, 99), registry);
  unknown.Init();
  EXPECT_EQ(unknown.GetConversionRequest()->target.version, SchemaVersion(3, 99, 0, 0));
  EXPECT_TRUE(unknown.NeedsConversion());
  EXPECT_FALSE(unknown.IsSupported());
}

// With index 16 gone, 3.12 to 3.20 has a gap, while 3.16 to 3.20 does not cross it and stays
// supported.
TEST_F(ManagerTest, AChainWithAMissingStepIsUnsupportedAcrossTheGapOnly) {
  std::vector<int> indexes = IndexRange(2, 21);
  indexes.erase(std::find(indexes.begin(), indexes.end(), 16));  // no step 3.15
  const StepRegistry registry = FakeRegistry(indexes);
  {
    WCConversionMgr across(Request(3, 20), registry);
    across.Init();
    EXPECT_FALSE(across.IsSupported());
  }
  SetSourceVersion(3, 16, 0, 2);
  WCConversionMgr above(Request(3, 20), registry);
  above.Init();
  EXPECT_TRUE(above.IsSupported());
  // Also at the edges: the only step that reaches 3.12.0.1 from above is gone.
  indexes = IndexRange(2, 21);
  indexes.erase(std::find(indexes.begin(), indexes.end(), 14));
  SetSourceVersion(3, 12, 0, 1);
  const StepRegistry edge = FakeRegistry(indexes);
  WCConversionMgr from_edge(Request(3, 20), edge);
  from_edge.Init();
  EXPECT_FALSE(from_edge.IsSupported());
}

// Index 18 is registered twice, and Init throws instead of picking either one.
TEST_F(ManagerTest, TwoStepsAtOneChainIndexAreRefused) {
  std::vector<int> indexes = IndexRange(2, 21);
  indexes.push_back(18);
  const StepRegistry registry = FakeRegistry(indexes);
  WCConversionMgr manager(Request(3, 20), registry);
  EXPECT_THROW(manager.Init(), std::runtime_error);
}

// The steps work in a file of their own beside the target: a failure leaves
// the previous target byte for byte, or no target, and nothing beside it.
TEST_F(ManagerTest, AFailingStepLeavesThePreviousTargetByteForByte) {
  // Six rounds: steps 14, 17 or 21 fail, each with and without an existing target file.
  const std::string before = ko_test::ReadFileBytes(source_);
  for (const bool had_target : {true, false}) {
    for (const int failing : {14, 17, 21}) {  // the first, a middle and the last step
      SCOPED_TRACE(std::to_string(failing) + (had_target ? " over a target" : " without"));
      // Each round starts by removing whatever target the previous round left.
      std::filesystem::remove(target_);
      if (had_target) {
        ASSERT_TRUE(ko_test::CreateSessionFromFixture(target_, "manager_session.sql"));
      }
      const std::string previous = had_target ? ko_test::ReadFileBytes(target_) : "";
      ko_test::FakeStepsThatFail() = {failing};
      g_calls.clear();
      const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
      WCConversionMgr manager(Request(3, 20), registry);
      manager.Init();
      ASSERT_TRUE(manager.IsSupported());
      // A failing fake step comes out of Run as sqlite_stmt_error.
      EXPECT_THROW(manager.Run(), mixer_session::sqlite_stmt_error);
      // Only the steps before the failing one report: a failure at 14 gives 0 calls, at 17 gives
      // 3, at 21 gives 7.
      EXPECT_EQ(g_calls.size(), static_cast<size_t>(failing - 14));  // none for the failing step
      EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
      EXPECT_EQ(std::filesystem::exists(target_), had_target);
      if (had_target) {
        EXPECT_EQ(ko_test::ReadFileBytes(target_), previous);
      }
      // Only the source, plus the target when one existed: no working copy is left in the folder.
      EXPECT_EQ(RegularFiles(), had_target ? 2u : 1u);
    }
  }
}

// A step that leaves a reference to nothing breaks no statement of its own;
// the check of the finished file is what keeps it from the target.
TEST_F(ManagerTest, ADanglingReferenceLeftByAStepFailsTheConversion) {
  // The previous target is not even a database; it only has to come through byte for byte.
  std::ofstream(target_, std::ios::binary) << "previous target";
  // Step 17 leaves a row pointing at nothing, and the expected message names the two tables that
  // fake step uses.
  ko_test::FakeStepsThatDangle() = {17};
  ASSERT_NO_FATAL_FAILURE(RunExpectingThrow(
      Request(3, 20), FakeRegistry(IndexRange(2, 21)), "expected a failure",
      [](const char* what) {
        EXPECT_EQ(std::string(what).rfind("Database contains foreign-keys violations:\r\n"
                                          "\tViolated table 'dangling_child'; Parent table: "
                                          "'dangling_parent'",
                                          0),
                  0u)
            << what;
      }));
  EXPECT_EQ(ko_test::ReadFileBytes(target_), "previous target");
  // Source and previous target only; the failed result was not kept beside them.
  EXPECT_EQ(RegularFiles(), 2u);
}

// The finished session is read back before it replaces the target: one
// that says it is another application or version than the one asked for,
// or says nothing, fails the conversion however it came about.
TEST_F(ManagerTest, ASessionThatReadsBackAsAnotherIsNeverPutInPlace) {
  std::ofstream(target_, std::ios::binary) << "previous target";
  struct Case {
    const char* afterwards;
    const char* failure;
  };
  // Each case changes info after step 21: a wrong minor, another application id, or row 0
  // renumbered so it is missing.
  const Case cases[] = {
      {"UPDATE info SET schema_version_minor = 19 WHERE id = 0",
       "reads back as com.korvo.mixer.pavane 3.19, not the requested com.korvo.mixer.pavane 3.20"},
      {"UPDATE info SET application_type = 'com.korvo.mixer.orca' WHERE id = 0",
       "reads back as com.korvo.mixer.orca 3.20, not the requested com.korvo.mixer.pavane 3.20"},
      {"UPDATE info SET id = 7 WHERE id = 0", "has no row with id 0 in table 'info'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterwards);
    // Assigned anew each round, so exactly one change applies per run.
    ko_test::FakeStepsAfterwards() = {{21, c.afterwards}};
    ASSERT_NO_FATAL_FAILURE(RunExpectingThrow(
        Request(3, 20), FakeRegistry(IndexRange(2, 21)), "expected a failure",
        [&](const char* what) {
          EXPECT_NE(std::string(what).find(c.failure), std::string::npos) << what;
          // The message must also say that the target was left as it was and name its path.
          EXPECT_NE(std::string(what).find("the target is left as it was: " + target_),
                    std::string::npos)
              << what;
        }));
    EXPECT_EQ(ko_test::ReadFileBytes(target_), "previous target");
    EXPECT_EQ(RegularFiles(), 2u);
  }
  // Another id of the same application is the same application.
  ko_test::FakeStepsAfterwards() = {
      {21, "UPDATE info SET application_type = 'com.korvo.mixer.corvina' WHERE id = 0"}};
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr manager(Request(3, 20), registry);
  manager.Init();
  manager.Run();
  // With the corvina id written at the end, the run completes and the target carries the requested
  // version.
  EXPECT_EQ(TargetVersion(), "3.20.0.6");
}

// Every spelling of the source as target is refused before anything is
// created, copied, deleted or even a weight asked.
TEST_F(ManagerTest, ATargetThatIsTheSourceIsRefusedBeforeAnythingHappens) {
  // A hard link and a symlink to the source join the plain, "/./" and "//" spellings of its path:
  // all five must be recognised as the source.
  const std::string link = dir_ + "/hard.session";
  const std::string symlink = dir_ + "/soft.session";
  ASSERT_EQ(::link(source_.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(source_.c_str(), symlink.c_str()), 0);
  const std::string before = ko_test::ReadFileBytes(source_);
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  for (const std::string& target :
       {source_, dir_ + "/./source.session", dir_ + "//source.session", link, symlink}) {
    SCOPED_TRACE(target);
    FakeStepLog().clear();
    ConversionRequest request = Request(3, 20);
    request.target.path = target;
    ASSERT_NO_FATAL_FAILURE(
        RunExpectingThrow(request, registry, "expected a refusal", [](const char* what) {
          // EXPECT_STREQ compares the whole message, so nothing may be appended to the refusal.
          EXPECT_STREQ(what,
                       "Cannot convert session - the target path names the source file itself");
        }));
    // The log is empty, so not even a weight query was made before the refusal.
    EXPECT_TRUE(FakeStepLog().empty());
    EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  }
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // source, hard link, symlink: nothing new
}

// A database and the files named after it plus "-journal", "-wal" or "-shm"
// belong together: a source so named after the target would be replayed or
// deleted as its journal, a target so named after the source would replace
// the source's own journal or log.
TEST_F(ManagerTest, APathNamingTheOthersJournalIsRefused) {
  // Six cases: each suffix, once with the source named after the target and once with the target
  // named after the source.
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    for (bool source_is_side_file : {true, false}) {
      SCOPED_TRACE(std::string(suffix) + (source_is_side_file ? " of the target" : " of the source"));
      ConversionRequest request = Request(3, 20);
      if (source_is_side_file) {
        // The side-file source is copied from the real one so that it is a readable session.
        request.source.path = target_ + suffix;
        std::filesystem::copy_file(source_, request.source.path);
      } else {
        // The target is spelled with "/./", so the refusal cannot rest on a plain string
        // comparison with the source path.
        request.target.path = dir_ + "/./" + std::filesystem::path(source_).filename().string() + suffix;
      }
      const std::string before = ko_test::ReadFileBytes(request.source.path);
      ASSERT_NO_FATAL_FAILURE(
          RunExpectingThrow(request, registry, "expected a refusal", [](const char* what) {
            EXPECT_STREQ(what,
                         "Cannot convert session - one path names the other's journal or log");
          }));
      EXPECT_TRUE(FakeStepLog().empty());
      EXPECT_EQ(ko_test::ReadFileBytes(request.source.path), before);
      // In neither case is a target file created.
      EXPECT_FALSE(std::filesystem::exists(request.target.path));
      // The copied side-file source is removed so every round starts with the same files.
      if (source_is_side_file) std::filesystem::remove(request.source.path);
    }
  }
}

// Init and Run share one block because the failure may come from either. Afterwards no part of the
// missing folder exists and the source is unchanged.
TEST_F(ManagerTest, ATargetInAMissingFolderFailsAndLeavesTheSource) {
  const std::string before = ko_test::ReadFileBytes(source_);
  ConversionRequest request = Request(3, 20);
  request.target.path = dir_ + "/no/such/folder/target.session";
  const StepRegistry registry = FakeRegistry(IndexRange(2, 21));
  WCConversionMgr manager(request, registry);
  EXPECT_ANY_THROW({
    manager.Init();
    manager.Run();
  });
  EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
}

// Whether a source or target below 2.18 counts as found depends on the
// chain holding a step that can take it.
TEST_F(ManagerTest, SupportBelow218DependsOnTheChainHoldingAStepForIt) {
  // Info layout with major and minor but no revision or patch columns, as used for the 1.x and 2.x
  // sources below.
  const char* kOrcaInfo =
      "CREATE TABLE info ( id integer NOT NULL PRIMARY KEY, application_type text NOT NULL, "
      "schema_version_major integer NOT NULL, schema_version_minor integer NOT NULL, session_notes "
      "text );";
  // Rack database layout: format_version columns and the id in an application column.
  const char* kRackInfo =
      "CREATE TABLE info (id integer, format_version_major integer, format_version_minor integer, "
      "application text, speed_of_sound real, monitor_level real, sampling_rate integer, "
      "buffer_size integer, network_buffer_size integer, driver_buffer_size integer, "
      "soe_master_mac integer, plugin_preset_format integer);";
  struct Case {
    const char* name;
    std::string source_sql;
    const char* target_app;
    int target_major, target_minor;
    std::vector<int> chain;
    bool supported;
  };
  // full includes indexes 0 and 1; no_legacy leaves out index 0, the legacy step; the cases using
  // IndexRange(2, 21) leave out both.
  std::vector<int> full = IndexRange(0, 21);
  std::vector<int> no_legacy = IndexRange(1, 21);
  const std::string orca_2_10 =
      std::string(kOrcaInfo) + "INSERT INTO info VALUES (0,'com.korvo.mixer.orca',2,10,'');";
  const std::string orca_1_3 =
      std::string(kOrcaInfo) + "INSERT INTO info VALUES (0,'com.korvo.mixer.orca',1,3,'');";
  const std::string orca_1_2 =
      std::string(kOrcaInfo) + "INSERT INTO info VALUES (0,'com.korvo.mixer.orca',1,2,'');";
  const std::string pavane_2_10 =
      std::string(kOrcaInfo) + "INSERT INTO info VALUES (0,'com.korvo.mixer.pavane',2,10,'');";
  const std::string orca_2_15 =
      std::string(kOrcaInfo) + "INSERT INTO info VALUES (0,'com.korvo.mixer.orca',2,15,'');";
  const std::string rack_1_7 = std::string(kRackInfo) +
                               "INSERT INTO info VALUES (0,1,7,'com.korvo.mixer.tcts',0,0,0,0,0,0,0,0);";
  const std::string rack_1_5 = std::string(kRackInfo) +
                               "INSERT INTO info VALUES (0,1,5,'com.korvo.mixer.tcts',0,0,0,0,0,0,0,0);";
  const std::string mixer_3_20 =
      "CREATE TABLE info ( id integer, application_type text, schema_version_major integer, "
      "schema_version_minor integer, schema_version_revision integer, schema_version_patch "
      "integer, session_notes text ); INSERT INTO info VALUES (0,'com.korvo.mixer.pavane',3,20,0,6,'');";
  const std::string pavane_3_11 =
      "CREATE TABLE info ( id integer, application_type text, schema_version_major integer, "
      "schema_version_minor integer, schema_version_revision integer, schema_version_patch "
      "integer, session_notes text ); INSERT INTO info VALUES (0,'com.korvo.mixer.pavane',3,11,0,0,'');";
  const std::string orca_3_20 =
      "CREATE TABLE info ( id integer, application_type text, schema_version_major integer, "
      "schema_version_minor integer, schema_version_revision integer, schema_version_patch "
      "integer, session_notes text ); INSERT INTO info VALUES (0,'com.korvo.mixer.orca',3,20,0,6,'');";
  // Versions that only equal a step's low end: 1.3 in the newer layout or in
  // a rack database, and a rack source asked to go down to 1.0.
  const std::string mixer_1_3 =
      "CREATE TABLE info ( id integer, application_type text, schema_version_major integer, "
      "schema_version_minor integer, schema_version_revision integer, schema_version_patch "
      "integer, session_notes text ); INSERT INTO info VALUES (0,'com.korvo.mixer.orca',1,3,0,0,'');";
  const std::string rack_1_3_orca = std::string(kRackInfo) +
                                    "INSERT INTO info VALUES (0,1,3,'com.korvo.mixer.orca',0,0,0,0,0,0,0,0);";
  const std::string rack_1_5_pavane = std::string(kRackInfo) +
                                      "INSERT INTO info VALUES (0,1,5,'com.korvo.mixer.pavane',0,0,0,0,0,0,0,0);";
  const std::vector<Case> cases = {
      {"legacy source, type-1 chain", orca_2_10, "com.korvo.mixer.orca", 3, 20, full, true},
      {"1.3 in the newer layout: not the legacy step's", mixer_1_3, "com.korvo.mixer.orca", 3, 20,
       full, false},
      {"rack database at 1.3 with the mixer's id: not the legacy step's", rack_1_3_orca,
       "com.korvo.mixer.orca", 3, 20, full, false},
      {"rack source down to 1.0", rack_1_5_pavane, kPavane, 1, 0, full, false},
      // The rack step would take it, but step 3.12 refuses type 3 on the way.
      {"rack source of type 3 up to 3.20", rack_1_5_pavane, kPavane, 3, 20, full, false},
      {"1.3 source, type-1 chain", orca_1_3, "com.korvo.mixer.orca", 3, 20, full, true},
      {"1.2 source: no step takes it", orca_1_2, "com.korvo.mixer.orca", 3, 20, full, false},
      {"legacy source, chain without the legacy step", orca_2_10, "com.korvo.mixer.orca", 3, 20,
       no_legacy, false},
      {"2.x source of type 3: no legacy step in a type-3 chain", pavane_2_10, kPavane, 3, 20, full,
       false},
      {"rack source, rack step in the chain", rack_1_5, "com.korvo.mixer.tcts", 3, 20, full, true},
      {"rack source without the rack step", rack_1_5, "com.korvo.mixer.tcts", 3, 20,
       IndexRange(2, 21), false},
      {"type-3 target below 2.18", mixer_3_20, kPavane, 2, 12, full, false},
      {"type-1 target below 2.18", orca_3_20, "com.korvo.mixer.orca", 2, 12, full, true},
      {"type-1 target below 2.18 without the legacy step", orca_3_20, "com.korvo.mixer.orca", 2,
       12, no_legacy, false},
      {"application types differ", mixer_3_20, "com.korvo.mixer.orca", 3, 12, full, false},
      // What the legacy library's steps and walks reach below 2.18.
      {"3.20 down to 1.3", orca_3_20, "com.korvo.mixer.orca", 1, 3, full, true},
      {"3.20 down to 2.5: nothing leads below 2.12 but to 1.3", orca_3_20,
       "com.korvo.mixer.orca", 2, 5, full, false},
      {"3.20 down to 1.4", orca_3_20, "com.korvo.mixer.orca", 1, 4, full, false},
      {"2.15 down to 2.5", orca_2_15, "com.korvo.mixer.orca", 2, 5, full, false},
      {"2.15 down to 2.13", orca_2_15, "com.korvo.mixer.orca", 2, 13, full, true},
      {"2.10 down to 1.3: no step leads down from below 2.12", orca_2_10,
       "com.korvo.mixer.orca", 1, 3, full, false},
      {"2.10 up to 2.15", orca_2_10, "com.korvo.mixer.orca", 2, 15, full, true},
      {"1.3 up to 2.5: the one step from 1.3 leads to 2.12", orca_1_3, "com.korvo.mixer.orca", 2,
       5, full, false},
      {"1.3 up to 2.14", orca_1_3, "com.korvo.mixer.orca", 2, 14, full, true},
      // The rack step reads rack databases up to format 1.5.
      {"rack database 1.7", rack_1_7, "com.korvo.mixer.tcts", 3, 20, full, false},
      // Step 3.12 refuses application type 3 both ways.
      {"type-3 target below 3.12", mixer_3_20, kPavane, 3, 11, full, false},
      {"type-3 target at 3.12", mixer_3_20, kPavane, 3, 12, full, true},
      {"type-3 source below 3.12", pavane_3_11, kPavane, 3, 20, full, false},
  };
  // Each case only runs Init and checks IsSupported; no conversion is run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is recreated from this case's SQL each round, on the same path.
    ASSERT_TRUE(ko_test::CreateSessionFromSql(source_, c.source_sql));
    const StepRegistry registry = FakeRegistry(c.chain);
    WCConversionMgr manager(Request(c.target_major, c.target_minor, c.target_app), registry);
    manager.Init();
    EXPECT_EQ(manager.IsSupported(), c.supported);
  }
}

// The legacy step writes the target itself: no copy before it, the target
// opened after it with its triggers dropped; going down, the manager closes
// the target before the step and opens it again after.
TEST_F(ManagerTest, TheLegacyStepWorksOnTheFileBetweenCloseAndReopen) {
  // The source is rewritten to the older info layout at 2.10 with the orca id, which only the
  // legacy step can take.
  ASSERT_TRUE(ko_test::ExecSql(
      source_,
      "DROP TABLE info; CREATE TABLE info ( id integer NOT NULL PRIMARY KEY, application_type "
      "text NOT NULL, schema_version_major integer NOT NULL, schema_version_minor integer NOT "
      "NULL, session_notes text ); INSERT INTO info VALUES (0, 'com.korvo.mixer.orca', 2, 10, '');"));
  const std::string before = ko_test::ReadFileBytes(source_);
  // Indexes from 0 up, so the legacy step is registered.
  const StepRegistry registry = FakeRegistry(IndexRange(0, 21));
  auto version = [](const std::string& path) {
    return QueryText(path, "SELECT schema_version_major || '.' || schema_version_minor FROM info");
  };
  auto ran = [] {
    std::vector<std::string> out;
    for (const std::string& e : FakeStepLog())
      if (e.rfind("weight", 0) != 0) out.push_back(e);
    return out;
  };
  {
    WCConversionMgr up(Request(3, 3, "com.korvo.mixer.orca"), registry);
    up.Init();
    ASSERT_TRUE(up.IsSupported());
    up.Run();
  }
  // The legacy step runs first, then steps 2 to 4 bring the file to 3.3.
  EXPECT_EQ(ran(), (std::vector<std::string>{"legacy up", "up 2", "up 3", "up 4"}));
  EXPECT_EQ(version(target_), "3.3");
  EXPECT_EQ(ko_test::ReadFileBytes(source_), before);
  // Nine triggers, the same count the upgrade test lists by name.
  EXPECT_EQ(QueryText(target_, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "9");
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");

  // Down again from a copy of the result.
  std::filesystem::copy_file(target_, source_, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(target_);
  FakeStepLog().clear();
  g_calls.clear();
  {
    WCConversionMgr down(Request(2, 12, "com.korvo.mixer.orca"), registry);
    down.Init();
    ASSERT_TRUE(down.IsSupported());
    down.Run();
  }
  // Downgrade mirrors the upgrade, with the legacy step last.
  EXPECT_EQ(ran(), (std::vector<std::string>{"down 4", "down 3", "down 2", "legacy down"}));
  // Four progress reports: the legacy step counts like any other.
  EXPECT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(version(target_), "2.12");
  EXPECT_EQ(QueryColumn(target_, "SELECT name FROM sqlite_master WHERE name='legacy_trigger'"), "");
  // Nothing named after the target with ".tmp" is left behind by the close and reopen around the
  // legacy step.
  EXPECT_FALSE(std::filesystem::exists(target_ + ".tmp"));
}

// For a pavane target the chain holds indexes 4 to 21. For an orca source and target it holds
// index 0 and 2 to 21, with index 1 left out.
TEST_F(ManagerTest, ChainContentFollowsTheTargetTypeAndTheSourceGeneration) {
  const StepRegistry registry = FakeRegistry(IndexRange(0, 21));
  auto indexes = [](const WCConversionMgr& m) {
    std::vector<int> out;
    for (CConverterBase* s : m.GetChain()) out.push_back(s->GetChainIndex());
    return out;
  };
  WCConversionMgr type3(Request(3, 20), registry);
  type3.Init();
  EXPECT_EQ(indexes(type3), IndexRange(4, 21));

  ASSERT_TRUE(ko_test::ExecSql(source_, "UPDATE info SET application_type='com.korvo.mixer.orca'"));
  WCConversionMgr type1(Request(3, 20, "com.korvo.mixer.orca"), registry);
  type1.Init();
  std::vector<int> expected = {0};
  for (int i : IndexRange(2, 21)) expected.push_back(i);
  EXPECT_EQ(indexes(type1), expected);
}

// Each bad source makes Init throw runtime_error, and only the start of its message is compared
// with the expected text.
TEST_F(ManagerTest, DetectionRefusesBadSourcesWithTheirTexts) {
  struct Case {
    const char* sql;
    const char* text;
  };
  const Case cases[] = {
      {"CREATE TABLE other (a);", "Could not read table 'info'"},
      {"CREATE TABLE info (id, a, b);", "Unknown schema generation - unexpected columns count"},
      {"CREATE TABLE info (id, schema_version_major, application_type, schema_version_minor, "
       "session_notes);",
       "Database schema incompatible - column name do not match"},
      // A NULL under a NOT NULL column (the schema edited behind SQLite's back).
      {"CREATE TABLE t(a); INSERT INTO t VALUES(NULL); PRAGMA writable_schema=ON; UPDATE "
       "sqlite_master SET sql='CREATE TABLE t(a NOT NULL)' WHERE name='t';",
       "Database is corrupted:\r\nNULL value in t.a"},
      // An index that disagrees with its table, which "PRAGMA quick_check" passes.
      {"CREATE TABLE t(a, b); CREATE INDEX t_a ON t(a); INSERT INTO t VALUES (1, 2); PRAGMA "
       "writable_schema=ON; UPDATE sqlite_master SET sql='CREATE INDEX t_a ON t(b)' WHERE "
       "name='t_a';",
       "Database is corrupted:\r\n"},
      {"PRAGMA foreign_keys=OFF; CREATE TABLE p(id integer primary key); CREATE TABLE c(id "
       "integer, p integer REFERENCES p(id)); INSERT INTO c VALUES (1, 5);",
       "Database contains foreign-keys violations:\r\n\tViolated table 'c'; Parent table: 'p'; "
       "Foreign key id: 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(ko_test::CreateSessionFromSql(source_, c.sql));
    // No registry is passed, since these sources fail in detection, inside Init.
    WCConversionMgr manager(Request(3, 20));
    try {
      manager.Init();
      ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
    }
  }
}

// The steps stamp their version into the row with id 0: a session without
// it would end converted with its old version still in `info`.
TEST_F(ManagerTest, AnInfoTableWithoutRowZeroIsRefused) {
  // Older info layout, the one the legacy step takes.
  const std::string info =
      "CREATE TABLE info ( id integer NOT NULL PRIMARY KEY, application_type text NOT NULL, "
      "schema_version_major integer NOT NULL, schema_version_minor integer NOT NULL, "
      "session_notes text );";
  // Two sources: an info table with no rows, and one whose single row has id 7.
  for (const std::string rows : {"", "INSERT INTO info VALUES (7,'com.korvo.mixer.orca',2,10,'');"}) {
    SCOPED_TRACE(rows);
    ASSERT_TRUE(ko_test::CreateSessionFromSql(source_, info + rows));
    WCConversionMgr manager(Request(3, 20));
    try {
      manager.Init();
      ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
      // The whole message is compared, so both cases must fail for the same reason.
      EXPECT_STREQ(e.what(),
                   "Database schema incompatible - table 'info' has no row with id 0 to hold the "
                   "version");
    }
  }
}

}  // namespace
