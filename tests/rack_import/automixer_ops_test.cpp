// Op 29: automixer presets, plug-ins and states.
#include "single_op_runner.h"

#include "rack_import/ops/automixer_ops.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <map>

using namespace TCPRD9i;
using rack_ops_test::SingleOpRunner;

namespace {

// A version-2 chunk whose parameter lists hold the given positions; every
// other position up to 980 is "*".
std::string QuorraPreset(const std::map<int, std::string>& a, const std::map<int, std::string>& b,
                         const std::string& active = "SETUP_A") {
  // Builds 980 space-separated tokens, with the given text at each position found in the map and
  // "*" at every other one. Keys outside 0 to 979 are never reached; for example, {{0, "1.5"}}
  // gives "1.5 * * …" with 979 stars.
  auto parameters = [](const std::map<int, std::string>& values) {
    std::string text;
    for (int i = 0; i < 980; ++i) {
      if (i) text += ' ';
      auto found = values.find(i);
      text += found == values.end() ? "*" : found->second;
    }
    return text;
  };
  // Both setups are always written, and only the setup named in ActiveSetup decides which
  // parameter list the converters treat as current.
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"Q\" GenericType=\"QRXA\"><PresetHeader>"
         "<PluginName>Quorra</PluginName><PluginSubComp>QRXA</PluginSubComp><PluginVersion>1</PluginVersion>"
         "<ActiveSetup>" + active + "</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" + parameters(a) +
         "</Parameters></PresetData><PresetData Setup=\"SETUP_B\"><Parameters Type=\"RealWorld\">" + parameters(b) +
         "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

// Parsing must succeed (return 0); the preset is returned even when it does not, so the test
// continues with whatever was read.
PresetConverter::PRD9iRackPreset Read(const std::string& text) {
  PresetConverter::PRD9iRackPreset preset;
  EXPECT_EQ(preset.ReadPresetChunk(text), 0);
  return preset;
}

TEST(AutomixerOpsTest, TheMasterTemplateIsFilledTokenByToken) {
  const PresetConverter::PRD9iRackPreset preset =
      Read(QuorraPreset({{0, "1.5"}, {1, "2"}, {2, "0.25"}, {3, "0.0000001"}, {976, "-3"}}, {{14, "123456789"}}));
  // Values are re-emitted as numbers with six significant digits, so "0.0000001" becomes 1e-07 and
  // "123456789" becomes 1.23457e+08, while "1.5" and "2" stay as written. The output also carries
  // a fixed header, an empty name, ReadOnly true, eleven tokens before the line break and nine
  // after it. SETUP_B's position 14 lands in the tenth token and position 976 lands in the last
  // one.
  EXPECT_EQ(MakeQuorraMasterPreset(preset),
            "\n<PresetChunkXMLTree version=\"2\">\n"
            "    <Preset Name=\"\" GenericType=\"QRXA\">\n"
            "        <PresetHeader>\n"
            "            <PluginName>QuorraMaster</PluginName>\n"
            "            <PluginSubComp>QRXM</PluginSubComp>\n"
            "            <PluginVersion>10.0.0.13</PluginVersion>\n"
            "            <ActiveSetup>SETUP_A</ActiveSetup>\n"
            "            <ReadOnly>true</ReadOnly>\n"
            "        </PresetHeader>\n"
            "        <PresetData Setup=\"SETUP_A\">\n"
            "            <Parameters Type=\"RealWorld\">1.5 2 0.25 1e-07 * * * * * * *\n* * * * * * * * -3 \n"
            "</Parameters>\n"
            "        </PresetData>\n"
            "        <PresetData Setup=\"SETUP_B\">\n"
            "            <Parameters Type=\"RealWorld\">* * * * * * * * * 1.23457e+08 *\n* * * * * * * * * \n"
            "</Parameters>\n"
            "        </PresetData>\n"
            "    </Preset>\n"
            "</PresetChunkXMLTree>        \n"
            "    ");
}

TEST(AutomixerOpsTest, GroupAndChannelTemplatesPickTheirOwnParameters) {
  std::map<int, std::string> a;
  // Every position holds its own index, so each output token names the source position it was
  // copied from.
  for (int i = 0; i < 980; ++i) a[i] = std::to_string(i);
  a[16 + 5] = "0";  // channel 5 active in SETUP_A
  const PresetConverter::PRD9iRackPreset preset = Read(QuorraPreset(a, {}, "SETUP_A"));
  const std::string group = MakeQuorraGroupPreset(preset, 2);
  EXPECT_NE(group.find("<PluginName>QuorraGroup</PluginName>\n            <PluginSubComp>QRXG</PluginSubComp>"),
            std::string::npos);
  // The group copies positions 0–3, 5–7, 10, 13, 14 and 976, and every other token is "*".
  EXPECT_NE(group.find(">0 1 2 3 5 6 7 10 13 14 *\n* * * * * * * * 976 \n</Parameters>"), std::string::npos) << group;
  EXPECT_NE(group.find("</PresetChunkXMLTree>        \n    "), std::string::npos);

  bool active = false;
  // For channel 5 the agent takes the group's first seven tokens. Its eleventh token is position
  // 16 + 5, which holds "0", and several tokens after the line break depend on the channel. active
  // is true because that entry is "0" in the active setup.
  const std::string agent = MakeQuorraAgentPreset(preset, 5, &active);
  EXPECT_TRUE(active);
  EXPECT_NE(agent.find(">0 1 2 3 5 6 7 * * 14 0\n85 277 341 405 533 * 789 917 976 \n</Parameters>"),
            std::string::npos) << agent;
  EXPECT_NE(agent.find("</PresetChunkXMLTree>                \n    "), std::string::npos);
  // Channel 6 reads position 22, which still holds "22", so the channel counts as inactive.
  MakeQuorraAgentPreset(preset, 6, &active);
  EXPECT_FALSE(active);  // 22 is not 0

  // The active setup decides; SETUP_B has no parameters here.
  const PresetConverter::PRD9iRackPreset b_active = Read(QuorraPreset(a, {}, "SETUP_B"));
  MakeQuorraAgentPreset(b_active, 5, &active);
  EXPECT_FALSE(active);
}

// Racks 0 and 1 output channels 0 and 1; rack 2 outputs channels 4 and 5.
const char kRacks[] =
    "INSERT INTO rack (id, number, name, out_channel, num_outputs) VALUES (1, 0, 'a', 0, 1), (2, 1, 'b', 1, 1), "
    "(3, 2, 'c', 4, 2), (4, 3, 'd', -1, 0);";

std::string QuorraRows() {
  // Preset 3: channels 0 and 1 active, 4 inactive; preset 7: 4 active too.
  const std::string p3 = QuorraPreset({{16, "0"}, {17, "0"}, {20, "1"}}, {});
  // Preset 7 also puts "1" at position 0, which shows up as the first token of its converted
  // channel preset.
  const std::string p7 = QuorraPreset({{0, "1"}, {16, "0"}, {17, "0"}, {20, "0"}}, {});
  // Preset 5 has ref_count 0 and text that cannot be parsed. Two states follow: snapshot -1 uses
  // preset 3 and snapshot 5 uses preset 7.
  return std::string(kRacks) +
         "INSERT INTO quorra_plugin_preset (id, hash, ref_count, preset) VALUES (3, 'a', 1, '" + p3 +
         "'), (5, 'b', 0, 'not a preset'), (7, 'c', 1, '" + p7 + "');"
         "INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 1, 3, 0), (2, 5, 1, 0, 7, 1);";
}

const char kSnapshot5[] = "INSERT INTO snapshot (id, number, name, note, info) VALUES (5, 0, 'Song', '', '');";

void Seed(OpCx& cx) {
  // These are the first free ids the op writes from; it reads them and stores them back advanced
  // by what it wrote.
  cx.variables["free_plugin_preset_id"] = int64_t(40);
  cx.variables["free_plug_snapshot_idx"] = int64_t(312);
}

TEST(AutomixerOpsTest, PresetsPlugInsAndStatesOfEverySnapshot) {
  SingleOpRunner runner(QuorraRows(), kSnapshot5);
  runner.Run({29}, Seed);
  // 326 − 312 = 14 states, seven for each of the two snapshots.
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 176);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plug_snapshot_idx"]), 326);
  // The unreadable preset 5 yields one note with code 1, and the run still completes.
  ASSERT_EQ(runner.context().notes.size(), 1u);
  EXPECT_EQ(runner.context().notes[0].code, 1);
  EXPECT_EQ(runner.context().notes[0].message, "Cannot convert Quorra preset with id: 5, format is bad, error code: -1");

  // Master on the AutoMixAll chainer, groups on the three AutoMix chainers,
  // channel plug-ins in slot 8 of racks 0, 1 and 2.
  EXPECT_EQ(runner.DestColumn("SELECT chainer_id || ',' || slot || ',' || plugin_name || ',' || plugin_id || ',' || "
                              "plug_role || ',' || disabled || ',' || vendor_name FROM plug WHERE id >= 156 ORDER BY id"),
            "139,0,QuorraMaster,QRXM,64,0,Korvo|136,0,QuorraGroup,QRXG,32,0,Korvo|"
            "137,0,QuorraGroup,QRXG,32,0,Korvo|138,0,QuorraGroup,QRXG,32,0,Korvo|"
            "0,8,Quorra Speech,QRXS,16,0,Korvo|1,8,Quorra Speech,QRXS,16,0,Korvo|"
            "2,8,Quorra Speech,QRXS,16,1,Korvo");
  // Seven states per snapshot with consecutive ids, the source's setup kept.
  EXPECT_EQ(runner.DestColumn("SELECT sp.id || ':' || p.chainer_id || ',' || snapshot_id || ',' || setup_type_id || "
                              "bypass || mute || docked FROM snapshot_plugin sp JOIN plug p ON p.id = sp.plug_id "
                              "WHERE sp.id >= 312 ORDER BY sp.id"),
            "312:139,-1,0011|313:136,-1,0011|314:137,-1,0011|315:138,-1,0011|316:0,-1,0011|317:1,-1,0011|"
            "318:2,-1,0011|319:139,5,1101|320:136,5,1101|321:137,5,1101|322:138,5,1101|323:0,5,1101|"
            "324:1,5,1101|325:2,5,1101");
  // Rack 2 carries channel 4, the first channel it outputs: inactive in the
  // live snapshot's preset 3, active in preset 7.
  EXPECT_NE(runner.Dest("SELECT preset FROM plugin_preset JOIN snapshot_plugin sp ON sp.preset_id = plugin_preset.id "
                        "WHERE sp.id = 318")
                .find(">* * * * * * * * * * 1\n"),
            std::string::npos);
  // State 325 is rack 2 in snapshot 5. Preset 7 marks channel 4 active, so the eleventh token is
  // 0, while state 318 from preset 3 shows 1.
  EXPECT_NE(runner.Dest("SELECT preset FROM plugin_preset JOIN snapshot_plugin sp ON sp.preset_id = plugin_preset.id "
                        "WHERE sp.id = 325")
                .find(">1 * * * * * * * * * 0\n"),
            std::string::npos);
  // The written rows must leave no foreign-key violations behind.
  EXPECT_EQ(runner.Dest("PRAGMA foreign_key_check"), "<none>");
}

// A stereo rack outputting channels 0 and 1: its channel plug-in follows the
// first of them that is active in some preset, in every snapshot, and is
// disabled only when that channel is inactive in the live snapshot.
TEST(AutomixerOpsTest, AStereoRackFollowsItsFirstActiveChannel) {
  // live and stored are the SETUP_A parameters of the presets used by snapshot -1 and snapshot 5.
  // The three strings are the expected eleventh token of each state's channel preset and the
  // plug's disabled flag.
  struct Case {
    const char* name;
    std::map<int, std::string> live, stored;  // SETUP_A parameters of the two presets
    const char* live_token;                   // token 10 of the live state's channel preset
    const char* stored_token;
    const char* disabled;
  };
  // In "first inactive", position 16 (channel 0) is never "0", so channel 1 is followed: live
  // token "0", stored token "2", enabled. In "first active", the stored preset makes channel 0
  // active, so it is followed: live token "1", stored token "0", disabled because channel 0 is
  // inactive live.
  const Case cases[] = {
      // Channel 0 inactive everywhere, channel 1 active live.
      {"first inactive", {{16, "1"}, {17, "0"}}, {{16, "1"}, {17, "2"}}, "0", "2", "0"},
      // Channel 0 active in the stored snapshot only: it stays the channel.
      {"first active", {{16, "1"}, {17, "0"}}, {{16, "0"}, {17, "0"}}, "1", "0", "1"},
  };
  for (const Case& c : cases) {
    // One rack outputting two channels. Preset 3 is used by the live snapshot -1 and preset 4 by
    // snapshot 5.
    SingleOpRunner runner(
        "INSERT INTO rack (id, number, name, out_channel, num_outputs) VALUES (1, 0, 'st', 0, 2);"
        "INSERT INTO quorra_plugin_preset (id, hash, ref_count, preset) VALUES (3, 'a', 1, '" +
            QuorraPreset(c.live, {}) + "'), (4, 'b', 1, '" + QuorraPreset(c.stored, {}) +
            "');INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 0, 3, 0), (2, 5, 0, 0, 4, 0);",
        kSnapshot5);
    runner.Run({29}, Seed);
    EXPECT_EQ(runner.DestColumn("SELECT disabled FROM plug WHERE chainer_id = 0 AND slot = 8"), c.disabled) << c.name;
    // One state per snapshot for the rack: 312 to 316 live, 317 to 321 stored.
    const auto token = [&](int id) {
      const std::string preset = runner.Dest(
          "SELECT preset FROM plugin_preset JOIN snapshot_plugin sp ON sp.preset_id = plugin_preset.id WHERE sp.id = " +
          std::to_string(id));
      // Finds the first line break after "<Parameters" and takes the word between the last space
      // before it and the break, which is the eleventh token.
      const size_t end = preset.find('\n', preset.find("<Parameters"));
      return preset.substr(preset.rfind(' ', end) + 1, end - preset.rfind(' ', end) - 1);
    };
    // A stereo rack still gets one channel plug-in, so each of the two snapshots holds exactly one
    // state for slot 8.
    EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM snapshot_plugin sp JOIN plug p ON p.id = sp.plug_id "
                          "WHERE p.chainer_id = 0 AND p.slot = 8"),
              "2")
        << c.name;
    // With five states per snapshot (master, three groups, one channel), 316 is the live channel
    // state and 321 the stored one.
    EXPECT_EQ(token(316), c.live_token) << c.name;
    EXPECT_EQ(token(321), c.stored_token) << c.name;
  }
}

