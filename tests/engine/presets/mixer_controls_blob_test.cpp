// Mixer_Controls records checked field by field with Python's struct, and the
// record walk's refusal of every kind of damaged blob.
#include "engine/presets/mixer_controls_blob.h"

#include <gtest/gtest.h>

#include "engine/presets/python_oracle.h"

namespace {

using PresetConverter::AppendMixerControl;
using PresetConverter::ControlId;
using PresetConverter::MixerControlEntry;
using PresetConverter::MixerControlsForm;
using PresetConverter::WalkMixerControls;

// RunPython takes the blob as a string of raw bytes.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Checks one control of each form against the layouts, in Python.
const char kCheckLayouts[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
def header(off):
    return struct.unpack_from('<qii4i', data, off)
pos = 0
out = []
for form, size in (('3.1', 464), ('3.2', 460), ('3.3', 460)):
    h = header(pos)
    assert h[0] == 32, h
    v = pos + 32
    if form == '3.1':
        rsize, zero8, = struct.unpack_from('<qq', data, v)
        copy = header(v + 16)
        i48, pad = struct.unpack_from('<ii', data, v + 48)
        value, = struct.unpack_from('<d', data, v + 56)
        zeros = data[v + 64:v + 448]
        tail = struct.unpack_from('<qq', data, v + 448)
        assert (zero8, i48, pad, tail) == (0, 0, 0, (-1, 0)), form
    elif form == '3.2':
        rsize, zero4 = struct.unpack_from('<ii', data, v)
        assert data[v + 8:v + 16] == bytes(8)
        copy = header(v + 16)
        i48, = struct.unpack_from('<i', data, v + 48)
        value, = struct.unpack_from('<d', data, v + 52)
        zeros = data[v + 60:v + 444]
        tail = struct.unpack_from('<ii', data, v + 444)
        assert data[v + 452:v + 460] == bytes(8)
        assert (zero4, i48, tail) == (0, 0, (-1, -1)), form
    else:
        rsize, zero4 = struct.unpack_from('<ii', data, v)
        assert data[v + 8:v + 24] == bytes(16)
        copy = header(v + 24)
        i56, = struct.unpack_from('<i', data, v + 56)
        value, = struct.unpack_from('<d', data, v + 60)
        zeros = data[v + 68:v + 452]
        tail = struct.unpack_from('<ii', data, v + 452)
        assert (zero4, i56, tail) == (0, 0, (-1, -1)), form
    assert rsize == size and zeros == bytes(384) and copy == h, form
    out.append('%s %d %d %d %d %d %d %r' % ((form,) + h[1:] + (value,)))
    pos = v + size
assert pos == len(data)
print('\n'.join(out))
)";

// One control per form is checked. 3.1 adds 32 + 464 = 496 bytes, and 3.2 and 3.3 add 32 + 460 =
// 492 each. The script reads the header size as an 8-byte int, so the zero after it must stay
// zero. 1e300 is printed by %r as "1e+300".
TEST(MixerControlsBlob, RecordLayoutsDecodeWithPythonStruct) {
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_1, 13, 3, {7, -1, -1, 11}, 1.5);
  AppendMixerControl(blob, MixerControlsForm::k3_2, 21, 0, {10, -1, -1, 6}, -0.25);
  AppendMixerControl(blob, MixerControlsForm::k3_3, 16, 7, {1, 2, 3, 4}, 1e300);
  ASSERT_EQ(blob.size(), 496u + 492u + 492u);
  EXPECT_EQ(ko_test::RunPython(kCheckLayouts, Bytes(blob)),
            "3.1 13 3 7 -1 -1 11 1.5\n3.2 21 0 10 -1 -1 6 -0.25\n3.3 16 7 1 2 3 4 1e+300\n");
}

