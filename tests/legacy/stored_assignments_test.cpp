// The stored text of one chainer's assignments: exact tokens, the own-track
// marker in both directions, misplaced elements, and archives the legacy
// library must refuse.
#include <gtest/gtest.h>

#include <boost/archive/archive_exception.hpp>

#include <string>

#include "legacy/steps/stored_assignments.h"

namespace {

using namespace mixer_session;

// Builds an assignment from two ends. Each end is a track, a four-part section control and an
// assignment type; these seven values per end are what the stored text holds.
WSAssignment Make(WSSesTrackID src, WSSesSectionControlID src_sc, int32_t src_type,
                  WSSesTrackID dst, WSSesSectionControlID dst_sc, int32_t dst_type) {
  WSAssignment a;
  a.source.control = {src, src_sc};
  a.source.assignment_type = src_type;
  a.destination.control = {dst, dst_sc};
  a.destination.assignment_type = dst_type;
  return a;
}

// The chainer's own track, passed as the first argument of every codec call below.
const WSSesTrackID kOwn{0, 4};

// The first element also carries the archive's header tokens (the runs of zeros). Each further
// element is just 2 + 4 + 1 = 7 tokens per end, 14 in all. In both texts the own source track is
// written as -1 -1.
TEST(StoredAssignments, ExactTextAndFourteenTokensPerFurtherElement) {
  std::string text;
  auto r = serialize_assignments(kOwn, {Make(kOwn, {1, 2, 3, 4}, 5, {7, 8}, {9, 10, 11, 12}, 13)},
                                 {}, text);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(text,
            "22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 "
            "11 12 13");
  std::string two;
  serialize_assignments(kOwn,
                        {Make(kOwn, {1, 2, 3, 4}, 5, {7, 8}, {9, 10, 11, 12}, 13),
                         Make(kOwn, {0, 0, 0, 0}, 1, {2, 3}, {4, 5, 6, 7}, 8)},
                        {}, two);
  EXPECT_EQ(two,
            "22 serialization::archive 10 0 0 2 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 "
            "11 12 13 -1 -1 0 0 0 0 1 2 3 4 5 6 7 8");
}

TEST(StoredAssignments, EmptyListsLeaveTextAndEmptyTextReadsEmpty) {
  std::string text = "kept";
  // With no assignments in either list, the output string is left as it was, not cleared.
  EXPECT_EQ(serialize_assignments(kOwn, {}, {}, text).code, 0);
  EXPECT_EQ(text, "kept");
  WSAssignmentList a, b;
  EXPECT_EQ(deserialize_assignments(kOwn, "", a, b).code, 0);
  EXPECT_TRUE(a.empty() && b.empty());
  // The main library's archive of an empty list reads as no elements.
  EXPECT_EQ(deserialize_assignments(kOwn, "22 serialization::archive 10 0 0 0 0", a, b).code, 0);
  EXPECT_TRUE(a.empty() && b.empty());
}

TEST(StoredAssignments, MarkerGoesInAndComesBackOut) {
  const WSAssignment out = Make(kOwn, {1, 0, 0, 3}, 2, {2, 1}, {0, 0, 0, 7}, 4);
  const WSAssignment in = Make({3, 0}, {5, 0, 0, 1}, 2, kOwn, {0, 0, 0, 8}, 3);
  const WSAssignment self = Make(kOwn, {1, 0, 0, 3}, 2, kOwn, {2, 0, 0, 9}, 2);
  std::string text;
  // out leaves the own track, in arrives at it, and self has it at both ends.
  ASSERT_EQ(serialize_assignments(kOwn, {out, self}, {in}, text).code, 0);
  const WSAssignmentList stored = read_assignment_list(text);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].source.control.track, kOwnTrackMarker);
  EXPECT_EQ(stored[1].source.control.track, kOwnTrackMarker);
  EXPECT_EQ(stored[1].destination.control.track, kOwn);  // self: only the source end
  EXPECT_EQ(stored[2].destination.control.track, kOwnTrackMarker);

  WSAssignmentList a, b;
  // Reading sorts by where the own track sits: the two with an own source go to the first list,
  // the one with an own destination goes to the second, and each marker turns back into kOwn.
  ASSERT_EQ(deserialize_assignments(kOwn, text, a, b).code, 0);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].source.control.track, kOwn);
  EXPECT_EQ(a[0].destination.control.section_control.control_id, 7);
  EXPECT_EQ(a[1].destination.control.track, kOwn);
  EXPECT_EQ(b[0].destination.control.track, kOwn);
  EXPECT_EQ(b[0].source.control.track, (WSSesTrackID{3, 0}));
}

TEST(StoredAssignments, MisplacedElementIsWrittenAsItIsAndDroppedOnReading) {
  // Neither end of this assignment is the own track.
  const WSAssignment stranger = Make({5, 5}, {0, 0, 0, 1}, 1, {6, 6}, {0, 0, 0, 2}, 1);
  std::string text;
  auto r = serialize_assignments(kOwn, {stranger}, {}, text);
  // Writing still stores the element unchanged, but it reports -1 with the source message.
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.message, "Source tracks should have been the same on all assignments");
  EXPECT_EQ(read_assignment_list(text)[0].source.control.track, (WSSesTrackID{5, 5}));
  // Both lists failing: the destination message is the last one.
  r = serialize_assignments(kOwn, {stranger}, {stranger}, text);
  EXPECT_EQ(r.message, "Destination tracks should have been the same on all assignments");

  WSAssignmentList a, b;
  // On reading, the misplaced elements are dropped: both lists stay empty, the code is -1 and no
  // message is set.
  r = deserialize_assignments(kOwn, text, a, b);
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(r.message.empty());
  EXPECT_TRUE(a.empty() && b.empty());
}

TEST(StoredAssignments, NewerOrForeignArchivesAreRefused) {
  WSAssignmentList a, b;
  // Each of these throws Boost's archive_exception with the matching code instead of returning an
  // error code: versions above the supported one, a wrong signature, and a text cut off inside an
  // element.
  const struct {
    const char* text;
    boost::archive::archive_exception::exception_code code;
  } cases[] = {
      {"22 serialization::archive 11 0 0 0 0", boost::archive::archive_exception::unsupported_version},
      {"22 serialization::archive 17 0 0 0 0", boost::archive::archive_exception::unsupported_version},
      {"22 serialization::archivX 10 0 0 0 0", boost::archive::archive_exception::invalid_signature},
      {"22 serialization::archive 10 0 0 1 0 0 0", boost::archive::archive_exception::input_stream_error},
  };
  for (const auto& c : cases) {
    try {
      deserialize_assignments(kOwn, c.text, a, b);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << c.text;
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, c.code) << c.text;
    }
  }
  // An older archive version is still accepted.
  EXPECT_EQ(deserialize_assignments(kOwn, "22 serialization::archive 9 0 0 0 0", a, b).code, 0);
}

}  // namespace
