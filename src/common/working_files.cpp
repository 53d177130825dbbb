#include "common/working_files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/port.h"

namespace working_files {
namespace {

const char kSuffix[] = ".converting";

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Takes "." + random + ".converting" off the end; false when `s` does not end so.
bool PeelLevel(std::string* s) {
  if (!EndsWith(*s, kSuffix)) return false;
  const size_t end = s->size() - (sizeof kSuffix - 1);
  const size_t dot = s->rfind('.', end == 0 ? 0 : end - 1);
  if (dot == std::string::npos || !ko_port::IsLockedFileRandomPart(s->substr(dot + 1, end - dot - 1)))
    return false;
  s->resize(dot);
  return true;
}

std::string WithoutSideSuffix(const std::string& name) {
  for (const char* side : kSideFiles)
    if (EndsWith(name, side)) return name.substr(0, name.size() - std::char_traits<char>::length(side));
  return name;
}

// What a leaf in `folder` is appended to, so that "/" stays one slash.
std::string FolderPrefix(const std::string& folder) {
  return folder == "/" ? folder : folder + "/";
}

// The leaf cut to `limit` bytes without splitting a UTF-8 sequence.
std::string Shorten(const std::string& leaf, size_t limit) {
  if (leaf.size() <= limit) return leaf;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(leaf[end]) & 0xC0) == 0x80) --end;
  return leaf.substr(0, end);
}

// `also_owner`: a user beside the process's own whose files count as made
// by a conversion (ko_port::FileAccess::kKeepId: none).
void RemoveSideFiles(const std::string& path,
                     uint32_t also_owner = ko_port::FileAccess::kKeepId) noexcept {
  for (const char* side : kSideFiles) ko_port::RemoveOwnRegularFile(path + side, also_owner);
}

// True when a working file whose name `name` extends (in the folder `base`)
// may belong to a running conversion: it is locked, or cannot be told apart
// from a locked one (another user's, not a regular file).
bool ExtendsAFileInUse(const std::string& base, std::string name, uint32_t also_owner) {
  while (PeelLevel(&name) && IsWorkingName(name)) {
    const int fd = ko_port::LockUnusedFile(base + name, also_owner);
    if (fd < 0 && errno != ENOENT) return true;
    ko_port::CloseFile(fd);
  }
  return false;
}

// Whose files, beside the process's own, a clean-up before a conversion
// onto `target` removes: the owner the finished session is handed to, where
// the process may hand it (as target_replacement::Replace does, a link at
// the target lending the owner of the file it names).
uint32_t HandedOwner(const std::string& target) {
  ko_port::FileAccess access;
  if (!ko_port::MayGiveFilesAway() || !ko_port::AccessOf(target, &access))
    return ko_port::FileAccess::kKeepId;
  return access.owner;
}

// The working files held in this library, by path: HeldFile and LentFile
// keep it.
struct Held {
  std::mutex mutex;
  std::map<std::string, ko_port::FileId> files;
};

Held& HeldFiles() {
  static Held* held = new Held;  // never destroyed: used until the very end
  return *held;
}

bool Register(const std::string& path, const ko_port::FileId& id) noexcept {
  try {
    Held& held = HeldFiles();
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.files.emplace(path, id).second;
  } catch (...) {
    return false;
  }
}

void Unregister(const std::string& path) noexcept {
  try {
    Held& held = HeldFiles();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.files.erase(path);
  } catch (...) {
  }
}

std::atomic<ReopenHook> g_reopen_hook{nullptr};

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string LeafOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsWorkingName(const std::string& leaf) {
  std::string base = leaf;
  if (!PeelLevel(&base)) return false;
  while (PeelLevel(&base)) {
  }
  return base.size() >= 2 && base[0] == '.';
}

std::string ChildPrefix(const std::string& leaf) {
  if (IsWorkingName(leaf)) return leaf + ".";
  return "." + Shorten(leaf, kLeafRoom) + ".";
}

bool IsWorkingFileOf(const std::string& name, const std::string& target_leaf) {
  const std::string prefix = ChildPrefix(target_leaf);
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  // What follows the prefix is one or more levels: "random.converting" and
  // then ".random.converting" for each further one.
  std::string levels = "." + WithoutSideSuffix(name).substr(prefix.size());
  if (!PeelLevel(&levels)) return false;
  while (PeelLevel(&levels)) {
  }
  return levels.empty();
}

