// The two walks over the step table that the driver takes when no single
// step leads from the session's version to the target. Each runs the steps
// it finds on the context and says whether the target was reached.
#pragma once

#include "legacy/conversion_context.h"

namespace gimbal {

// The direct step from the current version to the target when the table has
// it; otherwise the walk that the versions call for (majors compared first,
// then minors: 2.0 to 1.3 takes the upgrade walk, which finds nothing).
// False for equal versions. Runs inside the caller's transaction.
bool run_direct_step_or_walk(ConversionContext& context);

// Probes (position, target major, k) for k from current minor + 1 up to the
// target minor, skipping misses; true when the last probe (k = target minor)
// ran a step, which always lands on the target.
bool walk_upgrade_steps(ConversionContext& context);

// Greedy descent: for J from the current major down to 1 and, within each J,
// k from the current minor - 1 down to 0, probes (position, J, k); true as
// soon as a step lands on the target.
bool walk_downgrade_steps(ConversionContext& context);

}  // namespace gimbal
