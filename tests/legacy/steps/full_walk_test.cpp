// Whole walks through the built library: a 1.3 session up to 2.18 and back
// down to 1.3, and a 2.0 session up to 2.18 and back down to 2.12, compared
// with what the session held before and with the direct road, and checked
// with SQLite's own integrity and foreign-key checks at every stop.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "legacy/legacy_session.h"
#include "legacy/steps/stored_assignments.h"
#include "step_session.h"
#include "support/scratch.h"

namespace {

using namespace legacy_steps_test;

// Tables a real session brings along that no step creates, which the 2.0
// fixture lacks (the 1.3 one has them): the DAW devices main_daw names and
// the plug-in presets the talk-back downgrade reads. snapshot_plugin also
// references plug, which both major steps rebuild.
const char kTablesOfEverySession[] =
    "CREATE TABLE device_daw ( id integer NOT NULL, name text NOT NULL, "
    "CONSTRAINT Pk_device_daw PRIMARY KEY ( id ) );"
    "CREATE TABLE plugin_preset ( id integer NOT NULL, hash varchar(32) NOT NULL, "
    "ref_count integer NOT NULL, preset text NOT NULL, "
    "CONSTRAINT Pk_plugin_preset PRIMARY KEY ( id ) );"
    "CREATE TABLE snapshot_plugin ( id integer NOT NULL, snapshot_id integer NOT NULL, "
    "plug_id integer NOT NULL, preset_id integer NOT NULL, "
    "CONSTRAINT Pk_snapshot_plugin PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE "
    "ON UPDATE CASCADE );"
    "INSERT INTO plugin_preset VALUES (1, 'h', 2, '<Preset/>');"
    "INSERT INTO snapshot_plugin VALUES (1, -1, 1, 1), (2, 0, 3, 1);";

// A side-chain feed from physical input 1 into slot 0 of the matrix chainer
// (3, 0), where plug 3 sits; it stays in routes below 2.18.
const char kSideChainRoute[] =
    "INSERT INTO routes (id, src_cluster_type, src_cluster_type_index, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type, status) VALUES (5, 10, 1, 5, 2, 1, 7, 1, 3, 0, 4, 0, -1, -1, "
    "1, 0);";

// Violations of the declared foreign keys of each table, "" when none; a
// key whose parent is missing or not unique fails the query itself.
std::string ForeignKeyViolations(sqlite3* db, std::initializer_list<const char*> tables) {
  std::string out;
  for (const char* t : tables) {
    const std::string rows = Rows(db, std::string("PRAGMA foreign_key_check(") + t + ")");
    if (!rows.empty()) out += std::string(t) + ": " + rows + "\n";
  }
  return out;
}

// Every table with its columns, and every index and trigger with its text.
const char kSchema[] =
    "SELECT m.type, m.name, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk "
    "FROM sqlite_master AS m LEFT JOIN pragma_table_info(m.name) AS c "
    "WHERE m.type = 'table' ORDER BY m.name, c.cid";
const char kIndexesAndTriggers[] =
    "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type != 'table' ORDER BY name";

const char kRoutesWithoutId[] =
    "SELECT status, src_cluster_type, src_cluster_type_index, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type FROM routes ORDER BY 2, 3, 9, 10";

std::string LiveRoutesText(sqlite3* db, int chainer_id) {
  return Rows(db, "SELECT ir.routes FROM internal_routes AS ir, snapshot_chainer AS sc "
                  "WHERE sc.snapshot_id = -1 AND sc.internal_routes_id = ir.id AND "
                  "sc.chainer_id = " + std::to_string(chainer_id));
}

TEST(LegacyFullWalk, From1_3To2_18AndBack) {
  BuiltLibrary library;
  const std::string source = ko_test::ScratchDir() + "/session_1_3.db";
  LoadFixture("legacy_session_1_3.sql", source);
  legacy_test::Exec(source, kSideChainRoute);
  const std::string source_bytes = ko_test::ReadFileBytes(source);
  const char* const kUnchanged[] = {"chainer", "cluster_type", "io_banks", "plug_note",
                                    "plugin_preset", "snapshot_plugin", "solo_modes",
                                    "mixer_settings_delay_comp"};

  const std::string up = source + ".2_18.db";
  ASSERT_EQ(library.Convert(source, up, 2, 18), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == source_bytes);
  {
    StepSession s(up);
    sqlite3* db = s.db();
    EXPECT_EQ(Rows(db, "SELECT schema_version_major, schema_version_minor FROM info"), "2|18");
    EXPECT_EQ(IntegrityCheck(db), "ok");
    EXPECT_EQ(ForeignKeyViolations(db, {"snapshot_chainer", "snapshot_iom", "plug", "plug_note",
                                        "snapshot_plugin", "plug_sidechain", "recalled_snapshot",
                                        "scope_chainer_param", "main_daw",
                                        "global_plugin_specific_data"}),
              "");
    EXPECT_EQ(Rows(db, "SELECT plug_id, AsgnType, ControlType, TrackType, TrackHandle, "
                       "SectionType, SectionIndex, ChannelIndex, controlID FROM plug_sidechain"),
              "3|1|1|10|1|5|2|1|7");
    EXPECT_EQ(Rows(db, "SELECT id FROM routes ORDER BY id"), "1;3");
    EXPECT_EQ(Rows(db, "SELECT id, name FROM cue_alternate_modes WHERE name = 'PostPan' ORDER BY id"),
              "3|PostPan;4|PostPan");
    // Each chainer's stored text keeps its ref_count true to its users.
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM internal_routes AS ir WHERE ref_count != "
                       "(SELECT count(*) FROM snapshot_chainer WHERE internal_routes_id = ir.id)"),
              "0");
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM iom_chunks AS c WHERE ref_count != "
                       "(SELECT count(*) FROM snapshot_iom WHERE iom_chunk_id = c.id)"),
              "0");
  }

  const std::string up_bytes = ko_test::ReadFileBytes(up);
  const std::string back = source + ".back.db";
  ASSERT_EQ(library.Convert(up, back, 1, 3), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(up) == up_bytes);
  StepSession original(source);
  StepSession s(back);
  sqlite3* db = s.db();
  EXPECT_EQ(Rows(db, "SELECT application_type, schema_version_major, schema_version_minor, "
                     "session_notes, recalled_scene_number FROM info"),
            "com.korvo.mixer.orca|1|3|one-three|-1");
  EXPECT_EQ(IntegrityCheck(db), "ok");
  EXPECT_EQ(ForeignKeyViolations(db, {"snapshot", "plug", "plug_note", "snapshot_plugin",
                                      "last_assigned_iom_chunks", "chainer"}),
            "");

  for (const char* t : kUnchanged)
    EXPECT_EQ(Rows(db, std::string("SELECT * FROM ") + t), Rows(original.db(), std::string("SELECT * FROM ") + t))
        << t;
  // 'None' (-1) went up as delay-group scheme 1 and comes back as 1; the
  // recall-safe tables start over empty.
  EXPECT_EQ(Rows(db, "SELECT * FROM mixer_settings"),
            "1|48|1|1|0|1|0|2|1|0|48000|128|1|8|10|4|1|32|16|96000|1|0");
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM recall_safe_fields"), "0");
  EXPECT_EQ(Rows(db, "SELECT * FROM snapshot ORDER BY id"),
            "-1|-1|Live|||NULL;0|0|Verse|v|i|NULL;1|1|Chorus|c||NULL");
  // The 2.18 -> 2.17 step leaves the side-chain mark on the plug fed by the
  // side-chain route (3) only, and 2.12 -> 1.3 clears every recall-safe
  // mark; the rest of each plug comes back.
  EXPECT_EQ(Rows(db, "SELECT * FROM plug ORDER BY id"),
            "1|0|0|EQ|1001|0|0|false|4|Korvo;2|0|1|Comp|1002|1|0|false|-1|Other;"
            "3|2|0|Delay|1003|0|1|false|7|NULL");
  // Every route, the internal one and the side-chain feed included, is
  // there once more, under new ids where it was taken out on the way.
  EXPECT_EQ(Rows(db, kRoutesWithoutId), Rows(original.db(), kRoutesWithoutId));
  EXPECT_EQ(Rows(db, "SELECT * FROM last_assigned_iom_chunks WHERE device_id != -1 ORDER BY io_bank"),
            Rows(original.db(), "SELECT * FROM last_assigned_iom_chunks ORDER BY io_bank"));
  // Beside the tables the 1.3 form keeps, only those the downgrade leaves
  // behind on purpose remain; the rebuilt tables have their 1.3 columns.
  const std::string kTableNames = "SELECT name FROM sqlite_master WHERE type = 'table'";
  EXPECT_EQ(Rows(db, kTableNames + " AND name NOT IN ('cue_alternate_modes', 'internal_routes', "
                                   "'recalled_snapshot') ORDER BY name"),
            Rows(original.db(), kTableNames + " ORDER BY name"));
  for (const char* t : {"plug", "snapshot", "mixer_settings", "last_assigned_iom_chunks", "routes",
                        "chainer"}) {
    const std::string columns = std::string("SELECT * FROM pragma_table_info('") + t + "')";
    EXPECT_EQ(Rows(db, columns), Rows(original.db(), columns)) << t;
  }
}

