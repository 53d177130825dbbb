// Table forms that more than one schema step writes. SQLite keeps a table's
// CREATE text in sqlite_master as written, so steps that write one form must
// write the same bytes: the text lives here once. Where the steps create a
// form under their own temporary names, a macro holds the text after
// "CREATE TABLE <name> ( " and each step names its table.
#pragma once

// ---- mixer_settings, schema 2.18 to 3.2 -------------------------------------
// The 2.18 columns before the locks 3.2 adds, and the rest; 3.1 ends the
// columns with save_thread_resolution. Foreign keys each begin with ", ".
#define KO_MIXER_SETTINGS_2_18_HEAD                                              \
  "bus_mode integer NOT NULL, "                                                  \
  "mixer_channel_count integer NOT NULL, "                                       \
  "delay_group_scheme integer NOT NULL, "                                        \
  "use_plgs_delay_comp boolean NOT NULL, "                                       \
  "lock_plug boolean NOT NULL, "                                                 \
  "lock_route boolean NOT NULL, "                                                \
  "lock_surface boolean NOT NULL, "                                              \
  "lock_password boolean NOT NULL, "
// Placed between KO_MIXER_SETTINGS_2_18_HEAD and KO_MIXER_SETTINGS_2_18_TAIL, it gives the column
// order lock_password, these three locks, then load_session_opt. Each piece ends with ", ", so
// adjacent string literals join into a valid column list with no separator added between pieces.
#define KO_MIXER_SETTINGS_3_2_LOCKS                                              \
  "lock_snapshots boolean NOT NULL, "                                            \
  "lock_remote boolean NOT NULL, "                                               \
  "lock_inventory boolean NOT NULL, "
// This is the only 2.18 piece with no trailing comma: it stops at cue_alt_track_index, so whatever
// follows it, KO_MIXER_SETTINGS_3_1_LAST or the foreign keys, must begin with ", ". In
// kCreateMixerSettings_3_1 the tail is followed by 3_1_LAST, which yields "cue_alt_track_index
// integer NOT NULL, save_thread_resolution integer NOT NULL".
#define KO_MIXER_SETTINGS_2_18_TAIL                                              \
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
// The separator comes first here rather than last, to match the tail's missing comma. Leaving this
// piece out ends the column list at cue_alt_track_index.
#define KO_MIXER_SETTINGS_3_1_LAST ", save_thread_resolution integer NOT NULL"
// Both arguments must be string literals, because the result is built by literal concatenation.
// For example, KO_MIXER_SETTINGS_FK("sample_rate", "sample_rates") gives ", FOREIGN KEY (
// sample_rate ) REFERENCES sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE". The spacing,
// with no space before "( id )", is part of the stored text and must not change.
#define KO_MIXER_SETTINGS_FK(col, table)                                         \
  ", FOREIGN KEY ( " col " ) REFERENCES " table "( id ) ON DELETE CASCADE ON UPDATE CASCADE"
// There are fifteen keys, in an order that differs from the column order: sample_rate is second
// and cue_alt_track_type is last. Reordering them would store different bytes in sqlite_master.
// Both sample_rate and user_sample_rate reference sample_rates. The closing parenthesis is not
// included here; kCreateMixerSettings_3_1 appends " )" after these keys.
#define KO_MIXER_SETTINGS_FOREIGN_KEYS                                           \
  KO_MIXER_SETTINGS_FK("delay_group_scheme", "mixer_settings_delay_group_scheme") \
  KO_MIXER_SETTINGS_FK("sample_rate", "sample_rates")                            \
  KO_MIXER_SETTINGS_FK("bus_mode", "mixer_settings_bus_modes")                   \
  KO_MIXER_SETTINGS_FK("aux_busses_count", "mixer_settings_aux_busses")          \
  KO_MIXER_SETTINGS_FK("mtx_busses_count", "mixer_settings_mtx_busses")          \
  KO_MIXER_SETTINGS_FK("mixer_channel_count", "mixer_settings_channels")         \
  KO_MIXER_SETTINGS_FK("recovery_type", "recovery_type")                         \
  KO_MIXER_SETTINGS_FK("load_session_opt", "mixer_settings_load_session_opt")    \
  KO_MIXER_SETTINGS_FK("autosave_type", "autosave_types")                        \
  KO_MIXER_SETTINGS_FK("user_sample_rate", "sample_rates")                       \
  KO_MIXER_SETTINGS_FK("solo_mode", "solo_modes")                                \
  KO_MIXER_SETTINGS_FK("sample_rate_preference", "sr_preference")                \
  KO_MIXER_SETTINGS_FK("mute_mode", "mute_modes")                                \
  KO_MIXER_SETTINGS_FK("cue_alt_mode", "cue_alternate_modes")                    \
  KO_MIXER_SETTINGS_FK("cue_alt_track_type", "cluster_type")

