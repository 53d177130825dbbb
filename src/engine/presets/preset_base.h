// Preset objects of the built-in plug of a chainer: CPresetBase keeps the
// values as a list of parameter ids (chain presets and the parameter-based
// control-track forms), WCControlTrackPresetBase as a map from ControlId
// (the 3.2 and 3.3 control-track forms). A conversion pass loads the stored
// text into an object of the old form, copies it into one of the new form and
// saves that once per snapshot row. Results: 0 success, other values failure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/presets/control_id.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace XML {
class CXMLElement;
}
}  // namespace KO_UTIL_NS

namespace PresetConverter {

// Cluster types whose presets the passes convert.
constexpr int32_t kPresetTypeMuteGroup = 13;
constexpr int32_t kPresetTypeSpecialMuteGroup = 16;
constexpr int32_t kPresetTypeLatencyGroup = 21;

struct PresetParameter {
  int32_t id = 0;
  double value = -1.0;
  bool has_value = false;
};

// The "PresetHeader" texts, in the order ReadPresetHeader fills them.
struct PresetHeaderTexts {
  std::string plugin_name;
  std::string plugin_sub_comp;
  std::string plugin_version;
  std::string active_setup;
  std::string read_only;
};

template <typename Parameters>
struct BasicSetupData {
  std::string name;             // never filled by this system
  std::string parameters_type;  // "RealWorld" or "States"
  Parameters parameters;
  int32_t selected_slot = -1;
};
using SetupData = BasicSetupData<std::vector<PresetParameter>>;
using ControlSetupData = BasicSetupData<std::map<ControlId, double>>;

class CPresetBase {
 public:
  CPresetBase(int32_t preset_type, const std::vector<int32_t>& parameter_ids);
  virtual ~CPresetBase();

  virtual int LoadFromXML(const std::string& text) = 0;
  virtual int SaveToXML(std::string& text) = 0;
  virtual void SetDefaults() = 0;
  virtual void IndexParameters() {}

  // Empties texts and the cache, unsets every value (ids stay).
  void Reset();
  // Copies a preset of the same type (other types: nothing), every value
  // marked set, then applies this class's defaults; drops the cache.
  void CopyFrom(const CPresetBase& other);

  int32_t preset_type() const { return preset_type_; }

  int32_t track_index = -1;  // the chainer's cluster_type_index of the next save
  bool has_internal_assignments = false;
  PresetHeaderTexts header;
  std::string message_to_shell;
  bool reserved_flag = false;
  SetupData setup;
  bool cached = false;
  int32_t cached_track_index = -1;
  std::string cached_text;

 private:
  int32_t preset_type_;
};

class WCControlTrackPresetBase {
 public:
  explicit WCControlTrackPresetBase(int32_t preset_type);
  virtual ~WCControlTrackPresetBase();

  virtual int LoadFromXML(const std::string& text) = 0;
  virtual int SaveToXML(std::string& text) = 0;
  virtual void SetDefaults() {}
  virtual void IndexParameters() {}
  virtual const char* Name() const = 0;

  void Reset();
  // Same type only: control map copied entry for entry, then SetDefaults.
  void CopyFrom(const WCControlTrackPresetBase& other);

  int32_t preset_type() const { return preset_type_; }

  int32_t track_index = -1;
  bool has_internal_assignments = false;
  PresetHeaderTexts header;
  std::string message_to_shell;
  bool reserved_flag = false;
  ControlSetupData setup;
  bool cached = false;
  int32_t cached_track_index = -1;
  std::string cached_text;

 private:
  int32_t preset_type_;
};

// Copies the texts of the "PresetHeader" children into the five texts by
// name; other children are ignored, a later child overwrites an earlier one.
void ReadPresetHeader(std::string& plugin_name, std::string& plugin_sub_comp, std::string& plugin_version,
                      std::string& active_setup, std::string& read_only,
                      const KO_UTIL_NS::XML::CXMLElement& preset_header);

// Reads a "Parameters" element into the setup. Fill mode (discover false)
// sets the listed ids from their token positions; discover mode appends one
// parameter per token. False only for a "Type" other than RealWorld/States.
bool ReadPresetParameters(SetupData& setup, const KO_UTIL_NS::XML::CXMLElement& parameters, bool discover);

}  // namespace PresetConverter
