// Ops 22 to 26: the per-snapshot state of every plug-in. Plug-in states of
// all snapshots, second-setup states removed, one row of hot plug-ins per
// snapshot, the recalled snapshot, and states without a complete key removed.
// Snapshot ids are the same on both sides (ops 18 and 19 keep them).
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"

#include "rack_session/records/chain_records.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {

namespace {

int64_t AsInt(const CellValue& value) { return boost::any_cast<int64_t>(value); }
const std::string& AsText(const CellValue& value) { return boost::any_cast<const std::string&>(value); }

// A rack's own chain-preset plug: its states belong to the chainer's own plug.
bool IsRackOwnPlug(AreaTable plug) {
  return AsText(plug["plugin_name"].value) == "Tiercel" || AsInt(plug["slot"].value) == -1;
}

void OpCopySnapshotPluginStates(OpCx& cx) {
  AreaTable state = cx.reader["snapshot_plugin"];
  AreaTable plug = cx.reader["plug"];
  AreaTable out = cx.writer["snapshot_plugin"];

  int64_t& free_id = BlackboardVar<int64_t>(cx.variables, "free_plug_snapshot_idx");
  const int64_t next = free_id;
  IdMap& states = cx.id_maps["snapshot_plugin"];
  states.Set(cx.row_id, next);
  free_id = next + 1;

  out["id"].value = states.Allocate(cx.row_id);
  out["plug_id"].value = cx.id_maps["plug"].At(AsInt(state["plug_id"].value));
  out["preset_id"].value = cx.id_maps["plugin_preset"].At(AsInt(state["preset_id"].value));
  out["snapshot_id"].value = state["snapshot_id"].value;
  out["setup_type_id"].value = IsRackOwnPlug(plug) ? CellValue(int64_t(-1)) : state["setup_type_id"].value;
  out["bypass"].value = state["bypass"].value;
  out["mute"].value = state["mute"].value;
  const int64_t docked = AsInt(plug["docked"].value);
  out["docked"].value = docked;
  if (docked == 0) {
    // Only a floating window has a position; docked states keep NULL.
    out["fw_posx"].value = plug["left"].value;
    out["fw_posy"].value = plug["top"].value;
  }
}

// The template's delete trigger looks for presets whose count fell to 0 once
// per deleted state; without an index on the count that scans every preset
// row, so the delete cost states times presets. The index lives only for the
// delete (and goes again if it fails, before the failure's commit), so the
// session keeps the template's schema.
void OpRemoveSecondSetupStates(CpuCx& cx) {
  cx.destination.ExecuteSQL("CREATE INDEX pass_plugin_preset_ref_count ON plugin_preset ( ref_count )");
  try {
    cx.destination.ExecuteSQL("DELETE FROM snapshot_plugin WHERE setup_type_id > 0");
  } catch (...) {
    try {
      cx.destination.ExecuteSQL("DROP INDEX pass_plugin_preset_ref_count");
    } catch (...) {
    }
    throw;
  }
  cx.destination.ExecuteSQL("DROP INDEX pass_plugin_preset_ref_count");
}

// "rack number n, slot s ("Name") in snapshot id i", for messages; op 9
// mapped every rack id it converted to its number.
std::string StateOwner(OpCx& cx, AreaTable state) {
  AreaTable plug = cx.reader["plug"];
  const int64_t rack_id = AsInt(plug["chainer_id"].value);
  IdMap& racks = cx.id_maps["rack"];
  const std::string rack =
      racks.Contains(rack_id) ? "number " + std::to_string(racks.At(rack_id)) : "id " + std::to_string(rack_id);
  return "rack " + rack + ", slot " +
         std::to_string(AsInt(plug["slot"].value)) + " (\"" + AsText(plug["plugin_name"].value) +
         "\") in snapshot id " + std::to_string(AsInt(state["snapshot_id"].value));
}

void OpCopyHotPlugins(OpCx& cx) {
  AreaTable state = cx.reader["snapshot_plugin"];
  if (IsRackOwnPlug(cx.reader["plug"])) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  IdMap& rows = cx.id_maps["snapshot_hot_plugins"];
  // The template's row 1 belongs to the live snapshot.
  if (rows.Forward().empty()) rows.Set(-1, 1);

  AreaTable out = cx.writer["snapshot_hot_plugins"];
  const int64_t snapshot = AsInt(state["snapshot_id"].value);
  const bool known = rows.Contains(snapshot);
  if (known) {
    // Touch only the one column set below.
    out["id"].value = rows.At(snapshot);
    out.SetUpdateFlag("snapshot_id", false);
    for (const std::string& column : HotPluginColumnNames()) out.SetUpdateFlag(column, false);
  } else {
    // NextId is above every id recorded, the live snapshot's 1 included.
    const int64_t id = rows.NextId();
    rows.Set(snapshot, id);
    out["id"].value = id;
    out["snapshot_id"].value = snapshot;
    for (const std::string& column : HotPluginColumnNames()) out[column].value = int64_t(-1);
  }

  const int64_t hot = AsInt(state["hot_plugin"].value);
  if (hot != -1) {
    if (!tc_session::IsHotPluginNumber(hot))
      RefuseHotPluginNumber("TCPRD9i::OpCopyHotPlugins()", StateOwner(cx, state), hot);
    const std::string column = "hp_" + std::to_string(hot) + "_plug_id";
    out[column].value = cx.id_maps["plug"].At(AsInt(state["plug_id"].value));
    out.SetUpdateFlag(column, true);
  } else if (known) {
    cx.flags |= OpCx::kDropRow;
  }
}

void OpCopyRecalledSnapshot(CpuCx& cx) {
  Statement recalled = cx.source.CreateStatement(
      "Select hs.snapshot_id From hot_snapshots As hs, snapshot As s Where s.id = hs.snapshot_id "
      "And hs.number = -1");
  recalled.Run();
  if (recalled.NumRows() == 0) return;
  const int64_t snapshot = AsInt(recalled.Get(0, 0));

  Statement number = cx.destination.CreateStatement("Select number From snapshot Where id = " +
                                                    std::to_string(snapshot));
  number.Run();
  const int64_t recalled_number = AsInt(number.Get(0, 0));
  cx.destination.ExecuteSQL("Update recalled_snapshot Set number = " +
                            std::to_string(recalled_number));

  Statement last = cx.destination.CreateStatement(
      "Select id from snapshot_hot_plugins order by id desc limit 1");
  last.Run();
  const int64_t last_id = AsInt(last.Get(0, 0));
  // The live snapshot takes a copy of the recalled snapshot's hot plug-ins.
  std::string copy = "Insert Into snapshot_hot_plugins Select " + std::to_string(last_id + 1) +
                     " As id, -1 AS snapshot_id, ";
  for (int k = 1; k <= 11; ++k) copy += "hp_" + std::to_string(k) + "_plug_id, ";
  copy += "hp_12_plug_id From snapshot_hot_plugins Where snapshot_id = " + std::to_string(snapshot);
  cx.destination.ExecuteSQL(copy);
}

// A state whose key holds a NULL matches no row, not even itself, under
// "==": exactly those go. One scan in row order, as the delete by a
// temporary copy of the keys made it, so the triggers see the same order.
void OpRemoveIncompleteStates(CpuCx& cx) {
  cx.destination.ExecuteSQL(
      "DELETE FROM snapshot_plugin NOT INDEXED WHERE id IS NULL OR plug_id IS NULL OR "
      "snapshot_id IS NULL OR setup_type_id IS NULL");
}

}  // namespace

KO_REGISTER_ROW_OP(22, OpCopySnapshotPluginStates);
KO_REGISTER_WHOLE_OP(23, OpRemoveSecondSetupStates);
KO_REGISTER_ROW_OP(24, OpCopyHotPlugins);
KO_REGISTER_WHOLE_OP(25, OpCopyRecalledSnapshot);
KO_REGISTER_WHOLE_OP(26, OpRemoveIncompleteStates);

}  // namespace TCPRD9i
