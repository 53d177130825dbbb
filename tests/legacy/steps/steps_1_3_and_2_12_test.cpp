// The steps between 1.3 and 2.12 on a small 1.3 session: the parts on
// either side of the routes conversion (which has tests of its own) one by
// one, a round trip through them, and the walks through the built library's
// export.
#include <filesystem>
#include <gtest/gtest.h>

#include <string>

#include "common/sql_utils.h"
#include "legacy/legacy_session.h"
#include "legacy/step_table.h"
#include "legacy/steps/steps_1_3_and_2_12.h"
#include "step_session.h"
#include "support/scratch.h"

namespace {

using namespace legacy_steps_test;
using mixer_session::exec_statement;

// These are whole column lists, in order, that Columns must match. The 2.12 form swaps delay_comp
// for delay_group_scheme and use_plgs_delay_comp, and adds mute_mode and the three cue_alt
// columns.
const char kMixerSettings_1_3[] =
    "bus_mode,mixer_channel_count,delay_comp,lock_plug,lock_route,lock_surface,lock_password,"
    "load_session_opt,load_fullscreen,load_separate,sample_rate,processing_buffer_size,"
    "recovery_type,aux_busses_count,autosave_interval,mtx_busses_count,autosave_type,"
    "gantry_channels,daw_channels,user_sample_rate,solo_mode,sample_rate_preference";
const char kMixerSettings_2_12[] =
    "bus_mode,mixer_channel_count,delay_group_scheme,use_plgs_delay_comp,lock_plug,lock_route,"
    "lock_surface,lock_password,load_session_opt,load_fullscreen,load_separate,sample_rate,"
    "processing_buffer_size,recovery_type,aux_busses_count,autosave_interval,mtx_busses_count,"
    "autosave_type,gantry_channels,daw_channels,user_sample_rate,solo_mode,mute_mode,"
    "sample_rate_preference,cue_alt_mode,cue_alt_track_type,cue_alt_track_index";
// The 2.12 plug puts recall_safe before side_chain and adds plug_role and ignore_latency at the
// end.
const char kPlug_1_3[] =
    "id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,recall_safe,hot_plugin,vendor_name";
const char kPlug_2_12[] =
    "id,chainer_id,slot,plugin_name,plugin_id,disabled,recall_safe,side_chain,hot_plugin,"
    "vendor_name,plug_role,ignore_latency";
// Both directions leave these tables with an id column only, and after the upgrade they are also
// empty.
const char* const kOneColumnTables[] = {"channel_recall_safe", "plug_scope", "chainer_scope",
                                        "recall_safe_fields", "recall_safe_presets"};

std::string Session_1_3() {
  // Each call loads the 1.3 fixture into the same session.db in the scratch directory and returns
  // that path.
  const std::string path = ko_test::ScratchDir() + "/session.db";
  LoadFixture("legacy_session_1_3.sql", path);
  return path;
}

// What the routes conversion would leave of the tables these tests read; the
// parts on either side of it never touch them.
void UpgradeWithoutRoutes(gimbal::ConversionContext& cx) {
  gimbal::upgrade_1_3_before_routes(cx);
  gimbal::upgrade_1_3_after_routes(cx);
}
void DowngradeWithoutRoutes(gimbal::ConversionContext& cx) {
  gimbal::downgrade_2_12_before_routes(cx);
  gimbal::downgrade_2_12_after_routes(cx);
}

TEST(LegacySteps13, UpgradeGivesThe2_12Forms) {
  StepSession s(Session_1_3());
  // Runs both parts of the upgrade with no routes conversion between them.
  UpgradeWithoutRoutes(s.cx);
  sqlite3* db = s.db();
  EXPECT_EQ(Columns(db, "info"), "id,application_type,schema_version_major,schema_version_minor,session_notes");
  // The info row keeps version 1|3 after the steps alone. The version is rewritten by the export,
  // as RoundTripThroughTheExport shows with 2|12.
  EXPECT_EQ(Rows(db, "SELECT * FROM info"), "0|com.korvo.mixer.orca|1|3|one-three");
  EXPECT_EQ(Rows(db, "SELECT id, name FROM mute_modes ORDER BY id"), "-1|N/A;0|TrackFader;1|AllRoute");
  EXPECT_EQ(Rows(db, "SELECT id, name FROM cue_alternate_modes ORDER BY id"),
            "0|Input;1|PreFader;2|PostFader;3|PostPan");
  EXPECT_EQ(Rows(db, "SELECT name FROM solo_modes WHERE id = 2"), "Solo In Place Partial");
  // The delay_comp lookup table is replaced by the delay-group scheme table with ids 0, 1 and 3.
  EXPECT_FALSE(TableExists(db, "mixer_settings_delay_comp"));
  EXPECT_EQ(Rows(db, "SELECT id FROM mixer_settings_delay_group_scheme ORDER BY id"), "0;1;3");

  EXPECT_EQ(Columns(db, "mixer_settings"), kMixerSettings_2_12);
  // Read against kMixerSettings_2_12: delay_group_scheme 1, use_plgs_delay_comp false, mute_mode
  // -1, sample_rate_preference 0, then cue_alt_mode 0, cue_alt_track_type 4 and
  // cue_alt_track_index 0.
  EXPECT_EQ(Rows(db, "SELECT * FROM mixer_settings"),
            "1|48|1|false|1|0|1|0|2|1|0|48000|128|1|8|10|4|1|32|16|96000|1|-1|0|0|4|0");

  EXPECT_EQ(Columns(db, "snapshot"), "id,number,name,note,info,tempo");
  // Each snapshot, the -1 Live row included, gets tempo 120.0.
  EXPECT_EQ(Rows(db, "SELECT id, number, name, note, info, tempo FROM snapshot ORDER BY id"),
            "-1|-1|Live|||120.0;0|0|Verse|v|i|120.0;1|1|Chorus|c||120.0");

  // Each one-column table is checked for both its form and an empty row count, and the stream
  // message names the failing table.
  for (const char* t : kOneColumnTables) {
    EXPECT_EQ(Columns(db, t), "id") << t;
    EXPECT_EQ(Rows(db, std::string("SELECT count(*) FROM ") + t), "0") << t;
  }
  EXPECT_EQ(Columns(db, "scope_chainer_param"),
            "id,snapshot_id,track_type,track_type_index,section_type,section_index,channel_index,"
            "control_id");
  for (const char* t : {"recall_safe_chainer_param", "recall_safe_routing", "scope_routing"})
    EXPECT_TRUE(TableExists(db, t)) << t;

  EXPECT_EQ(Columns(db, "plug"), kPlug_2_12);
  // recall_safe reads 1, 0, 1 for ids 1 to 3. plug_role and ignore_latency arrive as 0 and false
  // on every row, and a NULL vendor stays NULL.
  EXPECT_EQ(Rows(db, "SELECT id, recall_safe, side_chain, hot_plugin, vendor_name, plug_role, "
                     "ignore_latency FROM plug ORDER BY id"),
            "1|1|1|4|Korvo|0|false;2|0|0|-1|Other|0|false;3|1|0|7|NULL|0|false");
  // The table that references plug still names plug.
  EXPECT_NE(Rows(db, "SELECT sql FROM sqlite_master WHERE name = 'plug_note'").find("REFERENCES plug("),
            std::string::npos);

  // recalled_snapshot holds the single number -1.
  EXPECT_EQ(Rows(db, "SELECT number FROM recalled_snapshot"), "-1");
  // config_info counts chainers per track type: two of type 1 and one of type 3.
  EXPECT_EQ(Rows(db, "SELECT track_type, num_tracks FROM config_info ORDER BY track_type"), "1|2;3|1");
  EXPECT_FALSE(TableExists(db, "last_assigned_iom_chunks"));
  // There are three iom_chunks rows whose ref_count values sum to 16.
  EXPECT_EQ(Rows(db, "SELECT count(*), sum(ref_count) FROM iom_chunks"), "3|16");
  // No table named with an _old suffix may remain once the steps finish.
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE name LIKE '%_old'"), "");
  EXPECT_EQ(IntegrityCheck(db), "ok");
}

// The delay-group scheme comes from the first row's delay compensation,
// 'None' becoming 1, and every row gets it.
TEST(LegacySteps13, DelayGroupSchemeFromDelayCompensation) {
  struct Case {
    const char* name;
    const char* setup;
    const char* schemes;
  };
  // In 'first row counts' the second row gets delay_comp 3 while the first holds 0, and both rows
  // still read 0. 'no row' empties the table and expects no output.
  const Case cases[] = {
      {"None", "", "1"},
      {"3", "UPDATE mixer_settings SET delay_comp = 3", "3"},
      {"first row counts",
       "UPDATE mixer_settings SET delay_comp = 0; INSERT INTO mixer_settings SELECT bus_mode, "
       "mixer_channel_count, 3, lock_plug, lock_route, lock_surface, lock_password, "
       "load_session_opt, load_fullscreen, load_separate, sample_rate, processing_buffer_size, "
       "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
       "gantry_channels, daw_channels, user_sample_rate, solo_mode, sample_rate_preference FROM "
       "mixer_settings",
       "0;0"},
      {"no row", "DELETE FROM mixer_settings", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Session_1_3();
    // An empty setup string leaves the fixture as loaded.
    if (*c.setup) legacy_test::Exec(path, c.setup);
    StepSession s(path);
    // Only the before-routes part is run, since the scheme is already in place after it.
    gimbal::upgrade_1_3_before_routes(s.cx);
    EXPECT_EQ(Rows(s.db(), "SELECT delay_group_scheme FROM mixer_settings"), c.schemes);
  }
}

// A 2.12 session as the upgrade leaves it, with the 2.12 rows the downgrade
// removes: a snapshot numbered -2 and cluster type 17 with a route.
std::string Session_2_12() {
  const std::string path = Session_1_3();
  {
    // The block ends the StepSession's life before Exec writes more rows into the same file.
    StepSession s(path);
    UpgradeWithoutRoutes(s.cx);
  }
  // Routes 4 and 5 each name cluster type 17. The settings, plug and tempo updates give the
  // downgrade non-default 2.12 values to drop or map.
  legacy_test::Exec(path,
                    "INSERT INTO snapshot (id, number, name) VALUES (7, -2, 'Scratch');"
                    "INSERT INTO cluster_type VALUES (17, 'Talkback');"
                    "INSERT INTO routes VALUES (4, 17, 0, 3, 0, 0, 3, 0, 1, 0, 3, 0, 0, 3, 0, 0),"
                    " (5, 1, 1, 3, 0, 0, 3, 0, 17, 0, 3, 0, 0, 3, 0, 0);"
                    "UPDATE mixer_settings SET delay_group_scheme = 3, mute_mode = 1, cue_alt_mode = 2;"
                    "UPDATE plug SET plug_role = 2, ignore_latency = 'true';"
                    "UPDATE snapshot SET tempo = 140 WHERE id = 0;");
  return path;
}

TEST(LegacySteps13, DowngradeGivesThe1_3Forms) {
  StepSession s(Session_2_12());
  DowngradeWithoutRoutes(s.cx);
  sqlite3* db = s.db();
  EXPECT_EQ(Columns(db, "info"),
            "id,application_type,schema_version_major,schema_version_minor,session_notes,"
            "recalled_scene_number");
  // The six-column info gets recalled_scene_number back, here -1.
  EXPECT_EQ(Rows(db, "SELECT recalled_scene_number FROM info"), "-1");
  EXPECT_FALSE(TableExists(db, "mixer_settings_delay_group_scheme"));
  EXPECT_EQ(Rows(db, "SELECT id, name FROM mixer_settings_delay_comp ORDER BY id"),
            "-1|None;0|Small;1|Medium;3|Large");
  EXPECT_EQ(Columns(db, "mixer_settings"), kMixerSettings_1_3);
  // delay_comp 3 comes from the delay_group_scheme 3 set in Session_2_12. mute_mode, the cue_alt
  // columns and use_plgs_delay_comp are gone, leaving 22 values.
  EXPECT_EQ(Rows(db, "SELECT * FROM mixer_settings"),
            "1|48|3|1|0|1|0|2|1|0|48000|128|1|8|10|4|1|32|16|96000|1|0");
  EXPECT_FALSE(TableExists(db, "mute_modes"));
  // Solo mode 2, which the upgrade added, is removed.
  EXPECT_EQ(Rows(db, "SELECT id FROM solo_modes ORDER BY id"), "0;1");

  for (const char* t : kOneColumnTables) EXPECT_EQ(Columns(db, t), "id") << t;
  for (const char* t : {"recall_safe_chainer_param", "recall_safe_routing", "scope_chainer_param",
                        "scope_routing", "config_info", "iom_chunks", "snapshot_iom"})
    EXPECT_FALSE(TableExists(db, t)) << t;

  EXPECT_EQ(Columns(db, "snapshot"), "id,number,name,note,info,scope_id");
  // Snapshot 7, numbered -2, is gone, tempo is dropped and the added scope_id is NULL.
  EXPECT_EQ(Rows(db, "SELECT id, number, name, scope_id FROM snapshot ORDER BY id"),
            "-1|-1|Live|NULL;0|0|Verse|NULL;1|1|Chorus|NULL");
  // sql IS NOT NULL skips SQLite's automatic indexes, so only the rebuilt table's declared index
  // counts.
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE tbl_name = 'snapshot' AND type = 'index' "
                     "AND sql IS NOT NULL"),
            "idx_snapshot");

