/*
 * Wraps a heap-allocated path reference in an owning object that also keeps the error code of the
 * last operation and a cached copy of the path's text. Every constructor first delegates to the
 * default one, which leaves no reference and error -1012. It then builds a reference through the
 * reference-level functions and calls Refresh so the cached text matches. Members that change the
 * path rebuild or replace the reference and refresh the text the same way, while getters and
 * queries read the reference directly. WCStCachePath copies a path and swaps in its image under
 * the user cache folder, and the free bundle functions wrap reference-level builders so their
 * results land in a WCStPath.
 */
#include "utilities/fm/path.h"

#include <cstring>
#include <string>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace FM {

// ---- Construction ----

WCStPath::WCStPath() : WUValidatable(eFMIllegalPathRef) {}

// A null or empty text leaves the default -1012 state. Otherwise the code from
// CreatePathRefFromString becomes the object's error, for example -1024 for a text over 1023
// bytes. Refresh runs either way and gives empty text when no reference was made.
WCStPath::WCStPath(const char* text, bool normalize) : WCStPath() {
  if (text && *text) SetError(CreatePathRefFromString(text, ref_, normalize));
  Refresh();
}

// CreatePathRef rewrites in place only when out is the base itself, so ref_ is cleared first to
// get a freshly allocated reference. An invalid base keeps the -1012 default.
WCStPath::WCStPath(WTPathType* base, const char* relative) : WCStPath() {
  if (FM::IsValid(base)) {
    ref_ = nullptr;
    SetError(CreatePathRef(base, relative, ref_));
  }
  Refresh();
}

WCStPath::WCStPath(const WCStPath& base, const char* relative) : WCStPath() {
  if (base.IsValid()) {
    ref_ = nullptr;
    SetError(CreatePathRef(base.ref_, relative, ref_));
  }
  Refresh();
}

// Copying goes through the base-plus-relative constructor with an empty relative, so the copy owns
// its own allocation of the same text. A source without a valid reference yields a copy with
// -1012, not the source's own code.
WCStPath::WCStPath(const WCStPath& other) : WCStPath(other, "") {}

WCStPath::WCStPath(WEFoldersDomain domain, WESystemFolders folder) : WCStPath() {
  SetError(CreateSystemFolderPathRef(domain, folder, ref_));
  Refresh();
}

// If the system folder failed and ref_ is null, Append replaces the folder's error code with
// -1012.
WCStPath::WCStPath(WEFoldersDomain domain, WESystemFolders folder, const char* relative)
    : WCStPath(domain, folder) {
  Append(relative);
}

// Takes the reference and text and leaves the source empty with -1012, so the source's destructor
// has nothing to release.
WCStPath::WCStPath(WCStPath&& other) noexcept : WCStPath() {
  ref_ = other.ref_;
  SetError(other.GetError());
  text_ = other.text_;
  other.ref_ = nullptr;
  other.SetError(eFMIllegalPathRef);
  other.text_.clear();
}

WCStPath::~WCStPath() {
  DisposePathRef(ref_);
  SetError(eFMIllegalPathRef);
  text_.clear();
}

// The text is copied through a 1023-byte fixed string, and a null reference gives empty text.
// Constructors, Append, assignment, TakeOver and ResolveFileSystemLink call this after changing
// ref_.
void WCStPath::Refresh() {
  WCFixedString<1023> text;
  GetPathAsString(ref_, text);
  text_ = text;
}

// Validity depends on the reference alone. Any invalid state is reported as -1012 except a null
// reference that carries -1024.
bool WCStPath::IsValidSelf() const {
  if (FM::IsValid(ref_)) return true;
  // A path refused for its length keeps saying so.
  if (!detail::TooLongCode(*this)) SetError(eFMIllegalPathRef);
  return false;
}

// ---- Assignment and comparison ----

