// Stored internal assignments between their 3.8 form (a Base64 blob per
// internal_routes row, shared by snapshot_chainer rows) and their 3.9 form
// (one snapshot_assignment row per assignment and snapshot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/assignments/assignment_blob.h"

namespace AssignmentsConverter_3_9 {

// One end of an assignment: a chainer's track, the control and the type.
struct AssignmentEnd {
  int32_t track_type = -1;
  int32_t track_index = -1;
  int32_t section_type = -1;
  int32_t section_index = -1;
  int32_t channel_index = -1;
  int32_t control_id = -1;
  int32_t assignment_type = -1;
};

struct SnapshotAssignmentRecord {
  AssignmentEnd source;
  AssignmentEnd destination;
  int32_t status = 0;
  int32_t snapshot_id = -1;
};

// One row of internal_routes (NULL: -1 or empty).
struct InternalRoutesRecord {
  int32_t id = -1;
  std::string hash;
  int32_t ref_count = -1;
  std::string routes;
};

using BlobRecord = AssignmentsConverter_3_1::AssignmentBlobRecord;

class CIABase {
 public:
  explicit CIABase(sqlite3* db) : db_(db) {}
  virtual ~CIABase() = default;
  virtual void Clear() { records_.clear(); }
  const std::vector<SnapshotAssignmentRecord>& Records() const { return records_; }

 protected:
  sqlite3* db_;
  std::vector<SnapshotAssignmentRecord> records_;
};

// The 3.8 form of one internal_routes row.
class CIA_3_8 : public CIABase {
 public:
  using CIABase::CIABase;
  // Loads the own-destination assignments of the row's blob, once per
  // (chainer, snapshot) that uses the row, with that chainer as destination.
  // False only when a non-empty text decodes to no bytes.
  virtual bool Load(const InternalRoutesRecord& row);
  // Writes the blob text of one chainer; an empty text for no records.
  virtual bool Save(const std::vector<BlobRecord>& own_source,
                    const std::vector<BlobRecord>& own_destination, std::string& text);
};

namespace v_3_9 {

class CInternalAssignmentsConverter {
 public:
  static bool Upgrade(mixer_session::SqliteConection& connection);
  static bool Downgrade(mixer_session::SqliteConection& connection);
};

}  // namespace v_3_9
}  // namespace AssignmentsConverter_3_9
