// Schema 1.3 <-> 2.12, the only steps between the two majors.
//
// Upgrade:   info, mixer_settings, snapshot and plug take their 2.12 form;
//            mute and cue-alternate modes, the recall-safe and scope tables,
//            internal routes, recalled_snapshot, config_info and the
//            IO-module chunk tables are added.
// Downgrade: the reverse, except that cue_alternate_modes, recalled_snapshot
//            and internal_routes stay behind.
//
// Tables are rebuilt by renaming the old one, creating the new one under the
// old name, copying and dropping the renamed one; the connection's legacy
// rename keeps other tables' references pointing at the name.
#include "legacy/steps/steps_1_3_and_2_12.h"

#include <cstdint>

#include "common/sql_utils.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"
#include "legacy/steps/chainers_of_cluster_type.h"
#include "legacy/steps/iom_chunk_steps.h"
#include "legacy/steps/routes_redesign.h"
#include "legacy/steps/upgrade_2_0_to_2_12.h"

namespace gimbal {

namespace {

using mixer_session::exec_statement;

// ---- Table forms ------------------------------------------------------------

const char kCreateInfo_2_12[] =
    "CREATE TABLE info ( id integer NOT NULL, application_type text NOT NULL DEFAULT '', "
    "schema_version_major integer NOT NULL, schema_version_minor integer NOT NULL, "
    "session_notes text DEFAULT '', CONSTRAINT Pk_info_0 PRIMARY KEY ( id ) )";

// The foreign keys both forms of mixer_settings share, after the first.
#define KO_MIXER_SETTINGS_COMMON_KEYS                                                             \
  "FOREIGN KEY ( sample_rate ) REFERENCES sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, " \
  "FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE CASCADE ON UPDATE CASCADE"

// 2.12 form: delay_comp gives way to delay_group_scheme and use_plgs_delay_comp, and mute_mode and
// the three cue-alternate columns are added. Its keys name mixer_settings_delay_group_scheme,
// mute_modes and cue_alternate_modes, which the upgrade renames or creates before building this
// table.
const char kCreateMixerSettings_2_12[] =
    "CREATE TABLE mixer_settings ( bus_mode integer NOT NULL, mixer_channel_count integer NOT NULL, "
    "delay_group_scheme integer NOT NULL, use_plgs_delay_comp boolean NOT NULL, "
    "lock_plug boolean NOT NULL, lock_route boolean NOT NULL, lock_surface boolean NOT NULL, "
    "lock_password boolean NOT NULL, load_session_opt integer NOT NULL, "
    "load_fullscreen boolean NOT NULL, load_separate boolean NOT NULL, "
    "sample_rate integer NOT NULL, processing_buffer_size integer NOT NULL, "
    "recovery_type integer NOT NULL, aux_busses_count integer NOT NULL, "
    "autosave_interval integer NOT NULL, mtx_busses_count integer NOT NULL, "
    "autosave_type integer NOT NULL, gantry_channels integer NOT NULL, "
    "daw_channels integer NOT NULL, user_sample_rate integer NOT NULL, "
    "solo_mode integer NOT NULL, mute_mode integer NOT NULL, "
    "sample_rate_preference integer NOT NULL, cue_alt_mode integer NOT NULL, "
    "cue_alt_track_type integer NOT NULL, cue_alt_track_index integer NOT NULL, "
    "FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) "
    "ON DELETE CASCADE ON UPDATE CASCADE, " KO_MIXER_SETTINGS_COMMON_KEYS ", "
    "FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// 1.3 form without the 2.12 columns. Its first key names mixer_settings_delay_comp, the table name
// the downgrade restores before creating this table.
const char kCreateMixerSettings_1_3[] =
    "CREATE TABLE mixer_settings ( bus_mode integer NOT NULL, mixer_channel_count integer NOT NULL, "
    "delay_comp integer NOT NULL, "
    "lock_plug boolean NOT NULL, lock_route boolean NOT NULL, lock_surface boolean NOT NULL, "
    "lock_password boolean NOT NULL, load_session_opt integer NOT NULL, "
    "load_fullscreen boolean NOT NULL, load_separate boolean NOT NULL, "
    "sample_rate integer NOT NULL, processing_buffer_size integer NOT NULL, "
    "recovery_type integer NOT NULL, aux_busses_count integer NOT NULL, "
    "autosave_interval integer NOT NULL, mtx_busses_count integer NOT NULL, "
    "autosave_type integer NOT NULL, gantry_channels integer NOT NULL, "
    "daw_channels integer NOT NULL, user_sample_rate integer NOT NULL, "
    "solo_mode integer NOT NULL, sample_rate_preference integer NOT NULL, "
    "FOREIGN KEY ( delay_comp ) REFERENCES mixer_settings_delay_comp( id ) "
    "ON DELETE CASCADE ON UPDATE CASCADE, " KO_MIXER_SETTINGS_COMMON_KEYS " )";

#undef KO_MIXER_SETTINGS_COMMON_KEYS

// In the 2.12 form tempo replaces scope_id. kCopySnapshot does not name tempo, so every copied
// snapshot gets 120.0.
const char kCreateSnapshot_2_12[] =
    "CREATE TABLE snapshot ( id integer NOT NULL, number integer NOT NULL, name text, note text, "
    "info text, tempo double NOT NULL DEFAULT 120.0, "
    "CONSTRAINT Pk_scenes PRIMARY KEY ( id ), CONSTRAINT Idx_snapshot_number UNIQUE ( number ) )";
// In the 1.3 form scope_id is nullable, and it comes out NULL for every copied row because
// kCopySnapshot does not name it.
const char kCreateSnapshot_1_3[] =
    "CREATE TABLE snapshot ( id integer NOT NULL, number integer NOT NULL, name text, note text, "
    "info text, scope_id integer, "
    "CONSTRAINT Pk_scenes PRIMARY KEY ( id ), CONSTRAINT Idx_snapshot_number UNIQUE ( number ), "
    "FOREIGN KEY ( scope_id ) REFERENCES recall_safe_fields( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Both directions copy the columns the two forms share.
const char kCopySnapshot[] =
    "INSERT INTO snapshot (id, number , name, note, info) "
    "SELECT id, number , name, note , info FROM snapshot_old";

// plug_role defaults to 0. ignore_latency has no default, so the upgrade's copy has to supply it.
const char kCreatePlug_2_12[] =
    "CREATE TABLE plug ( "
    "id integer NOT NULL, chainer_id integer NOT NULL, slot integer NOT NULL, "
    "plugin_name text NOT NULL, plugin_id integer NOT NULL, disabled boolean NOT NULL, "
    "recall_safe boolean NOT NULL, side_chain boolean NOT NULL, "
    "hot_plugin integer NOT NULL DEFAULT -1, vendor_name text DEFAULT '', "
    "plug_role integer NOT NULL DEFAULT 0, ignore_latency boolean NOT NULL, "
    "CONSTRAINT Pk_plug PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// 1.3 keeps side_chain before recall_safe.
const char kCreatePlug_1_3[] =
    "CREATE TABLE plug ( "
    "id integer NOT NULL, chainer_id integer NOT NULL, slot integer NOT NULL, "
    "plugin_name text NOT NULL, plugin_id integer NOT NULL, disabled boolean NOT NULL, "
    "side_chain boolean NOT NULL, recall_safe boolean NOT NULL, "
    "hot_plugin integer NOT NULL DEFAULT -1, vendor_name text DEFAULT '', "
    "CONSTRAINT Pk_plug PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Created after each rebuild: the index of the renamed table is dropped along with it, and
// recreating it earlier would clash with that table's idx_plug.
const char kIndexPlug[] = "CREATE INDEX idx_plug ON plug ( chainer_id )";

// The five recall-safe and scope tables both directions recreate empty with
// a single id column.
struct OneColumnTable {
  // Removes the table in its current form; it has no IF EXISTS.
  const char* drop;
  // Creates the table again with only the id primary key.
  const char* create;
};
// The drops carry no IF EXISTS, so all five tables are expected to exist whichever direction runs.
const OneColumnTable kOneColumnTables[] = {
    {"DROP TABLE channel_recall_safe",
     "CREATE TABLE channel_recall_safe ( id integer NOT NULL, "
     "CONSTRAINT Pk_channel_recall_safe PRIMARY KEY ( id ) )"},
    {"DROP TABLE plug_scope",
     "CREATE TABLE plug_scope ( id integer NOT NULL, CONSTRAINT Pk_plug_scope PRIMARY KEY ( id ) )"},
    {"DROP TABLE chainer_scope",
     "CREATE TABLE chainer_scope ( id integer NOT NULL, "
     "CONSTRAINT Pk_chainer_scope PRIMARY KEY ( id ) )"},
    {"DROP TABLE recall_safe_fields",
     "CREATE TABLE recall_safe_fields ( id integer NOT NULL, "
     "CONSTRAINT Pk_recall_safe_preset_1 PRIMARY KEY ( id ) )"},
    {"DROP TABLE recall_safe_presets",
     "CREATE TABLE recall_safe_presets ( id integer NOT NULL, "
     "CONSTRAINT Pk_recall_safe_presets PRIMARY KEY ( id ) )"},
};

// Drops and recreates the tables in array order. No rows are carried over in either direction.
void RecreateOneColumnTables(sqlite3* db) {
  for (const OneColumnTable& t : kOneColumnTables) {
    exec_statement(db, t.drop);
    exec_statement(db, t.create);
  }
}

// Created by the upgrade together with the recall-safe chainer-param, recall-safe routing and
// scope-routing tables. The downgrade drops all four.
const char kCreateScopeChainerParam[] =
    "CREATE TABLE scope_chainer_param ( id integer, snapshot_id integer NOT NULL, "
    "track_type integer NOT NULL, track_type_index integer NOT NULL, "
    "section_type integer NOT NULL, section_index integer NOT NULL, "
    "channel_index integer NOT NULL, control_id integer NOT NULL, "
    "FOREIGN KEY ( track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// ---- Upgrade 1.3 -> 2.12 ----------------------------------------------------

const char kCopyInfo[] =
    "INSERT INTO info (id, application_type, schema_version_major, schema_version_minor, "
    "session_notes) SELECT id, application_type, schema_version_major, schema_version_minor, "
    "session_notes from info_old";

const char kCreateMuteModes[] =
    "CREATE TABLE mute_modes ( id integer NOT NULL, name text NOT NULL, "
    "CONSTRAINT Pk_mute_modes PRIMARY KEY ( id ) )";
// Id -1 is the value kCopyMixerSettingsUp writes into every row's mute_mode, so it must be seeded
// before mixer_settings is rebuilt.
const char* const kSeedMuteModes[] = {
    "INSERT INTO mute_modes (id, name) VALUES (-1, 'N/A')",
    "INSERT INTO mute_modes (id, name) VALUES (0, 'TrackFader')",
    "INSERT INTO mute_modes (id, name) VALUES (1, 'AllRoute')",
};

const char kCreateCueAlternateModes[] =
    "CREATE TABLE cue_alternate_modes ( id integer NOT NULL, name text NOT NULL, "
    "CONSTRAINT Pk_cue_alternate_modes PRIMARY KEY ( id ) )";
// The id is bound into :id through exec_with_int, while the name is fixed in each statement.
struct CueAlternateMode {
  int32_t id;
  const char* insert;
};
const CueAlternateMode kCueAlternateModes[] = {
    {0, "INSERT INTO cue_alternate_modes ( id, name) VALUES ( :id, 'Input' )"},
    {1, "INSERT INTO cue_alternate_modes ( id, name) VALUES ( :id, 'PreFader' )"},
    {2, "INSERT INTO cue_alternate_modes ( id, name) VALUES ( :id, 'PostFader' )"},
    {3, "INSERT INTO cue_alternate_modes ( id, name) VALUES ( :id, 'PostPan' )"},
};

// The downgrade removes id 2 again.
const char kAddSoloInPlacePartial[] =
    "INSERT INTO solo_modes (id, name) VALUES (2, 'Solo In Place Partial');";

// New columns start at fixed values; the delay-group scheme is set from the
// old delay compensation right after.
const char kCopyMixerSettingsUp[] =
    "INSERT INTO mixer_settings (bus_mode, mixer_channel_count, delay_group_scheme, "
    "use_plgs_delay_comp, lock_plug, lock_route, lock_surface, lock_password, load_session_opt, "
    "load_fullscreen, load_separate, sample_rate, processing_buffer_size, recovery_type, "
    "aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, gantry_channels, "
    "daw_channels, user_sample_rate, solo_mode, mute_mode, sample_rate_preference, cue_alt_mode, "
    "cue_alt_track_type, cue_alt_track_index) "
    "SELECT bus_mode, mixer_channel_count, 0, 'false', lock_plug, lock_route, lock_surface, "
    "lock_password, load_session_opt, load_fullscreen, load_separate, sample_rate, "
    "processing_buffer_size, recovery_type, aux_busses_count, autosave_interval, "
    "mtx_busses_count, autosave_type, gantry_channels, daw_channels, user_sample_rate, "
    "solo_mode, -1, sample_rate_preference, 0, 4, 0 FROM mixer_settings_old";
// Read after the copy into the new table but before mixer_settings_old is dropped.
const char kReadDelayComp[] = "SELECT delay_comp FROM mixer_settings_old";
// Has no WHERE, so it sets every mixer_settings row.
const char kSetDelayGroupScheme[] =
    "UPDATE mixer_settings SET delay_group_scheme = :new_delay_group_scheme";
// 'None' (-1) has no place among the delay-group schemes; it becomes 1.
constexpr int32_t kDelayCompNone = -1;
// For example, delay_comp -1 gives scheme 1, while delay_comp 0 or 2 is kept as it is. The scheme
// table still holds the old delay_comp ids after its rename, so kept values remain valid keys.
constexpr int32_t kDelayGroupSchemeForNone = 1;

// Every plug gets ignore_latency 'false'. recall_safe and side_chain are matched by name, so their
// values survive the swapped column positions.
const char kCopyPlugUp[] =
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, ignore_latency) "
    "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, side_chain, "
    "hot_plugin, vendor_name, 'false' FROM plug_old";

// A 1.3 session written by the downgrade still holds these 2.12 tables; they
// are recreated like in any other 1.3 session rather than failing the step.
const char kDropLeftoverCueAlternateModes[] = "DROP TABLE IF EXISTS cue_alternate_modes";
const char kDropLeftoverRecalledSnapshot[] = "DROP TABLE IF EXISTS recalled_snapshot";
const char kDropLeftoverInternalRoutes[] = "DROP TABLE IF EXISTS internal_routes";

}  // namespace

