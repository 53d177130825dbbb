// The archive codec against Boost.Serialization's own text archives on mirror
// types (the version token aside), and the literal texts of the format.
#include "common/archive/assignment_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/vector.hpp>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace mirror {

// The mirror types nest the same fields in the same order that the codec writes, so Boost's
// archive of them is the reference token stream. The version argument is ignored.
struct STrackID {
  int32_t type = 0, index = 0;
  template <class A> void serialize(A& ar, unsigned) { ar & type & index; }
};
struct SSectionControlID {
  int32_t section_type = 0, section_index = 0, channel_index = 0, control_id = 0;
  template <class A> void serialize(A& ar, unsigned) {
    ar & section_type & section_index & channel_index & control_id;
  }
};
struct SControlID {
  STrackID track;
  SSectionControlID section;
  template <class A> void serialize(A& ar, unsigned) { ar & track & section; }
};
struct SAssignmentChainPos {
  SControlID control;
  int32_t assignment_type = 0;
  template <class A> void serialize(A& ar, unsigned) { ar & control & assignment_type; }
};
struct SAssignment {
  SAssignmentChainPos source, destination;
  template <class A> void serialize(A& ar, unsigned) { ar & source & destination; }
};

}  // namespace mirror

namespace {

using assignment_archive::ArchiveEnd;
using assignment_archive::ArchiveRecord;
using assignment_archive::ReadAssignmentArchive;
using assignment_archive::WriteAssignmentArchive;

// Spreads the seven flat fields over the nesting in declaration order: track type and index, then
// section type, section index, channel index and control id, then assignment type.
mirror::SAssignmentChainPos ToMirror(const ArchiveEnd& e) {
  mirror::SAssignmentChainPos p;
  p.control.track = {e.track_type, e.track_index};
  p.control.section = {e.section_type, e.section_index, e.channel_index, e.control_id};
  p.assignment_type = e.assignment_type;
  return p;
}

// The brace list depends on ArchiveEnd declaring its fields in this same order.
ArchiveEnd FromMirror(const mirror::SAssignmentChainPos& p) {
  return {p.control.track.type,        p.control.track.index,         p.control.section.section_type,
          p.control.section.section_index, p.control.section.channel_index,
          p.control.section.control_id, p.assignment_type};
}

std::string BoostWrite(const std::vector<ArchiveRecord>& records) {
  std::vector<mirror::SAssignment> list;
  for (const auto& r : records) list.push_back({ToMirror(r.source), ToMirror(r.destination)});
  std::ostringstream stream;
  boost::archive::text_oarchive archive(stream);
  archive << list;
  return stream.str();  // before the archive closes: no trailing line break
}

// Throws boost::archive::archive_exception on text that Boost cannot read. The tests use this to
// learn which texts are readable.
std::vector<ArchiveRecord> BoostRead(const std::string& text) {
  std::istringstream stream(text);
  boost::archive::text_iarchive archive(stream);
  std::vector<mirror::SAssignment> list;
  archive >> list;
  std::vector<ArchiveRecord> records;
  for (const auto& a : list) records.push_back({FromMirror(a.source), FromMirror(a.destination)});
  return records;
}

// Boost writes its own library version; the stored format always says 10.
std::string WithVersion10(std::string text) {
  // An EXPECT rather than an ASSERT, so a wrong header is reported and the rewrite still runs. For
  // example, "22 serialization::archive 17 0 0 0 0" becomes "22 serialization::archive 10 0 0 0
  // 0".
  const std::string prefix = "22 serialization::archive ";
  EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
  const size_t end = text.find(' ', prefix.size());
  return prefix + "10" + text.substr(end);
}

// Compares all seven fields one by one.
bool SameEnd(const ArchiveEnd& a, const ArchiveEnd& b) {
  return a.track_type == b.track_type && a.track_index == b.track_index &&
         a.section_type == b.section_type && a.section_index == b.section_index &&
         a.channel_index == b.channel_index && a.control_id == b.control_id &&
         a.assignment_type == b.assignment_type;
}

// The ASSERT ends only this helper. The streamed index names the record that differs.
void ExpectSame(const std::vector<ArchiveRecord>& a, const std::vector<ArchiveRecord>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(SameEnd(a[i].source, b[i].source)) << i;
    EXPECT_TRUE(SameEnd(a[i].destination, b[i].destination)) << i;
  }
}

// In about one pick in five, the value comes from the full int32 range, so the extremes and
// negative values travel through the text. The other picks stay small, between -1 and 40.
std::vector<ArchiveRecord> RandomRecords(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<int32_t> small(-1, 40);
  std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
  auto pick = [&] { return rng() % 5 == 0 ? any(rng) : small(rng); };
  std::vector<ArchiveRecord> records(n);
  for (auto& r : records) {
    for (ArchiveEnd* e : {&r.source, &r.destination})
      *e = {pick(), pick(), pick(), pick(), pick(), pick(), pick()};
  }
  return records;
}

