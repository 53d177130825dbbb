/*
 * Reads and writes the 3.1 assignment blob. The blob is a 16-byte header followed by 76-byte
 * records. The header holds two four-byte magics, then the format version, the record size, the
 * own-source count and the own-destination count, each as a little-endian 16-bit value. Each
 * record is two ends, which ReadEnd and WriteEnd handle field by field, plus a status. Parsing
 * splits records by their position against the own-source count. Building writes only records
 * whose far end is a real track, so the header counts can be smaller than the lists given. Callers
 * use BuildAssignmentsBlob twice: once with a null buffer to learn the size, then with a buffer of
 * that size.
 */
#include "engine/assignments/assignment_blob.h"

#include <cstring>
#include <limits>

#include "engine/assignments/little_endian.h"

using AssignmentsConverter_3_1::AssignmentBlobRecord;
using AssignmentsConverter_3_1::BlobControlEnd;
using AssignmentsConverter_3_1::kAssignmentBlobHeaderSize;
using AssignmentsConverter_3_1::kAssignmentBlobRecordSize;

namespace {

const char kMagic1[4] = {'D', 'S', 'S', 'M'};
const char kMagic2[4] = {'T', 'S', 'S', 'A'};
constexpr uint16_t kFormatVersion = 100;

// Byte offsets of one end inside a record.
constexpr int kSourceOffset = 0;
// Each end takes 36 bytes, an 8-byte size then seven 4-byte fields, so the destination starts at
// 36 and the status at 72; adding the 4-byte status gives the 76-byte record.
constexpr int kDestinationOffset = 36;
constexpr int kStatusOffset = 72;

BlobControlEnd ReadEnd(const uint8_t* p) {
  BlobControlEnd end;
  end.size = le_bytes::ReadI64(p);
  end.track_type = le_bytes::ReadI32(p + 8);
  end.track_index = le_bytes::ReadI32(p + 12);
  end.section_type = le_bytes::ReadI32(p + 16);
  end.section_index = le_bytes::ReadI32(p + 20);
  end.channel_index = le_bytes::ReadI32(p + 24);
  end.control_id = le_bytes::ReadI32(p + 28);
  end.assignment_type = le_bytes::ReadI32(p + 32);
  return end;
}

void WriteEnd(uint8_t* p, const BlobControlEnd& end) {
  le_bytes::WriteI64(p, end.size);
  le_bytes::WriteI32(p + 8, end.track_type);
  le_bytes::WriteI32(p + 12, end.track_index);
  le_bytes::WriteI32(p + 16, end.section_type);
  le_bytes::WriteI32(p + 20, end.section_index);
  le_bytes::WriteI32(p + 24, end.channel_index);
  le_bytes::WriteI32(p + 28, end.control_id);
  le_bytes::WriteI32(p + 32, end.assignment_type);
}

// A record is kept only when its far end names a real track.
bool OwnSourceValid(const AssignmentBlobRecord& r) { return r.destination.track_type != -1; }
// Own-destination records are checked the other way round: the owner is their destination, so the
// source is the far end that must name a track.
bool OwnDestinationValid(const AssignmentBlobRecord& r) { return r.source.track_type != -1; }

size_t CountValid(const std::vector<AssignmentBlobRecord>& list, bool (*valid)(const AssignmentBlobRecord&)) {
  size_t n = 0;
  for (const auto& r : list) n += valid(r) ? 1 : 0;
  return n;
}

}  // namespace

