// Step 3.8: 24 aux buses for consoles of more than 16 inputs, with the
// monitor chainers Mon 9 to Mon 16 and their built-in presets.
#include <gtest/gtest.h>

#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

constexpr int kChainIndex = 9;
const char* kBase = "steps_3_4_to_3_11_base.sql";
const std::string kAt3_7 = "UPDATE info SET schema_version_minor = 7;";

std::string At3_7(int channels, int aux_configured) {
  return kAt3_7 + "UPDATE config_info SET num_tracks = " + std::to_string(channels) +
         " WHERE track_type = 0; UPDATE config_info SET num_tracks = " +
         std::to_string(aux_configured) + " WHERE track_type = 2;";
}

const char* kAddAux16To23 =
    "WITH RECURSIVE aux(i) AS (SELECT 16 UNION ALL SELECT i + 1 FROM aux WHERE i < 23) "
    "INSERT INTO chainer SELECT 10 + i, 'Aux ' || (i + 1), 2, i, 1, 2, 0, 0 FROM aux;";

std::string Counts(const std::string& path) {
  return Rows(path,
              "SELECT (SELECT COUNT(*) FROM chainer), (SELECT COUNT(*) FROM plug), "
              "(SELECT COUNT(*) FROM snapshot_plugin), (SELECT COUNT(*) FROM snapshot_chainer), "
              "(SELECT COUNT(*) FROM plugin_preset), (SELECT COUNT(*) FROM internal_routes), "
              "(SELECT num_tracks FROM config_info WHERE track_type = 2)");
}

