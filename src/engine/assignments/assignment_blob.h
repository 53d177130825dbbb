// The binary assignment blob of schemas 3.1 to 3.8 ("DSSM" "TSSA", format
// version 100, 76-byte records), stored Base64-encoded in internal_routes.routes.
#pragma once

#include <cstdint>
#include <vector>

namespace AssignmentsConverter_3_1 {

// One end of a blob record: a 32-byte control followed by the assignment type.
struct BlobControlEnd {
  int64_t size = 32;
  int32_t track_type = -1;
  int32_t track_index = -1;
  int32_t section_type = -1;
  int32_t section_index = -1;
  int32_t channel_index = -1;
  int32_t control_id = -1;
  int32_t assignment_type = -1;
};

// One 76-byte record of the blob.
struct AssignmentBlobRecord {
  BlobControlEnd source;
  BlobControlEnd destination;
  int32_t status = 0;
};

constexpr int32_t kAssignmentBlobHeaderSize = 16;
constexpr int32_t kAssignmentBlobRecordSize = 76;

}  // namespace AssignmentsConverter_3_1

// Reads a blob into the own-source records (a) and the own-destination records
// (b), both cleared first. False for a wrong header or size (lists empty) or
// when any record lacks a real far end (every record is still appended).
bool ParseAssignmentsBlob(const uint8_t* data, int32_t size,
                          std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord>& a,
                          std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord>& b);

// With a null buffer: size := 16 + 76 x all records, true. With a buffer of at
// least that size: writes header and the valid records, size := bytes written,
// true when at least one record was written. False when the given size is too
// small (nothing written), no record is valid (size 16), or a list holds more
// valid records than a 16-bit count can say (nothing written).
bool BuildAssignmentsBlob(const std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord>& a,
                          const std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord>& b,
                          uint8_t* buffer, int32_t& size);
