// Ops 12, 13 and 14: latency groups become latency-group chainers with a
// "LatencyGroup" preset and internal assignments.
#include "op_harness.h"
#include "rack_rows.h"

#include "engine/assignments/assignment_blob.h"
#include "engine/presets/content_hash.h"
#include "engine/presets/parameter_control_track_presets.h"
#include "rack_import/ops/latency_groups.h"
#include "utilities/strings/base64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using op_family_test::OpRun;
using op_family_test::RackRow;
using op_family_test::RackSql;
using Rows = std::vector<std::vector<std::string>>;

// Inserts one row into the 'group' table, whose name is quoted because GROUP is an SQL keyword.
// The latency goes in as ten times its value. The name is pasted in raw, so callers double any
// single quote themselves, as in "Drums ''n'' bass".
std::string GroupSql(int number, const std::string& name, int type, int unit, int value_x10) {
  return "INSERT INTO 'group' VALUES (" + std::to_string(number) + ", '" + name + "', " +
         std::to_string(type) + ", " + std::to_string(unit) + ", " + std::to_string(value_x10) + ");";
}

// The five preset parameters the latency tests read back: 25, 597, 598, 599 and 601, in that
// order.
struct GroupPreset {
  double delay, on, type, units, colour;
};

// Loads the XML in plugin_preset row id with a converter built for 21 and expects load code 0. It
// also checks the stored hash against the content hash of that exact text, so a preset whose text
// and hash disagree fails here.
GroupPreset ReadGroupPreset(OpRun& run, int64_t id) {
  PresetConverter::WCControlTrackPresetTC_3_2 preset(21);
  const std::string text = run.One("SELECT preset FROM plugin_preset WHERE id = " + std::to_string(id));
  EXPECT_EQ(preset.LoadFromXML(text), 0) << text;
  EXPECT_EQ(run.One("SELECT hash FROM plugin_preset WHERE id = " + std::to_string(id)),
            GetContentHashString(text));
  return {preset.Parameter(25).value, preset.Parameter(597).value, preset.Parameter(598).value,
          preset.Parameter(599).value, preset.Parameter(601).value};
}

