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

namespace {

const SchemaVersion kLow(3, 1, 0, 0);
const SchemaVersion kHigh(3, 2, 0, 0);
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
#define KO_SNAPSHOT_PLUGIN_CONSTRAINTS                                           \
  "CONSTRAINT Pk_scene_plugin PRIMARY KEY ( id ), "                              \
  "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )"

constexpr const char* kCreateSnapshotPlugin_3_2 =
    "CREATE TABLE v_3_2_snapshot_plugin ( " KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
    "docked boolean NOT NULL DEFAULT true, "
    "fw_posx integer DEFAULT -9999, "
    "fw_posy integer DEFAULT -9999, "
    "fw_always_on_top boolean DEFAULT false, " KO_SNAPSHOT_PLUGIN_CONSTRAINTS;
constexpr const char* kCreateSnapshotPlugin_3_1 =
    "CREATE TABLE v_3_1_snapshot_plugin ( " KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
    KO_SNAPSHOT_PLUGIN_CONSTRAINTS;
#undef KO_SNAPSHOT_PLUGIN_3_1_COLUMNS
#undef KO_SNAPSHOT_PLUGIN_CONSTRAINTS

#define KO_MS_HEAD                                                               \
  "bus_mode integer NOT NULL, "                                                  \
  "mixer_channel_count integer NOT NULL, "                                       \
  "delay_group_scheme integer NOT NULL, "                                        \
  "use_plgs_delay_comp boolean NOT NULL, "                                       \
  "lock_plug boolean NOT NULL, "                                                 \
  "lock_route boolean NOT NULL, "                                                \
  "lock_surface boolean NOT NULL, "                                              \
  "lock_password boolean NOT NULL, "
#define KO_MS_NEW_LOCKS                                                          \
  "lock_snapshots boolean NOT NULL, "                                            \
  "lock_remote boolean NOT NULL, "                                               \
  "lock_inventory boolean NOT NULL, "
#define KO_MS_TAIL                                                               \
  "load_session_opt integer NOT NULL, "                                          \
  "load_fullscreen boolean NOT NULL, "                                           \
  "load_separate boolean NOT NULL, "                                             \
  "sample_rate integer NOT NULL, "                                               \
  "processing_buffer_size integer NOT NULL, "                                    \
  "recovery_type integer NOT NULL, "                                             \
  "aux_busses_count integer NOT NULL, "                                          \
  "autosave_interval integer NOT NULL, "                                         \
  "mtx_busses_count integer NOT NULL, "                                          \
  "autosave_type integer NOT NULL, "                                             \
  "gantry_channels integer NOT NULL, "                                           \
  "daw_channels integer NOT NULL, "                                              \
  "user_sample_rate integer NOT NULL, "                                          \
  "solo_mode integer NOT NULL, "                                                 \
  "mute_mode integer NOT NULL, "                                                 \
  "sample_rate_preference integer NOT NULL, "                                    \
  "cue_alt_mode integer NOT NULL, "                                              \
  "cue_alt_track_type integer NOT NULL, "                                        \
  "cue_alt_track_index integer NOT NULL, "                                       \
  "save_thread_resolution integer NOT NULL"
#define KO_MS_FK(col, table)                                                     \
  ", FOREIGN KEY ( " col " ) REFERENCES " table "( id ) ON DELETE CASCADE ON UPDATE CASCADE"
#define KO_MS_FOREIGN_KEYS                                                       \
  KO_MS_FK("delay_group_scheme", "mixer_settings_delay_group_scheme")            \
  KO_MS_FK("sample_rate", "sample_rates")                                        \
  KO_MS_FK("bus_mode", "mixer_settings_bus_modes")                               \
  KO_MS_FK("aux_busses_count", "mixer_settings_aux_busses")                      \
  KO_MS_FK("mtx_busses_count", "mixer_settings_mtx_busses")                      \
  KO_MS_FK("mixer_channel_count", "mixer_settings_channels")                     \
  KO_MS_FK("recovery_type", "recovery_type")                                     \
  KO_MS_FK("load_session_opt", "mixer_settings_load_session_opt")                \
  KO_MS_FK("autosave_type", "autosave_types")                                    \
  KO_MS_FK("user_sample_rate", "sample_rates")                                   \
  KO_MS_FK("solo_mode", "solo_modes")                                            \
  KO_MS_FK("sample_rate_preference", "sr_preference")                            \
  KO_MS_FK("mute_mode", "mute_modes")                                            \
  KO_MS_FK("cue_alt_mode", "cue_alternate_modes")                                \
  KO_MS_FK("cue_alt_track_type", "cluster_type")

constexpr const char* kCreateMixerSettings_3_2 =
    "CREATE TABLE v_3_2_mixer_settings ( " KO_MS_HEAD KO_MS_NEW_LOCKS KO_MS_TAIL
    KO_MS_FOREIGN_KEYS " )";
constexpr const char* kCreateMixerSettings_3_1 =
    "CREATE TABLE v_3_1_mixer_settings ( " KO_MS_HEAD KO_MS_TAIL KO_MS_FOREIGN_KEYS " )";
#undef KO_MS_HEAD
#undef KO_MS_NEW_LOCKS
#undef KO_MS_TAIL
#undef KO_MS_FK
#undef KO_MS_FOREIGN_KEYS

#define KO_MS_HEAD_COLUMNS                                                       \
  "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, "     \
  "lock_plug, lock_route, lock_surface, lock_password, "
#define KO_MS_TAIL_COLUMNS                                                       \
  "load_session_opt, load_fullscreen, load_separate, sample_rate, "              \
  "processing_buffer_size, recovery_type, aux_busses_count, autosave_interval, " \
  "mtx_busses_count, autosave_type, gantry_channels, daw_channels, "             \
  "user_sample_rate, solo_mode, mute_mode, sample_rate_preference, "             \
  "cue_alt_mode, cue_alt_track_type, cue_alt_track_index, save_thread_resolution"
constexpr const char* kCopyMixerSettingsUp =
    "INSERT INTO v_3_2_mixer_settings ( " KO_MS_HEAD_COLUMNS
    "lock_snapshots, lock_remote, lock_inventory, " KO_MS_TAIL_COLUMNS " ) "
    "SELECT " KO_MS_HEAD_COLUMNS "0, 0, 0, " KO_MS_TAIL_COLUMNS " FROM mixer_settings";
constexpr const char* kCopyMixerSettingsDown =
    "INSERT INTO v_3_1_mixer_settings ( " KO_MS_HEAD_COLUMNS KO_MS_TAIL_COLUMNS " ) "
    "SELECT " KO_MS_HEAD_COLUMNS KO_MS_TAIL_COLUMNS " FROM mixer_settings";
#undef KO_MS_HEAD_COLUMNS
#undef KO_MS_TAIL_COLUMNS

constexpr const char* kMixerSettingsIndexes[] = {
    "CREATE INDEX idx_mixer_settings     ON mixer_settings ( aux_busses_count );",
    "CREATE INDEX idx_mixer_settings_0   ON mixer_settings ( bus_mode );",
    "CREATE INDEX idx_mixer_settings_1   ON mixer_settings ( mixer_channel_count );",
    "CREATE INDEX idx_mixer_settings_2   ON mixer_settings ( delay_group_scheme );",
    "CREATE INDEX idx_mixer_settings_3   ON mixer_settings ( load_session_opt );",
    "CREATE INDEX idx_mixer_settings_4   ON mixer_settings ( autosave_type );",
    "CREATE INDEX idx_mixer_settings_6   ON mixer_settings ( sample_rate );",
    "CREATE INDEX idx_mixer_settings_5   ON mixer_settings ( mtx_busses_count );",
    "CREATE INDEX idx_mixer_settings_7   ON mixer_settings ( user_sample_rate );",
    "CREATE INDEX idx_mixer_settings_8   ON mixer_settings ( solo_mode );",
    "CREATE INDEX Idx_mixer_settings_9   ON mixer_settings ( sample_rate_preference );",
    "CREATE INDEX idx_mixer_settings_10  ON mixer_settings ( recovery_type );",
    "CREATE INDEX idx_mixer_settings_11  ON mixer_settings ( mute_mode );",
    "CREATE INDEX idx_mixer_settings_12  ON mixer_settings ( cue_alt_mode );",
    "CREATE INDEX idx_mixer_settings_13  ON mixer_settings ( cue_alt_track_type );",
};

constexpr const char* kCreateScopeHotPlugins =
    "CREATE TABLE scope_hot_plugins ( "
    "id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "hp_1 boolean NOT NULL DEFAULT 0, hp_2 boolean NOT NULL DEFAULT 0, "
    "hp_3 boolean NOT NULL DEFAULT 0, hp_4 boolean NOT NULL DEFAULT 0, "
    "hp_5 boolean NOT NULL DEFAULT 0, hp_6 boolean NOT NULL DEFAULT 0, "
    "hp_7 boolean NOT NULL DEFAULT 0, hp_8 boolean NOT NULL DEFAULT 0, "
    "hp_9 boolean NOT NULL DEFAULT 0, hp_10 boolean NOT NULL DEFAULT 0, "
    "hp_11 boolean NOT NULL DEFAULT 0, hp_12 boolean NOT NULL DEFAULT 0, "
    "CONSTRAINT Pk_scope_hot_plugins PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
constexpr const char* kIndexScopeHotPlugins =
    "CREATE INDEX idx_scope_hot_plugins ON scope_hot_plugins ( snapshot_id )";

// ---- Upgrade 3.1 -> 3.2 -----------------------------------------------------
constexpr const char* kDropScopeHotPlugins = "DROP TABLE scope_hot_plugins";
constexpr const char* kCopySnapshotPluginUp =
    "INSERT INTO v_3_2_snapshot_plugin ( id, plug_id, preset_id, snapshot_id, setup_type_id, "
    "bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top ) SELECT id, plug_id, preset_id, "
    "snapshot_id, setup_type_id, bypass, mute, 1, -9999, -9999, 0 FROM snapshot_plugin";
constexpr const char* kRenameSnapshotPluginUp =
    "ALTER TABLE v_3_2_snapshot_plugin RENAME TO snapshot_plugin";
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

void ExecAll(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) mixer_session::exec_statement(db, sql);
}

}  // namespace

