// The table passes of step 3.1 that are more than a list of statements:
// chainer-parameter descriptors, snapshot renumbering, config_info and the
// surface_data column rename.
#pragma once

#include <sqlite3.h>

namespace step_3_1 {

// Replaces the 2.18 descriptor rows of scope_chainer_param and
// recall_safe_chainer_param by the 3.1 set (up) or the reverse (down).
void ConvertChainerParams(sqlite3* db, bool upgrade);

// Removes the rows of the one descriptor 3.1 has and 2.18 does not.
void DeleteChainerParams_3_1_Only(sqlite3* db);

// Non-negative snapshot numbers become 0, 1, 2, ... in their old order; the
// recalled snapshot follows its snapshot.
void RenumberSnapshots(sqlite3* db);

// Rebuilds config_info with the 22 track counts of a 16-, 32- or 64-channel
// console; any other channel count leaves it as it is.
void RebuildConfigInfo(sqlite3* db);

// Renames surface_data's fourth column strip_id to mapper_id.
void ConvertSurfaceData(sqlite3* db);

}  // namespace step_3_1
