// The control-track presets of 3.11 groups: control names, the record walk
// (bounds-checked), the data owners' field rules, and the written preset as
// Python's struct reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "engine/steps/step_3_12/control_track_preset_converter.h"
#include "engine/steps/step_3_12/control_track_records.h"
#include "engine/steps/step_3_12/control_track_xml.h"
#include "engine/steps/step_3_12/latency_group_converter.h"
#include "engine/steps/step_3_12/mute_group_converter.h"
#include "engine/steps/steps_3_12_to_3_16_support.h"
#include "support/scratch.h"

namespace {

using namespace CONV_3_12;

// Builds a ControlKey in the order section type, section index, channel index, control id; the
// tests pass -1 for a coordinate the control does not use, and BuildControlName then leaves out
// SIdx or chIdx, though CID is printed even at -1.
ControlKey Key(int32_t section_type, int32_t section_index, int32_t channel_index, int32_t control_id) {
  ControlKey key;
  key.section_type = section_type;
  key.section_index = section_index;
  key.channel_index = channel_index;
  key.control_id = control_id;
  return key;
}

TEST(Step_3_12_ControlNames, FollowTheGrammar) {
  struct Case {
    ControlKey key;
    const char* name;
  };
  // Known values print by name and others by number: for section type 0, section index 1 prints
  // BankB but 2 prints 2. Only -1 drops a field, since the all-negative key (-5, -2, -3, -4)
  // prints every field.
  const Case cases[] = {
      {Key(10, -1, -1, 6), "{ST:Delay; CID:OnOff}"},
      {Key(0, -1, -1, 10), "{ST:Input; CID:DelayTime}"},
      {Key(10, -1, -1, 8), "{ST:Delay; CID:LatencyUnits}"},
      {Key(10, -1, -1, 7), "{ST:Delay; CID:Type}"},
      {Key(18, -1, -1, -1), "{ST:18; CID:-1}"},
      {Key(0, -1, -1, 9), "{ST:Input; CID:DelayOnOff}"},
      {Key(7, -1, -1, 11), "{ST:Output; CID:MuteOnOff}"},
      {Key(0, 1, 0, 16), "{ST:Input; SIdx:BankB; chIdx:Left; CID:MenuItem}"},
      {Key(0, 2, 8, 17), "{ST:Input; SIdx:2; chIdx:8; CID:17}"},  // past every list
      {Key(1, 2, 1, 6), "{ST:Filter; SIdx:HPF; chIdx:Right; CID:Graph}"},
      {Key(2, 5, 7, 18), "{ST:Dynamics; SIdx:DeEsser; chIdx:Surround7; CID:RMSMeter}"},
      {Key(3, 4, 2, 8), "{ST:EQ; SIdx:High; chIdx:Surround2; CID:SelectedChannel}"},
      {Key(4, 3, -1, 14), "{ST:Plugins; SIdx:3; CID:RecallSafe}"},
      {Key(5, 0, -1, 11), "{ST:AuxSend; SIdx:0; CID:RouteOn}"},
      {Key(6, 12, -1, 8), "{ST:Mixer; SIdx:12; CID:Src}"},  // the send names again
      {Key(7, -1, -1, 20), "{ST:Output; CID:Choose_Bank}"},
      {Key(8, 1, -1, 3), "{ST:Name; SIdx:1; CID:3}"},
      {Key(9, -1, -1, 0), "{ST:Display; CID:0}"},
      {Key(11, -1, -1, 1), "{ST:Monitor; CID:Auto}"},
      {Key(12, -1, -1, 2), "{ST:Cue; CID:Update}"},
      {Key(13, -1, -1, 4), "{ST:Matrix; CID:4}"},
      {Key(14, -1, -1, 4), "{ST:Talkback; CID:4}"},
      {Key(15, 1, -1, 5), "{ST:ExtInsert; SIdx:IO; CID:Return}"},
      {Key(15, 2, -1, 6), "{ST:ExtInsert; SIdx:2; CID:6}"},
      {Key(16, -1, -1, 0), "{ST:16; CID:0}"},
      {Key(17, -1, -1, 0), "{ST:17; CID:0}"},
      {Key(19, -1, -1, 5), "{ST:FloatWnd; CID:SetWinAttributes}"},
      {Key(20, -1, -1, 0), "{ST:20; CID:0}"},
      {Key(-5, -2, -3, -4), "{ST:-5; SIdx:-2; chIdx:-3; CID:-4}"},
  };
  // Each key must produce exactly its expected string, spacing and order included.
  for (const Case& c : cases) EXPECT_EQ(BuildControlName(c.key), c.name);
}

// ---- Blobs for the load tests -----------------------------------------------

void PutInt32At(std::vector<uint8_t>& blob, size_t at, int32_t value) {
  // Stores the value little-endian: byte i takes bits 8i to 8i+7, so -32 (0xFFFFFFE0) becomes E0
  // FF FF FF. The cast to uint32_t keeps the shift defined for negative values.
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// One control is a 32-byte header record followed by a 460-byte value record (492 bytes, as the
// Python decode shows), both for object type 21, index 0, with empty text fields.
std::vector<uint8_t> OneControl(const ControlKey& key, double value) {
  std::vector<uint8_t> blob;
  AppendHeaderRecord(blob, 21, 0, key);
  const auto record = MakeValueRecord(21, 0, key, value, "", "");
  blob.insert(blob.end(), record.begin(), record.end());
  return blob;
}

// Wraps the blob as a LatencyGroup Mixer_Controls preset; the writer must return 0, so the load
// tests only exercise the reader.
std::string LatencyPreset(const std::vector<uint8_t>& blob) {
  std::string text;
  EXPECT_EQ(WriteMixerControls("LatencyGroup", blob, text), 0);
  return text;
}

// Object type 21 matches the latency group. The loader fills the group's fields from the preset,
// and a malformed preset throws instead of returning.
SLatencyGroup LoadLatency(const std::string& preset) {
  CONV::SObject object;
  object.obj_type = 21;
  CLatencyGroup_3_11 group(object);
  CControlTrackPresetConverter_3_11(object, group).LoadFromPresetStringToObjectData(preset);
  return group;
}

// The one message expected for every malformed blob or document, so a load failure cannot point at
// a particular record.
const char kLoadFailed[] =
    "CONV_3_12::CControlTrackPresetConverter_3_11::LoadFromPresetStringToObjectData() - Unknown "
    "error";

// Turns a runtime_error into its text, or returns "<loaded>" on success, so each case is a single
// string comparison.
std::string LoadError(const std::string& preset) {
  try {
    LoadLatency(preset);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<loaded>";
}

// Every record must fit the blob and hold what is read from it; the blob must
// end after a value record.
TEST(Step_3_12_ControlTrack, MalformedBlobsFailTheLoad) {
  // Control 10 of section type 0 is the DelayTime control.
  const ControlKey delay = Key(0, -1, -1, 10);
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
  };
  std::vector<Case> cases;
  {
    auto blob = OneControl(delay, 1.0);
    // Dropping 100 bytes leaves 392: the full 32-byte header and 360 of the value record's 460
    // bytes.
    blob.resize(blob.size() - 100);
    cases.push_back({"value record cut short", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    // Offset 0 is the header's own size field, normally 32.
    PutInt32At(blob, 0, 0);
    cases.push_back({"header size 0", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    PutInt32At(blob, 0, -32);
    cases.push_back({"negative header size", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    PutInt32At(blob, 0, 0x7fffffff);
    cases.push_back({"header size past the end", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    // Offset 32 is the value record's size field, normally 460. With 40 and the blob cut to 32 +
    // 40 = 72, the record fits the blob but ends before the value at its byte 60.
    PutInt32At(blob, 32, 40);  // too short to hold the key and the value
    blob.resize(72);
    cases.push_back({"value record shorter than its fields", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    // A second header with no value record after it, so the blob ends on a header.
    AppendHeaderRecord(blob, 21, 0, delay);
    cases.push_back({"ends after a header record", blob});
  }
  {
    auto blob = OneControl(delay, 1.0);
    // Two bytes are too few to hold even a header's size field.
    blob.push_back(7);
    blob.push_back(0);
    cases.push_back({"two stray bytes", blob});
  }
  // Every blob goes through the same LatencyGroup wrapper, so only the record walk can reject it.
  for (const Case& c : cases) EXPECT_EQ(LoadError(LatencyPreset(c.blob)), kLoadFailed) << c.what;
}

TEST(Step_3_12_ControlTrack, MalformedDocumentsFailTheLoad) {
  const std::string blob64 = "IAAAAA==";
  // Cases in order: not XML; the wrong root tag; a Name differing only in case, so the match is
  // case-sensitive; no Name; a second Preset; an element ahead of Mixer_Controls; and an unclosed
  // root.
  const std::string cases[] = {
      "not xml at all",
      "<Other Name=\"LatencyGroup\"><Preset><Mixer_Controls/></Preset></Other>",
      "<PresetChunkXMLTree version=\"3\" Name=\"latencygroup\"><Preset><Mixer_Controls/></Preset>"
      "</PresetChunkXMLTree>",
      "<PresetChunkXMLTree version=\"3\"><Preset><Mixer_Controls/></Preset></PresetChunkXMLTree>",
      "<PresetChunkXMLTree Name=\"LatencyGroup\"><Preset><Mixer_Controls/></Preset><Preset/>"
      "</PresetChunkXMLTree>",
      "<PresetChunkXMLTree Name=\"LatencyGroup\"><Preset><Other/><Mixer_Controls/></Preset>"
      "</PresetChunkXMLTree>",
      "<PresetChunkXMLTree Name=\"LatencyGroup\"><Preset><Mixer_Controls/></Preset>",
  };
  for (const std::string& text : cases) EXPECT_EQ(LoadError(text), kLoadFailed) << text;
}

TEST(Step_3_12_ControlTrack, EmptyPresetsKeepTheDefaults) {
  // An empty string and a valid preset with an empty blob both load without error and change no
  // field.
  for (const std::string& text : {std::string(), LatencyPreset({})}) {
    const SLatencyGroup group = LoadLatency(text);
    EXPECT_FALSE(group.is_active);
    EXPECT_EQ(group.delay, 0.0);
    EXPECT_EQ(group.delay_units_type, 0);
    EXPECT_EQ(group.delay_setting_type, 0);
    EXPECT_EQ(group.color, 1579032);
  }
}

// Integer fields truncate toward zero; a value no int32 can hold (converting
// it would be undefined) leaves the field as if the control were absent.
// Bools are true unless exactly 0.0, NaN included.
TEST(Step_3_12_ControlTrack, StoredValuesLandInTheirFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct IntCase {
    double stored;
    int32_t units, setting, color;  // delay_units_type, delay_setting_type, color
  };
  // Values truncate toward zero, e.g. -2.7 gives -2 and 2147483647.9 gives 2147483647. At
  // 2147483648.0, one past the int32 range, all three fields keep their defaults (0, 0 and
  // 1579032).
  const IntCase int_cases[] = {
      {3.0, 3, 3, 3},
      {-2.7, -2, -2, -2},
      {2147483647.9, 2147483647, 2147483647, 2147483647},
      {-2147483648.9, -2147483648, -2147483648, -2147483648},
      {2147483648.0, 0, 0, 1579032},
      {-2147483649.0, 0, 0, 1579032},
      {1e300, 0, 0, 1579032},
      {nan, 0, 0, 1579032},
      {inf, 0, 0, 1579032},
      {-inf, 0, 0, 1579032},
  };
  for (const IntCase& c : int_cases) {
    std::vector<uint8_t> blob;
    // The three controls feed delay_units_type (CID 8), delay_setting_type (CID 7) and color
    // (section type 18), all from one blob and one load.
    for (const ControlKey& key : {Key(10, -1, -1, 8), Key(10, -1, -1, 7), Key(18, -1, -1, -1)}) {
      const auto one = OneControl(key, c.stored);
      blob.insert(blob.end(), one.begin(), one.end());
    }
    const SLatencyGroup group = LoadLatency(LatencyPreset(blob));
    EXPECT_EQ(group.delay_units_type, c.units) << c.stored;
    EXPECT_EQ(group.delay_setting_type, c.setting) << c.stored;
    EXPECT_EQ(group.color, c.color) << c.stored;
  }

  struct BoolCase {
    double stored;
    bool expected;
  };
  // -0.0 compares equal to 0.0 and so reads false; NaN compares unequal to 0.0 and so reads true.
  const BoolCase bool_cases[] = {{0.0, false}, {-0.0, false}, {1.0, true}, {-1.0, true},
                                 {1e-300, true}, {nan, true}, {inf, true}};
  for (const BoolCase& c : bool_cases) {
    EXPECT_EQ(LoadLatency(LatencyPreset(OneControl(Key(10, -1, -1, 6), c.stored))).is_active, c.expected)
        << c.stored;
  }
  // The delay is a double and is kept as stored.
  EXPECT_EQ(LoadLatency(LatencyPreset(OneControl(Key(0, -1, -1, 10), -0.125))).delay, -0.125);
}

// Controls 0 and 5 both carry is_active: whichever comes later wins.
TEST(Step_3_12_ControlTrack, LaterActiveControlWins) {
  const ControlKey zero = Key(10, -1, -1, 6), five = Key(0, -1, -1, 9);
  for (bool five_last : {true, false}) {
    for (double later : {0.0, 1.0}) {
      // The first control gets the opposite of the second. For example, with five_last true and
      // later 0.0, OnOff gets 1.0 and DelayOnOff gets 0.0, so is_active must be false.
      std::vector<uint8_t> blob = OneControl(five_last ? zero : five, 1.0 - later);
      const auto second = OneControl(five_last ? five : zero, later);
      blob.insert(blob.end(), second.begin(), second.end());
      EXPECT_EQ(LoadLatency(LatencyPreset(blob)).is_active, later != 0.0) << five_last;
    }
  }
}

TEST(Step_3_12_ControlTrack, OwnersRefuseUnknownControlsAndDisorder) {
  CONV::SObject object;
  CLatencyGroup_3_11 group(object);
  // The written preset carries six controls, and id 6 is not one of them.
  EXPECT_THROW(group.GetValueForControl(6), std::runtime_error);
  EXPECT_THROW(group.SetValueForControl(-1, 0.0), std::runtime_error);
  try {
    // EXPECT_THROW discards the exception, so the call is repeated to check its message.
    group.GetValueForControl(6);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CLatencyGroup_3_11::GetValueForControl() - Unknown control type");
  }

  CControlTrackPresetConverter_3_11 converter(object, group);
  try {
    // A fresh converter expects id 0 first, so a first argument of 1 is refused before anything is
    // stored.
    converter.AddControl(1, 0, -1, -1, 0, "", "", 0.0);
    ADD_FAILURE() << "a control out of order was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "CONV_3_12::CControlTrackPresetConverter_3_11::AddControl() - Verify you insert "
                 "controls in successive manner (id:0, id:1, ...)");
  }
}

// The written preset decoded with Python's xml, base64 and struct modules.
const char kDecodePreset[] = R"PY(
import base64, struct, sys
import xml.etree.ElementTree as ET
text = open(sys.argv[1]).read()
root = ET.fromstring(text)
print(root.tag, list(root.attrib.items()), [c.tag for c in root], [c.tag for c in root[0]])
blob = base64.b64decode(root[0][0].text)
print(len(blob))
for at in range(0, len(blob), 492):
    header = struct.unpack_from('<8i', blob, at)
    v = blob[at + 32: at + 492]
    value, = struct.unpack_from('<d', v, 60)
    texts = [v[o:o + 128].rstrip(b'\0').decode() for o in (68, 196, 324)]
    print(header, struct.unpack_from('<ii', v, 0), struct.unpack_from('<8i', v, 24) == header,
          struct.unpack_from('<i', v, 56), repr(value), texts, struct.unpack_from('<ii', v, 452),
          v[8:24] == bytes(16), all(len(v[o:o + 128].rstrip(b'\0')) < 128 for o in (68, 196, 324)))
)PY";

TEST(Step_3_12_ControlTrack, WrittenPresetAsPythonReadsIt) {
  CONV::SObject object;
  object.obj_type = 21;
  object.obj_index = 3;
  CLatencyGroup_3_11 group(object);
  // Each field gets a distinct value so it can be found in its record, e.g. delay 12.5 under
  // DelayTime and color 15790320.0 under section type 18.
  group.is_active = true;
  group.delay = 12.5;
  group.delay_units_type = 2;
  group.delay_setting_type = 1;
  group.color = 15790320;
  std::string preset;
  CControlTrackPresetConverter_3_11(object, group).SaveFromObjectDataToPresetString(preset);

  const std::string path = ko_test::ScratchDir() + "/preset.xml";
  // Binary mode keeps the preset's bytes exactly as Python reads them.
  std::ofstream(path, std::ios::binary) << preset;
  // 2952 = 6 × 492. Each header is (32, 0, 21, 3, key). Each value record starts with (460, 0),
  // repeats the header at byte 24, has 0 at 56, the double at 60, three 128-byte texts at 68, 196
  // and 324, (-1, -1) at 452, and zeros at bytes 8 to 23.
  const std::string expected =
      "PresetChunkXMLTree [('version', '3'), ('Name', 'LatencyGroup')] ['Preset'] ['Mixer_Controls']\n"
      "2952\n"
      "(32, 0, 21, 3, 10, -1, -1, 6) (460, 0) True (0,) 1.0 ['1', '{ST:Delay; CID:OnOff}', ''] (-1, -1) True True\n"
      "(32, 0, 21, 3, 0, -1, -1, 10) (460, 0) True (0,) 12.5 ['0', '{ST:Input; CID:DelayTime}', 'micro'] (-1, -1) True True\n"
      "(32, 0, 21, 3, 10, -1, -1, 8) (460, 0) True (0,) 2.0 ['0', '{ST:Delay; CID:LatencyUnits}', 'sam'] (-1, -1) True True\n"
      "(32, 0, 21, 3, 10, -1, -1, 7) (460, 0) True (0,) 1.0 ['', '{ST:Delay; CID:Type}', ''] (-1, -1) True True\n"
      "(32, 0, 21, 3, 18, -1, -1, -1) (460, 0) True (0,) 15790320.0 ['', '{ST:18; CID:-1}', ''] (-1, -1) True True\n"
      "(32, 0, 21, 3, 0, -1, -1, 9) (460, 0) True (0,) 1.0 ['1', '{ST:Input; CID:DelayOnOff}', ''] (-1, -1) True True\n";
  EXPECT_EQ(steps_mid_test::RunPython(kDecodePreset, path), expected);

  // And it reads back into the same fields.
  const SLatencyGroup back = LoadLatency(preset);
  EXPECT_TRUE(back.is_active);
  EXPECT_EQ(back.delay, 12.5);
  EXPECT_EQ(back.delay_units_type, 2);
  EXPECT_EQ(back.delay_setting_type, 1);
  EXPECT_EQ(back.color, 15790320);

  // A name XML cannot carry fails the write with the writer's code.
  std::string refused = "old";
  // A control character in the name makes the writer return -6001, and the output string is
  // emptied even though it held "old".
  EXPECT_EQ(WriteMixerControls("Latency\x01Group", {}, refused), -6001);
  EXPECT_EQ(refused, "");
}

// Text fields keep at most 127 characters and a terminating NUL.
TEST(Step_3_12_ControlTrack, LongTextsAreCutTo127Characters) {
  // A 300-character and a 128-character text go into the fields at 68 and 324. Both are cut to 127
  // characters so a NUL still fits in the 128 bytes.
  const auto record = MakeValueRecord(1, 2, Key(0, -1, -1, 0), 0.0, std::string(300, 'v'), std::string(128, 'u'));
  // Text length never changes the record size, which stays 460.
  ASSERT_EQ(record.size(), 460u);
  // Reading as a C string stops at the NUL at byte 68 + 127, which shows the cut happened.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[68])), std::string(127, 'v'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[324])), std::string(127, 'u'));
}

}  // namespace