// ---- mixer_settings, schema 3.14 to 3.18 ------------------------------------
// The columns up to lock_snapshots (the 2.18 ones first), and from
// lock_inventory to the end of the statement; 3.19 drops lock_remote, which
// stands between them.
#define KO_MIXER_SETTINGS_3_14_HEAD                                              \
  KO_MIXER_SETTINGS_2_18_HEAD "lock_snapshots boolean NOT NULL, "
// Concatenating KO_MIXER_SETTINGS_3_14_HEAD, this piece and KO_MIXER_SETTINGS_3_14_REST gives the
// column list with lock_remote. HEAD followed directly by REST gives the list without it, since
// HEAD already ends at lock_snapshots.
#define KO_MIXER_SETTINGS_3_14_LOCK_REMOTE "lock_remote boolean NOT NULL, "
// Unlike the 2.18 pieces, this one closes the statement with " )" and writes its keys inline with
// ON DELETE RESTRICT instead of CASCADE, so a step supplies only the "CREATE TABLE <name> ( "
// prefix. It has no sample_rate or processing_buffer_size column and no key on sample_rate, which
// leaves fourteen keys. It adds native_buffer_size, tss_buffer_mode and driver_buffer_mode, and
// places sample_rate_preference and user_sample_rate just before them.
#define KO_MIXER_SETTINGS_3_14_REST                                              \
  "lock_inventory boolean NOT NULL, "                                            \
  "load_session_opt integer NOT NULL, "                                          \
  "load_fullscreen boolean NOT NULL, "                                           \
  "load_separate boolean NOT NULL, "                                             \
  "sample_rate_preference integer NOT NULL, "                                    \
  "user_sample_rate integer NOT NULL, "                                          \
  "native_buffer_size integer NOT NULL, "                                        \
  "tss_buffer_mode integer NOT NULL, "                                           \
  "driver_buffer_mode integer NOT NULL, "                                        \
  "recovery_type integer NOT NULL, "                                             \
  "aux_busses_count integer NOT NULL, "                                          \
  "autosave_interval integer NOT NULL, "                                         \
  "mtx_busses_count integer NOT NULL, "                                          \
  "autosave_type integer NOT NULL, "                                             \
  "gantry_channels integer NOT NULL, "                                           \
  "daw_channels integer NOT NULL, "                                              \
  "solo_mode integer NOT NULL, "                                                 \
  "mute_mode integer NOT NULL, "                                                 \
  "cue_alt_mode integer NOT NULL, "                                              \
  "cue_alt_track_type integer NOT NULL, "                                        \
  "cue_alt_track_index integer NOT NULL, "                                       \
  "save_thread_resolution integer NOT NULL, "                                    \
  "FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, " \
  "FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE )"

