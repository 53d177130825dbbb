// Table forms of schema 2.18 and 3.1 that step 3.1 rebuilds or adds; those
// later steps write as well come from table_forms.h. Temporary names follow
// the version being produced (v_3_1_ up, v_2_18_ down).
#pragma once

#include "engine/steps/table_forms.h"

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

// Compared with the 3.1 form, this form has no num_outputs and no stem-format columns, and
// num_inputs has no default, so any insert into it must supply num_inputs itself.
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
// Ends with the closing parenthesis of CREATE TABLE, so it must come last. Both device forms use
// it, so the keys and foreign keys are the same on each side of the rebuild.
#define KO_DEVICE_CONSTRAINTS                                                    \
  "CONSTRAINT Pk_device PRIMARY KEY ( id ), "                                    \
  "CONSTRAINT Idx_device_gender_assign UNIQUE ( device_gender, assign, mac ), "  \
  "CONSTRAINT Idx_device_mac UNIQUE ( device_gender, mac ), "                    \
  "FOREIGN KEY ( device_gender ) REFERENCES device_gender( id ) "                \
  "ON DELETE CASCADE ON UPDATE CASCADE, "                                        \
  "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) "                           \
  "ON DELETE CASCADE ON UPDATE CASCADE )"

// Adjacent string literals join at compile time. KO_DEVICE_2_18_COLUMNS ends in ", ", so the five
// ownership columns follow straight after it, and then the shared constraints.
constexpr const char* kCreateDevice_3_1 =
    "CREATE TABLE v_3_1_device ( " KO_DEVICE_2_18_COLUMNS
    "is_exclusive boolean NOT NULL, "
    "owner_uuid text NOT NULL, "
    "ownership_state integer NOT NULL, "
    "is_orphan boolean NOT NULL, "
    "is_share_preamp boolean NOT NULL, " KO_DEVICE_CONSTRAINTS;

// The trailing ", " of the column macro lets the constraint list follow directly, which gives a
// complete statement.
constexpr const char* kCreateDevice_2_18 =
    "CREATE TABLE v_2_18_device ( " KO_DEVICE_2_18_COLUMNS KO_DEVICE_CONSTRAINTS;

#undef KO_DEVICE_2_18_COLUMNS
#undef KO_DEVICE_CONSTRAINTS

// The eleven columns both forms share, in table order.
#define KO_DEVICE_COMMON                                                          \
  "id, device_gender, mac, io_bank, assign, version, description, "              \
  "in_channel_count, out_channel_count, max_in_channel_count, max_out_channel_count"

// The five new columns get the same constants for every existing row, in the order listed:
// is_exclusive 1, ownership_state 0, is_orphan 0, is_share_preamp 1, and a constant owner_uuid.
constexpr const char* kCopyDeviceUp =
    "INSERT INTO v_3_1_device ( " KO_DEVICE_COMMON
    ", is_exclusive, owner_uuid, ownership_state, is_orphan, is_share_preamp ) "
    "SELECT " KO_DEVICE_COMMON ", 1, '', 0, 0, 1 FROM device";
// Only the eleven shared columns are copied, so the five 3.1 ownership columns and their values
// are lost on the way down.
constexpr const char* kCopyDeviceDown =
    "INSERT INTO v_2_18_device ( " KO_DEVICE_COMMON " ) SELECT " KO_DEVICE_COMMON
    " FROM device";
#undef KO_DEVICE_COMMON

// --- mixer_settings --------------------------------------------------------
// The 3.1 form is also step 3.2's way down (table_forms.h).
using table_forms::kCreateMixerSettings_3_1;
// The column and foreign-key fragments come from table_forms.h; only the table name and the
// closing parenthesis are added here.
constexpr const char* kCreateMixerSettings_2_18 =
    "CREATE TABLE v_2_18_mixer_settings ( " KO_MIXER_SETTINGS_2_18_HEAD KO_MIXER_SETTINGS_2_18_TAIL
    KO_MIXER_SETTINGS_FOREIGN_KEYS " )";

