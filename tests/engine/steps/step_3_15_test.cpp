// Step 3.15 on a session holding one device per ownership combination.
#include <gtest/gtest.h>

#include "engine/steps/step_3_15.h"
#include "engine/steps/steps_3_12_to_3_16_support.h"
#include "support/scratch.h"

namespace {

using namespace steps_mid_test;

// These owner texts are compared as whole strings. kNetworkOwner is the text that lets a Permanent
// device downgrade to ownership_state 1, as device 11 shows below.
const char kZeroOwner[] = "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:";
const char kNetworkOwner[] = "11:11:11:11:11:11:11:11:11:11:11:11:11:11:11:00:";

// The session is read from the step_3_14_devices.sql fixture into a new session.db. It starts at
// version 3.14.0.1.
std::string DevicesAt314() {
  return SessionFromFixture("step_3_14_devices.sql", ko_test::ScratchDir() + "/session.db");
}

TEST(Step_3_15, UpgradeTurnsOwnershipColumnsIntoOneLevel) {
  OpenSession session(DevicesAt314());
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_15 step(&session.connection, &info);
  step.Upgrade();

  EXPECT_EQ(Version(session.db()), "3.15.0.3");
  // The level is the id in device_ownership_level_type, listed by id below. For example, the round
  // trip shows device 3 began as exclusive and orphaned with state 0, and it becomes 6, Orphan
  // Exclusive. Device 4 was orphaned but not exclusive and becomes 5. Devices 1 and 7 keep the
  // network owner, while the others get kZeroOwner.
  EXPECT_EQ(Rows(session.db(), "SELECT id, ownership_level, owner_uuid FROM device ORDER BY id"),
            (std::vector<std::string>{
                std::string("1|3|") + kNetworkOwner,  // state 1, exclusive
                std::string("2|1|") + kZeroOwner,     // state -1 keeps None
                std::string("3|6|") + kZeroOwner,
                std::string("4|5|") + kZeroOwner,
                std::string("5|2|") + kZeroOwner,
                std::string("6|2|") + kZeroOwner,
                std::string("7|5|") + kNetworkOwner,
            }));
  EXPECT_EQ(Rows(session.db(), "SELECT name FROM device_ownership_level_type ORDER BY id"),
            (std::vector<std::string>{"Invalid", "None", "Permanent", "Permanent Exclusive",
                                      "Temporary", "Orphan", "Orphan Exclusive",
                                      "About To Be None", "By Reflasher", "By Other Network"}));
  // Other columns come across untouched.
  EXPECT_EQ(One(session.db(), "SELECT device_gender, mac, io_bank, assign, version, description, "
                              "in_channel_count, max_out_channel_count, is_share_preamp "
                              "FROM device WHERE id=5"),
            "0|1005|0|NULL|NULL|Spare box|8|8|1");
  // Indexes that SQLite makes for UNIQUE or PRIMARY KEY constraints have NULL sql. The filter
  // therefore leaves only the two explicitly created indexes.
  EXPECT_EQ(Rows(session.db(), "SELECT name FROM sqlite_master WHERE type='index' AND "
                               "tbl_name='device' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_device", "idx_device_0"}));
  // The views are rebuilt on the new table, and view_iobox still finds three devices.
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM view_iobox"), "3");
  // Foreign keys must be switched back on after the rebuild.
  EXPECT_TRUE(ForeignKeysOn(session.db()));
  ExpectIntact(session.db());
}

