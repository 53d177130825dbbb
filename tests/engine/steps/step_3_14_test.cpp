// Step 3.14: the buffer-mode table, the translation between the old
// processing buffer size and the server buffer mode in both directions, the
// route cleanup, and the failures the step reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "engine/steps/step_3_14/buffer_mode_table.h"
#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

using CONV_3_14::BufferModesForRate;
using CONV_3_14::EffectiveSampleRate;

// Each rate has six modes, numbered by their position in the list. A double rate has the same mode
// give twice the single-rate size. For example, mode 2 is 80 at 48000 but 160 at 96000.
TEST(Step_3_14, BufferModeTableGivesTheSizesOfEachRate) {
  const struct {
    int rate;
    std::vector<int> sizes;
  } kRates[] = {
      {44100, {40, 56, 80, 112, 160, 224}},
      {48000, {40, 56, 80, 112, 160, 224}},
      {88200, {80, 112, 160, 224, 320, 448}},
      {96000, {80, 112, 160, 224, 320, 448}},
  };
  EXPECT_EQ(CONV_3_14::GetBufferModeTable().size(), 4u);
  for (const auto& r : kRates) {
    const auto& rows = BufferModesForRate(r.rate);
    ASSERT_EQ(rows.size(), 6u) << r.rate;
    for (size_t mode = 0; mode < rows.size(); ++mode) {
      EXPECT_EQ(rows[mode].mode, static_cast<int>(mode)) << r.rate;
      EXPECT_EQ(rows[mode].addend, 0);
      EXPECT_EQ(rows[mode].BufferSize(), r.sizes[mode]) << r.rate << " mode " << mode;
    }
  }
  // 50000 is in no row of the table, so the lookup throws. The failing-upgrade test below relies
  // on this.
  EXPECT_THROW(BufferModesForRate(50000), std::out_of_range);
}

// The user's rate is returned only when the preference is exactly 1 and the rate lies within
// 44100..96000, bounds included. Every other case gives 48000.
TEST(Step_3_14, EffectiveSampleRateIsTheUsersOnlyWhenPreferredAndInRange) {
  EXPECT_EQ(EffectiveSampleRate(1, 96000), 96000);
  EXPECT_EQ(EffectiveSampleRate(1, 44100), 44100);
  // The range check passes here even though the table has no 50000 list. A later
  // BufferModesForRate call is what rejects it.
  EXPECT_EQ(EffectiveSampleRate(1, 50000), 50000);  // in range, not in the table
  EXPECT_EQ(EffectiveSampleRate(0, 96000), 48000);
  EXPECT_EQ(EffectiveSampleRate(1, 44099), 48000);
  EXPECT_EQ(EffectiveSampleRate(1, 96001), 48000);
  // Preference 2 is not 1, so even a table rate falls back to 48000.
  EXPECT_EQ(EffectiveSampleRate(2, 88200), 48000);
}

// A session at 3.13.0.1 whose settings row holds the given values.
std::string SessionAt_3_13(const std::string& folder, int preference, int user_rate, int buffer_size) {
  const std::string path = SessionAtStepStart(15, folder);
  Db db(path);
  // OR IGNORE keeps a rate that is already listed from failing on a duplicate key, so table rates
  // and new rates can both be passed.
  Exec(db.get(), "INSERT OR IGNORE INTO sample_rates VALUES (" + std::to_string(user_rate) + ", 'x')");
  Exec(db.get(), "UPDATE mixer_settings SET sample_rate_preference=" + std::to_string(preference) +
                     ", user_sample_rate=" + std::to_string(user_rate) +
                     ", processing_buffer_size=" + std::to_string(buffer_size));
  return path;
}

