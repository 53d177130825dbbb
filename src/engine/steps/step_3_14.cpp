// Schema step 3.13.0.1 <-> 3.14.0.1
//
// Upgrade:   mixer_settings trades its fixed sample_rate and
//            processing_buffer_size for the server device's buffer modes
//            (tss_buffer_mode from the old size, native and driver modes
//            unset); routes into chainer inputs that do not exist go.
// Downgrade: the old columns come back, processing_buffer_size from the
//            server buffer mode where it names one, sample_rate 48000.
#include "engine/steps/step_3_14.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/steps/step_3_14/buffer_mode_table.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"

namespace {

// kLow is what a downgrade records and kHigh what an upgrade records; GetVersions hands out both.
const SchemaVersion kLow(3, 13, 0, 1);
const SchemaVersion kHigh(3, 14, 0, 1);

// Thrown by ReadBufferSettings whenever mixer_settings has no row, in either direction, before any
// table is created or dropped.
const char kNoMixerSettingsRow[] =
    "CConverter_3_14::Upgrade_3_13_to_3_14() - Unexpected SQL error";

// Used by both directions, and only after the replacement table already holds the copied rows.
const char kDropMixerSettings[] = "DROP TABLE mixer_settings";

// ---- Upgrade 3.13 -> 3.14 ---------------------------------------------------

const char kSelectBufferSettings[] =
    "Select  sample_rate_preference, user_sample_rate, processing_buffer_size From mixer_settings limit 1";

// The form steps 3.14 to 3.18 keep; step 3.19 brings it back going down.
const char kCreateV314MixerSettings[] =
    "CREATE TABLE v_3_14_mixer_settings ( " KO_MIXER_SETTINGS_3_14_HEAD
    KO_MIXER_SETTINGS_3_14_LOCK_REMOTE KO_MIXER_SETTINGS_3_14_REST;

// Native buffer size 0 and both server-side modes -1 (not chosen yet).
const char kCopyIntoV314MixerSettings[] =
    "INSERT INTO v_3_14_mixer_settings ( "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, user_sample_rate, "
    "native_buffer_size, tss_buffer_mode, driver_buffer_mode, recovery_type, aux_busses_count, "
    "autosave_interval, mtx_busses_count, autosave_type, gantry_channels, daw_channels, "
    "solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, cue_alt_track_index, "
    "save_thread_resolution ) "
    "SELECT "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, user_sample_rate, "
    "0, -1, -1, recovery_type, aux_busses_count, "
    "autosave_interval, mtx_busses_count, autosave_type, gantry_channels, daw_channels, "
    "solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, cue_alt_track_index, "
    "save_thread_resolution "
    "FROM mixer_settings";

// Completed with std::to_string of the chosen mode. Having no WHERE clause, it sets every copied
// row, although the mode was chosen from the first row alone.
const char kSetTssBufferMode[] = "UPDATE v_3_14_mixer_settings SET tss_buffer_mode = ";


// Routes into a chainer's input section (cluster types 8 and 0, section and
// assignment type 0) whose channel the destination chainer does not have.
constexpr int kOutputClusterType = 8;
// Cluster type 8 and 0 are both searched as chainer destinations; section type 0 and assignment
// type 0 narrow the match further.
constexpr int kInputClusterType = 0;
constexpr int kInputSectionType = 0;
constexpr int kPlainAssignmentType = 0;

// The four %d take, in order, the two cluster types, the section type and the assignment type;
// Format fills them in before the statement is prepared.
const char kSelectChainerInputRoutes[] =
    "SELECT id, dst_cluster_type, dst_cluster_type_index, dst_channel_index FROM routes "
    "WHERE (dst_cluster_type==%d OR dst_cluster_type==%d) AND (dst_section_type==%d AND dst_asgn_type==%d) ";

// The route's cluster type and its index are used as the object's obj_type and obj_index; only the
// first num_inputs value returned is used.
const char kSelectChainerInputCount[] =
    "SELECT num_inputs FROM chainer WHERE obj_id IN( SELECT id FROM object WHERE obj_type = %d AND obj_index = %d);";

// Section and assignment types are formatted in as %d. The three named parameters are bound by
// position 1 to 3, the order in which they appear in the text. Every route matching all five
// values is removed, so a later duplicate for the same channel deletes nothing.
const char kDeleteRoutesToChannel[] =
    " DELETE FROM routes WHERE dst_cluster_type = :dst_cluster_type "
    "AND dst_cluster_type_index = :dst_cluster_type_index AND dst_section_type = %d "
    "AND dst_channel_index = :dst_channel_index AND dst_asgn_type = %d";

// ---- Downgrade 3.14 -> 3.13 -------------------------------------------------

const char kSelectBufferMode[] =
    "Select sample_rate_preference, user_sample_rate, tss_buffer_mode From mixer_settings limit 1";

// The 3.13 form, in which sample_rate and processing_buffer_size return and the three buffer-mode
// columns are gone. It is built under a temporary name because mixer_settings still exists.
const char kCreateV313MixerSettings[] =
    "CREATE TABLE v_3_13_mixer_settings ( "
    "bus_mode integer NOT NULL, "
    "mixer_channel_count integer NOT NULL, "
    "delay_group_scheme integer NOT NULL, "
    "use_plgs_delay_comp boolean NOT NULL, "
    "lock_plug boolean NOT NULL, "
    "lock_route boolean NOT NULL, "
    "lock_surface boolean NOT NULL, "
    "lock_password boolean NOT NULL, "
    "lock_snapshots boolean NOT NULL, "
    "lock_remote boolean NOT NULL, "
    "lock_inventory boolean NOT NULL, "
    "load_session_opt integer NOT NULL, "
    "load_fullscreen boolean NOT NULL, "
    "load_separate boolean NOT NULL, "
    "sample_rate integer NOT NULL, "
    "processing_buffer_size integer NOT NULL, "
    "recovery_type integer NOT NULL, "
    "aux_busses_count integer NOT NULL, "
    "autosave_interval integer NOT NULL, "
    "mtx_busses_count integer NOT NULL, "
    "autosave_type integer NOT NULL, "
    "gantry_channels integer NOT NULL, "
    "daw_channels integer NOT NULL, "
    "user_sample_rate integer NOT NULL, "
    "solo_mode integer NOT NULL, "
    "sample_rate_preference integer NOT NULL, "
    "mute_mode integer NOT NULL, "
    "cue_alt_mode integer NOT NULL, "
    "cue_alt_track_type integer NOT NULL, "
    "cue_alt_track_index integer NOT NULL, "
    "save_thread_resolution integer NOT NULL, "
    "FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( sample_rate ) REFERENCES sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// These indexes are created on the temporary table before any row is copied; they stay with the
// table when it is renamed to mixer_settings.
const char* const kCreateV313MixerSettingsIndexes[] = {
    "CREATE INDEX idx_mixer_settings_0 ON v_3_13_mixer_settings(bus_mode)",
    "CREATE INDEX idx_mixer_settings_2 ON v_3_13_mixer_settings(delay_group_scheme)",
    "CREATE INDEX idx_mixer_settings_3 ON v_3_13_mixer_settings(load_session_opt)",
    "CREATE INDEX idx_mixer_settings_6 ON v_3_13_mixer_settings(sample_rate)",
    "CREATE INDEX idx_mixer_settings_10 ON v_3_13_mixer_settings(recovery_type)",
    "CREATE INDEX idx_mixer_settings ON v_3_13_mixer_settings(aux_busses_count)",
    "CREATE INDEX idx_mixer_settings_5 ON v_3_13_mixer_settings(mtx_busses_count)",
    "CREATE INDEX idx_mixer_settings_1 ON v_3_13_mixer_settings(mixer_channel_count)",
    "CREATE INDEX idx_mixer_settings_4 ON v_3_13_mixer_settings(autosave_type)",
    "CREATE INDEX idx_mixer_settings_7 ON v_3_13_mixer_settings(user_sample_rate)",
    "CREATE INDEX idx_mixer_settings_8 ON v_3_13_mixer_settings(solo_mode)",
    "CREATE INDEX Idx_mixer_settings_9 ON v_3_13_mixer_settings(sample_rate_preference)",
    "CREATE INDEX idx_mixer_settings_11 ON v_3_13_mixer_settings(mute_mode)",
    "CREATE INDEX idx_mixer_settings_12 ON v_3_13_mixer_settings(cue_alt_mode)",
    "CREATE INDEX idx_mixer_settings_13 ON v_3_13_mixer_settings(cue_alt_track_type)",
};

// Sample rate 48000 and the smallest buffer (40) until the buffer mode says
// otherwise.
const char kCopyIntoV313MixerSettings[] =
    "INSERT INTO v_3_13_mixer_settings ( "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate, processing_buffer_size, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, user_sample_rate, solo_mode, sample_rate_preference, "
    "mute_mode, cue_alt_mode, cue_alt_track_type, cue_alt_track_index, save_thread_resolution ) "
    "SELECT "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, 48000, 40, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, user_sample_rate, solo_mode, sample_rate_preference, "
    "mute_mode, cue_alt_mode, cue_alt_track_type, cue_alt_track_index, save_thread_resolution "
    "FROM mixer_settings";

// Completed with the buffer size. Like the upgrade's update, it has no WHERE clause and touches
// every row.
const char kSetProcessingBufferSize[] =
    "UPDATE v_3_13_mixer_settings SET processing_buffer_size = ";

const char kRenameV313MixerSettings[] = "ALTER TABLE v_3_13_mixer_settings RENAME TO mixer_settings";

// ---- Helpers ----------------------------------------------------------------

struct BufferSettings {
  // The first two fields only feed EffectiveSampleRate and are read the same way in both
  // directions.
  int32_t sample_rate_preference;
  int32_t user_sample_rate;
  int32_t buffer;  // processing_buffer_size going up, tss_buffer_mode going down
};

// The three columns of the first mixer_settings row. The statement is
// released before returning, so the table can be dropped afterwards.
BufferSettings ReadBufferSettings(sqlite3* db, const char* sql) {
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, sql);
  // step_raw is false when no row comes back; throwing here happens before either direction
  // changes any table.
  if (!stmt->step_raw()) throw std::runtime_error(kNoMixerSettingsRow);
  return {stmt->column_int(0), stmt->column_int(1), stmt->column_int(2)};
}