WCStPath& WCStPath::operator=(WTPathType* other) {
  // Same-path assignment, compared by components, returns early, which also covers being handed
  // this object's own reference before Clear would delete it.
  if (IsSamePath(ref_, other)) return *this;
  Clear();
  // A null source leaves the cleared object with -1012. The new reference is a separate
  // allocation, so the caller keeps ownership of other.
  if (other) SetError(CreatePathRef(other, "", ref_));
  Refresh();
  return *this;
}

WCStPath& WCStPath::operator=(const WCStPath& other) {
  // A source without a reference leaves this object cleared with -1012.
  if (this != &other) *this = other.ref_;
  return *this;
}

// The self-check stops the current reference from being disposed just before it would be adopted.
WCStPath& WCStPath::operator=(WCStPath&& other) noexcept {
  if (this == &other) return *this;
  DisposePathRef(ref_);
  ref_ = other.ref_;
  SetError(other.GetError());
  text_ = other.text_;
  other.ref_ = nullptr;
  other.SetError(eFMIllegalPathRef);
  other.text_.clear();
  return *this;
}

// Two objects without references compare unequal, even an object with itself.
bool WCStPath::operator==(const WCStPath& other) const { return IsSamePath(ref_, other.ref_); }
bool WCStPath::operator!=(const WCStPath& other) const { return !(*this == other); }
bool WCStPath::operator==(WTPathType* other) const { return IsSamePath(ref_, other); }
bool WCStPath::operator!=(WTPathType* other) const { return !(*this == other); }

bool operator==(WTPathType* a, const WCStPath& b) { return IsSamePath(a, b.GetPathRef()); }

// Ordering is byte-wise on the text, so "/a.b" sorts before "/a/b" because '.' is below '/'.
// Objects without references compare as empty text.
bool operator<(const WCStPath& a, const WCStPath& b) {
  return std::strcmp(a.GetNativePathString().c_str(), b.GetNativePathString().c_str()) < 0;
}

// ---- Members that change the path ----

void WCStPath::Append(const char* relative) {
  if (!ref_) {
    SetError(eFMIllegalPathRef);
    return;
  }
  // ref_ is both base and out, so the reference is rewritten in place: "/a/b" plus "../c" becomes
  // "/a/c". On failure the reference is deleted and ref_ becomes null.
  SetError(CreatePathRef(ref_, relative, ref_));
  // A null reference never carries a zero code: it gets the code from CreatePathRef, or else
  // -1012.
  if (!ref_) SetError(GetError() ? GetError() : eFMIllegalPathRef);
  Refresh();
}

void WCStPath::ExtendLeafName(const char* suffix) {
  if (!ref_) {
    SetError(eFMIllegalPathRef);
    return;
  }
  // The suffix is attached by stepping up from the leaf and naming it again. For "/a/song.wav"
  // with "_1" the relative text is "../song.wav_1", giving "/a/song.wav_1".
  const std::string relative = std::string("../") + GetLeaf().c_str() + (suffix ? suffix : "");
  // The relative text travels in a 255-byte buffer; a longer one would name
  // another file, so it is refused instead of cut.
  if (relative.size() > 255 || std::strlen(GetLeaf().c_str()) == 255) {
    // Only the error is set; the path itself stays unchanged.
    SetError(eFMPathTooLong);
    return;
  }
  Append(relative.c_str());
}

int32_t WCStPath::ChangeExtension(const char* extension) {
  // Returns the reference-level code; without a reference it returns eNoErr and changes nothing.
  return FM::ChangeExtension(ref_, extension);
}

void WCStPath::Clear() {
  DisposePathRef(ref_);
  SetError(eFMIllegalPathRef);
  text_.clear();
}

WTPathType* WCStPath::CreatePathRefCopy() const {
  // The caller owns the returned reference and releases it with DisposePathRef; out differs from
  // ref_, so CreatePathRef allocates a new one.
  if (!ref_) return nullptr;
  WTPathType* copy = nullptr;
  CreatePathRef(ref_, "", copy);
  return copy;
}