// Runs every upgrade change that does not touch routes. It must come before
// move_routes_to_internal_routes, because it drops any leftover internal_routes that the move then
// creates again.
void upgrade_1_3_before_routes(ConversionContext& cx) {
  sqlite3* db = cx.db();
  // info: columns beyond the five of 2.12 go.
  exec_statement(db, "ALTER TABLE info RENAME TO info_old");
  exec_statement(db, kCreateInfo_2_12);
  exec_statement(db, kCopyInfo);
  exec_statement(db, "DROP TABLE info_old");

  exec_statement(db, kCreateMuteModes);
  for (const char* sql : kSeedMuteModes) exec_statement(db, sql);

  // Dropping first means a session that already holds the table is seeded fresh instead of
  // clashing on CREATE.
  exec_statement(db, kDropLeftoverCueAlternateModes);
  exec_statement(db, kCreateCueAlternateModes);
  for (const CueAlternateMode& m : kCueAlternateModes) exec_with_int(db, m.insert, m.id);

  exec_statement(db, kAddSoloInPlacePartial);
  // Renamed before the new mixer_settings is created, so the delay_group_scheme key names an
  // existing table. Row ids are unchanged.
  exec_statement(db, "ALTER TABLE mixer_settings_delay_comp RENAME TO mixer_settings_delay_group_scheme");

  exec_statement(db, "ALTER TABLE mixer_settings RENAME TO mixer_settings_old");
  exec_statement(db, kCreateMixerSettings_2_12);
  exec_statement(db, kCopyMixerSettingsUp);
  // For example, a stored -1 (None) becomes scheme 1, and any other value passes through
  // unchanged.
  int delay_comp = kDelayCompNone;
  mixer_session::select_int(db, kReadDelayComp, &delay_comp);
  exec_with_int(db, kSetDelayGroupScheme,
                delay_comp == kDelayCompNone ? kDelayGroupSchemeForNone : delay_comp);
  exec_statement(db, "DROP TABLE mixer_settings_old");
  // Row -1 is removed only after every mixer_settings row has been moved off it; the downgrade
  // adds it back.
  exec_statement(db, "DELETE FROM mixer_settings_delay_group_scheme WHERE id = -1");

  // Same rebuild as info: rename, create under the old name, copy the shared columns, drop.
  exec_statement(db, "ALTER TABLE snapshot RENAME TO snapshot_old");
  exec_statement(db, kCreateSnapshot_2_12);
  exec_statement(db, kCopySnapshot);
  exec_statement(db, "DROP TABLE snapshot_old");

  // The scope tables must be empty before snapshot loses scope_id, and both directions clear them
  // the same way.
  RecreateOneColumnTables(db);
  // These two and kCreateScopeRouting come from an included header; the downgrade drops them with
  // scope_chainer_param.
  exec_statement(db, kCreateRecallSafeChainerParam);
  exec_statement(db, kCreateRecallSafeRouting);
  exec_statement(db, kCreateScopeChainerParam);
  exec_statement(db, kCreateScopeRouting);

  // Rebuilt last among the tables, then reindexed by kIndexPlug after the old table is gone.
  exec_statement(db, "ALTER TABLE plug RENAME TO plug_old");
  exec_statement(db, kCreatePlug_2_12);
  exec_statement(db, kCopyPlugUp);
  exec_statement(db, "DROP TABLE plug_old");
  exec_statement(db, kIndexPlug);

  // Must stay after every other table change, since the move that follows creates internal_routes
  // again.
  exec_statement(db, kDropLeftoverInternalRoutes);
}

