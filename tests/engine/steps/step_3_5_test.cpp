// Step 3.5: factory recall-safe routing for rack sessions on the way up; 24
// aux chainers cut back to 16 on the way down, with cascading deletes.
#include <gtest/gtest.h>

#include "common/sql_utils.h"
#include "engine/steps/step_3_5.h"
#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Position of step 3.5 in the chain given to RunStep.
constexpr int kChainIndex = 6;
const char* kBase = "steps_3_4_to_3_11_base.sql";
// The base fixture is at 3.4; raising the minor version to 5 makes it a 3.5 session for the
// downgrade tests.
const char* kAt3_5 = "UPDATE info SET schema_version_minor = 5;";

// Aux chainers 16 to `last` (ids 26...) with their plugs, states and rows.
std::string MoreAux(int last, int configured) {
  // Counts i from 16 up to last, so last = 23 adds chainers 26 to 33, named Aux 17 to Aux 24. Each
  // gets a channel plug with its own id and slot -1, a slot-0 plug with id 1000 + chainer id, a
  // state per plug per snapshot and a chainer row per snapshot. The aux count in config_info is
  // set to configured, apart from how many chainers exist.
  return "WITH RECURSIVE aux(i) AS (SELECT 16 UNION ALL SELECT i + 1 FROM aux WHERE i < " +
         std::to_string(last) +
         ") INSERT INTO chainer SELECT 10 + i, 'Aux ' || (i + 1), 2, i, 1, 2, 0, 0 FROM aux;"
         "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain) "
         "  SELECT id, id, -1, '', '', 0, 0 FROM chainer WHERE id >= 26;"
         "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain) "
         "  SELECT 1000 + id, id, 0, 'Dyn', 'XD01', 0, 0 FROM chainer WHERE id >= 26;"
         "INSERT INTO snapshot_plugin (plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute) "
         "  SELECT plug.id, 0, snapshot.id, -1, 0, 0 FROM plug, snapshot WHERE plug.chainer_id >= 26;"
         "INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, internal_routes_id) "
         "  SELECT chainer.id, snapshot.id, chainer.name, 0 FROM chainer, snapshot WHERE chainer.id >= 26;"
         "UPDATE config_info SET num_tracks = " + std::to_string(configured) + " WHERE track_type = 2;" +
         kAt3_5;
}

TEST(Step_3_5, UpgradeRefillsRecallSafeRoutingOnlyForRackTargets) {
  // These are the rows the step writes for a rack target, replacing whatever the session held.
  const std::string factory =
      "1|0|-1|2|-1;2|0|-1|1|-1;3|0|-1|6|-1;4|0|-1|3|-1;5|2|-1|2|-1;6|2|-1|6|-1;7|2|-1|3|-1;"
      "8|1|-1|2|-1;9|1|-1|6|-1;10|1|-1|3|-1;11|3|-1|6|-1;12|4|-1|6|-1;13|5|-1|6|-1;"
      "14|-1|-1|12|-1;15|-1|-1|13|-1";
  // These are the fixture's own two rows, which console targets keep unchanged.
  const std::string kept = "7|0|1|11|0;9|2|3|11|1";
  const struct {
    const char* target;
    std::string expected;
  } cases[] = {
      {"com.korvo.mixer.orca", kept},
      {"com.korvo.mixer.pavane", kept},
      {"com.korvo.mixer.tcts", factory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Each case gets a fresh session, since the upgrade rewrites it.
    const std::string path = SessionFromFixtures({kBase});
    TestSessionInfo info(c.target);
    ASSERT_EQ("", RunStep(path, kChainIndex, true, &info));
    EXPECT_EQ("3.5.0.0", Version(path));
    EXPECT_EQ(c.expected, Rows(path, "SELECT * FROM recall_safe_routing ORDER BY id"));
    ExpectIntact(path);
  }
}

TEST(Step_3_5, DowngradeCutsOnlyTwentyFourAuxBackToSixteen) {
  // Only a configured count of 24 triggers the cut; at 20 the four extra chainers stay, and at 16
  // there are none to remove.
  const struct {
    int last_index, configured;
    const char* aux_count;
    const char* config;
  } cases[] = {
      {23, 24, "16", "16"},  // 24: chainers 16 to 23 go
      {19, 20, "20", "20"},  // any other count: untouched
      {15, 16, "16", "16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    const std::string path = SessionFromFixtures(
        {kBase}, c.last_index > 15 ? MoreAux(c.last_index, c.configured) : kAt3_5);
    ASSERT_EQ("", RunStep(path, kChainIndex, false));
    EXPECT_EQ("3.4.0.0", Version(path));
    EXPECT_EQ(c.aux_count, Rows(path, "SELECT COUNT(*) FROM chainer WHERE cluster_type = 2"));
    EXPECT_EQ(c.config, Rows(path, "SELECT num_tracks FROM config_info WHERE track_type = 2"));
    if (c.configured == 24) {
      // Plugs, states and snapshot rows of the removed chainers went with them.
      EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM plug WHERE chainer_id >= 26"));
      // AND binds tighter than OR, so this counts the states of plugs 26 to 99 and of the slot-0
      // plugs above 1000.
      EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM snapshot_plugin WHERE plug_id >= 26 AND plug_id < 100 OR plug_id > 1000"));
      EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM snapshot_chainer WHERE chainer_id >= 26"));
    }
    // The fixture's own 88 states are the same in every case, so the cut reaches only the added
    // chainers.
    EXPECT_EQ("88", Rows(path, "SELECT COUNT(*) FROM snapshot_plugin WHERE plug_id < 26 OR plug_id = 100"));
    ExpectIntact(path);
  }
}

// The cut relies on ON DELETE CASCADE: it must cascade even on a connection
// whose foreign keys were left off before this direction ran.
TEST(Step_3_5, DowngradeCascadesOnAConnectionWithForeignKeysOff) {
  const std::string path = SessionFromFixtures({kBase}, MoreAux(23, 24));
  TestSessionInfo info;
  mixer_session::SqliteConection connection;
  connection.open_db(path.c_str());
  mixer_session::exec_statement(connection.get_db(), "PRAGMA foreign_keys=OFF");
  CConverter_3_5 step(&connection, &info);
  step.Downgrade();
  // Closed before the file is read back through Rows.
  connection.close();
  EXPECT_EQ("0", Rows(path, "SELECT COUNT(*) FROM plug WHERE chainer_id >= 26"));
  ExpectIntact(path);
}

TEST(Step_3_5, DowngradeWithoutAuxConfigurationFailsAndChangesNothing) {
  const std::string path =
      SessionFromFixtures({kBase}, std::string(kAt3_5) + "DELETE FROM config_info WHERE track_type = 2;");
  // Reading the aux count fails when its config_info row is missing; the error names the method
  // and the version stays 3.5.0.0.
  EXPECT_EQ("CConverter_3_5::GetCurrentNumberOfAuxChainers() - Unexpected SQL error",
            RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.5.0.0", Version(path));
  ExpectIntact(path);
}

}  // namespace
}  // namespace steps_early_test
