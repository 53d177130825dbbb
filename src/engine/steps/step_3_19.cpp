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
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"

namespace {

const SchemaVersion kLow(3, 18, 0, 1);
const SchemaVersion kHigh(3, 19, 0, 4);

// Both directions drop the old table only after copying out of it.
const char kDropMixerSettings[] = "DROP  TABLE mixer_settings";

// ---- Upgrade 3.18 -> 3.19 ---------------------------------------------------

const char kCreateNewMixerSettings[] =
    "CREATE TABLE NEW_mixer_settings ( " KO_MIXER_SETTINGS_3_14_HEAD KO_MIXER_SETTINGS_3_14_REST;

// Names every column on both sides and leaves lock_remote out, so the copy does not depend on
// column order.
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


// ---- Downgrade 3.19 -> 3.18 -------------------------------------------------

// The form step 3.14 writes.
const char kCreateOldMixerSettings[] =
    "CREATE TABLE OLD_mixer_settings ( " KO_MIXER_SETTINGS_3_14_HEAD
    KO_MIXER_SETTINGS_3_14_LOCK_REMOTE KO_MIXER_SETTINGS_3_14_REST;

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

// Removes TSS-gender devices with assign above 1. It runs with foreign keys on, because ON DELETE
// CASCADE removes the rows that refer to these devices only when foreign keys are enforced.
const char kDeleteServersAssignedAboveOne[] =
    "DELETE FROM device WHERE assign>1 AND device_gender==(SELECT id FROM device_gender WHERE name=='TSS')";

// Used only on failure, to put the connection back in the state the frame expects.
const char kPragmaForeignKeysOff[] = "PRAGMA foreign_keys=OFF";

}  // namespace

CConverter_3_19::CConverter_3_19(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_19::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_19::Upgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_18_to_3_19(); });
}

// Only the downgrade takes the frame, for its commit in the middle of the step.
void CConverter_3_19::Downgrade() {
  RunStepFrame(*this, [this](StepFrame& frame) { Downgrade_3_19_to_3_18(frame); });
}

// Same rebuild shape as step 3.18: create through TableRebuild, copy, drop, then Finish.
void CConverter_3_19::Upgrade_3_18_to_3_19() {
  sqlite3* const db = this->db();
  TableRebuild mixer_settings(db, kCreateNewMixerSettings, "NEW_mixer_settings", "mixer_settings");
  mixer_session::exec_statement(db, kCopyIntoNewMixerSettings);
  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_settings.Finish();
  UpdateVersion(kHigh, DB_MIxer34);
}

// Rebuilds mixer_settings inside the frame's transaction first; the commit and the cascading
// delete come only after that.
void CConverter_3_19::Downgrade_3_19_to_3_18(StepFrame& frame) {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateOldMixerSettings);
  mixer_session::exec_statement(db, kCopyIntoOldMixerSettings);
  mixer_session::exec_statement(db, kDropMixerSettings);
  mixer_session::exec_statement(db, kRenameOldMixerSettings);

  // The rebuild is committed before the delete runs, so a failure in the delete cannot undo it.
  frame.CommitWithCascadingDeletes([&] {
    try {
      mixer_session::exec_statement(db, kDeleteServersAssignedAboveOne);
    } catch (...) {
      // Leave the connection as the frame expects it (foreign keys off, a
      // transaction open), so its rollback undoes nothing already committed.
      mixer_session::SqliteConection& connection = *GetConnection();
      mixer_session::end_transaction(connection);
      mixer_session::exec_statement(db, kPragmaForeignKeysOff);
      // A fresh transaction gives the frame's rollback a transaction to end.
      mixer_session::begin_transaction(connection);
      // Rethrown to the frame. UpdateVersion is skipped, so the session still says 3.19.0.4.
      throw;
    }
  });

  // Reached only after the delete has succeeded.
  UpdateVersion(kLow, DB_MIxer34);
}

// The 20 here matches GetChainIndex.
KO_REGISTER_STEP(CConverter_3_19, 20);
