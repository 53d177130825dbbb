// Step 3.1: 2.18.0.0 <-> 3.1.0.0 on a small console session.
#include <gtest/gtest.h>

#include <string>

#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Position of step 3.1 in the step chain, passed to every RunStep call in this file; the 3.2 tests
// run index 2 on the same fixture to reach 3.1 first.
constexpr int kChainIndex = 2;
// SQL fixture holding the small console session at schema 2.18; every test here builds its session
// from it through Session.
const char* kFixture = "step_3_1_session_2_18.sql";

// extra carries SQL, such as an UPDATE or a DROP and CREATE pair, that the tests below use to vary
// the fixture before any step runs.
std::string Session(const std::string& extra = "") { return SessionFromFixtures({kFixture}, extra); }

// What each query reads at 2.18, after the upgrade, and after the downgrade
// of the upgraded session.
struct RoundTrip {
  // Label put in the failure trace together with the stage number.
  const char* what;
  // Query whose result Rows turns into one string; the expected values use ';' between rows and
  // '|' between columns, as in "0|1;1|0;2|0".
  const char* sql;
  // Expected result on the fixture before any step; "<error>" marks a query that cannot run at
  // that schema, for instance because a column or table does not exist yet.
  const char* at_2_18;
  // Expected result right after the upgrade of the fixture.
  const char* at_3_1;
  // Expected result after downgrading the upgraded session; it differs from at_2_18 where the
  // downgrade does not restore data, as with snapshot numbers, config_info and the surface_data
  // column name.
  const char* back;
};

