/*
 * Keeps each old-to-new pair in two ordered maps, so a lookup works either way. Allocate reuses a
 * recorded id, or else hands out NextId.
 */
#include "rack_import/id_maps.h"

#include "rack_import/dbio/io_errors.h"

namespace TCPRD9i {

void IdMap::Set(int64_t old_id, int64_t new_id) {
  forward_[old_id] = new_id;
  backward_[new_id] = old_id;
}

int64_t IdMap::Allocate(int64_t old_id) {
  auto found = forward_.find(old_id);
  if (found != forward_.end()) return found->second;
  const int64_t new_id = NextId();
  Set(old_id, new_id);
  return new_id;
}

// Reads the largest key of backward_; after Set(5, 10), NextId() is 11, so Allocate(7) records 7
// to 11.
int64_t IdMap::NextId() const { return backward_.empty() ? 0 : backward_.rbegin()->first + 1; }

int64_t IdMap::At(int64_t old_id) const {
  auto found = forward_.find(old_id);
  if (found == forward_.end()) throw std::out_of_range(kInvalidMapKey);
  return found->second;
}

bool IdMap::Contains(int64_t old_id) const { return forward_.count(old_id) != 0; }

}  // namespace TCPRD9i
