// The rack channel preset reader and the "Reset" preset written from it.
#include "rack_import/rack_preset/prd9i_rack_preset.h"

#include "engine/presets/preset_document.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using PresetConverter::PRD9iRackPreset;
using TCPRD9i::ConversionNotes;

// These are the exact note texts the tests compare against. The missing-values test shows that
// kNoBypass is also given when rack_bypass is present but spelled TRUE, because TRUE is not read
// as a value.
const char kNoBypass[] = "Source tiercel format is wrong; there is no input value for a rack";
const char kNoMute[] = "Source tiercel format is wrong; there is no mute value for a rack";
const char kFailed[] = "One or more of the rack presets failed to load. Default values will be loaded.";

// Builds a version 2 TCRK chunk whose name is both the Preset Name and setup A's SetupName. Setup
// A holds parameters_a and, in its PluginSpecificXMLData, the raw rack_values; setup B holds only
// parameters_b. A test can therefore drop rack_bypass or rack_mute, or change one parameter list,
// without touching the rest.
std::string RackPreset(const std::string& name, const std::string& parameters_a,
                       const std::string& rack_values,
                       const std::string& parameters_b = "0.25 0.75") {
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"" + name +
         "\" GenericType=\"TCRK\"><PresetHeader><PluginName>Tiercel</PluginName><PluginSubComp>RACK"
         "</PluginSubComp><PluginVersion>9.1</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup>"
         "<ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup=\"SETUP_A\" SetupName=\"" + name +
         "\"><Parameters Type=\"RealWorld\">" + parameters_a + "</Parameters><PluginSpecificXMLData>" +
         rack_values + "</PluginSpecificXMLData></PresetData><PresetData Setup=\"SETUP_B\">"
         "<Parameters Type=\"RealWorld\">" + parameters_b + "</Parameters></PresetData></Preset>"
         "</PresetChunkXMLTree>";
}

// Returns the messages in order and checks that each note has code 1 and names LoadFromXML as its
// function, so every caller also checks where the notes came from.
std::vector<std::string> Messages(const ConversionNotes& notes) {
  std::vector<std::string> messages;
  for (const auto& note : notes) {
    messages.push_back(note.message);
    EXPECT_EQ(note.code, 1);
    EXPECT_EQ(note.function, "PresetConverter::PRD9iRackPreset::LoadFromXML");
  }
  return messages;
}

// The 150 values of one setup of a "Reset" preset, and its line lengths.
std::vector<std::string> ResetValues(const std::string& reset, const char* setup,
                                     std::vector<size_t>* line_lengths = nullptr) {
  // Finds the setup's PresetData, then the first RealWorld Parameters after it, and takes the text
  // up to the next closing tag, so SETUP_B's values come from its own list and not from setup A's.
  const std::string open = std::string("<PresetData Setup=\"") + setup + "\"";
  size_t start = reset.find(open);
  start = reset.find("<Parameters Type=\"RealWorld\">", start) + std::string("<Parameters Type=\"RealWorld\">").size();
  const std::string text = reset.substr(start, reset.find("</Parameters>", start) - start);
  std::vector<std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Every line of the written list must hold values and must not end with a space.
    EXPECT_FALSE(line.empty() || line.back() == ' ') << line;
    std::istringstream words(line);
    std::string word;
    size_t count = 0;
    while (words >> word) {
      values.push_back(word);
      ++count;
    }
    // Records the word count of each line so a caller can check the layout.
    if (line_lengths) line_lengths->push_back(count);
  }
  return values;
}