// A 2.0 session with a talk-back chainer whose one assignment feeds group 2,
// and the side-chain feed.
std::string Session_2_0() {
  const std::string path = ko_test::ScratchDir() + "/session_2_0.db";
  LoadFixture("legacy_session_2_0.sql", path);
  legacy_test::Exec(
      path,
      std::string(kTablesOfEverySession) + kSideChainRoute +
          "CREATE TABLE cue_alternate_modes ( id integer NOT NULL, name text NOT NULL, "
          "CONSTRAINT Pk_cue_alternate_modes PRIMARY KEY ( id ) );"
          "INSERT INTO cue_alternate_modes VALUES (0, 'Input'), (1, 'PreFader'), "
          "(2, 'PostFader'), (3, 'PostPan');"
          "INSERT INTO cluster_type VALUES (8, 'TalkBack');"
          "INSERT INTO chainer VALUES (4, 'TB', 8, 0, 1);"
          "INSERT INTO routes (id, src_cluster_type, src_cluster_type_index, src_section_type, "
          "src_section_index, src_channel_index, src_control_id, src_asgn_type, "
          "dst_cluster_type, dst_cluster_type_index, dst_section_type, dst_section_index, "
          "dst_channel_index, dst_control_id, dst_asgn_type, status) "
          "VALUES (4, 8, 0, 7, -1, -1, 2, 1, 1, 1, 0, -1, -1, -1, 0, 0);");
  return path;
}