// The expected mode is the position of the old size in the list of the effective rate, or -1 if
// the size is absent. For example, 160 with preference 1 at 96000 uses the list 80,112,160,… and
// gives 2. The same size with preference 0 uses the 48000 list 40,56,80,112,160 and gives 4. A
// rate of 30000 is out of range, so 112 is looked up in the 48000 list and gives 3.
TEST(Step_3_14, UpgradeFindsTheBufferModeOfTheOldSize) {
  const struct {
    int preference, user_rate, buffer_size, mode;
  } kCases[] = {
      {1, 96000, 160, 2},  // the user's 96 kHz list
      {0, 96000, 160, 4},  // not preferred: the 48 kHz list
      {1, 44100, 224, 5},
      {1, 88200, 80, 0},
      {1, 48000, 40, 0},
      {1, 96000, 64, -1},  // no mode gives 64 samples
      {1, 96000, 40, -1},  // 40 exists only at single rates
      {1, 30000, 112, 3},  // out of range: 48 kHz
  };
  // n names both the trace and a separate scratch subfolder, so each case runs on a fresh session
  // file.
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    const std::string folder = ko_test::ScratchDir() + "/" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    const std::string path = SessionAt_3_13(folder, c.preference, c.user_rate, c.buffer_size);
    RunStep(path, 15, true);
    Db db(path);
    // Every case expects native_buffer_size 0 and driver_buffer_mode -1. The preference and user
    // rate must come through unchanged.
    EXPECT_EQ(One(db.get(), "SELECT tss_buffer_mode, native_buffer_size, driver_buffer_mode, "
                            "sample_rate_preference, user_sample_rate FROM mixer_settings"),
              std::to_string(c.mode) + "|0|-1|" + std::to_string(c.preference) + "|" +
                  std::to_string(c.user_rate));
    ExpectIntact(db.get());
  }
}

TEST(Step_3_14, UpgradeGivesTheNewLayoutWithoutIndexesAndKeepsTheOtherSettings) {
  const std::string path = SessionAtStepStart(15, ko_test::ScratchDir());
  std::string kept;
  // These columns exist both before and after the step, so one joined row read on each side shows
  // that every one of them keeps its value.
  const char kKept[] =
      "SELECT bus_mode, mixer_channel_count, delay_group_scheme, use_plgs_delay_comp, lock_plug, "
      "lock_route, lock_surface, lock_password, lock_snapshots, lock_remote, lock_inventory, "
      "load_session_opt, load_fullscreen, load_separate, recovery_type, aux_busses_count, "
      "autosave_interval, mtx_busses_count, autosave_type, gantry_channels, daw_channels, "
      "user_sample_rate, solo_mode, sample_rate_preference, mute_mode, cue_alt_mode, "
      "cue_alt_track_type, cue_alt_track_index, save_thread_resolution FROM mixer_settings";
  {
    Db db(path);
    kept = One(db.get(), kKept);
  }
  RunStep(path, 15, true);
  Db db(path);
  EXPECT_EQ(One(db.get(), kKept), kept);
  const std::vector<std::string> columns = Columns(db.get(), "mixer_settings");
  // The new table has 32 columns, and the downgrade goes back to 31. Fixing the positions of the
  // buffer columns pins the column order as well as the set.
  ASSERT_EQ(columns.size(), 32u);
  EXPECT_EQ(columns[14], "sample_rate_preference");
  EXPECT_EQ(columns[16], "native_buffer_size");
  EXPECT_EQ(columns[17], "tss_buffer_mode");
  EXPECT_EQ(columns[18], "driver_buffer_mode");
  // The rebuilt table keeps no indexes, but it still carries 14 foreign keys with RESTRICT on
  // delete and CASCADE on update.
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('mixer_settings')"), "0");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_foreign_key_list('mixer_settings') "
                          "WHERE on_delete='RESTRICT' AND on_update='CASCADE'"),
            "14");
  // No table named v_3_14_mixer_settings may be left after the upgrade.
  EXPECT_FALSE(HasTable(db.get(), "v_3_14_mixer_settings"));
}

