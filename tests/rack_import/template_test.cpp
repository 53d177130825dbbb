// The 3.2 template checked against the tables, columns and row counts it
// must create, SQLite's own checks, and Python's hashlib and struct as
// independent readers of the digests and control blocks.
#include "fixtures/template_session.h"
#include "support/scratch.h"

#include "engine/presets/map_control_track_presets.h"
#include "engine/presets/mixer_controls_blob.h"
#include "rack_import/dbio/io_manager.h"
#include "rack_import/template_3_2/template_script.h"
#include "utilities/strings/base64.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

struct ExpectedTable {
  const char* name;
  const char* columns;  // in declared order, space-separated
  int rows;
};

// The test also requires sqlite_master to list no table outside this array, so adding a table to
// the template needs an entry here, with its columns in declared order.
const ExpectedTable kTables[] = {
    {"autosave_types", "id name", 4},
    {"chainer_scope", "id", 0},
    {"channel_recall_safe", "id", 0},
    {"clock_type", "id name", 5},
    {"cluster_type", "id name", 23},
    {"config_info", "track_type num_tracks", 22},
    {"cue_alternate_modes", "id name", 4},
    {"delay_units", "id name", 4},
    {"device_channel_type", "id name", 2},
    {"device_gender", "id name", 5},
    {"device_name", "mac gender name", 0},
    {"dst_routing_type", "id name", 8},
    {"factory_presets", "id name preset", 0},
    {"functions", "id name", 0},
    {"info", "id application_type schema_version_major schema_version_minor session_notes", 1},
    {"input_meter", "id name", 2},
    {"internal_routes", "id hash ref_count routes", 1},
    {"io_banks", "id name", 3},
    {"iobox_emulation_mode", "id name", 5},
    {"iom_chunks", "id ref_count device_id vendor_id iom_chunk", 1},
    {"meter_behavior", "id name", 2},
    {"meter_scales", "id name", 2},
    {"mixer_settings_aux_busses", "id name", 2},
    {"mixer_settings_bus_modes", "id name", 2},
    {"mixer_settings_channels", "id name", 4},
    {"mixer_settings_delay_group_scheme", "id name", 4},
    {"mixer_settings_load_session_opt", "id name", 5},
    {"mixer_settings_mtx_busses", "id name", 2},
    {"mute_modes", "id name", 3},
    {"output_meter_value", "id name", 2},
    {"password", "password", 1},
    {"plug_scope", "id", 0},
    {"plugin_preset", "id hash ref_count preset", 32},
    {"recall_safe_chainer_param", "id track_type track_type_index section_type section_index channel_index control_id", 0},
    {"recall_safe_fields", "id", 0},
    {"recall_safe_presets", "id", 0},
    {"recall_safe_routing", "id src_track_type src_track_type_index dst_track_type dst_track_type_index", 0},
    {"recovery_type", "id name", 3},
    {"sample_rates", "id name", 6},
    {"session_template_path", "path", 0},
    {"setup_type", "id name", 3},
    {"snapshot", "id number name note info tempo", 2},
    {"snapshot_hot_plugins", "id snapshot_id hp_1_plug_id hp_2_plug_id hp_3_plug_id hp_4_plug_id hp_5_plug_id hp_6_plug_id hp_7_plug_id hp_8_plug_id hp_9_plug_id hp_10_plug_id hp_11_plug_id hp_12_plug_id", 1},
    {"snapshot_iom", "id snapshot_id iom_chunk_id io_bank io_slot", 16},
    {"solo_modes", "id name", 4},
    {"sr_preference", "id name", 3},
    {"src_routing_type", "id name", 3},
    {"surface_data", "id driver_id driver_version mapper_id data", 0},
    {"ui_settings", "input_meter display_overview_input meter_behaviour meter_scales dbu_calibration_value output_meter_channels output_meter_groups output_meter_aux output_meter_masters display_delay_unit speed_of_sound clip_threshold clip_hold peak_hold", 1},
    {"user_presets", "id name preset", 0},
    {"assignable_keys", "id key function_id", 0},
    {"chainer", "id name cluster_type cluster_type_index num_inputs num_outputs input_stem_format output_stem_format", 156},
    {"clock_source_master", "id clock_type mac", 1},
    {"device", "id device_gender mac io_bank assign version description in_channel_count out_channel_count max_in_channel_count max_out_channel_count is_exclusive owner_uuid ownership_state is_orphan is_share_preamp", 0},
    {"device_channel_info", "id channel_type channel_index major_type minor_type name phantom headphone pad gain", 0},
    {"device_daw", "id hostname", 0},
    {"device_iobox", "id boot_version device_id vendor_id emulation_mode midi_capable assigned_to_midi", 0},
    {"talk_back_specific_data", "chainer_id preset", 0},
    {"hot_snapshots", "id snapshot_id", 8},
    {"main_daw", "id daw_id", 0},
    {"mixer_settings", "bus_mode mixer_channel_count delay_group_scheme use_plgs_delay_comp lock_plug lock_route lock_surface lock_password lock_snapshots lock_remote lock_inventory load_session_opt load_fullscreen load_separate sample_rate processing_buffer_size recovery_type aux_busses_count autosave_interval mtx_busses_count autosave_type gantry_channels daw_channels user_sample_rate solo_mode mute_mode sample_rate_preference cue_alt_mode cue_alt_track_type cue_alt_track_index save_thread_resolution", 1},
    {"plug", "id chainer_id slot plugin_name plugin_id disabled recall_safe side_chain hot_plugin vendor_name plug_role ignore_latency", 156},
    {"plug_sidechain", "id plug_id AsgnType ControlType TrackType TrackHandle SectionType SectionIndex ChannelIndex controlID", 0},
    {"recalled_snapshot", "number", 1},
    {"routes", "id src_cluster_type src_cluster_type_index src_section_type src_section_index src_channel_index src_control_id src_asgn_type dst_cluster_type dst_cluster_type_index dst_section_type dst_section_index dst_channel_index dst_control_id dst_asgn_type status", 0},
    {"scope_chainer_param", "id snapshot_id track_type track_type_index section_type section_index channel_index control_id", 0},
    {"scope_routing", "id snapshot_id src_track_type src_track_type_index dst_track_type dst_track_type_index", 0},
    {"snapshot_chainer", "id chainer_id snapshot_id name internal_routes_id preset_name", 312},
    {"snapshot_plugin", "id plug_id preset_id snapshot_id setup_type_id bypass mute docked fw_posx fw_posy fw_always_on_top", 312},
    {"snapshot_floating_window", "id plug_id snapshot_id posx posy always_on_top", 0},
    {"hot_plug", "number plug_id", 0},
};

