// Ops 12, 13 and 14: a latency group of the rack session becomes one of the
// mixer's latency-group chainers, with a "LatencyGroup" preset that carries
// the group's delay and internal assignments that tie every member's input
// channel to the group's chainer.
#include "engine/presets/content_hash.h"
#include "engine/presets/control_tables.h"
#include "engine/presets/control_track_document.h"
#include "engine/presets/parameter_control_track_presets.h"
#include "engine/presets/preset_document.h"
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/latency_groups.h"
#include "rack_import/ops/op_values.h"
#include "rack_import/ops/preset_rows.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace TCPRD9i {

namespace {

using AssignmentsConverter_3_1::AssignmentBlobRecord;
using AssignmentsConverter_3_1::BlobControlEnd;

// Latency-group chainers carry this cluster type, both in the preset's controls and in the chainer
// lookups of op 14.
constexpr int32_t kLatencyGroupsCluster = 21;
constexpr int64_t kFirstGroupPresetId = 32;  // after the template's presets 0 to 31
constexpr int64_t kDefaultSampleRate = 44100;

constexpr int32_t kDelayTime = 25;
constexpr int32_t kDelayOn = 597;
constexpr int32_t kDelayType = 598;
constexpr int32_t kLatencyUnits = 599;
constexpr int32_t kColour = 601;

const uint32_t kGroupColours[kLatencyGroupCount] = {
    0xFFFFFF, 0xFFFF54, 0xFE55FF, 0xFF6868, 0x56FFFF, 0x57FF55, 0x7778FF, 0x787878,
    0xBBBBBB, 0xFC8A18, 0xCF03D0, 0x05B8B8, 0x0AC700, 0x0EFFAE, 0xFFDB0F, 0xDDB2DA};

// Ops 12, 13 and 14 share one LatencyGroups object under "latency_groups"; the first call creates
// it empty, and later calls return that same object by reference so the ops' edits persist.
LatencyGroups& Groups(Blackboard& variables) {
  boost::any& value = variables["latency_groups"];
  if (value.empty()) value = LatencyGroups();
  return boost::any_cast<LatencyGroups&>(value);
}

// The built-in "LatencyGroup" preset the groups start from: the five
// controls of the 3.2 form, all at 0.
const std::string& LatencyGroupTemplate() {
  // Built once, on first use, and reused for every group. Each parameter is mapped to its control
  // id in the 3.2 table and appended at value 0 to the latency-groups cluster, index 0.
  static const std::string text = [] {
    std::vector<uint8_t> blob;
    for (int32_t parameter : {kDelayTime, kDelayOn, kDelayType, kLatencyUnits, kColour}) {
      PresetConverter::ControlId id;
      PresetConverter::ControlOfParameterId(PresetConverter::ControlTable::k3_2, parameter, id);
      PresetConverter::AppendMixerControl(blob, PresetConverter::MixerControlsForm::k3_2,
                                          kLatencyGroupsCluster, 0, id, 0.0);
    }
    std::string written;
    // A nonzero result means the writer refused the document, so the conversion stops instead of
    // storing an empty template.
    if (PresetConverter::WriteControlTrackDocument("LatencyGroup", false, blob, written) != 0)
      PresetConverter::ThrowWriterRefused("The built-in \"LatencyGroup\" preset");
    return written;
  }();
  return text;
}

// Half the group's latency in milliseconds; sound travels 340 m/s.
double DelayOf(int64_t value_x10, int64_t rack_unit, double sample_rate) {
  // The rack stores the latency in tenths: 882 becomes 88.2.
  const double x = static_cast<double>(value_x10) / 10;
  // The mixer numbers feet 2 and meters 3, the rack the other way round.
  const int64_t unit = rack_unit == 2 ? 3 : rack_unit == 3 ? 2 : rack_unit;
  // Unit 0 turns samples into milliseconds, halved: 88.2 at 44100 Hz gives 88.2 * 1000 * 0.5 /
  // 44100 = 1.0 ms. Unit 1 just halves x. Units 2 and 3 divide a distance by 340 m/s, with feet
  // first scaled by 0.3048. Any other unit gives a delay of 0.
  switch (unit) {
    case 0: return x * 1000 * 0.5 / sample_rate;
    case 1: return x / 2000 * 1000;
    case 2: return x / 340 * 1000 * 0.5 * 0.3048;
    case 3: return x / 340 * 1000 * 0.5;
    default: return 0;
  }
}

// Op 12.
void OpCollectGroupMembers(OpCx& cx) {
  // Each rack row adds its number to the member list of its group; op 14 later routes those
  // members.
  AreaTable rack = cx.reader["rack"];
  // The rack database sets group_number to NULL when a group is deleted:
  // such a rack belongs to no group, like one with -1.
  const CellValue& group_number = rack["group_number"].value;
  if (group_number.empty()) return;
  const int64_t group = AsInt(group_number);
  // Numbers outside 0 to kLatencyGroupCount - 1 are ignored, so op 14 only ever sees in-range
  // groups.
  if (group < 0 || group >= kLatencyGroupCount) return;
  Groups(cx.variables)[static_cast<size_t>(group)].racks.insert(AsInt(rack["number"].value));
}

// Op 13: one "LatencyGroup" preset row per group, ids from 32 on.
void OpWriteGroupPresets(OpCx& cx) {
  AreaTable group = cx.reader["group"];
  const int64_t number = cx.row_id;
  // Rows with id -1 and kLatencyGroupCount are dropped and get no preset.
  if (number == -1 || number == kLatencyGroupCount) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  IdMap& presets = cx.id_maps["group"];
  // The first kept group seeds the id map with 32, before Allocate below gives this row its preset
  // id.
  if (presets.Forward().empty()) presets.Set(number, kFirstGroupPresetId);

  // Op 8 stores the session rate here. Without it, sample-based latencies are converted at 44100
  // Hz.
  const auto rate = cx.variables.find("sample_rate");
  const double sample_rate = rate != cx.variables.end() && !rate->second.empty()
                                 ? static_cast<double>(boost::any_cast<int64_t>(rate->second))
                                 : kDefaultSampleRate;

  PresetConverter::WCControlTrackPresetTC_3_2 preset(kLatencyGroupsCluster);
  // Every group starts from a fresh parse of the same template, so no value leaks from one group
  // to the next.
  if (preset.LoadFromXML(LatencyGroupTemplate()) != 0)
    throw std::runtime_error(
        "Looks like preset converter changed, because I don't believe somebody has changed the "
        "blob above");

  const int64_t value_x10 = AsInt(group["latency_value_x10"].value);
  const int64_t unit = AsInt(group["latency_value_unit"].value);
  const int64_t type = AsInt(group["latency_type"].value);
  const std::string& name = AsText(group["name"].value);
  // The same feet/meters swap that DelayOf applies, here stored as the preset's unit control.
  const int64_t mixer_unit = unit == 2 ? 3 : unit == 3 ? 2 : unit;

  // Setting has_value marks the parameter as carrying a value in the saved preset.
  auto set = [&preset](int32_t id, double value) {
    PresetConverter::PresetParameter& parameter = preset.Parameter(id);
    parameter.value = value;
    parameter.has_value = true;
  };
  set(kDelayTime, DelayOf(value_x10, unit, sample_rate));
  set(kDelayOn, type != 0 ? 1.0 : 0.0);
  set(kDelayType, type != 0 ? static_cast<double>(type) - 1.0 : 0.0);
  set(kLatencyUnits, static_cast<double>(mixer_unit));
  // Numbers below -1 would index before the table; count them upwards too.
  const int64_t colour = (number % kLatencyGroupCount + kLatencyGroupCount) % kLatencyGroupCount;
  set(kColour, static_cast<double>(kGroupColours[static_cast<size_t>(colour)]));
  preset.track_index = static_cast<int32_t>(number);
  std::string text;
  // Only a refusal by the writer is treated as fatal; any other return keeps the text as written.
  if (preset.SaveToXML(text) == PresetConverter::kWriterRefused)
    PresetConverter::ThrowWriterRefused("The \"LatencyGroup\" preset of latency group " +
                                        std::to_string(number));

  const int64_t id = presets.Allocate(number);
  AreaTable row = cx.writer["plugin_preset"];
  row["id"].value = Int(id);
  // The row's hash is computed from the final preset text.
  row["hash"].value = Text(GetContentHashString(text));
  row["ref_count"].value = Int(1);
  row["preset"].value = Text(text);

  // Only in-range groups record their name and preset id, which op 14 reads to set presets and
  // chainer names.
  if (number >= 0 && number < kLatencyGroupCount) {
    LatencyGroupInfo& info = Groups(cx.variables)[static_cast<size_t>(number)];
    info.name = name;
    info.preset_id = id;
  }
}

BlobControlEnd End(int32_t cluster_type, int32_t cluster_index, int32_t section_type,
                   int32_t assignment_type) {
  BlobControlEnd end;
  end.track_type = cluster_type;
  end.track_index = cluster_index;
  end.section_type = section_type;
  end.assignment_type = assignment_type;
  return end;
}

// A member's input channel points at latency-group chainer `group`.
AssignmentBlobRecord MemberRecord(int32_t group) {
  AssignmentBlobRecord record;
  record.source = End(-1, -1, -1, -1);
  // The member side points into latency-group chainer `group`, section 0, assignment type 2; its
  // source stays unset at -1.
  record.destination = End(kLatencyGroupsCluster, group, 0, 2);
  record.status = 2;
  return record;
}

// The group's chainer receives the input chainer of rack `rack`.
AssignmentBlobRecord InputRecord(int64_t rack) {
  AssignmentBlobRecord record;
  record.source = End(0, static_cast<int32_t>(rack), -1, -1);
  record.destination = End(-1, -1, 0, 2);
  record.status = 2;
  return record;
}

// Reads column 0 of row 0, so the query must return at least one row.
int64_t SingleInt(CpuCx& cx, const std::string& sql) {
  Statement select = cx.destination.CreateStatement(sql);
  select.Run();
  return AsInt(select.Get(0, 0));
}

// Op 14.
void OpApplyLatencyGroups(CpuCx& cx) {
  Blackboard& variables = cx.op_context.variables;
  const auto found = variables.find("latency_groups");
  if (found != variables.end()) {
    const LatencyGroups& groups = boost::any_cast<const LatencyGroups&>(found->second);
    // Each group with members takes two routes ids. The first is shared by all members, with a ref
    // count equal to their number; the second belongs to the group's chainer. If groups 0 and 3
    // have members, they take 1 and 2, then 3 and 4.
    int64_t routes_id = 1;
    for (int32_t j = 0; j < kLatencyGroupCount; ++j) {
      const LatencyGroupInfo& group = groups[static_cast<size_t>(j)];
      if (group.racks.empty()) continue;
      const auto [member_digest, member_routes] = BuildRoutesText({MemberRecord(j)}, {});
      InsertInternalRoutesRow(cx, routes_id, member_digest,
                              static_cast<int64_t>(group.racks.size()), member_routes);
      AssignmentRecords inputs;
      for (int64_t rack : group.racks) {
        // Op 9 gives a rack's chainer the rack's number as its id. Only the member's snapshot -1
        // row gets the member routes.
        cx.destination.ExecuteSQL("UPDATE snapshot_chainer SET internal_routes_id = " +
                                  std::to_string(routes_id) + " WHERE chainer_id = " +
                                  std::to_string(rack) + " AND snapshot_id = -1");
        inputs.push_back(InputRecord(rack));
      }
      const auto [input_digest, input_routes] = BuildRoutesText({}, inputs);
      InsertInternalRoutesRow(cx, routes_id + 1, input_digest, 1, input_routes);
      const int64_t chainer =
          SingleInt(cx, "SELECT id FROM chainer WHERE cluster_type = " +
                            std::to_string(kLatencyGroupsCluster) +
                            " AND cluster_type_index = " + std::to_string(j));
      // Unlike the members, every snapshot row of the group's chainer gets the input routes.
      cx.destination.ExecuteSQL("UPDATE snapshot_chainer SET internal_routes_id = " +
                                std::to_string(routes_id + 1) +
                                " WHERE chainer_id = " + std::to_string(chainer));
      routes_id += 2;
    }

    // A second pass covers every group that op 13 gave a preset, including groups without members.
    for (int32_t k = 0; k < kLatencyGroupCount; ++k) {
      const LatencyGroupInfo& group = groups[static_cast<size_t>(k)];
      if (group.preset_id == -1) continue;
      // Every snapshot_plugin row with snapshot_id -1 or above, on a plug of latency-group chainer
      // k, takes the group's preset.
      Statement rows = cx.destination.CreateStatement(
          "SELECT snapshot_plugin.id FROM snapshot_plugin JOIN plug ON plug_id = plug.id JOIN "
          "chainer ON plug.chainer_id = chainer.id WHERE cluster_type = " +
          std::to_string(kLatencyGroupsCluster) +
          " AND snapshot_id >= -1 AND cluster_type_index = " + std::to_string(k));
      rows.Run();
      for (size_t row = 0; row < rows.NumRows(); ++row)
        cx.destination.ExecuteSQL("UPDATE snapshot_plugin SET preset_id = " +
                                  std::to_string(group.preset_id) +
                                  " WHERE id = " + std::to_string(AsInt(rows.Get(row, 0))));
      // Unnamed groups keep the template's chainer name.
      if (group.name.empty()) continue;
      // %Q quotes the name as an SQL literal. The statement is formatted
      // whole: a cut one would fail the conversion for a long group name.
      std::unique_ptr<char, decltype(&sqlite3_free)> rename(
          sqlite3_mprintf("UPDATE chainer SET name = %Q WHERE chainer.id IN (SELECT "
                          "plug.chainer_id FROM snapshot_plugin JOIN   plug ON "
                          "snapshot_plugin.plug_id = plug.id   WHERE preset_id = %lld)",
                          group.name.c_str(), static_cast<long long>(group.preset_id)),
          &sqlite3_free);
      // sqlite3_mprintf returns null when it cannot allocate, and that is reported as an
      // allocation failure.
      if (!rename) throw std::bad_alloc();
      cx.destination.ExecuteSQL(rename.get());
    }
  }
  // This runs whether or not any group exists, so the next free preset id always follows the
  // highest written one.
  Statement largest = cx.destination.CreateStatement("SELECT MAX(id) FROM plugin_preset");
  largest.Run();
  // ConvertQuorraPresets takes its preset ids from here, advancing the value by 68 for each preset
  // it reads.
  variables["free_plugin_preset_id"] = Int(AsInt(largest.Get(0, 0)) + 1);
}

}  // namespace

// Ops 12 and 13 run once per source row; op 14 runs once over the whole destination.
KO_REGISTER_ROW_OP(12, OpCollectGroupMembers);
KO_REGISTER_ROW_OP(13, OpWriteGroupPresets);
KO_REGISTER_WHOLE_OP(14, OpApplyLatencyGroups);

}  // namespace TCPRD9i
