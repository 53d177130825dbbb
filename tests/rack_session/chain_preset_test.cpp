// Chain-preset chunks: the preset text without slots, one WSPlug per slot
// with a plug-in id, setups A and B, and the rack mute/bypass flags.
#include <gtest/gtest.h>

#include "rack_session/xml/chain_preset.h"

using namespace tc_session;

namespace {

// The upper-case SETUP_A block maps to setup 0 and the lower-case setup_a block to setup 1. In the
// first, slot 2 has no plugin_id and gives no plug, the slot without an index gives slot -1,
// plugin_bypass holds "ok" and plugin_preset is padded with whitespace.
const char* const kChunk =
    "<PresetChunkXMLTree version=\"2\">\n"
    "  <Preset>\n"
    "    <PresetHeader><PluginName>Tiercel</PluginName></PresetHeader>\n"
    "    <PresetData Setup=\"SETUP_A\">\n"
    "      <PluginSpecificXMLData>\n"
    "        <rack_mute>yes</rack_mute>\n"
    "        <slot index=\"0\"><slot_data><plugin_id>AAAA</plugin_id><plugin_vendor>V1</plugin_vendor>"
    "<plugin_preset>\n  p0a  \n</plugin_preset></slot_data></slot>\n"
    "        <slot index=\"1\"><slot_data><plugin_id>BBBB</plugin_id><plugin_bypass>ok</plugin_bypass></slot_data>"
    "<slot_hot_plugin>2</slot_hot_plugin></slot>\n"
    "        <slot index=\"2\"><slot_data><plugin_name>no id</plugin_name></slot_data></slot>\n"
    "        <slot><slot_data><plugin_id>CCCC</plugin_id></slot_data></slot>\n"
    "      </PluginSpecificXMLData>\n"
    "    </PresetData>\n"
    "    <PresetData Setup=\"setup_a\">\n"
    "      <PluginSpecificXMLData>\n"
    "        <slot index=\"0\"><slot_data><plugin_id>AAAA</plugin_id></slot_data></slot>\n"
    "        <slot index=\"1\"><slot_data><plugin_id>BBBB</plugin_id></slot_data></slot>\n"
    "      </PluginSpecificXMLData>\n"
    "    </PresetData>\n"
    "  </Preset>\n"
    "</PresetChunkXMLTree>\n";

}  // namespace

TEST(ChainPreset, SlotsBecomePlugsAndLeaveThePresetText) {
  WSChainer chain;
  parse_chain_preset(nullptr, kChunk, chain);
  EXPECT_EQ(chain.plugin_name, "Tiercel");
  // The preset keeps everything but the slot elements, with whitespace between elements dropped.
  EXPECT_EQ(chain.preset,
            "<PresetChunkXMLTree version=\"2\"><Preset><PresetHeader><PluginName>Tiercel</PluginName></PresetHeader>"
            "<PresetData Setup=\"SETUP_A\"><PluginSpecificXMLData><rack_mute>yes</rack_mute>"
            "</PluginSpecificXMLData></PresetData><PresetData Setup=\"setup_a\"><PluginSpecificXMLData>"
            "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree>");
  // Five plugs: three from the first block, since slot 2 is skipped, and two from the second.
  ASSERT_EQ(chain.plugs.size(), 5u);
  // A bypass of "ok" counts as true, the preset text is trimmed to "p0a", and hot_plugin is -1
  // unless slot_hot_plugin is present.
  const struct {
    int slot;
    const char* id;
    int setup;
    const char* vendor;
    bool bypass;
    int hot;
    const char* preset;
  } expected[] = {{0, "AAAA", 0, "V1", false, -1, "p0a"}, {1, "BBBB", 0, "V1", true, 2, ""},
                  {-1, "CCCC", 0, "V1", false, -1, ""}, {0, "AAAA", 1, "V1", false, -1, ""},
                  {1, "BBBB", 1, "V1", false, -1, ""}};
  for (size_t i = 0; i < chain.plugs.size(); ++i) {
    const WSPlug& p = chain.plugs[i];
    EXPECT_EQ(p.slot, expected[i].slot) << i;
    EXPECT_EQ(p.plugin_id, expected[i].id) << i;
    EXPECT_EQ(p.setup_type_id, expected[i].setup) << i;
    EXPECT_EQ(p.vendor_name, expected[i].vendor) << i;  // carried over from the first slot
    EXPECT_EQ(p.bypass, expected[i].bypass) << i;
    EXPECT_EQ(p.hot_plugin, expected[i].hot) << i;
    EXPECT_EQ(p.preset, expected[i].preset) << i;
    EXPECT_TRUE(p.docked);
  }
}

TEST(ChainPreset, OtherRootsAndChannelDocuments) {
  WSChainer plain;
  // A PresetXMLTree root is kept whole as the preset, with no plugs and no plug-in name.
  parse_chain_preset(nullptr, "<PresetXMLTree a=\"1\"><x>t</x></PresetXMLTree>", plain);
  EXPECT_EQ(plain.preset, "<PresetXMLTree a=\"1\"><x>t</x></PresetXMLTree>");
  EXPECT_TRUE(plain.plugs.empty());
  EXPECT_EQ(plain.plugin_name, "");

  WSTCChainer channel;
  // The same chunk inside a Channel element gives the same name and five plugs.
  parse_chainer_preset_text(nullptr, channel, (std::string("<Channel>") + kChunk + "</Channel>").c_str());
  EXPECT_EQ(channel.plugin_name, "Tiercel");
  EXPECT_EQ(channel.plugs.size(), 5u);

  WSChainer bad;
  // A non-numeric slot index aborts parsing with xml_parser_aborted.
  EXPECT_THROW(parse_chain_preset(nullptr, "<PresetChunkXMLTree><Preset><PresetData><PluginSpecificXMLData>"
                                           "<slot index=\"x\"/></PluginSpecificXMLData></PresetData></Preset>"
                                           "</PresetChunkXMLTree>", bad),
               xml_parser_aborted);
}

TEST(ChainPreset, MuteAndBypassFlags) {
  // kChunk has rack_mute "yes" and no rack_bypass; in the second, a rack_bypass of 1 counts and an
  // empty rack_mute does not; under another root neither flag is read, even with rack_mute 1.
  const struct {
    const char* text;
    bool bypass;
    bool mute;
  } cases[] = {
      {kChunk, false, true},
      {"<PresetXMLTree><Preset><PresetData><PluginSpecificXMLData><rack_bypass>1</rack_bypass>"
       "<rack_mute></rack_mute></PluginSpecificXMLData></PresetData></Preset></PresetXMLTree>",
       true, false},
      {"<Other><rack_mute>1</rack_mute></Other>", false, false},
  };
  for (const auto& c : cases) {
    // Both start true so each case proves the parser writes false where expected.
    bool bypass = true, mute = true;
    parse_mute_bypass_text(c.text, bypass, mute);
    EXPECT_EQ(bypass, c.bypass);
    EXPECT_EQ(mute, c.mute);
  }
}
