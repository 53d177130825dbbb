/*
 * Builds the process-wide op program. Static registrars, and scoped overrides in tests, store
 * bodies by op index in one registry; every change increments its version. OpProgram takes the
 * fixed 33-op shape from ProgramShape and copies onto it each registered body whose kind matches.
 * It rebuilds whenever the registry version differs from the one it last built. MissingOpBodies
 * and DescribeOps read that program to report ops that have no body. Op 0 begins the destination
 * transaction and op 32 commits it, so every op in between writes inside it.
 */
#include "rack_import/op_program.h"

#include "rack_import/cpu.h"

#include "rack_session/records/chain_records.h"

#include <map>
#include <stdexcept>

namespace TCPRD9i {

namespace {

// Row and whole bodies are kept in separate maps, so one index may hold one of each; BuildProgram
// picks the one that matches the op's kind.
struct OpBodies {
  std::map<int32_t, RowFunction> row;
  std::map<int32_t, WholeFunction> whole;
  // Compared with built_version in OpProgram to decide whether to rebuild; it is never reset, only
  // incremented.
  uint64_t version = 0;  // changes whenever a body is added or removed
};

// The registry is a function-local static, created on its first call. Registrars in other
// translation units therefore find it constructed, whatever the order of static initialisation.
OpBodies& Bodies() {
  static OpBodies bodies;
  return bodies;
}

// These are the only bodies ProgramShape supplies itself: ops 0 and 32, which bracket every other
// op.
void BeginTransactionOp(CpuCx& cx) { cx.destination.BeginTransaction(); }
void CommitTransactionOp(CpuCx& cx) { cx.destination.CommitTransaction(); }

// The two trailing strings stay empty unless given; op 20 passes "chainer_id" and "id" to pair its
// rack area with plug.
AreaShape Area(std::string table, std::vector<std::string> columns, std::string join = "",
              std::string joined = "") {
  return AreaShape{std::move(table), std::move(columns), std::move(join), std::move(joined)};
}

// Builds a kRow op with an empty per_row, which BuildProgram fills from the registry. An empty
// order leaves the driving table ordered by its key.
OpDescriptor R(std::string name, AreaShapes read, AreaShapes write, std::string table,
               std::string key, std::string order = "") {
  OpDescriptor op = OpDescriptor::Row(std::move(read), std::move(write), std::move(table),
                                      std::move(key), RowFunction(), std::move(order));
  op.name = std::move(name);
  return op;
}

// Builds a kRowWhole op with an empty whole function; the registered body is called once for each
// row of the driving table.
OpDescriptor C(std::string name, AreaShapes read, AreaShapes write, std::string table,
               std::string key) {
  OpDescriptor op = OpDescriptor::RowWhole(std::move(read), std::move(write), std::move(table),
                                           std::move(key), WholeFunction());
  op.name = std::move(name);
  return op;
}

// Builds a kWhole op. With no function given, the op stays bodiless until a registrar supplies one
// for its index.
OpDescriptor W(std::string name, WholeFunction function = WholeFunction()) {
  OpDescriptor op = OpDescriptor::Whole(std::move(function));
  op.name = std::move(name);
  return op;
}

// Both calls return the same static vector, so begin and end come from one container. The list is
// id, snapshot_id, then every hot plug-in column, used as op 24's written area.
std::vector<std::string> HotPluginColumns() {
  std::vector<std::string> columns{"id", "snapshot_id"};
  columns.insert(columns.end(), HotPluginColumnNames().begin(), HotPluginColumnNames().end());
  return columns;
}

// The program without bodies, apart from ops 0 and 32.
std::vector<OpDescriptor> ProgramShape() {
  // The read area of op 1, a subset of the columns its write area lists.
  const AreaShape rack_device = Area("device", {"id", "device_gender", "assign", "mac", "version",
                                               "description", "in_channel_count",
                                               "out_channel_count"});
  std::vector<OpDescriptor> p;
  p.push_back(W("begin transaction", BeginTransactionOp));
  // Op 1 is driven by device rows ordered by device_gender, then assign, instead of by its key id.
  p.push_back(R("devices", {rack_device},
                {Area("device", {"id", "device_gender", "assign", "mac", "version", "description",
                                 "in_channel_count", "out_channel_count", "io_bank",
                                 "max_in_channel_count", "max_out_channel_count", "is_exclusive",
                                 "owner_uuid", "ownership_state", "is_orphan",
                                 "is_share_preamp"})},
                "device", "id", "device_gender, assign"));
  // Ops built by W without a function, like this one, appear in MissingOpBodies until a body
  // registers for their index.
  p.push_back(W("maximum device channel counts"));
  p.push_back(R("I/O box devices", {Area("device_iobox", {"id", "boot_version", "vendor_id", "device_id"})},
                {Area("device_iobox", {"id", "boot_version", "vendor_id", "device_id",
                                       "emulation_mode", "midi_capable", "assigned_to_midi"})},
                "device_iobox", "id"));
  p.push_back(R("workstation hosts", {Area("device_daw", {"id", "hostname"})},
                {Area("device_daw", {"id", "hostname"})}, "device_daw", "id"));
  p.push_back(R("I/O module chunks",
                {Area("last_assigned_iom_chunks", {"assign", "vendor_id", "device_id", "iom_chunk"})},
                {Area("iom_chunks", {"id", "vendor_id", "device_id", "iom_chunk", "ref_count"})},
                "last_assigned_iom_chunks", "assign"));
  p.push_back(R("clock source master", {Area("info", {"id", "soe_master_mac"})},
                {Area("clock_source_master", {"id", "clock_type", "mac"})}, "info", "id"));
  p.push_back(W("OpSuperCopyConnections"));
  p.push_back(W("OpSuperCopyBSSR"));
  p.push_back(R("racks to chainers",
                {Area("rack", {"id", "name", "num_inputs", "num_outputs", "input_stem_format",
                               "output_stem_format", "number", "mode"})},
                {Area("chainer", {"id", "name", "num_inputs", "num_outputs", "input_stem_format",
                                  "output_stem_format"})},
                "rack", "id"));
  p.push_back(R("rack routes",
                {Area("rack", {"id", "in_channel", "out_channel", "num_inputs", "num_outputs", "mode"})},
                {Area("routes", {"id", "src_cluster_type", "src_cluster_type_index",
                                 "src_section_type", "src_section_index", "src_channel_index",
                                 "src_control_id", "src_asgn_type", "dst_cluster_type",
                                 "dst_cluster_type_index", "dst_section_type", "dst_section_index",
                                 "dst_channel_index", "dst_control_id", "dst_asgn_type", "status"})},
                "rack", "id"));
  p.push_back(R("recall-safe chainer parameters", {Area("rack", {"id", "number", "recall_safe"})},
                {Area("recall_safe_chainer_param", {"id", "track_type", "track_type_index",
                                                    "section_type", "section_index",
                                                    "channel_index", "control_id"})},
                "rack", "id"));
  // Op 12 passes no write areas; it only reads rack rows.
  p.push_back(R("latency-group membership", {Area("rack", {"id", "number", "group_number"})}, {},
                "rack", "id"));
  // Op 13 is driven by group rows keyed by number, not by id.
  p.push_back(R("latency-group presets",
                {Area("group", {"number", "name", "latency_type", "latency_value_unit",
                                "latency_value_x10"})},
                {Area("plugin_preset", {"id", "hash", "ref_count", "preset"})}, "group", "number"));
  p.push_back(W("latency groups applied"));
  p.push_back(W("config_info track counts"));
  p.push_back(W("rack channel presets"));
  p.push_back(W("chainer stem formats"));
  // Op 18 is of kind C: its whole body is called once for each snapshot row.
  p.push_back(C("snapshots", {Area("snapshot", {"id", "number", "name", "note", "tempo"})},
                {Area("snapshot", {"id", "number", "name", "note", "tempo", "info"})}, "snapshot",
                "id"));
  p.push_back(W("snapshots renumbered"));
  // Op 20 reads two areas: plug, and the rack paired with it through plug.chainer_id and rack.id.
  p.push_back(R("plug-ins",
                {Area("plug", {"id", "chainer_id", "slot", "plugin_name", "plugin_id", "disabled",
                               "side_chain", "recall_safe", "hot_plugin", "vendor_name"}),
                 Area("rack", {"id", "name", "number"}, "chainer_id", "id")},
                {Area("plug", {"id", "chainer_id", "slot", "plugin_name", "plugin_id", "disabled",
                               "side_chain", "recall_safe", "hot_plugin", "vendor_name"})},
                "plug", "id"));
  p.push_back(R("plug-in presets", {Area("plugin_preset", {"id", "hash", "ref_count", "preset"})},
                {Area("plugin_preset", {"id", "hash", "ref_count", "preset"})}, "plugin_preset",
                "id"));
  p.push_back(R("snapshot plug-in states",
                {Area("snapshot_plugin", {"id", "plug_id", "snapshot_id", "bypass", "mute",
                                          "preset_id", "setup_type_id", "hot_plugin"}),
                 Area("plug", {"id", "plugin_name", "slot", "docked", "left", "top"}, "plug_id", "id")},
                {Area("snapshot_plugin", {"id", "plug_id", "preset_id", "snapshot_id",
                                          "setup_type_id", "bypass", "mute", "docked", "fw_posx",
                                          "fw_posy"})},
                "snapshot_plugin", "id"));
  p.push_back(W("setup B states removed"));
  p.push_back(R("hot plug-ins per snapshot",
                {Area("snapshot_plugin", {"id", "plug_id", "snapshot_id", "hot_plugin"}),
                 Area("plug", {"id", "plugin_name", "slot", "chainer_id"}, "plug_id", "id")},
                {Area("snapshot_hot_plugins", HotPluginColumns())}, "snapshot_plugin", "id"));
  p.push_back(W("hot snapshots"));
  p.push_back(W("incomplete snapshot plug-in states removed"));
  p.push_back(C("OpSuperCopySidechain",
                {Area("plug", {"id", "chainer_id", "side_chain", "plugin_name"}),
                 Area("rack", {"id", "side_chain_channel", "side_chain_type", "number", "name"},
                      "chainer_id", "id")},
                {Area("plug_sidechain", {"id", "plug_id", "AsgnType", "ControlType", "TrackType",
                                         "TrackHandle", "SectionType", "SectionIndex",
                                         "ChannelIndex", "controlID"})},
                "plug", "id"));
  p.push_back(W("plug-in slots renumbered"));
  p.push_back(W("automixer plug-ins and presets"));
  p.push_back(W("snapshot chainer names"));
  p.push_back(W("OpSuperEmitOffRacksWillBeOnMessage"));
  // Index 32, the last of the kOpCount ops; BuildProgram's bounds check relies on the shape having
  // exactly kOpCount entries.
  p.push_back(W("commit transaction", CommitTransactionOp));
  return p;
}

std::vector<OpDescriptor> BuildProgram() {
  // Each build starts from a fresh shape, so a body removed from the registry is gone from the
  // rebuilt program.
  std::vector<OpDescriptor> program = ProgramShape();
  // A body attaches only to an index from 0 to 32 whose op has the matching kind. A row function
  // registered for a W op, or for an index outside that range, is ignored, and the op stays listed
  // by MissingOpBodies.
  for (auto& [index, function] : Bodies().row)
    if (index >= 0 && index < kOpCount && program[index].kind() == OpDescriptor::kRow)
      program[index].per_row = function;
  for (auto& [index, function] : Bodies().whole)
    if (index >= 0 && index < kOpCount && program[index].kind() != OpDescriptor::kRow)
      program[index].whole = function;
  return program;
}

}  // namespace

const std::vector<std::string>& HotPluginColumnNames() {
  // An immediately invoked lambda: the list is built once, on the first call, and shared after
  // that.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> columns;
    // Numbers run from 1 to kHotPluginCount, giving hp_1_plug_id, hp_2_plug_id and so on.
    for (int i = 1; i <= tc_session::kHotPluginCount; ++i) columns.push_back("hp_" + std::to_string(i) + "_plug_id");
    return columns;
  }();
  return names;
}

