// Step 3.2: 3.1.0.0 <-> 3.2.0.0, on the 2.18 fixture carried up by step 3.1.
#include <gtest/gtest.h>

#include <string>

#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Position of step 3.2 in the step chain; index 2 is step 3.1, which SessionAt3_1 runs first.
constexpr int kChainIndex = 3;

std::string SessionAt3_1(const std::string& extra = "") {
  // Builds the 2.18 fixture and upgrades it with step 3.1. EXPECT rather than ASSERT is used
  // because gtest ASSERT macros work only in functions returning void.
  const std::string path = SessionFromFixtures({"step_3_1_session_2_18.sql"});
  EXPECT_EQ("", RunStep(path, 2, true));
  // extra SQL runs on the 3.1 file, after step 3.1 and before step 3.2.
  if (!extra.empty()) Exec(path, extra);
  return path;
}

// The mute-group presets of plugs 4 and 5 (one text each) as Python reads them.
std::string MuteGroupPresets(const std::string& path, int value_offset) {
  // value_offset is added to 32 to reach the double, since the value record moves between forms:
  // 56 in 3.1, 52 in 3.2. Each line prints the count of texts left after the pop (0 when the plug
  // has exactly one), the name, the blob length, the first eight ints, the int at 32 and the
  // value.
  return RunPython(R"PY(
import base64, sqlite3, struct
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + path + R"PY(')
for plug in (4, 5):
    texts = {p for (p,) in db.execute('SELECT preset FROM snapshot_plugin, plugin_preset WHERE plugin_preset.id = preset_id AND plug_id = ? AND snapshot_id > -2', (plug,))}
    root = ET.fromstring(texts.pop())
    blob = base64.b64decode(root.find('Preset/Mixer_Controls').text)
    print(len(texts), root.get('Name'), len(blob), struct.unpack_from('<iiii4i', blob, 0), struct.unpack_from('<i', blob, 32)[0], struct.unpack_from('<d', blob, 32 + )PY" +
                   std::to_string(value_offset) + R"PY()[0])
)PY");
}

TEST(Step_3_2, UpgradeReshapesSnapshotPluginsAndMixerSettings) {
  // A scope_hot_plugins row and save_thread_resolution 750 are set, so the test can see the table
  // dropped while the value is carried over.
  const std::string path = SessionAt3_1(
      "INSERT INTO scope_hot_plugins (id, snapshot_id) VALUES (1, 0);"
      "UPDATE mixer_settings SET save_thread_resolution = 750;");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ("3.2", Version(path));
  EXPECT_FALSE(HasTable(path, "scope_hot_plugins"));
  // All 40 snapshot_plugin rows get the same new window values: docked 1, both positions -9999,
  // not always on top.
  EXPECT_EQ("1|-9999|-9999|0|40",
            Rows(path, "SELECT DISTINCT docked, fw_posx, fw_posy, fw_always_on_top, COUNT(*) FROM snapshot_plugin"));
  EXPECT_EQ(11u, Columns(path, "snapshot_plugin").size());
  EXPECT_EQ(31u, Columns(path, "mixer_settings").size());
  EXPECT_EQ("0|0|0|750|4|64",
            Rows(path, "SELECT lock_snapshots, lock_remote, lock_inventory, save_thread_resolution, "
                       "load_session_opt, processing_buffer_size FROM mixer_settings"));
  // Console 3.2 form: 460-byte value records, the value at 52.
  EXPECT_EQ("0 MuteGroup 492 (32, 0, 13, 0, 7, -1, -1, 11) 460 1.0\n"
            "0 MuteGroup 492 (32, 0, 13, 1, 7, -1, -1, 11) 460 1.0\n",
            MuteGroupPresets(path, 52));
  ExpectIntact(path);
}

// The 3.1 form keeps save_thread_resolution, so a downgraded file can be
// upgraded again and the value survives the round trip.
TEST(Step_3_2, DowngradedSessionUpgradesAgain) {
  const std::string path = SessionAt3_1("UPDATE mixer_settings SET save_thread_resolution = 750;");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  const std::string presets_3_2 = MuteGroupPresets(path, 52);
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.1", Version(path));
  // Back at 28 columns, with the 15 mixer_settings indexes that the round-trip table expects at
  // 3.1.
  EXPECT_EQ(28u, Columns(path, "mixer_settings").size());
  EXPECT_EQ("750", Rows(path, "SELECT save_thread_resolution FROM mixer_settings"));
  EXPECT_EQ(7u, Columns(path, "snapshot_plugin").size());
  EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM scope_hot_plugins"));
  EXPECT_EQ("15", Rows(path, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'mixer_settings'"));
  // 3.1 form again: 464-byte value records, the value at 56.
  EXPECT_EQ("0 MuteGroup 496 (32, 0, 13, 0, 7, -1, -1, 11) 464 1.0\n"
            "0 MuteGroup 496 (32, 0, 13, 1, 7, -1, -1, 11) 464 1.0\n",
            MuteGroupPresets(path, 56));
  ExpectIntact(path);

  // Upgrading the downgraded file again must give the same mute-group presets as the first upgrade
  // and keep the value 750.
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ("3.2", Version(path));
  EXPECT_EQ("750", Rows(path, "SELECT save_thread_resolution FROM mixer_settings"));
  EXPECT_EQ(presets_3_2, MuteGroupPresets(path, 52));
  ExpectIntact(path);
}

}  // namespace
}  // namespace steps_early_test
