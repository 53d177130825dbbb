#include "common/held_folder_vfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/working_files.h"

namespace held_folder_vfs {
namespace {

// True for "/proc/self/fd/N/" + a leaf: a file in a folder this process
// holds open.
bool IsThroughDescriptor(const char* path) {
  const std::string text(path);
  const size_t prefix = working_files::DescriptorPrefixLength(text);
  return prefix != 0 && prefix + 1 < text.size();
}

class Vfs {
 public:
  Vfs() {
    base_ = sqlite3_vfs_find(nullptr);
    if (!base_) return;
    vfs_ = *base_;
    std::snprintf(name_, sizeof name_, "ko-held-folder-%p", static_cast<void*>(this));
    vfs_.zName = name_;
    vfs_.pNext = nullptr;
    vfs_.xFullPathname = &FullPathname;
    registered_ = sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
  }
  ~Vfs() {
    if (registered_) sqlite3_vfs_unregister(&vfs_);
  }
  Vfs(const Vfs&) = delete;
  Vfs& operator=(const Vfs&) = delete;

  const char* name() const { return registered_ ? name_ : nullptr; }

 private:
  static sqlite3_vfs* Base();

  static int FullPathname(sqlite3_vfs*, const char* path, int out_size, char* out) {
    if (!IsThroughDescriptor(path)) return Base()->xFullPathname(Base(), path, out_size, out);
    const size_t length = std::strlen(path);
    if (length + 1 > static_cast<size_t>(out_size)) return SQLITE_CANTOPEN;
    std::memcpy(out, path, length + 1);
    return SQLITE_OK;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  char name_[48] = "";
  bool registered_ = false;
};

// Made on first use and destroyed when the library is unloaded, which
// unregisters it first.
Vfs& Instance() {
  static Vfs vfs;
  return vfs;
}

sqlite3_vfs* Vfs::Base() { return Instance().base_; }

}  // namespace

const char* Name() { return Instance().name(); }

}  // namespace held_folder_vfs