class Db {
 public:
  // Opens read-write without SQLITE_OPEN_CREATE, so it works only on a session that SetUp or the
  // test has already built.
  explicit Db(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~Db() { sqlite3_close_v2(db_); }
  // Each column is read back as text, with SQL NULL shown as the string "NULL". A statement that
  // fails to prepare records a non-fatal gtest failure and yields no rows, so the calling test
  // keeps running.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  std::string One(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
  }
  // Gives sqlite3_exec the raw handle for statements whose result code matters, as in the trigger
  // test.
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    path_ = dir_ + "/template.session";
    // false builds the unstamped template; the info test shows this leaves it reading 3.1.
    ASSERT_TRUE(ko_test::CreateTemplateSession(path_, false));
  }
  std::string dir_;
  std::string path_;
};

TEST_F(TemplateTest, TablesColumnsAndRowCountsAreThoseOfTheSchema) {
  Db db(path_);
  std::set<std::string> expected_names;
  for (const ExpectedTable& table : kTables) {
    expected_names.insert(table.name);
    std::string columns;
    // Column 1 of a table_info row is the column name, and the rows come in declared order.
    for (const auto& row : db.Rows(std::string("PRAGMA table_info('") + table.name + "')"))
      columns += (columns.empty() ? "" : " ") + row[1];
    EXPECT_EQ(columns, table.columns) << table.name;
    // The name is written as a quoted string, which SQLite also accepts as a table name here.
    EXPECT_EQ(db.One(std::string("SELECT COUNT(*) FROM '") + table.name + "'"),
              std::to_string(table.rows))
        << table.name;
  }
  std::set<std::string> actual;
  for (const auto& row : db.Rows("SELECT name FROM sqlite_master WHERE type = 'table'"))
    actual.insert(row[0]);
  EXPECT_EQ(actual, expected_names);
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), "3");
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), "9");
  EXPECT_EQ(db.One("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                   "WHERE type = 'trigger' AND name LIKE 'updae%' ORDER BY name)"),
            "updae_snapshot_iom_trigger updae_snapshot_plugin_trigger");
  // Concatenating the three counts gives "000" only when every view is empty.
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM view_daw") + db.One("SELECT COUNT(*) FROM view_iobox") +
                db.One("SELECT COUNT(*) FROM view_tss"),
            "000");
}

