// Stored assignment text of schemas 2.6 to 2.18: the text archive of one list
// of assignment records, as both libraries read and write it.
//
// The text is written token for token as the serialization library's text
// archive lays it out, but always with archive library version 10 whatever
// library is installed, so sessions stay readable by every release. Reading
// accepts library versions up to a caller-given maximum (the legacy library
// 10, the main library 17) and fails with the serialization library's own
// archive_exception ("invalid signature", "unsupported version",
// "input stream error").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assignment_archive {

// One end of an assignment, in the order the archive carries its integers.
struct ArchiveEnd {
  int32_t track_type = 0;
  int32_t track_index = 0;
  int32_t section_type = 0;
  int32_t section_index = 0;
  int32_t channel_index = 0;
  int32_t control_id = 0;
  int32_t assignment_type = 0;
};

// One stored assignment: source end, then destination end.
struct ArchiveRecord {
  ArchiveEnd source;
  ArchiveEnd destination;
};

// Library version every written header carries.
constexpr uint32_t kWrittenLibraryVersion = 10;
// Highest library version the legacy library accepts on reading.
constexpr uint32_t kLegacyMaxLibraryVersion = 10;
// Highest library version the main library accepts on reading.
constexpr uint32_t kEngineMaxLibraryVersion = 17;

// The archive text of the list (header included, no trailing line break).
// An empty list gives the header followed by "0 0 0 0".
std::string WriteAssignmentArchive(const std::vector<ArchiveRecord>& records);

// Reads an archive text back. Throws boost::archive::archive_exception:
// invalid_signature, unsupported_version (library version above the maximum),
// input_stream_error (text ends early, a token is not a number in range, or
// the text claims object tracking, which this format never uses).
std::vector<ArchiveRecord> ReadAssignmentArchive(const std::string& text,
                                                 uint32_t max_library_version);

}  // namespace assignment_archive
