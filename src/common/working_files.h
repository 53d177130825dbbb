// The files a conversion works in beside its target, so that its result
// replaces the target by one atomic rename and nothing else of the user's is
// ever touched. Both libraries and the host program name, hold and clean
// them up by this one rule.
//
// Naming: a working file for a target with leaf L is hidden, beside it,
// named "." + L (cut to a bounded length) + "." + random + ".converting",
// where random is exactly what ko_port::CreateLockedFile makes. A working
// file made for a target that is itself a working file (the legacy library
// writing the main library's working file, a conversion's private
// temporaries) extends that name by "." + random + ".converting", so every
// file of one conversion starts with the name of its first one, its anchor.
//
// Holding: every working file is created exclusively and held with an
// exclusive flock for as long as a conversion may use it. It is written in
// place, never replaced (only the finished session leaves by a rename over
// the target), so its lock stays with its name; and the anchor's lock says
// whether its conversion still runs.
//
// Clean-up: before a conversion onto a target starts, RemoveLeftovers
// removes the target's working files and their SQLite side files that no
// running conversion holds: a file goes only when neither it nor any
// working file whose name it extends is locked. A target may itself be named
// like a working file, so every shorter name counts, not just the one cut
// after the target's own. Only names of exactly the generated shape go, and
// of those only regular files of the user the process runs as: never a
// link, folder or FIFO, nor another user's file. One owner more counts for
// a process that may give files away (root): the owner of the file now at
// the target, to whom the finished session is handed just before its
// rename, so a conversion killed in between leaves a file of theirs.
//
// Targets: a file a running conversion holds (locked itself, or nested in a
// locked working file) is nobody else's target. The main library refuses it
// whoever holds it; the legacy library writes in place only one that its
// own process holds, its caller's, and refuses one another process holds.
//
// Reopening: every working file a HeldFile (or a LentFile) holds in this
// library is known here by its path, so that whatever reopens it by name
// (SQLite, a copy into it, the rename over the target) reaches that file and
// no other: never through a symbolic link, and only while its name still
// names the file created there (device and inode against the held
// descriptor). Another user who may write the folder can swap the name for a
// link or a file of their own at any moment; the conversion then fails.
#pragma once

#include <string>

#include "platform/port.h"

namespace working_files {

// Longest part of the target's leaf a working name keeps; chosen so that
// three levels of nesting plus "-journal" stay within a 255-byte leaf.
constexpr size_t kLeafRoom = 170;
// What each level of nesting adds at most: "." + random (11) + ".converting".
constexpr size_t kLevelLength = 1 + 11 + 11;

// What SQLite keeps beside a database file, named by these suffixes.
inline constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

// "." + cut leaf + ".", or leaf + "." when the leaf is already a working
// name: what the names of `leaf`'s working files start with.
std::string ChildPrefix(const std::string& leaf);

// True when `name` is a working file of the target with leaf `target_leaf`,
// at any nesting, or one's "-journal", "-wal" or "-shm".
bool IsWorkingFileOf(const std::string& name, const std::string& target_leaf);
// True when the leaf is a working file's name.
bool IsWorkingName(const std::string& leaf);

// Who holds the working file at `path` or a working file whose name it
// extends, the nearest first: kNobody for a name that is no working file's.
ko_port::FlockHolder HolderOfWorkingFile(const std::string& path);

// Removes what killed conversions onto `target` left beside it; never a file
// that a running conversion holds, never a file not named by the rule above
// nor one that is not a regular file of the process's user (or of the
// target's owner, for a process that may give files away).
void RemoveLeftovers(const std::string& target) noexcept;

// One working file, created beside `beside` and locked; removed with its
// side files when the object goes, unless Forget() was called.
class HeldFile {
 public:
  HeldFile() = default;
  // On failure path() is empty and error() holds errno.
  explicit HeldFile(const std::string& beside);
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // The file created, as the held descriptor knows it.
  const ko_port::FileId& id() const { return id_; }
  // Removes the file (whatever now sits at its name) and its side files,
  // then releases the lock. Never throws.
  void Remove() noexcept;
  // The file was moved away (renamed over its target): only the lock is
  // released.
  void Forget() noexcept;

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  ko_port::FileId id_;
};

// A working file that this library's caller holds, lent for one call (the
// legacy library writing the main library's working file in place): its
// identity is what its name names when the object is made, never through a
// link, and while the object lives the file counts as held here. The caller's
// descriptor keeps the file; none is opened here. A path already held here
// stays as it is.
class LentFile {
 public:
  // On failure error() holds errno: ELOOP for a link, ENXIO for anything
  // but a regular file.
  explicit LentFile(const std::string& path);
  ~LentFile();
  LentFile(const LentFile&) = delete;
  LentFile& operator=(const LentFile&) = delete;

  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
  bool registered_ = false;
};

// True when `path` is, as spelled, a working file held in this library by a
// HeldFile or LentFile alive now; *id (when given) is its identity.
bool IsHeldHere(const std::string& path, ko_port::FileId* id = nullptr);

// Called by every reopen by name of a working file held here, just before
// it: the moment a test swaps the name. Does nothing unless a hook is set.
void BeforeReopen(const std::string& path);
// Test seam: called with the path just before each such reopen; null (the
// default) calls nothing. Any thread may call it.
using ReopenHook = void (*)(const char* path);
void SetReopenHookForTests(ReopenHook hook);

// `path` with its folder resolved once (links, "." and ".." taken out), its
// leaf kept as it is: a working file's path in it holds no link, so it can be
// reopened without following one, while a link at the leaf itself stays what
// it is. `path` unchanged when the folder cannot be resolved.
std::string InRealFolder(const std::string& path);

// "folder of path" and "leaf of path", "." for a bare leaf.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

}  // namespace working_files