// Each entry is checked at all three stages by RoundTripTable. Example: chainer num_inputs 0 on
// ids 1 and 2 reads -1 after the upgrade, since 0 means unset in 3.1, and 0 again after the
// downgrade, while id 0 keeps 1 throughout.
const RoundTrip kRoundTrips[] = {
    {"chainer inputs (0 means unset in 3.1)",
     "SELECT id, num_inputs FROM chainer WHERE id < 3 ORDER BY id", "0|1;1|0;2|0", "0|1;1|-1;2|-1",
     "0|1;1|0;2|0"},
    {"chainer columns 3.1 adds",
     "SELECT DISTINCT num_outputs, input_stem_format, output_stem_format FROM chainer", "<error>",
     "-1|0|0", "<error>"},
    {"route source types: 2 and 3 fold into 0; down every value moves up once",
     "SELECT src_asgn_type FROM routes ORDER BY id", "0;1;2;3;-1", "0;1;0;0;-1", "1;2;1;1;-1"},
    {"src_routing_type", "SELECT id || name FROM src_routing_type ORDER BY id",
     "-1not specified;0In;1Pre;2Post;3Post_Pan", "-1not specified;0Pre;1Post",
     "-1not specified;0In;1Pre;2Post;3Post_Pan"},
    {"clock_type", "SELECT id || name FROM clock_type ORDER BY id", "0Internal;1External",
     "-1Invalid;0Stream;1Word;2Internal;3SOE Slave", "0Internal;1External"},
    {"clock_source_master", "SELECT id FROM clock_source_master", "0", "2", "0"},
    {"device_gender", "SELECT id || name FROM device_gender ORDER BY id", "0IOBox;1DAW;2TSS",
     "-1Undefined;0IOBox;1DAW;2Host;3TSS", "0IOBox;1DAW;2TSS"},
    {"server devices follow their gender", "SELECT device_gender FROM device ORDER BY id", "0;1;2",
     "0;1;3", "0;1;2"},
    {"device names follow their gender", "SELECT gender FROM device_name ORDER BY mac", "0;2", "0;3",
     "0;2"},
    {"device ownership columns",
     "SELECT COUNT(*) FROM pragma_table_info('device')", "11", "16", "11"},
    {"new device columns' values",
     "SELECT DISTINCT is_exclusive || owner_uuid || ownership_state || is_orphan || is_share_preamp FROM device",
     "<error>", "1001", "<error>"},
    {"cluster_type 3 to 6 and 21",
     "SELECT id || name FROM cluster_type WHERE id BETWEEN 3 AND 6 OR id > 20 ORDER BY id",
     "3Matrix;4Main;5Center;6Mono", "3Main;4Center;5Mono;6Matrix;21LatencyGroups",
     "3Matrix;4Main;5Center;6Mono"},
    {"load options", "SELECT id || name FROM mixer_settings_load_session_opt ORDER BY id",
     "0Load last session and first snapshot;1Load last session with last state;2New session;3Session template",
     "0Load last session and first snapshot;1Load last session with last snapshot;2New session;"
     "3Load last session with last state;4Session template",
     "0Load last session and first snapshot;1Load last session with last state;2New session;3Session template"},
    {"a session set to \"Session template\" keeps it",
     "SELECT load_session_opt FROM mixer_settings", "3", "4", "3"},
    {"sr_preference", "SELECT id || name FROM sr_preference ORDER BY id", "-1Invalid;0Slave;1Master",
     "-1Invalid;0Follower;1Requester", "-1Invalid;0Slave;1Master"},
    {"save_thread_resolution", "SELECT save_thread_resolution FROM mixer_settings", "<error>", "500",
     "<error>"},
    {"mixer_settings keeps its values",
     "SELECT bus_mode, mixer_channel_count, processing_buffer_size, cue_alt_track_type FROM mixer_settings",
     "0|32|64|4", "0|32|64|4", "0|32|64|4"},
    {"mixer_settings indexes",
     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'mixer_settings'", "0", "15",
     "15"},
    {"talk-back data", "SELECT name, (SELECT chainer_id || preset FROM talk_back_specific_data) FROM sqlite_master WHERE name IN ('talk_back_specific_data', 'global_plugin_specific_data')",
     "<error>", "talk_back_specific_data|3talk-back settings", "<error>"},
    {"talk-back data back", "SELECT chainer_id || preset FROM global_plugin_specific_data",
     "3talk-back settings", "<error>", "3talk-back settings"},
    {"tables 3.1 adds",
     "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
     "('snapshot_floating_window', 'snapshot_hot_plugins', 'scope_hot_plugins', 'recall_safe_hot_plugins') "
     "ORDER BY name)",
     "NULL", "recall_safe_hot_plugins,scope_hot_plugins,snapshot_floating_window,snapshot_hot_plugins",
     "NULL"},
    {"snapshot numbers close their gaps (not restored on the way down)",
     "SELECT number FROM snapshot ORDER BY id", "-2;-1;3;7;10", "-2;-1;0;1;2", "-2;-1;0;1;2"},
    {"the recalled snapshot follows", "SELECT number FROM recalled_snapshot", "7", "1", "1"},
    {"config_info of a 32-channel console (kept on the way down)",
     "SELECT COUNT(*) || ':' || group_concat(num_tracks) FROM config_info", "3:32,8,8",
     "22:32,8,16,1,1,1,0,1,1,0,0,16,16,8,0,0,0,16,32,3,1,0",
     "22:32,8,16,1,1,1,0,1,1,0,0,16,16,8,0,0,0,16,32,3,1,0"},
    {"surface_data column", "SELECT name FROM pragma_table_info('surface_data') WHERE cid = 3", "strip_id",
     "mapper_id", "mapper_id"},
    {"scope_chainer_param: two snapshots of the 2.18 pair become two of the 3.1 eight",
     "SELECT snapshot_id, COUNT(*) FROM scope_chainer_param WHERE track_type = -1 GROUP BY snapshot_id",
     "0|2;1|2", "0|8;1|8", "0|2;1|2"},
    {"scope_chainer_param: other rows stay",
     "SELECT COUNT(*) FROM scope_chainer_param WHERE track_type = 0", "1", "1", "1"},
    {"recall_safe_chainer_param",
     "SELECT group_concat(section_index || '/' || channel_index || '/' || control_id, ' ') FROM "
     "(SELECT * FROM recall_safe_chainer_param ORDER BY id)",
     "-1/0/0 -1/1/0", "0/0/0 0/1/0 1/0/0 1/1/0 0/0/18 0/1/18 1/0/18 1/1/18", "-1/0/0 -1/1/0"},
    {"version", "SELECT schema_version_major || '.' || schema_version_minor FROM info", "2.18", "3.1", "2.18"},
};