// Delay is the latency halved. Group 0 stores 100, so 10 ms gives 5.0. 480 samples stores as 48
// samples at 48000, which is 1 ms and gives 0.5. 34 m at 340 gives 100 ms and then 50. Group type
// 2 gives on 1 and type 1; type 1 gives on 1 and type 0; type 0 gives on 0 and type 0. Units 0 and
// 1 stay, 2 becomes 3 and 3 becomes 2.
TEST(LatencyGroupOps, DelayUnitsTypesAndColours) {
  OpRun run("UPDATE info SET sampling_rate = 48000;" +
            GroupSql(0, "ms", 2, 1, 100) +      // milliseconds
            GroupSql(3, "samples", 1, 0, 480) +  // samples at 48000
            GroupSql(5, "meters", 0, 2, 340) +
            GroupSql(7, "feet", 2, 3, 340) + GroupSql(16, "sixteen", 1, 1, 10) +
            GroupSql(17, "seventeen", 1, 1, 10));
  run.Run({8, 13});
  // Presets start at id 32, one per written group: groups 0, 3, 5, 7 and 17 get 32 to 36. Group 16
  // gets none.
  EXPECT_EQ(run.Column("SELECT id FROM plugin_preset WHERE id >= 32 ORDER BY id"), "32,33,34,35,36");

  const GroupPreset ms = ReadGroupPreset(run, 32);
  EXPECT_DOUBLE_EQ(ms.delay, 5.0);
  EXPECT_EQ(ms.on, 1.0);
  EXPECT_EQ(ms.type, 1.0);
  EXPECT_EQ(ms.units, 1.0);
  EXPECT_EQ(ms.colour, static_cast<double>(0xFFFFFF));

  const GroupPreset samples = ReadGroupPreset(run, 33);
  EXPECT_DOUBLE_EQ(samples.delay, 0.5);
  EXPECT_EQ(samples.on, 1.0);
  EXPECT_EQ(samples.type, 0.0);
  EXPECT_EQ(samples.units, 0.0);
  EXPECT_EQ(samples.colour, static_cast<double>(0xFF6868));

  const GroupPreset meters = ReadGroupPreset(run, 34);
  EXPECT_DOUBLE_EQ(meters.delay, 50.0);
  EXPECT_EQ(meters.on, 0.0);
  EXPECT_EQ(meters.type, 0.0);
  EXPECT_EQ(meters.units, 3.0);  // the mixer numbers meters 3
  EXPECT_EQ(meters.colour, static_cast<double>(0x57FF55));

  const GroupPreset feet = ReadGroupPreset(run, 35);
  // Feet are converted to metres first: 34 ft × 0.3048 / 340 × 1000 × 0.5 = 15.24.
  EXPECT_DOUBLE_EQ(feet.delay, 34.0 / 340 * 1000 * 0.5 * 0.3048);
  EXPECT_NEAR(feet.delay, 15.24, 1e-12);
  EXPECT_EQ(feet.units, 2.0);

  // Group 16 is left out; group 17 gets a row but no entry among the groups.
  const auto& groups = TCPRD9i::BlackboardVar<TCPRD9i::LatencyGroups>(run.cx().variables, "latency_groups");
  // The groups list is indexed by group number. Group 3 holds preset 33, and group 1, which was
  // never written, holds -1.
  EXPECT_EQ(groups[0].preset_id, 32);
  EXPECT_EQ(groups[0].name, "ms");
  EXPECT_EQ(groups[3].preset_id, 33);
  EXPECT_EQ(groups[1].preset_id, -1);
  EXPECT_EQ(run.One("SELECT ref_count FROM plugin_preset WHERE id = 36"), "1");
}

// The colour index wraps upward, so -5 takes table entry 11. The preset is still written at id 32.
TEST(LatencyGroupOps, ANegativeGroupNumberCountsItsColourUpwards) {
  // -5 is 11 modulo 16; the colour table is never indexed before its start.
  OpRun run(GroupSql(-5, "negative", 1, 1, 10));
  run.Run({13});
  EXPECT_EQ(ReadGroupPreset(run, 32).colour, static_cast<double>(0x05B8B8));
  // No group of 0 to 15 was met: no chainer takes the preset.
  EXPECT_EQ(run.cx().variables.count("latency_groups"), 0u);
}

// 960 stores as 96 samples. At 96000 that is 1 ms, halved to 0.5.
TEST(LatencyGroupOps, SampleRateDividesSampleLatencies) {
  OpRun run("UPDATE info SET sampling_rate = 96000;" + GroupSql(1, "g", 1, 0, 960));
  run.Run({8, 13});
  EXPECT_DOUBLE_EQ(ReadGroupPreset(run, 32).delay, 96.0 * 1000 * 0.5 / 96000);
}

// Without op 8 the rate defaults to 44100, so 441 stores as 44.1 samples, which is 1 ms and gives
// 0.5.
TEST(LatencyGroupOps, WithoutSampleRateTheDefaultRateIsUsed) {
  OpRun run(GroupSql(1, "g", 1, 0, 441));
  run.Run({13});
  EXPECT_DOUBLE_EQ(ReadGroupPreset(run, 32).delay, 44.1 * 1000 * 0.5 / 44100);
}