TEST_F(TemplateTest, IntegrityAndForeignKeysAreClean) {
  Db db(path_);
  EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
  // foreign_key_check returns one row per violation, so no rows means none.
  EXPECT_TRUE(db.Rows("PRAGMA foreign_key_check").empty());
}

TEST_F(TemplateTest, InfoReadsThreePointOneUntilStamped) {
  Db db(path_);
  EXPECT_EQ(db.Rows("SELECT application_type, schema_version_major, schema_version_minor FROM info")[0],
            (std::vector<std::string>{"com.korvo.mixer.TCTS", "3", "1"}));
  const std::string stamped = dir_ + "/stamped.session";
  // true stamps the copy, which changes the application type and raises the minor version from 1
  // to 2.
  ASSERT_TRUE(ko_test::CreateTemplateSession(stamped, true));
  Db other(stamped);
  EXPECT_EQ(other.Rows("SELECT application_type, schema_version_major, schema_version_minor FROM info")[0],
            (std::vector<std::string>{"com.korvo.mixer.orca", "3", "2"}));
}

TEST_F(TemplateTest, ReferenceCountsEndAtWrittenCountPlusReferences) {
  Db db(path_);
  // 624 is two for each of the 312 snapshot_chainer rows, and iom_chunks -1 holds 16, one per
  // snapshot_iom row.
  EXPECT_EQ(db.One("SELECT ref_count FROM internal_routes WHERE id = 0"), "624");
  EXPECT_EQ(db.One("SELECT ref_count FROM iom_chunks WHERE id = -1"), "16");
  // The final check derives these: preset 0 has 216 references (60 live rows of plugs 4 to 63 plus
  // all 156 snapshot -2 rows), so 432. Preset 1 has plugs 0 to 3, so 8, and preset 13 has plugs
  // 136 to 138, so 6.
  const std::map<int, int> expected = {{0, 432}, {1, 8}, {2, 32}, {3, 32}, {4, 64}, {13, 6},
                                       {14, 2},  {31, 0}};
  for (const auto& [id, count] : expected)
    EXPECT_EQ(db.One("SELECT ref_count FROM plugin_preset WHERE id = " + std::to_string(id)),
              std::to_string(count))
        << id;
  // These are the eight mute-group presets 5 to 12 and the sixteen latency-group presets 15 to 30,
  // each referenced once: 8 + 16 = 24 rows holding 2.
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM plugin_preset WHERE (id BETWEEN 5 AND 12 OR id BETWEEN 15 AND 30)"
                   " AND ref_count = 2"),
            "24");
  // Every reference count equals what refers to it, plus what was written.
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM plugin_preset p WHERE ref_count != 2 * "
                   "(SELECT COUNT(*) FROM snapshot_plugin s WHERE s.preset_id = p.id)"),
            "0");
}

