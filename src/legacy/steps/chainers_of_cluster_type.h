// Removal of the chainers of a cluster type a downgrade drops.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace gimbal {

// Deletes the chainers of `cluster_type` with their plug-ins and the
// plug-ins' snapshot states. Foreign keys are off in the steps, so nothing
// cascades; tables of other chainer rows are the caller's.
void delete_chainers_of_cluster_type(sqlite3* db, int32_t cluster_type);

}  // namespace gimbal
