// Old-to-new id maps of the rack import, one per table name, and the named
// variables that ops hand to later ops.
#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace TCPRD9i {

// Source id to destination id, kept both ways. A later pair for the same old
// or new id overwrites that key's entry and leaves the other map's older one.
class IdMap {
 public:
  void Set(int64_t old_id, int64_t new_id);
  // The new id recorded for old_id, else NextId() recorded both ways.
  int64_t Allocate(int64_t old_id);
  // Largest new id plus 1, or 0 when nothing is recorded.
  int64_t NextId() const;
  // std::out_of_range("invalid map<K, T> key") when old_id is not recorded.
  int64_t At(int64_t old_id) const;
  bool Contains(int64_t old_id) const;

  const std::map<int64_t, int64_t>& Forward() const { return forward_; }
  const std::map<int64_t, int64_t>& Backward() const { return backward_; }

 private:
  std::map<int64_t, int64_t> forward_;
  std::map<int64_t, int64_t> backward_;
};

// Indexing a missing name creates an empty entry, as a map's subscript does.
using IdMaps = std::map<std::string, IdMap>;
using Blackboard = std::map<std::string, boost::any>;

// A variable as the expected type; boost::bad_any_cast when it is missing or
// of another type. A missing name is left behind as an empty entry.
template <typename T>
T& BlackboardVar(Blackboard& variables, const std::string& name) {
  return boost::any_cast<T&>(variables[name]);
}

}  // namespace TCPRD9i
