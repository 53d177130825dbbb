// The legacy step table: 26 schema steps between 1.3, 2.0 and 2.18, in
// registration order. A step body makes itself known from its own file with
// KO_LEGACY_STEP; register_conversion_steps puts into a call's table only the
// entries whose body exists, so a walk that needs a missing one fails rather
// than pretends.
#pragma once

#include <array>

#include "legacy/conversion_context.h"

namespace gimbal {

using StepBody = void (*)(ConversionContext&);

struct StepEntry {
  ConversionStepKey key;
  const char* name;
};

inline constexpr std::size_t kLegacyStepCount = 26;

// The fixed table, in registration order.
const std::array<StepEntry, kLegacyStepCount>& legacy_step_entries();

// Records the body of the entry named `name` (null removes it); false, and
// nothing recorded, when no entry has that name. Called from static
// initialisers.
bool register_step_body(const char* name, StepBody body);
// The body recorded for the entry named `name`, null when there is none.
StepBody registered_step_body(const char* name);

// Fills context.steps with every entry that has a body, replacing what it held.
void register_conversion_steps(ConversionContext& context);

}  // namespace gimbal

// In a step's .cpp, after its definition: KO_LEGACY_STEP(Upgrade_2_0_to_2_1);
#define KO_LEGACY_STEP(fn)                                          \
  [[maybe_unused]] static const bool ko_legacy_step_registered_##fn = \
      ::gimbal::register_step_body(#fn, &fn)