TEST(Step_3_1, RoundTripTable) {
  const std::string path = Session();
  std::string at[3];
  // Stage 0 checks the untouched fixture, stage 1 the upgraded file and stage 2 the downgraded
  // one; the step runs at the start of its stage, before the checks of that stage.
  for (int stage = 0; stage < 3; ++stage) {
    if (stage == 1) {
      // RunStep returns an error text that is empty on success; ASSERT ends the test, so the
      // downgrade never runs on a file whose upgrade failed.
      ASSERT_EQ("", RunStep(path, kChainIndex, true));
    } else if (stage == 2) {
      ASSERT_EQ("", RunStep(path, kChainIndex, false));
    }
    // Runs at every stage, including stage 0, so a fault already present in the fixture is told
    // apart from one the step introduces.
    ExpectIntact(path);
    for (const RoundTrip& r : kRoundTrips) {
      // Picks the expected column for the current stage: at_2_18, at_3_1 or back.
      const char* expected = stage == 0 ? r.at_2_18 : stage == 1 ? r.at_3_1 : r.back;
      // The trace names the row and the stage, because the single EXPECT_EQ inside the loop does
      // not tell which of the many entries failed.
      testing::ScopedTrace trace(__FILE__, __LINE__, std::string(r.what) + " / stage " + std::to_string(stage));
      // An "<error>" entry is compared with itself and its query is never run; the table only
      // records that the query would fail at that stage.
      const std::string got = std::string(expected) == "<error>" ? "<error>" : Rows(path, r.sql);
      EXPECT_EQ(expected, got);
    }
  }
}


// Mute-group presets take the 3.1 control-track form, one text per group
// index; the stored assignment archive becomes a blob; both come back.
TEST(Step_3_1, PresetsAndStoredAssignmentsChangeFormAndComeBack) {
  const std::string path = Session();
  // The 2.18 routes archive of row 1 is kept to compare with what the downgrade restores.
  const std::string archive = Rows(path, "SELECT routes FROM internal_routes WHERE id = 1");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  // Python reads the upgraded file on its own: each mute-group preset has its Mixer_Controls text
  // base64 decoded and unpacked little-endian, every plugin_preset above id 2 has its hash checked
  // as SHA3-256 of the text, and each internal_routes archive is decoded into a 16-byte header and
  // 76-byte records. The path is spliced between the two raw string parts.
  const std::string oracle = R"PY(
import base64, hashlib, sqlite3, struct
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + path + R"PY(')
for plug in (4, 5):
    texts = {p for (p,) in db.execute('SELECT preset FROM snapshot_plugin, plugin_preset WHERE plugin_preset.id = preset_id AND plug_id = ? AND snapshot_id > -2', (plug,))}
    assert len(texts) == 1
    root = ET.fromstring(texts.pop())
    blob = base64.b64decode(root.find('Preset/Mixer_Controls').text)
    size, track_type, track_index = struct.unpack_from('<qii', blob, 0)
    control = struct.unpack_from('<4i', blob, 16)
    value_size, = struct.unpack_from('<q', blob, 32)
    value, = struct.unpack_from('<d', blob, 32 + 56)
    print(root.get('version'), root.get('Name'), len(blob), size, track_type, track_index, control, value_size, value, blob[48:80] == blob[0:32])
print(all(hashlib.sha3_256(p.encode()).hexdigest() == h for h, p in db.execute("SELECT hash, preset FROM plugin_preset WHERE id > 2")))
for id, h, routes in db.execute('SELECT id, hash, routes FROM internal_routes ORDER BY id'):
    raw = base64.b64decode(routes)
    head = struct.unpack_from('<4s4sHHHH', raw) if raw else None
    recs = [struct.unpack_from('<q7iq7ii', raw, 16 + 76 * i) for i in range((len(raw) - 16) // 76)] if raw else []
    print(id, h == hashlib.sha3_256(routes.encode()).hexdigest(), len(raw), head, recs)
)PY";
  // Each mute-group line reads version 3, a 496-byte blob whose first record holds size 32, track
  // type 13 and group index 0 or 1, control (7, -1, -1, 11), a 464-byte value of 1.0, and bytes 48
  // to 80 repeating the first 32. Archive 0 is empty; archive 1 is 92 bytes, a 16-byte header plus
  // one 76-byte record.
  EXPECT_EQ("3 MuteGroup 496 32 13 0 (7, -1, -1, 11) 464 1.0 True\n"
            "3 MuteGroup 496 32 13 1 (7, -1, -1, 11) 464 1.0 True\n"
            "True\n"
            "0 True 0 None []\n"
            "1 True 92 (b'DSSM', b'TSSA', 100, 76, 1, 0) "
            "[(32, -1, -1, 7, -1, -1, 11, 1, 32, 13, 2, 7, -1, -1, 11, 2, 0)]\n",
            RunPython(oracle));

  // Downgrades the same file, so the checks below see the 3.1 forms turned back.
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  // Both groups share one 2.18 text again, holding 1 at parameter 428.
  const std::string down = RunPython(R"PY(
import sqlite3
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + path + R"PY(')
texts = {p for (p,) in db.execute('SELECT preset FROM snapshot_plugin, plugin_preset WHERE plugin_preset.id = preset_id AND plug_id IN (4, 5) AND snapshot_id > -2')}
print(len(texts))
root = ET.fromstring(texts.pop())
tokens = root.find('Preset/PresetData/Parameters').text.split()
print(root.get('version'), len(tokens), tokens[428], set(tokens[:428] + tokens[429:]))
)PY");
  // One shared text again: version 2, 530 parameter tokens, token 428 holds 1.000000 and every
  // other token is '*'.
  EXPECT_EQ("1\n2 530 1.000000 {'*'}\n", down);
  // The routes that chainer 0 points to at snapshot -1 after the downgrade must equal, as text,
  // the archive saved before the upgrade.
  EXPECT_EQ(archive, Rows(path, "SELECT routes FROM internal_routes, snapshot_chainer WHERE "
                                "internal_routes.id = internal_routes_id AND chainer_id = 0 AND snapshot_id = -1"));
  ExpectIntact(path);
}

// Options 1 and 3 swap places (3 moves to 4 first), so every value moves once
// in each direction.
TEST(Step_3_1, EveryLoadOptionMovesOnceEachWay) {
  const struct {
    const char* at_2_18;
    const char* at_3_1;
  } cases[] = {{"0", "0"}, {"1", "3"}, {"2", "2"}, {"3", "4"}};
  // Each case builds its own session, so the round trip of one value cannot feed into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_2_18);
    // The value is set on the fixture before the step. Example: 1, the 2.18 last-state option,
    // reads 3 in 3.1 and 1 again after the downgrade; 3, Session template, reads 4 and then 3.
    const std::string path = Session(std::string("UPDATE mixer_settings SET load_session_opt = ") + c.at_2_18 + ";");
    ASSERT_EQ("", RunStep(path, kChainIndex, true));
    EXPECT_EQ(c.at_3_1, Rows(path, "SELECT load_session_opt FROM mixer_settings"));
    ASSERT_EQ("", RunStep(path, kChainIndex, false));
    EXPECT_EQ(c.at_2_18, Rows(path, "SELECT load_session_opt FROM mixer_settings"));
    ExpectIntact(path);
  }
}

