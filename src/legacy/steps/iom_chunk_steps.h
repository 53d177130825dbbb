// The IO-module chunk tables of schema 2.11: last_assigned_iom_chunks turned
// into reference-counted iom_chunks plus per-snapshot snapshot_iom slots, and
// back. The 1.3 <-> 2.12 steps run the same conversions as their last action.
#pragma once

#include "legacy/conversion_context.h"

namespace gimbal {

void Upgrade_2_10_to_2_11(ConversionContext& context);

// Rebuilds last_assigned_iom_chunks from the slots of the snapshot numbered
// -1 and drops iom_chunks and snapshot_iom.
void restore_last_assigned_iom_chunks(ConversionContext& context);

}  // namespace gimbal
