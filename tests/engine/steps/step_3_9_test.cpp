// Step 3.9: internal assignments between 3.8 blobs and 3.9 snapshot_assignment
// rows, plus the ControlRoom cluster type, the live hot-plug-in row,
// factory_route and the processing buffer sizes. Blobs are written and read
// back with Python's struct module as an independent oracle.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/steps/step_3_9/step_3_9.h"
#include "steps_3_1_to_3_11_support.h"

extern "C" uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                      const char* target_app_id, int target_major,
                                      int target_minor);

namespace steps_early_test {
namespace {

constexpr int kChainIndex = 10;
const char* kBase = "steps_3_4_to_3_11_base.sql";

// Python helpers: blob(own_source, own_destination) builds the Base64 text of
// a 3.1-3.8 assignment blob from records of 14 end fields and a status;
// records(text) reads one back as (own_source, own_destination, end sizes).
const char* kPythonBlobs = R"PY(
import base64, struct
def blob(own_source, own_destination):
    out = b'DSSM' + b'TSSA' + struct.pack('<HHHH', 100, 76, len(own_source), len(own_destination))
    for r in own_source + own_destination:
        out += struct.pack('<q7iq7ii', 32, *r[0:7], 32, *r[7:14], r[14])
    return base64.b64encode(out).decode()
def records(text):
    raw = base64.b64decode(text)
    magic, kind, version, size, n_src, n_dst = struct.unpack_from('<4s4sHHHH', raw)
    assert (magic, kind, version, size) == (b'DSSM', b'TSSA', 100, 76) and len(raw) == 16 + 76 * (n_src + n_dst)
    recs, sizes = [], set()
    for i in range(n_src + n_dst):
        f = struct.unpack_from('<q7iq7ii', raw, 16 + 76 * i)
        sizes.update((f[0], f[8]))
        recs.append(f[1:8] + f[9:16] + f[16:17])
    return recs[:n_src], recs[n_src:], sizes
)PY";

// Own end (-1, -1) and the far end named by track.
const char* kRoutesRows = R"PY(
own = (-1, -1)
a = (11, 1, 7, -1, -1, 3, 1) + own + (0, 0, 0, 10, 2) + (0,)       # output 1 -> this chainer
src_only = own + (0, 0, 0, 5, 1) + (11, 0, 7, -1, -1, 11, 2) + (0,) # never becomes a row
lost = (0, 9, 7, -1, -1, 3, 1) + own + (0, 0, 0, 10, 2) + (0,)     # no input 9
into_aux = (0, 1, 1, 2, 3, 4, 1) + own + (5, 6, 7, 8, 0) + (0,)   # seen on aux 0
mirror = (2, 0, 5, 6, 7, 8, 0) + own + (1, 2, 3, 4, 1) + (0,)     # its mirror, on input 1
bad = (-1, -1, 0, 0, 0, 1, 1) + own + (0, 0, 0, 1, 1) + (0,)       # no far end: spoils its blob
rows = [
    (1, blob([src_only], [a, lost])),  # input 0 in snapshots -1, 0, 1
    (2, blob([], [into_aux])),         # aux 0 (id 10) in snapshot -1
    (3, blob([], [mirror])),           # input 1 in snapshot -1
    (4, blob([], [a, bad])),           # output 0 (id 2) in snapshot -1
    (5, blob([], [a])),                # used by nobody
]
for id, text in rows:
    print("INSERT INTO internal_routes VALUES (%d, 'h%d', 0, '%s');" % (id, id, text))
print("UPDATE snapshot_chainer SET internal_routes_id = 1 WHERE chainer_id = 0 AND snapshot_id >= -1;")
print("UPDATE snapshot_chainer SET internal_routes_id = 2 WHERE chainer_id = 10 AND snapshot_id = -1;")
print("UPDATE snapshot_chainer SET internal_routes_id = 3 WHERE chainer_id = 1 AND snapshot_id = -1;")
print("UPDATE snapshot_chainer SET internal_routes_id = 4 WHERE chainer_id = 2 AND snapshot_id = -1;")
)PY";