// Adds the tables that follow the routes move. The IO-module chunk conversion runs last.
void upgrade_1_3_after_routes(ConversionContext& cx) {
  sqlite3* db = cx.db();
  // A session that was downgraded earlier still holds recalled_snapshot, so it is dropped before
  // create_recalled_snapshot.
  exec_statement(db, kDropLeftoverRecalledSnapshot);
  create_recalled_snapshot(db);
  create_config_info(db);
  // The 2.10 -> 2.11 step turns last_assigned_iom_chunks into iom_chunks and snapshot_iom as the
  // final action.
  Upgrade_2_10_to_2_11(cx);
}

void Upgrade_1_3_to_2_12(ConversionContext& cx) {
  upgrade_1_3_before_routes(cx);
  // Needs snapshot in its 2.12 form and the chainers present, because it fills snapshot_chainer
  // from every snapshot-chainer pair.
  move_routes_to_internal_routes(cx);
  upgrade_1_3_after_routes(cx);
}

// ---- Downgrade 2.12 -> 1.3 --------------------------------------------------
namespace {

// Every existing info row gets -1 for the new column.
const char kAddRecalledSceneNumber[] =
    "ALTER TABLE info ADD COLUMN recalled_scene_number INTEGER NOT NULL DEFAULT -1";
// A session born at 3.x already holds row -1, as 'Non' (the 3.2 template's
// spelling): the row ends as 'None' either way.
const char kNameDelayCompNone[] =
    "UPDATE mixer_settings_delay_comp SET name = 'None' WHERE id = -1";
// The NOT EXISTS guard makes this a no-op when row -1 is already there. Together with the rename
// above, both kinds of session end with exactly one row -1 named 'None'.
const char kAddDelayCompNone[] =
    "INSERT INTO mixer_settings_delay_comp (id,name) SELECT -1, 'None' "
    "WHERE NOT EXISTS (SELECT 1 FROM mixer_settings_delay_comp WHERE id = -1)";
// delay_group_scheme values go into delay_comp unchanged. mute_mode, use_plgs_delay_comp and the
// cue-alternate columns are not copied.
const char kCopyMixerSettingsDown[] =
    "INSERT INTO mixer_settings (bus_mode, mixer_channel_count, delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, load_session_opt, load_fullscreen, load_separate, "
    "sample_rate, processing_buffer_size, recovery_type, aux_busses_count, autosave_interval, "
    "mtx_busses_count, autosave_type, gantry_channels, daw_channels, user_sample_rate, "
    "solo_mode, sample_rate_preference) "
    "SELECT bus_mode, mixer_channel_count, delay_group_scheme, lock_plug, lock_route, "
    "lock_surface, lock_password, load_session_opt, load_fullscreen, load_separate, "
    "sample_rate, processing_buffer_size, recovery_type, aux_busses_count, autosave_interval, "
    "mtx_busses_count, autosave_type, gantry_channels, daw_channels, user_sample_rate, "
    "solo_mode, sample_rate_preference FROM mixer_settings_old";
// Tables that only the 2.x form holds; the 1.3 form has none of them.
const char* const kDropTablesOf_2_x[] = {
    "DROP TABLE recall_safe_chainer_param",
    "DROP TABLE recall_safe_routing",
    "DROP TABLE scope_chainer_param",
    "DROP TABLE scope_routing",
};
// recall_safe is written 'false' for every plug rather than copied.
const char kCopyPlugDown[] =
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, "
    "hot_plugin, vendor_name, recall_safe) "
    "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, hot_plugin, "
    "vendor_name, 'false' FROM plug_old";
// Must run before the snapshot row with number -2 is deleted, since the subquery finds that
// snapshot by number.
const char kDeleteStatesOfSnapshot_2[] =
    "DELETE FROM snapshot_plugin WHERE snapshot_id IN (SELECT id FROM snapshot WHERE number = -2)";
const char kDeleteClusterType[] = "DELETE FROM cluster_type WHERE id = :id";
constexpr int32_t kClusterTypeUnknownTo_1_3 = 17;
// Uses the literal 17, the same value as kClusterTypeUnknownTo_1_3.
const char kDeleteRoutesOfClusterType17[] =
    "DELETE FROM routes WHERE src_cluster_type = 17 OR dst_cluster_type =17";
}  // namespace