TEST(Step_3_8, UpgradeOutcomeByChannelsAndAux) {
  // chainers|plugs|states|chainer rows|presets|routes|aux configured
  const struct {
    const char* name;
    std::string extra;
    const char* counts;
  } cases[] = {
      {"16 inputs: untouched", At3_7(16, 16), "21|22|88|84|1|1|16"},
      {"24 aux configured: untouched", At3_7(32, 24), "21|22|88|84|1|1|24"},
      {"24 aux chainers exist: presets and count only", At3_7(32, 16) + kAddAux16To23,
       "29|22|88|84|5|1|24"},
      {"32 inputs, 16 aux: eight monitors", At3_7(32, 16), "29|54|216|116|5|1|24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SessionFromFixtures({kBase}, c.extra);
    ASSERT_EQ("", RunStep(path, kChainIndex, true));
    EXPECT_EQ("3.8.0.0", Version(path));
    EXPECT_EQ(c.counts, Counts(path));
    ExpectIntact(path);
  }
}

TEST(Step_3_8, AddedMonitorsHaveTheirPlugsStatesAndPresets) {
  const std::string path = SessionFromFixtures({kBase}, At3_7(32, 16));
  ASSERT_EQ("", RunStep(path, kChainIndex, true));

  EXPECT_EQ("26|Mon 9|16|1|2;27|Mon 10|17|1|2;28|Mon 11|18|1|2;29|Mon 12|19|1|2;"
            "30|Mon 13|20|1|2;31|Mon 14|21|1|2;32|Mon 15|22|1|2;33|Mon 16|23|1|2",
            Rows(path, "SELECT id, name, cluster_type_index, num_inputs, num_outputs FROM chainer "
                       "WHERE id >= 26 ORDER BY id"));
  // Ids follow each other per chainer: channel plug, then slots 0, 1, 2.
  EXPECT_EQ("101|26|-1|||0;102|26|0|BRI-F2|XKPA|Korvo|4;103|26|1|BRI-D5|XKPB|Korvo|1;"
            "104|26|2|BRI-Q4|XKPC|Korvo|2",
            Rows(path, "SELECT id, chainer_id, slot, plugin_name, plugin_id, "
                       "CASE WHEN slot = -1 THEN plug_role ELSE vendor_name || '|' || plug_role END "
                       "FROM plug WHERE chainer_id = 26 ORDER BY id"));
  // Every snapshot gets a state per plug (setup -1 for the channel plug, 0
  // for the strip) and a chainer row on the empty routes.
  EXPECT_EQ("-1|4|1;0|12|3",
            Rows(path, "SELECT setup_type_id, COUNT(*), COUNT(DISTINCT preset_id) FROM snapshot_plugin "
                       "WHERE plug_id IN (SELECT id FROM plug WHERE chainer_id = 26) GROUP BY setup_type_id"));
  EXPECT_EQ("-2|Mon 9|0;-1|Mon 9|0;0|Mon 9|0;1|Mon 9|0",
            Rows(path, "SELECT snapshot_id, name, internal_routes_id FROM snapshot_chainer "
                       "WHERE chainer_id = 26 ORDER BY snapshot_id"));

  // An independent check of the stored presets: every hash is the SHA3-256 of
  // its text, and the channel preset's two setups hold 667 tokens that differ
  // exactly at the listed positions.
  const std::string out = RunPython(R"PY(
import hashlib, sqlite3, sys
import xml.etree.ElementTree as ET
db = sqlite3.connect(sys.argv[1] if len(sys.argv) > 1 else ')PY" + path + R"PY(')
rows = db.execute("SELECT id, hash, preset FROM plugin_preset ORDER BY id").fetchall()
print(all(hashlib.sha3_256(p.encode()).hexdigest() == h for _, h, p in rows))
channel = [p for _, _, p in rows if 'MCAU' in p][0]
root = ET.fromstring(channel.encode())
a, b = [pd.find('Parameters').text.split() for pd in root.iter('PresetData')]
print(len(a), len(b))
diff = [i for i in range(len(a)) if a[i] != b[i]]
print(diff == list(range(344, 360)) + [376] + list(range(595, 603)) + [645, 646] + list(range(651, 659)))
print(set(b[i] for i in diff), a[376], a[595], a[645], a[646], a[651], a[592])
print(root.find('Preset/PresetData/PluginSpecificXMLData/selected_slot').get('index'))
strips = {ET.fromstring(p.encode()).find('Preset').get('GenericType'): ET.fromstring(p.encode()) for _, _, p in rows if 'XKP' in p}
print(sorted(strips), [len(strips[k].find('Preset/PresetData/Parameters').text.split()) for k in sorted(strips)])
)PY");
  EXPECT_EQ(
      "True\n667 667\nTrue\n{'0'} 2 -144 1.1999999999999999556 -1.5 3 *\n-1\n"
      "['CDYN', 'CFLT', 'CHEQ'] [115, 20, 74]\n",
      out);
  ExpectIntact(path);
}

// The four built-in texts are keyed by their digest, so every byte counts.
// Python re-lays each parsed document out by the rule (one element per line,
// k spaces per level, each line break folded into one space, a space after
// the root's end tag) and must get the stored text back.
TEST(Step_3_8, BuiltInPresetsFollowTheFoldedLayout) {
  const std::string path = SessionFromFixtures({kBase}, At3_7(32, 16));
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  const std::string out = RunPython(R"PY(
import sqlite3
import xml.etree.ElementTree as ET
def lay(e, level, k):
    pad = ' ' * (k * level)
    attrs = ''.join(' %s="%s"' % item for item in e.attrib.items())
    if len(e) == 0 and e.text is None:
        return pad + '<%s%s /> ' % (e.tag, attrs)
    if len(e) == 0:
        return pad + '<%s%s>%s</%s> ' % (e.tag, attrs, e.text, e.tag)
    return (pad + '<%s%s> ' % (e.tag, attrs) + ''.join(lay(c, level + 1, k) for c in e)
            + pad + '</%s> ' % e.tag)
db = sqlite3.connect(')PY" + path + R"PY(')
for (text,) in db.execute("SELECT preset FROM plugin_preset WHERE preset LIKE '%MCAU%' OR preset LIKE '%XKP%' ORDER BY id"):
    channel = 'MCAU' in text
    root = ET.fromstring(text.encode())
    expected = ('<?xml version="1.0" encoding="UTF-8"?> ' if channel else '') + lay(root, 0, 3 if channel else 4)
    print(root.find('Preset').get('GenericType'), text == expected)
)PY");
  EXPECT_EQ("MCAT True\nCFLT True\nCDYN True\nCHEQ True\n", out);
}

TEST(Step_3_8, UpgradeReusesAPresetRowWithTheSameText) {
  const std::string path = SessionFromFixtures({kBase}, At3_7(32, 16));
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  const std::string presets = Rows(path, "SELECT id, hash FROM plugin_preset ORDER BY id");
  // Back to 3.7 with the monitors and their presets still there; a second
  // upgrade with 16 aux configured inserts no preset row again.
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.7.0.0", Version(path));
  EXPECT_EQ("24", Rows(path, "SELECT COUNT(*) FROM chainer WHERE cluster_type = 2"));
  Exec(path, "UPDATE config_info SET num_tracks = 16 WHERE track_type = 2;");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ(presets, Rows(path, "SELECT id, hash FROM plugin_preset ORDER BY id"));
  EXPECT_EQ("24", Rows(path, "SELECT COUNT(*) FROM chainer WHERE cluster_type = 2"));
  ExpectIntact(path);
}

TEST(Step_3_8, MissingConfigurationFailsAndChangesNothing) {
  const struct {
    int track_type;
    const char* message;
  } cases[] = {
      {0, "Converter_3_8::CAddedMonitors::GetNumberOfChannels() - Unexpected SQL error"},
      {2, "Converter_3_8::CAddedMonitors::GetAuxCount_FromConfiguration() - Unexpected SQL error"},
  };
  for (const auto& c : cases) {
    const std::string path = SessionFromFixtures(
        {kBase}, At3_7(32, 16) + "DELETE FROM config_info WHERE track_type = " +
                     std::to_string(c.track_type) + ";");
    EXPECT_EQ(c.message, RunStep(path, kChainIndex, true));
    EXPECT_EQ("3.7.0.0", Version(path));
    EXPECT_EQ("1", Rows(path, "SELECT COUNT(*) FROM plugin_preset"));
  }
}

}  // namespace
}  // namespace steps_early_test
