// A source's main database file as a copy reads it: under SQLite's SHARED
// lock, which keeps a writer in rollback mode from committing into it and
// anyone from rolling a hot journal back or removing a log meanwhile.
//
// POSIX locks belong to a process's descriptor table, and closing any
// descriptor of a file drops every lock the table holds on it: those of a
// host's own SQLite connections too. So the file is read by one of three
// roads: through SQLite's own unix VFS, which counts this lock with the
// process's connections' and holds back its close while any of them holds
// a lock; raw, by a descriptor in a thread with a descriptor table of its
// own; or raw in the process's own table, only where no such thread can be
// had, whose close then drops the host's locks on the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // Writes its `length` bytes from `offset` to where `out` stands. False
  // with errno set on a failure, ESTALE where the file ends before them.
  virtual bool CopyTo(int out, uint64_t offset, uint64_t length) = 0;
  // True while the name it was opened by names the file it has open. False
  // with errno ESTALE where another file or nothing is there, else with the
  // error that kept the name from being looked at.
  virtual bool StillAtItsName() = 0;
};

// SQLite's word on whether the file it opened by `name` is still there,
// asked by `ask` (SQLITE_FCNTL_HAS_MOVED into `*moved`; false when the
// control fails), as StillAtItsName answers. The unix VFS says "moved" also
// when its own stat of the name fails, and keeps the error: where it says
// so, the name is looked at here, its error named, and SQLite asked again
// once it could be looked at.
bool StillAtName(const std::function<bool(int* moved)>& ask, const std::string& name);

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