void RefuseHotPluginNumber(const char* function, const std::string& plug, int64_t number) {
  // The message is `function`, then " - ", then the refusal text from tc_session.
  throw std::runtime_error(std::string(function) + " - " + tc_session::HotPluginNumberRefusal(plug, number));
}

const std::vector<OpDescriptor>& OpProgram() {
  // Built on first use rather than during static initialisation, so every
  // body has registered by then whatever the order of initialisation.
  static std::vector<OpDescriptor> program;
  // Starts at all ones, which differs from the registry's initial version 0, so the first call
  // always builds. For example, two registrars at load leave version 2, and the first call builds
  // and records 2. A ScopedOpBody then makes it 3, forcing a rebuild, and its destructor makes it
  // 4, forcing another.
  static uint64_t built_version = ~uint64_t(0);
  if (built_version != Bodies().version) {
    // The same static vector is reassigned, so a caller holding the returned reference sees the
    // rebuilt contents, and element references taken before the rebuild may no longer be valid.
    program = BuildProgram();
    built_version = Bodies().version;
  }
  return program;
}

std::vector<int32_t> MissingOpBodies() {
  std::vector<int32_t> missing;
  const std::vector<OpDescriptor>& program = OpProgram();
  for (int32_t i = 0; i < static_cast<int32_t>(program.size()); ++i)
    if (!program[i].HasBody()) missing.push_back(i);
  return missing;
}

