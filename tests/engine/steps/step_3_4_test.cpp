// Step 3.4: 3.3.0.0 <-> 3.4.0.0: the four-part version, snapshot ext_id and
// the 3.4 aux chain presets.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/api/conversion_state.h"
#include "rack_import/tiercel_prd9i_converter.h"
#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Position of step 3.4 in the chain that RunStep walks; SessionAt3_3 runs positions 2 to 4 first.
constexpr int kChainIndex = 5;

std::string SessionAt3_3(const std::string& extra = "") {
  const std::string path = SessionFromFixtures({"step_3_1_session_2_18.sql"});
  for (int index = 2; index <= 4; ++index) EXPECT_EQ("", RunStep(path, index, true));
  if (!extra.empty()) Exec(path, extra);
  return path;
}

// Snapshots -2 and -1 keep a NULL ext_id in every case below; only snapshots 0 to 2 ever take a
// value.
const char* kExtIds = "SELECT id, ext_id FROM snapshot ORDER BY id";

TEST(Step_3_4, ExtIdByTargetAndSnapshotNumberMap) {
  // Maps snapshot id to rack number; 2047 is accepted here, while 2048 makes the next test fail.
  const std::map<int32_t, int32_t> rack_numbers = {{0, 12}, {1, 40}, {2, 2047}};
  const struct {
    const char* name;
    const char* target;
    bool with_map;
    const char* ext_ids;
  } cases[] = {
      {"console target", "com.korvo.mixer.orca", false, "-2|NULL;-1|NULL;0|NULL;1|NULL;2|NULL"},
      {"rack target without an import", "com.korvo.mixer.tcts", false, "-2|NULL;-1|NULL;0|0;1|1;2|2"},
      {"rack target after an import", "com.korvo.mixer.tcts", true, "-2|NULL;-1|NULL;0|12;1|40;2|2047"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SessionAt3_3();
    SnapshotNumberMapType map(rack_numbers.begin(), rack_numbers.end());
    // Slot 0 carries the map to the step, and the check after RunStep shows the step leaves the
    // slot empty.
    SetSharedPointer(0, c.with_map ? &map : nullptr);
    TestSessionInfo info(c.target);
    ASSERT_EQ("", RunStep(path, kChainIndex, true, &info));
    EXPECT_EQ(nullptr, GetSharedPointer(0));
    // A console target leaves every ext_id NULL, a rack target without a map copies the snapshot
    // id, and with the map snapshot 1 becomes 40.
    EXPECT_EQ(c.ext_ids, Rows(path, kExtIds));
    EXPECT_EQ("3.4.0.0", Version(path));
    ExpectIntact(path);
  }
}

TEST(Step_3_4, ExtIdOutOfRangeFailsAndRollsBack) {
  const std::string path = SessionAt3_3();
  SnapshotNumberMapType map = {{0, 2048}};
  SetSharedPointer(0, &map);
  TestSessionInfo info("com.korvo.mixer.tcts");
  EXPECT_NE("", RunStep(path, kChainIndex, true, &info));
  // Cleared by the test as well, so the slot cannot keep pointing at this local map once it goes
  // out of scope.
  SetSharedPointer(0, nullptr);
  EXPECT_EQ("3.3", Version(path));
  // The floating-window table, which a successful upgrade drops, still exists: the failed run
  // changed nothing.
  EXPECT_TRUE(HasTable(path, "snapshot_floating_window"));
  ExpectIntact(path);
}

TEST(Step_3_4, RoundTripOfInfoSnapshotsAndAuxPresets) {
  // Adds a second info row and a floating-window row; the upgrade keeps only info row 0, and the
  // downgrade recreates the window table empty.
  const std::string path = SessionAt3_3(
      "INSERT INTO info VALUES (1, 'other', 9, 9, '');"
      "INSERT INTO snapshot_floating_window VALUES (1, 0, 0, 10, 20, 0);");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  // The version gains revision and patch columns, which gives the four-part 3.4.0.0.
  EXPECT_EQ((std::vector<std::string>{"id", "application_type", "schema_version_major",
                                      "schema_version_minor", "schema_version_revision",
                                      "schema_version_patch", "session_notes"}),
            Columns(path, "info"));
  EXPECT_EQ("0|com.korvo.mixer.orca|3|4|0|0|fixture for steps 3.1 to 3.4", Rows(path, "SELECT * FROM info"));
  EXPECT_FALSE(HasTable(path, "snapshot_floating_window"));
  EXPECT_EQ("1", Rows(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_plugin_preset__ref_count'"));
  // The aux chain preset: SETUP_A tokens 345 to 352 (from 1) become 3, nine
  // tokens a line after the first ten; SETUP_B untouched.
  EXPECT_EQ("360 ['0', '3', '3', '0'] 39 ['1', '1', '1']\n", RunPython(R"PY(
import sqlite3
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + path + R"PY(')
texts = {p for (p,) in db.execute('SELECT preset FROM snapshot_plugin, plugin_preset WHERE plugin_preset.id = preset_id AND plug_id = 6 AND snapshot_id > -2')}
root = ET.fromstring(texts.pop())
a, b = [pd.find('Parameters').text for pd in root.iter('PresetData')]
tokens = a.split()
print(len(tokens), [tokens[343], tokens[344], tokens[351], tokens[352]], a.count('\n'), b.split())
)PY"));
  ExpectIntact(path);

  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.3", Version(path));
  EXPECT_EQ("0|com.korvo.mixer.orca|3|3|fixture for steps 3.1 to 3.4", Rows(path, "SELECT * FROM info"));
  // The snapshot table returns to six columns once ext_id is gone.
  EXPECT_EQ(6u, Columns(path, "snapshot").size());
  EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM snapshot_floating_window"));
  ExpectIntact(path);
}

}  // namespace
}  // namespace steps_early_test
