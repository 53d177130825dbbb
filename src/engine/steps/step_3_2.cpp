// Migration 3.1.0.0 -> 3.2.0.0 and back.
//
// Upgrade:   scope_hot_plugins goes; snapshot plug-ins gain docking and
//            floating-window columns; mixer_settings gains three locks; the
//            mute-group presets take the console 3.2 form.
// Downgrade: the reverse. mixer_settings keeps save_thread_resolution, as the
//            3.1 schema has it (without it the file could not be upgraded
//            again).
#include "engine/steps/step_3_2.h"

#include "common/sql_utils.h"
#include "engine/presets/preset_passes.h"
#include "engine/presets/preset_table.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_forms.h"

namespace {

// GetVersions hands back this pair. Upgrade stamps kHigh on the session and Downgrade stamps kLow,
// each as the last step inside its frame.
const SchemaVersion kLow(3, 1, 0, 0);
const SchemaVersion kHigh(3, 2, 0, 0);
// The cluster type handed to RunPresetPass in both directions, so the same presets are selected
// going up as coming back.
constexpr int kMuteGroupClusterType = 13;

// ---- Table forms ------------------------------------------------------------
#define KO_SNAPSHOT_PLUGIN_3_1_COLUMNS                                           \
  "id integer NOT NULL, "                                                        \
  "plug_id integer NOT NULL, "                                                   \
  "preset_id integer NOT NULL, "                                                 \
  "snapshot_id integer NOT NULL, "                                               \
  "setup_type_id integer NOT NULL, "                                             \
  "bypass boolean NOT NULL, "                                                    \
  "mute boolean NOT NULL, "
// This piece ends with the closing parenthesis of CREATE TABLE, so it must come last. The column
// piece before it ends with ", " so the two join into valid SQL.
#define KO_SNAPSHOT_PLUGIN_CONSTRAINTS                                           \
  "CONSTRAINT Pk_scene_plugin PRIMARY KEY ( id ), "                              \
  "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )"

// The 3.2 form is created under a temporary name while snapshot_plugin still holds the rows. It is
// renamed only after the copy and the drop. Its defaults (docked true, positions -9999, not on
// top) are the same values kCopySnapshotPluginUp writes explicitly.
constexpr const char* kCreateSnapshotPlugin_3_2 =
    "CREATE TABLE v_3_2_snapshot_plugin ( " KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
    "docked boolean NOT NULL DEFAULT true, "
    "fw_posx integer DEFAULT -9999, "
    "fw_posy integer DEFAULT -9999, "
    "fw_always_on_top boolean DEFAULT false, " KO_SNAPSHOT_PLUGIN_CONSTRAINTS;
// The 3.1 form keeps only the shared columns. Docking and floating-window values are lost on the
// way down.
constexpr const char* kCreateSnapshotPlugin_3_1 =
    "CREATE TABLE v_3_1_snapshot_plugin ( " KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
    KO_SNAPSHOT_PLUGIN_CONSTRAINTS;
#undef KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
#undef KO_SNAPSHOT_PLUGIN_CONSTRAINTS

// This is built from the shared table_forms pieces, with the three lock columns placed between the
// 2.18 head and tail. Because the copy statements name their columns, the copy does not depend on
// column position.
constexpr const char* kCreateMixerSettings_3_2 =
    "CREATE TABLE v_3_2_mixer_settings ( " KO_MIXER_SETTINGS_2_18_HEAD KO_MIXER_SETTINGS_3_2_LOCKS
    KO_MIXER_SETTINGS_2_18_TAIL KO_MIXER_SETTINGS_3_1_LAST KO_MIXER_SETTINGS_FOREIGN_KEYS " )";
// The 3.1 form, its indexes and scope_hot_plugins as step 3.1 writes them.
using table_forms::kCreateMixerSettings_3_1;
using table_forms::kMixerSettingsIndexes;
using table_forms::kCreateScopeHotPlugins;
using table_forms::kIndexScopeHotPlugins;

// These are the columns both forms share ahead of the locks. Listing them by name in both INSERT
// and SELECT sends each value to the same column whatever order the target form uses.
#define KO_MS_HEAD_COLUMNS                                                       \
  "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, "     \
  "lock_plug, lock_route, lock_surface, lock_password, "
// save_thread_resolution ends the list because both forms carry it, so it survives the round trip.
#define KO_MS_TAIL_COLUMNS                                                       \
  "load_session_opt, load_fullscreen, load_separate, sample_rate, "              \
  "processing_buffer_size, recovery_type, aux_busses_count, autosave_interval, " \
  "mtx_busses_count, autosave_type, gantry_channels, daw_channels, "             \
  "user_sample_rate, solo_mode, mute_mode, sample_rate_preference, "             \
  "cue_alt_mode, cue_alt_track_type, cue_alt_track_index, save_thread_resolution"
// Every existing row gets 0 in lock_snapshots, lock_remote and lock_inventory. All other columns
// are copied unchanged.
constexpr const char* kCopyMixerSettingsUp =
    "INSERT INTO v_3_2_mixer_settings ( " KO_MS_HEAD_COLUMNS
    "lock_snapshots, lock_remote, lock_inventory, " KO_MS_TAIL_COLUMNS " ) "
    "SELECT " KO_MS_HEAD_COLUMNS "0, 0, 0, " KO_MS_TAIL_COLUMNS " FROM mixer_settings";
// Only columns of the 3.1 form are named, so the three lock values are dropped on the way down.
constexpr const char* kCopyMixerSettingsDown =
    "INSERT INTO v_3_1_mixer_settings ( " KO_MS_HEAD_COLUMNS KO_MS_TAIL_COLUMNS " ) "
    "SELECT " KO_MS_HEAD_COLUMNS KO_MS_TAIL_COLUMNS " FROM mixer_settings";
#undef KO_MS_HEAD_COLUMNS
#undef KO_MS_TAIL_COLUMNS

// ---- Upgrade 3.1 -> 3.2 -----------------------------------------------------
constexpr const char* kDropScopeHotPlugins = "DROP TABLE scope_hot_plugins";
// Each old row gets docked 1, positions -9999/-9999 and fw_always_on_top 0. The id is copied, so
// rows keep their keys for foreign keys that point at them.
constexpr const char* kCopySnapshotPluginUp =
    "INSERT INTO v_3_2_snapshot_plugin ( id, plug_id, preset_id, snapshot_id, setup_type_id, "
    "bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top ) SELECT id, plug_id, preset_id, "
    "snapshot_id, setup_type_id, bypass, mute, 1, -9999, -9999, 0 FROM snapshot_plugin";
// This runs after kDropSnapshotPlugin, because the name snapshot_plugin must be free before the
// rename.
constexpr const char* kRenameSnapshotPluginUp =
    "ALTER TABLE v_3_2_snapshot_plugin RENAME TO snapshot_plugin";
// This runs after kDropMixerSettings, for the same reason.
constexpr const char* kRenameMixerSettingsUp =
    "ALTER TABLE v_3_2_mixer_settings RENAME TO mixer_settings";

// ---- Downgrade 3.2 -> 3.1 ---------------------------------------------------
constexpr const char* kCopySnapshotPluginDown =
    "INSERT INTO v_3_1_snapshot_plugin ( id, plug_id, preset_id, snapshot_id, setup_type_id, "
    "bypass, mute ) SELECT id, plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute "
    "FROM snapshot_plugin";
constexpr const char* kRenameSnapshotPluginDown =
    "ALTER TABLE v_3_1_snapshot_plugin RENAME TO snapshot_plugin";
constexpr const char* kRenameMixerSettingsDown =
    "ALTER TABLE v_3_1_mixer_settings RENAME TO mixer_settings";

// ---- Both directions --------------------------------------------------------
constexpr const char* kDropSnapshotPlugin = "DROP TABLE snapshot_plugin";
constexpr const char* kDropMixerSettings = "DROP TABLE mixer_settings";

// Runs the statements strictly in list order. Each rebuild needs create, copy, drop old, then
// rename in that sequence.
void ExecAll(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) mixer_session::exec_statement(db, sql);
}

}  // namespace