// Takes ownership without copying. Clear runs first, so reference must not be this object's
// current ref_. An invalid reference is still stored, but the error stays -1012 and the text stays
// empty.
void WCStPath::TakeOver(WTPathType* reference) {
  Clear();
  ref_ = reference;
  if (FM::IsValid(ref_)) {
    SetError(eNoErr);
    Refresh();
  }
}

void WCStPath::ResolveFileSystemLink() {
  if (!ref_) {
    SetError(eFMIllegalPathRef);
    return;
  }
  // A non-link keeps both its reference and its previous error code.
  if (!FM::IsFileSystemLink(ref_)) return;
  WTPathType* target = nullptr;
  const int32_t err = FM::ResolveFileSystemLink(ref_, target);
  // On failure the link reference is kept and the error is the resolver's code.
  SetError(err);
  if (err == eNoErr) {
    DisposePathRef(ref_);
    ref_ = target;
    Refresh();
  }
}

// ---- Getters ----

WCFixedString<1023> WCStPath::GetPathString() const {
  // Getters read ref_ each time rather than text_; a null reference yields empty text.
  WCFixedString<1023> out;
  GetPathAsString(ref_, out);
  return out;
}

WCFixedString<1023> WCStPath::GetNativePathString() const {
  WCFixedString<1023> out;
  GetNativePathAsString(ref_, out);
  return out;
}

WCFixedString<1023> WCStPath::GetPosixPathString() const {
  WCFixedString<1023> out;
  GetPathAsPosixString(ref_, out);
  return out;
}

// Leaf, base and extension come from the text after the last '/'. For "/a/b.tar.gz" they are
// "b.tar.gz", "b.tar" and "gz".
WCFixedString<255> WCStPath::GetLeaf() const {
  WCFixedString<255> out;
  FM::GetLeaf(ref_, out);
  return out;
}

WCFixedString<255> WCStPath::GetBase() const {
  WCFixedString<255> out;
  FM::GetBase(ref_, out);
  return out;
}

WCFixedString<255> WCStPath::GetExtension() const {
  WCFixedString<255> out;
  FM::GetExtension(ref_, out);
  return out;
}

// "/a/b" gives "/a", "/a" gives "/", and the root gives empty text.
WCFixedString<255> WCStPath::GetParentDirectory() const {
  WCFixedString<255> out;
  FM::GetParentDirectory(ref_, out);
  return out;
}

// The parent's length is measured on the full reference text before the object is built from
// GetParentDirectory's 255-byte text. A longer parent therefore comes back without a reference and
// with -1024 rather than as a shorter path. For the root, whole is "/" but GetParentDirectory is
// empty, so the result has no reference.
WCStPath WCStPath::GetParent() const {
  WCStPath parent;
  if (!ref_) return parent;
  const std::string& text = detail::Text(ref_);
  const size_t slash = text.find_last_of('/');
  const std::string whole = slash == 0 ? std::string("/") : text.substr(0, slash);
  // Built from a 255-byte text: a longer parent would be another folder.
  if (whole.size() > 255) {
    parent.SetError(eFMPathTooLong);
    return parent;
  }
  return WCStPath(GetParentDirectory().c_str(), true);
}

WCFixedString<1023> WCStPath::GetRelativeDifference(const WCStPath& other) const {
  return GetRelativeDifference(other.ref_);
}

WCFixedString<1023> WCStPath::GetRelativeDifference(WTPathType* other) const {
  WCFixedString<1023> out;
  FM::GetRelativeDifference(ref_, other, out);
  return out;
}

