// Step 3.6: routes into the outputs (cluster type 11) lose their source
// fields on the way up and get them back from parameter 379 of the source
// chainer's chain preset on the way down.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/steps/step_3_6.h"
#include "steps_3_1_to_3_11_support.h"

namespace steps_early_test {
namespace {

// Position of step 3.6 in the chain given to RunStep.
constexpr int kChainIndex = 7;
const char* kBase = "steps_3_4_to_3_11_base.sql";

// A chain preset whose Parameters hold `token` at position 379 and no value
// elsewhere.
std::string ChainPreset(const std::string& token) {
  std::string parameters;
  // Token positions count from 0: the loop writes 379 placeholders, then the token, each followed
  // by one space.
  for (int i = 0; i < 380; ++i) parameters += (i == 379 ? token : std::string("*")) + " ";
  // One SETUP_A block with the Mixer/MCAU header used by the chain presets in these tests.
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"\" GenericType=\"MCAT\"><PresetHeader>"
         "<PluginName>Mixer</PluginName><PluginSubComp>MCAU</PluginSubComp></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" + parameters +
         "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

// Route r from aux chainer r (id 10 + r) into output 0, channel r, whose
// chain preset (id 10 + r) holds `token` at 379.
std::string RouteFromAux(int r, const std::string& token, bool with_preset = true) {
  // Route id and source index are both r, with source cluster type 2 and destination cluster type
  // 11.
  std::string sql = "INSERT INTO routes VALUES (" + std::to_string(r) + ", 2, " + std::to_string(r) +
                    ", 3, 0, 0, 3, 0, 11, 0, 0, 0, " + std::to_string(r) + ", 0, 0, 0);";
  // Preset id 10 + r is stored, and every state of plug 10 + r in snapshots above -2 points at it;
  // without it the chainer keeps its fixture preset.
  if (with_preset)
    sql += "INSERT INTO plugin_preset VALUES (" + std::to_string(10 + r) + ", 'p" + std::to_string(r) +
           "', 0, '" + ChainPreset(token) + "');"
           "UPDATE snapshot_plugin SET preset_id = " + std::to_string(10 + r) + " WHERE plug_id = " +
           std::to_string(10 + r) + " AND snapshot_id > -2;";
  return sql;
}

// A number far beyond any int (and any double).
const std::string kHugeText = "1" + std::string(320, '0');
// Points into kHugeText, which is defined earlier in this file and so initialized first; both live
// for the whole run.
const char* const kHuge = kHugeText.c_str();

struct RouteCase {
  const char* token;
  const char* source;  // src_section_type|src_control_id|src_asgn_type after the downgrade
};
// Fractions truncate toward zero (2.9 reads as 2, -0.5 as 0); only 0 to 4 map to a source, while
// -1, other numbers or an unreadable token give -1|-1|-1.
const RouteCase kCases[] = {
    {"-1", "-1|-1|-1"},  {"0", "0|8|1"},      {"1", "7|0|0"},      {"2", "7|0|1"},
    {"3", "7|2|1"},      {"4", "16|-1|1"},    {"2.9", "7|0|1"},    {"-0.5", "0|8|1"},
    {"5", "-1|-1|-1"},   {"7", "-1|-1|-1"},   {"-2", "-1|-1|-1"},  {"*", "-1|-1|-1"},
    // Far beyond any int: no undefined conversion, the "any other" row.
    {kHuge, "-1|-1|-1"},
    {"-99999999999", "-1|-1|-1"},
};

std::string Session() {
  std::string sql = "UPDATE info SET schema_version_minor = 6;";
  int r = 0;
  // Route r gets the token of kCases[r], so routes 0 to 13 line up with the checks in the
  // downgrade test.
  for (const RouteCase& c : kCases) sql += RouteFromAux(r++, c.token);
  sql += RouteFromAux(r++, "", false);  // no preset row at all
  // From the inputs cluster (10): left alone.
  sql += "INSERT INTO routes VALUES (90, 10, 0, 3, 0, 0, 3, 0, 11, 1, 0, 0, 0, 0, 0, 0);";
  // Into a non-output: untouched.
  sql += "INSERT INTO routes VALUES (91, 0, 0, 3, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0);";
  return SessionFromFixtures({kBase}, sql);
}

// Checks the mapping on doubles directly: 4.999 still gives the source for 4 and -0.9 the source
// for 0. NaN, both infinities, ±1e300 and 2^32 fall to the no-source row; 2^32 taken modulo 32
// bits would read as 0.
TEST(Step_3_6, SourceFromParameter379) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int section, control, asgn;
  } cases[] = {
      {-1, -1, -1, -1}, {0, 0, 8, 1},     {1, 7, 0, 0},      {2, 7, 0, 1},      {3, 7, 2, 1},
      {4, 16, -1, 1},   {4.999, 16, -1, 1}, {5, -1, -1, -1}, {-1.5, -1, -1, -1}, {-0.9, 0, 8, 1},
      {nan, -1, -1, -1}, {inf, -1, -1, -1}, {-inf, -1, -1, -1}, {1e300, -1, -1, -1},
      {-1e300, -1, -1, -1}, {4294967296.0, -1, -1, -1},
  };
  for (const auto& c : cases) {
    const OutputRouteSource s = SourceFromParameter379(c.value);
    EXPECT_EQ(c.section, s.section_type) << c.value;
    EXPECT_EQ(c.control, s.control_id) << c.value;
    EXPECT_EQ(c.asgn, s.asgn_type) << c.value;
  }
}

TEST(Step_3_6, UpgradeKeepsOneRoutePerOutputChannelWithoutSource) {
  const std::string path = SessionFromFixtures(
      {kBase}, "UPDATE info SET schema_version_minor = 5;"
               "INSERT INTO routes VALUES (1, 0, 0, 3, 0, 0, 3, 0, 11, 0, 0, 0, 0, 0, 0, 0);"
               "INSERT INTO routes VALUES (2, 0, 1, 3, 0, 0, 3, 0, 11, 0, 0, 0, 0, 0, 0, 0);"
               "INSERT INTO routes VALUES (3, 0, 1, 3, 0, 0, 3, 0, 11, 0, 0, 0, 1, 0, 0, 0);"
               "INSERT INTO routes VALUES (4, 0, 1, 3, 0, 0, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0);");
  ASSERT_EQ("", RunStep(path, kChainIndex, true));
  EXPECT_EQ("3.6.0.0", Version(path));
  EXPECT_EQ("1", Rows(path, "SELECT COUNT(*) FROM routes WHERE dst_cluster_type = 11 AND dst_channel_index = 0"));
  // Routes 1 and 2 share output channel 0, and one of them goes. The routes left into outputs lose
  // their source, while route 4, into cluster type 2, keeps 3|3|1.
  EXPECT_EQ("-1|-1|-1;-1|-1|-1;3|3|1",
            Rows(path, "SELECT src_section_type, src_control_id, src_asgn_type FROM routes ORDER BY id"));
  ExpectIntact(path);
}

TEST(Step_3_6, DowngradeRebuildsSourcesFromTheChainPresets) {
  const std::string path = Session();
  ASSERT_EQ("", RunStep(path, kChainIndex, false));
  EXPECT_EQ("3.5.0.0", Version(path));
  int r = 0;
  for (const RouteCase& c : kCases) {
    EXPECT_EQ(c.source, Rows(path, "SELECT src_section_type, src_control_id, src_asgn_type FROM routes "
                                   "WHERE id = " + std::to_string(r++)))
        << "token " << std::string(c.token).substr(0, 12);
  }
  // Route 14, with no preset row, gets no source.
  EXPECT_EQ("-1|-1|-1", Rows(path, "SELECT src_section_type, src_control_id, src_asgn_type FROM routes "
                                   "WHERE id = " + std::to_string(r)));
  // Route 90, from the inputs, and route 91, into cluster type 2, keep their sources.
  EXPECT_EQ("3|3|0;3|3|0", Rows(path, "SELECT src_section_type, src_control_id, src_asgn_type FROM routes "
                                      "WHERE id >= 90 ORDER BY id"));
  ExpectIntact(path);
}

TEST(Step_3_6, DowngradeOfARackSessionGivesEveryOutputRouteOneSource) {
  const std::string path = Session();
  // The second name marks a rack session; then every output route below 90 gets 7|0|1 whatever its
  // preset holds, including route 14.
  TestSessionInfo info("com.korvo.mixer.orca", "com.korvo.mixer.TCTS");
  ASSERT_EQ("", RunStep(path, kChainIndex, false, &info));
  EXPECT_EQ("7|0|1", Rows(path, "SELECT DISTINCT src_section_type, src_control_id, src_asgn_type "
                                "FROM routes WHERE id < 90"));
  EXPECT_EQ("3|3|0;3|3|0", Rows(path, "SELECT src_section_type, src_control_id, src_asgn_type FROM routes "
                                      "WHERE id >= 90 ORDER BY id"));
}

}  // namespace
}  // namespace steps_early_test
