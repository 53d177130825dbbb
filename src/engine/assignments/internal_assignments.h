// A chainer's internal assignments as stored per snapshot in
// internal_routes.routes, in the two stored forms: CIA_2_18 (the text archive
// of schema 2.6 to 2.18) and CIA_3_1 (Base64 of the DSSM/TSSA blob, schema 3.1
// to 3.8). Load one form, copy into the other, save: that converts a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AssignmentsConverter_3_1 {

// One assignment in memory; track (-1, -1) names the chainer owning the text.
struct AssignmentRecord {
  int32_t source_track_type = -1;
  int32_t source_track_index = -1;
  int32_t source_section_type = -1;
  int32_t source_section_index = -1;
  int32_t source_channel_index = -1;
  int32_t source_control_id = -1;
  int32_t source_assignment_type = -1;
  int32_t destination_track_type = -1;
  int32_t destination_track_index = -1;
  int32_t destination_section_type = -1;
  int32_t destination_section_index = -1;
  int32_t destination_channel_index = -1;
  int32_t destination_control_id = -1;
  int32_t destination_assignment_type = -1;
  int32_t status = 0;
};

class CIABase {
 public:
  virtual ~CIABase();
  virtual bool Load(const std::string& text) = 0;
  virtual bool Save(std::string& text) = 0;

  // Replaces both lists by the other's.
  CIABase& operator=(const CIABase& other) = default;

  std::vector<AssignmentRecord> own_source;       // the owning chainer is the source
  std::vector<AssignmentRecord> own_destination;  // the owning chainer is the destination
};

// The text archive form. Load throws boost::archive::archive_exception for a
// malformed archive; assignments touching neither end of the owner are
// dropped. Save writes archive library version 10.
class CIA_2_18 : public CIABase {
 public:
  using CIABase::operator=;
  bool Load(const std::string& text) override;
  bool Save(std::string& text) override;
};

// The blob form. A blob with a wrong header or size, or any invalid record,
// loads as empty (true); undecodable text (no bytes) fails. Save fails when no
// record has a real far end (nothing could be written).
class CIA_3_1 : public CIABase {
 public:
  using CIABase::operator=;
  bool Load(const std::string& text) override;
  bool Save(std::string& text) override;
};

}  // namespace AssignmentsConverter_3_1
