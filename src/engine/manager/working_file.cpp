#include "engine/manager/working_file.h"

#include <stdexcept>

#include "common/session_path_kind.h"
#include "common/sql_utils.h"
#include "common/target_replacement.h"

namespace {

// SQLite refuses a database whose path with "-journal" after it would be
// longer than this (the unix VFS's longest path name).
const size_t kMaxSqlitePath = 512;

// Refuses, in plain words, a conversion SQLite could not open its files for:
// the path it is given for the deepest working file, the folder's own
// ("/proc/self/fd/N", or its name where /proc does not show it), with
// "-journal" after it.
void RefuseTooLongPaths(const working_files::PrivateFolder& folder, const std::string& leaf) {
  const size_t deepest = folder.path().size() + 1 + working_files::ChildPrefix(leaf).size() - 1 +
                         working_files::kLevelsInFolder * working_files::kLevelLength +
                         (sizeof "-journal" - 1);
  if (deepest > kMaxSqlitePath)
    throw std::runtime_error(
        "Cannot convert session - the target's folder path is too long for a session "
        "database");
}

// Its conversion would write on regardless, and its discard would delete
// this one's result: the finished session never could stay at the target.
void RefuseARunningConversionsFile(const std::string& target) {
  if (working_files::HolderOfFolderOf(target) != ko_port::FlockHolder::kNobody)
    throw std::runtime_error(
        "Cannot convert session - the target is a working file of a conversion that is "
        "running: " +
        target);
}

}  // namespace

WorkingFile::WorkingFile(const std::string& target) : target_(target) {
  const std::string why =
      session_path_kind::WhyNotAFile(target, session_path_kind::Role::kTarget);
  if (!why.empty()) throw std::runtime_error(why);
  RefuseARunningConversionsFile(target);

  const std::string leaf = working_files::LeafOf(target);
  if (leaf.empty())
    throw std::runtime_error("Cannot convert session - the target path has no file name");

  working_files::RemoveLeftovers(target);
  // In the resolved folder, where it is settled by name if need be; the
  // target keeps its own spelling, a link at it is still what gets replaced.
  folder_ = working_files::PrivateFolder(working_files::InRealFolder(target));
  if (folder_.path().empty()) mixer_session::throw_working_file_error(target, folder_.error());
  RefuseTooLongPaths(folder_, leaf);
  first_ = working_files::HeldFile(folder_.Beside(target));
  if (first_.path().empty()) mixer_session::throw_working_file_error(target, first_.error());
}

const std::string& WorkingFile::CreateFinishedFile() {
  finished_ = working_files::HeldFile(folder_.Beside(target_));
  if (finished_.path().empty()) mixer_session::throw_working_file_error(target_, finished_.error());
  return finished_.path();
}

void WorkingFile::DropFirstFile() noexcept {
  if (finished_.path().empty()) return;
  first_ = std::move(finished_);
}

WorkingFile::~WorkingFile() { Discard(); }

void WorkingFile::Discard() noexcept {
  finished_.Remove();
  first_.Remove();
  folder_.Remove();
}

void WorkingFile::RefuseReplacedFiles() const {
  for (const working_files::HeldFile* file : {&first_, &finished_})
    if (!file->path().empty()) mixer_session::confirm_working_file(file->path());
}

void WorkingFile::Commit() {
  DropFirstFile();
  target_replacement::Replace(first_.path(), target_, true);
  first_.Forget();
  Discard();
}
