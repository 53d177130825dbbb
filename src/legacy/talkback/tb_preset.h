// The talk-back (TB) preset of schemas 2.17 and 2.18: one on/off state per
// destination the talk-back chainer can feed, addressed by parameter id.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/steps/stored_assignments.h"

namespace gimbal {
namespace talkback {

// Track type of a talk-back chainer.
inline constexpr int32_t kTalkBackTrackType = 8;

// The preset a TB chainer starts with: every destination off but Main.
const std::string& DefaultTBPreset();

// Parameter id of a destination track; false for a track type that has none.
// The index is added unchecked (Group index 8 reads back as Matrix 0).
bool ParameterIdOfTrack(const mixer_session::WSSesTrackID& track, int32_t& id);
// Destination track of a parameter id; false when the id names none.
bool TrackOfParameterId(int32_t id, mixer_session::WSSesTrackID& track);

}  // namespace talkback
}  // namespace gimbal
