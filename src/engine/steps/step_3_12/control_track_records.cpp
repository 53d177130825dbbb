/*
 * Lays out and parses the binary control records of the Mixer_Controls blob. MakeValueRecord and
 * AppendHeaderRecord build records field by field through the Put helpers, which write every
 * integer, and the bits of every double, least significant byte first whatever the host byte
 * order. WalkControlRecords reads the records back through the matching Get helpers, alternating
 * header and value records. BuildControlName turns a key into the text stored in each value
 * record, looking names up in kSections and the per-section name lists. Records are zero-filled
 * before writing, so any byte no helper writes stays zero, including the tail of each text field.
 */
#include "engine/steps/step_3_12/control_track_records.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace CONV_3_12 {
namespace {

// Names a control part by position; positions beyond the list are written
// as numbers.
struct NameList {
  const char* const* names;
  size_t count;
};

// Deduces the count from the array's own size, so adding a name to a list needs no other change.
template <size_t N>
constexpr NameList List(const char* const (&names)[N]) {
  return NameList{names, N};
}
// With no names, every position, including -1, falls through to Decimal in NameOf.
constexpr NameList kNumbers{nullptr, 0};

const char* const kInputIdx[] = {"BankA", "BankB"};
// Positions in each list are the control ids of its section: kInputCid[9] is "DelayOnOff", so a
// key with section type 0 and control id 9 names that control.
const char* const kInputCid[] = {
    "HW_Gain", "HW_Pad_On_Off", "HW_48V_On_Off", "HW_HPFilter", "HW_Phase_On_Off",
    "Choose_Bank", "Stereo Link", "Phase_On_Off", "Digital_Trim", "DelayOnOff",
    "DelayTime", "VU", "VU_ReadPos", "VU_ClipThreshold", "VU_ClipHoldTime",
    "VU_PeakHoldtime", "MenuItem"};
const char* const kFilterIdx[] = {"General", "LPF", "HPF"};
const char* const kFilterCid[] = {"Valid", "Bypass", "Freq", "Gain", "Q", "Shape", "Graph"};
const char* const kDynamicsIdx[] = {"General", "Gate", "Comp", "Limiter", "Leveler", "DeEsser"};
const char* const kDynamicsCid[] = {
    "Valid", "Bypass", "GateExp", "Threshold", "Ratio", "Attack", "Release",
    "SideChainSource", "SideChainMonitor", "RatioKneeType", "Gain", "Graph", "Marker",
    "RangeGraph", "EQFreq", "EQ_Q", "EQShape", "AttenMeter", "RMSMeter"};
const char* const kEqIdx[] = {"General", "Low", "LowMid", "HighMid", "High"};
const char* const kEqCid[] = {"Valid", "Bypass", "Freq", "Gain", "Q", "Shape", "Graph",
                              "LinkMode", "SelectedChannel"};
const char* const kPluginsCid[] = {
    "HasContents", "Populated", "SlotChangeAllowed", "Bypass", "Disable", "Error", "Name",
    "Icon", "Meters", "Selected", "MenuItem", "PageTable", "HotPlugin", "UpdateScene",
    "RecallSafe"};
const char* const kSendCid[] = {"ON", "Mute", "LVL", "Arc", "PanL", "PanR",
                                "Width", "Pan", "Src", "GlobalOnOff", "GlobalMute", "RouteOn"};
const char* const kOutputCid[] = {
    "Gain", "GainGhost", "PanArc", "Pan_L", "Pan_R", "Width", "Pan", "Arm_On_Off",
    "Assign_On_Off", "Select_On_Off", "Cue_On_Off", "MuteOnOff", "HW_Headroom", "Output_VU",
    "VU_ReadPos", "VU_ClipThreshold", "VU_ClipHoldTime", "VU_PeakHoldtime", "MenuItem",
    "DirectMixMtxSrc", "Choose_Bank"};
const char* const kDelayCid[] = {"PlgLatency", "SrcLatency", "DstOutOfRange", "SrcOutOfRange",
                                 "Unit", "SoundSpeed", "OnOff", "Type", "LatencyUnits"};
const char* const kMonitorCid[] = {"RecPB", "Auto"};
const char* const kCueCid[] = {"Solo_Behavior", "MixMtxPos", "Update"};
const char* const kExtInsertIdx[] = {"General", "IO"};
const char* const kExtInsertCid[] = {"Valid", "ID", "Menu", "Delay", "Send", "Return"};
const char* const kFloatWndCid[] = {"WinHandle", "Resize", "SetFocus",
                                    "UpdateSlotID", "Floating", "SetWinAttributes"};
// Channel names are shared by every section; index 8 and beyond, or any negative index other than
// -1, is written as a number.
const char* const kChannels[] = {"Left", "Right", "Surround2", "Surround3",
                                 "Surround4", "Surround5", "Surround6", "Surround7"};

struct Section {
  int32_t type;
  const char* name;
  NameList index_names;
  NameList control_names;
};

// Section types are looked up by value, not position: types 16 to 18 have no entry, so their names
// are numbers, and AuxSend and Mixer share one control list.
const Section kSections[] = {
    {0, "Input", List(kInputIdx), List(kInputCid)},
    {1, "Filter", List(kFilterIdx), List(kFilterCid)},
    {2, "Dynamics", List(kDynamicsIdx), List(kDynamicsCid)},
    {3, "EQ", List(kEqIdx), List(kEqCid)},
    {4, "Plugins", kNumbers, List(kPluginsCid)},
    {5, "AuxSend", kNumbers, List(kSendCid)},
    {6, "Mixer", kNumbers, List(kSendCid)},
    {7, "Output", kNumbers, List(kOutputCid)},
    {8, "Name", kNumbers, kNumbers},
    {9, "Display", kNumbers, kNumbers},
    {10, "Delay", kNumbers, List(kDelayCid)},
    {11, "Monitor", kNumbers, List(kMonitorCid)},
    {12, "Cue", kNumbers, List(kCueCid)},
    {13, "Matrix", kNumbers, kNumbers},
    {14, "Talkback", kNumbers, kNumbers},
    {15, "ExtInsert", List(kExtInsertIdx), List(kExtInsertCid)},
    {19, "FloatWnd", kNumbers, List(kFloatWndCid)},
};

// Sixteen bytes hold any int32 in decimal, which needs at most eleven characters with the sign.
std::string Decimal(int32_t value) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string NameOf(const NameList& list, int32_t value) {
  // The sign is checked first so that the cast to size_t cannot turn -1 into a large position.
  if (value >= 0 && static_cast<size_t>(value) < list.count) return list.names[value];
  return Decimal(value);
}

void PutInt32(uint8_t* at, int32_t value) {
  // Least significant byte first: 460 is written as the bytes CC 01 00 00.
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutDouble(uint8_t* at, double value) {
  uint64_t u;
  // The double's bits are copied into an integer so its bytes can be shifted out in the same order
  // PutInt32 uses.
  std::memcpy(&u, &value, sizeof u);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

double GetDouble(const uint8_t* at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(at[i]) << (8 * i);
  double value;
  std::memcpy(&value, &u, sizeof value);
  return value;
}

// Text field of 128 bytes: at most 127 characters, NUL-padded.
void PutText(uint8_t* at, const std::string& text) {
  // Writes only the characters; the NUL padding comes from the zero-filled record, and the field's
  // last byte is never written, so a 200-character text keeps 127 characters and a terminating
  // zero.
  const size_t n = std::min(text.size(), kTextFieldSize - 1);
  std::memcpy(at, text.data(), n);
}

// Eight int32 fields: its own size 32, a zero, the track type and index, then the four key parts
// at bytes 16..31. The same layout serves a standalone header record and the copy inside a value
// record.
void PutHeader(uint8_t* at, int32_t track_type, int32_t track_index, const ControlKey& key) {
  PutInt32(at + 0, kHeaderRecordSize);
  PutInt32(at + 4, 0);
  PutInt32(at + 8, track_type);
  PutInt32(at + 12, track_index);
  PutInt32(at + 16, key.section_type);
  PutInt32(at + 20, key.section_index);
  PutInt32(at + 24, key.channel_index);
  PutInt32(at + 28, key.control_id);
}

// Offsets inside a value record of the 3.3 layout.
constexpr size_t kHeaderCopyAt = 24;
// With the header copy at 24, the track type and index land at 32 and 36.
constexpr size_t kKeyAt = kHeaderCopyAt + 16;  // 40..55
constexpr size_t kValueAt = 60;
constexpr size_t kValueTextAt = 68;
constexpr size_t kControlNameAt = kValueTextAt + kTextFieldSize;  // 196
constexpr size_t kUnitTextAt = kControlNameAt + kTextFieldSize;   // 324
// The trailer takes the last eight bytes, 452..459, filling kValueRecordSize exactly.
constexpr size_t kTrailerAt = kUnitTextAt + kTextFieldSize;       // 452
// 68 bytes are enough to hold the key and the double, the only parts the walker reads.
constexpr int32_t kMinValueRecordSize = static_cast<int32_t>(kValueAt + 8);
constexpr int32_t kMinHeaderRecordSize = 4;  // must hold its own size field

}  // namespace

// An index of -1 drops its part, but a control id of -1 is still written. Example: key (18, -1,
// -1, -1) has no section entry and becomes "{ST:18; CID:-1}"; key (10, -1, -1, 6) becomes
// "{ST:Delay; CID:OnOff}".
std::string BuildControlName(const ControlKey& key) {
  const Section* section = nullptr;
  for (const Section& s : kSections) {
    // Section types are unique in kSections, so keeping the last match finds the only one.
    if (s.type == key.section_type) section = &s;
  }
  const NameList index_names = section ? section->index_names : kNumbers;
  const NameList control_names = section ? section->control_names : kNumbers;

  std::string name = "{ST:";
  name += section ? std::string(section->name) : Decimal(key.section_type);
  name += "; ";
  if (key.section_index != -1) name += "SIdx:" + NameOf(index_names, key.section_index) + "; ";
  if (key.channel_index != -1) name += "chIdx:" + NameOf(List(kChannels), key.channel_index) + "; ";
  name += "CID:" + NameOf(control_names, key.control_id) + "}";
  return name;
}

std::vector<uint8_t> MakeValueRecord(int32_t track_type, int32_t track_index,
                                     const ControlKey& key, double value,
                                     const std::string& value_text,
                                     const std::string& unit_text) {
  // Zero-filled, so the text padding and the unwritten gaps at 4..23 and 56..59 stay zero.
  std::vector<uint8_t> record(kValueRecordSize, 0);
  PutInt32(&record[0], kValueRecordSize);
  // Bytes 0..3 carry the value record's own size, 460, while the header copy at 24 carries the
  // header size, 32.
  PutHeader(&record[kHeaderCopyAt], track_type, track_index, key);
  PutDouble(&record[kValueAt], value);
  PutText(&record[kValueTextAt], value_text);
  PutText(&record[kControlNameAt], BuildControlName(key));
  PutText(&record[kUnitTextAt], unit_text);
  // Two -1 int32s close every value record.
  PutInt32(&record[kTrailerAt], -1);
  PutInt32(&record[kTrailerAt + 4], -1);
  return record;
}

void AppendHeaderRecord(std::vector<uint8_t>& blob, int32_t track_type,
                        int32_t track_index, const ControlKey& key) {
  const size_t at = blob.size();
  // The blob grows in place, and its 32 new bytes are zeroed before PutHeader fills them, so each
  // header lands right after whatever the blob already holds.
  blob.resize(at + kHeaderRecordSize, 0);
  PutHeader(&blob[at], track_type, track_index, key);
}

void SetRecordValue(std::vector<uint8_t>& value_record, double value) {
  // A vector shorter than 68 bytes is left as it is, with no error.
  if (value_record.size() >= kValueAt + 8) PutDouble(&value_record[kValueAt], value);
}

bool WalkControlRecords(const uint8_t* data, size_t size,
                        const std::function<void(const ControlKey&, double)>& on_value) {
  size_t pos = 0;
  bool expect_header = true;
  // Records must alternate header, value, header, value; expect_header tracks which kind the size
  // at pos belongs to.
  while (pos < size) {
    // Fewer than four bytes left cannot hold a size field.
    if (size - pos < 4) return false;
    const int32_t record_size = GetInt32(data + pos);
    const int32_t min_size = expect_header ? kMinHeaderRecordSize : kMinValueRecordSize;
    // A negative size fails the minimum check before the cast, and the upper check keeps every
    // read inside the blob: a value record claiming 500 bytes with 460 left fails.
    if (record_size < min_size || static_cast<size_t>(record_size) > size - pos) return false;
    if (!expect_header) {
      const uint8_t* record = data + pos;
      ControlKey key;
      key.section_type = GetInt32(record + kKeyAt);
      key.section_index = GetInt32(record + kKeyAt + 4);
      key.channel_index = GetInt32(record + kKeyAt + 8);
      key.control_id = GetInt32(record + kKeyAt + 12);
      // Only value records reach the callback; header records are stepped over by their size, and
      // their contents are never read.
      on_value(key, GetDouble(record + kValueAt));
    }
    pos += static_cast<size_t>(record_size);
    expect_header = !expect_header;
  }
  // True only when the last record was a value record. A 492-byte blob holding one header and one
  // value record calls on_value once and returns true; a 32-byte blob holding one header returns
  // false with no call.
  return expect_header;
}

}  // namespace CONV_3_12
