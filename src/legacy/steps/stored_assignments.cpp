/*
 * Converts a chainer's assignment lists to and from the shared archive text, one ArchiveRecord per
 * assignment holding its source end and its destination end. serialize_assignments swaps the
 * chainer's own track for kOwnTrackMarker, puts incoming after outgoing and writes the combined
 * list. deserialize_assignments reads a text back and sorts each element by which end carries the
 * marker. Both report codec failures caught as boost::exception through the result's code and
 * message, while write_assignment_list and read_assignment_list let such exceptions pass to their
 * caller.
 */
#include "legacy/steps/stored_assignments.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

namespace mixer_session {
namespace {

using assignment_archive::ArchiveEnd;
using assignment_archive::ArchiveRecord;

ArchiveEnd ToArchive(const WSAssignmentChainPos& p) {
  ArchiveEnd e;
  e.track_type = p.control.track.track_type;
  e.track_index = p.control.track.track_index;
  e.section_type = p.control.section_control.section_type;
  e.section_index = p.control.section_control.section_index;
  e.channel_index = p.control.section_control.channel_index;
  e.control_id = p.control.section_control.control_id;
  e.assignment_type = p.assignment_type;
  return e;
}

WSAssignmentChainPos FromArchive(const ArchiveEnd& e) {
  WSAssignmentChainPos p;
  p.control.track = {e.track_type, e.track_index};
  p.control.section_control = {e.section_type, e.section_index, e.channel_index, e.control_id};
  p.assignment_type = e.assignment_type;
  return p;
}

const char kSourceMismatch[] = "Source tracks should have been the same on all assignments";
const char kDestinationMismatch[] =
    "Destination tracks should have been the same on all assignments";

}  // namespace

std::string write_assignment_list(const WSAssignmentList& list) {
  std::vector<ArchiveRecord> records;
  records.reserve(list.size());
  for (const WSAssignment& a : list)
    records.push_back({ToArchive(a.source), ToArchive(a.destination)});
  return assignment_archive::WriteAssignmentArchive(records);
}

WSAssignmentList read_assignment_list(const std::string& text) {
  const std::vector<ArchiveRecord> records = assignment_archive::ReadAssignmentArchive(
      text, assignment_archive::kLegacyMaxLibraryVersion);
  WSAssignmentList list;
  list.reserve(records.size());
  for (const ArchiveRecord& r : records) {
    WSAssignment a;
    a.source = FromArchive(r.source);
    a.destination = FromArchive(r.destination);
    list.push_back(a);
  }
  return list;
}

WSAssignmentsResult serialize_assignments(const WSSesTrackID& track, WSAssignmentList outgoing,
                                          WSAssignmentList incoming, std::string& out) {
  WSAssignmentsResult result;
  // Outgoing elements are tried at the source end first, so an element with the track at both ends
  // gets only its source marked. For track (3,1), a source of (3,1) becomes (-1,-1). An element
  // that matches at neither end is written unchanged.
  for (WSAssignment& a : outgoing) {
    if (a.source.control.track == track) {
      a.source.control.track = kOwnTrackMarker;
    } else if (a.destination.control.track == track) {
      a.destination.control.track = kOwnTrackMarker;
    } else {
      result.code = -1;
      result.message = kSourceMismatch;
    }
  }
  // Incoming elements are tried at the destination end first. The message keeps only the last
  // mismatch, so a mismatch here overwrites one from the outgoing loop.
  for (WSAssignment& a : incoming) {
    if (a.destination.control.track == track) {
      a.destination.control.track = kOwnTrackMarker;
    } else if (a.source.control.track == track) {
      a.source.control.track = kOwnTrackMarker;
    } else {
      result.code = -1;
      result.message = kDestinationMismatch;
    }
  }
  // Incoming follows outgoing in the text, but reading sorts elements by which end is marked. An
  // outgoing element that was marked at its destination therefore comes back in incoming.
  outgoing.insert(outgoing.end(), incoming.begin(), incoming.end());
  // With both lists empty, nothing is written and the result is code 0.
  if (outgoing.empty()) return result;
  try {
    out = write_assignment_list(outgoing);
  } catch (const boost::exception& e) {
    result.code = -1;
    result.message = boost::diagnostic_information(e);
  }
  return result;
}

WSAssignmentsResult deserialize_assignments(const WSSesTrackID& track, const std::string& text,
                                            WSAssignmentList& outgoing,
                                            WSAssignmentList& incoming) {
  WSAssignmentsResult result;
  if (text.empty()) return result;
  WSAssignmentList list;
  try {
    list = read_assignment_list(text);
  } catch (const boost::exception& e) {
    result.code = -1;
    result.message = boost::diagnostic_information(e);
    return result;
  }
  // Elements are appended to whatever the lists already hold. The source marker is checked first,
  // so an element marked at both ends goes to outgoing.
  for (WSAssignment& a : list) {
    if (a.source.control.track == kOwnTrackMarker) {
      a.source.control.track = track;
      outgoing.push_back(a);
    } else if (a.destination.control.track == kOwnTrackMarker) {
      a.destination.control.track = track;
      incoming.push_back(a);
    } else {
      // The element is dropped and the message stays empty; later elements are still read.
      result.code = -1;
    }
  }
  return result;
}

}  // namespace mixer_session
