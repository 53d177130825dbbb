// Table forms of schema 2.18 and 3.1 that step 3.1 rebuilds or adds.
// Temporary names follow the version being produced (v_3_1_ up, v_2_18_ down).
#pragma once

namespace step_3_1 {

// --- chainer ---------------------------------------------------------------
constexpr const char* kCreateChainer_3_1 =
    "CREATE TABLE v_3_1_chainer ( "
    "id integer NOT NULL, "
    "name text NOT NULL, "
    "cluster_type integer NOT NULL, "
    "cluster_type_index integer NOT NULL, "
    "num_inputs integer NOT NULL DEFAULT -1, "
    "num_outputs integer NOT NULL DEFAULT -1, "
    "input_stem_format integer NOT NULL DEFAULT 0, "
    "output_stem_format integer NOT NULL DEFAULT 0, "
    "CONSTRAINT Pk_chainer PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_chainer_1 UNIQUE ( cluster_type, cluster_type_index ), "
    "FOREIGN KEY ( cluster_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

constexpr const char* kCreateChainer_2_18 =
    "CREATE TABLE v_2_18_chainer ( "
    "id integer NOT NULL, "
    "name text NOT NULL, "
    "cluster_type integer NOT NULL, "
    "cluster_type_index integer NOT NULL, "
    "num_inputs integer NOT NULL, "
    "CONSTRAINT Pk_chainer PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_chainer_1 UNIQUE ( cluster_type, cluster_type_index ), "
    "FOREIGN KEY ( cluster_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// --- device ----------------------------------------------------------------
#define KO_DEVICE_2_18_COLUMNS                                                   \
  "id integer NOT NULL, "                                                        \
  "device_gender integer NOT NULL, "                                             \
  "mac bigint NOT NULL, "                                                        \
  "io_bank integer NOT NULL, "                                                   \
  "assign integer, "                                                             \
  "version text, "                                                               \
  "description text NOT NULL, "                                                  \
  "in_channel_count integer NOT NULL, "                                          \
  "out_channel_count integer NOT NULL, "                                         \
  "max_in_channel_count integer NOT NULL, "                                      \
  "max_out_channel_count integer NOT NULL, "
#define KO_DEVICE_CONSTRAINTS                                                    \
  "CONSTRAINT Pk_device PRIMARY KEY ( id ), "                                    \
  "CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), "  \
  "CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), "                    \
  "FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) "                \
  "ON DELETE CASCADE ON UPDATE CASCADE, "                                        \
  "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) "                           \
  "ON DELETE CASCADE ON UPDATE CASCADE )"

constexpr const char* kCreateDevice_3_1 =
    "CREATE TABLE v_3_1_device ( " KO_DEVICE_2_18_COLUMNS
    "is_exclusive boolean NOT NULL, "
    "owner_uuid text NOT NULL, "
    "ownership_state integer NOT NULL, "
    "is_orphan boolean NOT NULL, "
    "is_share_preamp boolean NOT NULL, " KO_DEVICE_CONSTRAINTS;

constexpr const char* kCreateDevice_2_18 =
    "CREATE TABLE v_2_18_device ( " KO_DEVICE_2_18_COLUMNS KO_DEVICE_CONSTRAINTS;

#undef KO_DEVICE_2_18_COLUMNS
#undef KO_DEVICE_CONSTRAINTS

// The eleven columns both forms share, in table order.
#define KO_DEVICE_COMMON                                                          \
  "id, device_gender, mac, io_bank, assign, version, description, "              \
  "in_channel_count, out_channel_count, max_in_channel_count, max_out_channel_count"

constexpr const char* kCopyDeviceUp =
    "INSERT INTO v_3_1_device ( " KO_DEVICE_COMMON
    ", is_exclusive, owner_uuid, ownership_state, is_orphan, is_share_preamp ) "
    "SELECT " KO_DEVICE_COMMON ", 1, '', 0, 0, 1 FROM device";
constexpr const char* kCopyDeviceDown =
    "INSERT INTO v_2_18_device ( " KO_DEVICE_COMMON " ) SELECT " KO_DEVICE_COMMON
    " FROM device";
#undef KO_DEVICE_COMMON

// --- mixer_settings --------------------------------------------------------
#define KO_MS_2_18_COLUMNS                                                       \
  "bus_mode integer NOT NULL, "                                                  \
  "mixer_channel_count integer NOT NULL, "                                       \
  "delay_group_scheme integer NOT NULL, "                                        \
  "use_plgs_delay_comp boolean NOT NULL, "                                       \
  "lock_plug boolean NOT NULL, "                                                 \
  "lock_route boolean NOT NULL, "                                                \
  "lock_surface boolean NOT NULL, "                                              \
  "lock_password boolean NOT NULL, "                                             \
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
  "cue_alt_track_index integer NOT NULL"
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

constexpr const char* kCreateMixerSettings_3_1 =
    "CREATE TABLE v_3_1_mixer_settings ( " KO_MS_2_18_COLUMNS
    ", save_thread_resolution integer NOT NULL" KO_MS_FOREIGN_KEYS " )";
constexpr const char* kCreateMixerSettings_2_18 =
    "CREATE TABLE v_2_18_mixer_settings ( " KO_MS_2_18_COLUMNS KO_MS_FOREIGN_KEYS " )";

#undef KO_MS_2_18_COLUMNS
#undef KO_MS_FK
#undef KO_MS_FOREIGN_KEYS

#define KO_MS_COMMON                                                             \
  "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, "     \
  "lock_plug, lock_route, lock_surface, lock_password, load_session_opt, "       \
  "load_fullscreen, load_separate, sample_rate, processing_buffer_size, "        \
  "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, "       \
  "autosave_type, gantry_channels, daw_channels, user_sample_rate, solo_mode, "  \
  "mute_mode, sample_rate_preference, cue_alt_mode, cue_alt_track_type, "        \
  "cue_alt_track_index"
constexpr const char* kCopyMixerSettingsUp =
    "INSERT INTO v_3_1_mixer_settings ( " KO_MS_COMMON ", save_thread_resolution ) "
    "SELECT " KO_MS_COMMON ", 500 FROM mixer_settings";
constexpr const char* kCopyMixerSettingsDown =
    "INSERT INTO v_2_18_mixer_settings ( " KO_MS_COMMON " ) SELECT " KO_MS_COMMON
    " FROM mixer_settings";
#undef KO_MS_COMMON

// The fifteen indexes, in the order the session has always created them.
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

// --- tables new in 3.1 -----------------------------------------------------
constexpr const char* kCreateSnapshotFloatingWindow =
    "CREATE TABLE snapshot_floating_window ( "
    "id integer NOT NULL, "
    "plug_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "posx integer NOT NULL DEFAULT -1, "
    "posy integer NOT NULL DEFAULT -1, "
    "always_on_top boolean NOT NULL, "
    "CONSTRAINT Pk_scene_plugin PRIMARY KEY ( id ), "
    "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

#define KO_HP12(suffix, decl)                                                    \
  "hp_1" suffix " " decl ", hp_2" suffix " " decl ", hp_3" suffix " " decl        \
  ", hp_4" suffix " " decl ", hp_5" suffix " " decl ", hp_6" suffix " " decl      \
  ", hp_7" suffix " " decl ", hp_8" suffix " " decl ", hp_9" suffix " " decl      \
  ", hp_10" suffix " " decl ", hp_11" suffix " " decl ", hp_12" suffix " " decl

constexpr const char* kCreateSnapshotHotPlugins =
    "CREATE TABLE snapshot_hot_plugins ( "
    "id integer NOT NULL, "
    "snapshot_id integer NOT NULL, " KO_HP12("_plug_id", "integer NOT NULL") ", "
    "CONSTRAINT Pk_snapshot_hot_plugins PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
constexpr const char* kIndexSnapshotHotPlugins =
    "CREATE INDEX idx_snapshot_hot_plugins ON snapshot_hot_plugins ( snapshot_id )";

constexpr const char* kCreateScopeHotPlugins =
    "CREATE TABLE scope_hot_plugins ( "
    "id integer NOT NULL, "
    "snapshot_id integer NOT NULL, " KO_HP12("", "boolean NOT NULL DEFAULT 0") ", "
    "CONSTRAINT Pk_scope_hot_plugins PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
constexpr const char* kIndexScopeHotPlugins =
    "CREATE INDEX idx_scope_hot_plugins ON scope_hot_plugins ( snapshot_id )";

constexpr const char* kCreateRecallSafeHotPlugins =
    "CREATE TABLE recall_safe_hot_plugins ( "
    "id integer NOT NULL, " KO_HP12("", "boolean NOT NULL DEFAULT 0") ", "
    "CONSTRAINT Pk_recall_safe_hot_plugins PRIMARY KEY ( id ) )";
#undef KO_HP12

constexpr const char* kCreateTalkBackSpecificData =
    "CREATE TABLE talk_back_specific_data ( "
    "chainer_id integer NOT NULL, "
    "preset text NOT NULL, "
    "CONSTRAINT Idx_talk_back_specific_data UNIQUE ( chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
constexpr const char* kCreateGlobalPluginSpecificData =
    "CREATE TABLE global_plugin_specific_data ( "
    "chainer_id integer NOT NULL, "
    "preset text NOT NULL, "
    "CONSTRAINT Idx_global_plugin_specific_data UNIQUE ( chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// --- surface_data ----------------------------------------------------------
constexpr const char* kCreateSurfaceData_3_1 =
    "CREATE TABLE v_3_1_surface_data ( "
    "id integer NOT NULL, "
    "driver_id varchar(128) NOT NULL, "
    "driver_version varchar(32) NOT NULL, "
    "mapper_id varchar(128) NOT NULL, "
    "data text NOT NULL, "
    "CONSTRAINT Pk_surface_data PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_surface_data UNIQUE ( driver_id, mapper_id ) )";

}  // namespace step_3_1
