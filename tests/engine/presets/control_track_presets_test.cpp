// Control-track preset forms: documents, blobs (decoded with Python's base64
// and struct), caching, and the failures of loading.
#include <gtest/gtest.h>

#include "engine/presets/control_track_document.h"
#include "engine/presets/map_control_track_presets.h"
#include "engine/presets/parameter_control_track_presets.h"
#include "engine/presets/preset_document.h"
#include "engine/presets/python_oracle.h"

namespace {

using namespace PresetConverter;

// Prints name, flag and, per control, track type, track index, ControlId and
// value of a control-track document whose value records use the given layout.
std::string DecodeDocument(const std::string& xml, int value_size, int copy_offset, int value_offset) {
  // The Base64 text is decoded after stripping all whitespace. Each control is a 32-byte header
  // (size 32, a zero, track type, track index, four id ints) followed by a value record. The
  // record's first int must equal value_size, it must hold a copy of the header at copy_offset,
  // and it has a double at value_offset. The output starts with the root version, Name, the
  // HaveInternalAssignments attribute (None when absent) and the blob length.
  const std::string script = R"(
import base64, struct, sys
import xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], 'rb').read())
preset = root.find('Preset')
blob = base64.b64decode(''.join(preset.find('Mixer_Controls').text.split()))
out = [root.get('version'), root.get('Name'), str(preset.get('HaveInternalAssignments')), str(len(blob))]
pos = 0
while pos < len(blob):
    size, zero, ttype, tindex, a, b, c, d = struct.unpack_from('<ii2i4i', blob, pos)
    assert (size, zero) == (32, 0)
    v = pos + 32
    assert struct.unpack_from('<i', blob, v)[0] == )" + std::to_string(value_size) + R"(
    assert blob[v + )" + std::to_string(copy_offset) + ":v + " + std::to_string(copy_offset) + R"( + 32] == blob[pos:pos + 32]
    value, = struct.unpack_from('<d', blob, v + )" + std::to_string(value_offset) + R"()
    out.append('%d %d %d %d %d %d %r' % (ttype, tindex, a, b, c, d, value))
    pos = v + )" + std::to_string(value_size) + R"(
print('|'.join(out))
)";
  // The script reads the XML as the file named by sys.argv[1].
  return ko_test::RunPython(script, xml);
}

// Saving before any track_index is set returns kSomeThingNotInitailzed and leaves the text empty.
// With index 3, the blob is one control of 496 bytes (32 + 464) with id {7,-1,-1,11}.
TEST(ControlTrackPreset_3_1, SaveForTrackIndexAndCache) {
  WCControlTrackPreset_3_1 preset(13);
  preset.setup.parameters[0].value = 0.5;
  std::string text;
  EXPECT_EQ(preset.SaveToXML(text), kSomeThingNotInitailzed);
  EXPECT_TRUE(text.empty());
  preset.track_index = 3;
  ASSERT_EQ(preset.SaveToXML(text), 0);
  EXPECT_TRUE(ko_test::XmllintAccepts(text));
  EXPECT_EQ(DecodeDocument(text, 464, 16, 56), "3|MuteGroup|None|496|13 3 7 -1 -1 11 0.5\n");

  preset.setup.parameters[0].value = 9;  // the cache answers for the same index
  std::string again;
  ASSERT_EQ(preset.SaveToXML(again), 0);
  EXPECT_EQ(again, text);
  // A different track index bypasses the cached text, so this save picks up the value 9 set above.
  preset.track_index = 4;
  ASSERT_EQ(preset.SaveToXML(again), 0);
  EXPECT_NE(again, text);

  WCControlTrackPreset_3_1 loaded(13);
  ASSERT_EQ(loaded.LoadFromXML(again), 0);
  EXPECT_DOUBLE_EQ(loaded.setup.parameters[0].value, 9);
}

// Builds the document with the production writer. A nonzero writer result fails the test, naming
// the document.
std::string Document(const char* name, const std::vector<uint8_t>& blob, bool internal = false) {
  std::string text;
  EXPECT_EQ(WriteControlTrackDocument(name, internal, blob, text), 0) << name;
  return text;
}

