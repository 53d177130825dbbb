// The 1.x-to-1.5 stage: scripts from every format 1.0 to 1.4 on a temporary
// copy, checked against the rack-session model's own 1.5 schema.
#include "support/scratch.h"
#include "common/working_files.h"

#include "fixtures/session_from_sql.h"
#include "platform/port.h"
#include "rack_import/upgrade_1_x/convert_prd9i_1_0__1_5.h"
#include "rack_import/upgrade_1_x/upgrade_scripts.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_session/schema/schema_1_5.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

using namespace TCPRD9i;

namespace {

// One row each in rack, plug, plugin_preset and snapshot_plugin, written into the 1.0 fixture
// before any script runs, so every upgrade has old rows to carry; the plug points at rack 1 and
// the snapshot_plugin row at plug 1 and preset 1.
const char kRows[] =
    "INSERT INTO rack (id, number, rack_access_id, name, mode, recall_safe) VALUES (1, 0, 1, 'Vocal', 1, 0);"
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe) "
    "VALUES (1, 1, -1, 'Tiercel', 'TCTS', 0, 0, 0);"
    "INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES (1, 'h', 0, 'x');"
    "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) "
    "VALUES (1, 1, -1, 0, 0, 1, -1);";

// Tables -> their columns in order, and the trigger names, of a database.
std::map<std::string, std::string> Layout(const std::string& path) {
  std::map<std::string, std::string> layout;
  const std::string tables = ko_test::QueryColumn(
      path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  size_t start = 0;
  // The empty check keeps a database with no tables from giving a "table " key; for "a|b" the
  // first pass takes "a" with end 1, the second finds no '|' and substr(2, npos) takes "b".
  while (start <= tables.size() && !tables.empty()) {
    const size_t end = tables.find('|', start);
    const std::string table = tables.substr(start, end - start);
    layout["table " + table] =
        ko_test::QueryColumn(path, "SELECT name FROM pragma_table_info('" + table + "')");
    // Without this break, start would become npos + 1, which wraps to 0, and the loop would start
    // over forever.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  layout["triggers"] = ko_test::QueryColumn(
      path, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
  return layout;
}

class RackUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    reference_ = dir_ + "/reference_1_5.db";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(
        reference_, std::string(tc_session::rack_session_schema_1_5)
                        .replace(std::string(tc_session::rack_session_schema_1_5).find("PRAGMA locking_mode"),
                                 std::string("PRAGMA locking_mode = EXCLUSIVE;").size(), "")));
  }

  // A rack database of format 1.<minor> with a few rows.
  std::string RackDatabase(int minor) {
    // Built from the 1.0 fixture plus kRows, then scripts 0 to minor-1 in order; minor 2, for
    // example, runs scripts 0 and 1 and is labelled 1.2. Each minor gets its own file, so the
    // first test's loop never reuses one.
    const std::string path = dir_ + "/rack_1_" + std::to_string(minor) + ".db";
    EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "rack_session_1_0.sql"));
    EXPECT_TRUE(ko_test::ExecSql(path, kRows));
    for (int step = 0; step < minor; ++step) EXPECT_TRUE(ko_test::ExecSql(path, RackUpgradeScript(step)));
    // Set here because the scripts themselves do not keep format_version_minor in step.
    EXPECT_TRUE(ko_test::ExecSql(path, "UPDATE info SET format_version_minor = " + std::to_string(minor)));
    return path;
  }

  // One destination for every stage; the working copy is expected in dir_ beside it.
  std::string Destination() const { return dir_ + "/target.session"; }

  std::string dir_, reference_;
};

