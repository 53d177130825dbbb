// FM::WCStPath owns one path reference, keeps the code of the last
// operation that built or changed it (-1012 while it holds none) and a copy
// of its text. FM::WCStCachePath is a path mapped into the user's cache
// folder.
#pragma once

#include <cstdint>
#include <vector>

#include "utilities/errors/validatable.h"
#include "utilities/fm/path_ref.h"
#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace FM {

// Copies allocate their own reference, moves transfer it, and the destructor releases it. Validity
// means a reference is present and its text is absolute.
class KO_UTIL_API WCStPath : public WUValidatable {
 public:
  WCStPath();
  WCStPath(const char* text, bool normalize = true);
  WCStPath(WTPathType* base, const char* relative);
  WCStPath(const WCStPath& base, const char* relative);
  WCStPath(const WCStPath& other);
  WCStPath(WEFoldersDomain domain, WESystemFolders folder);
  WCStPath(WEFoldersDomain domain, WESystemFolders folder, const char* relative);
  WCStPath(WCStPath&& other) noexcept;
  ~WCStPath() override;

  WCStPath& operator=(WTPathType* other);
  WCStPath& operator=(const WCStPath& other);
  WCStPath& operator=(WCStPath&& other) noexcept;
  bool operator==(const WCStPath& other) const;
  bool operator!=(const WCStPath& other) const;
  bool operator==(WTPathType* other) const;
  bool operator!=(WTPathType* other) const;

  void Append(const char* relative);
  void ExtendLeafName(const char* suffix);
  int32_t ChangeExtension(const char* extension);
  void Clear();
  // Borrowed pointer: the object still owns it and may replace or delete it on its next changing
  // call.
  WTPathType* GetPathRef() const { return ref_; }
  // The caller owns the result and releases it with DisposePathRef; the result is null when no
  // reference is held.
  WTPathType* CreatePathRefCopy() const;
  // After this call the object owns reference, and the caller must not release it.
  void TakeOver(WTPathType* reference);
  void ResolveFileSystemLink();

  WCFixedString<1023> GetPathString() const;
  WCFixedString<1023> GetNativePathString() const;
  WCFixedString<1023> GetPosixPathString() const;
  WCFixedString<255> GetLeaf() const;
  WCFixedString<255> GetBase() const;
  WCFixedString<255> GetExtension() const;
  WCFixedString<255> GetParentDirectory() const;
  // A parent longer than 255 bytes, or the parent of the root, comes back without a reference.
  WCStPath GetParent() const;
  WCFixedString<1023> GetRelativeDifference(const WCStPath& other) const;
  WCFixedString<1023> GetRelativeDifference(WTPathType* other) const;
  WCFixedString<1023> GetStringFromPathToLevel(unsigned count) const;
  void SplitPath(std::vector<WCFixedString<255>>& out) const;
  uint64_t GetFileSize() const;
  int64_t GetFileLastWriteTime() const;
  int32_t GetPermissions(int& out) const;

  bool IsExist() const;
  // follow decides whether a link is judged by its target; with false, a link is neither a file
  // nor a folder.
  bool IsFile(bool follow = true) const;
  bool IsFolder(bool follow = true) const;
  bool IsFileSystemLink() const;
  bool IsLocked() const;
  bool IsPathContained(const WCStPath& other) const;
  bool IsWritable() const;

  static WCFixedStringBase& WindowsToPosixSlashes(WCFixedString<1023>& text);

 protected:
  bool IsValidSelf() const override;
  void Refresh();  // the text field from the reference

 private:
  WTPathType* ref_ = nullptr;
  // Cached text of ref_, at most 1023 bytes; it is empty while no reference is held.
  WCFixedString<1023> text_;
};

KO_UTIL_API bool operator==(WTPathType* a, const WCStPath& b);
KO_UTIL_API bool operator<(const WCStPath& a, const WCStPath& b);

// Holds the same data as WCStPath. Only the constructor from a plain path differs: it maps that
// path under the user cache folder. Copies copy the already mapped path.
class KO_UTIL_API WCStCachePath : public WCStPath {
 public:
  explicit WCStCachePath(const WCStPath& path);
  WCStCachePath(const WCStCachePath& other);
  WCStCachePath& operator=(const WCStCachePath& other);
  ~WCStCachePath() override;
};

// Each fills out with a folder inside bundle and returns the builder's code; out changes only on
// success.
KO_UTIL_API int32_t GetPathToBundleDLLFolder(const WCStPath& bundle, WCStPath& out);
KO_UTIL_API int32_t GetPathToBundleLinux32Folder(const WCStPath& bundle, WCStPath& out);
KO_UTIL_API int32_t GetPathToBundleLinux64Folder(const WCStPath& bundle, WCStPath& out);
KO_UTIL_API int32_t GetPathToBundlePluginsFolder(const WCStPath& bundle, WCStPath& out);
KO_UTIL_API int32_t GetPathToBundleResourcesFolder(const WCStPath& bundle, WCStPath& out);
// Returns -2008 unless bundle is an existing bundle folder.
KO_UTIL_API int32_t GetPathToBundleMainExecutable(const WCStPath& bundle, WCStPath& out);
KO_UTIL_API int32_t GetPathToBundleGivenMainExecutable(const WCStPath& executable, WCStPath& out);
KO_UTIL_API bool IsBundlePath(const WCStPath& path);
KO_UTIL_API bool IsBundleAndOnlyBundlePath(const WCStPath& path);
KO_UTIL_API bool IsExistingBundle(const WCStPath& path);
KO_UTIL_API bool IsExistingBundleAndOnlyBundle(const WCStPath& path);

}  // namespace FM
}  // namespace KO_UTIL_NS
