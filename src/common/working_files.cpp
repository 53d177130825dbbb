#include "common/working_files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <vector>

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
  if (dot == std::string::npos || !ko_port::IsRandomNamePart(s->substr(dot + 1, end - dot - 1)))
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

void RemoveSideFiles(const std::string& path) noexcept {
  for (const char* side : kSideFiles) ko_port::RemoveFile(path + side);
}

// True when the folder open on `fd` holds nothing but what a conversion
// makes in its folder: working files and their side files. Someone who may
// rename in the target's folder can give any folder of the user's there a
// private folder's name; one holding anything else is not a conversion's.
bool HoldsOnlyWorkingFiles(int fd) {
  std::vector<std::string> names;
  if (!ko_port::FolderEntriesAt(fd, &names)) return false;
  for (const std::string& name : names)
    if (!IsWorkingName(WithoutSideSuffix(name))) return false;
  return true;
}

// A registry of this library's, built in its own static storage and never
// destroyed: it is used until the very end, and a library unloaded after
// each conversion (the legacy one) takes it along instead of leaving it on
// the heap.
template <typename Registry>
Registry& Lasting() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* registry = new (storage) Registry;
  return *registry;
}

// The working files held in this library, by path: HeldFile and LentFile
// keep it.
struct Held {
  std::mutex mutex;
  std::map<std::string, ko_port::FileId> files;
};

Held& HeldFiles() { return Lasting<Held>(); }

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

ko_port::FlockHolder HolderOfFolderOf(const std::string& path, int* error) {
  if (error) *error = 0;
  const std::string folder = FolderOf(path);
  if (DescriptorPrefixLength(folder) == folder.size())
    return ko_port::HolderOfFolder(folder, std::string(), error);
  std::error_code resolved;
  const std::string real = std::filesystem::canonical(folder, resolved).string();
  if (resolved) return ko_port::FlockHolder::kNobody;
  const std::string name = LeafOf(real);
  if (!IsWorkingName(name)) return ko_port::FlockHolder::kNobody;
  return ko_port::HolderOfFolder(real, name, error);
}

std::string QueryAnchor(const std::string& source) {
  return ko_port::TempFolder() + "/" + LeafOf(source);
}

void RemoveLeftovers(const std::string& target) noexcept {
  try {
    const std::string leaf = LeafOf(target);
    if (leaf.empty()) return;
    const ko_port::UniqueFd parent(ko_port::OpenFolder(FolderOf(target)));
    if (!parent.valid()) return;
    std::vector<std::string> names;
    ko_port::FolderEntriesAt(parent.get(), &names);
    for (const std::string& name : names) {
      if (!IsWorkingFileOf(name, leaf)) continue;
      // Locked here, it is no one else's; a folder in use stays locked.
      const ko_port::UniqueFd folder(ko_port::LockUnusedFolder(parent.get(), name));
      if (folder.valid() && HoldsOnlyWorkingFiles(folder.get()))
        ko_port::RemovePrivateFolder(parent.get(), name, folder.get());
    }
  } catch (...) {
    // Out of memory at worst: the leftovers wait for the next conversion.
  }
}

PrivateFolder::PrivateFolder(const std::string& target) {
  parent_fd_.Reset(ko_port::OpenFolder(FolderOf(target)));
  if (parent_fd_.valid())
    fd_.Reset(ko_port::CreatePrivateFolder(parent_fd_.get(), ChildPrefix(LeafOf(target)), kSuffix,
                                           &name_));
  if (fd_.valid()) {
    path_ = ko_port::DescriptorPath(fd_.get());
    // Its name is only as safe as the folder it lies in. Where the folders
    // on the way cannot be looked at for want of descriptors, that is the
    // cause, not who may rename them.
    errno = 0;
    if (path_.empty() && ko_port::OnlyOwnersMayRenameIn(parent_fd_.get()))
      path_ = FolderPrefix(FolderOf(target)) + name_;
    if (path_.empty()) {
      const int shortage = errno == EMFILE || errno == ENFILE ? errno : 0;
      Remove();
      error_ = shortage ? shortage : kNoSafePath;
      return;
    }
  }
  if (!fd_.valid()) {
    error_ = errno ? errno : EIO;
    Remove();
  }
}

