// Reading "Parameters" and "PresetHeader" elements, and copying between presets.
#include "engine/presets/preset_base.h"

#include <gtest/gtest.h>

#include "engine/presets/chain_preset_2_18.h"
#include "engine/presets/preset_document.h"

namespace {

using namespace PresetConverter;
using KO_UTIL_NS::XML::CXMLElement;

// Builds a "Parameters" element holding `text`; a null `type` leaves the Type attribute out so the
// reader's default applies, while "" adds an empty attribute.
CXMLElement ParametersElement(const char* type, const std::string& text) {
  CXMLElement e("Parameters", text.c_str());
  if (type != nullptr) e.AddAttrib("Type", type);
  return e;
}

// Makes `count` tokens, all "*" except token 428, which is `at_428`; the separator after token i
// is ";" when i is a multiple of 7 and a space otherwise, so count 3 gives "*;* * ". With count
// 428, token 428 is never written.
std::string Tokens(size_t count, const std::string& at_428) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 428 ? at_428 : std::string("*")) + (i % 7 == 0 ? ";" : " ");
  return text;
}

// Each case reads into a single parameter with id 428 that starts at -1 with no value. RealWorld
// in either case reads "1,5" as 1.5, while States stops at the comma and gives 1.0. "R12", "*7" or
// a missing token leaves the parameter unset but still returns true, and an unknown or empty Type
// returns false.
TEST(ReadPresetParameters, TypesAndTokens) {
  struct Case {
    const char* type;
    std::string text;
    bool result;
    bool has_value;
    double value;
  };
  const Case cases[] = {
      {"RealWorld", Tokens(429, "1,5"), true, true, 1.5},
      {"realworld", Tokens(429, "1,5"), true, true, 1.5},
      {"RealWorld", Tokens(429, "1,5e3"), true, true, 1.0},  // a letter keeps the comma
      {"States", Tokens(429, "1,5"), true, true, 1.0},
      {nullptr, Tokens(429, "-0.25"), true, true, -0.25},      // missing Type reads as States
      {"RealWorld", Tokens(429, "R12"), true, false, -1.0},
      {"RealWorld", Tokens(429, "*7"), true, false, -1.0},
      {"RealWorld", Tokens(428, "2"), true, false, -1.0},      // too few tokens
      {"Real", Tokens(429, "2"), false, false, -1.0},
      {"", Tokens(429, "2"), false, false, -1.0},
  };
  for (const Case& c : cases) {
    SetupData setup;
    setup.parameters.push_back({428, -1.0, false});
    const CXMLElement e = ParametersElement(c.type, c.text);
    EXPECT_EQ(ReadPresetParameters(setup, e, false), c.result) << (c.type ? c.type : "(none)") << " " << c.text;
    // With one-character tokens, each token and its separator take two characters, so token 428
    // starts at offset 856 of the text.
    EXPECT_EQ(setup.parameters[0].has_value, c.has_value) << c.text.substr(428 * 2, 8);
    EXPECT_DOUBLE_EQ(setup.parameters[0].value, c.value);
  }
}

// With discover on, each token appends one parameter after the existing one, with ids counting
// from 0. Tabs, newlines, spaces and ";" all separate tokens, and ";;" yields no empty token, so
// "1", "*", "2,5", "R", "3" give five entries. "*" and "R" carry no value, and "2,5" reads as 2.5.
TEST(ReadPresetParameters, DiscoverAppendsOnePerToken) {
  SetupData setup;
  setup.parameters.push_back({99, 1.0, true});
  ASSERT_TRUE(ReadPresetParameters(setup, ParametersElement("RealWorld", "1\t*;;2,5\nR 3"), true));
  ASSERT_EQ(setup.parameters.size(), 6u);
  EXPECT_EQ(setup.parameters[1].id, 0);
  EXPECT_TRUE(setup.parameters[1].has_value);
  EXPECT_FALSE(setup.parameters[2].has_value);
  EXPECT_DOUBLE_EQ(setup.parameters[3].value, 2.5);
  EXPECT_FALSE(setup.parameters[4].has_value);
  EXPECT_EQ(setup.parameters[5].id, 4);
}

// Child names match case-sensitively, so "pluginname" is skipped, and a repeated PluginName
// overwrites the earlier text. The five strings receive fixed children: here the second stays
// empty and the fifth takes ReadOnly.
TEST(ReadPresetHeader, LaterChildWinsAndOthersIgnored) {
  CXMLElement header("PresetHeader", "");
  header.push_back(new CXMLElement("PluginName", "first"));
  header.push_back(new CXMLElement("pluginname", "ignored"));
  header.push_back(new CXMLElement("ReadOnly", "false"));
  header.push_back(new CXMLElement("PluginName", "second"));
  std::string texts[5];
  ReadPresetHeader(texts[0], texts[1], texts[2], texts[3], texts[4], header);
  EXPECT_EQ(texts[0], "second");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[4], "false");
}

// CopyFrom between presets built with different numbers (13 and 21) leaves the target's header as
// it was. Between equal numbers it copies parameters, selected slot and the internal-assignments
// flag, and the header and type fields end at the values checked below.
TEST(CPresetBaseCopy, OnlySameTypeAndDefaultsApplied) {
  CChainerPreset_2_18 mute(13), other_mute(13), latency(21);
  mute.setup.parameters[0] = {428, 0.5, false};
  mute.setup.selected_slot = 4;
  mute.has_internal_assignments = true;

  latency.header.plugin_name = "keep";
  latency.CopyFrom(mute);
  EXPECT_EQ(latency.header.plugin_name, "keep");

  other_mute.CopyFrom(mute);
  EXPECT_EQ(other_mute.header.plugin_sub_comp, "MCMG");
  EXPECT_EQ(other_mute.setup.parameters_type, "RealWorld");
  EXPECT_EQ(other_mute.header.plugin_name, "Mixer");
  EXPECT_EQ(other_mute.header.plugin_version, "9.14.0.31");
  EXPECT_EQ(other_mute.generic_type, "MCAT");
  EXPECT_TRUE(other_mute.setup.parameters[0].has_value);  // set whatever the source said
  EXPECT_DOUBLE_EQ(other_mute.setup.parameters[0].value, 0.5);
  EXPECT_EQ(other_mute.setup.selected_slot, 4);
  EXPECT_TRUE(other_mute.has_internal_assignments);
}

}  // namespace