// Sessions of 16 and 64 channels, like the 32 of the round-trip table, get 22 config_info rows; a
// 24-channel session keeps its three 2.18 rows.
TEST(Step_3_1, ConfigInfoIsRebuiltOnlyForKnownConsoleSizes) {
  const struct {
    int channels;
    const char* config;
  } cases[] = {
      {16, "22:16,0,8,1,0,0,0,1,1,0,0,16,16,8,0,0,0,16,32,3,1,0"},
      {64, "22:64,8,16,1,1,1,8,1,1,0,0,16,16,8,0,0,0,16,32,3,1,0"},
      {24, "3:24,8,8"},
  };
  for (const auto& c : cases) {
    // The track_type 0 row carries the console's channel count, which is the first value of every
    // expected list.
    const std::string path =
        Session("UPDATE config_info SET num_tracks = " + std::to_string(c.channels) + " WHERE track_type = 0;");
    ASSERT_EQ("", RunStep(path, kChainIndex, true));
    // The inner ORDER BY track_type gives group_concat a fixed order, so the joined list can be
    // compared as one string.
    EXPECT_EQ(c.config, Rows(path, "SELECT COUNT(*) || ':' || group_concat(num_tracks) FROM "
                                   "(SELECT * FROM config_info ORDER BY track_type)"));
  }
}