PrivateFolder::~PrivateFolder() { Remove(); }

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    parent_fd_ = std::move(other.parent_fd_);
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    error_ = other.error_;
  }
  return *this;
}

std::string PrivateFolder::Beside(const std::string& target) const {
  return path_ + "/" + LeafOf(target);
}

bool PrivateFolder::Remove() noexcept {
  const bool removed =
      !fd_.valid() || ko_port::RemovePrivateFolder(parent_fd_.get(), name_, fd_.get());
  fd_.Reset();
  parent_fd_.Reset();
  name_.clear();
  path_.clear();
  return removed;
}

HeldFile::HeldFile(const std::string& beside) {
  fd_.Reset(ko_port::CreateOwnerOnlyFile(FolderOf(beside), ChildPrefix(LeafOf(beside)), kSuffix,
                                         &path_));
  if (fd_.valid() && (!ko_port::IdOfDescriptor(fd_.get(), &id_) || !Register(path_, id_))) {
    const int e = errno ? errno : ENOMEM;
    ko_port::RemoveFile(path_);
    fd_.Reset();
    errno = e;
  }
  if (!fd_.valid()) {
    error_ = errno ? errno : EIO;
    path_.clear();
  }
}

HeldFile::~HeldFile() { Remove(); }

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    error_ = other.error_;
    id_ = other.id_;
  }
  return *this;
}

void HeldFile::Remove() noexcept {
  if (fd_.valid()) {
    RemoveSideFiles(path_);
    ko_port::RemoveFile(path_);
  }
  Forget();
}

void HeldFile::Forget() noexcept {
  if (fd_.valid()) Unregister(path_);
  path_.clear();
  fd_.Reset();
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

size_t DescriptorPrefixLength(const std::string& path) {
  static const char kThrough[] = "/proc/self/fd/";
  const size_t digits = sizeof kThrough - 1;
  if (path.compare(0, digits, kThrough) != 0) return 0;
  const size_t end = path.find_first_not_of("0123456789", digits);
  if (end == digits) return 0;
  if (end == std::string::npos) return path.size();
  return path[end] == '/' ? end : 0;
}

namespace {

struct ShownNames {
  std::mutex mutex;
  std::map<std::string, std::string> names;
};

ShownNames& Names() { return Lasting<ShownNames>(); }

// The name registered for `path` or for the file it is a side file of.
bool RegisteredName(const std::string& path, std::string* shown) {
  ShownNames& registry = Names();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.names.empty()) return false;
  const std::string base = WithoutSideSuffix(path);
  const auto found = registry.names.find(base);
  if (found == registry.names.end()) return false;
  *shown = found->second + path.substr(base.size());
  return true;
}

}  // namespace

ShownAs::ShownAs(const std::string& path, const std::string& shown) {
  ShownNames& registry = Names();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.names.emplace(path, shown).second) path_ = path;
}

ShownAs::~ShownAs() {
  if (path_.empty()) return;
  ShownNames& registry = Names();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.names.erase(path_);
}

ShownAs::ShownAs(ShownAs&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

// The name this one held goes when `other` does.
ShownAs& ShownAs::operator=(ShownAs&& other) noexcept {
  path_.swap(other.path_);
  return *this;
}

std::string Shown(const std::string& path) {
  std::string registered;
  if (RegisteredName(path, &registered)) return registered;
  const size_t prefix = DescriptorPrefixLength(path);
  if (prefix == 0) return path;
  std::error_code error;
  const std::string folder = std::filesystem::read_symlink(path.substr(0, prefix), error).string();
  if (error || folder.empty() || folder[0] != '/') return path;
  return folder + path.substr(prefix);
}

std::string InRealFolder(const std::string& path) {
  const std::string leaf = LeafOf(path);
  if (leaf.empty() || leaf == "." || leaf == "..") return path;
  std::error_code error;
  const std::string folder = std::filesystem::canonical(FolderOf(path), error).string();
  if (error || folder.empty()) return path;
  return FolderPrefix(folder) + leaf;
}

}  // namespace working_files