  EXPECT_EQ(Columns(db, "plug"), kPlug_1_3);
  // recall_safe comes back as false on every row whatever its 2.12 value, and plug_role and
  // ignore_latency are dropped.
  EXPECT_EQ(Rows(db, "SELECT id, side_chain, recall_safe, hot_plugin, vendor_name FROM plug ORDER BY id"),
            "1|1|false|4|Korvo;2|0|false|-1|Other;3|0|false|7|NULL");
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE tbl_name = 'plug' AND type = 'index' "
                     "AND sql IS NOT NULL"),
            "idx_plug");

  // Cluster type 17 goes, and with it routes 4 and 5.
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM cluster_type WHERE id = 17"), "0");
  EXPECT_EQ(Rows(db, "SELECT id FROM routes ORDER BY id"), "1;2;3");
  // last_assigned_iom_chunks is back, and only the rows with a device other than -1 are checked.
  EXPECT_EQ(Rows(db, "SELECT io_bank, assign, device_id, vendor_id, iom_chunk FROM "
                     "last_assigned_iom_chunks WHERE device_id <> -1 ORDER BY io_bank"),
            "0|2|7|3|A;1|0|8|3|B");
  // Left behind on purpose.
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM cue_alternate_modes"), "4");
  EXPECT_EQ(Rows(db, "SELECT number FROM recalled_snapshot"), "-1");
  EXPECT_EQ(Rows(db, "SELECT name FROM sqlite_master WHERE name LIKE '%_old'"), "");
  EXPECT_EQ(IntegrityCheck(db), "ok");
}