TEST(AutomixerOpsTest, WithoutTheAutomixerChainersOnlyThePresetsAreWritten) {
  // Chainer 139 no longer has its automixer cluster type. Presets are still converted (the free
  // preset id reaches 176), but no plugs or states are written, so the counts stay at 156 and 312.
  SingleOpRunner runner(QuorraRows(), std::string(kSnapshot5) + "UPDATE chainer SET cluster_type = 19, cluster_type_index = 3 WHERE id = 139;");
  runner.Run({29}, Seed);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 176);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plug_snapshot_idx"]), 312);
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM plug"), "156");
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM snapshot_plugin"), "312");
  EXPECT_NE(runner.Dest("SELECT COUNT(*) FROM plugin_preset WHERE id >= 40"), "0");
}

TEST(AutomixerOpsTest, ASourceWithoutAutomixerPresetsChangesNothing) {
  // Only racks are inserted, so there is nothing to convert and both free ids keep their seeded
  // values.
  SingleOpRunner runner(kRacks);
  runner.Run({29}, Seed);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plugin_preset_id"]), 40);
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plug_snapshot_idx"]), 312);
  // Dest returns text, so the two counts are joined as strings and the expectation is the plug
  // count followed directly by the preset count.
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM plug") + runner.Dest("SELECT COUNT(*) FROM plugin_preset"), "15632");
}

TEST(AutomixerOpsTest, AStateOfAnUnreadablePresetIsRefused) {
  SingleOpRunner runner(std::string(kRacks) + "INSERT INTO quorra_plugin_preset VALUES (3, 'a', 1, '" +
                            QuorraPreset({{16, "0"}}, {}) +
                            "'), (5, 'b', 0, 'not a preset');"
                            "INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 0, 5, 0);",
                        kSnapshot5);
  // The unreadable preset is only noted, so a state that points at it finds no converted preset
  // and the run ends with std::out_of_range. Reaching FAIL() means the run did not throw.
  try {
    runner.Run({29}, Seed);
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid map<K, T> key");
  }
}

}  // namespace
