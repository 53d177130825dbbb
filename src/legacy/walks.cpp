#include "legacy/walks.h"

#include <algorithm>
#include <cstdint>

namespace gimbal {
namespace {

// Probes outside the range of "to" parts in the table cannot hit, so the
// walks skip them instead of counting through a huge caller-supplied range;
// the result is the same, as a miss never ends a walk with success.
int64_t LargestToMinor(const StepTable& steps) {
  int64_t m = -1;
  for (const auto& s : steps) m = std::max<int64_t>(m, s.first.to_minor);
  return m;
}

int64_t SmallestToMinor(const StepTable& steps) {
  int64_t m = 0;
  for (const auto& s : steps) m = std::min<int64_t>(m, s.first.to_minor);
  return m;
}

int64_t LargestToMajor(const StepTable& steps) {
  int64_t m = -1;
  for (const auto& s : steps) m = std::max<int64_t>(m, s.first.to_major);
  return m;
}

const StepFunction* Find(const StepTable& steps, int32_t from_major, int32_t from_minor,
                         int64_t to_major, int64_t to_minor) {
  auto it = steps.find(ConversionStepKey{from_major, from_minor, static_cast<int32_t>(to_major),
                                         static_cast<int32_t>(to_minor)});
  return it == steps.end() ? nullptr : &it->second;
}

}  // namespace

bool run_direct_step_or_walk(ConversionContext& cx) {
  auto direct = cx.steps.find(
      ConversionStepKey{cx.current_major, cx.current_minor, cx.target_major, cx.target_minor});
  if (direct != cx.steps.end()) {
    direct->second(cx);
    return true;
  }
  if (cx.current_major < cx.target_major) return walk_upgrade_steps(cx);
  if (cx.current_minor < cx.target_minor) return walk_upgrade_steps(cx);
  if (cx.current_major > cx.target_major) return walk_downgrade_steps(cx);
  if (cx.current_minor > cx.target_minor) return walk_downgrade_steps(cx);
  return false;
}

bool walk_upgrade_steps(ConversionContext& context) {
  int32_t major = context.current_major;
  int32_t minor = context.current_minor;
  const int64_t target_minor = context.target_minor;
  int64_t k = static_cast<int64_t>(context.current_minor) + 1;
  if (k > target_minor) return false;
  const int64_t last_useful = std::min(target_minor, LargestToMinor(context.steps));
  bool hit = false;
  for (k = std::max(k, SmallestToMinor(context.steps)); k <= last_useful; ++k) {
    const StepFunction* step = Find(context.steps, major, minor, context.target_major, k);
    hit = step != nullptr;
    if (hit) {
      (*step)(context);
      major = context.target_major;
      minor = static_cast<int32_t>(k);
    }
  }
  // A target minor beyond the table means the last probe missed.
  return hit && last_useful == target_minor;
}

bool walk_downgrade_steps(ConversionContext& context) {
  if (context.current_major <= 0) return false;
  int32_t major = context.current_major;
  int32_t minor = context.current_minor;
  // Until a step runs the position is the current version, which differs
  // from the target (equal versions never walk), so skipped probes could not
  // have ended the walk either.
  const int64_t top_j = std::min<int64_t>(context.current_major, LargestToMajor(context.steps));
  const int64_t top_k =
      std::min<int64_t>(static_cast<int64_t>(context.current_minor) - 1, LargestToMinor(context.steps));
  for (int64_t j = top_j; j >= 1; --j) {
    for (int64_t k = top_k; k >= 0; --k) {
      const StepFunction* step = Find(context.steps, major, minor, j, k);
      if (step) {
        (*step)(context);
        major = static_cast<int32_t>(j);
        minor = static_cast<int32_t>(k);
      }
      if (major == context.target_major && minor == context.target_minor) return step != nullptr;
    }
  }
  return false;
}

}  // namespace gimbal
