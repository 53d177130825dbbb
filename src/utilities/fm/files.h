// File and folder operations on path references and open-file handles.
// Every operation returns a catalogue code (0 for success) or a plain
// value; none throws. ReadFromFile and WriteToFile are single system calls
// that report the count moved; the whole-file operations loop until done
// and report a short transfer as a failure, never as success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utilities/fm/path_ref.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

namespace Utils {
class WCStMemObj;
}

struct WTOpenFileType;  // the platform's file handle; all bits set when invalid

enum WEPermitions { eReadPerm = 0, eWritePerm = 1, eReadWritePerm = 2 };
// How FM::CreateAFile treats an existing file.
enum WECreateFlags { eOpenOrCreate = 0, eCreateNew = 1, eCreateAlways = 2 };
enum WEPositionMode { eFromStart = 0, eFromCurrent = 1, eFromEnd = 2 };

namespace FM {

class WCStPath;

// ---- Open files (an invalid handle gives -1026 everywhere) ----
KO_UTIL_API WTOpenFileType* GetInvalidOpenFileRef();
KO_UTIL_API bool IsValidOpenFileRef(WTOpenFileType* file);
// Opens an existing file; write access puts the cursor at the end.
KO_UTIL_API int32_t OpenFile(WTPathType* path, WEPermitions access, WTOpenFileType*& out);
// Creates missing parent folders first; mode: permission bits of a new file.
KO_UTIL_API int32_t CreateAFile(WTPathType* path, WECreateFlags flags, WEPermitions access,
                                WTOpenFileType*& out, unsigned short mode);
KO_UTIL_API int32_t CloseFile(WTOpenFileType*& file);
KO_UTIL_API int32_t ReadFromFile(WTOpenFileType* file, void* buffer, size_t n, size_t& read);
KO_UTIL_API int32_t WriteToFile(WTOpenFileType* file, const void* buffer, size_t n, size_t& written);
KO_UTIL_API int32_t GetFileCursor(WTOpenFileType* file, int64_t& position);
KO_UTIL_API int32_t SetFileCursor(WTOpenFileType* file, int64_t distance, WEPositionMode mode);
KO_UTIL_API int32_t GetFileSizeFromOpenFileRef(WTOpenFileType* file, uint64_t& size);
KO_UTIL_API int32_t SetFileSize(WTOpenFileType* file, uint64_t size);
KO_UTIL_API int32_t FlushFileBuffers(WTOpenFileType* file);
// The whole file into the block; an empty file gives -4001.
KO_UTIL_API int32_t ReadTheWholeFile(WTOpenFileType* file, Utils::WCStMemObj& block);

// ---- File-system objects ----
KO_UTIL_API bool DoesFileExist(WTPathType* path);
KO_UTIL_API bool IsFile(WTPathType* path);
KO_UTIL_API bool IsFolder(WTPathType* path);
// Same object by identity (device and inode), whatever the two texts.
KO_UTIL_API bool IsSameFile(WTPathType* a, WTPathType* b);
KO_UTIL_API bool IsWritable(WTPathType* path);
KO_UTIL_API int32_t IsLocked(WTPathType* path, bool& locked);
KO_UTIL_API int32_t GetPermissions(WTPathType* path, int& bits);
KO_UTIL_API int32_t GetFileSizeFromPathRef(WTPathType* path, uint64_t& size);
KO_UTIL_API int32_t GetFileLastWriteTimeFromPathRef(WTPathType* path, int64_t& time);
KO_UTIL_API int32_t CreateFolder(WTPathType* path);
KO_UTIL_API int32_t DeleteFileSystemObject(WTPathType* path);
KO_UTIL_API int32_t DeleteFileSystemObjectRecursively(WTPathType* path);
// -1030 when the destination is the source itself, by identity.
KO_UTIL_API int32_t DuplicateFile(WTPathType* source, WTPathType* target, WECreateFlags flags);
// Never replaces: a target that appears at any moment gives -1003.
KO_UTIL_API int32_t MoveFileSystemObject(WTPathType* source, WTPathType* target);
KO_UTIL_API int32_t FindFirstFolderItem(WTPathType* folder, void*& iterator, WTPathType*& item);
KO_UTIL_API int32_t FindNextFolderItem(void*& iterator, WTPathType*& item);
KO_UTIL_API int32_t DisposeFolderIterator(void*& iterator);
KO_UTIL_API int32_t CreateTempFile(WTPathType* folder, WTOpenFileType*& file, WTPathType*& path);
KO_UTIL_API int32_t CreateTempFile(WTOpenFileType*& file, WTPathType*& path);

// Shortcuts: here a symbolic link whose name ends in ".lnk".
KO_UTIL_API bool IsWinShortcut(WTPathType* path);
KO_UTIL_API bool IsFileSystemLink(WTPathType* path);
KO_UTIL_API int32_t ResolveFileSystemLink(WTPathType* path, WTPathType*& target);
KO_UTIL_API int32_t ResolveWinShortcut(WTPathType* link, WTPathType*& target);
// The arguments have no place in a symbolic link and are not kept.
KO_UTIL_API int32_t CreateFileSystemLink(WTPathType* target, WECreateFlags flags, WTPathType*& link,
                                         const char* arguments);

// ---- Forms on path objects ----
KO_UTIL_API int32_t CreateFolder(const WCStPath& path);
KO_UTIL_API int32_t DeleteFileSystemObject(const WCStPath& path);
KO_UTIL_API int32_t DeleteFileSystemObjectRecursively(const WCStPath& path);
KO_UTIL_API int32_t DuplicateFile(const WCStPath& source, const WCStPath& target, WECreateFlags flags);
KO_UTIL_API int32_t MoveFileSystemObject(const WCStPath& source, const WCStPath& target);
// An empty file gives 0 and an empty block.
KO_UTIL_API int32_t ReadFileToWCStMemObj(const WCStPath& path, Utils::WCStMemObj& block);
KO_UTIL_API int32_t WriteFileFromWCStMemObj(const WCStPath& path, const Utils::WCStMemObj& block);

}  // namespace FM
}  // namespace KO_UTIL_NS
