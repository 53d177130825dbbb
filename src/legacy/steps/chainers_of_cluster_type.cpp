/*
 * Deletes a cluster type's chainers and the rows that hang off them, with three statements run in
 * order through exec_with_int.
 */
#include "legacy/steps/chainers_of_cluster_type.h"

#include "legacy/statement_functions.h"

namespace gimbal {

namespace {
// Dependents first: each statement still finds its chainers.
const char* const kDeleteChainersOfClusterType[] = {
    "DELETE FROM snapshot_plugin WHERE plug_id IN (SELECT id FROM plug WHERE chainer_id IN "
    "(SELECT id FROM chainer WHERE cluster_type = ?1))",
    "DELETE FROM plug WHERE chainer_id IN (SELECT id FROM chainer WHERE cluster_type = ?1)",
    "DELETE FROM chainer WHERE cluster_type = ?1",
};
}  // namespace

void delete_chainers_of_cluster_type(sqlite3* db, int32_t cluster_type) {
  // Statements run separately; a failure in a later one throws after the earlier deletes have run.
  for (const char* sql : kDeleteChainersOfClusterType) exec_with_int(db, sql, cluster_type);
}

}  // namespace gimbal
