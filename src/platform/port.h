// The Linux stand-ins for the Windows services the libraries were designed
// against. Nothing outside src/platform/ includes dlfcn.h, sys/stat.h (for
// attributes) or works out system folders itself: it calls these.
//
// Every function here is safe to call from any thread, never throws, and
// reports failure through its return value (errno is left set where noted).
#pragma once

#include <cstdint>
#include <string>

namespace ko_port {

// ---- Loader (LoadLibraryA / GetProcAddress / FreeLibrary) -----------------

// File extension of a shared library on this platform, without the dot.
const char* SharedLibraryExtension();  // "so"

// dlopen(path, RTLD_NOW | RTLD_LOCAL). Null on failure; LastLoaderError()
// then says why.
void* LoadLibrary(const char* path);
// dlsym; null when the library has no such symbol.
void* FindSymbol(void* library, const char* name);
// dlclose; a null handle is ignored.
void FreeLibrary(void* library);
// The loader's last failure text (dlerror), empty when there is none.
std::string LastLoaderError();

// The host program's own export of `name` (GetModuleHandleA(NULL) +
// GetProcAddress). Null unless the symbol lies in the main program itself:
// a symbol that some loaded library exports does not count.
void* FindHostSymbol(const char* name);
// Load address of the module (program or library) holding `address`
// (dladdr); null when no loaded module holds it.
void* ModuleBase(const void* address);

// ---- File attributes (GetFileAttributesA / SetFileAttributesA) ------------

// Read-only means the owner write bit is clear. False when the file is
// missing, too.
bool IsReadOnly(const std::string& path);
// Sets or clears the owner write bit; false when the file cannot be changed.
bool SetReadOnly(const std::string& path, bool read_only);

// ---- Files -----------------------------------------------------------------

bool FileExists(const std::string& path);      // any kind of file system object
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// True when both paths name the same existing file (device and inode), so
// two spellings of one file compare equal. False when either is missing.
bool SameFile(const std::string& a, const std::string& b);

// Copies a regular file (CopyFile). Refuses (EINVAL) a destination that is
// the source itself by identity, and an existing destination when
// fail_if_exists. Loops over short reads and writes; on failure removes a
// partial destination it created and leaves an existing one as it was only
// when fail_if_exists (otherwise the copy goes through a temporary file and
// an atomic rename, so the old destination survives a failed copy). The copy
// keeps the source's mode with the owner write bit added.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);

// Moves without replacing (MoveFile): renameat2(RENAME_NOREPLACE), falling
// back to link + unlink where the file system refuses the flag. EEXIST when
// the target exists, even if it appeared after any earlier check.
bool MoveNoReplace(const std::string& from, const std::string& to);
// Atomic replacing rename (POSIX rename).
bool RenameReplace(const std::string& from, const std::string& to);

// Creates a new, empty file exclusively (O_EXCL) in `dir` whose name starts
// with `prefix` and ends with `suffix`, and returns its path; empty on
// failure. Nothing that existed before is ever opened or replaced.
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& suffix);

// ---- Folders (SHGetFolderPathW, GetTempPathW, environment) ----------------

// Machine-wide application-data folder (CSIDL_COMMON_APPDATA): $ProgramData
// when set and not empty, else the build's install share folder.
std::string MachineDataFolder();
// Per-user application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::string UserDataFolder();
// The user's profile folder: $HOME (empty when unset).
std::string HomeFolder();
// %public%: the machine-wide folder.
std::string PublicFolder();
// SystemDrive: the root, "/".
std::string SystemDrive();
// GetTempPathW: $TMPDIR when set and not empty, else "/tmp"; no trailing '/'.
std::string TempFolder();
// The process's current folder (getcwd); empty when it cannot be read.
std::string CurrentFolder();
// CSIDL_SYSTEM: the folder of the system's shared libraries, "/usr/lib".
std::string SystemLibraryFolder();
// CSIDL_PROGRAM_FILES_COMMON: components shared by programs, "/usr/lib".
std::string SharedProgramsFolder();
// CSIDL_DESKTOPDIRECTORY: $HOME/Desktop; CSIDL_COMMON_DESKTOPDIRECTORY
// (machine_wide): the public folder's "Desktop". Empty when $HOME is unset.
std::string DesktopFolder(bool machine_wide);
// CSIDL_PERSONAL: $HOME/Documents (empty when $HOME is unset).
std::string DocumentsFolder();
// CSIDL_STARTUP: $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart.
std::string AutostartFolder();

// ---- Debugger output (OutputDebugStringA) ----------------------------------

using DebugSink = void (*)(const char* line);
// Writes the text as one line on stderr, or to the sink a test installed.
void DebugOutput(const char* text);
// Replaces the sink (null restores stderr); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace ko_port
