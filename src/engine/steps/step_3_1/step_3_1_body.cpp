// Step 3.1 bodies: 2.18.0.0 <-> 3.1.0.0.
#include "engine/steps/step_3_1/step_3_1_body.h"

#include "common/sql_utils.h"
#include "engine/assignments/internal_routes_pass.h"
#include "engine/presets/preset_passes.h"
#include "engine/steps/step_3_1/step_3_1_forms.h"
#include "engine/steps/step_3_1/step_3_1_passes.h"

namespace step_3_1 {
namespace {

using mixer_session::exec_statement;
using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

// Runs a statement whose one named parameter takes `value`.
void ExecWith(sqlite3* db, const char* sql, int value) {
  // A statement with a single named parameter takes it at index 1, whatever its name.
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, value);
  stmt->step_done();
  stmt->reset();
}

// Runs the statements in list order. Callers rely on that order: the new table is created, rows
// are copied into it, the old table is dropped, and only then is the new one renamed.
void ExecAll(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) exec_statement(db, sql);
}

// Dropping mixer_settings drops its indexes with it, so both bodies call this after the rename.
void CreateMixerSettingsIndexes(sqlite3* db) {
  for (const char* sql : kMixerSettingsIndexes) exec_statement(db, sql);
}

constexpr int kMuteGroupClusterType = 13;
// Id of the 'LatencyGroups' cluster type. The upgrade inserts it, and the downgrade binds it into
// every entry of kLatencyGroupRefsDown, the final DELETE included.
constexpr int kLatencyGroupsId = 21;

// ---- Upgrade texts ----------------------------------------------------------
constexpr const char* kCopyChainerUp =
    "INSERT INTO v_3_1_chainer (id, name, cluster_type, cluster_type_index, num_inputs) "
    "SELECT * FROM chainer";
constexpr const char* kDropChainer = "DROP TABLE chainer";
constexpr const char* kRenameChainerUp = "ALTER TABLE v_3_1_chainer RENAME TO chainer";
// Dropping chainer drops idx_chainer_0 with it, so both bodies create it again on the renamed
// table.
constexpr const char* kIndexChainer = "CREATE INDEX idx_chainer_0 ON chainer ( cluster_type ) ";
constexpr const char* kChainerInputsUp = "UPDATE chainer SET num_inputs = -1 WHERE num_inputs = 0";

constexpr const char* kSelectPostRoutes =
    "SELECT id FROM routes WHERE src_asgn_type=2 OR src_asgn_type=3";
constexpr const char* kRoutesFrom2 = "UPDATE routes SET src_asgn_type = :new_id WHERE src_asgn_type = 2";
constexpr const char* kRoutesFrom3 = "UPDATE routes SET src_asgn_type = :new_id WHERE src_asgn_type = 3";

constexpr const char* kDeleteSrcRoutingTypes = "DELETE FROM src_routing_type WHERE id IN (2,3)";
constexpr const char* kSrcRoutingPost = "UPDATE src_routing_type SET name = 'Post' WHERE id = :id";
constexpr const char* kSrcRoutingPre = "UPDATE src_routing_type SET name = 'Pre'  WHERE id = :id";

constexpr const char* kClockInvalid = "INSERT INTO clock_type ( id, name) VALUES ( :id, 'Invalid' )";
constexpr const char* kClockStream = "UPDATE clock_type SET name = 'Stream'  WHERE id = :id";
constexpr const char* kClockWord = "UPDATE clock_type SET name = 'Word'  WHERE id = :id";
constexpr const char* kClockInternal = "INSERT INTO clock_type ( id, name) VALUES ( :id, 'Internal' )";
constexpr const char* kClockSoeSlave = "INSERT INTO clock_type ( id, name) VALUES ( :id, 'SOE Slave' )";
constexpr const char* kClockMasterUp = "UPDATE clock_source_master SET id = :new_id WHERE id = 0";

