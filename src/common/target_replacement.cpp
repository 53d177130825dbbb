#include "common/target_replacement.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "common/source_snapshot.h"
#include "common/sql_utils.h"
#include "common/working_files.h"
#include "platform/port.h"

namespace target_replacement {
namespace {

std::atomic<Hook> g_hook{nullptr};

void CallHook(const char* moment) {
  if (const Hook hook = g_hook.load()) hook(moment);
}

[[noreturn]] void ThrowFileError(const char* what, const std::string& a, const std::string& b) {
  mixer_session::throw_fs_error(what, a, b, errno);
}

bool HasJournalOrLog(const std::string& target) {
  return ko_port::FileExists(target + "-journal") || ko_port::FileExists(target + "-wal");
}

[[noreturn]] void RefuseUnsettled(const std::string& target, int rc, const std::string& message) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw std::runtime_error("Cannot replace the target - another program is writing to it: " +
                             target);
  throw std::runtime_error(
      "Cannot replace the target - its journal or log could not be settled (" + message +
      "): " + target);
}

bool HoldsAnything(const std::string& side) {
  return ko_port::FileExists(side) && !ko_port::IsEmptyRegularFile(side);
}

// Lets SQLite itself finish what the side files of `file` hold: a read
// under an exclusive lock rolls a hot journal back, a checkpoint moves a
// log's committed transactions into the file. Nothing else changes it.
// SQLite's result; `message` its text on failure.
int SettleFile(const std::string& file, std::string* message) {
  sqlite3* db = nullptr;
  int rc = mixer_session::open_database(file, file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                        &db);
  if (rc == SQLITE_OK) {
    // No waiting: a writer that holds the file now is refused, not raced.
    sqlite3_busy_timeout(db, 0);
    // A file this process may not write is read only, which still rolls a
    // hot journal back where SQLite can.
    rc = sqlite3_exec(db,
                      sqlite3_db_readonly(db, "main") == 1
                          ? "SELECT count(*) FROM sqlite_schema"
                          : "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_schema; COMMIT;",
                      nullptr, nullptr, nullptr);
    sqlite3_stmt* checkpoint = nullptr;
    if (rc == SQLITE_OK &&
        (rc = sqlite3_prepare_v2(db, "PRAGMA main.wal_checkpoint(TRUNCATE)", -1, &checkpoint,
                                 nullptr)) == SQLITE_OK) {
      rc = sqlite3_step(checkpoint);
      // Not in WAL mode: one row (0, -1, -1). Column 0 is 1 when blocked.
      if (rc == SQLITE_ROW) rc = sqlite3_column_int(checkpoint, 0) ? SQLITE_BUSY : SQLITE_OK;
    }
    sqlite3_finalize(checkpoint);
  }
  if (rc != SQLITE_OK && db) *message = sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  return rc;
}

// SQLite opens a database's side files by name and takes whatever it finds
// there: as root it gives it to the database's owner, then writes or
// truncates it. Where another user may create entries beside the target,
// any file of anyone's, or a link, may lie at those names, so SQLite opens
// none of them there. The target and its journal or log are copied by
// descriptor instead, each confirmed to be the target's own, the copy is
// settled, and the settled copy takes the target's place: the side files
// then hold nothing the target needs.
void SettleThroughCopy(const std::string& target) {
  const source_snapshot::SourceSnapshot copy(target, target, source_snapshot::Purpose::kTarget);
  if (!copy.copied())
    throw std::runtime_error(
        "Cannot replace the target - it has a journal or log, which SQLite would have to open "
        "in a folder where another user may have put any file at its name: " +
        target);
  std::string message;
  const int rc = SettleFile(copy.path(), &message);
  // A file that is no database even after SQLite's recovery has nothing of
  // a session to settle; its side files are no journal of a session either.
  if (rc == SQLITE_NOTADB) return;
  if (rc != SQLITE_OK) RefuseUnsettled(target, rc, message);
  ko_port::FileAccess access;
  ko_port::FileId id;
  if (!ko_port::AccessOf(target, &access) || !working_files::IsHeldHere(copy.path(), &id))
    ThrowFileError("Cannot settle the target's journal", target, "");
  access.mode &= 0777;
  if (!ko_port::SetAccess(copy.path(), access, &id) ||
      !ko_port::RenameReplace(copy.path(), target))
    ThrowFileError("Cannot settle the target's journal", copy.path(), target);
}

// The previous target's journal or log settled, so that nothing in them can
// be replayed into the new session. A link at the target is replaced, not
// the file it names, which is never opened: SQLite resolves links, so that
// file's own side files lie beside it. Nor is a link put there meanwhile
// followed: the folder is resolved first, so that SQLite can refuse any
// link in the path.
void Settle(const std::string& target) {
  if (ko_port::IsSymbolicLink(target) || !ko_port::IsRegularFile(target) ||
      !HasJournalOrLog(target))
    return;
  if (mixer_session::others_may_put_files_beside(target)) {
    // An empty journal or log holds nothing to settle and is merely removed.
    if (HoldsAnything(target + "-journal") || HoldsAnything(target + "-wal"))
      SettleThroughCopy(target);
    return;
  }
  std::string message;
  const int rc = SettleFile(working_files::InRealFolder(target), &message);
  if (rc != SQLITE_OK && rc != SQLITE_NOTADB) RefuseUnsettled(target, rc, message);
}

}  // namespace

void SetHookForTests(Hook hook) { g_hook.store(hook); }

void Replace(const std::string& finished, const std::string& target, bool durable) {
  // A working file held here is put in place only as the file created there.
  ko_port::FileId id;
  const ko_port::FileId* expected = working_files::IsHeldHere(finished, &id) ? &id : nullptr;
  ko_port::FileAccess access;
  if (!ko_port::AccessOf(target, &access)) access.mode = ko_port::NewFilePermissionBits();
  // Set-user-ID, set-group-ID and sticky are not carried over: a session has
  // no use for them, and on a file whose owner could not be kept they would
  // lend the rights of whoever ran the conversion.
  access.mode &= 0777;
  if (durable && !ko_port::SyncFile(finished)) {
    mixer_session::confirm_working_file(finished);
    ThrowFileError("Cannot write the converted session", finished, "");
  }
  // Side files of the finished file are stale once its connections closed;
  // none may follow it under the target's name.
  for (const char* side : working_files::kSideFiles) ko_port::RemoveFile(finished + side);

  Settle(target);
  // Settled, they hold nothing a later open could replay into the new
  // session; removed before the rename, no moment pairs them with it.
  for (const char* side : working_files::kSideFiles) {
    if (!ko_port::RemoveFile(target + side))
      ThrowFileError("Cannot remove the replaced target's journal", target + side, "");
  }
  // Last before the rename: handed to another owner, the file still lies in
  // this user's private folder, out of that owner's reach, and should the
  // conversion be killed now the clean-up removes it with the folder.
  if (!ko_port::SetAccess(finished, access, expected)) {
    mixer_session::confirm_working_file(finished);
    ThrowFileError("Cannot set the converted session's permissions", finished, "");
  }
  CallHook("settled");
  working_files::BeforeReopen(finished);
  mixer_session::confirm_working_file(finished);
  if (!ko_port::RenameReplace(finished, target))
    ThrowFileError("Cannot put the converted session in place", finished, target);
  CallHook("renamed");
  // The target already is the finished session: a folder that cannot be
  // synced changes nothing about what the caller gets.
  if (durable) ko_port::SyncFolder(working_files::FolderOf(target));
}

}  // namespace target_replacement