// For {1, 40} the result is "op 1 (devices), op 40": an index outside the program gets no name.
std::string DescribeOps(const std::vector<int32_t>& indexes) {
  const std::vector<OpDescriptor>& program = OpProgram();
  std::string text;
  for (int32_t index : indexes) {
    if (!text.empty()) text += ", ";
    text += "op " + std::to_string(index);
    if (index >= 0 && index < static_cast<int32_t>(program.size()))
      text += " (" + program[index].name + ")";
  }
  return text;
}

OpBodyRegistrar::OpBodyRegistrar(int32_t op_index, RowFunction function) {
  // A later registration for the same index and kind replaces the earlier body.
  Bodies().row[op_index] = std::move(function);
  ++Bodies().version;
}

OpBodyRegistrar::OpBodyRegistrar(int32_t op_index, WholeFunction function) {
  Bodies().whole[op_index] = std::move(function);
  ++Bodies().version;
}

ScopedOpBody::ScopedOpBody(int32_t op_index, RowFunction function)
    : op_index_(op_index), is_row_(true) {
  OpBodies& bodies = Bodies();
  // count is checked first so that operator[] does not insert an empty entry when nothing was
  // registered before.
  if (bodies.row.count(op_index)) previous_row_ = bodies.row[op_index];
  bodies.row[op_index] = std::move(function);
  ++bodies.version;
}

ScopedOpBody::ScopedOpBody(int32_t op_index, WholeFunction function)
    : op_index_(op_index), is_row_(false) {
  OpBodies& bodies = Bodies();
  if (bodies.whole.count(op_index)) previous_whole_ = bodies.whole[op_index];
  bodies.whole[op_index] = std::move(function);
  ++bodies.version;
}

// Restores the saved body, or erases the entry when none was saved. Nested scopes on one index
// must be destroyed in reverse order: the inner scope restores the outer scope's body, then the
// outer scope restores the original.
ScopedOpBody::~ScopedOpBody() {
  OpBodies& bodies = Bodies();
  if (is_row_) {
    if (previous_row_) bodies.row[op_index_] = previous_row_;
    else bodies.row.erase(op_index_);
  } else {
    if (previous_whole_) bodies.whole[op_index_] = previous_whole_;
    else bodies.whole.erase(op_index_);
  }
  // The version changes here too, so the next OpProgram drops this body from the program.
  ++bodies.version;
}

}  // namespace TCPRD9i