// Elements of every stored text that come from or go to a talk-back chainer.
int TalkBackElements(sqlite3* db) {
  int found = 0;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT routes FROM internal_routes WHERE routes != ''", -1, &stmt,
                     nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                           sqlite3_column_bytes(stmt, 0));
    for (const auto& a : mixer_session::read_assignment_list(text))
      if (a.source.control.track.track_type == 8 || a.destination.control.track.track_type == 8)
        ++found;
  }
  sqlite3_finalize(stmt);
  return found;
}

// 2.0 -> 2.18 -> 2.12 gives the session that 2.0 -> 2.12 gives, but for what
// the talk-back and side-chain steps change on purpose.
TEST(LegacyFullWalk, From2_0To2_18AndBackTo2_12) {
  BuiltLibrary library;
  const std::string source = Session_2_0();
  const std::string source_bytes = ko_test::ReadFileBytes(source);
  const std::string direct = source + ".direct.db";
  const std::string up = source + ".2_18.db";
  const std::string down = source + ".2_12.db";
  ASSERT_EQ(library.Convert(source, direct, 2, 12), 1);
  ASSERT_EQ(library.Convert(source, up, 2, 18), 1);
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == source_bytes);
  {
    StepSession s(up);
    sqlite3* db = s.db();
    EXPECT_EQ(Rows(db, "SELECT schema_version_major, schema_version_minor FROM info"), "2|18");
    EXPECT_EQ(IntegrityCheck(db), "ok");
    EXPECT_EQ(ForeignKeyViolations(db, {"snapshot_chainer", "snapshot_iom", "plug",
                                        "snapshot_plugin", "plug_sidechain", "recalled_snapshot",
                                        "main_daw", "global_plugin_specific_data",
                                        "recall_safe_chainer_param", "recall_safe_routing",
                                        "scope_routing", "chainer"}),
              "");
    EXPECT_EQ(Rows(db, "SELECT plug_id, TrackType, TrackHandle FROM plug_sidechain"), "3|10|1");
    // Group 2 (parameter 381) is the one receiver; the Main default is off.
    const std::string preset = Rows(db, "SELECT chainer_id || ':' || preset FROM global_plugin_specific_data");
    EXPECT_EQ(preset.rfind("4:<TB_Presets>\n", 0), 0u) << preset;
    EXPECT_NE(preset.find("<Param ID=\"381\" State=\"1\"/>"), std::string::npos) << preset;
    EXPECT_NE(preset.find("<Param ID=\"396\" State=\"0\"/>"), std::string::npos) << preset;
    EXPECT_EQ(preset.find("State=\"1\""), preset.rfind("State=\"1\"")) << preset;
    EXPECT_EQ(TalkBackElements(db), 0);
    EXPECT_EQ(LiveRoutesText(db, 4), "");
    EXPECT_EQ(LiveRoutesText(db, 1), "");
    EXPECT_EQ(Rows(db, kRefCountsOff), "0");
  }

  ASSERT_EQ(library.Convert(up, down, 2, 12), 1);
  StepSession d(direct);
  StepSession s(down);
  sqlite3* db = s.db();
  EXPECT_EQ(Rows(db, "SELECT schema_version_major, schema_version_minor FROM info"), "2|12");
  EXPECT_EQ(IntegrityCheck(db), "ok");
  EXPECT_EQ(ForeignKeyViolations(db, {"snapshot_chainer", "snapshot_iom", "plug", "snapshot_plugin",
                                      "recalled_snapshot", "chainer"}),
            "");
  EXPECT_EQ(Rows(db, kSchema), Rows(d.db(), kSchema));
  EXPECT_EQ(Rows(db, kIndexesAndTriggers), Rows(d.db(), kIndexesAndTriggers));

  const std::string kTables =
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('info', "
      "'internal_routes', 'snapshot_chainer', 'plug', 'routes') ORDER BY name";
  for (const std::string& t : [&] {
         std::vector<std::string> names;
         std::string all = Rows(d.db(), kTables);
         for (size_t at = 0; at < all.size();) {
           const size_t end = all.find(';', at);
           names.push_back(all.substr(at, end == std::string::npos ? end : end - at));
           at = end == std::string::npos ? all.size() : end + 1;
         }
         return names;
       }()) {
    const std::string all_rows = "SELECT * FROM " + t + " ORDER BY 1";
    EXPECT_EQ(Rows(db, all_rows), Rows(d.db(), all_rows)) << t;
  }
  const char kSnapshotChainers[] =
      "SELECT id, chainer_id, snapshot_id, name FROM snapshot_chainer ORDER BY id";
  EXPECT_EQ(Rows(db, kSnapshotChainers), Rows(d.db(), kSnapshotChainers));
  EXPECT_EQ(Rows(db, kRoutesWithoutId), Rows(d.db(), kRoutesWithoutId));
  const char kPlugsButSideChain[] =
      "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, hot_plugin, "
      "vendor_name, plug_role, ignore_latency FROM plug ORDER BY id";
  EXPECT_EQ(Rows(db, kPlugsButSideChain), Rows(d.db(), kPlugsButSideChain));
  // Plug 3 still has the side-chain feed, back in routes.
  EXPECT_EQ(Rows(db, "SELECT id FROM plug WHERE side_chain != 0"), "3");

  // Group 2 receives the talk-back assignment again, in the very text the
  // direct road gave it; the other chainers keep theirs, and the talk-back
  // chainer's own routing now lives only in its preset, gone with 2.17.
  for (int chainer : {0, 1, 2, 3})
    EXPECT_EQ(LiveRoutesText(db, chainer), LiveRoutesText(d.db(), chainer)) << chainer;
  EXPECT_NE(LiveRoutesText(d.db(), 4), "");
  EXPECT_EQ(LiveRoutesText(db, 4), "");
  EXPECT_EQ(Rows(db, kRefCountsOff), "0");
}

}  // namespace