// Racks on chainers 2 and 5 belong to group 3, and the rack on chainer 7 belongs to none. Group
// g's chainer is 140 + g, so group 3 is chainer 143 and group 4 is chainer 144. Routes 1 hold the
// member record, and routes 2 hold the group chainer's two input records.
TEST(LatencyGroupOps, MembersGetInternalRoutesAndTheGroupChainerItsPresetAndName) {
  RackRow a, b, c;
  a.id = 1; a.number = 2; a.group_number = 3;
  b.id = 2; b.number = 5; b.group_number = 3;
  c.id = 3; c.number = 7; c.group_number = -1;
  OpRun run(RackSql(a) + RackSql(b) + RackSql(c) + GroupSql(3, "Drums ''n'' bass", 2, 1, 20) +
            GroupSql(4, "Empty", 1, 1, 10));
  run.Run({9, 12, 13, 14});

  EXPECT_EQ(run.Rows("SELECT id, ref_count FROM internal_routes WHERE id > 0 ORDER BY id"),
            (Rows{{"1", "4"}, {"2", "3"}}));  // written count plus the rows that refer to it
  // The member records point at latency-group chainer 3; the input records
  // come from the input chainers 2 and 5.
  auto records = [&](int64_t id, bool first) {
    // Base64-decodes the routes text, checks its hash, parses the blob into its two record lists
    // and returns the first or the second.
    const std::string routes = run.One("SELECT routes FROM internal_routes WHERE id = " + std::to_string(id));
    EXPECT_EQ(run.One("SELECT hash FROM internal_routes WHERE id = " + std::to_string(id)),
              GetContentHashString(routes));
    std::vector<unsigned char> blob;
    KO_UTIL_NS::WCBase64::Decode(routes, blob);
    std::vector<AssignmentsConverter_3_1::AssignmentBlobRecord> a_list, b_list;
    ParseAssignmentsBlob(blob.data(), static_cast<int32_t>(blob.size()), a_list, b_list);
    return first ? a_list : b_list;
  };
  const auto members = records(1, true);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].destination.track_type, 21);
  EXPECT_EQ(members[0].destination.track_index, 3);
  EXPECT_EQ(members[0].destination.section_type, 0);
  EXPECT_EQ(members[0].destination.assignment_type, 2);
  EXPECT_EQ(members[0].source.track_type, -1);
  EXPECT_EQ(members[0].status, 2);
  const auto inputs = records(2, false);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].source.track_type, 0);
  EXPECT_EQ(inputs[0].source.track_index, 2);
  EXPECT_EQ(inputs[1].source.track_index, 5);
  EXPECT_EQ(inputs[1].destination.track_type, -1);

  // Members 2 and 5 take routes 1 in snapshot -1. Non-member 7 keeps routes 0.
  EXPECT_EQ(run.Rows("SELECT chainer_id, internal_routes_id FROM snapshot_chainer WHERE snapshot_id = -1 "
                     "AND chainer_id IN (2, 5, 7) ORDER BY chainer_id"),
            (Rows{{"2", "1"}, {"5", "1"}, {"7", "0"}}));
  EXPECT_EQ(run.Column("SELECT internal_routes_id FROM snapshot_chainer WHERE chainer_id = 143 ORDER BY snapshot_id"),
            "2,2");
  // Group 3 (preset 32) and the member-less group 4 (preset 33) reach their chainers.
  EXPECT_EQ(run.Column("SELECT preset_id FROM snapshot_plugin WHERE plug_id IN (143, 144) ORDER BY plug_id, snapshot_id"),
            "0,32,0,33");  // the backup rows keep the empty preset
  // The doubled quotes in the SQL literal are stored as single quotes.
  EXPECT_EQ(run.Rows("SELECT id, name FROM chainer WHERE id IN (143, 144) ORDER BY id"),
            (Rows{{"143", "Drums 'n' bass"}, {"144", "Empty"}}));
  // Two presets, 32 and 33, were used, so the next free preset id is 34.
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plugin_preset_id"), 34);
  EXPECT_EQ(run.IntegrityProblems(), "");
}

