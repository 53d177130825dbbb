// Plain records of racks (plug-in chains) and their plug-in slots, exchanged
// between the rack database, its operations and the chain-preset readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tc_session {

// Hot plug-ins a mixer session holds: numbers 1 to kHotPluginCount, and -1
// for a plug that is none of them.
constexpr int32_t kHotPluginCount = 12;
bool IsHotPluginNumber(int64_t number);
// "<owner> has the hot plug-in number N; ..." for a number IsHotPluginNumber
// refuses, with the numbers the session holds.
std::string HotPluginNumberRefusal(const std::string& owner, int64_t number);

// One plug-in slot of a chain.
struct WSPlug {
  int32_t slot = -1;
  std::string plugin_name;
  std::string plugin_id;  // four-character code
  bool disabled = false;
  bool side_chain = false;
  bool recall_safe = false;
  int32_t hot_plugin = -1;
  bool bypass = false;
  bool mute = false;
  int32_t setup_type_id = 0;  // 0 setup A, 1 setup B
  std::string preset;         // the plug-in's own preset
  std::string vendor_name;
  bool docked = true;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A chain: its preset chunk without the slot elements, the chain plug-in's
// own name, and the slots.
struct WSChainer {
  virtual ~WSChainer() = default;
  // Empties name, preset and plugs; plugin_name stays.
  virtual void clear();

  std::string name;
  std::string preset;
  std::string plugin_name;
  std::vector<WSPlug> plugs;
};

// A rack of the session.
struct WSTCChainer : WSChainer {
  int32_t number = -1;
  int32_t rack_access_id = -1;
  int32_t group_number = -1;
  int32_t mode = 2;
  int32_t in_channel = -1;
  int32_t out_channel = -1;
  int32_t side_chain_channel = -1;
  bool active = false;
  bool recall_safe = false;
  int32_t monitor_channel = -1;
  bool bypass = false;
  bool mute = false;
  int32_t side_chain_type = -1;
  int32_t num_inputs = 0;
  int32_t num_outputs = 0;
  int32_t input_stem_format = 0;
  int32_t output_stem_format = 0;
};

struct WSTCChainerAssignments {
  int32_t number = 0;
  int32_t in_channel = 0;
  int32_t out_channel = 0;
};

}  // namespace tc_session