// Row -1 is new in 3.1. On the way back, devices that point to it are moved to 2 before it is
// deleted.
constexpr const char* kGenderUndefined = "INSERT INTO device_gender ( id, name) VALUES (-1, 'Undefined')";
constexpr const char* kGenderHost = "UPDATE device_gender SET name = 'Host' WHERE id = :host_id";
constexpr const char* kGenderTss = "INSERT INTO device_gender ( id, name) VALUES ( :TSS_id, 'TSS')";
constexpr const char* kDeviceNameTssUp =
    "UPDATE device_name SET gender          = :TSS_id WHERE gender = 2";
constexpr const char* kDeviceTssUp =
    "UPDATE device      SET device_gender   = :TSS_id WHERE device_gender = 2";

constexpr const char* kClusterParkUp[] = {
    "UPDATE cluster_type SET name = 'UN1' WHERE name = 'Main'",
    "UPDATE cluster_type SET name = 'UN2' WHERE name = 'Center'",
    "UPDATE cluster_type SET name = 'UN3' WHERE name = 'Mono'",
    "UPDATE cluster_type SET name = 'UN4' WHERE name = 'Matrix'",
};
constexpr const char* kClusterMain = "UPDATE cluster_type SET name = 'Main'    WHERE id = :id";
constexpr const char* kClusterCenter = "UPDATE cluster_type SET name = 'Center'  WHERE id = :id";
constexpr const char* kClusterMono = "UPDATE cluster_type SET name = 'Mono'    WHERE id = :id";
constexpr const char* kClusterMatrix = "UPDATE cluster_type SET name = 'Matrix'  WHERE id = :id";
constexpr const char* kClusterLatencyGroups =
    "INSERT INTO cluster_type ( id, name) VALUES ( :lg_id,'LatencyGroups')";

constexpr const char* kLoadOptLastSnapshot =
    "UPDATE mixer_settings_load_session_opt SET name = 'Load last session with last snapshot' "
    "WHERE id = :id";
constexpr const char* kLoadOptLastState =
    "UPDATE mixer_settings_load_session_opt SET name = 'Load last session with last state' "
    "WHERE id = :id";
constexpr const char* kLoadOptTemplate =
    "INSERT INTO mixer_settings_load_session_opt ( id, name) VALUES ( :id, 'Session template')";
// Option 3 ("Session template" in 2.18) becomes 4 before option 1 takes its id.
constexpr const char* kLoadOptMoveTemplate =
    "UPDATE mixer_settings SET load_session_opt = :new_id WHERE load_session_opt = 3";
constexpr const char* kLoadOptMoveLastState =
    "UPDATE mixer_settings SET load_session_opt = :new_id WHERE load_session_opt = 1";

constexpr const char* kSrFollower = "UPDATE sr_preference SET name = 'Follower' WHERE id = :id";
constexpr const char* kSrRequester = "UPDATE sr_preference SET name = 'Requester' WHERE id = :id";

constexpr const char* kDropDevice = "DROP TABLE device";
constexpr const char* kRenameDeviceUp = "ALTER TABLE v_3_1_device RENAME TO device";

// SELECT * fills two named columns, so global_plugin_specific_data must hold exactly chainer_id
// and preset in that order; kCopyGlobalPluginData relies on the same thing for the way back.
constexpr const char* kCopyTalkBack =
    "INSERT INTO talk_back_specific_data (chainer_id, preset) SELECT * FROM global_plugin_specific_data";
constexpr const char* kDropGlobalPluginData = "DROP TABLE global_plugin_specific_data";

constexpr const char* kDropMixerSettings = "DROP TABLE mixer_settings";
constexpr const char* kRenameMixerSettingsUp =
    "ALTER TABLE v_3_1_mixer_settings RENAME TO mixer_settings";

// ---- Downgrade texts --------------------------------------------------------
constexpr const char* kCopyChainerDown =
    "INSERT INTO v_2_18_chainer (id, name, cluster_type, cluster_type_index, num_inputs)  "
    "SELECT id, name, cluster_type, cluster_type_index, num_inputs FROM chainer";
