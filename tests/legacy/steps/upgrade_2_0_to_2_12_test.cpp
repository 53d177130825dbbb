// The one-minor upgrades from 2.0 to 2.12 on a small 2.0 session: the table
// forms and rows each step leaves, failures that leave the file as it was,
// and the walks through the built library's export.
#include <filesystem>
#include <gtest/gtest.h>

#include <string>

#include "common/sql_utils.h"
#include "legacy/step_table.h"
#include "legacy/steps/iom_chunk_steps.h"
#include "legacy/steps/upgrade_2_0_to_2_12.h"
#include "legacy/legacy_session.h"
#include "step_session.h"
#include "support/scratch.h"

namespace {

using namespace legacy_steps_test;
using gimbal::ConversionContext;

// These are the plug columns of the 2.0 fixture, the starting point PlugFormAfterEachStep tracks.
const char kPlug_2_0[] = "id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,hot_plugin,vendor_name";

std::string Session_2_0() {
  const std::string path = ko_test::ScratchDir() + "/session.db";
  LoadFixture("legacy_session_2_0.sql", path);
  return path;
}

// Every step of this family in table order (2.5 -> 2.6 belongs to the routes
// redesign and changes nothing these steps read), with the plug columns
// each leaves.
struct StepCase {
  const char* name;
  void (*step)(ConversionContext&);
  // Plug columns after the step, or nullptr when the step leaves plug as it found it.
  const char* plug_columns;
};
// Order matters: RunUpTo and PlugFormAfterEachStep run these one after another from the first,
// each on what the previous step left.
const StepCase kSteps[] = {
    {"Upgrade_2_0_to_2_1", gimbal::Upgrade_2_0_to_2_1,
     "id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,hot_plugin,vendor_name,plug_role"},
    {"Upgrade_2_1_to_2_2", gimbal::Upgrade_2_1_to_2_2, nullptr},
    {"Upgrade_2_2_to_2_3", gimbal::Upgrade_2_2_to_2_3, nullptr},
    {"Upgrade_2_3_to_2_4", gimbal::Upgrade_2_3_to_2_4, nullptr},
    {"Upgrade_2_4_to_2_5", gimbal::Upgrade_2_4_to_2_5,
     "id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,hot_plugin,vendor_name,plug_role,"
     "ext_insert_id"},
    {"Upgrade_2_6_to_2_7", gimbal::Upgrade_2_6_to_2_7,
     "id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,hot_plugin,vendor_name,plug_role,"
     "ext_insert_id,recall_safe"},
    {"Upgrade_2_7_to_2_8", gimbal::Upgrade_2_7_to_2_8, nullptr},
    {"Upgrade_2_8_to_2_9", gimbal::Upgrade_2_8_to_2_9, nullptr},
    {"Upgrade_2_9_to_2_10", gimbal::Upgrade_2_9_to_2_10,
     "id,chainer_id,slot,plugin_name,plugin_id,disabled,recall_safe,side_chain,hot_plugin,"
     "vendor_name,plug_role"},
    {"Upgrade_2_10_to_2_11", gimbal::Upgrade_2_10_to_2_11, nullptr},
    {"Upgrade_2_11_to_2_12", gimbal::Upgrade_2_11_to_2_12,
     "id,chainer_id,slot,plugin_name,plugin_id,disabled,recall_safe,side_chain,hot_plugin,"
     "vendor_name,plug_role,ignore_latency"},
};

// Runs steps from the first through the one named last, and a name not in kSteps runs them all.
void RunUpTo(StepSession& s, const std::string& last) {
  for (const StepCase& c : kSteps) {
    c.step(s.cx);
    if (last == c.name) return;
  }
}

TEST(LegacyUpgrade2x, EveryStepIsInTheTable) {
  // The registered name and function pointer must match for each case.
  for (const StepCase& c : kSteps)
    EXPECT_EQ(gimbal::registered_step_body(c.name), c.step) << c.name;
}

TEST(LegacyUpgrade2x, PlugFormAfterEachStep) {
  StepSession s(Session_2_0());
  // The expected plug columns are carried forward across steps whose plug_columns is nullptr.
  std::string plug = kPlug_2_0;
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    // Values 2.9 -> 2.10 must reset (plug_role), drop (ext_insert_id) or keep.
    if (std::string(c.name) == "Upgrade_2_9_to_2_10")
      mixer_session::exec_statement(
          s.db(), "UPDATE plug SET plug_role = 2, ext_insert_id = 5, recall_safe = 1 WHERE id = 2");
    c.step(s.cx);
    if (c.plug_columns) plug = c.plug_columns;
    EXPECT_EQ(Columns(s.db(), "plug"), plug);
    // Each step must leave a sound file, not only the right plug form.
    EXPECT_EQ(IntegrityCheck(s.db()), "ok");
  }
  // The rebuilt plug keeps its index and the values 2.9 -> 2.10 copies.
  EXPECT_EQ(Rows(s.db(), "SELECT name FROM sqlite_master WHERE tbl_name = 'plug' AND type = 'index' "
                         "AND sql IS NOT NULL"),
            "idx_plug");
  // ignore_latency is stored as the text FALSE on every row, as typeof shows.
  EXPECT_EQ(Rows(s.db(), "SELECT id, recall_safe, side_chain, hot_plugin, vendor_name, plug_role, "
                         "ignore_latency, typeof(ignore_latency) FROM plug ORDER BY id"),
            "1|0|1|4|Korvo|0|FALSE|text;2|1|0|-1|Other|0|FALSE|text;3|0|0|7|NULL|0|FALSE|text");
}

