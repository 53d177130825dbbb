// A session source read once, whole and as of one commit.
//
// SQLite opens a database's "-journal", "-wal" and "-shm" by name, beside
// it, at every read, and resolves the database's own name again each time.
// Run as root it gives those files to the database's owner, truncates
// "-shm", and blocks for ever on a FIFO at one of those names. And a host
// that has the source open in its own SQLite connection loses its locks on
// it when any other descriptor of the file in its process is closed.
//
// So a conversion reads its source only from a copy. The source's path is
// followed once: the file and its real folder are opened, side files are
// reached through that folder's descriptor, never through a link, never
// blocking, and must be regular files of the source's owner with no other
// name. The copy is made under SQLite's own SHARED lock on the source, so a
// writer waits for it instead of tearing it, by a thread with a descriptor
// table of its own, so that none of its closes drops a lock the host holds.
// A hot journal is copied and rolled back on the copy; a journal of a
// writer that is between commits is its own, and is left alone. A log that
// only grew meanwhile is read up to the frames copied: SQLite's checksums
// end it at the last whole commit. A main file that changed (a checkpoint)
// is copied again, and refused as being written if it keeps changing.
//
// A status query needs no copy of a rollback session without a journal in
// a folder where only its owners may create entries: it reads it in place,
// through the folder's descriptor ("/proc/self/fd/N/LEAF"), which SQLite
// opens as it is, so no link swapped in meanwhile is followed.
#pragma once

#include <functional>
#include <string>

#include "common/working_files.h"
#include "platform/port.h"

namespace source_snapshot {

enum class Purpose {
  kConversion,  // always a copy, beside the anchor (the target)
  kQuery,       // in place where that is safe, else a copy in the temp folder
  kTarget,      // the old target settled through a copy: messages name it so
};

// Points between a copy's steps, where a test may act on the source.
enum class CopyStep {
  kLogHeaderRead,  // the log opened and its header read, the main file not yet copied
  kMainCopied,     // the main file copied, the log not yet
};
// Called at each step of every copy, on the reading thread; none by default.
void SetCopyStepHook(std::function<void(CopyStep)> hook);

class SourceSnapshot {
 public:
  SourceSnapshot() = default;
  // `source` copied into a private folder made beside `anchor`, or read in
  // place (a conversion's own working file; a missing source or no file,
  // left to the open, which names it; a query's source where safe). Throws
  // the file error of a source that cannot be read, the refusal of a
  // journal or log that is not the source's own, or of a source that keeps
  // changing or stays locked by a writer.
  SourceSnapshot(const std::string& source, const std::string& anchor,
                 Purpose purpose = Purpose::kConversion);
  SourceSnapshot(SourceSnapshot&&) noexcept = default;
  SourceSnapshot& operator=(SourceSnapshot&&) noexcept = default;

  // What to read: the copy, the source through its folder's descriptor, or
  // the source as given.
  const std::string& path() const { return path_; }
  bool copied() const { return !copy_.path().empty(); }
  // Removes the copy and its folder now; throws when they cannot be
  // removed, which a query must not pass over as a success.
  void Discard();

 private:
  working_files::PrivateFolder folder_;
  working_files::HeldFile copy_;
  ko_port::UniqueFd source_folder_;
  working_files::ShownAs shown_;
  std::string path_;
  std::string copy_place_;  // the copy's folder, as a message names it
};

}  // namespace source_snapshot
