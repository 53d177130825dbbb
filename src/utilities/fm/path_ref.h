// Opaque path references and the functions that make, normalise, read,
// compare and resolve them, the system folders among them. Every reference
// handed out is absolute and lexically normal ("." dropped, a name followed
// by ".." removed with it); texts are UTF-8 bytes with "/" separators. A
// text that would have to be cut to fit a 1023-byte path buffer is refused
// with -1024 rather than silently naming another file.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {

struct WTPathType;  // released only with FM::DisposePathRef

enum WEFoldersDomain {
  eSystemDomain = 0,
  eLocalDomain = 1,      // machine-wide folders
  eUserDomain = 2,       // the user's roaming folders
  eUserLocalDomain = 3,  // the user's local folders
};

enum WESystemFolders {
  eSystemFolder = 0,
  eDesktopFolder,
  ePreferencesFolder,
  eKorvoPreferencesFolder,
  eTemporaryFolder,
  eTrashFolder,
  eCurrentFolder,
  eRootFolder,
  eLibrariesFolder,
  eAudioComponentsFolder,
  eCacheFolder,
  eKorvoCacheFolder,
  eAppDataFolder,
  eKorvoAppDataFolder,
  eSharedUserDataFolder,
  eKorvoSharedUserDataFolder,
  eKorvoOrreryFolder,
  eKorvoPreferencesFolder2,
  eKorvoMarlinConfigFolder,
  eKorvoPluginServerConfigFolder,
  eKorvoUserLogsFolder,
  eKorvoBoostSharedMemoryDir,
  eAutoLaunchOnStartUpFolder,
  eVST3PluginsFolder,
  eVST3PresetsFolder,
};

namespace FM {

// ---- Creation and release (out is null after a failure) ----
KO_UTIL_API int32_t CreatePathRefFromString(const char* text, WTPathType*& out, bool normalize);
// out may be the base itself, which is then extended in place.
KO_UTIL_API int32_t CreatePathRef(WTPathType* base, const char* relative, WTPathType*& out);
// The path's image under the user's cache folder ("Korvo Labs/Caches").
KO_UTIL_API int32_t CreatePathRefToCacheFile(WTPathType* path, WTPathType*& out);
KO_UTIL_API int32_t CreateSystemFolderPathRef(WEFoldersDomain domain, WESystemFolders folder,
                                              WTPathType*& out);
KO_UTIL_API int32_t DisposePathRef(WTPathType*& ref);

// ---- Normalisation of texts ----
KO_UTIL_API int32_t NormalizePathString(const char* text, WCFixedString<1023>& out);
KO_UTIL_API int32_t UnNormalizePathString(WCFixedString<1023>& text);

// ---- Texts of a reference (empty for null; cut at the buffer's size) ----
KO_UTIL_API const char* GetPathAsString(WTPathType* ref, WCFixedString<1023>& out);
KO_UTIL_API const char* GetNativePathAsString(WTPathType* ref, WCFixedString<1023>& out);
KO_UTIL_API const char* GetPathAsPosixString(WTPathType* ref, WCFixedString<1023>& out);
KO_UTIL_API const char* GetLeaf(WTPathType* ref, WCFixedString<255>& out);
KO_UTIL_API const char* GetBase(WTPathType* ref, WCFixedString<255>& out);
KO_UTIL_API const char* GetExtension(WTPathType* ref, WCFixedString<255>& out);
KO_UTIL_API const char* GetParentDirectory(WTPathType* ref, WCFixedString<255>& out);
KO_UTIL_API int32_t GetRelativeDifference(WTPathType* from, WTPathType* to,
                                          WCFixedString<1023>& out);

// ---- Changing and comparing ----
KO_UTIL_API int32_t ChangeExtension(WTPathType* ref, const char* extension);
KO_UTIL_API bool IsValid(WTPathType* ref);
KO_UTIL_API bool IsSamePath(WTPathType* a, WTPathType* b);
KO_UTIL_API bool IsPathContained(WTPathType* outer, WTPathType* inner);
KO_UTIL_API bool IsSameExtension(const char* a, const char* b);
KO_UTIL_API bool IsBundleExtension(const char* extension);
KO_UTIL_API bool IsBundleAndOnlyBundleExtension(const char* extension);
KO_UTIL_API bool IsBundlePath(WTPathType* ref);
KO_UTIL_API bool IsExistingBundle(WTPathType* ref);
KO_UTIL_API int32_t GetPathToBundleDLLFolder(WTPathType* bundle, WTPathType*& out);
KO_UTIL_API int32_t GetPathToBundleLinux32Folder(WTPathType* bundle, WTPathType*& out);
KO_UTIL_API int32_t GetPathToBundleLinux64Folder(WTPathType* bundle, WTPathType*& out);
KO_UTIL_API int32_t GetPathToBundlePluginsFolder(WTPathType* bundle, WTPathType*& out);
KO_UTIL_API int32_t GetPathToBundleResourcesFolder(WTPathType* bundle, WTPathType*& out);

KO_UTIL_API const char* WEFoldersDomainName(WEFoldersDomain domain);
KO_UTIL_API const char* WESystemFoldersName(WESystemFolders folder);

}  // namespace FM
}  // namespace KO_UTIL_NS