// Python's hashlib and struct as an independent reading of what the ops wrote:
// every digest is the SHA3-256 of its text, and each routes text decodes to
// the blob layout with the records the group's members call for.
TEST(LatencyGroupOps, DigestsAndRoutesBlobsCheckedByPython) {
  // The two racks (chainers 0 and 9) belong to group 6. Each record is 19 little-endian ints (76
  // bytes) after a 16-byte header. Routes 1 hold one record with destination track type 21, index
  // 6. Routes 2 hold two records with sources 0 and 9, making 16 + 76 × 2 = 168 bytes.
  RackRow a, b;
  a.id = 1; a.number = 0; a.group_number = 6;
  b.id = 2; b.number = 9; b.group_number = 6;
  OpRun run(RackSql(a) + RackSql(b) + GroupSql(6, "Six", 1, 1, 30));
  run.Run({9, 12, 13, 14});
  // Closes the destination and returns its path so that the Python script opens the finished
  // database.
  const std::string database = run.CloseDestination();
  const std::string script = R"PY(
import base64, hashlib, sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
for table, column in (("plugin_preset", "preset"), ("internal_routes", "routes")):
    for row_id, digest, text in db.execute("SELECT id, hash, %s FROM %s" % (column, table)):
        if hashlib.sha3_256(text.encode()).hexdigest() != digest:
            print("bad digest", table, row_id)
def records(row_id):
    blob = base64.b64decode(db.execute("SELECT routes FROM internal_routes WHERE id = ?", (row_id,)).fetchone()[0])
    magic, version, size, first, second = struct.unpack_from("<8sHHHH", blob)
    assert magic == b"DSSMTSSA" and version == 100 and size == 76, (magic, version, size)
    assert len(blob) == 16 + 76 * (first + second)
    return first, second, [struct.unpack_from("<19i", blob, 16 + 76 * i) for i in range(first + second)]
print(records(1))
print(records(2))
)PY";
  EXPECT_EQ(op_family_test::RunPython(script, database),
            "(1, 0, [(32, 0, -1, -1, -1, -1, -1, -1, -1, 32, 0, 21, 6, 0, -1, -1, -1, 2, 2)])\n"
            "(0, 2, [(32, 0, 0, 0, -1, -1, -1, -1, -1, 32, 0, -1, -1, 0, -1, -1, -1, 2, 2), "
            "(32, 0, 0, 9, -1, -1, -1, -1, -1, 32, 0, -1, -1, 0, -1, -1, -1, 2, 2)])\n");
}

// A NULL group_number and group number 16 both leave the rack in no group. Group 15's set holds 2,
// the member's number, not its id 3.
TEST(LatencyGroupOps, RacksOfDeletedOrUnknownGroupsBelongToNone) {
  RackRow deleted, unknown, member;
  deleted.id = 1; deleted.number = 0;
  unknown.id = 2; unknown.number = 1; unknown.group_number = 16;
  member.id = 3; member.number = 2; member.group_number = 15;
  OpRun run(RackSql(deleted) + RackSql(unknown) + RackSql(member) +
            "UPDATE rack SET group_number = NULL WHERE id = 1;");
  run.Run({12});
  const auto& groups = TCPRD9i::BlackboardVar<TCPRD9i::LatencyGroups>(run.cx().variables, "latency_groups");
  for (int g = 0; g < 15; ++g) EXPECT_TRUE(groups[g].racks.empty()) << g;
  EXPECT_EQ(groups[15].racks, (std::set<int64_t>{2}));
}

// With no groups, op 14 adds no routes rows, and the free preset id stays at the first preset id,
// 32.
TEST(LatencyGroupOps, WithoutGroupsOnlyTheFreePresetIdIsSet) {
  OpRun run("");
  run.Run({12, 13, 14});
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plugin_preset_id"), 32);
  EXPECT_EQ(run.One("SELECT COUNT(*) FROM internal_routes"), "1");
}

// A 700-character name reaches chainer 142 (140 + 2) in full.
TEST(LatencyGroupOps, ALongGroupNameIsWrittenWhole) {
  const std::string name(700, 'n');
  OpRun run(GroupSql(2, name, 1, 1, 10));
  run.Run({13, 14});
  EXPECT_EQ(run.One("SELECT name FROM chainer WHERE id = 142"), name);
}

}  // namespace
