#include "convert/query_leftovers.h"

#include <time.h>

#include "common/working_files.h"
#include "platform/port.h"

namespace {

// The names in `folder` that private folders for a query of a source with
// leaf `leaf` have.
std::vector<std::string> QueryFolderNames(const std::string& folder, const std::string& leaf) {
  std::vector<std::string> names, found;
  if (leaf.empty()) return found;
  const ko_port::UniqueFd fd(ko_port::OpenFolder(folder));
  if (!fd.valid() || !ko_port::FolderEntriesAt(fd.get(), &names)) return found;
  for (const std::string& name : names)
    if (working_files::IsWorkingFileOf(name, leaf)) found.push_back(name);
  return found;
}

}  // namespace

QueryLeftovers::QueryLeftovers(const std::string& source)
    : folder_(working_files::FolderOf(working_files::QueryAnchor(source))),
      leaf_(working_files::LeafOf(source)) {
  for (const std::string& name : QueryFolderNames(folder_, leaf_)) before_.insert(name);
}

std::vector<std::string> QueryLeftovers::UnheldSince() const {
  std::vector<std::string> left;
  const ko_port::UniqueFd parent(ko_port::OpenFolder(folder_));
  if (!parent.valid()) return left;
  for (const std::string& name : QueryFolderNames(folder_, leaf_)) {
    if (before_.count(name)) continue;
    // Only a private folder of the user's that nobody holds is a query's
    // that ended: one held is a running query's.
    const ko_port::UniqueFd held(ko_port::LockUnusedFolder(parent.get(), name));
    if (held.valid()) left.push_back(folder_ + "/" + name);
  }
  return left;
}

std::vector<std::string> QueryLeftovers::Remove() const {
  std::vector<std::string> left;
  try {
    // A query of another source with the same leaf, started meanwhile, has
    // its folder unheld for a moment after making it: it holds it, or gives
    // it up for another name when it finds it held here, within moments.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt) {
        const struct timespec pause = {0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
      }
      working_files::RemoveLeftovers(folder_ + "/" + leaf_);
      left = UnheldSince();
      if (left.empty()) break;
    }
  } catch (...) {
    // Out of memory at worst: nothing more can be said.
  }
  return left;
}