// ---- snapshot, schema 3.4 to 3.12 -------------------------------------------
// The columns, and the constraints that end the statement; 3.13 adds
// sync_tempo between them.
#define KO_SNAPSHOT_3_4_COLUMNS                                                  \
  "id integer NOT NULL PRIMARY KEY, "                                            \
  "ext_id integer DEFAULT null, "                                                \
  "number integer NOT NULL, "                                                    \
  "name text, "                                                                  \
  "note text, "                                                                  \
  "info text, "                                                                  \
  "tempo double NOT NULL DEFAULT 120, "
// This piece closes the statement. KO_SNAPSHOT_3_4_COLUMNS ends at tempo with ", ", so a step puts
// any extra column between the two pieces. The CHECK admits null, or 0 to 2047 inclusive, for
// ext_id. The UNIQUE constraint on ext_id still lets several rows hold null, because SQLite treats
// nulls as distinct.
#define KO_SNAPSHOT_3_4_CONSTRAINTS                                              \
  "CONSTRAINT Idx_snapshot_number UNIQUE ( number ), "                           \
  "CONSTRAINT Idx_snapshot_ext_id UNIQUE ( ext_id ), "                           \
  "CHECK ( ext_id is null or (ext_id >= 0 and ext_id <= 2047) ) )"

// ---- chainer, schema 3.12 to 3.17 -------------------------------------------
// The columns, and the key on object that ends the statement; 3.18 adds
// tss_processing_group between them and a key on it after.
#define KO_CHAINER_3_12_COLUMNS                                                  \
  "obj_id integer NOT NULL, "                                                    \
  "num_inputs integer NOT NULL DEFAULT -1, "                                     \
  "num_outputs integer NOT NULL DEFAULT -1, "                                    \
  "input_stem_format integer NOT NULL DEFAULT 0, "                               \
  "output_stem_format integer NOT NULL DEFAULT 0, "
// Unlike the snapshot constraints, this piece has no closing parenthesis, so the step appends " )"
// itself, or first ", " and a further key. The UNIQUE constraint on obj_id allows one chainer row
// per object. Deleting an object removes its chainer row only while foreign key enforcement is on.
#define KO_CHAINER_3_12_OBJECT_KEYS                                              \
  "CONSTRAINT Idx_chainer_object UNIQUE ( obj_id ), "                            \
  "FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE"

namespace table_forms {

// mixer_settings in its 3.1 form: step 3.1 builds it going up, step 3.2 going
// down.
constexpr const char* kCreateMixerSettings_3_1 =
    "CREATE TABLE v_3_1_mixer_settings ( " KO_MIXER_SETTINGS_2_18_HEAD KO_MIXER_SETTINGS_2_18_TAIL
    KO_MIXER_SETTINGS_3_1_LAST KO_MIXER_SETTINGS_FOREIGN_KEYS " )";

// The fifteen mixer_settings indexes of schema 2.18 to 3.2, in the order the
// session has always created them.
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

// Tables of schema 3.1 that a later step drops: step 3.1 adds them, the later
// step's downgrade brings them back (scope_hot_plugins: 3.2;
// snapshot_floating_window: 3.4).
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
// This statement has no IF NOT EXISTS, unlike kIndexSnapshotPluginSnapshotAndPlug, so SQLite fails
// it when the index already exists. It belongs after kCreateScopeHotPlugins, which creates the
// table fresh.
constexpr const char* kIndexScopeHotPlugins =
    "CREATE INDEX idx_scope_hot_plugins ON scope_hot_plugins ( snapshot_id )";

// Both keys cascade, so while foreign keys are enforced, deleting a plug or a snapshot deletes its
// window rows. posx and posy default to -1, but always_on_top has no default and must be given on
// every insert. The constraint name is kept as written so the stored text matches.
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

// The snapshot_plugin index step 3.16 adds; step 3.20 creates it again on
// the table it rebuilds.
constexpr const char* kIndexSnapshotPluginSnapshotAndPlug =
    "CREATE INDEX IF NOT EXISTS Idx_snapshot_plugin_snapshot_and_plug ON snapshot_plugin ( "
    "snapshot_id, plug_id );";

}  // namespace table_forms