TEST(LegacyUpgrade2x, RecallSafeAndScopeTablesStartOverEmpty) {
  StepSession s(Session_2_0());
  // Runs 2.0 -> 2.1 and 2.1 -> 2.2 only.
  RunUpTo(s, "Upgrade_2_1_to_2_2");
  EXPECT_FALSE(TableExists(s.db(), "routing_type"));
  EXPECT_EQ(Columns(s.db(), "recall_safe_chainer_param"),
            "id,track_type,track_type_index,section_type,section_index,channel_index,control_id");
  EXPECT_EQ(Columns(s.db(), "recall_safe_routing"),
            "id,src_track_type,src_track_type_index,dst_track_type,dst_track_type_index");
  EXPECT_EQ(Columns(s.db(), "scope_routing"),
            "id,snapshot_id,src_track_type,src_track_type_index,dst_track_type,dst_track_type_index");
  for (const char* t : {"recall_safe_chainer_param", "recall_safe_routing", "scope_routing"})
    EXPECT_EQ(Rows(s.db(), std::string("SELECT count(*) FROM ") + t), "0") << t;

  // A row added here must be gone after 2.2 -> 2.3, which starts the table over.
  mixer_session::exec_statement(s.db(), "INSERT INTO recall_safe_routing VALUES (1, 0, 0, 1, 0)");
  gimbal::Upgrade_2_2_to_2_3(s.cx);
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM recall_safe_routing"), "0");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

TEST(LegacyUpgrade2x, SnapshotChainerIsTheCrossProduct) {
  {
    StepSession s(Session_2_0());
    RunUpTo(s, "Upgrade_2_2_to_2_3");
    gimbal::Upgrade_2_3_to_2_4(s.cx);
    // There are twelve rows with distinct ids, four chainers times three snapshots, and each row
    // carries its chainer's name.
    EXPECT_EQ(Rows(s.db(), "SELECT count(*), count(DISTINCT id) FROM snapshot_chainer"), "12|12");
    EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer AS sc JOIN chainer AS c "
                           "ON c.id = sc.chainer_id WHERE sc.name = c.name"),
              "12");
    // Both indexes on snapshot_chainer exist, listed by name.
    EXPECT_EQ(Rows(s.db(), "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                           "tbl_name = 'snapshot_chainer' ORDER BY name"),
              "idx_snapshot_chainer_id;idx_snapshot_chainer_snapshot_id");
    EXPECT_EQ(IntegrityCheck(s.db()), "ok");
  }
  StepSession s(Session_2_0());
  RunUpTo(s, "Upgrade_2_2_to_2_3");
  // With no snapshots the product is empty and no rows are written.
  mixer_session::exec_statement(s.db(), "DELETE FROM snapshot");
  gimbal::Upgrade_2_3_to_2_4(s.cx);
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer"), "0");
}

