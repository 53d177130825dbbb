// Step 3.19: mixer_settings loses lock_remote; going down it comes back as 0
// and the server devices assigned above 1 are deleted with what refers to
// them, after a commit in the middle of the step.
#include <gtest/gtest.h>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

const char kSettingsButLockRemote[] =
    "SELECT bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
    "lock_route, lock_surface, lock_password, lock_snapshots, lock_inventory, load_session_opt, "
    "load_fullscreen, load_separate, sample_rate_preference, user_sample_rate, native_buffer_size, "
    "tss_buffer_mode, driver_buffer_mode, recovery_type, aux_busses_count, autosave_interval, "
    "mtx_busses_count, autosave_type, gantry_channels, daw_channels, solo_mode, mute_mode, "
    "cue_alt_mode, cue_alt_track_type, cue_alt_track_index, save_thread_resolution FROM mixer_settings";

TEST(Step_3_19, UpgradeDropsLockRemoteAndKeepsTheOtherSettings) {
  const std::string path = SessionAtStepStart(20, ko_test::ScratchDir());
  std::string settings;
  {
    Db db(path);
    settings = One(db.get(), kSettingsButLockRemote);
    ASSERT_EQ(One(db.get(), "SELECT lock_remote FROM mixer_settings"), "1");
  }
  RunStep(path, 20, true);
  Db db(path);
  const std::vector<std::string> columns = Columns(db.get(), "mixer_settings");
  ASSERT_EQ(columns.size(), 31u);
  EXPECT_EQ(columns[8], "lock_snapshots");
  EXPECT_EQ(columns[9], "lock_inventory");
  EXPECT_EQ(One(db.get(), kSettingsButLockRemote), settings);
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_foreign_key_list('mixer_settings') "
                          "WHERE on_delete='RESTRICT' AND on_update='CASCADE'"),
            "14");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM device"), "7");  // the upgrade deletes no device
}

TEST(Step_3_19, DowngradeSetsLockRemoteOffAndDeletesServersAssignedAboveOne) {
  const std::string path = SessionAtStepEnd(20, ko_test::ScratchDir());
  std::string settings;
  {
    Db db(path);
    settings = One(db.get(), kSettingsButLockRemote);
  }
  RunStep(path, 20, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.18.0.1");
  EXPECT_EQ(Columns(db.get(), "mixer_settings").size(), 32u);
  EXPECT_EQ(Columns(db.get(), "mixer_settings")[9], "lock_remote");
  EXPECT_EQ(One(db.get(), "SELECT lock_remote FROM mixer_settings"), "0");
  EXPECT_EQ(One(db.get(), kSettingsButLockRemote), settings);
  // Servers with assign 2 and 3 go, with their channel names (cascade);
  // assign 0, 1 and NULL stay, and so does the I/O box assigned to 5.
  EXPECT_EQ(Rows(db.get(), "SELECT id FROM device ORDER BY id"),
            (std::vector<std::string>{"1", "2", "3", "4", "7"}));
  EXPECT_EQ(Rows(db.get(), "SELECT DISTINCT id FROM device_channel_info ORDER BY id"),
            std::vector<std::string>{"1"});
  ExpectIntact(db.get());
}

TEST(Step_3_19, AFailingDeleteKeepsTheCommittedSettingsAtTheOldVersion) {
  const std::string path = SessionAtStepEnd(20, ko_test::ScratchDir());
  {
    Db db(path);
    // A reference without ON DELETE action makes the delete fail once
    // foreign keys are on.
    Exec(db.get(),
         "CREATE TABLE device_lease ( device_id integer NOT NULL REFERENCES device( id ) );"
         "INSERT INTO device_lease VALUES (5);");
  }
  EXPECT_THROW(RunStep(path, 20, false), mixer_session::sqlite_stmt_error);
  Db db(path);
  // The rebuild before the commit stays, the version does not move and the
  // views, dropped by the frame, are not back.
  EXPECT_EQ(Version(db.get()), "3.19.0.4");
  EXPECT_EQ(Columns(db.get(), "mixer_settings")[9], "lock_remote");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM device"), "7");
  EXPECT_FALSE(HasView(db.get(), "view_tss"));
  EXPECT_EQ(Rows(db.get(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(Rows(db.get(), "PRAGMA foreign_key_check"), std::vector<std::string>{});
}

TEST(Step_3_19, AFailureAfterTheDeleteKeepsTheDeleteCommitted) {
  const std::string path = SessionAtStepEnd(20, ko_test::ScratchDir());
  {
    Db db(path);
    Exec(db.get(),
         "CREATE TRIGGER refuse_version BEFORE UPDATE ON info "
         "BEGIN SELECT RAISE(ABORT, 'version refused'); END");
  }
  EXPECT_THROW(RunStep(path, 20, false), mixer_session::sqlite_stmt_error);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.19.0.4");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM device"), "5");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM device_channel_info WHERE id=5"), "0");
  EXPECT_FALSE(HasView(db.get(), "view_daw"));
}

}  // namespace
}  // namespace steps_late_test