TEST_F(RackUpgradeTest, EveryFormatFromOneZeroToOneFourEndsWithTheOneFiveLayout) {
  const std::map<std::string, std::string> expected = Layout(reference_);
  // Two empty layouts would compare equal, so this keeps a broken reference from making the loop
  // prove nothing.
  ASSERT_GT(expected.size(), 20u);
  for (int minor = 0; minor <= 4; ++minor) {
    SCOPED_TRACE("format 1." + std::to_string(minor));
    const std::string source = RackDatabase(minor);
    const std::string before = ko_test::ReadFileBytes(source);
    std::string copy;
    {
      // The block ends the stage's life before the checks after it, which expect its destruction
      // to delete the working copy.
      ConvertPRD9i_1_0__1_5 stage(source, minor, Destination());
      copy = stage.rack_database_path();
      // A working file beside the conversion's destination.
      EXPECT_EQ(working_files::FolderOf(copy), dir_);
      EXPECT_TRUE(working_files::IsWorkingFileOf(working_files::LeafOf(copy), "target.session")) << copy;
      // The whole upgrade is one step, finished by a single next_step call with no notes left.
      EXPECT_EQ(stage.step_count(), 1);
      EXPECT_EQ(stage.next_step(), ConversionTask::kFinished);
      EXPECT_TRUE(stage.take_notes().empty());

      EXPECT_EQ(Layout(copy), expected);
      EXPECT_EQ(ko_test::QueryText(copy, "PRAGMA integrity_check"), "ok");
      EXPECT_EQ(ko_test::QueryText(copy, "PRAGMA foreign_key_check"), "");
      // Only the 1.2 -> 1.3 script records a version.
      EXPECT_EQ(ko_test::QueryText(copy, "SELECT format_version_minor FROM info"), minor == 4 ? "4" : "3");
      EXPECT_EQ(ko_test::QueryText(copy, "SELECT COUNT(*) FROM hot_plugin_panel_info"), "1");
      // kRows leaves one snapshot_plugin row, so the cross join with snapshot -1 yields one line,
      // showing old rows took the -1 defaults.
      EXPECT_EQ(ko_test::QueryText(copy, "SELECT tempo || ',' || hot_plugin FROM snapshot, snapshot_plugin "
                                         "WHERE snapshot.id = -1"),
                "-1,-1");
      // Layout compares trigger names only, so this trigger's body is searched for its hot_plugin
      // comparison.
      EXPECT_EQ(ko_test::QueryText(copy, "SELECT sql FROM sqlite_master WHERE name = "
                                         "'update_snapshot_hot_plugin_trigger'")
                    .find("old.hot_plugin <> new.hot_plugin") != std::string::npos,
                true);
    }
    // The copy is gone and the source is byte-for-byte unchanged.
    EXPECT_FALSE(ko_port::FileExists(copy));
    EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  }
}

TEST_F(RackUpgradeTest, AddedColumnsCarryTheirConstraintsAndDefaults) {
  // Rows written before the upgrade read these defaults afterwards (a tempo of
  // -1 later becomes 120, a hot plug-in of -1 means none).
  struct Column {
    const char* table;
    const char* column;
    const char* not_null_and_default;
  } const columns[] = {
      {"quorra", "number", "1,-1"},
      {"quorra", "active", "0,NULL"},
      {"quorra", "recall_safe", "1,'false'"},
      {"quorra", "meter_value", "0,NULL"},
      {"quorra_plugin_preset", "ref_count", "1,0"},
      {"plug", "vendor_name", "0,''"},
      {"vantor", "vendor_name", "0,''"},
      {"rack", "side_chain_type", "0,-1"},
      {"plug", "docked", "1,1"},
      {"plug", "left", "0,NULL"},
      {"plug", "height", "0,NULL"},
      {"rack", "num_inputs", "1,0"},
      {"rack", "output_stem_format", "1,0"},
      {"snapshot_plugin", "hot_plugin", "1,-1"},
      {"hot_plugin_panel_info", "panel_y_position", "1,0"},
      {"snapshot", "tempo", "1,-1"},
  };
  // Starting from 1.0 runs every script, so each listed column is added by the conversion itself.
  const std::string source = RackDatabase(0);
  ConvertPRD9i_1_0__1_5 stage(source, 0, Destination());
  ASSERT_EQ(stage.next_step(), ConversionTask::kFinished);
  const std::string copy = stage.rack_database_path();
  for (const Column& c : columns)
    EXPECT_EQ(ko_test::QueryText(copy, std::string("SELECT \"notnull\" || ',' || IFNULL(dflt_value, 'NULL') FROM "
                                                   "pragma_table_info('") +
                                           c.table + "') WHERE name = '" + c.column + "'"),
              c.not_null_and_default)
        << c.table << "." << c.column;
  // The rows that were there before take the defaults.
  EXPECT_EQ(ko_test::QueryText(copy, "SELECT docked || ',' || IFNULL(\"left\", 'N') || ',' || vendor_name FROM plug"),
            "1,N,");
  EXPECT_EQ(ko_test::QueryText(copy, "SELECT num_inputs || ',' || side_chain_type FROM rack"), "0,-1");
  // Four zeros joined as "0000", and no '|', so there is one panel row with every value 0.
  EXPECT_EQ(ko_test::QueryColumn(copy, "SELECT panel_status || panel_orientation || panel_x_position || "
                                       "panel_y_position FROM hot_plugin_panel_info"),
            "0000");
}