// A type-13 3_1 preset accepts exactly one control, {7,-1,-1,11}. Another id, a second control or
// no control gives -1. Text that is not XML gives kPresetTreeInvalid instead of -1.
TEST(ControlTrackPreset_3_1, LoadCases) {
  std::vector<uint8_t> good, other, two, trailing_header, extra_byte;
  AppendMixerControl(good, MixerControlsForm::k3_1, 13, 0, {7, -1, -1, 11}, 1.0);
  AppendMixerControl(other, MixerControlsForm::k3_1, 13, 0, {7, -1, -1, 12}, 1.0);
  two = good;
  AppendMixerControl(two, MixerControlsForm::k3_1, 13, 0, {0, -1, -1, 10}, 1.0);
  trailing_header = good;
  // Appends a copy of the first 32 bytes (a header with no value record after it). The load still
  // succeeds.
  trailing_header.insert(trailing_header.end(), good.begin(), good.begin() + 32);
  extra_byte = good;
  extra_byte.push_back(0);
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"one control", Document("MuteGroup", good), 0},
      {"internal assignments", Document("MuteGroup", good, true), 0},
      {"other control", Document("MuteGroup", other), -1},
      {"a second control", Document("MuteGroup", two), -1},
      {"no control", Document("MuteGroup", {}), -1},
      {"trailing header", Document("MuteGroup", trailing_header), 0},
      {"extra byte", Document("MuteGroup", extra_byte), -1},
      {"name in lower case", Document("mutegroup", good), -1},
      {"two children", "<PresetChunkXMLTree Name=\"MuteGroup\"><Preset/><Preset/></PresetChunkXMLTree>", -1},
      {"other root", "<Chunk Name=\"MuteGroup\"><Preset><Mixer_Controls>AAAA</Mixer_Controls></Preset></Chunk>", -1},
      {"not XML", "<PresetChunkXMLTree", kPresetTreeInvalid},
      {"empty", "", kPresetTreeInvalid},
  };
  for (const Case& c : cases) {
    WCControlTrackPreset_3_1 preset(13);
    EXPECT_EQ(preset.LoadFromXML(c.text), c.result) << c.name;
  }
  WCControlTrackPreset_3_1 flagged(13);
  ASSERT_EQ(flagged.LoadFromXML(Document("MuteGroup", good, true)), 0);
  EXPECT_TRUE(flagged.has_internal_assignments);
}

TEST(ControlTrackPresetTC_3_2, LatencyGroupTemplate) {
  WCControlTrackPresetTC_3_2 preset(21);
  std::vector<uint8_t> blob;
  for (auto [id, value] : std::vector<std::pair<ControlId, double>>{{{18, -1, -1, -1}, 5},
                                                                     {{0, -1, -1, 10}, 1},
                                                                     {{10, -1, -1, 6}, 2},
                                                                     {{10, -1, -1, 7}, 3},
                                                                     {{10, -1, -1, 8}, 4}})
    AppendMixerControl(blob, MixerControlsForm::k3_2, 21, 0, id, value);
  ASSERT_EQ(preset.LoadFromXML(Document("LatencyGroup", blob)), 0);
  EXPECT_DOUBLE_EQ(preset.Parameter(601).value, 5);
  preset.Parameter(598).value = 30;
  EXPECT_THROW(preset.Parameter(602), std::out_of_range);
  preset.track_index = 2;
  std::string text;
  ASSERT_EQ(preset.SaveToXML(text), 0);
  EXPECT_EQ(DecodeDocument(text, 460, 16, 52),
            "3|LatencyGroup|None|2460|21 2 0 -1 -1 10 1.0|21 2 10 -1 -1 6 2.0|21 2 10 -1 -1 7 30.0|"
            "21 2 10 -1 -1 8 4.0|21 2 18 -1 -1 -1 5.0\n");
}

// Converting 3_2 to 3_3 keeps ids, values and the TRUE flag, but replaces the track index with 6.
// Each 3_3 control is 492 bytes (1476 = 3 × 492), with the copied header at 24 and the value at
// 60.
TEST(MapControlTrackPresets, OrderedSaveAndRoundTrip_3_2_to_3_3) {
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_2, 16, 1, {3, -1, 0, 4}, 1.0);
  AppendMixerControl(blob, MixerControlsForm::k3_2, 16, 1, {3, 2, 0, 4}, 2.0);
  AppendMixerControl(blob, MixerControlsForm::k3_2, 16, 1, {1, 0, 0, 0}, 3.0);
  WCPresetControlTrack_3_2 old_form(16);
  ASSERT_EQ(old_form.LoadFromXML(Document("SpecialMuteGroup", blob, true)), 0);
  WCControlTrackPreset_3_3 new_form(16);
  new_form.CopyFrom(old_form);
  new_form.track_index = 6;
  std::string text;
  ASSERT_EQ(new_form.SaveToXML(text), 0);
  EXPECT_TRUE(ko_test::XmllintAccepts(text));
  // The -1 section index sorts after 2.
  EXPECT_EQ(DecodeDocument(text, 460, 24, 60),
            "3|SpecialMuteGroup|TRUE|1476|16 6 1 0 0 0 3.0|16 6 3 2 0 4 2.0|16 6 3 -1 0 4 1.0\n");
  WCControlTrackPreset_3_3 back(16);
  ASSERT_EQ(back.LoadFromXML(text), 0);
  EXPECT_EQ(back.setup.parameters.size(), 3u);
}