// Joins the last count components with '_': for "/a/b/c", count 2 gives "b_c". A count above the
// component count also takes the root entry, so count 9 gives "/_a_b_c". Count 0 gives empty text.
WCFixedString<1023> WCStPath::GetStringFromPathToLevel(unsigned count) const {
  WCFixedString<1023> out;
  std::vector<WCFixedString<255>> parts;
  SplitPath(parts);
  if (count == 0) return out;
  if (count > parts.size()) count = static_cast<unsigned>(parts.size());
  for (size_t i = parts.size() - count; i < parts.size(); ++i) {
    out << parts[i];
    if (i + 1 < parts.size()) out << "_";
  }
  return out;
}

// Appends without clearing out. The first element is "/" for the root, followed by each name.
void WCStPath::SplitPath(std::vector<WCFixedString<255>>& out) const {
  if (!ref_) return;
  for (const std::string& part : detail::Components(ref_->text))
    out.push_back(WCFixedString<255>(part.c_str()));
}

// The stored error reflects this query. Any failure returns 0, so a zero size alone does not tell
// an empty file from an error.
uint64_t WCStPath::GetFileSize() const {
  uint64_t size = 0;
  SetError(GetFileSizeFromPathRef(ref_, size));
  return GetError() ? 0 : size;
}

int64_t WCStPath::GetFileLastWriteTime() const {
  int64_t time = 0;
  SetError(GetFileLastWriteTimeFromPathRef(ref_, time));
  return GetError() ? 0 : time;
}

int32_t WCStPath::GetPermissions(int& out) const { return FM::GetPermissions(ref_, out); }

// ---- Queries ----

bool WCStPath::IsExist() const { return IsValid() && DoesFileExist(ref_); }

// A link counts as a file only when follow is true and its target resolves to a file. The
// temporary target reference is released before returning.
bool WCStPath::IsFile(bool follow) const {
  if (FM::IsFileSystemLink(ref_)) {
    if (!follow) return false;
    WTPathType* target = nullptr;
    const bool ok = FM::ResolveFileSystemLink(ref_, target) == eNoErr && FM::IsFile(target);
    DisposePathRef(target);
    return ok;
  }
  return FM::IsFile(ref_);
}

bool WCStPath::IsFolder(bool follow) const {
  if (FM::IsFileSystemLink(ref_)) {
    if (!follow) return false;
    WTPathType* target = nullptr;
    const bool ok = FM::ResolveFileSystemLink(ref_, target) == eNoErr && FM::IsFolder(target);
    DisposePathRef(target);
    return ok;
  }
  return FM::IsFolder(ref_);
}

bool WCStPath::IsFileSystemLink() const { return FM::IsFileSystemLink(ref_); }

// A failed lock query reads as unlocked.
bool WCStPath::IsLocked() const {
  bool locked = false;
  return FM::IsLocked(ref_, locked) == eNoErr && locked;
}

// True when other is this path or lies under it, matched by whole components, so "/a/bc" is not
// inside "/a/b".
bool WCStPath::IsPathContained(const WCStPath& other) const {
  return FM::IsPathContained(ref_, other.ref_);
}

bool WCStPath::IsWritable() const { return FM::IsWritable(ref_); }

// Changes the string in place and returns it.
WCFixedStringBase& WCStPath::WindowsToPosixSlashes(WCFixedString<1023>& text) {
  text.replace('\\', '/');
  return text;
}

// ---- WCStCachePath ----

WCStCachePath::WCStCachePath(const WCStPath& path) : WCStPath(path) {
  if (!IsValid()) return;
  // The mapping runs on a copy so the object keeps its own path if mapping fails.
  WTPathType* ref = CreatePathRefCopy();
  // With out == path the mapping releases the copy and hands out the image.
  const int32_t err = CreatePathRefToCacheFile(ref, ref);
  // The mapping's failure returns all come before it releases its input, so the copy is released
  // here. The object keeps the unmapped path, marked with the mapping's code.
  if (err) {
    DisposePathRef(ref);
    SetError(err);
    return;
  }
  // For a path "/a/b" the adopted reference is the cache folder followed by "/a/b".
  TakeOver(ref);
}

