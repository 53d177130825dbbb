// Plain records of snapshots, groups, connections, the automixer window and
// plug-in shell installations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rack_session/records/chain_records.h"

namespace tc_session {

struct WSTCSnapshot {
  int32_t number = 0;
  std::string name;
  std::string note;
  int32_t tempo = -1;
  std::string extra;  // carried for the caller; no operation fills or reads it
};

// The snapshot being read or written with its rack states.
struct SnapShotData {
  std::string name;
  int32_t number = -1;
  std::string note;
  int32_t tempo = -1;
  std::vector<WSTCChainer> racks;

  void reset() { *this = SnapShotData(); }
};

struct HotSnapshotInfo {
  int32_t hot_number = 0;
  int32_t snapshot_number = 0;
};

// Working record of the recall and paste algorithms.
struct SnapshotPluginState {
  int32_t plug_id = -1;
  bool bypass = false;
  bool mute = false;
  int32_t preset_id = -1;
  int32_t setup_type_id = -1;
  int32_t slot = -2;
  int32_t rack_number = 0;
  int32_t hot_plugin = -1;
};

struct GroupInfo {
  int32_t number = 0;
  std::string name;
  int32_t latency_type = 0;
  int32_t latency_value_unit = 0;
  int32_t latency_value_x10 = 0;
};

struct Connection {
  int32_t id = 0;
  bool on_off = false;
  int32_t src_device_gender = 0;
  int32_t src_assign_index = 0;
  int32_t src_from_channel = 0;
  int32_t src_to_channel = 0;
  int32_t dst_device_gender = 0;
  int32_t dst_assign_index = 0;
  int32_t dst_from_channel = 0;
  int32_t dst_to_channel = 0;
};

struct QuorraInfo {
  std::string name;
  bool enabled = false;
  int32_t top = 0;
  int32_t left = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string preset;
};

struct VantorInfo {
  std::string path;
  std::string description;
  std::string version;
  std::string plugins_folder_path;
  bool selected = false;
  std::string vendor_name;
};

}  // namespace tc_session