ko_port::FlockHolder HolderOfWorkingFile(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string base = FolderPrefix(folder);
  std::string name = LeafOf(path);
  if (!IsWorkingName(name)) return ko_port::FlockHolder::kNobody;
  do {
    const ko_port::FlockHolder holder = ko_port::HolderOfFlock(base + name);
    if (holder != ko_port::FlockHolder::kNobody) return holder;
  } while (PeelLevel(&name) && IsWorkingName(name));
  return ko_port::FlockHolder::kNobody;
}

void RemoveLeftovers(const std::string& target) noexcept {
  try {
    const std::string folder = FolderOf(target);
    const std::string leaf = LeafOf(target);
    if (leaf.empty()) return;
    std::set<std::string> names;
    for (const std::string& name : ko_port::FolderEntries(folder))
      if (IsWorkingFileOf(name, leaf)) names.insert(WithoutSideSuffix(name));
    const std::string base = FolderPrefix(folder);
    const uint32_t handed_owner =
        names.empty() ? ko_port::FileAccess::kKeepId : HandedOwner(target);
    for (const std::string& name : names) {
      if (ExtendsAFileInUse(base, name, handed_owner)) continue;
      const std::string path = base + name;
      // Locked here, it is no one else's; only the file locked is removed.
      const int fd = ko_port::LockUnusedFile(path, handed_owner);
      // Only side files are left of a file already gone.
      if (fd < 0 && errno != ENOENT) continue;
      RemoveSideFiles(path, handed_owner);
      if (fd >= 0) {
        ko_port::RemoveLockedFile(path, fd);
        ko_port::CloseFile(fd);
      }
    }
  } catch (...) {
    // Out of memory at worst: the leftovers wait for the next conversion.
  }
}

HeldFile::HeldFile(const std::string& beside) {
  fd_ = ko_port::CreateLockedFile(FolderOf(beside), ChildPrefix(LeafOf(beside)), kSuffix, &path_);
  if (fd_ >= 0 && (!ko_port::IdOfDescriptor(fd_, &id_) || !Register(path_, id_))) {
    const int e = errno ? errno : ENOMEM;
    ko_port::RemoveFile(path_);
    ko_port::CloseFile(fd_);
    fd_ = -1;
    errno = e;
  }
  if (fd_ < 0) {
    error_ = errno ? errno : EIO;
    path_.clear();
  }
}

HeldFile::~HeldFile() { Remove(); }

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), error_(other.error_), id_(other.id_) {
  other.path_.clear();
  other.fd_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    error_ = other.error_;
    id_ = other.id_;
    other.path_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void HeldFile::Remove() noexcept {
  if (!path_.empty()) {
    RemoveSideFiles(path_);
    ko_port::RemoveFile(path_);
  }
  Forget();
}

void HeldFile::Forget() noexcept {
  if (!path_.empty()) Unregister(path_);
  path_.clear();
  ko_port::CloseFile(fd_);
  fd_ = -1;
}

LentFile::LentFile(const std::string& path) : path_(path) {
  ko_port::FileId id;
  if (!ko_port::IdOfRegularFile(path, &id)) {
    error_ = errno ? errno : EIO;
    return;
  }
  // Held here already (a caller in this very library): that holder's
  // identity stands.
  if (IsHeldHere(path)) return;
  registered_ = Register(path, id);
  if (!registered_) error_ = ENOMEM;
}

LentFile::~LentFile() {
  if (registered_) Unregister(path_);
}

bool IsHeldHere(const std::string& path, ko_port::FileId* id) {
  Held& held = HeldFiles();
  std::lock_guard<std::mutex> lock(held.mutex);
  const auto found = held.files.find(path);
  if (found == held.files.end()) return false;
  if (id) *id = found->second;
  return true;
}

void BeforeReopen(const std::string& path) {
  const ReopenHook hook = g_reopen_hook.load();
  if (hook && IsHeldHere(path)) hook(path.c_str());
}

void SetReopenHookForTests(ReopenHook hook) { g_reopen_hook.store(hook); }

std::string InRealFolder(const std::string& path) {
  const std::string leaf = LeafOf(path);
  if (leaf.empty() || leaf == "." || leaf == "..") return path;
  std::error_code error;
  const std::string folder = std::filesystem::canonical(FolderOf(path), error).string();
  if (error || folder.empty()) return path;
  return FolderPrefix(folder) + leaf;
}

}  // namespace working_files