// snprintf cuts off text past 511 characters and keeps the result NUL-terminated.
std::string Format(const char* pattern, int a, int b) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Same as the two-argument form, for the route query's four placeholders.
std::string Format(const char* pattern, int a, int b, int c, int d) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, a, b, c, d);
  return text;
}

// A NULL column reads as -1. In the route cleanup, a NULL input count therefore makes every
// channel of -1 or more count as missing.
int ColumnOrMinusOne(const mixer_session::SqlStmt& stmt, int index) {
  return stmt.column_type(index) == SQLITE_NULL ? -1 : stmt.column_int(index);
}

// Any field may hold -1 when its column was NULL.
struct ChainerInputRoute {
  int id;
  int dst_cluster_type;
  int dst_cluster_type_index;
  int dst_channel_index;
};

}  // namespace

CConverter_3_14::CConverter_3_14(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_14::GetVersions() {
  return {kLow, kHigh};
}

// Neither direction uses the StepFrame passed by RunStepFrame.
void CConverter_3_14::Upgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_13_to_3_14(); });
}

void CConverter_3_14::Downgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Downgrade_3_14_to_3_13(); });
}

void CConverter_3_14::Upgrade_3_13_to_3_14() {
  sqlite3* const db = this->db();
  // The settings are read before the rebuild, while processing_buffer_size still exists; an empty
  // mixer_settings throws here with nothing changed.
  const BufferSettings old = ReadBufferSettings(db, kSelectBufferSettings);

  // The order is create, copy, update, drop, then Finish, so the old table is dropped only after
  // its rows and buffer size have been carried over.
  TableRebuild mixer_settings(db, kCreateV314MixerSettings, "v_3_14_mixer_settings", "mixer_settings");
  mixer_session::exec_statement(db, kCopyIntoV314MixerSettings);

  // The effective rate picks which buffer-mode rows are searched; the old buffer size is then
  // compared with each row's size.
  const int32_t rate = CONV_3_14::EffectiveSampleRate(old.sample_rate_preference, old.user_sample_rate);
  for (const CONV_3_14::BufferModeRow& row : CONV_3_14::BufferModesForRate(rate)) {
    // The first row with the old size wins. For example, an old size equal to one row's BufferSize
    // gets that row's mode, while a size that no row for this rate has leaves tss_buffer_mode at
    // the -1 from the copy.
    if (row.BufferSize() == old.buffer) {
      mixer_session::exec_statement(db, kSetTssBufferMode + std::to_string(row.mode));
      break;
    }
  }

  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_settings.Finish();

  // This runs after the settings swap and reads the chainer and object tables, which this step
  // does not rebuild.
  RemoveRoutesToMissingChainerInputs();

  // The version is recorded last, so it follows every table change above.
  UpdateVersion(kHigh, DB_MIxer34);
}