TEST(MapControlTrackPresets, HeaderAndCopyMustAgree) {
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_3, 13, 1, {1, 0, 0, 0}, 3.0);
  // Offset 16 is the first id int of the header record, so the header says 2 while the value
  // record's copy still says 1.
  blob[16] = 2;  // the header record now names another control than its value record
  WCControlTrackPreset_3_3 preset(13);
  EXPECT_EQ(preset.LoadFromXML(Document("MuteGroup", blob)), -1);
  // Wrong type name for the form's table.
  blob[16] = 1;
  WCControlTrackPreset_3_3 latency(21);
  // The same blob loaded under type 21 fails. The type-13 preset whose earlier load failed then
  // loads it successfully.
  EXPECT_EQ(latency.LoadFromXML(Document("MuteGroup", blob)), -1);
  EXPECT_EQ(preset.LoadFromXML(Document("MuteGroup", blob)), 0);
}

// A 3_1 save is reloaded, copied into the 3_2 console form and saved at index 5. That gives 492
// bytes, with the header copy at 16 and the value at 52. Reading it back and copying into 3_1
// returns 0.25.
TEST(ControlTrackPresetOrca_3_2, ConsoleFormRoundTripFrom_3_1) {
  WCControlTrackPreset_3_1 old_form(13);
  old_form.setup.parameters[0].value = 0.25;
  old_form.track_index = 0;
  std::string text_3_1;
  ASSERT_EQ(old_form.SaveToXML(text_3_1), 0);
  WCControlTrackPreset_3_1 loaded(13);
  ASSERT_EQ(loaded.LoadFromXML(text_3_1), 0);
  WCControlTrackPresetOrca_3_2 console(13);
  console.CopyFrom(loaded);
  console.track_index = 5;
  std::string text;
  ASSERT_EQ(console.SaveToXML(text), 0);
  EXPECT_EQ(DecodeDocument(text, 460, 16, 52), "3|MuteGroup|None|492|13 5 7 -1 -1 11 0.25\n");
  WCControlTrackPreset_3_1 back(13);
  WCControlTrackPresetOrca_3_2 reread(13);
  ASSERT_EQ(reread.LoadFromXML(text), 0);
  back.CopyFrom(reread);
  EXPECT_DOUBLE_EQ(back.setup.parameters[0].value, 0.25);
}

}  // namespace

namespace {

// The whole document, rebuilt in Python: layout of the writer and the line
// breaks of the stored Base64 ("\n" after each group starting at a multiple
// of 57 bytes).
TEST(ControlTrackDocument, ExactBytes) {
  using namespace PresetConverter;
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_3, 13, 2, {1, 2, 3, 4}, 0.5);
  AppendMixerControl(blob, MixerControlsForm::k3_3, 13, 2, {1, 2, 3, 5}, 0.25);
  for (bool internal : {false, true}) {
    const std::string text = Document("MuteGroup", blob, internal);
    // Encoding 3-byte groups and breaking when the offset is a multiple of 57 puts a break after
    // the very first 4 characters. After that, each line holds 76 characters (19 groups).
    const std::string expected = ko_test::RunPython(std::string(R"(
import base64, sys
blob = open(sys.argv[1], 'rb').read()
enc = ''
for off in range(0, len(blob), 3):
    enc += base64.b64encode(blob[off:off + 3]).decode()
    if off % 57 == 0:
        enc += '\n'
preset = '<Preset HaveInternalAssignments="TRUE">' if )") + (internal ? "True" : "False") + R"( else '<Preset>'
sys.stdout.write('<PresetChunkXMLTree version="3" Name="MuteGroup">\n    ' + preset +
                 '\n        <Mixer_Controls>' + enc + '</Mixer_Controls>\n    </Preset>\n</PresetChunkXMLTree>\n')
)", std::string(blob.begin(), blob.end()));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(ko_test::XmllintAccepts(text));
  }
  // An empty blob is written as a self-closing Mixer_Controls element.
  EXPECT_EQ(Document("LatencyGroup", {}),
            "<PresetChunkXMLTree version=\"3\" Name=\"LatencyGroup\">\n    <Preset>\n        <Mixer_Controls/>\n"
            "    </Preset>\n</PresetChunkXMLTree>\n");
  // A name XML cannot carry fails the write with the writer's code.
  std::string text = "old";
  EXPECT_EQ(WriteControlTrackDocument("Mute\x01Group", false, blob, text), -6001);
  // The failed write also clears the output string ("old" becomes "").
  EXPECT_EQ(text, "");
}

TEST(ControlTrackDocument, DamagedBlobFailsTheLoad) {
  using namespace PresetConverter;
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_2, 13, 2, {1, 2, 3, 4}, 0.5);
  blob[32] = blob[33] = 0;  // a value record of size 0 would never advance the walk
  WCPresetControlTrack_3_2 preset(13);
  // The walk refuses the zero-sized value record, so the load returns -1.
  EXPECT_EQ(preset.LoadFromXML(Document("MuteGroup", blob)), -1);
}

}  // namespace
