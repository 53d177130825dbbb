// Control-track presets that keep their values as a parameter list:
//  - WCControlTrackPreset_3_1: the 3.1 form (464-byte value records, console
//    table), paired with the 2.18 chain preset by step 3.1;
//  - WCControlTrackPresetOrca_3_2: the console 3.2 form (460-byte records,
//    console table), paired with the 3.1 form by step 3.2;
//  - WCControlTrackPreset_3_2: the 3.2 form through the 3.2 table, and
//    WCControlTrackPresetTC_3_2 on it, the latency-group preset the rack
//    import fills (parameters 25, 597, 598, 599, 601, found by id).
// LoadFromXML: 0, kPresetTreeInvalid, or -1. SaveToXML: 0,
// kSomeThingNotInitailzed without a track index, -1 for a parameter without
// a control (text left empty).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/presets/preset_base.h"

namespace PresetConverter {

class WCControlTrackPreset_3_1 : public CPresetBase {
 public:
  explicit WCControlTrackPreset_3_1(int32_t preset_type);
  int LoadFromXML(const std::string& text) override;
  int SaveToXML(std::string& text) override;
  void SetDefaults() override {}
  // "MuteGroup" for type 13, else "[UNKNOWN]".
  virtual const char* Name() const;
};

class WCControlTrackPresetOrca_3_2 : public CPresetBase {
 public:
  explicit WCControlTrackPresetOrca_3_2(int32_t preset_type);
  int LoadFromXML(const std::string& text) override;
  int SaveToXML(std::string& text) override;
  void SetDefaults() override {}
  virtual const char* Name() const;
};

class WCControlTrackPreset_3_2 : public CPresetBase {
 public:
  WCControlTrackPreset_3_2(int32_t preset_type, const std::vector<int32_t>& parameter_ids);
  int LoadFromXML(const std::string& text) override;
  int SaveToXML(std::string& text) override;
  void SetDefaults() override {}
  virtual const char* Name() const;
};

class WCControlTrackPresetTC_3_2 : public WCControlTrackPreset_3_2 {
 public:
  explicit WCControlTrackPresetTC_3_2(int32_t preset_type);
  ~WCControlTrackPresetTC_3_2() override;
  // Maps each parameter id to its position in the list.
  void IndexParameters() override;
  // "LatencyGroup" for type 21.
  const char* Name() const override;
  // The parameter of that id, found through the index built by the last load.
  // Throws std::out_of_range for an id not indexed or a stale position.
  PresetParameter& Parameter(int32_t parameter_id);

 private:
  std::map<int32_t, int32_t> positions_;
};

}  // namespace PresetConverter
