// The two steps between the majors: 1.3 -> 2.12 and 2.12 -> 1.3. Each
// rebuilds the session's own tables around the routes conversion, which
// lives with the 2.5 -> 2.6 step; the parts on either side of it are named
// here so that each can be run on its own.
#pragma once

#include "legacy/conversion_context.h"

namespace gimbal {

void Upgrade_1_3_to_2_12(ConversionContext& context);
void Downgrade_2_12_to_1_3(ConversionContext& context);

// Upgrade_1_3_to_2_12: before, move_routes_to_internal_routes, after.
void upgrade_1_3_before_routes(ConversionContext& context);
void upgrade_1_3_after_routes(ConversionContext& context);

// Downgrade_2_12_to_1_3: before, restore_routes_from_internal_routes, after.
void downgrade_2_12_before_routes(ConversionContext& context);
void downgrade_2_12_after_routes(ConversionContext& context);

}  // namespace gimbal
