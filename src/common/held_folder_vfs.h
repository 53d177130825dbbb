// The SQLite VFS every connection of this library opens its files with: a
// shim over the VFS that was the default when it was first used, the
// system's own or one the host set up. Every method goes to that VFS with
// that VFS's own pointer and, for files, the same sqlite3_file, so a VFS
// that finds its state from its pointer, or decides by its own name (as
// "unix-excl" does), behaves exactly as it would called directly.
//
// The one change: a path through a held descriptor ("/proc/self/fd/N/leaf",
// a conversion's private folder) is kept as it is. The system VFS resolves
// the links in a path, which would turn that path back into the folder's
// name, one that another user may have changed; kept, it reaches the held
// folder, and so do the journals and logs SQLite names after it.
//
// And one addition: a read-write open that fails says the error its first
// try met, not its read-only second try's (a journal that could not be
// created is no missing file).
#pragma once

namespace held_folder_vfs {

// Its registered name: unique to this copy of the code, so that two
// libraries in one process never share one, and it is unregistered before
// the library that holds it is unloaded. It is never made the default, so
// the host's default stays its own. Null when SQLite has no default VFS to
// build on, in which case connections use the default.
const char* Name();

}  // namespace held_folder_vfs