constexpr const char* kRenameChainerDown = "ALTER TABLE v_2_18_chainer RENAME TO chainer";
// Reverses kChainerInputsUp, so a chainer with -1 inputs in 3.1 reads 0 in 2.18.
constexpr const char* kChainerInputsDown = "UPDATE chainer SET num_inputs = 0 WHERE num_inputs = -1";

// Drops the table that the upgrade's step 2 creates, together with any rows it holds.
constexpr const char* kDropSnapshotFloatingWindow = "DROP TABLE snapshot_floating_window";

// Rows 2 and 3 are inserted under placeholder names first, so no two rows ever share a name. 'Pre'
// becomes 'In' before 'Post' becomes 'Pre', and then the placeholders take 'Post' and 'Post_Pan'.
constexpr const char* kSrcRoutingDown[] = {
    "INSERT INTO src_routing_type ( id, name) VALUES (  2, 'UN1' )",
    "INSERT INTO src_routing_type ( id, name) VALUES (  3, 'UN2' )",
    "UPDATE src_routing_type SET name = 'In'        WHERE name = 'Pre'",
    "UPDATE src_routing_type SET name = 'Pre'       WHERE name = 'Post'",
    "UPDATE src_routing_type SET name = 'Post'      WHERE name = 'UN1'",
    "UPDATE src_routing_type SET name = 'Post_Pan'  WHERE name = 'UN2'",
};
// 3.1 type 0 was 2.18 type 1 and 3.1 type 1 was 2.18 type 2: shift each row
// once, the higher value first, so no row is moved twice.
constexpr const char* kRoutesTo2 = "UPDATE routes SET src_asgn_type = 2 WHERE src_asgn_type = :v3_id";
constexpr const char* kRoutesTo1 = "UPDATE routes SET src_asgn_type = 1 WHERE src_asgn_type = :v3_id";

constexpr const char* kClockMasterNotInternal =
    "UPDATE clock_source_master SET id = 1 WHERE id != :v3_id";
constexpr const char* kClockMasterInternal = "UPDATE clock_source_master SET id = 0 WHERE id  = :v3_id";
constexpr const char* kClockTypesDown[] = {
    "DELETE FROM    clock_type WHERE id IN (-1,2,3)",
    "UPDATE         clock_type SET name = 'Internal'  WHERE id = 0",
    "UPDATE         clock_type SET name = 'External'  WHERE id = 1",
};

constexpr const char* kDeviceNameTssDown =
    "UPDATE device_name SET gender        = 2 WHERE gender        = :v3_id";
constexpr const char* kDeviceTssDown =
    "UPDATE device      SET device_gender = 2 WHERE device_gender = :v3_id";
constexpr const char* kGendersDown[] = {
    "UPDATE device_name SET gender        = 2 WHERE gender        = -1",
    "UPDATE device      SET device_gender = 2 WHERE device_gender = -1",
    "DELETE FROM device_gender WHERE id IN (-1,3)",
    "UPDATE device_gender SET name = 'TSS' where id = 2",
};

// The 3.1 names are parked by name, and then ids 3 to 6 get their 2.18 names back, reversing the
// upgrade's rotation.
constexpr const char* kClusterTypesDown[] = {
    "UPDATE cluster_type SET name = 'UN1' WHERE name = 'Matrix'",
    "UPDATE cluster_type SET name = 'UN2' WHERE name = 'Main'",
    "UPDATE cluster_type SET name = 'UN3' WHERE name = 'Center'",
    "UPDATE cluster_type SET name = 'UN4' WHERE name = 'Mono'",
    "UPDATE cluster_type SET name = 'Matrix'  WHERE id = 3",
    "UPDATE cluster_type SET name = 'Main'    WHERE id = 4",
    "UPDATE cluster_type SET name = 'Center'  WHERE id = 5",
    "UPDATE cluster_type SET name = 'Mono'    WHERE id = 6",
};