// Runs every downgrade change that must precede restoring the routes, including the snapshot and
// plug rebuilds.
void downgrade_2_12_before_routes(ConversionContext& cx) {
  sqlite3* db = cx.db();
  exec_statement(db, kAddRecalledSceneNumber);
  // Renamed back before the 1.3 mixer_settings is created, so its delay_comp key names an existing
  // table.
  exec_statement(db, "ALTER TABLE mixer_settings_delay_group_scheme RENAME TO mixer_settings_delay_comp");
  exec_statement(db, kNameDelayCompNone);
  exec_statement(db, kAddDelayCompNone);

  exec_statement(db, "ALTER TABLE mixer_settings RENAME TO mixer_settings_old");
  exec_statement(db, kCreateMixerSettings_1_3);
  exec_statement(db, kCopyMixerSettingsDown);
  exec_statement(db, "DROP TABLE mixer_settings_old");

  // Dropped only after mixer_settings has been rebuilt without its mute_mode key.
  exec_statement(db, "DROP TABLE mute_modes");
  // Foreign keys are off: the snapshot's plug-in states go by hand with it
  // (its other rows live in tables this step drops).
  exec_statement(db, kDeleteStatesOfSnapshot_2);
  // Runs after kDeleteStatesOfSnapshot_2, which still needs this row to find the snapshot's id.
  exec_statement(db, "DELETE FROM snapshot WHERE number = -2");
  exec_statement(db, "DELETE FROM solo_modes WHERE id = 2");

  // Cleared before snapshot is rebuilt, since the 1.3 snapshot's scope_id key points at
  // recall_safe_fields.
  RecreateOneColumnTables(db);
  for (const char* sql : kDropTablesOf_2_x) exec_statement(db, sql);

  exec_statement(db, "ALTER TABLE snapshot RENAME TO snapshot_old");
  exec_statement(db, kCreateSnapshot_1_3);
  // The index is created on the empty new table before the copy fills it.
  exec_statement(db, "CREATE INDEX idx_snapshot ON snapshot ( scope_id );");
  exec_statement(db, kCopySnapshot);
  exec_statement(db, "DROP TABLE snapshot_old");

  // Every plug comes out not recall-safe; plug_role and ignore_latency go.
  exec_statement(db, "ALTER TABLE plug RENAME TO plug_old");
  // Rebuilt like the upgrade's plug, with the 1.3 column order.
  exec_statement(db, kCreatePlug_1_3);
  exec_statement(db, kCopyPlugDown);
  exec_statement(db, "DROP TABLE plug_old");
  exec_statement(db, kIndexPlug);
}

