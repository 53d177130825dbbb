// A source's main database file as a copy reads it: under SQLite's SHARED
// lock, which keeps a writer in rollback mode from committing into it and
// anyone from rolling a hot journal back or removing a log meanwhile.
//
// POSIX locks belong to a process's descriptor table, and closing any
// descriptor of a file drops every lock the table holds on it: those of a
// host's own SQLite connections too. So the file is read either through
// SQLite's own unix VFS, which counts this lock with the process's
// connections' and holds back its close while any of them holds a lock, or
// by a raw descriptor in a table of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/port.h"

namespace source_main_file {

class MainFile {
 public:
  virtual ~MainFile() = default;
  // Takes SHARED, waiting up to `wait_ms` while a writer is committing.
  // False with errno set: EAGAIN when still locked for writing then.
  virtual bool LockShared(int wait_ms) = 0;
  virtual void Unlock() = 0;
  // True when a connection, this process's own included, holds RESERVED: it
  // is writing a transaction, and the journal beside the file is its own.
  virtual bool WriterHoldsReserved() = 0;
  virtual bool Size(uint64_t* size) = 0;
  // Reads `size` bytes at `offset`; false on a short read or an error.
  virtual bool Read(void* buffer, size_t size, uint64_t offset) = 0;
  // Writes its `length` bytes from `offset` to where `out` stands; false
  // with ESTALE when the file ends before them.
  virtual bool CopyTo(int out, uint64_t offset, uint64_t length) = 0;
  // False when the name it was opened by now names another file.
  virtual bool StillAtItsName() = 0;
};

// Through SQLite's unix VFS, opened read-only by `name`. The VFS looks the
// name up again, following no link at its leaf but blocking on a FIFO
// there: `name` must reach the file by a way only the process's user and
// root can change. Null, errno set, when it cannot be opened or SQLite has
// no unix VFS.
std::unique_ptr<MainFile> OpenThroughSqlite(const std::string& name);

// The file open on `fd` (read-only), its lock bytes taken by hand as
// SQLite's unix VFS takes them. Its close drops every POSIX lock its
// descriptor table holds on the file.
std::unique_ptr<MainFile> OpenRaw(ko_port::UniqueFd fd);

}  // namespace source_main_file