TEST_F(TemplateTest, ChainersSnapshotNamesAndPresetsFollowTheirClusters) {
  Db db(path_);
  // (cluster_type, count, first index, last index, ins, outs, formats)
  EXPECT_EQ(db.One("SELECT group_concat(x, ';') FROM (SELECT cluster_type || ':' || COUNT(*) || ':' || "
                   "MIN(cluster_type_index) || '-' || MAX(cluster_type_index) AS x FROM chainer "
                   "GROUP BY cluster_type ORDER BY cluster_type)"),
            "0:64:0-63;11:16:0-15;12:16:0-15;13:8:0-7;18:32:0-31;19:3:0-2;20:1:0-0;21:16:0-15");
  // The chainer groups total 64+16+16+8+32+3+1+16 = 156, matching the chainer and plug row counts.
  // The sampled ids are the first of several groups.
  EXPECT_EQ(db.One("SELECT group_concat(num_inputs || ',' || num_outputs || ',' || input_stem_format || ',' "
                   "|| output_stem_format, ' ') FROM chainer WHERE id IN (0, 4, 64, 80, 96, 128, 136, 139, 140)"),
            "1,1,100,100 -1,-1,-1,-1 0,8,0,0 0,1,0,0 0,1,0,0 0,0,0,0 0,1,0,0 0,1,0,0 0,0,0,0");
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM plug WHERE id = chainer_id AND slot = -1 AND plugin_id = ''"),
            "156");
  const std::map<int, std::string> names = {
      {0, "Rack 1"},  {3, "Rack 4"},         {4, ""},         {64, ""},           {80, "Link 1"},
      {95, "Link 16"}, {96, "EXT Insert 1"}, {127, "EXT Insert 32"}, {128, "MuteGp:0"},
      {135, "MuteGp:7"}, {136, "AutoMix 1"}, {139, ""},       {140, "Latency Group 1"},
      {155, "Latency Group 16"}};
  for (const auto& [chainer, name] : names) {
    // Each chainer c owns two snapshot_chainer rows: id 2c+1 in snapshot -1 carries its name, and
    // id 2c in snapshot -2 has an empty name. For example, chainer 80 gives row 161 "Link 1" and
    // row 160 "".
    EXPECT_EQ(db.One("SELECT name FROM snapshot_chainer WHERE id = " + std::to_string(2 * chainer + 1) +
                     " AND chainer_id = " + std::to_string(chainer) + " AND snapshot_id = -1"),
              name);
    EXPECT_EQ(db.One("SELECT name FROM snapshot_chainer WHERE id = " + std::to_string(2 * chainer) +
                     " AND snapshot_id = -2"),
              "");
  }
  const std::map<int, int> live_presets = {{0, 1},   {3, 1},    {4, 0},    {63, 0},  {64, 2},  {80, 3},
                                           {96, 4},  {128, 5},  {135, 12}, {136, 13}, {138, 13},
                                           {139, 14}, {140, 15}, {155, 30}};
  for (const auto& [plug, preset] : live_presets)
    EXPECT_EQ(db.One("SELECT preset_id FROM snapshot_plugin WHERE id = " + std::to_string(2 * plug + 1)),
              std::to_string(preset))
        << plug;
  // Every snapshot -2 row is the same default: preset 0, docked, with both window positions at
  // -9999.
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM snapshot_plugin WHERE snapshot_id = -2 AND preset_id = 0 AND "
                   "setup_type_id = -1 AND docked = 1 AND fw_posx = -9999 AND fw_posy = -9999 AND "
                   "fw_always_on_top = 0 AND bypass = 0 AND mute = 0"),
            "156");
}

