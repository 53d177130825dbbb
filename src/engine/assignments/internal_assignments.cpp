/*
 * Converts a chainer's assignments between the text archive and the Base64 blob through one
 * in-memory record shape. Each form's Load fills own_source and own_destination from its text, and
 * its Save writes them back. FromArchive/ToArchive and FromBlob/ToBlob map the end fields one to
 * one. Assigning one form to the other copies both lists across, so loading one form and saving
 * the other converts a row. The archive carries no status, so records read from it get status 0
 * and ToArchive drops the status.
 */
#include "engine/assignments/internal_assignments.h"

#include <limits>

#include "common/archive/assignment_archive.h"
#include "engine/assignments/assignment_blob.h"
#include "utilities/strings/base64.h"

namespace AssignmentsConverter_3_1 {
namespace {

using assignment_archive::ArchiveEnd;
using assignment_archive::ArchiveRecord;

// The owning chainer is marked by a track type and a track index of -1.
bool IsOwner(int32_t track_type, int32_t track_index) { return track_type == -1 && track_index == -1; }

AssignmentRecord FromArchive(const ArchiveRecord& a) {
  const ArchiveEnd& s = a.source;
  const ArchiveEnd& d = a.destination;
  return {s.track_type,    s.track_index,     s.section_type,  s.section_index, s.channel_index,
          s.control_id,    s.assignment_type, d.track_type,    d.track_index,   d.section_type,
          d.section_index, d.channel_index,   d.control_id,    d.assignment_type, 0};
}

ArchiveRecord ToArchive(const AssignmentRecord& r) {
  ArchiveRecord a;
  a.source = {r.source_track_type,    r.source_track_index, r.source_section_type, r.source_section_index,
              r.source_channel_index, r.source_control_id,  r.source_assignment_type};
  a.destination = {r.destination_track_type,    r.destination_track_index, r.destination_section_type,
                   r.destination_section_index, r.destination_channel_index, r.destination_control_id,
                   r.destination_assignment_type};
  return a;
}

AssignmentRecord FromBlob(const AssignmentBlobRecord& b) {
  const BlobControlEnd& s = b.source;
  const BlobControlEnd& d = b.destination;
  return {s.track_type,    s.track_index,     s.section_type,  s.section_index, s.channel_index,
          s.control_id,    s.assignment_type, d.track_type,    d.track_index,   d.section_type,
          d.section_index, d.channel_index,   d.control_id,    d.assignment_type, b.status};
}

AssignmentBlobRecord ToBlob(const AssignmentRecord& r) {
  AssignmentBlobRecord b;
  // Every end is written with size 32, whatever the record came from.
  b.source = {32,
              r.source_track_type,
              r.source_track_index,
              r.source_section_type,
              r.source_section_index,
              r.source_channel_index,
              r.source_control_id,
              r.source_assignment_type};
  b.destination = {32,
                   r.destination_track_type,
                   r.destination_track_index,
                   r.destination_section_type,
                   r.destination_section_index,
                   r.destination_channel_index,
                   r.destination_control_id,
                   r.destination_assignment_type};
  b.status = r.status;
  return b;
}

}  // namespace

CIABase::~CIABase() = default;

bool CIA_2_18::Load(const std::string& text) {
  own_source.clear();
  own_destination.clear();
  if (text.empty()) return true;
  const std::vector<ArchiveRecord> records =
      assignment_archive::ReadAssignmentArchive(text, assignment_archive::kEngineMaxLibraryVersion);
  for (const ArchiveRecord& a : records) {
    // A record whose source is the owner goes to own_source even when its destination is the owner
    // too; one naming the owner at neither end is skipped.
    if (IsOwner(a.source.track_type, a.source.track_index)) own_source.push_back(FromArchive(a));
    else if (IsOwner(a.destination.track_type, a.destination.track_index)) own_destination.push_back(FromArchive(a));
  }
  return true;
}

bool CIA_2_18::Save(std::string& text) {
  std::vector<ArchiveRecord> records;
  // Own-source records are written first, but Load splits them again by which end is the owner,
  // not by position.
  for (const AssignmentRecord& r : own_source) records.push_back(ToArchive(r));
  for (const AssignmentRecord& r : own_destination) records.push_back(ToArchive(r));
  text = assignment_archive::WriteAssignmentArchive(records);
  return true;
}

bool CIA_3_1::Load(const std::string& text) {
  own_source.clear();
  own_destination.clear();
  if (text.empty()) return true;
  std::vector<unsigned char> bytes;
  KO_UTIL_NS::WCBase64::Decode(text, bytes);
  // Text that decodes to no bytes is the only load failure; a decoded blob that fails parsing
  // still loads, as empty.
  if (bytes.empty()) return false;
  std::vector<AssignmentBlobRecord> a, b;
  // A blob beyond int32 range cannot be given to the parser and also loads as empty.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      !ParseAssignmentsBlob(bytes.data(), static_cast<int32_t>(bytes.size()), a, b))
    return true;
  for (const AssignmentBlobRecord& r : a) own_source.push_back(FromBlob(r));
  for (const AssignmentBlobRecord& r : b) own_destination.push_back(FromBlob(r));
  return true;
}

bool CIA_3_1::Save(std::string& text) {
  text.clear();
  // No assignments saves as empty text rather than as a header-only blob, which
  // BuildAssignmentsBlob would refuse.
  if (own_source.empty() && own_destination.empty()) return true;
  std::vector<AssignmentBlobRecord> a, b;
  for (const AssignmentRecord& r : own_source) a.push_back(ToBlob(r));
  for (const AssignmentRecord& r : own_destination) b.push_back(ToBlob(r));
  // The first call sizes the buffer for all records. The second fills it and sets size to the
  // bytes written, and only those bytes are encoded.
  int32_t size = 0;
  if (!BuildAssignmentsBlob(a, b, nullptr, size)) return false;
  std::vector<uint8_t> blob(static_cast<size_t>(size));
  if (!BuildAssignmentsBlob(a, b, blob.data(), size)) return false;
  KO_UTIL_NS::WCBase64::Encode(blob.data(), static_cast<size_t>(size), text);
  return true;
}

}  // namespace AssignmentsConverter_3_1
