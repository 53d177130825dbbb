// SQLite's own locks on a database file, taken and asked after by hand
// where SQLite's VFS may not open the file itself: a source read by a raw
// descriptor, which SQLite never sees. The bytes and kinds are
// SQLite's unix ones, so SQLite's connections anywhere see a reader.
#pragma once

namespace source_lock {

// Takes a reader's SHARED lock on the database open (for reading) on `fd`:
// a writer then waits to commit, and no one rolls a hot journal back or
// removes a log. Waits while a writer is committing, up to `wait_ms`; false
// (errno set) when still refused then, or on failure.
bool TakeShared(int fd, int wait_ms);
// Gives the lock back.
void ReleaseShared(int fd);
// True when a connection holds RESERVED on the database: it is writing a
// transaction, so the journal beside the file is its own and not hot.
bool WriterHoldsReserved(int fd);

}  // namespace source_lock
