// Ops 1 to 6 and 8: the rack session's devices, their channel counts, I/O
// module chunks, clock master, sample rate and network buffer size. Several
// of them update rows the mixer template already holds.
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/ops/device_assign_cx.h"
#include "rack_import/ops/op_values.h"

#include <map>
#include <stdexcept>
#include <string>

namespace TCPRD9i {

namespace {

constexpr int64_t kRackTssGender = 2;
constexpr int64_t kMixerTssGender = 3;
constexpr int64_t kInternalClock = 2;
constexpr int64_t kDefaultSampleRate = 44100;
constexpr int64_t kRackSchemaDefaultRate = 44;
constexpr int64_t kDefaultNetworkBufferSize = 40;

DeviceAssignCx& DeviceAssigns(Blackboard& variables) {
  boost::any& value = variables["device_assign_cx"];
  if (value.empty()) value = DeviceAssignCx();
  return boost::any_cast<DeviceAssignCx&>(value);
}

// Op 1. Devices come ordered by gender, then assign, so I/O boxes take the
// first mixer assigns and DAW hosts continue the count.
void OpCopyDevices(OpCx& cx) {
  AreaTable source = cx.reader["device"];
  const int64_t assign = AsInt(source["assign"].value);
  if (assign < 0) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  IdMap& devices = cx.id_maps["device"];
  // The first converted device keeps its id; later ones follow it.
  if (devices.Forward().empty()) devices.Set(cx.row_id, cx.row_id);
  cx.CopyRowAndMapKey();

  const int64_t gender = AsInt(source["device_gender"].value);
  DeviceAssignCx& assigns = DeviceAssigns(cx.variables);
  int64_t new_assign = assign;
  if (gender != kRackTssGender) new_assign = assigns.next_assign++;
  assigns.assign_of[{gender, assign}] = new_assign;

  AreaTable target = cx.writer["device"];
  target["assign"].value = Int(new_assign);
  target["io_bank"].value = Int(0);
  if (gender == kRackTssGender) target["device_gender"].value = Int(kMixerTssGender);
  target["max_in_channel_count"].value = Int(0);
  target["max_out_channel_count"].value = Int(0);
  target["is_exclusive"].value = Int(1);
  target["owner_uuid"].value = Text("");
  target["ownership_state"].value = Int(0);
  target["is_orphan"].value = Int(0);
  target["is_share_preamp"].value = Int(1);
}

// The largest channel count of one channel type per I/O box, written to the
// converted device; boxes of dropped devices are skipped.
void UpdateMaxChannelCounts(CpuCx& cx, int64_t channel_type) {
  Statement select = cx.source.CreateStatement(
      "SELECT id, MAX(channel_count) FROM device_iobox_channel_count WHERE channel_type = " +
      std::to_string(channel_type) + " GROUP BY id");
  select.Run();
  const IdMap& devices = cx.op_context.id_maps["device"];
  const char* column = channel_type == 0 ? "max_in_channel_count = " : "max_out_channel_count = ";
  for (size_t row = 0; row < select.NumRows(); ++row) {
    const int64_t id = AsInt(select.Get(row, 0));
    const int64_t count = AsInt(select.Get(row, 1));
    if (!devices.Contains(id)) continue;
    cx.destination.ExecuteSQL(std::string("UPDATE device SET ") + column + std::to_string(count) +
                              " WHERE id = " + std::to_string(devices.At(id)));
  }
}

// Op 2.
void OpMaxChannelCounts(CpuCx& cx) {
  UpdateMaxChannelCounts(cx, 0);
  UpdateMaxChannelCounts(cx, 1);
}

// Ops 3 and 4: the kind-specific row of a converted device takes its new id.
void CopyDeviceDetails(OpCx& cx) {
  const IdMap& devices = cx.id_maps["device"];
  if (!devices.Contains(cx.row_id)) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  cx.CopyRowAndMapKey();
  cx.writer[cx.writer.Areas().front().table]["id"].value = Int(devices.At(cx.row_id));
}

// Op 3.
void OpCopyIoBoxes(OpCx& cx) {
  CopyDeviceDetails(cx);
  if (cx.flags & OpCx::kDropRow) return;
  AreaTable target = cx.writer["device_iobox"];
  target["emulation_mode"].value = Int(0);
  target["midi_capable"].value = Int(0);
  target["assigned_to_midi"].value = Int(0);
}

// Op 4.
void OpCopyDawHosts(OpCx& cx) { CopyDeviceDetails(cx); }

// Op 5. Every kept chunk is written as row 1, so the one with the highest
// assign remains; the template's row -1 is left alone.
void OpCopyIomChunks(OpCx& cx) {
  if (AsInt(cx.reader["last_assigned_iom_chunks"]["vendor_id"].value) == -1) {
    cx.flags |= OpCx::kDropRow;
    return;
  }
  cx.id_maps["last_assigned_iom_chunks"].Set(cx.row_id, 1);
  cx.CopyRowAndMapKey();
  cx.writer["iom_chunks"]["ref_count"].value = Int(1);
}

// Op 6: updates the template's clock master row 0.
void OpCopyClockMaster(OpCx& cx) {
  AreaTable target = cx.writer["clock_source_master"];
  target["id"].value = Int(0);
  target["clock_type"].value = Int(kInternalClock);
  target["mac"].value = cx.reader["info"]["soe_master_mac"].value;
}

// The mixer holds only the rates its table lists; any other would fail the
// settings row's foreign key without saying which rate.
void CheckSampleRate(CpuCx& cx, int64_t rate) {
  Statement listed = cx.destination.CreateStatement("SELECT id FROM sample_rates ORDER BY id");
  listed.Run();
  std::string rates;
  for (size_t row = 0; row < listed.NumRows(); ++row) {
    if (AsInt(listed.Get(row, 0)) == rate) return;
    rates += (row ? ", " : "") + std::to_string(AsInt(listed.Get(row, 0)));
  }
  throw std::runtime_error("TCPRD9i::OpSuperCopyBSSR() - the rack session's sample rate is " + std::to_string(rate) +
                           " Hz, which a mixer session cannot use; it holds " + rates + " Hz");
}

// Op 8.
void OpSuperCopyBSSR(CpuCx& cx) {
  OpCx& ocx = cx.op_context;
  Statement select = cx.source.CreateStatement("SELECT sampling_rate, network_buffer_size FROM info");
  select.Run();
  int64_t rate = AsInt(select.Get(0, 0));
  int64_t buffer_size = AsInt(select.Get(0, 1));
  // 44 is the rack schema's own default: a session that never set its rate.
  if (rate == 0 || rate == kRackSchemaDefaultRate) {
    ocx.notes.emplace_back(__FILE__, 376, "TCPRD9i::OpSuperCopyBSSR", 0,
                           "The session had unspecified sample rate, 44100 will be used");
    ocx.flags |= OpCx::kHasNote;
    rate = kDefaultSampleRate;
  }
  if (buffer_size == 0) {
    ocx.notes.emplace_back(
        __FILE__, 381, "TCPRD9i::OpSuperCopyBSSR", 0,
        "The session had unspecified network processing buffer size, 40 samples will be used");
    ocx.flags |= OpCx::kHasNote;
    buffer_size = kDefaultNetworkBufferSize;
  }
  CheckSampleRate(cx, rate);
  cx.destination.ExecuteSQL("UPDATE mixer_settings SET sample_rate = " + std::to_string(rate) +
                            ", user_sample_rate = " + std::to_string(rate) +
                            ", processing_buffer_size = " + std::to_string(buffer_size));
  ocx.variables["sample_rate"] = Int(rate);
}

}  // namespace

KO_REGISTER_ROW_OP(1, OpCopyDevices);
KO_REGISTER_WHOLE_OP(2, OpMaxChannelCounts);
KO_REGISTER_ROW_OP(3, OpCopyIoBoxes);
KO_REGISTER_ROW_OP(4, OpCopyDawHosts);
KO_REGISTER_ROW_OP(5, OpCopyIomChunks);
KO_REGISTER_ROW_OP(6, OpCopyClockMaster);
KO_REGISTER_WHOLE_OP(8, OpSuperCopyBSSR);

}  // namespace TCPRD9i