TEST_F(RackUpgradeTest, TheUpgradedCopysTriggersCountAutomixerPresets) {
  const std::string source = RackDatabase(0);
  ConvertPRD9i_1_0__1_5 stage(source, 0, Destination());
  ASSERT_EQ(stage.next_step(), ConversionTask::kFinished);
  const std::string copy = stage.rack_database_path();
  // Foreign keys are switched on in the same batch; the link row (snapshot -1, preset 1) is then
  // moved to preset 2, which the triggers must count.
  ASSERT_TRUE(ko_test::ExecSql(copy,
                               "PRAGMA foreign_keys = ON;"
                               "INSERT INTO quorra_plugin_preset (id, hash, preset) VALUES (1, 'a', 'p'), (2, 'b', 'q');"
                               "INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 0, 1, 0);"
                               "UPDATE snapshot_quorra_plugin SET preset_id = 2;"));
  // The update moved the only reference: preset 1 is gone, preset 2 counted once.
  EXPECT_EQ(ko_test::QueryColumn(copy, "SELECT id || ':' || ref_count FROM quorra_plugin_preset"), "2:1");
  EXPECT_EQ(ko_test::QueryText(copy, "PRAGMA foreign_key_check"), "");
}

// No source file means no copy: the path is empty and the failure is reported as a note rather
// than an exception.
TEST_F(RackUpgradeTest, ACopyThatCannotBeMadeGivesOneNoteAndFailure) {
  ConvertPRD9i_1_0__1_5 stage(dir_ + "/missing.db", 2, Destination());
  EXPECT_EQ(stage.rack_database_path(), "");
  EXPECT_EQ(stage.next_step(), ConversionTask::kHasNotes | ConversionTask::kFailed);
  const ConversionNotes notes = stage.take_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 1);
  EXPECT_EQ(notes[0].function, "TCPRD9i::ConvertPRD9i_1_0__1_5::ConvertPRD9i_1_0__1_5");
  const std::string prefix =
      "Cannot convert tiercel session at 1.x to 1.5 stage because cannot copy database to a temporary location, "
      "error says: ";
  EXPECT_EQ(notes[0].message.substr(0, prefix.size()), prefix);
  EXPECT_NE(notes[0].message.find("missing.db"), std::string::npos) << notes[0].message;
  // take_notes hands the notes over, so a second call finds none.
  EXPECT_TRUE(stage.take_notes().empty());
}

TEST_F(RackUpgradeTest, AFailingScriptLeavesTheSourceAndRemovesTheCopy) {
  // Labelled 1.0 although it already has the 1.1 tables: the first script fails.
  const std::string source = RackDatabase(1);
  // Relabelled 1.0 while holding 1.1 tables, so the stage runs script 0 on tables that already
  // exist.
  ASSERT_TRUE(ko_test::ExecSql(source, "UPDATE info SET format_version_minor = 0"));
  const std::string before = ko_test::ReadFileBytes(source);
  std::string copy;
  {
    ConvertPRD9i_1_0__1_5 stage(source, 0, Destination());
    copy = stage.rack_database_path();
    // The throw comes from next_step; the stage is still destroyed at the end of the block, and
    // its copy with it.
    EXPECT_THROW(stage.next_step(), IOException);
  }
  EXPECT_FALSE(ko_port::FileExists(copy));
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

TEST_F(RackUpgradeTest, AReadOnlySourceGivesAWritableCopyAndOtherVersionsRunNoScript) {
  const std::string source = RackDatabase(4);
  // Running script 4 too brings the source to the full 1.5 layout before it is made read-only.
  ASSERT_TRUE(ko_test::ExecSql(source, RackUpgradeScript(4)));
  ASSERT_TRUE(ko_port::SetReadOnly(source, true));
  // None of these minors has a script, so each stage only copies; the copy must be writable and
  // match the source's layout.
  for (int minor : {-1, 5, 7}) {
    ConvertPRD9i_1_0__1_5 stage(source, minor, Destination());
    EXPECT_FALSE(ko_port::IsReadOnly(stage.rack_database_path()));
    EXPECT_EQ(stage.next_step(), ConversionTask::kFinished);
    EXPECT_EQ(Layout(stage.rack_database_path()), Layout(source));
  }
  // Write permission is restored for the scratch folder; an earlier ASSERT failure returns before
  // reaching this.
  ko_port::SetReadOnly(source, false);
}

TEST(RackUpgradeScriptsTest, OneScriptPerMinorVersionStep) {
  // Scripts exist for steps 0 to kRackUpgradeSteps-1; -1 and 5 fall outside.
  for (int minor = 0; minor < kRackUpgradeSteps; ++minor) EXPECT_NE(RackUpgradeScript(minor), nullptr);
  EXPECT_EQ(RackUpgradeScript(-1), nullptr);
  EXPECT_EQ(RackUpgradeScript(5), nullptr);
}

}  // namespace
