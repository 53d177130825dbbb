// Queries both group converters of step 3.12 share.
#pragma once

#include <cstdint>
#include <vector>

#include "common/sql_utils.h"
#include "engine/steps/step_3_12/group_objects.h"

namespace CONV_3_12 {

// "SELECT obj_type, obj_index, name FROM object WHERE id=:_id"; false when
// there is no such object. A NULL name reads as empty.
bool ReadObject(sqlite3* db, int32_t obj_id, CONV::SObject& object);

// First column of every row, in query order.
std::vector<int32_t> SelectIds(sqlite3* db, const std::string& sql);

// num_tracks of the config row of a cluster type; false without a row.
bool SelectCount(sqlite3* db, const char* sql, int32_t& count);

// The chainer row of a group object going down: no inputs or outputs.
void InsertGroupChainer(sqlite3* db, int32_t obj_id);
// The group chainer's empty plug (slot -1); its rowid.
int64_t InsertGroupPlug(sqlite3* db, int32_t obj_id);

// Inside the cascading delete of the chainers of a group type, before it:
// deletes their snapshot_chainer rows and their plugs' snapshot_plugin rows,
// one statement per table where the cascade goes through the table once per
// chainer or plug.
void DeleteGroupStatesFirst(sqlite3* db, const char* cluster_type_name);

}  // namespace CONV_3_12
