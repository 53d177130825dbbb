// A session source read as its owner left it.
//
// SQLite opens a database's "-journal", "-wal" and "-shm" by name, beside
// it, whenever it reads: at the open and again at each read transaction.
// Run as root it gives them to the database's owner, it truncates "-shm",
// and a FIFO at one of those names blocks the open for ever. Where another
// user may create or replace entries in the source's folder, anything can
// lie at those names at any moment of the conversion.
//
// There the source is read from a copy: the source and, where there, its
// "-wal" and "-journal" are opened as themselves (no link followed, never
// blocking), confirmed on their descriptors to be regular files of the
// source's owner with no other name, and copied by descriptor into a
// private folder of the conversion. SQLite then opens only the copy, and
// makes its own side files beside it. A source that changes meanwhile is
// copied again, and refused as being written if it keeps changing. "-shm"
// is never opened: SQLite rebuilds it from the log.
//
// Where only owners may create entries in the source's folder (and in the
// folder of a link at its name), the source is read where it is, at no
// cost.
#pragma once

#include <string>

#include "common/working_files.h"

namespace source_snapshot {

class SourceSnapshot {
 public:
  SourceSnapshot() = default;
  // `source` read where it is, or copied into a private folder made beside
  // `anchor` (the conversion's target). Throws the file error of a source
  // that cannot be read, the refusal of a journal or log that is not the
  // source's own, or the refusal of a source that keeps changing.
  SourceSnapshot(const std::string& source, const std::string& anchor);
  SourceSnapshot(SourceSnapshot&&) noexcept = default;
  SourceSnapshot& operator=(SourceSnapshot&&) noexcept = default;

  // What to read: the copy, or the source itself.
  const std::string& path() const { return path_; }
  bool copied() const { return !copy_.path().empty(); }

 private:
  working_files::PrivateFolder folder_;
  working_files::HeldFile copy_;
  working_files::ShownAs shown_;
  std::string path_;
};

}  // namespace source_snapshot