TEST(AssignmentArchive, LiteralExampleOfOneAndTwoElements) {
  std::vector<ArchiveRecord> records{{{-1, -1, 1, 2, 3, 4, 5}, {7, 8, 9, 10, 11, 12, 13}}};
  const std::string one =
      "22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 11 12 13";
  EXPECT_EQ(WriteAssignmentArchive(records), one);
  records.push_back({{-1, -1, 0, 0, 0, 0, 1}, {2, 3, 4, 5, 6, 7, 8}});
  std::string two = one;
  // The first match of " 1 0 0 0" is the list count, because " 10 0 0" has no blank before its 1.
  // The element count therefore becomes 2, and the second record's fourteen values are appended.
  two.replace(two.find(" 1 0 0 0"), 8, " 2 0 0 0");
  two += " -1 -1 0 0 0 0 1 2 3 4 5 6 7 8";
  EXPECT_EQ(WriteAssignmentArchive(records), two);
  ExpectSame(ReadAssignmentArchive(two, 10), records);
}

TEST(AssignmentArchive, EmptyListIsHeaderAndFourZeros) {
  EXPECT_EQ(WriteAssignmentArchive({}), "22 serialization::archive 10 0 0 0 0");
  EXPECT_TRUE(ReadAssignmentArchive("22 serialization::archive 10 0 0 0 0", 10).empty());
}

// A fixed seed keeps the records the same on every run. The test checks three directions: our text
// against Boost's text after the version rewrite, Boost reading ours, and ours reading Boost's.
// That last direction relies on Boost's own header version being no higher than one above
// kEngineMaxLibraryVersion.
TEST(AssignmentArchive, TokenStreamMatchesBoostBothWays) {
  std::mt19937 rng(20261212);
  for (size_t n : {0u, 1u, 2u, 3u, 17u}) {
    const auto records = RandomRecords(rng, n);
    const std::string ours = WriteAssignmentArchive(records);
    EXPECT_EQ(ours, WithVersion10(BoostWrite(records))) << n;
    ExpectSame(BoostRead(ours), records);
    ExpectSame(ReadAssignmentArchive(BoostWrite(records), assignment_archive::kEngineMaxLibraryVersion + 1),
               records);
  }
}

// Texts Boost reads are read alike, spacing and older headers included.
TEST(AssignmentArchive, ReadsWhatBoostReads) {
  // Each text's expected records come from Boost itself, so the codec must agree with Boost on
  // spacing, a leading plus sign, class versions, old headers and trailing content.
  const std::vector<std::string> texts = {
      "22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 11 12 13\n",
      "22 serialization::archive  10\n0\t0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 11 12 +13",
      // Class versions above 0 do not change the fields that follow.
      "22 serialization::archive 10 0 3 1 0 0 2 0 0 0 0 0 0 -1 -1 0 1 1 2 3 4 5 7 8 9 10 11 12 13",
      // Up to library version 3 a list carries no item version.
      "22 serialization::archive 3 0 0 1 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 11 12 13",
      // Trailing content after the last element is not looked at.
      "22 serialization::archive 10 0 0 0 0 junk",
  };
  for (const auto& text : texts) {
    std::vector<ArchiveRecord> expected;
    ASSERT_NO_THROW(expected = BoostRead(text)) << text;
    ExpectSame(ReadAssignmentArchive(text, 10), expected);
  }
}

TEST(AssignmentArchive, FailuresCarryTheArchiveTexts) {
  struct Case {
    const char* text;
    uint32_t max_version;
    const char* what;
  };
  // The cases cover a wrong signature or length prefix, a truncated header, and versions above the
  // caller's limit. They also cover a count larger than the records present, a non-number, a value
  // past int32 range, and counts that overflow or are negative.
  const Case cases[] = {
      {"22 serialization::archivX 10 0 0 0 0", 10, "invalid signature"},
      {"21 serialization::archiv 10 0 0 0 0", 10, "invalid signature"},
      {"22 serial", 10, "invalid signature"},
      {"22 serialization::archive 11 0 0 0 0", 10, "unsupported version"},
      {"22 serialization::archive 18 0 0 0 0", 17, "unsupported version"},
      {"hello", 10, "input stream error"},
      {"22 serialization::archive 10 0 0 2 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 7 8 9 10 11 12 13", 10,
       "input stream error"},
      {"22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 x", 10, "input stream error"},
      {"22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 2147483648 0", 10, "input stream error"},
      {"22 serialization::archive 10 0 0 99999999999 0", 10, "input stream error"},
      {"22 serialization::archive 10 0 0 -1 0", 10, "input stream error"},
      // Object tracking is never written; its object ids would be misread.
      {"22 serialization::archive 10 1 0 0 0 0", 10, "input stream error"},
      {"22 serialization::archive 10 2 0 0 0", 10, "input stream error"},
      {"", 10, "input stream error"},
  };
  for (const Case& c : cases) {
    // A case that is accepted is recorded as a failure. An exception of another type escapes and
    // fails the whole test.
    try {
      ReadAssignmentArchive(c.text, c.max_version);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_STREQ(e.what(), c.what) << c.text;
    }
  }
}

// The same version-17 text is accepted under the engine limit and refused under the legacy limit.
// A version below the limit, 9 against 10, is read.
TEST(AssignmentArchive, VersionLimitIsTheCallersParameter) {
  const std::string v17 = "22 serialization::archive 17 0 0 0 0";
  EXPECT_TRUE(ReadAssignmentArchive(v17, assignment_archive::kEngineMaxLibraryVersion).empty());
  EXPECT_THROW(ReadAssignmentArchive(v17, assignment_archive::kLegacyMaxLibraryVersion),
               boost::archive::archive_exception);
  EXPECT_TRUE(ReadAssignmentArchive("22 serialization::archive 9 0 0 0 0", 10).empty());
}

}  // namespace
