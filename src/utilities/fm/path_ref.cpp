/*
 * Implements path references as heap objects that hold an absolute, lexically normal text with '/'
 * separators, together with the operations on them. CreatePathRefFromString and CreatePathRef send
 * their text through Finish, which normalizes it, rejects relative results and texts over 1023
 * bytes, and then allocates. CreatePathRef and CreatePathRefToCacheFile also rewrite in place when
 * out is the same pointer as their input. Getters work purely on the stored text: leaf, extension
 * and parent come from the last '/' and '.', and comparisons split texts into components.
 * PathErrorCode maps errno values to catalogue codes.
 */
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path_internal.h"

namespace KO_UTIL_NS {
namespace FM {

namespace detail {

// Several lookup failures (ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, EINVAL) all report as
// file-not-found, and unlisted values become the generic error.
int32_t PathErrorCode(int e) {
  switch (e) {
    case 0: return eNoErr;
    case EACCES: case EPERM: case EROFS: return eFMPermissionErr;
    case EIO: return eFMIOError;
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EINVAL: return eFMFileNotFound;
    case EBUSY: case ETXTBSY: return eFMBusyErr;
    case EEXIST: return eFMFileAllreadyExists;
    case ENOTEMPTY: return eFMFileNotEmpty;
    case EISDIR: return eFMIsAFolder;
    case ENOSPC: case EDQUOT: return eFMDiskFull;
    case ENOMEM: case EMFILE: case ENFILE: case ENOBUFS: return eMemOutOfMemory;
    default: return eGenericErr;
  }
}

// Runs of slashes collapse, so "//a///b/" gives {"/", "a", "b"}. "a/b" gives {"a", "b"} with no
// root entry.
std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    out.push_back("/");
    while (i < text.size() && text[i] == '/') ++i;
  }
  while (i < text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Drops "." and folds ".." into the previous name. A leading ".." survives in a relative text but
// is dropped at the root. "/a/./b/../../.." gives "/", "x/../../y" gives "../y" and "./." gives
// ".".
std::string LexicallyNormal(const std::string& text) {
  const std::vector<std::string> parts = Components(text);
  const bool absolute = !parts.empty() && parts[0] == "/";
  std::vector<std::string> kept;
  for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p == ".") continue;
    if (p == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    kept.push_back(p);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  // Only a non-empty input that folds away entirely becomes "."; an empty input stays empty.
  if (out.empty() && !text.empty()) out = ".";
  return out;
}

}  // namespace detail

using detail::Text;

namespace {

// Limit on a reference's text, equal to the capacity of the 1023-byte fixed strings that path
// objects copy it into.
const size_t kMaxPathText = 1023;

// Hands out a normal, absolute reference or fails with -1032, or -1024 for a
// text beyond what path objects hold: cut, it would name another path.
int32_t Finish(std::string text, WTPathType*& out) {
  // Length is checked after folding, so a long text that normalizes to 1023 bytes or less is
  // accepted.
  text = detail::LexicallyNormal(text);
  // Relative results fail here, so each reference handed out by Finish starts with '/'.
  if (text.empty() || text[0] != '/') return eFMIncompletePath;
  if (text.size() > kMaxPathText) return eFMPathTooLong;
  WTPathType* ref = new (std::nothrow) WTPathType;
  if (!ref) return eMemOutOfMemory;
  ref->text = std::move(text);
  out = ref;
  return eNoErr;
}

// The root has an empty leaf, and a text without '/' is its own leaf.
std::string Leaf(const std::string& text) {
  if (text == "/") return std::string();
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Position of the extension's "." in the leaf, npos when it has none.
size_t ExtensionDot(const std::string& leaf) {
  // Otherwise the last dot counts, even a leading one, so ".profile" has extension "profile" and
  // an empty base.
  if (leaf == "." || leaf == "..") return std::string::npos;
  return leaf.find_last_of('.');
}

}  // namespace

// ---- Creation and release ----

int32_t CreatePathRefFromString(const char* text, WTPathType*& out, bool normalize) {
  // out is cleared first, so on any failure the caller sees null.
  out = nullptr;
  if (!text) return eMemNullPointer;
  if (!*text) return eFMPathTooShort;
  // The raw length is limited before normalization as well.
  if (std::strlen(text) > kMaxPathText) return eFMPathTooLong;
  std::string source = text;
  // With normalize set, the text passes through NormalizePathString, which here only repeats the
  // null and length checks.
  if (normalize) {
    WCFixedString<1023> normal;
    const int32_t err = NormalizePathString(text, normal);
    if (err) return err;
    source = normal.c_str();
  }
  return Finish(source, out);
}

// Joins with exactly one '/' at the seam: "/a" + "b" and "/" + "/b" give "/a/b" and "/b". An
// absolute relative text is appended to the base rather than replacing it.
int32_t CreatePathRef(WTPathType* base, const char* relative, WTPathType*& out) {
  if (!base) return eMemNullPointer;
  std::string text = base->text;
  if (relative && *relative) {
    if (text.empty() || text.back() != '/') {
      if (relative[0] != '/') text += '/';
    } else if (relative[0] == '/') {
      text.pop_back();
    }
    text += relative;
  }
  WTPathType* made = nullptr;
  const int32_t err = Finish(text, made);
  // When out aliases base, the reference keeps its address and takes the new text. On failure it
  // is deleted and out is set to null.
  if (out == base) {
    if (err) {
      delete base;
      out = nullptr;
      return err;
    }
    base->text = made->text;
    delete made;
    return eNoErr;
  }
  // In the separate mode a failed Finish leaves made null, so out receives null.
  out = made;  // whatever out held before is overwritten, not released
  return err;
}

// The whole text of path is appended to the user-domain cache folder, so "/a/b" maps to the cache
// folder followed by "/a/b".
int32_t CreatePathRefToCacheFile(WTPathType* path, WTPathType*& out) {
  if (!IsValid(path)) return eFMIllegalPathRef;
  const std::string text = Text(path);  // full text, never the cut buffer
  WTPathType* cache = nullptr;
  int32_t err = CreateSystemFolderPathRef(eUserDomain, eKorvoCacheFolder, cache);
  if (err) return err;
  // cache is both base and out, so it is rewritten in place, or deleted if the join fails.
  err = CreatePathRef(cache, text.c_str(), cache);
  if (err) return err;
  // An aliased input is released only once the mapping has succeeded; earlier failures leave it
  // with the caller.
  if (out == path) DisposePathRef(out);
  out = cache;
  return eNoErr;
}

// Accepts null and resets the pointer, so a second dispose does nothing.
int32_t DisposePathRef(WTPathType*& ref) {
  delete ref;
  ref = nullptr;
  return eNoErr;
}

// ---- Normalisation of texts ----

int32_t NormalizePathString(const char* text, WCFixedString<1023>& out) {
  // out is emptied first, so a failure leaves it empty.
  out.clear();
  if (!text) return eMemNullPointer;
  if (std::strlen(text) > kMaxPathText) return eFMPathTooLong;
  // Linux paths have no short forms: an existing path's long form is the
  // path itself.
  out = text;
  return eNoErr;
}

int32_t UnNormalizePathString(WCFixedString<1023>& text) {
  // Strips one extended-length prefix in each slash style; the checks run in sequence, so a text
  // carrying both prefixes loses both.
  if (text.begins_with("\\\\?\\")) text.erase(0, 4);
  if (text.begins_with("//?/")) text.erase(0, 4);
  return eNoErr;
}

// ---- Texts of a reference ----

const char* GetPathAsString(WTPathType* ref, WCFixedString<1023>& out) {
  out = Text(ref).c_str();
  return out.c_str();
}

const char* GetNativePathAsString(WTPathType* ref, WCFixedString<1023>& out) {
  return GetPathAsString(ref, out);
}

const char* GetPathAsPosixString(WTPathType* ref, WCFixedString<1023>& out) {
  // Native paths here are POSIX paths already.
  return GetPathAsString(ref, out);
}

const char* GetLeaf(WTPathType* ref, WCFixedString<255>& out) {
  out = Leaf(Text(ref)).c_str();
  return out.c_str();
}

const char* GetBase(WTPathType* ref, WCFixedString<255>& out) {
  const std::string leaf = Leaf(Text(ref));
  const size_t dot = ExtensionDot(leaf);
  out = (dot == std::string::npos ? leaf : leaf.substr(0, dot)).c_str();
  return out.c_str();
}

const char* GetExtension(WTPathType* ref, WCFixedString<255>& out) {
  const std::string leaf = Leaf(Text(ref));
  const size_t dot = ExtensionDot(leaf);
  out = (dot == std::string::npos ? std::string() : leaf.substr(dot + 1)).c_str();
  return out.c_str();
}

// "/a/b" gives "/a" and "/a" gives "/"; the root or a null reference gives empty text.
const char* GetParentDirectory(WTPathType* ref, WCFixedString<255>& out) {
  const std::string& text = Text(ref);
  const size_t slash = text.find_last_of('/');
  if (slash == std::string::npos || text == "/")
    out.clear();
  else
    out = (slash == 0 ? std::string("/") : text.substr(0, slash)).c_str();
  return out.c_str();
}

// Walks the common character prefix. From "/x" to "/x/y" the result is "y". From "/x/y" to
// "/x/z/w" it is "../z/w": one "../" for the first differing name plus one per later '/' in from,
// and to is taken back to the start of its differing name.
int32_t GetRelativeDifference(WTPathType* from, WTPathType* to, WCFixedString<1023>& out) {
  out.clear();
  if (!from || !to) return eMemNullPointer;
  const std::string& a = from->text;
  const std::string& b = to->text;
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t q = p;
  std::string result;
  if (p == a.size()) {
    if (q < b.size() && b[q] == '/') ++q;
    result = b.substr(q);
  } else {
    result = "../";
    for (size_t i = p + 1; i < a.size(); ++i)
      if (a[i] == '/') result += "../";
    while (q > 0 && b[q - 1] != '/') --q;
    result += b.substr(q);
  }
  out = result.c_str();
  return eNoErr;
}

// ---- Changing and comparing ----

int32_t ChangeExtension(WTPathType* ref, const char* extension) {
  // Leaves the root and a null reference unchanged and reports success. Otherwise the leaf's
  // last-dot extension is replaced, a leading '.' is not doubled and an empty extension removes
  // it. "/a/b.txt" with "wav" gives "/a/b.wav", and with "" gives "/a/b".
  if (!ref || ref->text == "/") return eNoErr;
  const size_t slash = ref->text.find_last_of('/');
  const std::string leaf = ref->text.substr(slash + 1);
  const size_t dot = ExtensionDot(leaf);
  std::string stem = dot == std::string::npos ? leaf : leaf.substr(0, dot);
  if (extension && *extension) {
    if (extension[0] != '.') stem += '.';
    stem += extension;
  }
  ref->text = ref->text.substr(0, slash + 1) + stem;
  return eNoErr;
}

// Checks only that the text is present and absolute, not that anything exists on disk.
bool IsValid(WTPathType* ref) { return ref && !ref->text.empty() && ref->text[0] == '/'; }

// A null reference on either side never matches.
bool IsSamePath(WTPathType* a, WTPathType* b) {
  return a && b && detail::Components(a->text) == detail::Components(b->text);
}

bool IsPathContained(WTPathType* outer, WTPathType* inner) {
  // An inner text shorter than outer cannot lie inside it, which skips splitting. After that,
  // every outer component must match the leading inner components.
  if (!outer || !inner || inner->text.size() < outer->text.size()) return false;
  const std::vector<std::string> o = detail::Components(outer->text);
  const std::vector<std::string> i = detail::Components(inner->text);
  if (i.size() < o.size()) return false;
  for (size_t k = 0; k < o.size(); ++k)
    if (o[k] != i[k]) return false;
  return true;
}

// Compares case-insensitively, with a null counted as empty.
bool IsSameExtension(const char* a, const char* b) {
  WCFixedString<15> x(a ? a : ""), y(b ? b : "");
  x.to_lower();
  y.to_lower();
  return x.compare(y) == 0;
}

bool IsBundleExtension(const char* extension) { return IsSameExtension(extension, "bundle"); }

// Same test as IsBundleExtension, since "bundle" is the only bundle extension here.
bool IsBundleAndOnlyBundleExtension(const char* extension) { return IsBundleExtension(extension); }

bool IsBundlePath(WTPathType* ref) {
  WCFixedString<255> ext;
  return ref && IsBundleExtension(GetExtension(ref, ext));
}

bool IsExistingBundle(WTPathType* ref) {
  // Unlike IsBundlePath, this also asks ko_port whether the folder exists.
  return IsBundlePath(ref) && ko_port::IsDirectory(ref->text);
}

int32_t GetPathToBundleDLLFolder(WTPathType* bundle, WTPathType*& out) {
  // Builds "Contents/Win64" from a text and a number.
  WCFixedString<31> win("Contents/Win");
  win << 64;
  return CreatePathRef(bundle, win.c_str(), out);
}
int32_t GetPathToBundleLinux32Folder(WTPathType* bundle, WTPathType*& out) {
  return CreatePathRef(bundle, "Contents/Linux32", out);
}
int32_t GetPathToBundleLinux64Folder(WTPathType* bundle, WTPathType*& out) {
  return CreatePathRef(bundle, "Contents/Linux64", out);
}
int32_t GetPathToBundlePluginsFolder(WTPathType* bundle, WTPathType*& out) {
  return CreatePathRef(bundle, "Contents/PlugIns", out);
}
int32_t GetPathToBundleResourcesFolder(WTPathType* bundle, WTPathType*& out) {
  return CreatePathRef(bundle, "Contents/Resources", out);
}

// An unlisted domain value falls through to the fallback text.
const char* WEFoldersDomainName(WEFoldersDomain domain) {
  switch (domain) {
    case eSystemDomain: return "eSystemDomain";
    case eLocalDomain: return "eLocalDomain";
    case eUserDomain: return "eUserDomain";
    case eUserLocalDomain: return "eUserLocalDomain";
  }
  return "Unknown Folder Domain";
}

const char* WESystemFoldersName(WESystemFolders folder) {
  static const char* const kNames[] = {
      "eSystemFolder", "eDesktopFolder", "ePreferencesFolder", "eKorvoPreferencesFolder",
      "eTemporaryFolder", "eTrashFolder", "eCurrentFolder", "eRootFolder", "eLibrariesFolder",
      "eAudioComponentsFolder", "eCacheFolder", "eKorvoCacheFolder", "eAppDataFolder",
      "eKorvoAppDataFolder", "eSharedUserDataFolder", "eKorvoSharedUserDataFolder",
      "eKorvoOrreryFolder", "eKorvoPreferencesFolder2", "eKorvoMarlinConfigFolder",
      "eKorvoPluginServerConfigFolder", "eKorvoUserLogsFolder", "eKorvoBoostSharedMemoryDir",
      "eAutoLaunchOnStartUpFolder", "eVST3PluginsFolder", "eVST3PresetsFolder"};
  // Indexes the name table by the enum's integer value; values outside the table get the fallback
  // name.
  const int i = static_cast<int>(folder);
  if (i < 0 || i >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "Unknown System Folder";
  return kNames[i];
}

}  // namespace FM
}  // namespace KO_UTIL_NS