TEST_F(TemplateTest, ChannelPresetsHoldTheirParametersLineByLine) {
  Db db(path_);
  const std::string reset = db.One("SELECT preset FROM plugin_preset WHERE id = 1");
  EXPECT_EQ(reset.find("<PresetChunkXMLTree version=\"2\"><Preset Name=\"Reset\" GenericType=\"MCAT\">"), 0u);
  EXPECT_NE(reset.find("<PluginSubComp>MCTC</PluginSubComp>"), std::string::npos);
  EXPECT_NE(reset.find("<PresetData Setup=\"SETUP_A\" SetupName=\"Reset\">"), std::string::npos);
  EXPECT_NE(reset.find("<selected_slot index=\"-1\"></selected_slot>"), std::string::npos);
  const std::string outputs = db.One("SELECT preset FROM plugin_preset WHERE id = 2");
  EXPECT_EQ(outputs.find("selected_slot"), std::string::npos);

  // The parameters of SETUP_A: 17 lines (10, fifteen of 9, 5), 150 values.
  for (const std::string* text : {&reset, &outputs}) {
    // 29 is the length of the opening Parameters tag, so begin points at the first value.
    const size_t begin = text->find("<Parameters Type=\"RealWorld\">") + 29;
    const std::string parameters = text->substr(begin, text->find("</Parameters>") - begin);
    std::vector<std::vector<std::string>> lines(1);
    std::string token;
    // Each space or newline ends a token, and each newline also starts a new line. The appended
    // newline flushes the last token, which leaves one empty line at the end for pop_back to drop.
    // Adjacent separators yield empty tokens, which the counts below would catch.
    for (char c : parameters + "\n") {
      if (c == ' ' || c == '\n') {
        lines.back().push_back(token);
        token.clear();
        if (c == '\n') lines.emplace_back();
      } else {
        token += c;
      }
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines.front().size(), 10u);
    EXPECT_EQ(lines.back().size(), 5u);
    std::vector<std::string> values;
    for (const auto& line : lines) values.insert(values.end(), line.begin(), line.end());
    // 10 + 15 × 9 + 5 = 150 values.
    ASSERT_EQ(values.size(), 150u);
    EXPECT_EQ(values[105], "1");
    // Value 64 is the one place where the reset and outputs presets differ among those checked.
    EXPECT_EQ(values[64], text == &reset ? "0" : "1");
    EXPECT_EQ(values[129], "0");
    EXPECT_EQ(values[1], "*");
  }
}

// Every preset and routes digest, every control block header and size, as
// Python reads them from the file.
TEST_F(TemplateTest, DigestsAndControlBlocksAgreeWithPython) {
  const std::string script = dir_ + "/check.py";
  // The script checks each preset and routes row's SHA3-256 hex digest against its hash column.
  // For every version-3 preset, it requires a first base64 line of 4 characters and interior lines
  // of 76, then checks the decoded size by preset name and the first four little-endian int32
  // values. Mute groups take index rid − 5 (ids 5 to 12 give 0 to 7), and latency groups take rid
  // − 15. Any mismatch goes into bad, which is printed.
  std::ofstream(script) << R"PY(
import base64, hashlib, re, sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
bad = []
for table, column in (("plugin_preset", "preset"), ("internal_routes", "routes")):
    for rid, digest, text in db.execute("SELECT id, hash, %s FROM %s" % (column, table)):
        if hashlib.sha3_256(text.encode()).hexdigest() != digest:
            bad.append("%s %d digest" % (table, rid))
blocks = 0
for rid, text in db.execute("SELECT id, preset FROM plugin_preset WHERE preset LIKE '%version=\"3\"%'"):
    name = re.search(r'Name="(\w+)"', text).group(1)
    b64 = re.search(r"<Mixer_Controls>(.*)</Mixer_Controls>", text, re.S).group(1)
    lines = b64.split("\n")
    if len(lines[0]) != 4 or any(len(l) != 76 for l in lines[1:-1]):
        bad.append("%d line layout" % rid)
    blob = base64.b64decode(b64.replace("\n", ""))
    size = {"MuteGroup": 492, "LatencyGroup": 2952, "SpecialMuteGroup": 492}[name]
    kind, index = {"MuteGroup": (13, rid - 5), "LatencyGroup": (21, rid - 15), "SpecialMuteGroup": (16, 2)}[name]
    if len(blob) != size or struct.unpack_from("<4i", blob, 0) != (32, 0, kind, index):
        bad.append("%d block" % rid)
    blocks += 1
print("blocks=%d bad=%s" % (blocks, bad))
)PY";
  // Both paths are wrapped in single quotes for the shell; pclose returning 0 means python3 exited
  // normally with status 0.
  FILE* pipe = popen(("python3 '" + script + "' '" + path_ + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096] = {};
  std::string output;
  while (fgets(line, sizeof line, pipe)) output += line;
  EXPECT_EQ(pclose(pipe), 0);
  // 25 blocks are the eight mute groups, the sixteen latency groups and the one special mute
  // group, id 31.
  EXPECT_EQ(output, "blocks=25 bad=[]\n");
}

