// The assignment records of schemas 2.6 to 2.18 and the stored text of one
// chainer's list. Inside a stored text the owning chainer's own track is the
// marker (-1,-1), so equal routings of different chainers share one
// internal_routes row; these two operations put the marker in and take it out
// around the shared archive codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/archive/assignment_archive.h"

namespace mixer_session {

struct WSSesTrackID {
  int32_t track_type = 0;
  int32_t track_index = 0;

  bool operator==(const WSSesTrackID& o) const {
    return track_type == o.track_type && track_index == o.track_index;
  }
  bool operator!=(const WSSesTrackID& o) const { return !(*this == o); }
  bool operator<(const WSSesTrackID& o) const {
    return track_type != o.track_type ? track_type < o.track_type : track_index < o.track_index;
  }
};

struct WSSesSectionControlID {
  int32_t section_type = 0;
  int32_t section_index = 0;
  int32_t channel_index = 0;
  int32_t control_id = 0;
};

struct WSSesControlID {
  WSSesTrackID track;
  WSSesSectionControlID section_control;
};

struct WSAssignmentChainPos {
  WSSesControlID control;
  int32_t assignment_type = -1;
};

struct WSAssignment {
  WSAssignmentChainPos source;
  WSAssignmentChainPos destination;
  // Not stored in the text: a record read back always has status 0.
  int32_t status = 0;
};

using WSAssignmentList = std::vector<WSAssignment>;

struct WSAssignmentsResult {
  int32_t code = 0;  // 0 success, -1 failure
  std::string message;
};

// The marker that stands for the owning chainer inside its stored text.
inline constexpr WSSesTrackID kOwnTrackMarker{-1, -1};

// Writes `outgoing` (the chainer at the source end) then `incoming` (at the
// destination end) with the chainer's track replaced by the marker. Two empty
// lists leave `out` as it is. An element that does not touch the track at the
// expected end is written unchanged and makes the code -1.
WSAssignmentsResult serialize_assignments(const WSSesTrackID& track, WSAssignmentList outgoing,
                                          WSAssignmentList incoming, std::string& out);

// Reads a stored text and appends its elements with the marker put back:
// source end marked to `outgoing`, otherwise destination end marked to
// `incoming`; an element with neither is dropped (code -1). The empty text
// reads as no elements. A text that is not an archive throws the
// serialization library's archive_exception.
WSAssignmentsResult deserialize_assignments(const WSSesTrackID& track, const std::string& text,
                                            WSAssignmentList& outgoing,
                                            WSAssignmentList& incoming);

// The list as a stored text without touching any track (the elements already
// carry the stored form); an empty list gives the codec's empty archive.
std::string write_assignment_list(const WSAssignmentList& list);
// Every element of the text as stored, markers left in place.
WSAssignmentList read_assignment_list(const std::string& text);

}  // namespace mixer_session