WCStCachePath::WCStCachePath(const WCStCachePath& other) : WCStPath(other) {}

WCStCachePath& WCStCachePath::operator=(const WCStCachePath& other) {
  WCStPath::operator=(other);
  return *this;
}

WCStCachePath::~WCStCachePath() = default;

// ---- Bundles ----

namespace {
using RefBuilder = int32_t (*)(WTPathType*, WTPathType*&);
// The builder's result reaches out only on success; on failure out is left untouched.
int32_t BuildInto(RefBuilder build, const WCStPath& bundle, WCStPath& out) {
  WTPathType* ref = nullptr;
  const int32_t err = build(bundle.GetPathRef(), ref);
  if (err == eNoErr) out.TakeOver(ref);
  return err;
}
}  // namespace

int32_t GetPathToBundleDLLFolder(const WCStPath& b, WCStPath& out) {
  // RefBuilder's pointer type selects the reference-level overload of the same name, not this
  // wrapper.
  return BuildInto(&GetPathToBundleDLLFolder, b, out);
}
int32_t GetPathToBundleLinux32Folder(const WCStPath& b, WCStPath& out) {
  return BuildInto(&GetPathToBundleLinux32Folder, b, out);
}
int32_t GetPathToBundleLinux64Folder(const WCStPath& b, WCStPath& out) {
  return BuildInto(&GetPathToBundleLinux64Folder, b, out);
}
int32_t GetPathToBundlePluginsFolder(const WCStPath& b, WCStPath& out) {
  return BuildInto(&GetPathToBundlePluginsFolder, b, out);
}
int32_t GetPathToBundleResourcesFolder(const WCStPath& b, WCStPath& out) {
  return BuildInto(&GetPathToBundleResourcesFolder, b, out);
}

// Only the extension is checked, case-insensitively against "bundle"; nothing on disk is
// consulted.
bool IsBundlePath(const WCStPath& path) { return IsBundleExtension(path.GetExtension().c_str()); }

bool IsBundleAndOnlyBundlePath(const WCStPath& path) {
  return IsBundleAndOnlyBundleExtension(path.GetExtension().c_str());
}

// Requires a real folder, so a link to a bundle folder does not count.
bool IsExistingBundle(const WCStPath& path) {
  return IsBundlePath(path) && !path.IsFileSystemLink() && path.IsFolder(false);
}

bool IsExistingBundleAndOnlyBundle(const WCStPath& path) {
  return IsBundleAndOnlyBundlePath(path) && !path.IsFileSystemLink() && path.IsFolder(false);
}

int32_t GetPathToBundleMainExecutable(const WCStPath& bundle, WCStPath& out) {
  if (!IsExistingBundle(bundle)) return -2008;
  WCStPath folder;
  // The folder's code is not checked here. A failed folder leaves no reference, and that surfaces
  // below as eBundleExecutableNotFound.
  GetPathToBundleDLLFolder(bundle, folder);
  // The file name is the bundle's base name, a dot and the platform's shared-library extension.
  // For "X.bundle" that is "X." followed by that extension.
  WCFixedString<255> name(bundle.GetBase().c_str(), ".");
  name << ko_port::SharedLibraryExtension();
  out = WCStPath(folder, name.c_str());
  if (out.IsFileSystemLink() || !out.IsFile(false)) return eBundleExecutableNotFound;
  return eNoErr;
}

int32_t GetPathToBundleGivenMainExecutable(const WCStPath& executable, WCStPath& out) {
  out = executable;
  // The executable sits three levels below the bundle folder, so "/p/X.bundle/Contents/F/x" gives
  // "/p/X.bundle".
  out.Append("../../..");
  // Only the extension is checked, not whether the folder exists.
  return IsBundleExtension(out.GetExtension().c_str()) ? eNoErr : -2008;
}

}  // namespace FM
}  // namespace KO_UTIL_NS