void CConverter_3_14::RemoveRoutesToMissingChainerInputs() {
  sqlite3* const db = this->db();

  // Collect first: the deletes below must not run under an open listing.
  std::vector<ChainerInputRoute> routes;
  {
    mixer_session::SqlStmtPtr select = mixer_session::SqlStmt::create(
        db, Format(kSelectChainerInputRoutes, kOutputClusterType, kInputClusterType,
                   kInputSectionType, kPlainAssignmentType));
    // Every matching route is buffered, with NULL columns turned into -1.
    while (select->step_raw()) {
      routes.push_back({ColumnOrMinusOne(*select, 0), ColumnOrMinusOne(*select, 1),
                        ColumnOrMinusOne(*select, 2), ColumnOrMinusOne(*select, 3)});
    }
  }

  for (const ChainerInputRoute& route : routes) {
    // The value stays -1 when no chainer row is found for the route's type and index, or when its
    // num_inputs is NULL.
    int num_inputs = -1;
    {
      mixer_session::SqlStmtPtr count = mixer_session::SqlStmt::create(
          db, Format(kSelectChainerInputCount, route.dst_cluster_type, route.dst_cluster_type_index));
      if (count->step_raw()) num_inputs = ColumnOrMinusOne(*count, 0);
    }
    // A route is kept only when its channel is below the input count. For example, num_inputs 4
    // keeps channel 3 and deletes channel 4. With num_inputs -1, any channel of -1 or more is
    // deleted; a NULL channel (-1) is kept whenever num_inputs is 0 or more.
    if (route.dst_channel_index < num_inputs) continue;

    // A fresh statement is made for each route. A route already removed by an earlier delete for
    // the same channel simply matches nothing.
    mixer_session::SqlStmtPtr remove = mixer_session::SqlStmt::create(
        db, Format(kDeleteRoutesToChannel, kInputSectionType, kPlainAssignmentType));
    remove->bind_int(1, route.dst_cluster_type);
    remove->bind_int(2, route.dst_cluster_type_index);
    remove->bind_int(3, route.dst_channel_index);
    remove->step_done();
    remove->reset();
  }
}