// The callback returns true to keep walking. Every entry seen is kept, and the walk's overall
// result goes to *ok.
std::vector<MixerControlEntry> Walk(const std::vector<uint8_t>& blob, MixerControlsForm form, bool* ok) {
  std::vector<MixerControlEntry> seen;
  *ok = WalkMixerControls(blob, form, true, [&](const MixerControlEntry& e) {
    seen.push_back(e);
    return true;
  });
  return seen;
}

TEST(MixerControlsBlob, WalkReadsEveryForm) {
  for (MixerControlsForm form : {MixerControlsForm::k3_1, MixerControlsForm::k3_2, MixerControlsForm::k3_3}) {
    std::vector<uint8_t> blob;
    AppendMixerControl(blob, form, 13, 1, {0, -1, -1, 10}, 2.0);
    AppendMixerControl(blob, form, 13, 1, {18, -1, -1, -1}, 3.0);
    bool ok = false;
    const auto seen = Walk(blob, form, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(seen.size(), 2u);
    // Both the header's id and the value record's copy are exposed, and they must agree for a
    // well-formed control.
    EXPECT_TRUE(seen[1].header_id == (ControlId{18, -1, -1, -1}));
    EXPECT_TRUE(seen[1].value_id == seen[1].header_id);
    EXPECT_EQ(seen[0].value, 2.0);
    EXPECT_EQ(seen[1].value, 3.0);
  }
}

// One case per way a blob can be damaged; each fails, none reads past the end
// or loops.
TEST(MixerControlsBlob, WalkRefusesDamagedBlobs) {
  std::vector<uint8_t> good;
  AppendMixerControl(good, MixerControlsForm::k3_2, 13, 1, {0, -1, -1, 10}, 2.0);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each case breaks the blob differently. Zero or negative sizes (F0 FF FF FF is -16) would stall
  // or move the walk backwards. A value size of 0x10CC (4300) runs past the blob. Two or three
  // trailing bytes cannot hold a size field. A 56-byte value record ends before the 8-byte value
  // at offset 52.
  const Case cases[] = {
      {"one trailing byte", [](auto& b) { b.push_back(0); }},
      {"size field cut short", [](auto& b) { b.insert(b.end(), {32, 0}); }},
      {"three trailing bytes", [](auto& b) { b.insert(b.end(), {32, 0, 0}); }},
      {"value record cut", [](auto& b) { b.resize(b.size() - 1); }},
      {"zero size", [](auto& b) { b[0] = 0; }},
      {"negative size", [](auto& b) { b[0] = 0xF0; b[1] = b[2] = b[3] = 0xFF; }},
      {"size beyond the blob", [](auto& b) { b[32 + 1] = 0x10; }},
      {"header shorter than its id", [](auto& b) {
         // A 4-byte header record followed by what the walk then takes for a value record.
         b.erase(b.begin() + 4, b.begin() + 32);
         b[0] = 4;
       }},
      {"value record shorter than its value", [](auto& b) {
         b.resize(32 + 56);
         b[32] = 56;
         b[33] = 0;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> blob = good;
    c.damage(blob);
    // ok starts true, so only a false result from the walk satisfies the check.
    bool ok = true;
    Walk(blob, MixerControlsForm::k3_2, &ok);
    EXPECT_FALSE(ok) << c.name;
  }
}

TEST(MixerControlsBlob, TrailingHeaderWithoutValueIsAccepted) {
  std::vector<uint8_t> blob;
  AppendMixerControl(blob, MixerControlsForm::k3_1, 13, 1, {7, -1, -1, 11}, 2.0);
  blob.resize(blob.size() + 32);
  // Offset 496 is the start of the appended bytes. Setting it to 32 forms a complete header with
  // no value record after it. The walk accepts this and reports only the one full control.
  blob[496] = 32;
  bool ok = false;
  EXPECT_EQ(Walk(blob, MixerControlsForm::k3_1, &ok).size(), 1u);
  EXPECT_TRUE(ok);
}

}  // namespace