TEST(Prd9iRackPreset, ReadsBypassMuteAndParametersIntoTheResetPreset) {
  PRD9iRackPreset preset;
  ConversionNotes notes;
  // Newlines and spaces around true inside rack_bypass and rack_mute are accepted; the third
  // parameter, '*', is read as a parameter without a value.
  EXPECT_TRUE(preset.LoadFromXML(RackPreset("Vocals", "0.5 1e-07 *",
                                            "<rack_bypass>\ntrue\n</rack_bypass><rack_mute> true </rack_mute>"),
                                 notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(preset.bypass);
  EXPECT_TRUE(preset.mute);
  EXPECT_EQ(preset.Name, "Vocals");
  EXPECT_EQ(preset.GenericType, "TCRK");
  EXPECT_EQ(preset.header.plugin_name, "Tiercel");
  ASSERT_EQ(preset.setup_a.parameters.size(), 3u);
  EXPECT_FALSE(preset.setup_a.parameters[2].has_value);

  const std::string reset = preset.BuildResetPreset();
  ASSERT_EQ(reset[0], '\n');
  // The first newline after the opening of the first parameter list falls 19 characters in: 10
  // one-character values plus 9 spaces.
  EXPECT_EQ(reset.find('\n', 1), reset.find("<Parameters") + std::string("<Parameters Type=\"RealWorld\">").size() + 19);

  std::vector<size_t> lines;
  const auto a = ResetValues(reset, "SETUP_A", &lines);
  // The expected layout is a first line of 10 values, 15 lines of 9 and a last line of 5: 10 + 135
  // + 5 = 150.
  std::vector<size_t> expected_lines{10};
  for (int i = 0; i < 15; ++i) expected_lines.push_back(9);
  expected_lines.push_back(5);
  EXPECT_EQ(lines, expected_lines);
  ASSERT_EQ(a.size(), 150u);
  // The rack's first parameter lands at 109 and its second at 50. Mute true is written as 1 at 59,
  // while bypass true is written as 0 at 105, the reverse of the flag.
  EXPECT_EQ(a[109], "0.5");
  EXPECT_EQ(a[50], "1e-07");
  EXPECT_EQ(a[59], "1");   // muted
  EXPECT_EQ(a[105], "0");  // bypassed
  // These positions are written as 0 in this preset; unlisted positions the source does not fill,
  // such as 1 and 149, keep '*'.
  for (int position : {0, 3, 6, 14, 16, 18, 36, 39, 43, 61, 64, 65, 75, 76, 98, 106, 129})
    EXPECT_EQ(a[position], "0") << position;
  EXPECT_EQ(a[1], "*");
  EXPECT_EQ(a[149], "*");
  // Setup B maps its own two values to the same places, 0.25 to 109 and 0.75 to 50, and carries
  // the same mute value at 59.
  const auto b = ResetValues(reset, "SETUP_B");
  EXPECT_EQ(b[109], "0.25");
  EXPECT_EQ(b[50], "0.75");
  EXPECT_EQ(b[59], "1");

  // The preset is a mixer channel preset the same reader accepts.
  PresetConverter::PresetDocument document;
  // The written Reset text parses as a preset document and reads back through ReadPresetChunk with
  // 0, as an MCAT chunk with sub comp MCTC, version 10.0.63 and read-only true.
  ASSERT_TRUE(document.Parse(reset));
  PRD9iRackPreset again;
  EXPECT_EQ(again.ReadPresetChunk(reset), 0);
  EXPECT_EQ(again.Name, "Reset");
  EXPECT_EQ(again.GenericType, "MCAT");
  EXPECT_EQ(again.header.plugin_sub_comp, "MCTC");
  EXPECT_EQ(again.header.plugin_version, "10.0.63");
  EXPECT_EQ(again.header.read_only, "true");
  EXPECT_NE(reset.find("<PresetData Setup=\"SETUP_A\" SetupName=\"Reset\">"), std::string::npos);
  // Setup A ends with a selected_slot of index -1 and is followed directly by setup B's parameter
  // list.
  EXPECT_NE(reset.find("<PluginSpecificXMLData><selected_slot index=\"-1\"></selected_slot></PluginSpecificXMLData>"
                       "</PresetData><PresetData Setup=\"SETUP_B\"><Parameters"),
            std::string::npos);
}

TEST(Prd9iRackPreset, MissingValuesAddNotesAndDefaultToPlayingUnmuted) {
  PRD9iRackPreset preset;
  ConversionNotes notes;
  // rack_bypass spelled TRUE is not taken and rack_mute is absent, so LoadFromXML returns false
  // with both notes, the bypass note first.
  EXPECT_FALSE(preset.LoadFromXML(RackPreset("p", "3", "<rack_bypass>TRUE</rack_bypass>"), notes));
  EXPECT_EQ(Messages(notes), (std::vector<std::string>{kNoBypass, kNoMute}));
  const auto a = ResetValues(preset.BuildResetPreset(), "SETUP_A");
  // The missing values fall back to unmuted (0 at 59) and not bypassed (1 at 105).
  EXPECT_EQ(a[59], "0");
  EXPECT_EQ(a[105], "1");
  EXPECT_EQ(a[109], "3");  // a single value lands at 109 ...
  EXPECT_EQ(a[50], "0");   // ... and the absent second one is 0
}

TEST(Prd9iRackPreset, NameAttributesWithAngleBracketsAreEscapedAndRead) {
  PRD9iRackPreset preset;
  ConversionNotes notes;
  const std::string text = RackPreset("a<b>c", "1 2", "<rack_bypass>false</rack_bypass><rack_mute>false</rack_mute>");
  // ReadPresetChunk on its own refuses the raw '<' and '>' in the Name attribute, yet LoadFromXML
  // accepts the same text and gives the name back unescaped.
  EXPECT_NE(preset.ReadPresetChunk(text), 0);
  EXPECT_TRUE(preset.LoadFromXML(text, notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(preset.Name, "a<b>c");
  // Inside Name and SetupName values, '<' becomes &lt; and '>' becomes &gt;, while the rest of the
  // tag text is left unchanged.
  EXPECT_EQ(PresetConverter::EscapeNameAttributes("<Preset Name=\"x<y\" GenericType=\"g\">"),
            "<Preset Name=\"x&lt;y\" GenericType=\"g\">");
  EXPECT_EQ(PresetConverter::EscapeNameAttributes(
                "<PresetData SetupName=\"<s>\"><Parameters Type=\"States\">"),
            "<PresetData SetupName=\"&lt;s&gt;\"><Parameters Type=\"States\">");
}

TEST(Prd9iRackPreset, AMissingEndMarkerStopsTheEscapeAtTheEndOfTheText) {
  PRD9iRackPreset preset;
  ConversionNotes notes;
  const std::string broken = "<Preset Name=\"a<b\" <rack_bypass>true</rack_bypass><rack_mute>true</rack_mute> SetupName=\"<\"";
  // With no end marker after the Name value, escaping runs to the end of the text, so the
  // rack_bypass and rack_mute tags are escaped as well.
  EXPECT_EQ(PresetConverter::EscapeNameAttributes(broken),
            "<Preset Name=\"a&lt;b\" &lt;rack_bypass&gt;true&lt;/rack_bypass&gt;&lt;rack_mute&gt;true&lt;/rack_mute&gt;"
            " SetupName=\"&lt;\"");
  // After that escape the text does not read, so LoadFromXML adds only the failed-to-load note and
  // none of the missing-value notes.
  EXPECT_FALSE(preset.LoadFromXML(broken, notes));
  EXPECT_EQ(Messages(notes), (std::vector<std::string>{kFailed}));
}

TEST(Prd9iRackPreset, TheFailedToLoadNoteIsAddedOncePerList) {
  ConversionNotes notes;
  const std::string values = "<rack_bypass>true</rack_bypass><rack_mute>false</rack_mute>";
  // Two failed loads into one notes list still add the failed-to-load note only once.
  for (int i = 0; i < 2; ++i) {
    PRD9iRackPreset preset;
    EXPECT_FALSE(preset.LoadFromXML("<not a preset " + values, notes));
  }
  EXPECT_EQ(Messages(notes), (std::vector<std::string>{kFailed}));
}

TEST(Prd9iRackPreset, ChunksThatDoNotRead) {
  const std::string values = "<rack_bypass>true</rack_bypass><rack_mute>false</rack_mute>";
  const std::string good = RackPreset("p", "1", values);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each case breaks one rule of a readable chunk: the version must be exactly 2, the root must be
  // PresetChunkXMLTree, setups may only be A or B, each setup has one Parameters and no unknown
  // child, there is one header, at least one setup and a non-empty Preset.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"version 3", replaced("version=\"2\"", "version=\"3\"")},
      {"version 02", replaced("version=\"2\"", "version=\"02\"")},
      {"other root", replaced("<PresetChunkXMLTree version", "<Chunk><PresetChunkXMLTree version") + "</Chunk>"},
      {"setup C", replaced("Setup=\"SETUP_B\"", "Setup=\"SETUP_C\"")},
      {"two parameter lists",
       replaced("<Parameters Type=\"RealWorld\">0.25", "<Parameters>1</Parameters><Parameters Type=\"RealWorld\">0.25")},
      {"unknown child of a setup", replaced("<PluginSpecificXMLData>", "<Other/><PluginSpecificXMLData>")},
      {"two headers", replaced("</PresetHeader>", "</PresetHeader><PresetHeader/>")},
      {"no setup", "<PresetChunkXMLTree version=\"2\"><Preset><PresetHeader/></Preset></PresetChunkXMLTree>"},
      {"empty preset", "<PresetChunkXMLTree version=\"2\"><Preset/></PresetChunkXMLTree>"},
  };
  PRD9iRackPreset reference;
  // The unchanged text reads with 0, so each -1 below comes from its single change.
  EXPECT_EQ(reference.ReadPresetChunk(good), 0);
  for (const auto& [what, text] : cases) {
    PRD9iRackPreset preset;
    EXPECT_EQ(preset.ReadPresetChunk(text), -1) << what;
  }
  // A later "Preset" that reads completely makes the chunk good.
  PRD9iRackPreset second;
  const std::string two = replaced("<Preset Name", "<Preset/><Preset Name");
  EXPECT_EQ(second.ReadPresetChunk(two), 0);
}

TEST(Prd9iRackPreset, MatchTrueFalse) {
  // MatchTrueFalse gives 1 for true, 0 for false and -1 when the pattern does not match;
  // whitespace around the word is allowed, and text with false before true gives 0.
  const std::regex pattern("\\<x\\>\\s*((true)|(false))\\s*\\<\\/x\\>", std::regex::ECMAScript);
  EXPECT_EQ(PresetConverter::MatchTrueFalse(pattern, "<x> true\t</x>"), 1);
  EXPECT_EQ(PresetConverter::MatchTrueFalse(pattern, "<x>false</x><x>true</x>"), 0);
  EXPECT_EQ(PresetConverter::MatchTrueFalse(pattern, "<x>yes</x>"), -1);
}

}  // namespace