void CConverter_3_14::Downgrade_3_14_to_3_13() {
  sqlite3* const db = this->db();
  // tss_buffer_mode is read while the 3.14 columns still exist; an empty table throws before
  // anything is created.
  const BufferSettings current = ReadBufferSettings(db, kSelectBufferMode);

  // The table comes first, then its indexes, then the rows; every copied row starts with sample
  // rate 48000 and buffer size 40.
  mixer_session::exec_statement(db, kCreateV313MixerSettings);
  for (const char* sql : kCreateV313MixerSettingsIndexes) mixer_session::exec_statement(db, sql);
  mixer_session::exec_statement(db, kCopyIntoV313MixerSettings);

  const int32_t rate =
      CONV_3_14::EffectiveSampleRate(current.sample_rate_preference, current.user_sample_rate);
  for (const CONV_3_14::BufferModeRow& row : CONV_3_14::BufferModesForRate(rate)) {
    // Rows are matched by mode, the reverse of the upgrade's size match. A mode absent from this
    // rate's rows, or a row whose size is 0, leaves the 40 from the copy.
    if (row.mode == current.buffer) {
      if (row.BufferSize() != 0) {
        mixer_session::exec_statement(db, kSetProcessingBufferSize + std::to_string(row.BufferSize()));
      }
      break;
    }
  }

  // The drop must come before the rename, which needs the name mixer_settings to be free.
  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_session::exec_statement(db, kRenameV313MixerSettings);

  // kLow is recorded only after the 3.13 form is in place.
  UpdateVersion(kLow, DB_MIxer34);
}

// Registered as 15, the same number GetChainIndex returns.
KO_REGISTER_STEP(CConverter_3_14, 15);
