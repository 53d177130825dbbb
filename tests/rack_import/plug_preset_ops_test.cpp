// Ops 20 (plug-ins) and 21 (plug-in presets, rack channel presets converted).
#include "single_op_runner.h"

#include "engine/presets/content_hash.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

using namespace TCPRD9i;
using rack_ops_test::SingleOpRunner;

namespace {

// A plug in slot -1 or named Tiercel takes its rack's mapped number (7 -> 3, 10 -> 5). The other
// plugs get new ids from 156 up: EQ 156, Comp 157, Gate 158.
TEST(PlugPresetOpsTest, OwnPlugsMapToTheirChainerAndOthersFollowTheTemplatesPlugs) {
  SingleOpRunner runner(
      "INSERT INTO rack (id, number, name) VALUES (1, 3, 'Vocal'), (2, 5, 'Keys');"
      "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, "
      "hot_plugin, vendor_name) VALUES "
      "(9, 1, 1, 'Comp', 'CP01', 1, 0, 1, 2, 'Acme'),"
      "(5, 1, 0, 'EQ', 'EQ01', 0, 1, 0, -1, 'Acme'),"
      "(7, 1, -1, 'Other', 'OT01', 0, 0, 0, -1, ''),"   // slot -1: the rack's own plug whatever its name
      "(10, 2, 4, 'Tiercel', 'TCTS', 0, 0, 0, -1, ''),"  // so is a plug named Tiercel
      "(12, 2, 0, 'Gate', 'GT01', 0, 0, 0, -1, '');");
  // Gives the op the rack id map it reads: rack 1 -> 3 and rack 2 -> 5. Without this map the op
  // throws, as the next test shows.
  runner.Run({20}, [](OpCx& cx) {
    cx.id_maps["rack"].Set(1, 3);
    cx.id_maps["rack"].Set(2, 5);
  });
  IdMap& plugs = runner.context().id_maps["plug"];
  EXPECT_EQ(plugs.At(5), 156);
  EXPECT_EQ(plugs.At(7), 3);
  EXPECT_EQ(plugs.At(9), 157);
  EXPECT_EQ(plugs.At(10), 5);
  EXPECT_EQ(plugs.At(12), 158);
  // Rows are joined with "|". disabled, side_chain and recall_safe are concatenated with no
  // separator, so "010" is EQ's 0, 1, 0, and plug_role followed by ignore_latency gives "0FALSE".
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || chainer_id || ',' || slot || ',' || plugin_name || ',' || "
                              "plugin_id || ',' || disabled || side_chain || recall_safe || ',' || hot_plugin || "
                              "',' || vendor_name || ',' || plug_role || ignore_latency FROM plug WHERE id >= 156 "
                              "ORDER BY id"),
            "156:3,0,EQ,EQ01,010,-1,Acme,0FALSE|157:3,1,Comp,CP01,101,2,Acme,0FALSE|158:5,0,Gate,GT01,000,-1,,0FALSE");
  // 159 = the 156 plugs already present plus the three new ones, so plugs 7 and 10 added no rows.
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM plug"), "159");
}

TEST(PlugPresetOpsTest, AnUnmappedRackIsRefused) {
  SingleOpRunner runner(
      "INSERT INTO rack (id, number, name) VALUES (1, 3, 'Vocal');"
      "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, "
      "hot_plugin, vendor_name) VALUES (5, 1, 0, 'EQ', 'EQ01', 0, 1, 0, -1, 'Acme');");
  EXPECT_THROW(runner.Run({20}), std::out_of_range);
}

// Builds a rack channel preset text with GenericType MSCR; a and b fill the setup A and B
// parameters, and bypass and mute go into the plugin-specific data.
std::string RackChannelPreset(const std::string& name, const std::string& a, const std::string& b, bool bypass,
                              bool mute) {
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"" + name +
         "\" GenericType=\"MSCR\"><PresetHeader><PluginName>Rack</PluginName><PluginSubComp>MSCR</PluginSubComp>"
         "<PluginVersion>1.0</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly>"
         "</PresetHeader><PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" +
         a + "</Parameters></PresetData><PresetData Setup=\"SETUP_B\"><Parameters Type=\"RealWorld\">" + b +
         "</Parameters></PresetData><PluginSpecificXMLData><rack_bypass>" + (bypass ? "true" : "false") +
         "</rack_bypass><rack_mute>" + (mute ? "true" : "false") +
         "</rack_mute></PluginSpecificXMLData></Preset></PresetChunkXMLTree>";
}

// Quotes text as an SQL literal by doubling each single quote, so it's becomes 'it''s'.
std::string SqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

