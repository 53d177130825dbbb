#include "rack_import/tcxs_task/deferred_preset_counts.h"
#include "rack_import/tcxs_task/exec_or_throw.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace TCPRD9i {

namespace {

const char kTrigger[] = "insert_snapshot_plugin_trigger";

void Exec(sqlite3* db, const std::string& sql) { ExecOrThrow(db, sql, "TCPRD9i::DeferredPresetCounts"); }

// The state update and delete triggers count down and drop the presets whose
// count reaches 0: before either runs, the counts the import has deferred
// are made whole, so no preset still in use is dropped. The import itself
// never updates or deletes a state, so this never runs on its way.
const char kCountBeforeUpdate[] =
    "CREATE TEMP TRIGGER deferred_counts_before_update BEFORE UPDATE ON main.snapshot_plugin BEGIN "
    "UPDATE plugin_preset SET ref_count = (SELECT COUNT(*) FROM snapshot_plugin AS s WHERE s.preset_id = "
    "plugin_preset.id); END";
const char kCountBeforeDelete[] =
    "CREATE TEMP TRIGGER deferred_counts_before_delete BEFORE DELETE ON main.snapshot_plugin BEGIN "
    "UPDATE plugin_preset SET ref_count = (SELECT COUNT(*) FROM snapshot_plugin AS s WHERE s.preset_id = "
    "plugin_preset.id); END";

}  // namespace

DeferredPresetCounts::DeferredPresetCounts(sqlite3* db) : db_(db) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND name = ?1", -1, &select,
                         nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("TCPRD9i::DeferredPresetCounts - ") + sqlite3_errmsg(db));
  sqlite3_bind_text(select, 1, kTrigger, -1, SQLITE_STATIC);
  const int step = sqlite3_step(select);
  if (step == SQLITE_ROW && sqlite3_column_text(select, 0))
    trigger_sql_ = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
  sqlite3_finalize(select);
  if (step != SQLITE_ROW && step != SQLITE_DONE)
    throw std::runtime_error(std::string("TCPRD9i::DeferredPresetCounts - ") + sqlite3_errmsg(db));
  // A schema without the trigger counts nothing on insert: nothing to defer.
  if (trigger_sql_.empty()) return;
  Exec(db_, std::string("DROP TRIGGER ") + kTrigger);
  Exec(db_, kCountBeforeUpdate);
  Exec(db_, kCountBeforeDelete);
}

void DeferredPresetCounts::Finish() {
  if (trigger_sql_.empty()) return;
  Exec(db_,
       "UPDATE plugin_preset SET ref_count = counted.uses FROM (SELECT preset_id, COUNT(*) AS uses FROM "
       "snapshot_plugin GROUP BY preset_id) AS counted WHERE counted.preset_id = plugin_preset.id");
  Exec(db_, "DROP TRIGGER temp.deferred_counts_before_update");
  Exec(db_, "DROP TRIGGER temp.deferred_counts_before_delete");
  Exec(db_, trigger_sql_);
  trigger_sql_.clear();
}

}  // namespace TCPRD9i