std::string SessionAt3_8() {
  const std::string rows = RunPython(std::string(kPythonBlobs) + kRoutesRows);
  return SessionFromFixtures({kBase}, "UPDATE info SET schema_version_minor = 8;" + rows);
}

const char* kAssignments =
    "SELECT snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, "
    "src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, "
    "dst_channel_index, dst_control_id, dst_asgn_type, status FROM snapshot_assignment "
    "ORDER BY snapshot_id, src_id, dst_id";

TEST(Step_3_9, UpgradeTurnsOwnDestinationBlobRecordsIntoRowsPerSnapshot) {
  const std::string path = SessionAt3_8();
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ("3.9.0.0", Version(path));
  // Only record a of row 1 survives: once per snapshot using the blob, from
  // output 1 (id 3) to input 0 (id 0). Own-source records, records whose
  // chainer is missing, blobs with a bad record, unused rows, assignments into
  // aux chainers and their mirror give nothing.
  EXPECT_EQ("-1|3|7|-1|-1|3|1|0|0|0|0|10|2|0;0|3|7|-1|-1|3|1|0|0|0|0|10|2|0;"
            "1|3|7|-1|-1|3|1|0|0|0|0|10|2|0",
            Rows(path, kAssignments));
  EXPECT_FALSE(HasTable(path, "internal_routes"));
  EXPECT_EQ((std::vector<std::string>{"id", "chainer_id", "snapshot_id", "name", "preset_name"}),
            Columns(path, "snapshot_chainer"));
  EXPECT_EQ("1|84", Rows(path, "SELECT MIN(id), MAX(id) FROM snapshot_chainer"));
  EXPECT_EQ("22|ControlRoom", Rows(path, "SELECT * FROM cluster_type WHERE id = 22"));
  EXPECT_EQ("-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1",
            Rows(path, "SELECT * FROM snapshot_hot_plugins"));
  EXPECT_EQ("7|0|1|11|0|0;9|2|3|11|1|0",
            Rows(path, "SELECT * FROM recall_safe_routing ORDER BY id"));
  EXPECT_EQ("112", Rows(path, "SELECT processing_buffer_size FROM mixer_settings"));
  ExpectIntact(path);
}

TEST(Step_3_9, ProcessingBufferSnapsToTheNextAllowedSize) {
  const struct {
    int32_t in, out;
  } cases[] = {{100, 112}, {40, 40}, {41, 56}, {224, 224}, {300, 224}, {-1, 224}, {0, 40}};
  for (const auto& c : cases) EXPECT_EQ(c.out, SnapProcessingBufferSize(c.in)) << c.in;
}

TEST(Step_3_9, DowngradeWritesOneBlobPerChainerAndSnapshot) {
  const std::string path = SessionAt3_8();
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  // In snapshot 0 input 0 also gets an assignment from input 1, so its
  // assignments differ between snapshots.
  Exec(path, "INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, "
             "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, "
             "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, "
             "dst_asgn_type, status) VALUES (0, 1, 7, -1, -1, 4, 1, 0, 0, 0, 0, 9, 2, 5);");
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.8.0.0", Version(path));
  EXPECT_FALSE(HasTable(path, "snapshot_assignment"));
  EXPECT_EQ("", Rows(path, "SELECT * FROM cluster_type WHERE id = 22"));
  // recall_safe_routing keeps its rows and loses only factory_route.
  EXPECT_EQ("7|0|1|11|0;9|2|3|11|1", Rows(path, "SELECT * FROM recall_safe_routing ORDER BY id"));
  EXPECT_EQ("0|a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a|",
            Rows(path, "SELECT id, hash, routes FROM internal_routes WHERE id = 0"));

  // Every chainer row points at the blob of its own chainer and snapshot.
  const std::string out = RunPython(std::string(kPythonBlobs) + R"PY(
import hashlib, sqlite3
db = sqlite3.connect(')PY" + path + R"PY(')
print(all(hashlib.sha3_256(r.encode()).hexdigest() == h for h, r in db.execute('SELECT hash, routes FROM internal_routes')))
for chainer, snapshot, routes in db.execute('SELECT chainer_id, snapshot_id, routes FROM snapshot_chainer, internal_routes WHERE internal_routes.id = internal_routes_id AND routes != "" ORDER BY chainer_id, snapshot_id'):
    src, dst, sizes = records(routes)
    print(chainer, snapshot, src, dst, sizes == {(2 << 32) | 36})
print(db.execute('SELECT COUNT(*) FROM internal_routes').fetchone()[0])
)PY");
  // Each blob names its own chainer (-1, -1), as step 3.1 writes blobs.
  const std::string a_in = "(11, 1, 7, -1, -1, 3, 1, -1, -1, 0, 0, 0, 10, 2, 0)";
  const std::string a_out = "(-1, -1, 7, -1, -1, 3, 1, 0, 0, 0, 0, 0, 10, 2, 0)";
  const std::string b_in = "(0, 1, 7, -1, -1, 4, 1, -1, -1, 0, 0, 0, 9, 2, 5)";
  const std::string b_out = "(-1, -1, 7, -1, -1, 4, 1, 0, 0, 0, 0, 0, 9, 2, 5)";
  EXPECT_EQ("True\n"
            "0 -1 [] [" + a_in + "] True\n"
            "0 0 [] [" + b_in + ", " + a_in + "] True\n"
            "0 1 [] [" + a_in + "] True\n"
            "1 0 [" + b_out + "] [] True\n"
            "3 -1 [" + a_out + "] [] True\n"
            "3 0 [" + a_out + "] [] True\n"
            "3 1 [" + a_out + "] [] True\n"
            // The default row, one blob per distinct text.
            "5\n",
            out);
  ExpectIntact(path);
}

