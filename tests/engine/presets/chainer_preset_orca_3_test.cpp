// Console chain presets 3.3 to 3.4 and the chain-preset token rewriter.
#include <gtest/gtest.h>

#include "engine/presets/chain_preset_rewrite.h"
#include "engine/presets/chainer_preset_orca_3.h"
#include "engine/presets/python_oracle.h"

namespace {

using namespace PresetConverter;

// A minimal document with no header and no name: two PresetData blocks, SETUP_A then SETUP_B.
// SetupAParameters relies on SETUP_A coming first.
std::string ChainPreset(const std::string& setup_a, const std::string& setup_b, const char* version = "2") {
  return std::string("<PresetChunkXMLTree version=\"") + version +
         "\"><Preset><PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" + setup_a +
         "</Parameters></PresetData><PresetData Setup=\"SETUP_B\"><Parameters Type=\"RealWorld\">" + setup_b +
         "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

// Numbers 1..count, each followed by a space, except every fifth, which is followed by ";". For
// example, 6 gives "1 2 3 4 5;6 ".
std::string NumberedTokens(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + (i % 5 ? " " : ";");
  return text;
}

// Loads as 3_3, copies into 3_4 and saves. A failed EXPECT is recorded, but whatever text came out
// is still returned.
std::string Converted(const std::string& text) {
  WCChainerPresetOrca_3_3 old_form(2);
  WCChainerPresetOrca_3_4 new_form(2);
  EXPECT_EQ(old_form.LoadFromXML(text), 0);
  new_form.CopyFrom(old_form);
  std::string out;
  EXPECT_EQ(new_form.SaveToXML(out), 0);
  return out;
}

// Returns the text between the first Parameters start tag's ">" and the first "</Parameters>",
// which is SETUP_A's list in ChainPreset documents.
std::string SetupAParameters(const std::string& xml) {
  const size_t start = xml.find('>', xml.find("<Parameters")) + 1;
  return xml.substr(start, xml.find("</Parameters>") - start);
}

// Zero-based tokens 344 and above (numbers 345..350) become "3". Every separator, including ";",
// becomes one space, and a newline follows the 10th token and every 9th after it (19, 28, ...).
TEST(ChainerPresetOrca_3_4, TokensReplacedAndRespaced) {
  const std::string out = Converted(ChainPreset(NumberedTokens(350), NumberedTokens(350)));
  EXPECT_TRUE(ko_test::XmllintAccepts(out));
  std::string expected;
  for (int i = 1; i <= 350; ++i) {
    expected += (i >= 345 ? std::string("3") : std::to_string(i)) + " ";
    if (i >= 10 && (i - 10) % 9 == 0) expected += "\n";
  }
  EXPECT_EQ(SetupAParameters(out), expected);
  // SETUP_B keeps its text as parsed.
  EXPECT_NE(out.find(NumberedTokens(350) + "</Parameters>"), std::string::npos);

  // With only 12 tokens nothing is replaced, and the sole newline comes after the 10th token.
  std::string short_expected;
  for (int i = 1; i <= 12; ++i) short_expected += std::to_string(i) + (i == 10 ? " \n" : " ");
  EXPECT_EQ(SetupAParameters(Converted(ChainPreset(NumberedTokens(12), "1"))), short_expected);
}

// Empty input loads as success, and saving then clears the output ("x" becomes ""). A version "3"
// root and an unclosed root both fail.
TEST(ChainerPresetOrca_3, EmptyAndWrongVersion) {
  WCChainerPresetOrca_3_3 preset(2);
  EXPECT_EQ(preset.LoadFromXML(""), 0);
  std::string out = "x";
  EXPECT_EQ(preset.SaveToXML(out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(preset.LoadFromXML(ChainPreset("1", "1", "3")), -1);
  EXPECT_EQ(preset.LoadFromXML("<PresetChunkXMLTree version=\"2\">"), -1);
}

// Replaces only zero-based token 2, the third token, with "9". Returning false for all other
// tokens leaves them as they are.
bool ReplaceIndex2By9(int32_t index, const std::string&, void*, std::string& replacement) {
  if (index != 2) return false;
  replacement = "9";
  return true;
}

// Counts its calls through the int passed as context and replaces every token with "0".
bool ReplaceAll(int32_t, const std::string&, void* context, std::string& replacement) {
  ++*static_cast<int*>(context);
  replacement = "0";
  return true;
}

// A false result must leave the text byte-for-byte unchanged. The rewriter keeps the original
// separators ("1 2;3" becomes "1 2;9"), unlike the 3_4 save. "R", "+", "," and "-" belong to
// tokens, while tab and newline separate them. A letter such as "x" aborts the whole rewrite.
TEST(RewriteChainPresetParameters, Cases) {
  struct Case {
    const char* name;
    std::string text;
    bool result;
    const char* setup_a_after;  // null: text unchanged
  };
  const Case cases[] = {
      {"separators kept", ChainPreset("1 2;3", "1 2 3"), true, "1 2;9"},
      {"index 2 missing", ChainPreset("1 2", "1 2 3"), false, nullptr},
      {"SETUP_B untouched", ChainPreset("1", "1 2 3"), false, nullptr},
      {"invalid letter", ChainPreset("1 2 x 3", "1"), false, nullptr},
      {"R and signs are token characters", ChainPreset("R1\t+2,5\n-3.5", "1"), true, "R1\t+2,5\n9"},
      {"version 3", ChainPreset("1 2 3", "1", "3"), false, nullptr},
      {"no Preset", "<PresetChunkXMLTree version=\"2\"><Other/></PresetChunkXMLTree>", false, nullptr},
      {"data without Parameters",
       "<PresetChunkXMLTree version=\"2\"><Preset><PresetData/></Preset></PresetChunkXMLTree>", false, nullptr},
      {"empty", "", false, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(RewriteChainPresetParameters(text, ReplaceIndex2By9, nullptr), c.result) << c.name;
    if (c.setup_a_after == nullptr) {
      EXPECT_EQ(text, c.text) << c.name;
    } else {
      EXPECT_EQ(SetupAParameters(text), c.setup_a_after) << c.name;
      EXPECT_TRUE(ko_test::XmllintAccepts(text)) << c.name;
    }
  }
  std::string text = ChainPreset("1", "1");
  // A null callback is refused with false.
  EXPECT_FALSE(RewriteChainPresetParameters(text, nullptr, nullptr));
}

// A PresetData without a Setup attribute is still rewritten. Only the first Preset is visited, so
// ReplaceAll runs twice (for 5 and 6) and 7 stays.
TEST(RewriteChainPresetParameters, BlockWithoutSetupIsRewrittenAndLaterPresetsIgnored) {
  std::string text =
      "<PresetChunkXMLTree version=\"2\"><Preset><PresetData><Parameters>5 6</Parameters></PresetData>"
      "</Preset><Preset><PresetData><Parameters>7</Parameters></PresetData></Preset></PresetChunkXMLTree>";
  int calls = 0;
  ASSERT_TRUE(RewriteChainPresetParameters(text, ReplaceAll, &calls));
  EXPECT_EQ(calls, 2);
  EXPECT_NE(text.find("<Parameters>0 0</Parameters>"), std::string::npos);
  EXPECT_NE(text.find("<Parameters>7</Parameters>"), std::string::npos);
}

}  // namespace
