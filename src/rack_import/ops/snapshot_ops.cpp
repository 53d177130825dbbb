// Ops 18 and 19: the rack snapshots become mixer snapshots, each with its
// own copy of the live snapshot's chainer and plug-in rows, and are then
// numbered from 0 with their former numbers kept in SnapshotNumberMap.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/op_values.h"
#include "rack_import/tiercel_prd9i_converter.h"

#include <boost/any.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace TCPRD9i {

namespace {

constexpr int64_t kLiveSnapshot = -1;
constexpr int64_t kBackupSnapshot = -2;
constexpr double kDefaultTempo = 120.0;
// A rack snapshot's number travels on as the mixer snapshot's external id,
// which holds 0 to 2047 only.
constexpr int64_t kLargestSnapshotNumber = 2047;

void CheckSnapshotNumber(OpCx& ocx, int64_t id) {
  const int64_t number = AsInt(ocx.reader["snapshot"]["number"].value);
  if (id == kLiveSnapshot || (number >= 0 && number <= kLargestSnapshotNumber)) return;
  const CellValue& name = ocx.reader["snapshot"]["name"].value;
  const std::string named = name.type() == typeid(std::string) ? " \"" + AsText(name) + "\"" : "";
  throw std::runtime_error("TCPRD9i::OpCopySnapshot() - snapshot" + named + " (id " + std::to_string(id) +
                           ") has the number " + std::to_string(number) + "; rack snapshot numbers must be 0 to " +
                           std::to_string(kLargestSnapshotNumber));
}

// The statements op 18 runs for every snapshot, prepared on its first row
// and kept with the op's variables.
struct SnapshotCopyStatements {
  Statement chainers;
  Statement plugins;
  Statement largest;
  Statement held;
};

SnapshotCopyStatements& CopyStatements(CpuCx& cx) {
  boost::any& value = cx.op_context.variables["snapshot copy statements"];
  if (value.empty()) {
    auto statements = std::make_shared<SnapshotCopyStatements>();
    statements->chainers = cx.destination.CreateStatement(
        "INSERT INTO snapshot_chainer(chainer_id, snapshot_id, name, internal_routes_id, preset_name)"
        " SELECT chainer_id, ? AS snapshot_id, name, internal_routes_id, preset_name"
        " FROM snapshot_chainer WHERE snapshot_id = -1");
    statements->plugins = cx.destination.CreateStatement(
        "INSERT INTO snapshot_plugin(plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, docked)"
        " SELECT plug_id, preset_id, ? AS snapshot_id, setup_type_id, bypass, mute, 1"
        " FROM snapshot_plugin WHERE snapshot_id = -1");
    statements->largest = cx.destination.CreateStatement("SELECT MAX(id) FROM snapshot_plugin");
    statements->held = cx.destination.CreateStatement("SELECT name FROM snapshot WHERE id = ?");
    value = statements;
  }
  return *boost::any_cast<std::shared_ptr<SnapshotCopyStatements>&>(value);
}

// Op 18 writes by key: a rack snapshot whose id the mixer session already
// holds (its backup snapshot -2) would overwrite that row, and the live
// snapshot's copy would then overwrite it in turn. Rack snapshots have ids of
// their own, so any row found here is one of the template's.
void CheckSnapshotIdFree(CpuCx& cx, int64_t id) {
  if (id == kLiveSnapshot) return;
  Statement& held = CopyStatements(cx).held;
  held.Reset();
  held.Bind(0, Int(id));
  held.Run();
  if (held.NumRows() == 0) return;
  const CellValue& name = cx.op_context.reader["snapshot"]["name"].value;
  const CellValue& own = held.Get(0, 0);
  throw std::runtime_error(
      "TCPRD9i::OpCopySnapshot() - snapshot" +
      (name.type() == typeid(std::string) ? " \"" + AsText(name) + "\"" : std::string()) + " (id " +
      std::to_string(id) + ") has the id of the mixer session's own snapshot" +
      (own.type() == typeid(std::string) ? " \"" + AsText(own) + "\"" : std::string()) +
      "; only the live snapshot (id -1) may have an id the mixer session holds");
}

// Runs a kept statement afresh.
void RunAgain(Statement& statement) {
  statement.Reset();
  statement.Run();
}

int64_t LargestPlugSnapshotId(CpuCx& cx) {
  Statement& largest = CopyStatements(cx).largest;
  RunAgain(largest);
  return AsInt(largest.Get(0, 0));
}

// Op 18, one rack snapshot. The writer commits here; the row is then
// dropped so that the interpreter writes nothing more.
void OpCopySnapshot(CpuCx& cx) {
  OpCx& ocx = cx.op_context;
  AreaTable target = ocx.writer["snapshot"];
  for (size_t i = 0; i < ocx.reader.NumCells(); ++i) ocx.writer.CellAt(i).value = ocx.reader.CellAt(i).value;

  CheckSnapshotNumber(ocx, AsInt(ocx.reader["snapshot"]["id"].value));
  CheckSnapshotIdFree(cx, AsInt(ocx.reader["snapshot"]["id"].value));
  const int64_t tempo = AsInt(ocx.reader["snapshot"]["tempo"].value);
  // The rack's tempo is an integer; the mixer keeps a double.
  target["tempo"].value = tempo == -1 ? CellValue(kDefaultTempo) : CellValue(static_cast<double>(tempo));

  const int64_t id = AsInt(ocx.reader["snapshot"]["id"].value);
  target["info"].value = Text("");
  ocx.writer.Commit(true);
  if (id == kLiveSnapshot) {
    // The backup snapshot starts as a copy of the live one.
    target["id"].value = Int(kBackupSnapshot);
    target["number"].value = Int(kBackupSnapshot);
    target["name"].value = Text("Backup");
    target["info"].value = Text("");
    ocx.writer.Commit(true);
  }
  ocx.flags |= OpCx::kDropRow;

  if (id != kLiveSnapshot) {
    SnapshotCopyStatements& copy = CopyStatements(cx);
    for (Statement* statement : {&copy.chainers, &copy.plugins}) {
      statement->Reset();
      statement->Bind(0, Int(id));
      statement->Run();
    }
  }
  ocx.variables["free_plug_snapshot_idx"] = Int(LargestPlugSnapshotId(cx) + 1);
}

// Op 19: the converted snapshots, in the order of their numbers, become
// 0, 1, 2, ...; the backup and live snapshots keep theirs. They are left out
// by id: a converted snapshot numbered below -2 would otherwise sort before
// them and the live snapshot would be renumbered in its place.
void OpRenumberSnapshots(CpuCx& cx) {
  Statement update = cx.destination.CreateStatement("UPDATE snapshot SET number = ? WHERE id = ?");
  Statement snapshots = cx.destination.CreateStatement(
      "SELECT id, number FROM snapshot WHERE id NOT IN (" + std::to_string(kBackupSnapshot) + ", " +
      std::to_string(kLiveSnapshot) + ") ORDER BY number");
  snapshots.Run();
  const size_t count = snapshots.NumRows();
  SnapshotNumberMap.clear();
  for (size_t i = 0; i < count; ++i) {
    const int64_t id = AsInt(snapshots.Get(i, 0));
    const int64_t number = AsInt(snapshots.Get(i, 1));
    update.Bind(0, Int(static_cast<int64_t>(i)));
    update.Bind(1, Int(id));
    update.Run();
    update.Reset();
    SnapshotNumberMap.emplace(static_cast<int32_t>(id), static_cast<int32_t>(number));
  }
}

}  // namespace

KO_REGISTER_WHOLE_OP(18, OpCopySnapshot);
KO_REGISTER_WHOLE_OP(19, OpRenumberSnapshots);

}  // namespace TCPRD9i
