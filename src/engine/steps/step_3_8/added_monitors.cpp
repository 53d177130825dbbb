/*
 * Adds aux chainers 16 to 23, named "Mon 9" to "Mon 16", to a session that has at least 17 input
 * channels but fewer than 24 configured aux buses. Run first inserts or reuses the four monitor
 * presets and an empty routes text, matched by content hash. It then sets the configured aux count
 * to 24, and adds chainers only when the chainer table does not already hold exactly 24 of cluster
 * type 2. Every new id is MAX(id)+1 read just before its insert, so the inserts must run one at a
 * time in the order written. Failed count reads throw std::runtime_error.
 */
#include "engine/steps/step_3_8/added_monitors.h"

#include <cstdio>
#include <stdexcept>

#include "common/sql_utils.h"
#include "engine/presets/content_hash.h"
#include "engine/presets/preset_table.h"
#include "engine/steps/step_3_8/monitor_presets.h"

namespace Converter_3_8 {
namespace {

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

constexpr int kFirstAddedAux = 16;
constexpr int kAuxCount = 24;
constexpr int kMinChannelsFor24Aux = 17;

// IFNULL turns the NULL of an empty table into 0, so the first row gets id 0.
constexpr const char* kNextId = "SELECT IFNULL(MAX(id)+1,0) FROM '%s'";
// The hash is compared as text against the stored hash column.
constexpr const char* kSelectByHash = "SELECT id FROM %s WHERE hash='%s'";
constexpr const char* kInsertRoutes =
    "INSERT INTO internal_routes ( id,  hash, ref_count,  routes)\n"
    "VALUES                      (:id, :hash, 0        , :routes)";
constexpr const char* kInsertPreset =
    "INSERT INTO plugin_preset ( id,  hash, ref_count,  preset)\n"
    "VALUES                    (:id, :hash, 0        , :preset)";

constexpr const char* kSelectChannels = "SELECT num_tracks FROM config_info WHERE track_type=0";
constexpr const char* kSelectAuxConfigured = "SELECT num_tracks FROM config_info WHERE track_type=2";
constexpr const char* kSetAuxCount24 = "UPDATE config_info SET num_tracks=24 WHERE track_type=2";
constexpr const char* kSelectAuxChainers = "SELECT COUNT(*) FROM chainer WHERE cluster_type==2";

constexpr const char* kInsertChainer =
    "INSERT INTO chainer (id, name, cluster_type, cluster_type_index, num_inputs, num_outputs, "
    "input_stem_format, output_stem_format) VALUES (:id, :monName, 2, :index, 1, 2, 0, 0); ";
constexpr const char* kInsertChannelPlug =
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, plug_role, ignore_latency) VALUES (:id, :chainer_id, "
    "-1, '', '', 0, 0, 0, -1, '', 0, 0); ";
constexpr const char* kInsertChannelStates =
    "INSERT INTO snapshot_plugin ( plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, "
    "docked, fw_posx, fw_posy, fw_always_on_top) SELECT :plug_id, :preset_id, id, -1, 0, 0, 1, "
    "-9999, -9999, 0 FROM snapshot; ";
constexpr const char* kInsertSnapshotChainers =
    "INSERT INTO snapshot_chainer ( chainer_id, snapshot_id, name, internal_routes_id, "
    "preset_name)  SELECT :chainer_id, id, :monName, :internal_routes_id, '' FROM snapshot; ";
// The plug-in texts are double-quoted, as the session has always written them.
constexpr const char* kInsertStripPlugs[] = {
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, plug_role, ignore_latency) VALUES (:id, :chainer_id, "
    "0, \"BRI-F2\", \"XKPA\", 0, 0, 0, -1, \"Korvo\", 4, 0); ",
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, plug_role, ignore_latency) VALUES (:id, :chainer_id, "
    "1, \"BRI-D5\", \"XKPB\", 0, 0, 0, -1, \"Korvo\", 1, 0); ",
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, plug_role, ignore_latency) VALUES (:id, :chainer_id, "
    "2, \"BRI-Q4\", \"XKPC\", 0, 0, 0, -1, \"Korvo\", 2, 0); ",
};
constexpr const char* kInsertStripStates =
    "INSERT INTO snapshot_plugin ( plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, "
    "docked, fw_posx, fw_posy, fw_always_on_top) SELECT :plug_id, :preset_id, id, 0, 0, 0, 1, "
    "-9999, -9999, 0 FROM snapshot";

std::string Format(const char* fmt, const char* a, const char* b = "") {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, a, b);
  return buffer;
}

int SelectIdByHash(mixer_session::SqliteConection& connection, const char* table,
                   const std::string& hash) {
  int id = -1;
  // When no row matches, select_int fails and the lookup gives -1.
  if (mixer_session::select_int(connection.get_db(), Format(kSelectByHash, table, hash.c_str()).c_str(), &id))
    return id;
  return -1;
}

// The same text yields the same hash and so the same id, which keeps identical presets in one row.
// A new row is written with ref_count 0.
int InsertOrReuse(mixer_session::SqliteConection& connection, const char* table, const char* insert_sql,
                  const std::string& text) {
  const std::string hash = GetContentHashString(text);
  int id = SelectIdByHash(connection, table, hash);
  if (id != -1) return id;
  id = GetNextTableId(connection, table);
  InsertPresetRow(connection, insert_sql, id, hash, text);
  return id;
}

// The two values bind to positions 1 and 2, which follow the order in which the named parameters
// first appear in each statement, for example :plug_id then :preset_id.
void ExecIds(sqlite3* db, const char* sql, int first, int second) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, first);
  stmt->bind_int(2, second);
  stmt->step_done();
  stmt->reset();
}

}  // namespace

