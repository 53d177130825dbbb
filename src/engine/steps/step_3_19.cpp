// Schema step 3.18.0.1 <-> 3.19.0.4
//
// Upgrade:   mixer_settings loses lock_remote.
// Downgrade: lock_remote comes back as 0; server devices assigned above 1
//            are deleted with foreign keys on, so the rows that refer to
//            them go too. That delete runs after a commit in the middle of
//            the step: should it fail, the rebuilt mixer_settings stays
//            committed and the session still says 3.19.0.4.
#include "engine/steps/step_3_19.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 18, 0, 1);
const SchemaVersion kHigh(3, 19, 0, 4);

const char kDropMixerSettings[] = "DROP  TABLE mixer_settings";

// ---- Upgrade 3.18 -> 3.19 ---------------------------------------------------

const char kCreateNewMixerSettings[] =
    "CREATE TABLE NEW_mixer_settings ( "
    "bus_mode integer NOT NULL, "
    "mixer_channel_count integer NOT NULL, "
    "delay_group_scheme integer NOT NULL, "
    "use_plgs_delay_comp boolean NOT NULL, "
    "lock_plug boolean NOT NULL, "
    "lock_route boolean NOT NULL, "
    "lock_surface boolean NOT NULL, "
    "lock_password boolean NOT NULL, "
    "lock_snapshots boolean NOT NULL, "
    "lock_inventory boolean NOT NULL, "
    "load_session_opt integer NOT NULL, "
    "load_fullscreen boolean NOT NULL, "
    "load_separate boolean NOT NULL, "
    "sample_rate_preference integer NOT NULL, "
    "user_sample_rate integer NOT NULL, "
    "native_buffer_size integer NOT NULL, "
    "tss_buffer_mode integer NOT NULL, "
    "driver_buffer_mode integer NOT NULL, "
    "recovery_type integer NOT NULL, "
    "aux_busses_count integer NOT NULL, "
    "autosave_interval integer NOT NULL, "
    "mtx_busses_count integer NOT NULL, "
    "autosave_type integer NOT NULL, "
    "gantry_channels integer NOT NULL, "
    "daw_channels integer NOT NULL, "
    "solo_mode integer NOT NULL, "
    "mute_mode integer NOT NULL, "
    "cue_alt_mode integer NOT NULL, "
    "cue_alt_track_type integer NOT NULL, "
    "cue_alt_track_index integer NOT NULL, "
    "save_thread_resolution integer NOT NULL, "
    "FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE )";

const char kCopyIntoNewMixerSettings[] =
    "INSERT INTO NEW_mixer_settings ( "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, "
    "user_sample_rate, native_buffer_size, tss_buffer_mode, driver_buffer_mode, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, "
    "cue_alt_track_index, save_thread_resolution "
    ") SELECT "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, "
    "user_sample_rate, native_buffer_size, tss_buffer_mode, driver_buffer_mode, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, "
    "cue_alt_track_index, save_thread_resolution "
    "FROM mixer_settings";

const char kRenameNewMixerSettings[] = "ALTER TABLE NEW_mixer_settings RENAME TO mixer_settings";

// ---- Downgrade 3.19 -> 3.18 -------------------------------------------------