// These are the 27 columns both mixer_settings forms share. The list is used on both sides of each
// INSERT ... SELECT, so source and target columns pair by position.
#define KO_MS_COMMON                                                             \
  "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, "     \
  "lock_plug, lock_route, lock_surface, lock_password, load_session_opt, "       \
  "load_fullscreen, load_separate, sample_rate, processing_buffer_size, "        \
  "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, "       \
  "autosave_type, gantry_channels, daw_channels, user_sample_rate, solo_mode, "  \
  "mute_mode, sample_rate_preference, cue_alt_mode, cue_alt_track_type, "        \
  "cue_alt_track_index"
// save_thread_resolution, the one column added in 3.1, is set to 500 for every copied row.
constexpr const char* kCopyMixerSettingsUp =
    "INSERT INTO v_3_1_mixer_settings ( " KO_MS_COMMON ", save_thread_resolution ) "
    "SELECT " KO_MS_COMMON ", 500 FROM mixer_settings";
// save_thread_resolution is left out, so its value is dropped on the way down.
constexpr const char* kCopyMixerSettingsDown =
    "INSERT INTO v_2_18_mixer_settings ( " KO_MS_COMMON " ) SELECT " KO_MS_COMMON
    " FROM mixer_settings";
#undef KO_MS_COMMON

using table_forms::kMixerSettingsIndexes;

// --- tables new in 3.1 -----------------------------------------------------
using table_forms::kCreateSnapshotFloatingWindow;

// Expands to twelve column declarations, hp_1 to hp_12, each written as name, suffix, space and
// decl. For example KO_HP12("_plug_id", "integer NOT NULL") gives "hp_1_plug_id integer NOT NULL,
// ... hp_12_plug_id integer NOT NULL" with no trailing comma, so callers add the ", " themselves.
#define KO_HP12(suffix, decl)                                                    \
  "hp_1" suffix " " decl ", hp_2" suffix " " decl ", hp_3" suffix " " decl        \
  ", hp_4" suffix " " decl ", hp_5" suffix " " decl ", hp_6" suffix " " decl      \
  ", hp_7" suffix " " decl ", hp_8" suffix " " decl ", hp_9" suffix " " decl      \
  ", hp_10" suffix " " decl ", hp_11" suffix " " decl ", hp_12" suffix " " decl

// Each row belongs to a snapshot and is deleted or re-keyed along with it through the cascading
// foreign key.
constexpr const char* kCreateSnapshotHotPlugins =
    "CREATE TABLE snapshot_hot_plugins ( "
    "id integer NOT NULL, "
    "snapshot_id integer NOT NULL, " KO_HP12("_plug_id", "integer NOT NULL") ", "
    "CONSTRAINT Pk_snapshot_hot_plugins PRIMARY KEY ( id ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Indexes snapshot_id so that rows can be looked up by snapshot.
constexpr const char* kIndexSnapshotHotPlugins =
    "CREATE INDEX idx_snapshot_hot_plugins ON snapshot_hot_plugins ( snapshot_id )";

using table_forms::kCreateScopeHotPlugins;
using table_forms::kIndexScopeHotPlugins;

// Has no foreign key. Its twelve hp_N flags default to 0 when an insert leaves them out.
constexpr const char* kCreateRecallSafeHotPlugins =
    "CREATE TABLE recall_safe_hot_plugins ( "
    "id integer NOT NULL, " KO_HP12("", "boolean NOT NULL DEFAULT 0") ", "
    "CONSTRAINT Pk_recall_safe_hot_plugins PRIMARY KEY ( id ) )";
#undef KO_HP12

// The UNIQUE constraint on chainer_id allows at most one preset row per chainer. A row goes away
// when its chainer is deleted and follows the chainer when its id changes.
constexpr const char* kCreateTalkBackSpecificData =
    "CREATE TABLE talk_back_specific_data ( "
    "chainer_id integer NOT NULL, "
    "preset text NOT NULL, "
    "CONSTRAINT Idx_talk_back_specific_data UNIQUE ( chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Has the same shape and rules as talk_back_specific_data, with one preset per chainer.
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