// Gives -1 when the select fails.
int GetNextTableId(mixer_session::SqliteConection& connection, const char* table) {
  int id = -1;
  mixer_session::select_int(connection.get_db(), Format(kNextId, table).c_str(), &id);
  return id;
}

int InsertOrReuseRoutes(mixer_session::SqliteConection& connection, const std::string& routes) {
  return InsertOrReuse(connection, "internal_routes", kInsertRoutes, routes);
}

int InsertOrReusePreset(mixer_session::SqliteConection& connection, const std::string& preset) {
  return InsertOrReuse(connection, "plugin_preset", kInsertPreset, preset);
}

int CAddedMonitors::GetNumberOfChannels() {
  int count = 0;
  if (!mixer_session::select_int(db_, kSelectChannels, &count))
    throw std::runtime_error(
        "Converter_3_8::CAddedMonitors::GetNumberOfChannels() - Unexpected SQL error");
  return count;
}

int CAddedMonitors::GetAuxCount_FromConfiguration() {
  int count = 0;
  if (!mixer_session::select_int(db_, kSelectAuxConfigured, &count))
    throw std::runtime_error(
        "Converter_3_8::CAddedMonitors::GetAuxCount_FromConfiguration() - Unexpected SQL error");
  return count;
}

int CAddedMonitors::GetAuxCount_InPractice() {
  int count = 0;
  if (!mixer_session::select_int(db_, kSelectAuxChainers, &count))
    throw std::runtime_error(
        "Converter_3_8::CAddedMonitors::GetAuxCount_InPractice() - Unexpected SQL error");
  return count;
}

// Returns early, having changed nothing, when there are fewer than 17 channels or 24 aux buses are
// already configured.
bool CAddedMonitors::Run() {
  if (GetNumberOfChannels() < kMinChannelsFor24Aux) return true;
  if (GetAuxCount_FromConfiguration() == kAuxCount) return true;

  // The order here fixes the meaning of each index: 0 is the channel preset, and 1 to 3 are the
  // filter, dynamics and equaliser presets used by strip slots 0 to 2.
  const int preset_ids[4] = {
      InsertOrReusePreset(connection_, MonitorChannelPreset()),
      InsertOrReusePreset(connection_, MonitorFilterPreset()),
      InsertOrReusePreset(connection_, MonitorDynamicsPreset()),
      InsertOrReusePreset(connection_, MonitorEqualiserPreset()),
  };
  // All added monitors share one internal_routes row holding the empty routes text.
  const int routes_id = InsertOrReuseRoutes(connection_, std::string());
  // The configured count is raised before the chainer check. A session that already has 24 aux
  // chainers therefore still ends with 24 configured.
  mixer_session::exec_statement(db_, kSetAuxCount24);
  if (GetAuxCount_InPractice() == kAuxCount) return true;

  // Indexes 16 through 23 give eight new monitors.
  for (int aux_index = kFirstAddedAux; aux_index < kAuxCount; ++aux_index)
    AddMonitor(aux_index, preset_ids, routes_id);
  return true;
}

void CAddedMonitors::AddMonitor(int aux_index, const int preset_ids[4], int routes_id) {
  char name[32];
  // Example: aux_index 16 gives "Mon 9" and 23 gives "Mon 16".
  std::snprintf(name, sizeof name, "Mon %d", aux_index - 7);

  // The new chainer has cluster type 2, one input and two outputs.
  const int chainer_id = GetNextTableId(connection_, "chainer");
  {
    SqlStmtPtr stmt = SqlStmt::create(db_, kInsertChainer);
    stmt->bind_int(1, chainer_id);
    stmt->bind_text(2, name, -1);
    stmt->bind_int(3, aux_index);
    stmt->step_done();
    stmt->reset();
  }
  // The plug id is read only after the chainer insert, so the two ids come from separate MAX(id)+1
  // reads on their own tables.
  const int channel_plug_id = GetNextTableId(connection_, "plug");
  ExecIds(db_, kInsertChannelPlug, channel_plug_id, chainer_id);
  // One snapshot_plugin row per existing snapshot ties the slot -1 channel plug to the channel
  // preset, with setup_type_id -1.
  ExecIds(db_, kInsertChannelStates, channel_plug_id, preset_ids[0]);
  {
    // One snapshot_chainer row per snapshot carries the monitor's name and the shared routes id.
    SqlStmtPtr stmt = SqlStmt::create(db_, kInsertSnapshotChainers);
    stmt->bind_int(1, chainer_id);
    stmt->bind_text(2, name, -1);
    stmt->bind_int(3, routes_id);
    stmt->step_done();
    stmt->reset();
  }
  // Each GetNextTableId call sees the plug inserted just before it, so the three strip ids follow
  // one another.
  int strip_plug_ids[3];
  for (int slot = 0; slot < 3; ++slot) {
    strip_plug_ids[slot] = GetNextTableId(connection_, "plug");
    ExecIds(db_, kInsertStripPlugs[slot], strip_plug_ids[slot], chainer_id);
  }
  // The states are written after all three plugs exist, pairing slot 0 with preset_ids[1] up to
  // slot 2 with preset_ids[3], with setup_type_id 0.
  for (int slot = 0; slot < 3; ++slot)
    ExecIds(db_, kInsertStripStates, strip_plug_ids[slot], preset_ids[1 + slot]);
}

}  // namespace Converter_3_8
