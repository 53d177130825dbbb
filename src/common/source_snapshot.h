// A session source read once, whole and as of one commit.
//
// SQLite opens a database's "-journal", "-wal" and "-shm" by name, beside
// it, at every read, and resolves the database's own name again each time.
// Run as root it gives those files to the database's owner, truncates
// "-shm", and blocks for ever on a FIFO at one of those names. And a host
// that has the source open in its own SQLite connection loses its locks on
// it when any other descriptor of the file in its process is closed.
//
// So a conversion reads its source only from a copy. The source's name is
// followed once, by an O_PATH opening that decides what it is: the file and
// its real folder are held, side files are reached through that folder's
// descriptor, never through a link, never blocking, and where others may
// put files beside the source they must be regular files of the source's
// owner with no other name.
//
// The copy is made under SQLite's own SHARED lock on the source (see
// source_main_file). In rollback mode a writer waits for it to commit, and
// nobody rolls a hot journal back meanwhile; a hot journal is copied and
// rolled back on the copy, and a journal of a writer that is between
// commits is its own, and is left alone. In write-ahead-log mode a writer
// commits into the log and the lock holds off no checkpoint, so read mark
// 0 of the "-shm" is asked for shared first, as SQLite's readers ask: no
// checkpoint writes into the main file while it is held. Then the log is
// looked at. With frames in it, the mark is let go (or, held by a
// checkpoint, not waited for), the log's header is read before the main
// file is copied and the log copied after it: a checkpoint meanwhile is
// covered by the log's frames, and a log started afresh means copying
// again. Without a frame, the main file alone is the last commit only
// while the mark is held, or where no "-shm" was there before the copy nor
// after it; else, once a checkpoint holding the mark is done, it is copied
// again. A checkpoint stopped part-way leaves its frames in the log, which
// the copy then carries. No size or file time ever accepts a copy: coarse
// file times can hide a change. A source torn each time is refused as
// being written.
//
// A status query needs no copy of a rollback session without a journal in
// a folder where only its owners may create entries: it reads it in place,
// under the same lock, through the folder's descriptor
// ("/proc/self/fd/N/LEAF"), which SQLite opens as it is, so no link swapped
// in meanwhile is followed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/working_files.h"
#include "platform/port.h"

namespace source_main_file {
class MainFile;
}

namespace source_snapshot {

enum class Purpose {
  kConversion,  // always a copy, beside the anchor (the target)
  kQuery,       // in place where that is safe, else a copy in the temp folder
  kTarget,      // the old target settled through a copy: messages name it so
};

// Points between a copy's steps, where a test may act on the source.
enum class CopyStep {
  kMainLocked,     // the main file open and locked, its journal and log not yet
  kMarkTaken,      // read mark 0 taken where it could be (WAL mode), the log not yet opened
  kLogHeaderRead,  // the log opened and its header read, the main file not yet copied
  kMainPartCopied,  // the first part of the main file copied
  kMainCopied,     // the main file copied, the log not yet
};
// Called at each step of every copy, on the reading thread; none by default.
void SetCopyStepHook(std::function<void(CopyStep)> hook);

// True when `path` is a source a query reads in place, `*id` the file it
// judged. SQLite looks its leaf up again at every connection's open: each
// must find that very file there, or the answer and the source's check
// could be of two files.
bool ReadInPlace(const std::string& path, ko_port::FileId* id);

// The refusal of a source that was moved or replaced as it was read.
[[noreturn]] void ThrowMoved(const std::string& shown);

class Source;

// What the one opening of a source's name found: the file, and the real
// folder it lies in, held open, with its leaf there.
struct Found {
  ko_port::FileId file;
  ko_port::FileId folder;
  std::string leaf;
};

class SourceSnapshot {
 public:
  SourceSnapshot();
  // `source` copied into a private folder made beside `anchor`, or read in
  // place (a conversion's own working file; a query's source where safe).
  // Throws the file error of a source that cannot be read or is no regular
  // file, the refusal of a journal or log that is not the source's own, or
  // of a source that keeps changing or stays locked for writing.
  // With `thread_needed`, the caller cannot go on without a thread of its
  // own later: a source that, for want of one, would be read in the
  // process's own descriptor table (dropping a host's locks on it) is
  // refused before it is read.
  SourceSnapshot(const std::string& source, const std::string& anchor,
                 Purpose purpose = Purpose::kConversion, bool thread_needed = false);
  // A new reading of the very file `look` read, through the folder held
  // since its name was followed: the name is not followed again, so a link
  // on it turned meanwhile changes nothing, and a file put in its place is
  // refused as moved.
  SourceSnapshot(const SourceSnapshot& look, const std::string& anchor, Purpose purpose,
                 bool thread_needed = false);
  ~SourceSnapshot();
  SourceSnapshot(SourceSnapshot&&) noexcept;
  SourceSnapshot& operator=(SourceSnapshot&&) noexcept;

  // What to read: the copy, the source through its folder's descriptor, or
  // the conversion's own working file.
  const std::string& path() const { return path_; }
  bool copied() const { return !copy_.path().empty(); }
  // What the opening found; null for a conversion's own working file,
  // which is read by its name.
  const Found* found() const;
  // Removes the copy and its folder now, or lets go of the source read in
  // place; throws when they cannot be removed, which a query must not pass
  // over as a success.
  void Discard();
  // Lets a writer in again, its reading done, where the source is read in
  // place: the path stays readable, each connection opened on it still
  // confirmed to find the file judged.
  void Unlock();

 private:
  // Lets go of a source read in place.
  void LetGo() noexcept;
  void Read(const std::string& anchor, Purpose purpose, bool thread_needed);

  std::string given_;
  std::shared_ptr<Source> source_;  // the opening, shared with later readings
  working_files::PrivateFolder folder_;
  working_files::HeldFile copy_;
  std::unique_ptr<source_main_file::MainFile> held_;  // read in place, locked
  std::string in_place_;  // its path as registered for ReadInPlace
  working_files::ShownAs shown_;
  std::string path_;
  std::string copy_place_;  // the copy's folder, as a message names it
};

}  // namespace source_snapshot
