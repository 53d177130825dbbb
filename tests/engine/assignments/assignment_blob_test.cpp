// The DSSM/TSSA blob decoded and built independently with Python's struct.
#include "engine/assignments/assignment_blob.h"

#include <gtest/gtest.h>

#include "engine/presets/python_oracle.h"

namespace {

using AssignmentsConverter_3_1::AssignmentBlobRecord;

// Tests the assignments blob against an independent reading and writing of its layout with
// Python's struct module. The layout is a 16-byte little-endian header (two four-byte magics, a
// format version, a record size and two 16-bit counts), then 76-byte records, each two entries of
// an int64 size and seven int32 fields followed by an int32 status. Record builds varied records
// from a seed, and Build sizes the blob with a null buffer before writing it. The tests check that
// building drops invalid records while parsing keeps them but fails, that a bad header or length
// empties both outputs, and that counts above 65535 are refused.
AssignmentBlobRecord Record(int32_t src_track, int32_t dst_track, int32_t seed) {
  AssignmentBlobRecord r;
  r.source = {32, src_track, seed, seed + 1, -seed, seed * 3, 70000 + seed, seed % 4};
  r.destination = {32, dst_track, seed + 2, -1, seed * 7, -2, seed, 5};
  r.status = seed * 11;
  return r;
}

// The sizing call counts every record, including ones the write drops, so the buffer is cut back
// to the size the write reports.
std::string Build(const std::vector<AssignmentBlobRecord>& a, const std::vector<AssignmentBlobRecord>& b,
                  bool* ok = nullptr) {
  int32_t size = 0;
  EXPECT_TRUE(BuildAssignmentsBlob(a, b, nullptr, size));
  // Filled with 0xEE so any byte inside the written size that the write left untouched shows in
  // the comparison.
  std::string bytes(static_cast<size_t>(size), '\xEE');
  const bool result = BuildAssignmentsBlob(a, b, reinterpret_cast<uint8_t*>(&bytes[0]), size);
  if (ok) *ok = result;
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

// Prints the header fields and the blob length, then each record's seventeen values, read at
// offset 16 + 76 * i.
const char kDecode[] = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
m1, m2, ver, rsize, na, nb = struct.unpack_from('<4s4sHHHH', data, 0)
print(m1.decode(), m2.decode(), ver, rsize, na, nb, len(data))
for i in range(na + nb):
    print(*struct.unpack_from('<q7iq7ii', data, 16 + 76 * i))
)";

TEST(AssignmentBlob, WrittenBlobDecodesWithPythonStruct) {
  // Own-source records need a real destination track, own-destination
  // records a real source track; the others are left out.
  const std::vector<AssignmentBlobRecord> a = {Record(-1, 13, 1), Record(-1, -1, 2), Record(-1, 2, 3)};
  const std::vector<AssignmentBlobRecord> b = {Record(-1, -1, 4), Record(21, -1, 5)};
  bool ok = false;
  const std::string blob = Build(a, b, &ok);
  EXPECT_TRUE(ok);
  // Two a records and one b record have a real track on the needed side, so the blob is 16 + 76 *
  // 3 = 244 bytes.
  ASSERT_EQ(blob.size(), 16u + 76u * 3u);

  // Kept records come in order, a before b; each line holds the entry values, each followed by a
  // space as print separates them, then the status.
  std::string expected = "DSSM TSSA 100 76 2 1 244\n";
  for (const auto* r : {&a[0], &a[2], &b[1]}) {
    for (const auto* e : {&r->source, &r->destination}) {
      for (int64_t v : {e->size, int64_t(e->track_type), int64_t(e->track_index), int64_t(e->section_type),
                        int64_t(e->section_index), int64_t(e->channel_index), int64_t(e->control_id),
                        int64_t(e->assignment_type)})
        expected += std::to_string(v) + " ";
    }
    expected += std::to_string(r->status) + "\n";
  }
  EXPECT_EQ(ko_test::RunPython(kDecode, blob), expected);
}

TEST(AssignmentBlob, PythonBuiltBlobParses) {
  const std::string blob = ko_test::RunPython(R"(
import struct, sys
out = struct.pack('<4s4sHHHH', b'DSSM', b'TSSA', 100, 76, 1, 1)
out += struct.pack('<q7iq7ii', 32, -1, -1, 1, 2, 3, 4, 5, 32, 13, 2, 9, 10, 11, 12, 13, 7)
out += struct.pack('<q7iq7ii', 32, 16, 0, -5, -6, -7, -8, -9, 32, -1, -1, 0, 0, 0, 0, 1, 0)
sys.stdout.buffer.write(out)
)");
  ASSERT_EQ(blob.size(), 168u);
  std::vector<AssignmentBlobRecord> a, b;
  // The first record has source track -1 and destination track 13, and the second has source track
  // 16 and destination track -1, so each list gets one valid record.
  ASSERT_TRUE(ParseAssignmentsBlob(reinterpret_cast<const uint8_t*>(blob.data()), 168, a, b));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].destination.track_type, 13);
  EXPECT_EQ(a[0].destination.assignment_type, 13);
  EXPECT_EQ(a[0].status, 7);
  EXPECT_EQ(a[0].source.control_id, 4);
  EXPECT_EQ(b[0].source.track_type, 16);
  EXPECT_EQ(b[0].source.assignment_type, -9);
  // Round trip gives the same bytes.
  EXPECT_EQ(Build(a, b), blob);
}

