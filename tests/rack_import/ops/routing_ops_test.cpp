// Ops 7 and 10: rack connections and the routes of every rack.
#include "op_harness.h"
#include "rack_rows.h"

#include "rack_import/ops/connections.h"

#include <gtest/gtest.h>

namespace {

using op_family_test::OpRun;
using op_family_test::RackRow;
using op_family_test::RackSql;
using Rows = std::vector<std::vector<std::string>>;

// Selects every routes column in id order, so a whole route row can be compared as one vector of
// strings.
const char kRoutes[] =
    "SELECT id, src_cluster_type, src_cluster_type_index, src_section_type, src_section_index, "
    "src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, dst_cluster_type_index, "
    "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type, status "
    "FROM routes ORDER BY id";

// Writes one connection and its two ends. Channel type 0 takes gender0, assign0 and the range
// from0 to to0, and type 1 takes the second set; on becomes the connection's on_off flag.
std::string Connection(int id, int on, int gender0, int assign0, int from0, int to0, int gender1,
                       int assign1, int from1, int to1) {
  auto n = [](int v) { return std::to_string(v); };
  return "INSERT INTO connection VALUES (" + n(id) + ", " + n(on) + ");" +
         "INSERT INTO connection_channel VALUES (" + n(id) + ", 0, " + n(gender0) + ", " + n(assign0) + ", " +
         n(from0) + ", " + n(to0) + ");" + "INSERT INTO connection_channel VALUES (" + n(id) + ", 1, " +
         n(gender1) + ", " + n(assign1) + ", " + n(from1) + ", " + n(to1) + ");";
}

// I/O boxes with rack assigns 1 and 3 (mixer assigns 0 and 1) and a server.
const std::string kDevices =
    "INSERT INTO device VALUES (1, 0, 1, 11, 'v', 'box a', 8, 8);"
    "INSERT INTO device VALUES (2, 0, 3, 12, 'v', 'box b', 8, 8);"
    "INSERT INTO device VALUES (3, 2, 0, 13, 'v', 'server', 64, 64);";

TEST(RoutingOps, OutputsFollowConnectionsToIoBoxes) {
  RackRow rack;
  rack.id = 7;
  rack.number = 4;
  rack.out_channel = 4;
  rack.num_outputs = 2;
  rack.num_inputs = 2;
  // Server channels 5 to 8 (stored 4 to 7) go to box a's channels 1 to 4.
  OpRun run(kDevices + RackSql(rack) + Connection(1, 1, 2, 0, 5, 8, 0, 1, 1, 4));
  run.Run({1, 7, 9, 10});
  // Stored server channels 4 and 5 are the first two of the connection's range, so they land on
  // box a's first two channels, dst_channel_index 0 and 1.
  EXPECT_EQ(run.Rows(kRoutes), (Rows{{"0", "0", "4", "7", "0", "0", "0", "1", "11", "0", "0", "-1", "0", "-1", "0", "6"},
                                     {"1", "0", "4", "7", "0", "1", "0", "1", "11", "0", "0", "-1", "1", "-1", "0", "6"}}));
  EXPECT_EQ(run.IntegrityProblems(), "");
}

TEST(RoutingOps, InputsFollowConnectionsFromTheServer) {
  RackRow rack;
  rack.id = 1;
  rack.number = 0;
  rack.in_channel = 10;
  rack.num_inputs = 2;
  rack.num_outputs = 2;
  // Box b's channels 3 and 4 (stored 2, 3) reach server channels 11 and 12
  // (stored 10, 11), which are the rack's inputs.
  OpRun run(kDevices + RackSql(rack) + Connection(4, 1, 0, 3, 3, 4, 2, 0, 11, 12));
  run.Run({1, 7, 9, 10});
  // Inputs read the connection the other way: the rack's stored inputs 10 and 11 come from box b's
  // stored channels 2 and 3, which appear as src_channel_index, with src_cluster_type_index 1.
  EXPECT_EQ(run.Rows(kRoutes), (Rows{{"0", "10", "1", "-1", "-1", "2", "-1", "-1", "0", "0", "0", "0", "0", "-1", "0", "6"},
                                     {"1", "10", "1", "-1", "-1", "3", "-1", "-1", "0", "0", "0", "0", "1", "-1", "0", "6"}}));
}

TEST(RoutingOps, UnconnectedChannelsRouteToIndexZero) {
  RackRow rack;
  rack.id = 1;
  rack.number = 3;
  rack.in_channel = 10;
  rack.num_inputs = 1;
  rack.num_outputs = 1;
  OpRun run(RackSql(rack));
  run.Run({7, 9, 10});
  // With no connection, the route keeps the rack's own channel 10 as its source, and the rack
  // number 3 appears as dst_cluster_type_index.
  EXPECT_EQ(run.Rows(kRoutes), (Rows{{"0", "10", "0", "-1", "-1", "10", "-1", "-1", "0", "3", "0", "0", "0", "-1", "0", "6"}}));
}

TEST(RoutingOps, ModeDefaultsAndUnsetChannels) {
  RackRow unset;  // both channels -1: no route
  unset.id = 1;
  unset.number = 0;
  RackRow stereo;
  stereo.id = 2;
  stereo.number = 1;
  stereo.in_channel = 0;
  stereo.out_channel = 20;
  stereo.num_inputs = 0;
  stereo.num_outputs = 0;
  stereo.mode = 2;
  RackRow mono = stereo;
  mono.id = 3;
  mono.number = 2;
  mono.num_inputs = 3;
  mono.mode = 1;
  OpRun run(RackSql(unset) + RackSql(stereo) + RackSql(mono));
  run.Run({7, 9, 10});
  // Stereo: two outputs, then two inputs; mono with 3 inputs and no outputs: one each.
  EXPECT_EQ(run.Rows("SELECT src_cluster_type, src_cluster_type_index, src_channel_index, dst_cluster_type, "
                     "dst_cluster_type_index, dst_channel_index FROM routes ORDER BY id"),
            (Rows{{"0", "1", "0", "11", "0", "20"},
                  {"0", "1", "1", "11", "0", "21"},
                  {"10", "0", "0", "0", "1", "0"},
                  {"10", "0", "1", "0", "1", "1"},
                  {"0", "2", "0", "11", "0", "20"},
                  {"10", "0", "0", "0", "2", "0"}}));
  // Ids run from 0 with no gaps, even though the first rack, with both channels -1, adds no
  // routes.
  EXPECT_EQ(run.Column("SELECT id FROM routes ORDER BY id"), "0,1,2,3,4,5");
}

TEST(RoutingOps, IncompleteConnectionsAreNotedAndDisabledOnesIgnored) {
  RackRow rack;
  rack.id = 1;
  rack.number = 0;
  rack.out_channel = 0;
  rack.num_outputs = 1;
  // Connection 12 has only its type 1 end, so it is stored without a source and noted. Connection
  // 13 is complete but switched off, so it is skipped without a note.
  OpRun run(kDevices + RackSql(rack) +
            "INSERT INTO connection VALUES (12, 1);"
            "INSERT INTO connection_channel VALUES (12, 1, 0, 1, 1, 8);" +
            Connection(13, 0, 2, 0, 1, 8, 0, 3, 1, 8));  // disabled: would match channel 0
  run.Run({1, 7, 9, 10});
  // Exactly one note also shows that the disabled connection 13 produced none.
  ASSERT_EQ(run.cx().notes.size(), 1u);
  EXPECT_EQ(run.cx().notes[0].message, "Tiercel connection with id 12 cannot be loaded, because it's not complete");
  EXPECT_EQ(run.cx().notes[0].code, 0);
  EXPECT_EQ(run.cx().notes[0].function, "TCPRD9i::OpSuperCopyConnections");
  // The op leaves the parsed connections on the blackboard under src_connections, keyed by
  // connection id. Only 12 is present, so disabled connections are dropped before storing.
  const auto& connections =
      TCPRD9i::BlackboardVar<TCPRD9i::ConnectionDescriptions>(run.cx().variables, "src_connections");
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_FALSE(connections.at(12).has_source);
  // Neither connection was used: index 0, the rack's own channel.
  EXPECT_EQ(run.Rows("SELECT dst_cluster_type_index, dst_channel_index FROM routes"), (Rows{{"0", "0"}}));
}

TEST(RoutingOps, RouteIdsContinueAfterExistingRoutes) {
  RackRow rack;
  rack.id = 1;
  rack.number = 0;
  rack.out_channel = 0;
  rack.num_outputs = 1;
  OpRun run(RackSql(rack));
  run.destination().ExecuteSQL(
      "INSERT INTO routes (id, src_cluster_type, src_cluster_type_index, src_section_type, src_section_index, "
      "src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, dst_cluster_type_index, "
      "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type, status) "
      "VALUES (41, 0, 0, 7, 0, 0, 0, 1, 11, 0, 0, -1, 0, -1, 0, 6)");
  run.Run({7, 9, 10});
  // The route already in the destination holds id 41, so the new route takes the next id, 42.
  EXPECT_EQ(run.Column("SELECT id FROM routes ORDER BY id"), "41,42");
}

TEST(RoutingOps, ARackMissingFromTheRackMapFails) {
  RackRow rack;
  OpRun run(RackSql(rack));
  // Unlike the tests above, op 9 is left out of the program, and the run throws std::out_of_range.
  EXPECT_THROW(run.Run({7, 10}), std::out_of_range);
}

}  // namespace
