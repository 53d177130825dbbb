#include "engine/steps/step_3_14/buffer_mode_table.h"

#include <stdexcept>

namespace CONV_3_14 {
namespace {

constexpr int32_t kUserSampleRatePreference = 1;
constexpr int32_t kLowestUserSampleRate = 44100;
constexpr int32_t kHighestUserSampleRate = 96000;
constexpr int32_t kDefaultSampleRate = 48000;

// Single and double rates share one list each; the double rates start one
// factor higher, so a mode gives the same buffer time at either rate.
const std::vector<BufferModeRow> kSingleRateModes = {
    {0, 8, 5, 0}, {1, 8, 7, 0}, {2, 16, 5, 0}, {3, 16, 7, 0}, {4, 32, 5, 0}, {5, 32, 7, 0}};
const std::vector<BufferModeRow> kDoubleRateModes = {
    {0, 16, 5, 0}, {1, 16, 7, 0}, {2, 32, 5, 0}, {3, 32, 7, 0}, {4, 32, 10, 0}, {5, 32, 14, 0}};

const BufferModeTable kBufferModeTable = {
    {44100, kSingleRateModes},
    {48000, kSingleRateModes},
    {88200, kDoubleRateModes},
    {96000, kDoubleRateModes},
};

}  // namespace

const BufferModeTable& GetBufferModeTable() { return kBufferModeTable; }

const std::vector<BufferModeRow>& BufferModesForRate(int32_t sample_rate) {
  const auto found = kBufferModeTable.find(sample_rate);
  if (found == kBufferModeTable.end()) throw std::out_of_range("invalid map<K, T> key");
  return found->second;
}

int32_t EffectiveSampleRate(int32_t sample_rate_preference, int32_t user_sample_rate) {
  if (sample_rate_preference == kUserSampleRatePreference &&
      user_sample_rate >= kLowestUserSampleRate && user_sample_rate <= kHighestUserSampleRate) {
    return user_sample_rate;
  }
  return kDefaultSampleRate;
}

}  // namespace CONV_3_14