TEST(AssignmentBlob, ParseRejectsWrongHeaderOrSize) {
  const std::string good = Build({Record(-1, 13, 1)}, {});
  ASSERT_EQ(good.size(), 92u);
  struct Case {
    const char* name;
    size_t offset;
    char value;
    int size_delta;
  };
  const Case cases[] = {{"magic", 0, 'X', 0},      {"second magic", 7, 'X', 0}, {"format version", 8, 101, 0},
                        {"record size", 10, 75, 0}, {"count", 12, 2, 0},        {"size short", 0, 'D', -1},
                        {"size long", 0, 'D', 1}};
  for (const Case& c : cases) {
    // A trailing zero byte gives the "size long" case a real byte to read. Writing 'D' at offset 0
    // changes nothing, so the two size cases test only the length passed.
    std::string blob = good + std::string(1, '\0');
    blob[c.offset] = c.value;
    // Prefilled so the check below shows that a rejected parse empties both lists.
    std::vector<AssignmentBlobRecord> a{Record(1, 1, 1)}, b{Record(1, 1, 1)};
    EXPECT_FALSE(ParseAssignmentsBlob(reinterpret_cast<const uint8_t*>(blob.data()),
                                      static_cast<int32_t>(good.size()) + c.size_delta, a, b))
        << c.name;
    EXPECT_TRUE(a.empty() && b.empty()) << c.name;
  }
  std::vector<AssignmentBlobRecord> a, b;
  // Fifteen bytes is shorter than the header.
  EXPECT_FALSE(ParseAssignmentsBlob(reinterpret_cast<const uint8_t*>(good.data()), 15, a, b));
  // Sixteen header bytes with both counts 0 parse as empty.
  std::string header = good.substr(0, 16);
  // Byte 12 is the low byte of the first count, which is 1 here; the second count is already 0.
  header[12] = 0;
  EXPECT_TRUE(ParseAssignmentsBlob(reinterpret_cast<const uint8_t*>(header.data()), 16, a, b));
}

TEST(AssignmentBlob, InvalidRecordFailsParseButIsKept) {
  const std::string blob = ko_test::RunPython(R"(
import struct, sys
out = struct.pack('<4s4sHHHH', b'DSSM', b'TSSA', 100, 76, 1, 0)
out += struct.pack('<q7iq7ii', 32, -1, -1, 1, 2, 3, 4, 5, 32, -1, 2, 9, 10, 11, 12, 13, 7)
sys.stdout.buffer.write(out)
)");
  std::vector<AssignmentBlobRecord> a, b;
  // A destination track of -1 in an a record fails the parse, yet unlike a header failure the
  // record stays in the list.
  EXPECT_FALSE(ParseAssignmentsBlob(reinterpret_cast<const uint8_t*>(blob.data()), 92, a, b));
  EXPECT_EQ(a.size(), 1u);
}

TEST(AssignmentBlob, BuildSizeRules) {
  std::vector<AssignmentBlobRecord> only_invalid = {Record(-1, -1, 1)};
  int32_t size = 0;
  ASSERT_TRUE(BuildAssignmentsBlob(only_invalid, {}, nullptr, size));
  EXPECT_EQ(size, 92);
  std::vector<uint8_t> buffer(92);
  // Sizing counted the invalid record as 92 bytes; the write drops it, reports the 16-byte header
  // alone and returns false.
  EXPECT_FALSE(BuildAssignmentsBlob(only_invalid, {}, buffer.data(), size));
  EXPECT_EQ(size, 16);

  std::vector<AssignmentBlobRecord> one = {Record(-1, 4, 1)};
  // One byte short of the 92 needed, so the write is refused before touching the buffer.
  std::vector<uint8_t> small(91, 0xAB);
  size = 91;
  EXPECT_FALSE(BuildAssignmentsBlob(one, {}, small.data(), size));
  EXPECT_EQ(small[0], 0xAB);  // nothing written
}

TEST(AssignmentBlob, CountsBeyondSixteenBitsAreRefused) {
  std::vector<AssignmentBlobRecord> many(65536, Record(-1, 3, 1));
  int32_t size = 0;
  ASSERT_TRUE(BuildAssignmentsBlob(many, {}, nullptr, size));
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  // Sizing succeeded, but 65536 records do not fit the 16-bit count.
  EXPECT_FALSE(BuildAssignmentsBlob(many, {}, buffer.data(), size));
  many.pop_back();
  // The buffer, sized for 65536 records, has room for 65535; size comes back as the bytes written.
  size = static_cast<int32_t>(buffer.size());
  EXPECT_TRUE(BuildAssignmentsBlob(many, {}, buffer.data(), size));
  std::vector<AssignmentBlobRecord> a, b;
  EXPECT_TRUE(ParseAssignmentsBlob(buffer.data(), size, a, b));
  EXPECT_EQ(a.size(), 65535u);
}

}  // namespace
