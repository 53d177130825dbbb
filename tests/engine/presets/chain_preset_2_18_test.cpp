// The "2" chain-preset form: what loads, what fails, and the exact bytes saved
// (rebuilt independently in Python from the document layout and checked with
// xmllint).
#include "engine/presets/chain_preset_2_18.h"

#include <gtest/gtest.h>

#include "engine/presets/python_oracle.h"

namespace {

using PresetConverter::CChainerPreset_2_18;
using PresetConverter::CChainerPreset_3_6;

// Builds the 530-token text of a Parameters element with the chosen token at zero-based index 428
// and "*" everywhere else, each token followed by one space. For example, Parameters("0.75") puts
// 0.75 as the 429th token. The "no value at 428" case fails while "complete" loads, so the loader
// depends on this one slot.
std::string Parameters(const std::string& at_428, const char* type = "RealWorld") {
  std::string text;
  for (int i = 0; i < 530; ++i) text += (i == 428 ? at_428 : std::string("*")) + " ";
  return std::string("<Parameters Type=\"") + type + "\">" + text + "</Parameters>";
}

// The Preset carries Name "n" and GenericType "MCAT". LoadReadsFields checks that both come back
// as preset_name and generic_type.
std::string Document(const std::string& preset_children, const char* version = "2") {
  return std::string("<PresetChunkXMLTree version=\"") + version + "\"><Preset Name=\"n\" GenericType=\"MCAT\">" +
         preset_children + "</Preset></PresetChunkXMLTree>";
}

// Shared header whose ActiveSetup is SETUP_A. Dropping it, or giving it twice, makes every load
// below fail.
const std::string kHeader =
    "<PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCMG</PluginSubComp>"
    "<PluginVersion>9.14.0.31</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>true</ReadOnly>"
    "</PresetHeader>";

// The Setup attribute is compared case-sensitively: "setup_a" fails to load in LoadCases.
std::string SetupA(const std::string& children, const char* setup = "SETUP_A") {
  return std::string("<PresetData Setup=\"") + setup + "\">" + children + "</PresetData>";
}

// A "*" at 428 is refused under SETUP_A but accepted when the only block is SETUP_B. So the value
// is required only in SETUP_A. Any child of PresetData other than one Parameters and a
// PluginSpecificXMLData holding selected_slot fails the load.
TEST(ChainPreset_2_18, LoadCases) {
  const std::string slot = "<PluginSpecificXMLData><selected_slot index=\"3\"/></PluginSpecificXMLData>";
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"complete", Document(kHeader + SetupA(Parameters("0.75") + slot)), 0},
      {"no value at 428", Document(kHeader + SetupA(Parameters("*"))), -1},
      {"SETUP_B only", Document(kHeader + SetupA(Parameters("*"), "SETUP_B")), 0},
      {"setup in lower case", Document(kHeader + SetupA(Parameters("1"), "setup_a")), -1},
      {"no header", Document(SetupA(Parameters("1"))), -1},
      {"two headers", Document(kHeader + kHeader + SetupA(Parameters("1"))), -1},
      {"no data", Document(kHeader), -1},
      {"other child of specific data",
       Document(kHeader + SetupA(Parameters("1") + "<PluginSpecificXMLData><x/></PluginSpecificXMLData>")), -1},
      {"unknown child of data", Document(kHeader + SetupA(Parameters("1") + "<Other/>")), -1},
      {"two Parameters", Document(kHeader + SetupA(Parameters("1") + Parameters("1"))), -1},
      {"data without Parameters", Document(kHeader + SetupA(slot)), -1},
      {"version 3", Document(kHeader + SetupA(Parameters("1")), "3"), -1},
      {"malformed", "<PresetChunkXMLTree version=\"2\"><Preset>", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    // Each case loads into a fresh type-13 preset, so nothing from an earlier case can affect the
    // result.
    CChainerPreset_2_18 preset(13);
    EXPECT_EQ(preset.LoadFromXML(c.text), c.result) << c.name;
  }
}

// Checks three things: a comma is accepted as the decimal point ("1,25" becomes 1.25), a
// PluginSpecific tagged "Internal Assignments" sets the flag, and a later selected_slot overrides
// an earlier one.
TEST(ChainPreset_2_18, LoadReadsFields) {
  CChainerPreset_2_18 preset(13);
  const std::string text = Document(
      kHeader + "<MessageToShell>hi</MessageToShell>" +
      SetupA(Parameters("1,25") +
             "<PluginSpecific TagName=\"Internal Assignments\"/>"
             "<PluginSpecificXMLData><selected_slot index=\"2\"/><selected_slot index=\" 7x\"/>"
             "</PluginSpecificXMLData>"));
  ASSERT_EQ(preset.LoadFromXML(text), 0);
  EXPECT_EQ(preset.preset_name, "n");
  EXPECT_EQ(preset.generic_type, "MCAT");
  EXPECT_EQ(preset.message_to_shell, "hi");
  EXPECT_TRUE(preset.has_internal_assignments);
  // The second slot wins. Its index " 7x" still gives 7, so a leading space and trailing junk do
  // not stop the number from being read.
  EXPECT_EQ(preset.setup.selected_slot, 7);
  EXPECT_DOUBLE_EQ(preset.setup.parameters[0].value, 1.25);
}

// The document layout written out by an independent writer.
const char kExpectedDocument[] = R"(
import sys
value, slot, internal = sys.argv[2], sys.argv[3], sys.argv[4] == '1'
tokens = []
for i in range(530):
    tokens.append((value if i == 428 else '*') + ' ')
    if i + 1 >= 10 and (i + 1 - 10) % 9 == 0:
        tokens.append('\n')
