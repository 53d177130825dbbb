// The files a conversion works in, so that its result replaces the target
// by one atomic rename and nothing else of the user's is ever touched. Both
// libraries and the host program make, hold and clean them up by this rule.
//
// A private folder: every conversion makes one folder of its own beside its
// target, exclusively, with a random hidden name ("." + the target's leaf,
// cut to a bounded length, + "." + random + ".converting"), mode 0700
// confirmed on its descriptor, and holds it with an exclusive flock for as
// long as it runs. Every file of the conversion lies in it: the working
// sessions, the finished one, temporaries, and SQLite's journals and logs.
// Nobody but the user and root can create, link or replace anything there.
//
// By descriptor: someone who may write the target's folder can still rename
// the private folder and put a link in its place. So nothing in it is
// reached through its name: its path is "/proc/self/fd/N", which the kernel
// resolves to the held folder whatever happens to its name (SQLite opens it
// through a VFS that keeps it so). Where /proc does not show it, its name is
// used only in a folder where nobody else may rename it.
//
// Leaving: the finished session leaves by one rename into the target's
// folder; the folder is then emptied and removed while its name still names
// it.
//
// Clean-up: before a conversion onto a target starts, RemoveLeftovers
// removes every private folder of that target that no conversion holds,
// that is the user's own and that holds nothing but working files, through
// its descriptor, following no link.
//
// Targets: a file in a private folder that a conversion holds is nobody
// else's target. Such a folder is one by all it is: a private folder's
// name, a folder of the user's or root's with exactly 0700, and held; a
// folder held for any other reason (`flock DIR command`) is an ordinary
// one. The main library refuses a target in a conversion's folder whoever
// holds it; the legacy library writes in place only a working file there
// that its own process holds, its caller's, and refuses one another process
// holds.
//
// Reopening: every working file a HeldFile (or a LentFile) holds in this
// library is known here by its path, so that whatever reopens it by name
// (SQLite, a copy into it, the rename over the target) reaches that file
// and no other: never through a symbolic link, and only while its name
// still names the file created there (device and inode against the held
// descriptor).
#pragma once

#include <string>

#include "platform/port.h"

namespace working_files {

// What each level of a working name adds at most: "." + random (11) +
// ".converting".
constexpr size_t kLevelLength = 1 + 11 + 11;
// The deepest file a conversion makes in its private folder is two levels
// below the target's name: a rack import's temporary beside the working
// file.
constexpr size_t kLevelsInFolder = 2;
// Longest part of the target's leaf a working name keeps. The private
// folder's name is one level on it, a path component of its own; in it the
// deepest file's name and "-journal" after it must fit one 255-byte
// component too. Kept at what earlier versions cut to, which leaves room for
// a level more: the leftovers they left are still found by their names.
constexpr size_t kLeafRoom = 170;
static_assert(1 + kLeafRoom + kLevelsInFolder * kLevelLength + (sizeof "-journal" - 1) <= 255,
              "the deepest working file's journal must fit one path component");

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

// Who holds the private folder that `path` lies in: kNobody for a path in
// any other folder, a held one with another name included. The folder's
// name is its real one (links resolved), confirmed on its descriptor; a
// path through a descriptor of this process's ("/proc/self/fd/N/leaf")
// gives it none, and only code that holds the folder hands such a path out:
// the name it was made with counts there, whatever anyone who may rename in
// the target's folder has called it since. *error, when given, as
// ko_port::HolderOfFolder gives it.
ko_port::FlockHolder HolderOfFolderOf(const std::string& path, int* error = nullptr);

// Removes what killed conversions onto `target` left beside it: private
// folders of its name that no conversion holds, the user's own, each with
// the working files it holds. Never anything else: a folder holding other
// files was given the name by someone else.
void RemoveLeftovers(const std::string& target) noexcept;
// What a status query of `source` makes its copy's private folder beside,
// should it need one: the source's leaf in the temporary folder. Its
// leftovers are RemoveLeftovers of this.
std::string QueryAnchor(const std::string& source);

// Errors of a PrivateFolder beside errno's: /proc shows no descriptor, and
// another user could rename what lies in the target's folder.
constexpr int kNoSafePath = -2;

// A conversion's own folder, made in the folder of `target` and held while
// the object lives; emptied and removed when it goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  // On failure path() is empty and error() holds errno or kNoSafePath.
  explicit PrivateFolder(const std::string& target);
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept = default;
  // Removes the folder held before.
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // "/proc/self/fd/N", or the folder's name in the target's resolved folder
  // where /proc does not show it and nobody else may rename it.
  const std::string& path() const { return path_; }
  // Its leaf in the target's folder, as made (someone may have renamed it).
  const std::string& name() const { return name_; }
  int error() const { return error_; }
  // Where a working file for `target` is made beside: the target's leaf in
  // this folder.
  std::string Beside(const std::string& target) const;
  // Empties and removes the folder, then releases it. Never throws; false
  // when the folder could not be removed (it is released all the same).
  bool Remove() noexcept;

 private:
  ko_port::UniqueFd parent_fd_;
  // Holds the folder: it is this object's while valid.
  ko_port::UniqueFd fd_;
  std::string name_;
  std::string path_;
  int error_ = 0;
};

// One working file, created beside `beside` (in its folder, named after its
// leaf) and held open; removed with its side files when the object goes,
// unless Forget() was called.
class HeldFile {
 public:
  HeldFile() = default;
  // On failure path() is empty and error() holds errno.
  explicit HeldFile(const std::string& beside);
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept = default;
  // Removes the file held before.
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // The file created, as the held descriptor knows it.
  const ko_port::FileId& id() const { return id_; }
  // Removes the file (whatever now sits at its name) and its side files,
  // then lets it go. Never throws.
  void Remove() noexcept;
  // The file was moved away (renamed over its target): it is only let go.
  void Forget() noexcept;

 private:
  std::string path_;
  // Holds the file: it is this object's, and known here, while valid.
  ko_port::UniqueFd fd_;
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

// The length of the "/proc/self/fd/N" that `path` starts with (then
// followed by nothing or "/"): a path through a descriptor this process
// holds. 0 for any other path.
size_t DescriptorPrefixLength(const std::string& path);
// `path` as a person can find it: a path through a held descriptor
// ("/proc/self/fd/N/...") with the folder's present name in its place;
// any other path as it is. For messages only, never to open anything.
std::string Shown(const std::string& path);

// While it lives, Shown names the file `path` (and its side files) as
// `shown`: a copy the conversion reads in place of a file of the user's is
// named as that file.
class ShownAs {
 public:
  ShownAs() = default;
  ShownAs(const std::string& path, const std::string& shown);
  ~ShownAs();
  ShownAs(ShownAs&& other) noexcept;
  ShownAs& operator=(ShownAs&& other) noexcept;
  ShownAs(const ShownAs&) = delete;
  ShownAs& operator=(const ShownAs&) = delete;

 private:
  std::string path_;
};

// "folder of path" and "leaf of path", "." for a bare leaf.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

}  // namespace working_files