const char kCreateOldMixerSettings[] =
    "CREATE TABLE OLD_mixer_settings ( "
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
    "sample_rate_preference integer NOT NULL, "
    "user_sample_rate integer NOT NULL, "
    "native_buffer_size integer NOT NULL, "
    "tss_buffer_mode integer NOT NULL, "
    "driver_buffer_mode integer NOT NULL, "
    "recovery_type integer NOT NULL, "
    "aux_busses_count integer NOT NULL, "
    "autosave_interval integer NOT NULL, "
    "mtx_busses_count integer NOT NULL, "
    "autosave_type integer NOT NULL, "
    "gantry_channels integer NOT NULL, "
    "daw_channels integer NOT NULL, "
    "solo_mode integer NOT NULL, "
    "mute_mode integer NOT NULL, "
    "cue_alt_mode integer NOT NULL, "
    "cue_alt_track_type integer NOT NULL, "
    "cue_alt_track_index integer NOT NULL, "
    "save_thread_resolution integer NOT NULL, "
    "FOREIGN KEY ( delay_group_scheme ) REFERENCES mixer_settings_delay_group_scheme( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( bus_mode ) REFERENCES mixer_settings_bus_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( aux_busses_count ) REFERENCES mixer_settings_aux_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mtx_busses_count ) REFERENCES mixer_settings_mtx_busses( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mixer_channel_count ) REFERENCES mixer_settings_channels( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( recovery_type ) REFERENCES recovery_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( load_session_opt ) REFERENCES mixer_settings_load_session_opt( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( autosave_type ) REFERENCES autosave_types( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( user_sample_rate ) REFERENCES sample_rates( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( solo_mode ) REFERENCES solo_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( sample_rate_preference ) REFERENCES sr_preference( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( mute_mode ) REFERENCES mute_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_mode ) REFERENCES cue_alternate_modes( id ) ON DELETE RESTRICT ON UPDATE CASCADE, "
    "FOREIGN KEY ( cue_alt_track_type ) REFERENCES cluster_type( id ) ON DELETE RESTRICT ON UPDATE CASCADE )";

// lock_remote comes back unset.
const char kCopyIntoOldMixerSettings[] =
    "INSERT INTO OLD_mixer_settings ( "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, "
    "user_sample_rate, native_buffer_size, tss_buffer_mode, driver_buffer_mode, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, "
    "cue_alt_track_index, save_thread_resolution "
    ") SELECT "
    "bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, 0, lock_inventory, "
    "load_session_opt, load_fullscreen, load_separate, sample_rate_preference, "
    "user_sample_rate, native_buffer_size, tss_buffer_mode, driver_buffer_mode, "
    "recovery_type, aux_busses_count, autosave_interval, mtx_busses_count, autosave_type, "
    "gantry_channels, daw_channels, solo_mode, mute_mode, cue_alt_mode, cue_alt_track_type, "
    "cue_alt_track_index, save_thread_resolution "
    "FROM mixer_settings";

const char kRenameOldMixerSettings[] = "ALTER TABLE OLD_mixer_settings RENAME TO mixer_settings";

const char kDeleteServersAssignedAboveOne[] =
    "DELETE FROM device WHERE assign>1 AND device_gender==(SELECT id FROM device_gender WHERE name=='TSS')";

const char kPragmaForeignKeysOff[] = "PRAGMA foreign_keys=OFF";

}  // namespace

CConverter_3_19::CConverter_3_19(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_19::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_19::Upgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_18_to_3_19(); });
}

void CConverter_3_19::Downgrade() {
  RunStepFrame(*this, [this](StepFrame& frame) { Downgrade_3_19_to_3_18(frame); });
}

void CConverter_3_19::Upgrade_3_18_to_3_19() {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateNewMixerSettings);
  mixer_session::exec_statement(db, kCopyIntoNewMixerSettings);
  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_session::exec_statement(db, kRenameNewMixerSettings);
  UpdateVersion(kHigh, DB_MIxer34);
}

void CConverter_3_19::Downgrade_3_19_to_3_18(StepFrame& frame) {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateOldMixerSettings);
  mixer_session::exec_statement(db, kCopyIntoOldMixerSettings);
  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_session::exec_statement(db, kRenameOldMixerSettings);

  frame.CommitWithCascadingDeletes([&] {
    try {
      mixer_session::exec_statement(db, kDeleteServersAssignedAboveOne);
    } catch (...) {
      // Leave the connection as the frame expects it (foreign keys off, a
      // transaction open), so its rollback undoes nothing already committed.
      mixer_session::SqliteConection& connection = *GetConnection();
      mixer_session::end_transaction(connection);
      mixer_session::exec_statement(db, kPragmaForeignKeysOff);
      mixer_session::begin_transaction(connection);
      throw;
    }
  });

  UpdateVersion(kLow, DB_MIxer34);
}

KO_REGISTER_STEP(CConverter_3_19, 20);