// Every reference to a latency group becomes -1 before the type goes.
constexpr const char* kLatencyGroupRefsDown[] = {
    "UPDATE recall_safe_chainer_param  SET track_type         = -1 WHERE track_type           = :v3_LatencyGroupsID",
    "UPDATE recall_safe_routing        SET src_track_type     = -1 WHERE src_track_type       = :v3_LatencyGroupsID",
    "UPDATE recall_safe_routing        SET dst_track_type     = -1 WHERE dst_track_type       = :v3_LatencyGroupsID",
    "UPDATE chainer                    SET cluster_type       = -1 WHERE cluster_type         = :v3_LatencyGroupsID",
    "UPDATE mixer_settings             SET cue_alt_track_type = -1 WHERE cue_alt_track_type   = :v3_LatencyGroupsID",
    "UPDATE scope_chainer_param        SET track_type         = -1 WHERE track_type           = :v3_LatencyGroupsID",
    "UPDATE scope_routing              SET src_track_type     = -1 WHERE src_track_type       = :v3_LatencyGroupsID",
    "UPDATE scope_routing              SET dst_track_type     = -1 WHERE dst_track_type       = :v3_LatencyGroupsID",
    "DELETE FROM cluster_type WHERE id = :v3_LatencyGroupsID",
};

constexpr const char* kLoadOptFrom3 = "UPDATE mixer_settings SET load_session_opt = 1 WHERE load_session_opt = :v3_id";
constexpr const char* kLoadOptFrom4 = "UPDATE mixer_settings SET load_session_opt = 3 WHERE load_session_opt = :v3_id";
constexpr const char* kDeleteLoadOpt = "DELETE FROM mixer_settings_load_session_opt WHERE id = :v3_id";
constexpr const char* kLoadOptNamesDown[] = {
    "UPDATE mixer_settings_load_session_opt SET name = 'Session template' WHERE id = 3",
    "UPDATE mixer_settings_load_session_opt SET name = 'Load last session with last state' WHERE id = 1",
};

constexpr const char* kSrPreferenceDown[] = {
    "UPDATE sr_preference SET name = 'Slave'  WHERE name = 'Follower'",
    "UPDATE sr_preference SET name = 'Master' WHERE name = 'Requester'",
};

constexpr const char* kDropSnapshotHotPlugins = "DROP TABLE snapshot_hot_plugins";
constexpr const char* kDropScopeHotPlugins = "DROP TABLE scope_hot_plugins";
constexpr const char* kDropRecallSafeHotPlugins = "DROP TABLE recall_safe_hot_plugins";

constexpr const char* kRenameDeviceDown = "ALTER TABLE v_2_18_device RENAME TO device";

constexpr const char* kCopyGlobalPluginData =
    "INSERT INTO global_plugin_specific_data (chainer_id, preset) SELECT * FROM talk_back_specific_data";
constexpr const char* kDropTalkBack = "DROP TABLE talk_back_specific_data";

constexpr const char* kRenameMixerSettingsDown =
    "ALTER TABLE v_2_18_mixer_settings RENAME TO mixer_settings";

}  // namespace