TEST(Step_3_14, UpgradeRemovesRoutesIntoChainerInputsThatDoNotExist) {
  const std::string path = SessionAtStepStart(15, ko_test::ScratchDir());
  RunStep(path, 15, true);
  Db db(path);
  // 3: channel 2 of a two-input chainer; 4: no such chainer; 5: channel 8 of
  // an eight-input chainer of cluster type 8. The others stay.
  EXPECT_EQ(Rows(db.get(), "SELECT id FROM routes ORDER BY id"),
            (std::vector<std::string>{"1", "2", "6", "7", "8"}));
}

// On downgrade, sample_rate is always 48000. The size is the buffer size of the stored mode in the
// list of the effective rate. For example, preference 1 at 88200 with mode 5 gives 448, and at
// 44100 mode 1 gives 56. A mode of -1, or 6, which lies past the six rows, gives 40.
TEST(Step_3_14, DowngradeGivesTheSizeOfTheServerBufferMode) {
  const struct {
    int preference, user_rate, mode, size;
  } kCases[] = {
      {1, 96000, 2, 160}, {0, 96000, 4, 160}, {1, 88200, 5, 448}, {1, 44100, 1, 56},
      {1, 96000, -1, 40},  // no mode chosen
      {1, 96000, 6, 40},   // no such mode
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    const std::string folder = ko_test::ScratchDir() + "/" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    const std::string path = SessionAtStepEnd(15, folder);
    {
      Db db(path);
      Exec(db.get(), "UPDATE mixer_settings SET sample_rate_preference=" + std::to_string(c.preference) +
                         ", user_sample_rate=" + std::to_string(c.user_rate) +
                         ", tss_buffer_mode=" + std::to_string(c.mode));
    }
    RunStep(path, 15, false);
    Db db(path);
    EXPECT_EQ(Version(db.get()), "3.13.0.1");
    EXPECT_EQ(One(db.get(), "SELECT sample_rate, processing_buffer_size FROM mixer_settings"),
              "48000|" + std::to_string(c.size));
    // The downgrade restores the 31-column layout and all 15 indexes, Idx_mixer_settings_9 among
    // them.
    EXPECT_EQ(Columns(db.get(), "mixer_settings").size(), 31u);
    EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('mixer_settings')"), "15");
    EXPECT_TRUE(HasIndex(db.get(), "Idx_mixer_settings_9"));
    ExpectIntact(db.get());
  }
}

// Preference 1 with 50000 passes EffectiveSampleRate but has no row in the table. The step throws
// out_of_range, and a full Dump compared with the earlier one shows that nothing was written.
TEST(Step_3_14, ARateOutsideTheTableFailsTheStepAndChangesNothing) {
  const std::string path = SessionAt_3_13(ko_test::ScratchDir(), 1, 50000, 160);
  std::map<std::string, std::string> before;
  {
    Db db(path);
    before = Dump(db.get());
  }
  EXPECT_THROW(RunStep(path, 15, true), std::out_of_range);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.13.0.1");
  EXPECT_EQ(Dump(db.get()), before);
}

TEST(Step_3_14, NoSettingsRowFailsBothDirectionsWithTheStepsText) {
  // The same text is expected from both directions, so the downgrade also reports the upgrade
  // function's name.
  const char kText[] = "CConverter_3_14::Upgrade_3_13_to_3_14() - Unexpected SQL error";
  for (const bool upgrade : {true, false}) {
    const std::string folder = ko_test::ScratchDir() + (upgrade ? "/up" : "/down");
    std::filesystem::create_directories(folder);
    const std::string path = upgrade ? SessionAtStepStart(15, folder) : SessionAtStepEnd(15, folder);
    std::string version;
    {
      Db db(path);
      Exec(db.get(), "DELETE FROM mixer_settings");
      version = Version(db.get());
    }
    try {
      RunStep(path, 15, upgrade);
      // This is reached only if RunStep returns without throwing.
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kText);
    }
    Db db(path);
    // The version captured before the run must be unchanged, which shows the failure left the
    // session at its starting step.
    EXPECT_EQ(Version(db.get()), version);
    ExpectIntact(db.get());
  }
}

}  // namespace
}  // namespace steps_late_test
