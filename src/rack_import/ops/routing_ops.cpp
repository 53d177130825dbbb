// Ops 7 and 10: the rack session's network connections, and for every rack
// one route per output channel and one per input channel, each joined
// through the connections to the device channel at its other end.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/connections.h"
#include "rack_import/ops/device_assign_cx.h"
#include "rack_import/ops/op_values.h"

namespace TCPRD9i {

namespace {

// A conection_type of 0 marks a row as the connection's source end; any other value makes it the
// destination end.
constexpr int64_t kSourceEnd = 0;
// An output route follows only connections whose destination has gender 0. An input route follows
// only connections whose destination has gender 2.
constexpr int64_t kIoBoxGender = 0;
constexpr int64_t kTssGender = 2;

// Cluster type on the chainer side of every route. 10 and 11 are the cluster types on the far side
// of input and output routes, and every route gets status 6.
constexpr int64_t kInputCluster = 0;
constexpr int64_t kNetworkInputs = 10;
constexpr int64_t kNetworkOutputs = 11;
constexpr int64_t kRouteStatus = 6;

// Returns a reference into the blackboard and stores initial only when the entry is empty. An
// entry of another type throws boost::bad_any_cast.
template <typename T>
T& VariableOrDefault(Blackboard& variables, const std::string& name, T initial) {
  boost::any& value = variables[name];
  if (value.empty()) value = std::move(initial);
  return boost::any_cast<T&>(value);
}

// Op 7.
void OpSuperCopyConnections(CpuCx& cx) {
  OpCx& ocx = cx.op_context;
  Statement select = cx.source.CreateStatement(
      "SELECT connection_id, conection_type, assign, device_gender, from_channel, to_channel "
      "FROM connection_channel JOIN connection ON connection_id = connection.id WHERE on_off = 1");
  select.Run();

  // Route ids continue after the destination's largest id. MAX over an empty table gives NULL, so
  // numbering then starts at 0.
  Statement max_route = cx.destination.CreateStatement("SELECT MAX(id) FROM routes");
  max_route.Run();
  const CellValue& largest = max_route.Get(0, 0);
  const int64_t next_route_id = largest.empty() ? 0 : AsInt(largest) + 1;

  ConnectionDescriptions connections;
  for (size_t row = 0; row < select.NumRows(); ++row) {
    const int64_t id = AsInt(select.Get(row, 0));
    const int64_t end_type = AsInt(select.Get(row, 1));
    ConnectionEnd end;
    end.assign = AsInt(select.Get(row, 2));
    end.device_gender = AsInt(select.Get(row, 3));
    // Channels are 1-based in the source and kept 0-based here; from 3 to 4 becomes 2 to 3.
    end.first_channel = AsInt(select.Get(row, 4)) - 1;
    end.last_channel = AsInt(select.Get(row, 5)) - 1;
    // Each connection id collects up to two channel rows. A later row of the same end type
    // overwrites the earlier one.
    ConnectionDescription& connection = connections[id];
    if (end_type == kSourceEnd) {
      connection.source = end;
      connection.has_source = true;
    } else {
      connection.destination = end;
      connection.has_destination = true;
    }
  }
  // Incomplete connections only raise a note; they stay in the map, and the route op skips them.
  for (const auto& [id, connection] : connections) {
    if (connection.IsComplete()) continue;
    ocx.notes.emplace_back(__FILE__, 315, "TCPRD9i::OpSuperCopyConnections", 0,
                           "Tiercel connection with id %llu cannot be loaded, because it's not "
                           "complete",
                           static_cast<unsigned long long>(id));
    ocx.flags |= OpCx::kHasNote;
  }
  // Op 10 reads both entries. When they are absent, it starts route ids at 0 and has no
  // connections.
  ocx.variables["free_route_id"] = Int(next_route_id);
  ocx.variables["src_connections"] = connections;
}

// Mono, stereo and mono-to-stereo racks that left both counts unset.
void ApplyModeChannelDefaults(int64_t& inputs, int64_t& outputs, AreaTable rack) {
  // The defaults apply when either count is zero, and they set both counts; mode 3 with 0 inputs
  // and 2 outputs becomes 1 and 2. Other modes keep their counts.
  if (inputs != 0 && outputs != 0) return;
  switch (AsInt(rack["mode"].value)) {
    case 1: inputs = 1; outputs = 1; break;
    case 2: inputs = 2; outputs = 2; break;
    case 3: inputs = 1; outputs = 2; break;
    default: break;
  }
}

// Takes the next id and advances the caller's counter, then commits at once so that one op call
// can emit several rows. The values follow the order of kColumns.
void WriteRoute(AreaViewW& writer, int64_t& route_id, const int64_t (&values)[15]) {
  static const char* const kColumns[15] = {
      "src_cluster_type",  "src_cluster_type_index", "src_section_type", "src_section_index",
      "src_channel_index", "src_control_id",         "src_asgn_type",    "dst_cluster_type",
      "dst_cluster_type_index", "dst_section_type",  "dst_section_index", "dst_channel_index",
      "dst_control_id",    "dst_asgn_type",          "status"};
  AreaTable route = writer["routes"];
  route["id"].value = Int(route_id++);
  for (size_t i = 0; i < 15; ++i) route[kColumns[i]].value = Int(values[i]);
  writer.Commit(true);
}

// Inclusive at both ends, on 0-based channels.
bool Holds(const ConnectionEnd& end, int64_t channel) {
  return end.first_channel <= channel && channel <= end.last_channel;
}

// Op 10: routes of one rack, outputs before inputs, written here; the
// interpreter writes nothing more for the row.
void OpCopyRackRoutes(OpCx& cx) {
  // Every route is already committed by WriteRoute, so the interpreter's own row is dropped.
  cx.flags |= OpCx::kDropRow;
  DeviceAssignCx& assigns = VariableOrDefault(cx.variables, "device_assign_cx", DeviceAssignCx());
  // A reference into the blackboard, so the ids it advances carry on to the next rack row.
  int64_t& route_id = VariableOrDefault(cx.variables, "free_route_id", int64_t(0));
  const ConnectionDescriptions& connections =
      VariableOrDefault(cx.variables, "src_connections", ConnectionDescriptions());
  const int64_t chainer = cx.id_maps["rack"].At(cx.row_id);

  AreaTable rack = cx.reader["rack"];
  const int64_t in_channel = AsInt(rack["in_channel"].value);
  const int64_t out_channel = AsInt(rack["out_channel"].value);
  int64_t inputs = AsInt(rack["num_inputs"].value);
  int64_t outputs = AsInt(rack["num_outputs"].value);
  ApplyModeChannelDefaults(inputs, outputs, rack);

  // An out_channel of -1 writes no output routes. Each channel takes the first complete
  // connection, in id order, whose source holds it and whose destination has gender 0. The channel
  // shifts by the same offset: source 4 to 7 feeding destination 10 to 13 maps channel 6 to 12.
  // With no match, index 0 and the channel itself are written.
  if (out_channel != -1) {
    for (int64_t i = 0; i < outputs; ++i) {
      const int64_t channel = out_channel + i;
      int64_t index = 0;
      int64_t target_channel = channel;
      for (const auto& [id, connection] : connections) {
        if (!connection.IsComplete() || connection.destination.device_gender != kIoBoxGender ||
            !Holds(connection.source, channel))
          continue;
        index = assigns.assign_of[{kIoBoxGender, connection.destination.assign}];
        target_channel =
            connection.destination.first_channel + (channel - connection.source.first_channel);
        break;
      }
      WriteRoute(cx.writer, route_id,
                 {kInputCluster, chainer, 7, 0, i, 0, 1, kNetworkOutputs, index, 0, -1,
                  target_channel, -1, 0, kRouteStatus});
    }
  }
  // Inputs mirror this. The match is a gender-2 destination that holds the channel, and the index
  // is looked up by the source end's gender and assign.
  if (in_channel != -1) {
    for (int64_t n = 0; n < inputs; ++n) {
      const int64_t channel = in_channel + n;
      int64_t index = 0;
      int64_t source_channel = channel;
      for (const auto& [id, connection] : connections) {
        if (!connection.IsComplete() || connection.destination.device_gender != kTssGender ||
            !Holds(connection.destination, channel))
          continue;
        index = assigns.assign_of[{connection.source.device_gender, connection.source.assign}];
        source_channel =
            connection.source.first_channel + (channel - connection.destination.first_channel);
        break;
      }
      WriteRoute(cx.writer, route_id,
                 {kNetworkInputs, index, -1, -1, source_channel, -1, -1, kInputCluster, chainer, 0,
                  0, n, -1, 0, kRouteStatus});
    }
  }
}

}  // namespace

KO_REGISTER_WHOLE_OP(7, OpSuperCopyConnections);
KO_REGISTER_ROW_OP(10, OpCopyRackRoutes);

}  // namespace TCPRD9i
