/*
 * Encodes and decodes the Mixer_Controls blob for the three forms. LayoutOf gives the value-record
 * size and the offsets of its header copy and value. AppendMixerControl and WalkMixerControls both
 * take field offsets from it, while AppendMixerControl places the trailing markers per form. The
 * walk advances only by each record's own size field, alternating header and value records.
 */
#include "engine/presets/mixer_controls_blob.h"

#include <algorithm>

#include "engine/assignments/little_endian.h"

namespace PresetConverter {
namespace {

// Where a value record of each form keeps its header copy and its value.
struct ValueLayout {
  int32_t size;
  int32_t header_copy;
  int32_t value;
};

ValueLayout LayoutOf(MixerControlsForm form) {
  switch (form) {
    case MixerControlsForm::k3_1: return {464, 16, 56};
    case MixerControlsForm::k3_2: return {460, 16, 52};
    case MixerControlsForm::k3_3: return {460, 24, 60};
  }
  return {460, 16, 52};
}

// Offset of the ControlId inside a header record (and inside its copies).
constexpr int32_t kIdOffset = 16;

void WriteHeader(uint8_t* p, int32_t track_type, int32_t track_index, const ControlId& id) {
  le_bytes::WriteI64(p, kControlHeaderRecordSize);
  le_bytes::WriteI32(p + 8, track_type);
  le_bytes::WriteI32(p + 12, track_index);
  le_bytes::WriteI32(p + kIdOffset, id.section_type);
  le_bytes::WriteI32(p + kIdOffset + 4, id.section_index);
  le_bytes::WriteI32(p + kIdOffset + 8, id.channel_index);
  le_bytes::WriteI32(p + kIdOffset + 12, id.control_id);
}

ControlId ReadId(const uint8_t* p) {
  return {le_bytes::ReadI32(p), le_bytes::ReadI32(p + 4), le_bytes::ReadI32(p + 8), le_bytes::ReadI32(p + 12)};
}

}  // namespace

int32_t ValueRecordSize(MixerControlsForm form) { return LayoutOf(form).size; }

void AppendMixerControl(std::vector<uint8_t>& blob, MixerControlsForm form, int32_t track_type,
                        int32_t track_index, const ControlId& id, double value) {
  const ValueLayout layout = LayoutOf(form);
  const size_t start = blob.size();
  // Zero-filled growth supplies the record bytes that no write touches, such as the eight bytes
  // after the 3.1 and 3.2 markers.
  blob.resize(start + kControlHeaderRecordSize + layout.size, 0);
  uint8_t* header = &blob[start];
  uint8_t* record = header + kControlHeaderRecordSize;
  WriteHeader(header, track_type, track_index, id);

  le_bytes::WriteI64(record, layout.size);
  WriteHeader(record + layout.header_copy, track_type, track_index, id);
  le_bytes::WriteF64(record + layout.value, value);
  // The trailing markers: 3.1 an int64 -1 then an int64 0; 3.2 two int32 -1
  // then 8 zero bytes; 3.3 two int32 -1 that end the record.
  switch (form) {
    // One int64 -1 writes the same eight bytes as two int32 -1, so a single write serves all three
    // forms.
    case MixerControlsForm::k3_1: le_bytes::WriteI64(record + 448, -1); break;
    case MixerControlsForm::k3_2: le_bytes::WriteI64(record + 444, -1); break;
    case MixerControlsForm::k3_3: le_bytes::WriteI64(record + 452, -1); break;
  }
}

bool WalkMixerControls(const std::vector<uint8_t>& blob, MixerControlsForm form, bool read_header_ids,
                       const std::function<bool(const MixerControlEntry&)>& visit) {
  const ValueLayout layout = LayoutOf(form);
  const int64_t size = static_cast<int64_t>(blob.size());
  // Bytes each kind of record must hold for the fields read from it.
  const int64_t header_needs = read_header_ids ? kIdOffset + 16 : 4;
  // For 3.2 this is max(16 + 16 + 16, 52 + 8) = 60 bytes; for 3.3 it is max(56, 68) = 68; for 3.1
  // it is 64.
  const int64_t value_needs = std::max<int64_t>(layout.header_copy + kIdOffset + 16, layout.value + 8);

  int64_t position = 0;
  bool at_header = true;
  ControlId header_id;
  // The loop needs at least two bytes left, so a single trailing byte ends the walk and then fails
  // the final position check.
  while (position + 1 < size) {
    if (position + 4 > size) return false;
    // Only the low 32 bits of the 64-bit size written by AppendMixerControl are read.
    const int64_t record_size = le_bytes::ReadI32(&blob[position]);
    if (record_size <= 0 || position + record_size > size) return false;
    if (record_size < (at_header ? header_needs : value_needs)) return false;
    const uint8_t* record = &blob[position];
    if (at_header) {
      if (read_header_ids) header_id = ReadId(record + kIdOffset);
    } else {
      MixerControlEntry entry;
      entry.header_id = header_id;
      entry.value_id = ReadId(record + layout.header_copy + kIdOffset);
      entry.value = le_bytes::ReadF64(record + layout.value);
      if (!visit(entry)) return false;
    }
    at_header = !at_header;
    position += record_size;
  }
  return position == size;
}

}  // namespace PresetConverter
