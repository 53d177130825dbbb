// Ops 9, 11, 15, 16, 17 and 30: every rack becomes the template's input
// chainer whose index is the rack's number; the input section is sized to
// hold the racks, the used channels get the default channel preset, and the
// chainer names reach every snapshot.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/op_values.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace TCPRD9i {

namespace {

constexpr int64_t kMonoStem = 100;
constexpr int64_t kStereoStem = 101;
constexpr int64_t kRackStem = 112;       // the rack's code for the format below
constexpr int64_t kMixerRackStem = 123;  // the mixer's code for it
// The template's input chainers, ids and indexes 0 to 63; higher ids belong
// to chainers of other cluster types.
constexpr int64_t kInputChainers = 64;

std::string RackName(AreaTable& rack) {
  const CellValue& name = rack["name"].value;
  return name.type() == typeid(std::string) ? "\"" + AsText(name) + "\"" : std::string("without a name");
}

// A rack must land on an input chainer of its own: any other number would
// rewrite a chainer of another kind or a second rack's channel.
void CheckRackNumber(OpCx& cx, AreaTable& rack, int64_t number) {
  const char* const where = "TCPRD9i::OpCopyRacksToChainers() - ";
  if (cx.reader.RowIndex() == 0 && cx.reader.NumRows() > static_cast<size_t>(kInputChainers))
    throw std::runtime_error(std::string(where) + "the rack session has " + std::to_string(cx.reader.NumRows()) +
                             " racks; a mixer session holds at most " + std::to_string(kInputChainers));
  const std::string rack_text = "rack " + RackName(rack) + " (id " + std::to_string(cx.row_id) + ")";
  if (number < 0 || number >= kInputChainers)
    throw std::runtime_error(std::string(where) + rack_text + " has the number " + std::to_string(number) +
                             "; rack numbers must be 0 to " + std::to_string(kInputChainers - 1) +
                             ", the input channels of a mixer session");
  const auto& earlier = cx.id_maps["rack"].Backward();
  auto same = earlier.find(number);
  if (same != earlier.end())
    throw std::runtime_error(std::string(where) + rack_text + " has the number " + std::to_string(number) +
                             ", which rack id " + std::to_string(same->second) +
                             " has already; every rack needs a number of its own");
}

// Op 9: the commit updates the template chainer whose id is the rack's
// number, leaving its cluster type and index as they are.
void OpCopyRacksToChainers(OpCx& cx) {
  AreaTable rack = cx.reader["rack"];
  const int64_t number = AsInt(rack["number"].value);
  CheckRackNumber(cx, rack, number);
  cx.id_maps["rack"].Set(cx.row_id, number);
  cx.CopyRowAndMapKey();

  int64_t inputs = AsInt(rack["num_inputs"].value);
  int64_t outputs = AsInt(rack["num_outputs"].value);
  const int64_t mode = AsInt(rack["mode"].value);
  if ((inputs != 0 && outputs != 0) || mode == 0) return;

  switch (mode) {
    case 1: inputs = 1; outputs = 1; break;
    case 2: inputs = 2; outputs = 2; break;
    case 3: inputs = 1; outputs = 2; break;
    default: break;
  }
  int64_t input_stem = 0;
  int64_t output_stem = 0;
  switch (mode) {
    case 1: input_stem = kMonoStem; output_stem = kMonoStem; break;
    case 2: input_stem = kStereoStem; output_stem = kStereoStem; break;
    case 3: input_stem = kMonoStem; output_stem = kStereoStem; break;
    default: break;
  }
  AreaTable chainer = cx.writer["chainer"];
  chainer["num_inputs"].value = Int(inputs);
  chainer["num_outputs"].value = Int(outputs);
  chainer["input_stem_format"].value = Int(input_stem);
  chainer["output_stem_format"].value = Int(output_stem);
}

// Op 11: recall-safe racks, numbered from 0 in ascending rack id, each
// naming the whole input channel of its rack.
void OpCopyRecallSafeRacks(OpCx& cx) {
  AreaTable rack = cx.reader["rack"];
  if (AsInt(rack["recall_safe"].value) == 0) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  AreaTable param = cx.writer["recall_safe_chainer_param"];
  param["id"].value = Int(cx.row_counter++);
  param["track_type"].value = Int(0);
  param["track_type_index"].value = rack["number"].value;
  param["section_type"].value = Int(-1);
  param["section_index"].value = Int(-1);
  param["channel_index"].value = Int(-1);
  param["control_id"].value = Int(-1);
}

// Op 15: the smallest input section that holds every converted rack, with
// the DCA and automixer counts the mixer expects beside it.
void OpConfigTrackCounts(CpuCx& cx) {
  const int64_t racks = static_cast<int64_t>(cx.op_context.id_maps["rack"].Forward().size());
  int64_t size = 0;
  for (int64_t candidate : {4, 8, 16, 32, 64}) {
    if (candidate >= racks) {
      size = candidate;
      break;
    }
  }
  if (size == 0) return;

  const AreaShapes areas{AreaShape{"config_info", {"track_type", "num_tracks"}, "", ""}};
  AreaViewW writer = cx.destination.CreateAreaViewW(areas);
  for (const auto& [track_type, count] :
       {std::pair<int64_t, int64_t>{0, size}, {12, 16}, {19, 2}}) {
    writer["config_info"]["track_type"].value = Int(track_type);
    writer["config_info"]["num_tracks"].value = Int(count);
    writer.Commit(true);
  }
  cx.op_context.variables["dst_num_racks"] = Int(size);
}

// Op 16: the chain-preset plugs of inputs 5 up to the section size take the
// template's "Reset" channel preset; input 4 keeps the template's preset.
void OpDefaultChannelPresets(CpuCx& cx) {
  const int64_t racks = BlackboardVar<int64_t>(cx.op_context.variables, "dst_num_racks");
  cx.destination.ExecuteSQL("UPDATE snapshot_plugin SET preset_id = 1 WHERE plug_id > 4 AND plug_id < " +
                            std::to_string(racks));
}

// Op 17.
void OpReplaceRackStemFormat(CpuCx& cx) {
  cx.destination.ExecuteSQL("UPDATE chainer SET input_stem_format = " + std::to_string(kMixerRackStem) +
                            " WHERE input_stem_format = " + std::to_string(kRackStem));
  cx.destination.ExecuteSQL("UPDATE chainer SET output_stem_format = " + std::to_string(kMixerRackStem) +
                            " WHERE output_stem_format = " + std::to_string(kRackStem));
}

// Op 30: every snapshot's chainer rows carry the chainer's name as it stands
// after the earlier ops.
void OpSnapshotChainerNames(CpuCx& cx) {
  Statement update = cx.destination.CreateStatement("UPDATE snapshot_chainer SET name = ? WHERE chainer_id = ?");
  Statement chainers = cx.destination.CreateStatement("SELECT id, name FROM chainer");
  chainers.Run();
  for (size_t row = 0; row < chainers.NumRows(); ++row) {
    const int64_t id = AsInt(chainers.Get(row, 0));
    const std::string& name = AsText(chainers.Get(row, 1));
    update.Bind(0, Text(name));
    update.Bind(1, Int(id));
    update.Run();
    update.Reset();
  }
}

}  // namespace

KO_REGISTER_ROW_OP(9, OpCopyRacksToChainers);
KO_REGISTER_ROW_OP(11, OpCopyRecallSafeRacks);
KO_REGISTER_WHOLE_OP(15, OpConfigTrackCounts);
KO_REGISTER_WHOLE_OP(16, OpDefaultChannelPresets);
KO_REGISTER_WHOLE_OP(17, OpReplaceRackStemFormat);
KO_REGISTER_WHOLE_OP(30, OpSnapshotChainerNames);

}  // namespace TCPRD9i
