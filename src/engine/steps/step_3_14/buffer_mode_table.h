// Buffer modes of the audio-network server device per sample rate, used by
// step 3.14 to translate between the old processing buffer size (samples)
// and the server's buffer mode.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace CONV_3_14 {

struct BufferModeRow {
  int32_t mode;
  int32_t factor;
  int32_t multiplier;
  int32_t addend;

  // Buffer size in samples.
  int32_t BufferSize() const { return factor * multiplier + addend; }
};

// Sample rate -> its six rows in mode order. Built when the library loads.
typedef std::map<int32_t, std::vector<BufferModeRow>> BufferModeTable;
const BufferModeTable& GetBufferModeTable();

// The rows of one sample rate; a rate missing from the table throws
// std::out_of_range.
const std::vector<BufferModeRow>& BufferModesForRate(int32_t sample_rate);

// The user's rate when the session prefers it (preference 1) and it lies in
// 44100..96000; 48000 otherwise.
int32_t EffectiveSampleRate(int32_t sample_rate_preference, int32_t user_sample_rate);

}  // namespace CONV_3_14