// Every level, and the network owner text, spread back over the three
// columns. Levels named together in one subquery (Temporary and Orphan
// Exclusive; Invalid and None) must all count, not only the first.
TEST(Step_3_15, DowngradeSpreadsEveryLevelBack) {
  OpenSession session(DevicesAt314());
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_15 step(&session.connection, &info);
  step.Upgrade();

  struct Case {
    int id;
    int level;
    const char* owner;
    const char* expected;  // is_exclusive|is_orphan|ownership_state
  };
  // Each level is written with its own one-letter owner so the downgrade can be checked per
  // device. Invalid and None both map to exclusive with state -1. Temporary and Orphan Exclusive
  // both map to exclusive and orphaned.
  const Case cases[] = {
      {1, 0, "a:", "1|0|-1"},          // Invalid
      {2, 1, "b:", "1|0|-1"},          // None
      {3, 2, "c:", "0|0|0"},           // Permanent
      {4, 3, "d:", "1|0|0"},           // Permanent Exclusive
      {5, 4, "e:", "1|1|0"},           // Temporary
      {6, 5, "f:", "0|1|0"},           // Orphan
      {7, 6, "g:", "1|1|0"},           // Orphan Exclusive
  };
  for (const Case& c : cases) {
    Exec(session.db(), "UPDATE device SET ownership_level=" + std::to_string(c.level) +
                           ", owner_uuid='" + c.owner + "' WHERE id=" + std::to_string(c.id));
  }
  // Devices 8–11 are inserted in the new layout to cover levels 7, 8 and 9. They also cover a
  // Permanent device owned by kNetworkOwner.
  Exec(session.db(),
       "INSERT INTO device (id, device_gender, mac, io_bank, description, in_channel_count, "
       "out_channel_count, max_in_channel_count, max_out_channel_count, owner_uuid, "
       "ownership_level, is_share_preamp) VALUES "
       "(8, 0, 2008, 0, 'x', 1, 1, 1, 1, 'h:', 7, 0), (9, 0, 2009, 0, 'x', 1, 1, 1, 1, 'i:', 8, 0), "
       "(10, 0, 2010, 0, 'x', 1, 1, 1, 1, 'j:', 9, 0), "
       "(11, 0, 2011, 0, 'x', 1, 1, 1, 1, '" + std::string(kNetworkOwner) + "', 2, 0)");

  step.Downgrade();
  EXPECT_EQ(Version(session.db()), "3.14.0.1");
  EXPECT_FALSE(HasTable(session.db(), "device_ownership_level_type"));
  for (const Case& c : cases) {
    EXPECT_EQ(One(session.db(), "SELECT is_exclusive, is_orphan, ownership_state FROM device "
                                "WHERE id=" + std::to_string(c.id)),
              c.expected)
        << "level " << c.level;
  }
  // Levels 7 and 8 spread back like Permanent Exclusive, and level 9 gives state 1. Device 11 has
  // level 2 and differs from device 3 only by its owner text, yet it gets state 1.
  EXPECT_EQ(One(session.db(), "SELECT is_exclusive, is_orphan, ownership_state FROM device WHERE id=8"), "1|0|0");
  EXPECT_EQ(One(session.db(), "SELECT is_exclusive, is_orphan, ownership_state FROM device WHERE id=9"), "1|0|0");
  EXPECT_EQ(One(session.db(), "SELECT is_exclusive, is_orphan, ownership_state FROM device WHERE id=10"), "1|0|1");
  EXPECT_EQ(One(session.db(), "SELECT is_exclusive, is_orphan, ownership_state FROM device WHERE id=11"), "0|0|1");
  // The downgrade keeps the owner text as it was written.
  EXPECT_EQ(One(session.db(), "SELECT owner_uuid FROM device WHERE id=7"), "g:");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM view_daw"), "2");
  EXPECT_TRUE(ForeignKeysOn(session.db()));
  ExpectIntact(session.db());
}

// Up and down again gives the 3.14 table back for the combinations that the
// level keeps apart.
TEST(Step_3_15, RoundTripKeepsDistinguishableDevices) {
  OpenSession session(DevicesAt314());
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_15 step(&session.connection, &info);
  // Only the columns the step does not rebuild are compared whole. Ownership is checked
  // separately, for devices 1–5 only.
  const auto before = Rows(session.db(), "SELECT id, device_gender, mac, io_bank, assign, "
                                         "description, is_share_preamp FROM device ORDER BY id");
  step.Upgrade();
  step.Downgrade();
  EXPECT_EQ(Rows(session.db(), "SELECT id, device_gender, mac, io_bank, assign, description, "
                               "is_share_preamp FROM device ORDER BY id"),
            before);
  EXPECT_EQ(Rows(session.db(), "SELECT id, is_exclusive, is_orphan, ownership_state FROM device "
                               "WHERE id IN (1, 2, 3, 4, 5) ORDER BY id"),
            (std::vector<std::string>{"1|1|0|1", "2|1|0|-1", "3|1|1|0", "4|0|1|0", "5|0|0|0"}));
  // device_channel_info keeps its three rows through both table rebuilds.
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM device_channel_info"), "3");
  ExpectIntact(session.db());
}

// A body failure in the statement layer leaves the file as it was.
TEST(Step_3_15, FailedUpgradeChangesNothing) {
  OpenSession session(DevicesAt314());
  // A table with this name already exists, so the upgrade's own CREATE fails partway. The checks
  // show that the version, the is_orphan column, the three views and foreign keys all stay as they
  // were.
  Exec(session.db(), "CREATE TABLE device_ownership_level_type ( id integer )");
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_15 step(&session.connection, &info);
  EXPECT_THROW(step.Upgrade(), mixer_session::sqlite_error_base);
  EXPECT_EQ(Version(session.db()), "3.14.0.1");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM pragma_table_info('device') WHERE name='is_orphan'"), "1");
  EXPECT_EQ(One(session.db(), "SELECT count(*) FROM sqlite_master WHERE type='view'"), "3");
  EXPECT_TRUE(ForeignKeysOn(session.db()));
}

}  // namespace