// A 1.3 session the downgrade wrote, with the tables it leaves behind
// (internal_routes among them), upgrades again to the same 2.12 forms.
TEST(LegacySteps13, DowngradedSessionUpgradesAgain) {
  const std::string path = Session_2_12();
  StepSession s(path);
  DowngradeWithoutRoutes(s.cx);
  // internal_routes is created by hand because these tests skip the routes conversion that would
  // leave it.
  exec_statement(s.db(), "CREATE TABLE internal_routes ( id integer NOT NULL, hash varchar(32) NOT "
                         "NULL, ref_count integer NOT NULL, routes text NOT NULL )");
  // An extra cue_alternate_modes row and a recalled snapshot number of 1 give the upgrade state it
  // must reset.
  exec_statement(s.db(), "INSERT INTO cue_alternate_modes VALUES (4, 'PostPan')");
  exec_statement(s.db(), "UPDATE recalled_snapshot SET number = 1");
  gimbal::upgrade_1_3_before_routes(s.cx);
  // This is checked between the two parts, because the before-routes part already drops
  // internal_routes.
  EXPECT_FALSE(TableExists(s.db(), "internal_routes"));
  gimbal::upgrade_1_3_after_routes(s.cx);
  EXPECT_EQ(Columns(s.db(), "info"),
            "id,application_type,schema_version_major,schema_version_minor,session_notes");
  EXPECT_EQ(Rows(s.db(), "SELECT id FROM cue_alternate_modes ORDER BY id"), "0;1;2;3");
  EXPECT_EQ(Rows(s.db(), "SELECT number FROM recalled_snapshot"), "-1");
  // delay_comp 3 from the downgrade maps back to scheme 3.
  EXPECT_EQ(Rows(s.db(), "SELECT delay_group_scheme FROM mixer_settings"), "3");
  EXPECT_EQ(Columns(s.db(), "plug"), kPlug_2_12);
  EXPECT_EQ(Rows(s.db(), "SELECT count(*), sum(ref_count) FROM iom_chunks"), "3|16");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

TEST(LegacySteps13, UpgradeFailsWithoutAnExpectedTable) {
  // Each iteration reloads the fixture and drops one table.
  for (const char* table : {"channel_recall_safe", "plug_scope", "chainer_scope", "recall_safe_fields",
                            "recall_safe_presets", "mixer_settings_delay_comp",
                            "last_assigned_iom_chunks"}) {
    SCOPED_TRACE(table);
    StepSession s(Session_1_3());
    exec_statement(s.db(), std::string("DROP TABLE ") + table);
    // A missing table surfaces as sqlite_stmt_error from whichever part reads it.
    EXPECT_THROW(UpgradeWithoutRoutes(s.cx), mixer_session::sqlite_stmt_error);
  }
}

TEST(LegacySteps13, BothStepsAreInTheTable) {
  // The step registry, looked up by name, must hand back these exact functions.
  EXPECT_EQ(gimbal::registered_step_body("Upgrade_1_3_to_2_12"), &gimbal::Upgrade_1_3_to_2_12);
  EXPECT_EQ(gimbal::registered_step_body("Downgrade_2_12_to_1_3"), &gimbal::Downgrade_2_12_to_1_3);
}

// 1.3 -> 2.12 -> 1.3 -> 2.12 through the built library, each source file
// left as it was.
TEST(LegacySteps13, RoundTripThroughTheExport) {
  // One library load serves all three conversions below.
  BuiltLibrary library;
  const std::string source = Session_1_3();
  const std::string at_2_12 = source + ".2_12.db";
  const std::string before = ko_test::ReadFileBytes(source);
  // Convert returns 1 on success, and the source's bytes are compared whole afterwards.
  ASSERT_EQ(library.Convert(source, at_2_12, 2, 12), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  std::string routes_at_2_12;
  {
    StepSession s(at_2_12);
    EXPECT_EQ(Rows(s.db(), "SELECT schema_version_major, schema_version_minor FROM info"), "2|12");
    EXPECT_EQ(Columns(s.db(), "plug"), kPlug_2_12);
    EXPECT_EQ(Columns(s.db(), "mixer_settings"), kMixerSettings_2_12);
    // Only the routes from physical inputs and to physical outputs stay.
    EXPECT_EQ(Rows(s.db(), "SELECT id FROM routes ORDER BY id"), "1;3");
    EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer"), "9");
    // The iom chunks keep the same count and reference total that the steps alone give.
    EXPECT_EQ(Rows(s.db(), "SELECT count(*), sum(ref_count) FROM iom_chunks"), "3|16");
    EXPECT_EQ(IntegrityCheck(s.db()), "ok");
  }

  const std::string back = source + ".1_3.db";
  const std::string before_down = ko_test::ReadFileBytes(at_2_12);
  ASSERT_EQ(library.Convert(at_2_12, back, 1, 3), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(at_2_12) == before_down);
  {
    StepSession s(back);
    // The export sets the version to 1.3 and gives back recalled_scene_number as -1.
    EXPECT_EQ(Rows(s.db(), "SELECT schema_version_major, schema_version_minor, "
                           "recalled_scene_number FROM info"),
              "1|3|-1");
    EXPECT_EQ(Columns(s.db(), "plug"), kPlug_1_3);
    EXPECT_EQ(Columns(s.db(), "mixer_settings"), kMixerSettings_1_3);
    EXPECT_EQ(Columns(s.db(), "snapshot"), "id,number,name,note,info,scope_id");
    // The route between the two groups and matrix comes back from its source.
    EXPECT_EQ(Rows(s.db(), "SELECT src_cluster_type, src_cluster_type_index, dst_cluster_type, "
                           "status FROM routes ORDER BY src_cluster_type"),
              "1|0|3|0;3|0|11|0;10|0|1|0");
    EXPECT_EQ(Rows(s.db(), "SELECT io_bank, assign, device_id, vendor_id, iom_chunk FROM "
                           "last_assigned_iom_chunks WHERE device_id <> -1 ORDER BY io_bank"),
              "0|2|7|3|A;1|0|8|3|B");
    // snapshot_chainer does not exist in the 1.3 form.
    EXPECT_FALSE(TableExists(s.db(), "snapshot_chainer"));
    EXPECT_EQ(IntegrityCheck(s.db()), "ok");
  }

  // The downgraded file, leftovers and six-column info included, goes up again.
  const std::string again = source + ".again.db";
  const std::string before_again = ko_test::ReadFileBytes(back);
  ASSERT_EQ(library.Convert(back, again, 2, 12), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(back) == before_again);
  StepSession s(again);
  // The info table loses recalled_scene_number again.
  EXPECT_EQ(Columns(s.db(), "info"),
            "id,application_type,schema_version_major,schema_version_minor,session_notes");
  EXPECT_EQ(Rows(s.db(), "SELECT id FROM routes ORDER BY id"), "1;3");
  // Group 1's route to the matrix is its one stored text again.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM internal_routes WHERE routes <> ''"), "1");
  // The count is the same 9 snapshot_chainer rows as the first upgrade.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_chainer"), "9");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

// 1.3 -> 2.5 has no road: 0, nothing run, no target written.
TEST(LegacySteps13, NoRoadBelow2_12) {
  BuiltLibrary library;
  const std::string source = Session_1_3();
  const std::string target = source + ".out.db";
  const std::string before = ko_test::ReadFileBytes(source);
  // Target minor 5 has no path from 1.3, so Convert returns 0 without creating the target file.
  EXPECT_EQ(library.Convert(source, target, 2, 5), 0);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == before);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