// The control blocks walk cleanly in the 3.2 form the later steps read.
TEST_F(TemplateTest, ControlBlocksWalkAsThreePointTwoRecords) {
  Db db(path_);
  // Ids 5 to 31 without 13 and 14 are exactly the 25 control-block presets the Python check
  // counts.
  for (const auto& row : db.Rows("SELECT id, preset FROM plugin_preset WHERE id BETWEEN 5 AND 31 AND id NOT IN (13, 14)")) {
    const std::string& text = row[1];
    // 16 is the length of the opening Mixer_Controls tag.
    const size_t begin = text.find("<Mixer_Controls>") + 16;
    std::vector<unsigned char> bytes;
    koKorvoV13_3_0_349::WCBase64::Decode(text.substr(begin, text.find("</Mixer_Controls>") - begin), bytes);
    std::vector<uint8_t> blob(bytes.begin(), bytes.end());
    int controls = 0;
    // The callback counts the entries and returns whether each entry's header id equals its value
    // id; the walk as a whole must return true.
    EXPECT_TRUE(PresetConverter::WalkMixerControls(
        blob, PresetConverter::MixerControlsForm::k3_2, true,
        [&](const PresetConverter::MixerControlEntry& entry) {
          ++controls;
          return entry.header_id == entry.value_id;
        }))
        << row[0];
    const int id = std::stoi(row[0]);
    // Latency groups (15 to 30) hold six controls, while mute groups and id 31 hold one each.
    EXPECT_EQ(controls, id >= 15 && id <= 30 ? 6 : 1) << id;
  }
}

// The 3.2 control-track reader that step 3.3 pairs with the 3.3 form accepts
// every template group preset.
TEST_F(TemplateTest, ControlPresetsLoadWithTheThreePointTwoReader) {
  Db db(path_);
  int loaded = 0;
  for (const auto& row : db.Rows("SELECT id, preset FROM plugin_preset WHERE preset LIKE '%version=\"3\"%'")) {
    const int id = std::stoi(row[0]);
    // The type follows the same split as the Python kinds: ids up to 12 are 13, up to 30 are 21,
    // and id 31 is 16.
    const int32_t type = id <= 12 ? 13 : id <= 30 ? 21 : 16;
    PresetConverter::WCPresetControlTrack_3_2 preset(type);
    EXPECT_EQ(preset.LoadFromXML(row[1]), 0) << id;
    ++loaded;
  }
  EXPECT_EQ(loaded, 25);
}

TEST_F(TemplateTest, TriggersCountAndSweepReferences) {
  Db db(path_);
  // The first update of any snapshot_plugin row sweeps the unused preset 31.
  ASSERT_EQ(sqlite3_exec(db.get(), "UPDATE snapshot_plugin SET bypass = 0 WHERE id = 1", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Preset 31 has a reference count of 0, so the update trigger deletes its row.
  EXPECT_EQ(db.One("SELECT COUNT(*) FROM plugin_preset WHERE id = 31"), "0");
  // Input chainers 0 to 3 lose their live rows; their preset stays at 4.
  ASSERT_EQ(sqlite3_exec(db.get(), "DELETE FROM snapshot_plugin WHERE id IN (1, 3, 5, 7)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Preset 1 started at 8; each of the four deleted live rows removed one, leaving 4.
  EXPECT_EQ(db.One("SELECT ref_count FROM plugin_preset WHERE id = 1"), "4");
  // The template must reject this row.
  EXPECT_NE(sqlite3_exec(db.get(), "INSERT INTO main_daw (id, daw_id) VALUES (1, 0)", nullptr, nullptr, nullptr),
            SQLITE_OK);
}

TEST(TemplateScript, IsOneTextEndingInACommentedCommit) {
  const std::string& script = TCPRD9i::MixerSessionTemplateScript();
  EXPECT_EQ(script.find("PRAGMA foreign_keys = ON;\nPRAGMA locking_mode = EXCLUSIVE;\n--BEGIN TRANSACTION;"), 0u);
  EXPECT_EQ(script.substr(script.size() - 10), "--COMMIT;\n");
  // sqlite3_complete is true only when the text ends with a complete SQL statement.
  EXPECT_TRUE(sqlite3_complete(script.c_str()));
  // Both calls return the same object, so the text is built once and kept.
  EXPECT_EQ(&script, &TCPRD9i::MixerSessionTemplateScript());
}

}  // namespace