params = ''.join(tokens)
p = '    '
lines = ['<PresetChunkXMLTree version="2">', p + '<Preset GenericType="MCAT">', 2 * p + '<PresetHeader>']
for name, text in (('PluginName', 'Mixer'), ('PluginSubComp', 'MCMG'), ('PluginVersion', '9.14.0.31'),
                   ('ActiveSetup', 'SETUP_A'), ('ReadOnly', 'true')):
    lines.append(3 * p + '<%s>%s</%s>' % (name, text, name))
lines += [2 * p + '</PresetHeader>', 2 * p + '<MessageToShell/>', 2 * p + '<PresetData Setup="SETUP_A">',
          3 * p + '<Parameters Type="RealWorld">' + params + '</Parameters>',
          3 * p + '<PluginSpecificXMLData>', 4 * p + '<selected_slot index="%s"/>' % slot,
          3 * p + '</PluginSpecificXMLData>']
if internal:
    lines.append(3 * p + '<PluginSpecific TagName="Internal Assignments" MenuItemString="Internal Assignments"'
                 ' TagID="0" DataType="BufferString"/>')
lines += [2 * p + '</PresetData>', 2 * p + '<PresetData Setup="SETUP_B">',
          3 * p + '<Parameters Type="RealWorld">' + params + '</Parameters>', 2 * p + '</PresetData>',
          p + '</Preset>', '</PresetChunkXMLTree>']
sys.stdout.write('\n'.join(lines) + '\n')
)";

// Appends the value text, the slot text and "1" or "0" for the internal flag to sys.argv, then
// runs the layout script. In the expected document, Preset has no Name attribute, MessageToShell
// is empty, and SETUP_B repeats SETUP_A's parameters.
std::string Expected(const char* value, const char* slot, bool internal) {
  return ko_test::RunPython(std::string("import sys\nsys.argv += ['") + value + "', '" + slot + "', '" +
                            (internal ? "1" : "0") + "']\n" + kExpectedDocument);
}

TEST(ChainPreset_2_18, SavedBytesMatchTheLayout) {
  CChainerPreset_2_18 loaded(13), saved(13);
  ASSERT_EQ(loaded.LoadFromXML(Document(kHeader + SetupA(Parameters("0.5") +
                                                         "<PluginSpecific TagName=\"Internal Assignments\"/>"))),
            0);
  // Saving goes through CopyFrom into a second preset, so the bytes come from the copied fields
  // and not from the loaded text.
  saved.CopyFrom(loaded);
  std::string text;
  ASSERT_EQ(saved.SaveToXML(text), 0);
  // 0.5 is written as "0.500000" by "%f". The slot is written as -1 because the source had no
  // selected_slot. Internal is true because the source held the PluginSpecific tag.
  EXPECT_EQ(text, Expected("0.500000", "-1", true));
  EXPECT_TRUE(ko_test::XmllintAccepts(text));

  // Unset 428 (SETUP_B only) is written as -1 through "%f".
  CChainerPreset_2_18 b_only(13), b_saved(13);
  ASSERT_EQ(b_only.LoadFromXML(Document(kHeader + SetupA(Parameters("*"), "SETUP_B"))), 0);
  b_saved.CopyFrom(b_only);
  ASSERT_EQ(b_saved.SaveToXML(text), 0);
  // No PluginSpecific element was loaded, so the Internal Assignments line is left out.
  EXPECT_EQ(text, Expected("-1.000000", "-1", false));
}

TEST(ChainPreset_2_18, SaveIsCachedUntilReloadedAndIgnoresTrackIndex) {
  CChainerPreset_2_18 preset(13);
  preset.setup.parameters[0].value = 2;
  std::string first, second;
  preset.track_index = 1;
  // This first save fixes the text. Neither the later value change nor the track_index change
  // shows up in the next save.
  preset.SaveToXML(first);
  preset.setup.parameters[0].value = 3;
  preset.track_index = 2;
  preset.SaveToXML(second);
  EXPECT_EQ(first, second);
  // Loading again drops the cached text, so the next save reflects the new value 4.
  preset.LoadFromXML(Document(kHeader + SetupA(Parameters("4"))));
  preset.SaveToXML(second);
  EXPECT_NE(first, second);
}

// A type-2 3_6 preset reads zero-based token 379 of a "States" Parameters list. Its SaveToXML
// reports success without touching the output string.
TEST(ChainPreset_3_6, ReadsOneParameterAndNeverWrites) {
  std::string params;
  for (int i = 0; i < 400; ++i) params += (i == 379 ? "9" : "*") + std::string(" ");
  const std::string text =
      Document(kHeader + SetupA("<Parameters Type=\"States\">" + params + "</Parameters>"));
  CChainerPreset_3_6 preset(2);
  ASSERT_EQ(preset.LoadFromXML(text), 0);
  EXPECT_DOUBLE_EQ(preset.setup.parameters[0].value, 9.0);
  std::string out = "untouched";
  EXPECT_EQ(preset.SaveToXML(out), 0);
  EXPECT_EQ(out, "untouched");
  // Types 10 and 11 have no parameters: any known Type loads.
  CChainerPreset_3_6 none(10);
  // Only two tokens are given, yet loading succeeds because a parameterless type reads no token.
  EXPECT_EQ(none.LoadFromXML(Document(kHeader + SetupA("<Parameters Type=\"States\">* *</Parameters>"))), 0);
}

}  // namespace