void UpgradeBody(mixer_session::SqliteConection& connection) {
  sqlite3* db = connection.get_db();
  // 1. chainer gains the output and stem columns; 0 inputs means "unset" now.
  ExecAll(db, {kCreateChainer_3_1, kCopyChainerUp, kDropChainer, kRenameChainerUp,
               kIndexChainer, kChainerInputsUp});
  // 2.
  exec_statement(db, kCreateSnapshotFloatingWindow);
  // 3. "Post" and "Post_Pan" sources fold into "Pre".
  {
    // The query only checks whether any route uses source type 2 or 3. It is released before the
    // two updates run.
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectPostRoutes);
    if (stmt->step_raw()) {
      stmt.reset();
      ExecWith(db, kRoutesFrom2, 0);
      ExecWith(db, kRoutesFrom3, 0);
    }
  }
  // 4.
  exec_statement(db, kDeleteSrcRoutingTypes);
  // Types 2 and 3 are deleted first, and id 1 is renamed before id 0. Since 2.18 has 'Pre' on 1
  // and 'Post' on 2 (as kSrcRoutingDown restores), each name is free when it is given out.
  ExecWith(db, kSrcRoutingPost, 1);
  ExecWith(db, kSrcRoutingPre, 0);
  // 5.
  ExecWith(db, kClockInvalid, -1);
  // Id 0 gives up 'Internal' for 'Stream' before the new row 2 takes it. These are the names the
  // downgrade puts back: 'Internal' on 0 and 'External' on 1.
  ExecWith(db, kClockStream, 0);
  ExecWith(db, kClockWord, 1);
  ExecWith(db, kClockInternal, 2);
  ExecWith(db, kClockSoeSlave, 3);
  // A master of 0, named 'Internal' in 2.18, follows its name to id 2. A master of 1 stays 1, now
  // named 'Word'.
  ExecWith(db, kClockMasterUp, 2);
  // 6.
  exec_statement(db, kGenderUndefined);
  // Id 2 is renamed 'Host' before the new row 3 takes 'TSS', the name the downgrade later gives
  // back to 2. Rows of gender 2 in device_name and device then move to 3, so they still point at
  // 'TSS'.
  ExecWith(db, kGenderHost, 2);
  ExecWith(db, kGenderTss, 3);
  ExecWith(db, kDeviceNameTssUp, 3);
  ExecWith(db, kDeviceTssUp, 3);
  // 7. Names are unique, so the four are parked before they are reassigned.
  for (const char* sql : kClusterParkUp) exec_statement(db, sql);
  // Ids keep their places while names rotate: id 3 is 'Matrix' in 2.18 and 'Main' in 3.1.
  ExecWith(db, kClusterMain, 3);
  ExecWith(db, kClusterCenter, 4);
  ExecWith(db, kClusterMono, 5);
  ExecWith(db, kClusterMatrix, 6);
  // Row 21 is new in 3.1. The downgrade sets every reference to it to -1 and then deletes it.
  ExecWith(db, kClusterLatencyGroups, kLatencyGroupsId);
  // 8.
  ExecWith(db, kLoadOptLastSnapshot, 1);
  ExecWith(db, kLoadOptLastState, 3);
  ExecWith(db, kLoadOptTemplate, 4);
  // Settings follow their names: a setting of 3 ends at 4 and one of 1 ends at 3. Running the two
  // updates the other way round would carry a 1 on to 4.
  ExecWith(db, kLoadOptMoveTemplate, 4);
  ExecWith(db, kLoadOptMoveLastState, 3);
  // 9.
  ExecWith(db, kSrFollower, 0);
  ExecWith(db, kSrRequester, 1);
  // 10.
  ExecAll(db, {kCreateSnapshotHotPlugins, kIndexSnapshotHotPlugins, kCreateScopeHotPlugins,
               kIndexScopeHotPlugins, kCreateRecallSafeHotPlugins});
  // 11.
  ExecAll(db, {kCreateDevice_3_1, kCopyDeviceUp, kDropDevice, kRenameDeviceUp});
  // 12.
  ExecAll(db, {kCreateTalkBackSpecificData, kCopyTalkBack, kDropGlobalPluginData});
  // 13.
  ExecAll(db, {kCreateMixerSettings_3_1, kCopyMixerSettingsUp, kDropMixerSettings,
               kRenameMixerSettingsUp});
  CreateMixerSettingsIndexes(db);
  // 14. - 17.
  ConvertChainerParams(db, true);
  RenumberSnapshots(db);
  RebuildConfigInfo(db);
  ConvertSurfaceData(db);
  // 18., 19. A pass that stops early leaves its rows in the old form; the
  // step still succeeds.
  ConvertClusterPresets(connection, kMuteGroupClusterType, true);
  ConvertInternalRoutes(connection, true);
}