TEST(PlugPresetOpsTest, PresetsAreSharedByDigestAndRackChannelPresetsConverted) {
  // Two rack presets that differ only in their name convert to one text.
  const std::string rack_a = RackChannelPreset("Vocal", "0.5 2", "1 3", false, true);
  const std::string rack_b = RackChannelPreset("Keys", "0.5 2", "1 3", false, true);
  SingleOpRunner runner("INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES "
                        "(1, 'x', 3, 'alpha'), (2, 'y', 9, ''), (3, 'z', 2, 'alpha'), (4, 'w', 7, 'beta'),"
                        "(5, 'v', 1, " + SqlText(rack_a) + "), (6, 'u', 1, " + SqlText(rack_b) + ");");
  // Presets 1 and 3 share the text alpha and both map to 40. Empty preset 2 maps to 0 without
  // taking an id. beta takes 41, and the two converted rack presets share 42, which leaves 43
  // free.
  runner.Run({21}, [](OpCx& cx) { cx.variables["free_plugin_preset_id"] = int64_t(40); });
  IdMap& ids = runner.context().id_maps["plugin_preset"];
  EXPECT_EQ(ids.At(1), 40);
  EXPECT_EQ(ids.At(2), 0);
  EXPECT_EQ(ids.At(3), 40);
  EXPECT_EQ(ids.At(4), 41);
  EXPECT_EQ(ids.At(5), 42);
  EXPECT_EQ(ids.At(6), 42);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 43);
  EXPECT_TRUE(runner.context().notes.empty());

  // Id 40 keeps preset 1's ref_count of 3 rather than 3 + 2, and its hash is recomputed from the
  // text below rather than copied from 'x'.
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || ref_count || ',' || preset FROM plugin_preset WHERE id IN (40, 41) "
                              "ORDER BY id"),
            "40:3,alpha|41:7,beta");
  EXPECT_EQ(runner.Dest("SELECT hash FROM plugin_preset WHERE id = 40"), GetContentHashString("alpha"));
  const std::string converted = runner.Dest("SELECT preset FROM plugin_preset WHERE id = 42");
  EXPECT_EQ(runner.Dest("SELECT hash || ',' || ref_count FROM plugin_preset WHERE id = 42"),
            GetContentHashString(converted) + ",1");
  // Both rack presets convert to a preset named Reset with GenericType MCAT, so the names Vocal
  // and Keys no longer tell them apart and one row serves both.
  EXPECT_NE(converted.find("Name=\"Reset\" GenericType=\"MCAT\""), std::string::npos) << converted;
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM plugin_preset"), "35");
}

// The preset text is cut off, yet the op still writes a row under the free id 32 with ref_count 1;
// each of the three notes it adds has code 1.
TEST(PlugPresetOpsTest, AnUnreadableRackPresetAddsNotesAndStillConverts) {
  SingleOpRunner runner("INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES "
                        "(1, 'x', 1, '<Preset GenericType=\"MSCR\">');");
  runner.Run({21}, [](OpCx& cx) { cx.variables["free_plugin_preset_id"] = int64_t(32); });
  EXPECT_EQ(runner.context().notes.size(), 3u);
  for (const ConversionNote& note : runner.context().notes) EXPECT_EQ(note.code, 1);
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM plugin_preset WHERE id = 32 AND ref_count = 1"), "1");
}

// The empty first preset maps to 0, but id 40 is still used up: gamma gets 41, the free id ends at
// 42, and no row exists at 40.
TEST(PlugPresetOpsTest, AnEmptyFirstPresetKeepsItsIdCountedAsHandedOut) {
  SingleOpRunner runner("INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES "
                        "(1, 'x', 1, ''), (2, 'y', 2, 'gamma');");
  runner.Run({21}, [](OpCx& cx) { cx.variables["free_plugin_preset_id"] = int64_t(40); });
  IdMap& ids = runner.context().id_maps["plugin_preset"];
  EXPECT_EQ(ids.At(1), 0);
  EXPECT_EQ(ids.At(2), 41);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 42);
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || ref_count FROM plugin_preset WHERE id >= 40 ORDER BY id"),
            "41:2");
}

// With no source presets the op hands out nothing, and free_plugin_preset_id stays at 37.
TEST(PlugPresetOpsTest, NoSourcePresetsKeepTheFreeId) {
  SingleOpRunner runner("");
  runner.Run({21}, [](OpCx& cx) { cx.variables["free_plugin_preset_id"] = int64_t(37); });
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 37);
}

}  // namespace