CConverter_3_2::CConverter_3_2(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_2::GetVersions() { return {kLow, kHigh}; }

// Upgrade drops scope_hot_plugins, rebuilds snapshot_plugin, then rebuilds mixer_settings, all
// inside one step frame.
void CConverter_3_2::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    ExecAll(db(), {kDropScopeHotPlugins, kCreateSnapshotPlugin_3_2, kCopySnapshotPluginUp,
                   kDropSnapshotPlugin, kRenameSnapshotPluginUp, kCreateMixerSettings_3_2,
                   kCopyMixerSettingsUp, kDropMixerSettings, kRenameMixerSettingsUp});
    // Dropping mixer_settings also drops its indexes, and the renamed table has none. The index
    // list is therefore run again after the rename.
    for (const char* sql : kMixerSettingsIndexes) mixer_session::exec_statement(db(), sql);
    // An unconvertible preset leaves the pass's presets in the old form.
    RunPresetPass(*connection_, kMuteGroupClusterType, true, PresetConverter::PairPresets_3_2);
    // The version is stamped only after every schema and preset change above has run.
    UpdateVersion(kHigh, DB_Orca);
  });
}

// scope_hot_plugins comes back with its index but no rows; what the upgrade dropped cannot be
// restored.
void CConverter_3_2::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    ExecAll(db(), {kCreateScopeHotPlugins, kIndexScopeHotPlugins, kCreateSnapshotPlugin_3_1,
                   kCopySnapshotPluginDown, kDropSnapshotPlugin, kRenameSnapshotPluginDown,
                   kCreateMixerSettings_3_1, kCopyMixerSettingsDown, kDropMixerSettings,
                   kRenameMixerSettingsDown});
    // The 3.1 mixer_settings was created bare, so its indexes are rebuilt here, as in Upgrade.
    for (const char* sql : kMixerSettingsIndexes) mixer_session::exec_statement(db(), sql);
    // The same pass and pairing as Upgrade, run with the direction flag false.
    RunPresetPass(*connection_, kMuteGroupClusterType, false, PresetConverter::PairPresets_3_2);
    UpdateVersion(kLow, DB_Orca);
  });
}

// The number given here matches the 3 that GetChainIndex returns.
KO_REGISTER_STEP(CConverter_3_2, 3);
