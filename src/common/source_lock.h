// SQLite's own locks on a database file, taken and asked after by hand
// where SQLite's VFS may not open the file itself: a source read by a raw
// descriptor, which SQLite never sees. The bytes and kinds are
// SQLite's unix ones, so SQLite's connections anywhere see a reader.
#pragma once

#include <functional>

namespace source_lock {

// Calls `try_once` until it succeeds, while it fails busy (EAGAIN or
// EACCES in `*error`), up to `wait_ms`, pausing 0.1 to 2 ms between tries:
// a writer that commits back to back leaves a reader only the moment
// between its commits. False, errno set (EAGAIN when still busy), else.
bool RetryWhileBusy(int wait_ms, const std::function<bool(int* error)>& try_once);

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

// Takes read mark 0 of a database's "-shm" open (for reading) on `shm`,
// shared, as a reader of a log SQLite has wholly checkpointed does: a
// checkpoint holds that mark exclusively from before its first page write
// into the main file until after the file's truncate and sync, so none
// writes into the main file while it is held. Waits while a checkpoint
// holds it, up to `wait_ms`; false (errno set, EAGAIN when still held then)
// else. The lock goes when the descriptor's table closes the file.
bool HoldOffCheckpoints(int shm, int wait_ms);

}  // namespace source_lock
