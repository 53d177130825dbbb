// The checks and the history row of a finished session. The same two checks
// guard the source during detection.
#pragma once

#include "common/sql_utils.h"
#include "engine/session/schema_version.h"

// "PRAGMA quick_check" must give exactly one row "ok" (any case); otherwise
// throws "Database is corrupted:\r\n" followed by the rows. `full` runs
// "PRAGMA integrity_check" instead, which also compares every index with its
// table: a copy (and VACUUM) keeps an index that disagrees with its table.
void CheckSessionIntegrity(sqlite3* db, bool full = false);

// "PRAGMA foreign_key_check" must give no row; otherwise throws
// "Database contains foreign-keys violations:\r\n" and one line per row.
void CheckSessionForeignKeys(sqlite3* db);

// Appends the CONVERTER row to file_history when that table exists.
void WriteConverterHistory(mixer_session::SqliteConection& connection, SchemaVersion source,
                           SchemaVersion target, bool upgrade);
