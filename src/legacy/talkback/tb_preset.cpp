/*
 * Maps destination tracks to TB preset parameter ids and back, and builds the default preset text
 * once. Aux tracks start at id 248, Groups at 380 and Matrices at 388, while Main, Center and Mono
 * have single ids 396 to 398. TrackOfParameterId undoes the offsets and gives index 0 for the
 * single ids.
 */
#include "legacy/talkback/tb_preset.h"

namespace gimbal {
namespace talkback {
namespace {

// Track types of the destinations and where their parameter ids start.
constexpr int32_t kGroup = 1, kAux = 2, kMain = 3, kCenter = 4, kMono = 5, kMatrix = 6;
constexpr int32_t kAuxFirst = 248, kAuxLast = 264;
constexpr int32_t kGroupFirst = 380, kGroupLast = 387;
constexpr int32_t kMatrixFirst = 388, kMatrixLast = 395;
constexpr int32_t kMainId = 396, kCenterId = 397, kMonoId = 398;

std::string BuildDefault() {
  std::string text = "<TB_Presets>\n<TB_Preset ID=\"0\">\n";
  auto param = [&text](int32_t id) {
    text += "<Param ID=\"" + std::to_string(id) + "\" State=\"" + (id == kMainId ? "1" : "0") +
            "\"/>\n";
  };
  // Preset 0 lists ids 248 to 263, then 380 to 398. Each has State 0 except Main's 396, and
  // presets 1 to 7 stay empty elements.
  for (int32_t id = 248; id <= 263; ++id) param(id);
  for (int32_t id = 380; id <= 398; ++id) param(id);
  text += "</TB_Preset>\n";
  for (int i = 1; i <= 7; ++i) text += "<TB_Preset ID=\"" + std::to_string(i) + "\"/>\n";
  text += "</TB_Presets>";
  return text;
}

}  // namespace

const std::string& DefaultTBPreset() {
  // Built on first use and returned by reference from then on.
  static const std::string text = BuildDefault();
  return text;
}

bool ParameterIdOfTrack(const mixer_session::WSSesTrackID& track, int32_t& id) {
  switch (track.track_type) {
    case kGroup: id = kGroupFirst + track.track_index; return true;
    // Aux 3 gives 248 + 3 = 251, and TrackOfParameterId(251) gives Aux 3 back.
    case kAux: id = kAuxFirst + track.track_index; return true;
    case kMain: id = kMainId + track.track_index; return true;
    case kCenter: id = kCenterId + track.track_index; return true;
    case kMono: id = kMonoId + track.track_index; return true;
    case kMatrix: id = kMatrixFirst + track.track_index; return true;
    default: return false;
  }
}

bool TrackOfParameterId(int32_t id, mixer_session::WSSesTrackID& track) {
  if (id >= kAuxFirst && id <= kAuxLast) track = {kAux, id - kAuxFirst};
  else if (id >= kGroupFirst && id <= kGroupLast) track = {kGroup, id - kGroupFirst};
  else if (id >= kMatrixFirst && id <= kMatrixLast) track = {kMatrix, id - kMatrixFirst};
  else if (id == kMainId) track = {kMain, 0};
  else if (id == kCenterId) track = {kCenter, 0};
  else if (id == kMonoId) track = {kMono, 0};
  else return false;
  return true;
}

}  // namespace talkback
}  // namespace gimbal
