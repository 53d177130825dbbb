// Binary control records of the 3.11 group presets (the "Mixer_Controls"
// blob): one 32-byte header record then one 460-byte value record per
// control, all integers little-endian, written and read byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/presets/control_id.h"

namespace CONV_3_12 {

// Section type, section index, channel index, control id; -1 = not applicable.
using ControlKey = PresetConverter::ControlId;

constexpr int32_t kHeaderRecordSize = 32;
constexpr int32_t kValueRecordSize = 460;
constexpr size_t kTextFieldSize = 128;  // value text, control name, unit text

// "{ST:Input; CID:DelayTime}" and so on; every text is cut to 127 characters
// by the record writer, not here.
std::string BuildControlName(const ControlKey& key);

// A value record of the 3.3 layout with the three text fields filled.
std::vector<uint8_t> MakeValueRecord(int32_t track_type, int32_t track_index,
                                     const ControlKey& key, double value,
                                     const std::string& value_text,
                                     const std::string& unit_text);

void AppendHeaderRecord(std::vector<uint8_t>& blob, int32_t track_type,
                        int32_t track_index, const ControlKey& key);

// Replaces the double at offset 60 of a value record made by MakeValueRecord.
void SetRecordValue(std::vector<uint8_t>& value_record, double value);

// Walks header/value record pairs and calls `on_value` with the key at bytes
// 40..55 and the double at 60 of every value record. False when a size field
// or a record does not fit the blob, a record is too short for what is read
// from it, or the blob ends after a header record. An empty blob is a walk
// over no records.
bool WalkControlRecords(const uint8_t* data, size_t size,
                        const std::function<void(const ControlKey&, double)>& on_value);

}  // namespace CONV_3_12
