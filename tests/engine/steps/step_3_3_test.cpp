// Step 3.3: 3.2.0.0 <-> 3.3.0.0, on the 2.18 fixture carried up by steps 3.1
// and 3.2.
#include <gtest/gtest.h>

#include <string>

#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

constexpr int kChainIndex = 4;

std::string SessionAt3_2(const std::string& extra = "") {
  const std::string path = SessionFromFixtures({"step_3_1_session_2_18.sql"});
  EXPECT_EQ("", RunStep(path, 2, true));
  EXPECT_EQ("", RunStep(path, 3, true));
  if (!extra.empty()) Exec(path, extra);
  return path;
}

// What the step does besides removing doubles.
void ExpectUpgradedTo3_3(const std::string& path) {
  EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM snapshot_plugin WHERE fw_posx IS NULL OR fw_posy IS NULL"));
  EXPECT_EQ("1", Rows(path, "SELECT COUNT(*) FROM routes WHERE dst_cluster_type = 11 AND dst_channel_index = 0"));
  EXPECT_TRUE(HasTable(path, "recall_safe_mixer_param"));
  EXPECT_TRUE(HasTable(path, "scope_mixer_param"));
  // The 3.3 control-track form moves the header copy and the value 8 bytes on.
  EXPECT_EQ("0 MuteGroup 492 (32, 0, 13, 0, 7, -1, -1, 11) 460 1.0\n"
            "0 MuteGroup 492 (32, 0, 13, 1, 7, -1, -1, 11) 460 1.0\n",
            RunPython(R"PY(
import base64, sqlite3, struct
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + path + R"PY(')
for plug in (4, 5):
    texts = {p for (p,) in db.execute('SELECT preset FROM snapshot_plugin, plugin_preset WHERE plugin_preset.id = preset_id AND plug_id = ? AND snapshot_id > -2', (plug,))}
    root = ET.fromstring(texts.pop())
    blob = base64.b64decode(root.find('Preset/Mixer_Controls').text)
    assert blob[32 + 24:32 + 56] == blob[0:32]
    print(len(texts), root.get('Name'), len(blob), struct.unpack_from('<iiii4i', blob, 0), struct.unpack_from('<i', blob, 32)[0], struct.unpack_from('<d', blob, 32 + 60)[0])
)PY"));
  ExpectIntact(path);
}

// Stores the rows again in the given order, numbered afresh.
std::string StoredInOrder(const char* order) {
  return std::string("CREATE TEMP TABLE stored AS SELECT * FROM snapshot_plugin ORDER BY ") + order +
         ";DELETE FROM snapshot_plugin;INSERT INTO snapshot_plugin SELECT rowid, plug_id, preset_id, "
         "snapshot_id, setup_type_id, bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top FROM "
         "temp.stored ORDER BY rowid;DROP TABLE temp.stored;";
}

TEST(Step_3_3, UpgradeRemovesDoublesAndAddsMixerParameterTables) {
  // Plug 0 in snapshot 1 twice (the original and one more), plug 1 in
  // snapshot 0 three times; a NULL window position; two routes into the
  // same output channel. Integer keys are grouped by the step, whatever
  // order the rows are stored in; a text key leaves the grouping to SQLite.
  const std::string doubles =
      "INSERT INTO snapshot_plugin (id, plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute) VALUES "
      "(100, 0, 0, 1, -1, 0, 0), (101, 1, 0, 0, -1, 0, 0), (102, 1, 0, 0, -1, 0, 0);";
  const struct {
    const char* name;
    std::string extra;
    bool text_key;
  } cases[] = {
      {"stored by plug", doubles + StoredInOrder("plug_id, snapshot_id, id"), false},
      {"stored by snapshot", doubles + StoredInOrder("snapshot_id, plug_id, id"), false},
      {"stored in neither order", doubles, false},
      {"a text key", doubles + "INSERT INTO snapshot_plugin (id, plug_id, preset_id, snapshot_id, setup_type_id, "
                               "bypass, mute) VALUES (103, 'x', 0, 0, -1, 0, 0), (104, 'x', 0, 0, -1, 0, 0);",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SessionAt3_2(
        c.extra +
        "UPDATE snapshot_plugin SET fw_posx = NULL, fw_posy = NULL WHERE id = 1;"
        "INSERT INTO routes VALUES (6, 0, 1, 3, 0, 0, 3, 1, 11, 0, 0, 0, 0, 0, 0, 0);");
    const std::string larger =
        Rows(path, "SELECT MAX(id) FROM snapshot_plugin WHERE plug_id = 0 AND snapshot_id = 1");
    ASSERT_EQ("", RunStep(path, kChainIndex, true));
    EXPECT_EQ("3.3", Version(path));
    // The pair keeps its larger id; the triple stays.
    EXPECT_EQ(larger, Rows(path, "SELECT id FROM snapshot_plugin WHERE plug_id = 0 AND snapshot_id = 1"));
    EXPECT_EQ("3", Rows(path, "SELECT COUNT(*) FROM snapshot_plugin WHERE plug_id = 1 AND snapshot_id = 0"));
    EXPECT_EQ(c.text_key ? "104" : "", Rows(path, "SELECT id FROM snapshot_plugin WHERE plug_id = 'x'"));
    // The rest of the step, alike in all.
    if (c.text_key) Exec(path, "DELETE FROM snapshot_plugin WHERE plug_id = 'x'");
    ExpectUpgradedTo3_3(path);
  }
}

TEST(Step_3_3, DowngradeDropsTheTablesAndWholeTrackParameters) {
  const std::string path = SessionAt3_2();
  const std::string presets = Rows(path, "SELECT plug_id, preset FROM snapshot_plugin, plugin_preset WHERE "
                                         "plugin_preset.id = preset_id AND plug_id IN (4, 5) ORDER BY snapshot_plugin.id");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  Exec(path,
       "INSERT INTO scope_chainer_param VALUES (40, 0, 11, -1, -1, -1, -1, -1), (41, 0, 13, -1, -1, -1, -1, -1), "
       "(42, 0, 13, 0, -1, -1, -1, -1), (43, 0, 12, -1, -1, -1, -1, -1);"
       "INSERT INTO recall_safe_chainer_param VALUES (40, 11, -1, -1, -1, -1, -1), (41, 13, -1, -1, -1, -1, -1);");
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.2", Version(path));
  EXPECT_FALSE(HasTable(path, "recall_safe_mixer_param"));
  EXPECT_FALSE(HasTable(path, "scope_mixer_param"));
  EXPECT_EQ("42;43", Rows(path, "SELECT id FROM scope_chainer_param WHERE id >= 40 ORDER BY id"));
  EXPECT_EQ("", Rows(path, "SELECT id FROM recall_safe_chainer_param WHERE id >= 40"));
  // The presets come back to their 3.2 texts.
  EXPECT_EQ(presets, Rows(path, "SELECT plug_id, preset FROM snapshot_plugin, plugin_preset WHERE "
                                "plugin_preset.id = preset_id AND plug_id IN (4, 5) ORDER BY snapshot_plugin.id"));
  ExpectIntact(path);
}

}  // namespace
}  // namespace steps_early_test