void DowngradeBody(mixer_session::SqliteConection& connection, bool has_recall_safe_hot_plugins) {
  // Works through the same areas as UpgradeBody in nearly the same order, turning each back into
  // its 2.18 form. Chainer is rebuilt first, so the later latency-group updates reach the 2.18
  // chainer table.
  sqlite3* db = connection.get_db();
  // 1.
  ExecAll(db, {kCreateChainer_2_18, kCopyChainerDown, kDropChainer, kRenameChainerDown,
               kIndexChainer, kChainerInputsDown});
  // 2.
  exec_statement(db, kDropSnapshotFloatingWindow);
  // 3., 4.
  for (const char* sql : kSrcRoutingDown) exec_statement(db, sql);
  // A route at 1 ends at 2 and one at 0 ends at 1. Swapping the two calls would carry the 0 route
  // on to 2.
  ExecWith(db, kRoutesTo2, 1);
  ExecWith(db, kRoutesTo1, 0);
  // 5.
  ExecWith(db, kClockMasterNotInternal, 2);
  ExecWith(db, kClockMasterInternal, 2);
  // The clock rows -1, 2 and 3 are deleted only once no master points at 2 any longer.
  for (const char* sql : kClockTypesDown) exec_statement(db, sql);
  // 6.
  ExecWith(db, kDeviceNameTssDown, 3);
  ExecWith(db, kDeviceTssDown, 3);
  for (const char* sql : kGendersDown) exec_statement(db, sql);
  // 7.
  for (const char* sql : kClusterTypesDown) exec_statement(db, sql);
  // 8.
  for (const char* sql : kLatencyGroupRefsDown) ExecWith(db, sql, kLatencyGroupsId);
  // 9.
  ExecWith(db, kLoadOptFrom3, 3);
  // Settings of 3 go to 1 before those of 4 go to 3, so a 4 ends at 3 rather than at 1. A setting
  // already at 1 stays 1.
  ExecWith(db, kLoadOptFrom4, 4);
  ExecWith(db, kDeleteLoadOpt, 4);
  // Row 4 is deleted before id 3 takes 'Session template' back from it, and id 3 gives up 'last
  // state' before id 1 takes it.
  for (const char* sql : kLoadOptNamesDown) exec_statement(db, sql);
  // 10.
  for (const char* sql : kSrPreferenceDown) exec_statement(db, sql);
  // 11.
  exec_statement(db, kDropSnapshotHotPlugins);
  exec_statement(db, kDropScopeHotPlugins);
  // DROP TABLE without IF EXISTS fails on a missing table, so this drop depends on the caller's
  // check. The other two hot-plugin tables are dropped without one.
  if (has_recall_safe_hot_plugins) exec_statement(db, kDropRecallSafeHotPlugins);
  // 12.
  ExecAll(db, {kCreateDevice_2_18, kCopyDeviceDown, kDropDevice, kRenameDeviceDown});
  // 13.
  ExecAll(db, {kCreateGlobalPluginSpecificData, kCopyGlobalPluginData, kDropTalkBack});
  // 14.
  ExecAll(db, {kCreateMixerSettings_2_18, kCopyMixerSettingsDown, kDropMixerSettings,
               kRenameMixerSettingsDown});
  // Rebuilds the indexes that the drop of the 3.1 mixer_settings removed.
  CreateMixerSettingsIndexes(db);
  // 15.
  ConvertChainerParams(db, false);
  // Runs after the reverse conversion of the chainer parameters, removing the rows that only 3.1
  // has.
  DeleteChainerParams_3_1_Only(db);
  // 16., 17.
  ConvertClusterPresets(connection, kMuteGroupClusterType, false);
  // Mirrors the upgrade's last two passes, with the flag set to false.
  ConvertInternalRoutes(connection, false);
}

}  // namespace step_3_1