TEST(LegacyUpgrade2x, RecalledSnapshotAndChainerCounts) {
  StepSession s(Session_2_0());
  // Runs every step through 2.8 -> 2.9, the one that creates config_info.
  RunUpTo(s, "Upgrade_2_8_to_2_9");
  EXPECT_EQ(Rows(s.db(), "SELECT number FROM recalled_snapshot"), "-1");
  // Chainers of types 1, 1, 3 and 0.
  EXPECT_EQ(Rows(s.db(), "SELECT track_type, num_tracks FROM config_info ORDER BY track_type"),
            "0|1;1|2;3|1");
  // config_info has exactly these two columns.
  EXPECT_EQ(Columns(s.db(), "config_info"), "track_type,num_tracks");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

TEST(LegacyUpgrade2x, ChainerCountsReadNullTypeAsMinus999) {
  const std::string path = ko_test::ScratchDir() + "/chainers.db";
  // A bare chainer table with no rows is enough for both functions.
  legacy_test::Exec(path, "CREATE TABLE chainer ( id integer, cluster_type integer )");
  StepSession s(path);
  std::vector<gimbal::ChainerCount> counts;
  gimbal::read_chainer_counts(s.db(), counts);
  // No chainers give no counts and an empty config_info.
  EXPECT_TRUE(counts.empty());
  gimbal::create_config_info(s.db());
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM config_info"), "0");

  // config_info is dropped so create_config_info can build it again from the new counts.
  mixer_session::exec_statement(s.db(), "DROP TABLE config_info");
  mixer_session::exec_statement(
      s.db(), "INSERT INTO chainer VALUES (1, 1), (2, NULL), (3, 1), (4, 3), (5, NULL)");
  gimbal::read_chainer_counts(s.db(), counts);
  // The two NULL cluster types become one entry with type -999 and count 0, and entries come out
  // ascending by type. Types 1 and 3 count 2 and 1.
  EXPECT_EQ(counts, (std::vector<gimbal::ChainerCount>{{-999, 0}, {1, 2}, {3, 1}}));
  gimbal::create_config_info(s.db());
  EXPECT_EQ(Rows(s.db(), "SELECT track_type, num_tracks FROM config_info ORDER BY track_type"),
            "-999|0;1|2;3|1");
}

// A step that finds its session in the wrong shape throws; the export then
// leaves the target exactly as the copy made it.
TEST(LegacyUpgrade2x, FailuresLeaveTheSessionAsItWas) {
  struct Case {
    const char* name;
    void (*step)(ConversionContext&);
    const char* breakage;
    // This is the minor the broken session claims, so the export's walk begins with the broken
    // step and targets from_minor + 1.
    int from_minor;
  };
  const Case cases[] = {
      {"no routing_type", gimbal::Upgrade_2_1_to_2_2, "DROP TABLE routing_type", 1},
      {"plug_role exists", gimbal::Upgrade_2_0_to_2_1,
       "ALTER TABLE plug ADD COLUMN plug_role INTEGER NOT NULL DEFAULT 0", 0},
      {"snapshot_chainer exists", gimbal::Upgrade_2_3_to_2_4,
       "CREATE TABLE snapshot_chainer ( id integer )", 3},
      {"chainer without cluster_type", gimbal::Upgrade_2_8_to_2_9,
       "DROP TABLE chainer; CREATE TABLE chainer ( id integer )", 8},
  };
  BuiltLibrary library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Session_2_0();
    const std::string target = source + ".out.db";
    // Breaks the fixture in the way the case names before any step sees it.
    legacy_test::Exec(source, c.breakage);
    {
      StepSession s(source);
      // The direct call runs inside a transaction that is rolled back, so the file reaches the
      // export with only the breakage applied.
      mixer_session::begin_transaction(s.cx.connection);
      EXPECT_THROW(c.step(s.cx), mixer_session::sqlite_stmt_error);
      mixer_session::rollback_transaction(s.cx.connection);
    }
    // Sets the minor version so the export starts at this case's step.
    legacy_test::Exec(source,
                      "UPDATE info SET schema_version_minor = " + std::to_string(c.from_minor));
    const std::string before = ko_test::ReadFileBytes(source);
    // Convert returns 0, the source bytes are unchanged and no target file exists.
    EXPECT_EQ(library.Convert(source, target, 2, c.from_minor + 1), 0);
    EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

// 2.0 -> 2.5 needs only this family; the export rewrites info and leaves
// the source alone.
TEST(LegacyUpgrade2x, WalkFrom2_0To2_5ThroughTheExport) {
  BuiltLibrary library;
  const std::string source = Session_2_0();
  const std::string target = source + ".out.db";
  const std::string before = ko_test::ReadFileBytes(source);
  ASSERT_EQ(library.Convert(source, target, 2, 5), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  StepSession s(target);
  // info carries the new version 2|5 while keeping the fixture's notes.
  EXPECT_EQ(Rows(s.db(), "SELECT application_type, schema_version_major, schema_version_minor, "
                         "session_notes FROM info"),
            "com.korvo.mixer.orca|2|5|two-oh");
  // 2.0 -> 2.1 appends plug_role and 2.4 -> 2.5 appends ext_insert_id.
  EXPECT_EQ(Columns(s.db(), "plug"), std::string(kPlug_2_0) + ",plug_role,ext_insert_id");
  // These are the 12 rows of the cross product that 2.3 -> 2.4 builds.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer"), "12");
  EXPECT_FALSE(TableExists(s.db(), "routing_type"));
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

// A 2.6 session as the routes redesign leaves it: snapshot_chainer points
// into internal_routes.
std::string Session_2_6() {
  const std::string path = Session_2_0();
  {
    StepSession s(path);
    RunUpTo(s, "Upgrade_2_4_to_2_5");
  }
  // Adds what the routes redesign puts in place: internal_routes_id on snapshot_chainer,
  // defaulting to -1, and one internal_routes row with id -1. Its ref_count is 12, the number of
  // snapshot_chainer rows that point at it, so kRefCountsOff reads 0.
  legacy_test::Exec(path,
                    "ALTER TABLE snapshot_chainer ADD COLUMN internal_routes_id integer NOT NULL "
                    "DEFAULT -1;"
                    "CREATE TABLE internal_routes ( id integer NOT NULL, hash varchar(32) NOT NULL, "
                    "ref_count integer NOT NULL, routes text NOT NULL, "
                    "CONSTRAINT Pk_internal_routes PRIMARY KEY ( id ) );"
                    "INSERT INTO internal_routes VALUES (-1, 'h', 12, '');"
                    "UPDATE info SET schema_version_minor = 6;");
  return path;
}

TEST(LegacyUpgrade2x, WalkFrom2_6To2_12ThroughTheExport) {
  BuiltLibrary library;
  const std::string source = Session_2_6();
  const std::string target = source + ".out.db";
  const std::string before = ko_test::ReadFileBytes(source);
  ASSERT_EQ(library.Convert(source, target, 2, 12), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  StepSession s(target);
  EXPECT_EQ(Rows(s.db(), "SELECT schema_version_major, schema_version_minor FROM info"), "2|12");
  EXPECT_EQ(Columns(s.db(), "plug"),
            "id,chainer_id,slot,plugin_name,plugin_id,disabled,recall_safe,side_chain,hot_plugin,"
            "vendor_name,plug_role,ignore_latency");
  EXPECT_EQ(Rows(s.db(), "SELECT number FROM recalled_snapshot"), "-1");
  // There are three config_info rows, for track types 0, 1 and 3.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM config_info"), "3");
  // last_assigned_iom_chunks is gone at 2.12.
  EXPECT_FALSE(TableExists(s.db(), "last_assigned_iom_chunks"));
  // snapshot_iom holds 16 rows, as in the full walk below.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_iom"), "16");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

// The full range, 2.5 -> 2.6 included.
TEST(LegacyUpgrade2x, WalkFrom2_0To2_12ThroughTheExport) {
  BuiltLibrary library;
  const std::string source = Session_2_0();
  const std::string target = source + ".out.db";
  const std::string before = ko_test::ReadFileBytes(source);
  // This walk passes through 2.5 -> 2.6 inside the export, a step kSteps leaves out.
  ASSERT_EQ(library.Convert(source, target, 2, 12), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  StepSession s(target);
  EXPECT_EQ(Rows(s.db(), "SELECT schema_version_major, schema_version_minor FROM info"), "2|12");
  EXPECT_EQ(Columns(s.db(), "plug"),
            "id,chainer_id,slot,plugin_name,plugin_id,disabled,recall_safe,side_chain,hot_plugin,"
            "vendor_name,plug_role,ignore_latency");
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer"), "12");
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_iom"), "16");
  EXPECT_EQ(Rows(s.db(), "SELECT track_type, num_tracks FROM config_info ORDER BY track_type"),
            "0|1;1|2;3|1");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

// A walk that fails part way keeps nothing: 2.0 -> 2.12 with a session that
// already has the table 2.8 -> 2.9 creates.
TEST(LegacyUpgrade2x, WalkFailingLateLeavesNoTarget) {
  BuiltLibrary library;
  const std::string source = Session_2_0();
  // config_info already exists, so the walk fails at 2.8 -> 2.9 after the earlier steps have run.
  legacy_test::Exec(source, "CREATE TABLE config_info ( track_type integer )");
  const std::string target = source + ".out.db";
  const std::string before = ko_test::ReadFileBytes(source);
  // Convert returns 0 and no target exists, although eight steps, 2.0 -> 2.1 through 2.7 -> 2.8,
  // ran before the failure.
  EXPECT_EQ(library.Convert(source, target, 2, 12), 0);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