// Runs after routes are restored, so the cluster-17 routes that
// restore_routes_from_internal_routes puts back are removed too.
void downgrade_2_12_after_routes(ConversionContext& cx) {
  sqlite3* db = cx.db();
  exec_with_int(db, kDeleteClusterType, kClusterTypeUnknownTo_1_3);
  exec_statement(db, kDeleteRoutesOfClusterType17);
  // A 1.3 session has no chainer of that type.
  delete_chainers_of_cluster_type(db, kClusterTypeUnknownTo_1_3);
  // Dropped here; the upgrade creates it with create_config_info.
  exec_statement(db, "DROP TABLE config_info");
  // The IO-module chunk tables turn back into last_assigned_iom_chunks as the final action.
  restore_last_assigned_iom_chunks(cx);
}

// restore_routes_from_internal_routes runs between the two halves and needs snapshot_chainer and
// the chainers still present; the cluster-type cleanup waits until after it.
void Downgrade_2_12_to_1_3(ConversionContext& cx) {
  downgrade_2_12_before_routes(cx);
  restore_routes_from_internal_routes(cx);
  downgrade_2_12_after_routes(cx);
}

KO_LEGACY_STEP(Upgrade_1_3_to_2_12);
KO_LEGACY_STEP(Downgrade_2_12_to_1_3);

}  // namespace gimbal
