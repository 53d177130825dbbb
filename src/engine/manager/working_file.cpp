#include "engine/manager/working_file.h"

#include <filesystem>
#include <stdexcept>

#include "common/session_path_kind.h"
#include "common/sql_utils.h"
#include "common/target_replacement.h"

namespace {

// SQLite refuses a database path (and so its journal's) beyond this.
const size_t kMaxSqlitePath = 512;
// The deepest working file a conversion makes is nested three levels below
// the target's name: a rack import's temporary beside the working file, in
// the private folder.
const size_t kDeepestNesting = 3;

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

  const std::string folder = working_files::FolderOf(target);
  const std::string leaf = working_files::LeafOf(target);
  if (leaf.empty())
    throw std::runtime_error("Cannot convert session - the target path has no file name");

  // SQLite opens the absolute, resolved path; a missing folder fails below
  // with the system's own error.
  std::error_code ignored;
  const std::string real_folder = std::filesystem::canonical(folder, ignored).string();
  const size_t deepest_leaf = working_files::ChildPrefix(leaf).size() - 1 +
                              kDeepestNesting * working_files::kLevelLength;
  if (!real_folder.empty() &&
      real_folder.size() + 1 + deepest_leaf + (sizeof "-journal" - 1) > kMaxSqlitePath)
    throw std::runtime_error(
        "Cannot convert session - the target's folder path is too long for a session "
        "database");

  working_files::RemoveLeftovers(target);
  // In the resolved folder, where it is settled by name if need be; the
  // target keeps its own spelling, a link at it is still what gets replaced.
  folder_ = working_files::PrivateFolder(working_files::InRealFolder(target));
  if (folder_.path().empty()) mixer_session::throw_working_file_error(target, folder_.error());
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