bool ParseAssignmentsBlob(const uint8_t* data, int32_t size, std::vector<AssignmentBlobRecord>& a,
                          std::vector<AssignmentBlobRecord>& b) {
  a.clear();
  b.clear();
  if (data == nullptr || size < kAssignmentBlobHeaderSize) return false;
  if (std::memcmp(data, kMagic1, 4) != 0 || std::memcmp(data + 4, kMagic2, 4) != 0) return false;
  if (le_bytes::ReadU16(data + 8) != kFormatVersion ||
      le_bytes::ReadU16(data + 10) != kAssignmentBlobRecordSize)
    return false;
  const int64_t own_source = le_bytes::ReadU16(data + 12);
  const int64_t own_destination = le_bytes::ReadU16(data + 14);
  // The size must match the counts exactly: 2 own-source and 1 own-destination records give 16 +
  // 76 x 3 = 244 bytes, and any other size fails with both lists still empty.
  if (static_cast<int64_t>(size) !=
      kAssignmentBlobHeaderSize + kAssignmentBlobRecordSize * (own_source + own_destination))
    return false;

  // An invalid record does not stop the loop; it is still appended, and only the final result
  // turns false.
  bool all_valid = true;
  const uint8_t* p = data + kAssignmentBlobHeaderSize;
  for (int64_t i = 0; i < own_source + own_destination; ++i, p += kAssignmentBlobRecordSize) {
    AssignmentBlobRecord record;
    record.source = ReadEnd(p + kSourceOffset);
    record.destination = ReadEnd(p + kDestinationOffset);
    record.status = le_bytes::ReadI32(p + kStatusOffset);
    // The first own_source records go to a and the rest to b, in blob order.
    if (i < own_source) {
      all_valid = all_valid && OwnSourceValid(record);
      a.push_back(record);
    } else {
      all_valid = all_valid && OwnDestinationValid(record);
      b.push_back(record);
    }
  }
  return all_valid;
}

bool BuildAssignmentsBlob(const std::vector<AssignmentBlobRecord>& a,
                          const std::vector<AssignmentBlobRecord>& b, uint8_t* buffer, int32_t& size) {
  const int64_t needed =
      kAssignmentBlobHeaderSize + kAssignmentBlobRecordSize * static_cast<int64_t>(a.size() + b.size());
  if (buffer == nullptr) {
    // The size asked for counts every record, valid or not, so it bounds what the second call can
    // write.
    if (needed > std::numeric_limits<int32_t>::max()) return false;
    size = static_cast<int32_t>(needed);
    return true;
  }
  if (static_cast<int64_t>(size) < needed) return false;

  // The counts are 16-bit: a list that does not fit would be written with a
  // wrapped count and could never be read back.
  const size_t own_source = CountValid(a, OwnSourceValid);
  const size_t own_destination = CountValid(b, OwnDestinationValid);
  if (own_source > std::numeric_limits<uint16_t>::max() ||
      own_destination > std::numeric_limits<uint16_t>::max())
    return false;

  std::memcpy(buffer, kMagic1, 4);
  std::memcpy(buffer + 4, kMagic2, 4);
  le_bytes::WriteU16(buffer + 8, kFormatVersion);
  le_bytes::WriteU16(buffer + 10, kAssignmentBlobRecordSize);
  le_bytes::WriteU16(buffer + 12, static_cast<uint16_t>(own_source));
  le_bytes::WriteU16(buffer + 14, static_cast<uint16_t>(own_destination));

  uint8_t* p = buffer + kAssignmentBlobHeaderSize;
  auto write = [&p](const AssignmentBlobRecord& r) {
    WriteEnd(p + kSourceOffset, r.source);
    WriteEnd(p + kDestinationOffset, r.destination);
    le_bytes::WriteI32(p + kStatusOffset, r.status);
    p += kAssignmentBlobRecordSize;
  };
  // Own-source records are written first so that parsing splits them back by the header counts;
  // skipping invalid ones here keeps those counts equal to the records written.
  for (const auto& r : a)
    if (OwnSourceValid(r)) write(r);
  for (const auto& r : b)
    if (OwnDestinationValid(r)) write(r);

  // The size reported is the bytes actually written, less than the buffer when records were
  // skipped.
  size = static_cast<int32_t>(p - buffer);
  // With no valid record only the 16-byte header is written, and the result is false.
  return own_source + own_destination > 0;
}
