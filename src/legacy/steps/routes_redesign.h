// Routes redesign, 2.5 -> 2.6: the routes between chainers leave table
// routes and become one stored assignment text per chainer in
// internal_routes (keyed by routes_digest, shared between equal texts,
// counted by triggers on snapshot_chainer). Only routes from the physical
// inputs (cluster type 10) and to the physical outputs (11) stay in routes.
#pragma once

#include "legacy/conversion_context.h"

namespace gimbal {

// The 2.5 -> 2.6 step: rebuilds the existing snapshot_chainer around the
// new table; a route between two chainers is stored in both chainers' texts.
void Upgrade_2_5_to_2_6(ConversionContext& context);

// The same move as the last action of 1.3 -> 2.12, where snapshot_chainer
// does not exist yet (one row per snapshot and chainer); a route is stored
// only in its source chainer's text.
void move_routes_to_internal_routes(ConversionContext& context);

// The reverse, as the last action of 2.12 -> 1.3: the live snapshot's texts
// become routes rows again (each from the chainer at its source), the
// chainers take their live names, and snapshot_chainer is dropped.
void restore_routes_from_internal_routes(ConversionContext& context);

}  // namespace gimbal
