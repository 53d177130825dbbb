// Step 3.11: load option 5 "Remote Console"; steps 3.7 and 3.10 change only
// the version.
#include <gtest/gtest.h>

#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Shared base fixture; each test then sets `schema_version_minor` so the session reads as the
// version the step under test starts from.
const char* kBase = "steps_3_4_to_3_11_base.sql";
const char* kOptions = "SELECT id || ':' || name FROM mixer_settings_load_session_opt ORDER BY id";
const std::string kOptions_3_10 =
    "0:Load last session and first snapshot;1:Load last session with last snapshot;"
    "2:New session;3:Load last session with last state;4:Session template";

TEST(Step_3_11, RoundTripAddsAndRemovesRemoteConsole) {
  // Minor 10 makes the base a 3.10 session, the starting point for chain index 12, which goes 3.10
  // to 3.11.
  const std::string path = SessionFromFixtures({kBase}, "UPDATE info SET schema_version_minor = 10;");
  ASSERT_EQ("", RunStep(path, 12, true));
  EXPECT_EQ("3.11.0.0", Version(path));
  EXPECT_EQ(kOptions_3_10 + ";5:Remote Console", Rows(path, kOptions));
  ExpectIntact(path);

  // A session using option 5 must drop to option 0 on the way down, as checked below, since 3.10
  // has no row 5.
  Exec(path, "UPDATE mixer_settings SET load_session_opt = 5;");
  ASSERT_EQ("", RunStep(path, 12, false));
  EXPECT_EQ("3.10.0.0", Version(path));
  EXPECT_EQ(kOptions_3_10, Rows(path, kOptions));
  EXPECT_EQ("0", Rows(path, "SELECT load_session_opt FROM mixer_settings"));
  ExpectIntact(path);
}

TEST(Step_3_11, UpgradeOfASessionThatHasTheOptionFailsAndRollsBack) {
  // One clash takes id 5 under another name and the other takes the name under id 6; either must
  // make the upgrade fail and leave the version at 3.10.
  for (const char* clash : {"INSERT INTO mixer_settings_load_session_opt VALUES (5, 'Other');",
                            "INSERT INTO mixer_settings_load_session_opt VALUES (6, 'Remote Console');"}) {
    SCOPED_TRACE(clash);
    const std::string path = SessionFromFixtures(
        {kBase}, std::string("UPDATE info SET schema_version_minor = 10;") + clash);
    EXPECT_NE("", RunStep(path, 12, true));
    EXPECT_EQ("3.10.0.0", Version(path));
    ExpectIntact(path);
  }
}

TEST(Steps_3_7_and_3_10, ChangeOnlyTheVersion) {
  const struct {
    // The chain index is `high_minor` + 1, so index 8 is 3.6 to 3.7 and index 11 is 3.9 to 3.10.
    int chain_index, low_minor, high_minor;
  } cases[] = {{8, 6, 7}, {11, 9, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chain_index);
    const std::string path = SessionFromFixtures(
        {kBase}, "UPDATE info SET schema_version_minor = " + std::to_string(c.low_minor) + ";");
    // These rows are read before the round trip and must come back unchanged, since the steps
    // change nothing but the version.
    const std::string before = Rows(path, "SELECT * FROM chainer") + Rows(path, "SELECT * FROM snapshot_plugin");
    ASSERT_EQ("", RunStep(path, c.chain_index, true));
    EXPECT_EQ("3." + std::to_string(c.high_minor) + ".0.0", Version(path));
    ASSERT_EQ("", RunStep(path, c.chain_index, false));
    EXPECT_EQ("3." + std::to_string(c.low_minor) + ".0.0", Version(path));
    EXPECT_EQ(before, Rows(path, "SELECT * FROM chainer") + Rows(path, "SELECT * FROM snapshot_plugin"));
    ExpectIntact(path);
  }
}

}  // namespace
}  // namespace steps_early_test