TEST(Step_3_9, DowngradeWithoutAssignmentsLeavesOnlyTheEmptyRoutesRow) {
  const std::string path = SessionFromFixtures({kBase}, "UPDATE info SET schema_version_minor = 8;");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM snapshot_assignment"));
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("0||0", Rows(path, "SELECT id, routes, ref_count FROM internal_routes"));
  EXPECT_EQ("0|84", Rows(path, "SELECT DISTINCT internal_routes_id, COUNT(*) FROM snapshot_chainer"));
  ExpectIntact(path);
}

TEST(Step_3_9, DowngradeWithAnAssignmentToAMissingChainerFails) {
  const std::string path = SessionAt3_8();
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  Exec(path, "INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, "
             "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, "
             "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, "
             "dst_asgn_type, status) VALUES (-1, 999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);");
  EXPECT_EQ("v_3_9::CInternalAssignmentsConverter - Cannot find chainer track-id in database",
            RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.9.0.0", Version(path));
  EXPECT_TRUE(HasTable(path, "snapshot_assignment"));
  EXPECT_FALSE(HasTable(path, "internal_routes"));
}

// The example session as the older application, which goes below 3.9, taken
// to 3.9 by the converter; `extra` runs on it there.
std::string ExampleAt3_9(const std::string& extra = "") {
  const std::string source =
      SessionFromFixtures({"session_3_16.sql"},
                          "UPDATE info SET application_type = 'com.korvo.mixer.orca';");
  const std::string path = source + ".at_3_9.db";
  EXPECT_EQ(1, QLR_ConvertSession(source.c_str(), path.c_str(), "com.korvo.mixer.orca", 3, 9));
  if (!extra.empty()) Exec(path, extra);
  return path;
}

// Forty snapshots from "Chorus" whose assignments differ in their status and
// in one row, so blobs recur across snapshots and their ids interleave; one
// assigned chainer with two rows in a snapshot, one with none.
const char* kGrownSnapshots = R"SQL(
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 40)
INSERT INTO snapshot (id, number, name) SELECT 100 + k, 100 + k, 'Grown ' || k FROM n;
INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, preset_name)
  SELECT c.chainer_id, s.id, c.name, c.preset_name FROM snapshot_chainer AS c, snapshot AS s
  WHERE c.snapshot_id = 2 AND s.id > 100 ORDER BY s.id, c.id;
INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, src_section_index,
  src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index,
  dst_channel_index, dst_control_id, dst_asgn_type, status)
  SELECT s.id, src_id, src_section_type, src_section_index, src_channel_index, src_control_id,
  src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index, dst_control_id,
  dst_asgn_type, s.id % 3 FROM snapshot_assignment, snapshot AS s
  WHERE snapshot_id = 2 AND s.id > 100 AND NOT (s.id % 4 = 0 AND dst_id = 80)
  ORDER BY s.id, snapshot_assignment.id;
INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, preset_name)
  SELECT chainer_id, snapshot_id, name || ' again', preset_name FROM snapshot_chainer
  WHERE snapshot_id = 105 AND chainer_id = 1;
DELETE FROM snapshot_chainer WHERE snapshot_id = 107 AND chainer_id = 80;
)SQL";

// The downgrade against the rule evaluated afresh from its input: each
// (snapshot, chainer) with assignments gets the blob of exactly those, the
// chainer at its own end as (-1, -1); row 0 is the empty text; equal blobs
// share one row and the others take ids 1, 2, ... in order of first use,
// walking (snapshot, chainer) upwards, whether or not a chainer row uses
// them; every chainer row keeps its place and points at its own blob, or 0.
TEST(Step_3_9, DowngradeMatchesTheRuleEvaluatedFromItsInput) {
  const struct {
    const char* name;
    std::string (*session_at_3_9)();
    const char* counts;  // blobs, chainer rows pointing at one of them
  } cases[] = {
      {"the step's own session",
       [] {
         const std::string path = SessionAt3_8();
         EXPECT_EQ("", RunStep(path, kChainIndex, true));
         return path;
       },
       "2 6"},
      {"the example", [] { return ExampleAt3_9(); }, "6 24"},
      {"the example grown", [] { return ExampleAt3_9(kGrownSnapshots); }, "16 204"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.session_at_3_9();
    ASSERT_EQ("3.9.0.0", Version(path));
    const std::string before = path + ".before.db";
    std::filesystem::copy_file(path, before, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ("", RunStep(path, kChainIndex, false));
    ExpectIntact(path);
    EXPECT_EQ("True\nTrue True\n0 " + std::string(c.counts) + "\n",
              RunPython(std::string(kPythonBlobs) + R"PY(
import sqlite3
before = sqlite3.connect(')PY" + before + R"PY(')
after = sqlite3.connect(')PY" + path + R"PY(')
track = {i: (t, x) for i, t, x in before.execute('SELECT id, cluster_type, cluster_type_index FROM chainer')}
want = {}
for r in before.execute('SELECT snapshot_id, src_id, src_section_type, src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type, status FROM snapshot_assignment'):
    s, src, src_fields, dst, dst_fields, status = r[0], r[1], r[2:7], r[7], r[8:13], r[13]
    want.setdefault((s, src), (set(), set()))[0].add((-1, -1) + src_fields + track[dst] + dst_fields + (status,))
    want.setdefault((s, dst), (set(), set()))[1].add(track[src] + src_fields + (-1, -1) + dst_fields + (status,))
blob_of = {key: (frozenset(a), frozenset(b)) for key, (a, b) in want.items()}
ids = {}
for key in sorted(blob_of):
    ids.setdefault(blob_of[key], len(ids) + 1)
def read(text):
    if text == '':
        return None
    src, dst, sizes = records(text)
    assert len(set(src)) == len(src) and len(set(dst)) == len(dst)
    return (frozenset(src), frozenset(dst))
stored = {i: read(text) for i, text in after.execute('SELECT id, routes FROM internal_routes')}
print(stored == dict([(0, None)] + [(i, blob) for blob, i in ids.items()]))
old_rows = before.execute('SELECT chainer_id, snapshot_id, name, preset_name FROM snapshot_chainer ORDER BY id').fetchall()
new_rows = after.execute('SELECT id, chainer_id, snapshot_id, name, preset_name, internal_routes_id FROM snapshot_chainer ORDER BY id').fetchall()
print([r[1:5] for r in new_rows] == old_rows, [r[0] for r in new_rows] == list(range(1, len(old_rows) + 1)))
wrong = [r for r in new_rows if r[5] != ids.get(blob_of.get((r[2], r[1])), 0)]
print(len(wrong), len(ids), sum(1 for r in new_rows if r[5] != 0))
)PY"));
  }
}

}  // namespace
}  // namespace steps_early_test
