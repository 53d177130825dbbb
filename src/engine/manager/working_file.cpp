#include "engine/manager/working_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "platform/port.h"

namespace {

// A leaf longer than this leaves no room for the names SQLite and the steps
// build from it (its "-journal", the legacy step's ".<random>.tmp", a
// copy's "_<n>" or ".<random>.part"): 255 is the system's limit.
const size_t kMaxLeaf = 255 - 32;
// Longest random part ko_port::CreateUniqueFile puts between prefix and suffix.
const size_t kRandomPart = 11;
// SQLite refuses a database path (and so its journal's) beyond this.
const size_t kMaxSqlitePath = 512;
// A leading dot keeps the file out of ordinary listings and sorts it apart
// from sessions; the suffix says what a file left by a killed process was.
const char kLeafStart[] = ".";
const char kSuffix[] = ".converting";
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

[[noreturn]] void ThrowFileError(const char* what, const std::string& a, const std::string& b) {
  const int err = errno ? errno : EIO;
  throw boost::filesystem::filesystem_error(
      what, boost::filesystem::path(a), boost::filesystem::path(b),
      boost::system::error_code(err, boost::system::system_category()));
}

// The leaf cut to `limit` bytes without splitting a UTF-8 sequence.
std::string Shorten(const std::string& leaf, size_t limit) {
  if (leaf.size() <= limit) return leaf;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(leaf[end]) & 0xC0) == 0x80) --end;
  return leaf.substr(0, end);
}

void RemoveSideFiles(const std::string& path) noexcept {
  for (const char* suffix : kSideFiles) std::remove((path + suffix).c_str());
}

void RemoveWithSideFiles(const std::string& path) noexcept {
  RemoveSideFiles(path);
  std::remove(path.c_str());
}

}  // namespace

std::string WorkingFile::LeafPrefix(const std::string& target_leaf) {
  const size_t room = kMaxLeaf - (sizeof kLeafStart - 1) - 1 - kRandomPart - (sizeof kSuffix - 1);
  return kLeafStart + Shorten(target_leaf, room) + ".";
}

const char* WorkingFile::LeafSuffix() { return kSuffix; }

WorkingFile::WorkingFile(const std::string& target) : target_(target) {
  const ko_port::FileKind kind = ko_port::KindOf(target);
  if (kind == ko_port::FileKind::kDirectory)
    throw std::runtime_error("Cannot convert session - the target path names a folder");
  if (kind == ko_port::FileKind::kOther)
    throw std::runtime_error(
        "Cannot convert session - the target path names something other than a regular file");

  const std::string::size_type slash = target.rfind('/');
  folder_ = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
  if (leaf.empty())
    throw std::runtime_error("Cannot convert session - the target path has no file name");
  const std::string prefix = LeafPrefix(leaf);

  // SQLite opens the absolute, resolved path; a missing folder fails below
  // with the system's own error.
  std::error_code ignored;
  const std::string real_folder = std::filesystem::canonical(folder_, ignored).string();
  if (!real_folder.empty() && real_folder.size() + 1 + prefix.size() + kRandomPart +
                                      (sizeof kSuffix - 1) + (sizeof "-journal" - 1) >
                                  kMaxSqlitePath)
    throw std::runtime_error(
        "Cannot convert session - the target's folder path is too long for a session "
        "database");

  prefix_ = prefix;
  path_ = ko_port::CreateUniqueFile(folder_, prefix, kSuffix);
  if (path_.empty()) ThrowFileError("Cannot create the conversion's working file", target, folder_);
}

const std::string& WorkingFile::CreateFinishedFile() {
  finished_ = ko_port::CreateUniqueFile(folder_, prefix_, kSuffix);
  if (finished_.empty())
    ThrowFileError("Cannot create the conversion's working file", target_, folder_);
  return finished_;
}

void WorkingFile::DropFirstFile() noexcept {
  if (path_.empty() || finished_.empty()) return;
  RemoveWithSideFiles(path_);
  path_ = finished_;
  finished_.clear();
}

WorkingFile::~WorkingFile() { Discard(); }

void WorkingFile::Discard() noexcept {
  for (std::string* path : {&finished_, &path_}) {
    if (path->empty()) continue;
    RemoveWithSideFiles(*path);
    path->clear();
  }
}

void WorkingFile::Commit() {
  DropFirstFile();
  if (!ko_port::SyncFile(path_)) ThrowFileError("Cannot write the converted session", path_, "");
  // Side files of the working file are stale once its connections closed;
  // none may follow it under the target's name.
  RemoveSideFiles(path_);
  if (!ko_port::RenameReplace(path_, target_))
    ThrowFileError("Cannot put the converted session in place", path_, target_);
  path_.clear();
  // The target already is the finished session: a folder that cannot be
  // synced changes nothing about what the caller gets.
  ko_port::SyncFolder(folder_);
  // The replaced target's journal or log would otherwise be replayed into
  // the new session.
  RemoveSideFiles(target_);
}
