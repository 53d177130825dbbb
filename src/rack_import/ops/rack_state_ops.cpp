// Ops 27, 28 and 31: side-chain inputs of plug-ins, slot numbers per
// chainer, and the note about racks that were turned off.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {

namespace {

int64_t AsInt(const CellValue& value) { return boost::any_cast<int64_t>(value); }
const std::string& AsText(const CellValue& value) { return boost::any_cast<const std::string&>(value); }

// One plug row: a plug-in that uses the side chain listens to the rack whose
// input starts at the side-chain channel (and, when given, has that width).
void OpSuperCopySidechain(CpuCx& cpu) {
  OpCx& cx = cpu.op_context;
  AreaTable plug = cx.reader["plug"];
  AreaTable rack = cx.reader["rack"];
  if (AsInt(plug["side_chain"].value) == 0) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  const int64_t channel = AsInt(rack["side_chain_channel"].value);
  const int64_t width = AsInt(rack["side_chain_type"].value);
  // -1 is the unset channel, also every rack's without inputs: it matches no
  // rack, or any input-less rack would feed the side chain.
  const int64_t kUnset = -1;
  std::string sql = "SELECT id, number, name FROM rack WHERE in_channel = " + std::to_string(channel);
  if (width != -1) sql += " AND num_inputs = " + std::to_string(width + 1);
  Statement racks;
  if (channel != kUnset) {
    racks = cpu.source.CreateStatement(sql);
    racks.Run();
  }

  if (channel == kUnset || racks.NumRows() == 0) {
    cx.notes.emplace_back(__FILE__, 1668, "TCPRD9i::OpSuperCopySidechain", 0,
                          "- Cannot convert side chain channel for plugin %s on rack %d %s ",
                          AsText(plug["plugin_name"].value).c_str(),
                          static_cast<int>(AsInt(rack["number"].value) + 1),
                          AsText(rack["name"].value).c_str());
    cx.flags |= OpCx::kHasNote | OpCx::kDropRow;
    return;
  }
  const int64_t found_number = AsInt(racks.Get(0, 1));
  if (racks.NumRows() > 1) {
    cx.notes.emplace_back(
        __FILE__, 1679, "TCPRD9i::OpSuperCopySidechain", 0,
        "There is an ambiguity how to convert side chain channel for plugin %s on track %s (number "
        "%d) because there are several tracks which are suitable, first one with name %s, number %d "
        "was selected",
        AsText(plug["plugin_name"].value).c_str(), AsText(rack["name"].value).c_str(),
        static_cast<int>(AsInt(rack["number"].value) + 1), AsText(racks.Get(0, 2)).c_str(),
        static_cast<int>(found_number + 1));
    cx.flags |= OpCx::kHasNote;
  }

  AreaTable out = cx.writer["plug_sidechain"];
  out["id"].value = cx.row_counter++;
  out["plug_id"].value = cx.id_maps["plug"].At(AsInt(plug["id"].value));
  out["AsgnType"].value = int64_t(1);
  out["ControlType"].value = int64_t(1);
  out["TrackType"].value = int64_t(0);
  out["TrackHandle"].value = found_number;  // the found rack's number is its chainer's id
  out["SectionType"].value = int64_t(0);
  out["SectionIndex"].value = int64_t(-1);
  out["ChannelIndex"].value = int64_t(-1);
  out["controlID"].value = int64_t(8);
}

void RenumberSlots(CpuCx& cx, const std::vector<int64_t>& plug_ids) {
  if (plug_ids.empty()) return;
  Statement update = cx.destination.CreateStatement("UPDATE plug SET slot = ? WHERE id = ?");
  for (size_t i = 0; i < plug_ids.size(); ++i) {
    update.Bind(0, static_cast<int64_t>(i));
    update.Bind(1, plug_ids[i]);
    update.Run();
    update.Reset();
  }
}

// Each chainer's plug-ins keep their order and take slots 0, 1, 2 ...; every
// plug moves down into a slot already vacated, so the unique (slot,
// chainer_id) never trips on the way. Own plugs (negative slots) stay.
void OpRenumberPlugSlots(CpuCx& cx) {
  Statement plugs = cx.destination.CreateStatement(
      "SELECT id, chainer_id, slot FROM plug ORDER BY chainer_id, slot");
  plugs.Run();
  std::vector<int64_t> collected;
  bool have_chainer = false;
  int64_t chainer = 0;
  for (size_t row = 0; row < plugs.NumRows(); ++row) {
    const int64_t chainer_id = AsInt(plugs.Get(row, 1));
    if (have_chainer && chainer_id != chainer) {
      RenumberSlots(cx, collected);
      collected.clear();
    }
    have_chainer = true;
    chainer = chainer_id;
    if (AsInt(plugs.Get(row, 2)) >= 0) collected.push_back(AsInt(plugs.Get(row, 0)));
  }
  RenumberSlots(cx, collected);
}

void OpSuperEmitOffRacksWillBeOnMessage(CpuCx& cx) {
  Statement count = cx.source.CreateStatement("SELECT COUNT(active) FROM rack WHERE active <> 1");
  count.Run();
  if (AsInt(count.Get(0, 0)) == 0) return;
  cx.op_context.notes.emplace_back(
      __FILE__, 2044, "TCPRD9i::OpSuperEmitOffRacksWillBeOnMessage", 0,
      "The session you are loading has a few racks turned off. These racks will load active (Racks "
      "are always on).");
  cx.op_context.flags |= OpCx::kHasNote;
}

}  // namespace

KO_REGISTER_WHOLE_OP(27, OpSuperCopySidechain);
KO_REGISTER_WHOLE_OP(28, OpRenumberPlugSlots);
KO_REGISTER_WHOLE_OP(31, OpSuperEmitOffRacksWillBeOnMessage);

}  // namespace TCPRD9i
