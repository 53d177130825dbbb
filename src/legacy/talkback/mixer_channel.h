// Chainer records the talk-back upgrade reads channels into. Only the
// channel's track and routes text are ever filled here; the rest of the
// record keeps its initial values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/steps/stored_assignments.h"

namespace mixer_session {

struct WSChainerPlugin {
  int32_t slot = 0;
  std::string name, sub_component, version;
  bool active = false, bypassed = false, read_only = false;
  int32_t preset_id = 0;
  bool side_chain = false, recall_safe = false;
  int32_t latency = 0;
  std::string preset_name, preset_text;
  std::array<uint8_t, 8> state{};
  std::array<int32_t, 8> parameters{};
};

class WSChainer {
 public:
  virtual ~WSChainer() = default;
  // Empties the texts but the fourth, and removes every plug-in.
  virtual void Clear() {
    name.clear();
    short_name.clear();
    color.clear();
    preset_name.clear();
    plugins.clear();
  }

  std::string name, short_name, color, description, preset_name;
  std::vector<WSChainerPlugin> plugins;
};

class WSMixerChannel : public WSChainer {
 public:
  ~WSMixerChannel() override = default;

  WSSesTrackID track{-1, -1};
  int32_t group_index = -1;
  std::string label;
  std::string routes;
  int32_t snapshot_id = -1;
  std::string comment;
};

}  // namespace mixer_session