CConverter_3_2::CConverter_3_2(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_2::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_2::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    ExecAll(db(), {kDropScopeHotPlugins, kCreateSnapshotPlugin_3_2, kCopySnapshotPluginUp,
                   kDropSnapshotPlugin, kRenameSnapshotPluginUp, kCreateMixerSettings_3_2,
                   kCopyMixerSettingsUp, kDropMixerSettings, kRenameMixerSettingsUp});
    for (const char* sql : kMixerSettingsIndexes) mixer_session::exec_statement(db(), sql);
    // An unconvertible preset leaves the pass's presets in the old form.
    RunPresetPass(*connection_, kMuteGroupClusterType, true, PresetConverter::PairPresets_3_2);
    UpdateVersion(kHigh, DB_Orca);
  });
}

void CConverter_3_2::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    ExecAll(db(), {kCreateScopeHotPlugins, kIndexScopeHotPlugins, kCreateSnapshotPlugin_3_1,
                   kCopySnapshotPluginDown, kDropSnapshotPlugin, kRenameSnapshotPluginDown,
                   kCreateMixerSettings_3_1, kCopyMixerSettingsDown, kDropMixerSettings,
                   kRenameMixerSettingsDown});
    for (const char* sql : kMixerSettingsIndexes) mixer_session::exec_statement(db(), sql);
    RunPresetPass(*connection_, kMuteGroupClusterType, false, PresetConverter::PairPresets_3_2);
    UpdateVersion(kLow, DB_Orca);
  });
}

KO_REGISTER_STEP(CConverter_3_2, 3);