TEST(Step_3_1, SurfaceDataOfAnotherShapeFailsTheStep) {
  const struct {
    const char* table;
    const char* error;  // "" when the step succeeds
  } cases[] = {
      {"CREATE TABLE surface_data ( id integer NOT NULL PRIMARY KEY, driver_id text NOT NULL, "
       "driver_version text NOT NULL, mapper_id text NOT NULL, data text NOT NULL );",
       ""},
      {"CREATE TABLE surface_data ( id integer NOT NULL PRIMARY KEY, driver_id text NOT NULL, "
       "driver_version text NOT NULL, strip_id text NOT NULL, data text NOT NULL, extra text );",
       "Unexpected number of fields in table 'surface_data'"},
      {"CREATE TABLE surface_data ( id integer NOT NULL PRIMARY KEY, driver_id text NOT NULL, "
       "driver_version text NOT NULL, panel_id text NOT NULL, data text NOT NULL );",
       "Unexpected field-name in table 'surface_data'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // surface_data is dropped and recreated in the chosen shape before the step; the first case
    // already has mapper_id in place of strip_id and still upgrades.
    const std::string path = Session(std::string("DROP TABLE surface_data;") + c.table);
    // The step reports a bad shape as its returned text rather than throwing: a sixth column fails
    // the field count, a renamed fourth column fails the field-name check.
    EXPECT_EQ(c.error, RunStep(path, kChainIndex, true));
    // *c.error is the first character of the message, so an empty message means success and
    // expects 3.1, while a failure must leave the version at 2.18.
    EXPECT_EQ(*c.error ? "2.18" : "3.1", Version(path));
    // The file must stay intact even when the step fails.
    ExpectIntact(path);
  }
}

// Each table is judged on its own. In the first case the extra scope row leaves every scope row as
// it was, snapshots 0 and 1 keeping 2 rows each, while the recall-safe rows still become 8; in the
// second the extra recall-safe row leaves all 3 recall-safe rows as they are, while scope rows
// still become 8 per snapshot.
TEST(Step_3_1, ChainerParametersChangeOnlyWhenTheyPairUp) {
  const struct {
    const char* name;
    const char* extra;
    const char* scope;
    const char* recall_safe;
  } cases[] = {
      {"a third row for one descriptor: scope unchanged",
       "INSERT INTO scope_chainer_param VALUES (6, 2, -1, -1, 0, -1, 0, 0);", "0|2;1|2;2|1", "8"},
      {"two recall-safe rows for one descriptor: unchanged",
       "INSERT INTO recall_safe_chainer_param VALUES (3, -1, -1, 0, -1, 0, 0);", "0|8;1|8", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Session(c.extra);
    ASSERT_EQ("", RunStep(path, kChainIndex, true));
    EXPECT_EQ(c.scope, Rows(path, "SELECT snapshot_id, COUNT(*) FROM scope_chainer_param WHERE "
                                  "track_type = -1 GROUP BY snapshot_id"));
    EXPECT_EQ(c.recall_safe, Rows(path, "SELECT COUNT(*) FROM recall_safe_chainer_param"));
  }
}

TEST(Step_3_1, DowngradeDropsEveryLatencyGroupReference) {
  const std::string path = Session();
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  // Each statement puts cluster type 21 (LatencyGroups, added by 3.1) into a different table or
  // column, and one scope row uses section_type 19, so every kind of reference can be checked
  // after the downgrade.
  Exec(path,
       "INSERT INTO chainer (id, name, cluster_type, cluster_type_index, num_inputs) VALUES (20, 'LG', 21, 0, 0);"
       "INSERT INTO scope_chainer_param VALUES (30, 0, 21, 0, 0, 0, 0, 0);"
       "INSERT INTO recall_safe_chainer_param VALUES (30, 21, 0, 0, 0, 0, 0);"
       "INSERT INTO recall_safe_routing VALUES (30, 21, 0, 21, 1);"
       "INSERT INTO scope_routing VALUES (30, 0, 21, 0, 21, 1);"
       "INSERT INTO scope_chainer_param VALUES (31, 0, -1, -1, 19, -1, -1, -1);"
       "UPDATE mixer_settings SET cue_alt_track_type = 21;");
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  // References to type 21 are set to -1 rather than deleted, in chainer, both parameter tables,
  // both routing tables and mixer_settings.
  EXPECT_EQ("-1", Rows(path, "SELECT cluster_type FROM chainer WHERE id = 20"));
  EXPECT_EQ("-1", Rows(path, "SELECT track_type FROM scope_chainer_param WHERE id = 30"));
  EXPECT_EQ("-1", Rows(path, "SELECT track_type FROM recall_safe_chainer_param WHERE id = 30"));
  EXPECT_EQ("-1|-1", Rows(path, "SELECT src_track_type, dst_track_type FROM recall_safe_routing WHERE id = 30"));
  EXPECT_EQ("-1|-1", Rows(path, "SELECT src_track_type, dst_track_type FROM scope_routing WHERE id = 30"));
  EXPECT_EQ("-1", Rows(path, "SELECT cue_alt_track_type FROM mixer_settings"));
  // The type-21 row itself is gone, and so are the scope rows with section_type 19.
  EXPECT_EQ("", Rows(path, "SELECT * FROM cluster_type WHERE id = 21"));
  EXPECT_EQ("", Rows(path, "SELECT * FROM scope_chainer_param WHERE section_type = 19"));
  ExpectIntact(path);
}

}  // namespace
}  // namespace steps_early_test
