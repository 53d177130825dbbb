// A full 3.2 session (the rack import's template, stamped as a console
// session) carried 3.2 -> 3.11 -> 2.18 -> 3.11 one step at a time, with
// SQLite's own checks after every step, and the same trip through
// QLR_ConvertSession. What the round trip through 2.18 loses is exactly what
// the steps document; everything else comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/api/qlr_exports.h"
#include "fixtures/template_session.h"
#include "steps_3_1_to_3_11_support.h"
#include "support/scratch.h"

// Declared here with C linkage to match the exported entry point. The tests treat a return of 1 as
// success and read the failure text through QLR_GetLastError.
extern "C" uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                      const char* target_app_id, int target_major,
                                      int target_minor);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace steps_early_test {
namespace {

// Starts from a session built from no fixture and no SQL and has CreateTemplateSession fill it.
// The path is returned even if filling fails, and EXPECT_TRUE records that failure.
std::string Template() {
  const std::string path = SessionFromFixtures({}, "");
  EXPECT_TRUE(ko_test::CreateTemplateSession(path, true));
  return path;
}

// Both tables are indexed by chain index. kHigh gives the version after the upgrade of that index,
// kLow the version after its downgrade. For example, index 4 gives 3.2 up and 3.1 down, and index
// 2 down gives 2.18. Valid indexes are 2 to 12; entries 0 and 1 are empty.
std::string VersionAfter(int chain_index, bool upgrade) {
  static const char* const kHigh[] = {"", "", "3.1", "3.2", "3.3", "3.4.0.0", "3.5.0.0", "3.6.0.0",
                                      "3.7.0.0", "3.8.0.0", "3.9.0.0", "3.10.0.0", "3.11.0.0"};
  static const char* const kLow[] = {"", "", "2.18", "3.1", "3.2", "3.3", "3.4.0.0", "3.5.0.0",
                                     "3.6.0.0", "3.7.0.0", "3.8.0.0", "3.9.0.0", "3.10.0.0"};
  return upgrade ? kHigh[chain_index] : kLow[chain_index];
}

void Walk(const std::string& path, int from, int to) {
  const bool upgrade = from <= to;
  for (int index = from; upgrade ? index <= to : index >= to; index += upgrade ? 1 : -1) {
    SCOPED_TRACE("chain index " + std::to_string(index) + (upgrade ? " up" : " down"));
    // A failed ASSERT leaves only Walk, not the calling test. Because RunStep returns the failure
    // text, that text appears in the assertion message.
    ASSERT_EQ("", RunStep(path, index, upgrade));
    EXPECT_EQ(VersionAfter(index, upgrade), Version(path));
    ExpectIntact(path);
  }
}

// What a 3.11 session holds, table by table, as the round trip compares it.
struct Probe {
  const char* what;
  const char* sql;
};
// Each probe's result is captured at 3.11 and must come back identical after 3.11 -> 2.18 -> 3.11.
// The queries leave out what kChanged and the latency-preset check cover: plugs 140 to 155 and
// chainers of cluster type 21 or -1. The first probe joins six type tables, each tagged with a
// letter, into one result.
const Probe kKept[] = {
    {"type tables",
     "SELECT 'c' || group_concat(id || name) FROM cluster_type UNION ALL SELECT 'g' || group_concat(id || name) FROM device_gender "
     "UNION ALL SELECT 'k' || group_concat(id || name) FROM clock_type UNION ALL SELECT 's' || group_concat(id || name) FROM src_routing_type "
     "UNION ALL SELECT 'l' || group_concat(id || name) FROM mixer_settings_load_session_opt UNION ALL SELECT 'p' || group_concat(id || name) FROM sr_preference"},
    {"snapshots", "SELECT * FROM snapshot ORDER BY id"},
    {"plugs", "SELECT * FROM plug ORDER BY id"},
    {"snapshot plug-in states and their presets (by digest), latency groups aside",
     "SELECT sp.id, plug_id, snapshot_id, setup_type_id, bypass, mute, docked, fw_posx, fw_posy, fw_always_on_top, "
     "pp.hash FROM snapshot_plugin sp JOIN plugin_preset pp ON pp.id = sp.preset_id "
     "WHERE plug_id NOT BETWEEN 140 AND 155 ORDER BY sp.id"},
    {"snapshot chainers (renumbered by step 3.9's rebuilds)",
     "SELECT chainer_id, snapshot_id, name, preset_name FROM snapshot_chainer ORDER BY chainer_id, snapshot_id"},
    {"snapshot assignments", "SELECT * FROM snapshot_assignment ORDER BY id"},
    {"mixer settings", "SELECT * FROM mixer_settings"},
    {"config_info", "SELECT * FROM config_info ORDER BY track_type"},
    {"recall-safe routing", "SELECT * FROM recall_safe_routing ORDER BY id"},
    {"iom chunks", "SELECT * FROM snapshot_iom ORDER BY id"},
    {"chainers other than latency groups, by name and place",
     "SELECT id, name, cluster_type, cluster_type_index FROM chainer WHERE cluster_type != 21 AND cluster_type != -1 ORDER BY id"},
    {"info", "SELECT * FROM info"},
};

// What the trip through 2.18 changes, as documented by steps 3.1 and 3.9.
struct Change {
  const char* what;
  const char* sql;
  // Expected Rows output before and after the trip, in Rows' format: columns joined by "|", rows
  // by ";".
  const char* at_3_11;
  const char* after_trip;
};
// The chainer groups add up on both sides: 60+24+52+16+4 = 156 rows at 3.11 and 152+4 = 156 after
// the trip. So the trip changes column values, not the number of chainers.
const Change kChanged[] = {
    {"latency groups become cluster type -1",
     "SELECT cluster_type, COUNT(*) FROM chainer WHERE name = '' AND id BETWEEN 140 AND 155 GROUP BY cluster_type",
     "21|16", "-1|16"},
    {"chainer output and stem columns are not kept by 2.18",
     "SELECT num_inputs, num_outputs, input_stem_format, output_stem_format, COUNT(*) FROM chainer GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4",
     "-1|-1|-1|-1|60;0|0|0|0|24;0|1|0|0|52;0|8|0|0|16;1|1|100|100|4",
     "-1|-1|0|0|152;1|-1|0|0|4"},
    {"the clock master row of the internal clock", "SELECT id FROM clock_source_master", "0", "1"},
    {"hot plug-ins are dropped at 2.18; step 3.9 puts back the live snapshot's row",
     "SELECT * FROM snapshot_hot_plugins ORDER BY id", "1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1",
     "-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1"},
};

TEST(Steps_3_1_to_3_11, TemplateSessionRoundTripsThrough2_18) {
  const std::string path = Template();
  ExpectIntact(path);
  // Steps the 3.2 template up through indices 4 to 12, which ends at 3.11.0.0.
  Walk(path, 4, 12);
  // One slot per probe, so each result can be compared by index after the trip.
  std::string at_3_11[sizeof kKept / sizeof kKept[0]];
  for (size_t i = 0; i < sizeof kKept / sizeof kKept[0]; ++i) at_3_11[i] = Rows(path, kKept[i].sql);
  for (const Change& c : kChanged) EXPECT_EQ(c.at_3_11, Rows(path, c.sql)) << c.what;

  // Latency groups lose their type at 2.18, so on the way back no pass
  // brings their presets past the form they had then.
  const char* latency_presets =
      "SELECT pp.hash FROM snapshot_plugin sp JOIN plugin_preset pp ON pp.id = sp.preset_id "
      "WHERE plug_id BETWEEN 140 AND 155 AND snapshot_id = -1 ORDER BY sp.id";
  // Captured before the trip so the final check can show that these presets do not come back
  // unchanged.
  const std::string latency_at_3_11 = Rows(path, latency_presets);

  // Down from 12 to 2 ends at 2.18, where snapshot_assignment is gone and
  // global_plugin_specific_data exists. The walk then goes back up to 3.11.
  Walk(path, 12, 2);
  EXPECT_FALSE(HasTable(path, "snapshot_assignment"));
  EXPECT_TRUE(HasTable(path, "global_plugin_specific_data"));
  Walk(path, 2, 12);

  for (size_t i = 0; i < sizeof kKept / sizeof kKept[0]; ++i)
    EXPECT_EQ(at_3_11[i], Rows(path, kKept[i].sql)) << kKept[i].what;
  for (const Change& c : kChanged) EXPECT_EQ(c.after_trip, Rows(path, c.sql)) << c.what;
  // Expects a difference rather than equality, because these presets stay in the form they had at
  // 2.18.
  EXPECT_NE(latency_at_3_11, Rows(path, latency_presets));
}

// Three conversions through the exported entry point feed each other: the template to 3.11, that
// file to 2.18, and that one back to 3.11. All files are in the template's folder.
TEST(Steps_3_1_to_3_11, TemplateSessionThroughTheExport) {
  const std::string source = Template();
  const std::string dir = source.substr(0, source.rfind('/'));
  const struct {
    const char* from;
    const char* to;
    int major, minor;
    const char* version;
  } trips[] = {
      {"", "/at_3_11.db", 3, 11, "3.11.0.0"},
      {"/at_3_11.db", "/at_2_18.db", 2, 18, "2.18"},
      {"/at_2_18.db", "/again_3_11.db", 3, 11, "3.11.0.0"},
  };
  for (const auto& t : trips) {
    SCOPED_TRACE(t.to);
    // An empty `from` means the template itself; otherwise it is the previous trip's output in the
    // same folder.
    const std::string from = *t.from ? dir + t.from : source;
    const std::string to = dir + t.to;
    const uint8_t ok = QLR_ConvertSession(from.c_str(), to.c_str(), "com.korvo.mixer.orca", t.major, t.minor);
    int code = 0;
    const char* text = nullptr;
    // The last error is read before the assertion so its text can appear in the message if the
    // conversion failed.
    QLR_GetLastError(&code, &text);
    ASSERT_EQ(1, ok) << (text ? text : "");
    EXPECT_EQ(t.version, Version(to));
    // Rows yields "ok" for a sound file, and an empty string when foreign_key_check finds nothing.
    EXPECT_EQ("ok", Rows(to, "PRAGMA integrity_check"));
    EXPECT_EQ("", Rows(to, "PRAGMA foreign_key_check"));
  }
}

// The monitor chainers step 3.8 adds carry a channel preset with every
// parameter position, so the later steps that rewrite a position by number
// (the chainer type at 592 in 3.16) find it.
TEST(Steps_3_1_to_3_11, MonitorChannelPresetsReachTheLatestSchema) {
  const std::string source = Template();
  // Sets the template's track count for track type 0 to 32 before converting all the way to 3.20.
  Exec(source, "UPDATE config_info SET num_tracks = 32 WHERE track_type = 0;");
  const std::string target = source.substr(0, source.rfind('/')) + "/at_3_20.db";
  ASSERT_EQ(1, QLR_ConvertSession(source.c_str(), target.c_str(), "com.korvo.mixer.orca", 3, 20));
  EXPECT_EQ("3.20.0.6", Version(target));
  EXPECT_EQ("", Rows(target, "PRAGMA foreign_key_check"));
  // Python's sqlite3 and ElementTree read the converted file apart from the C++ code. For each
  // obj_type 2 object named "Mon %", the script takes the live-snapshot (id -1) preset of its plug
  // in slot -1. It then prints the row count, the set of Parameters lengths and the set of values
  // at position 592.
  const std::string out = RunPython(R"PY(
import sqlite3
import xml.etree.ElementTree as ET
db = sqlite3.connect(')PY" + target + R"PY(')
rows = db.execute("SELECT o.obj_index, pp.preset FROM object o JOIN plug p ON p.chainer_id = o.id AND p.slot = -1 JOIN snapshot_plugin sp ON sp.plug_id = p.id AND sp.snapshot_id = -1 JOIN plugin_preset pp ON pp.id = sp.preset_id WHERE o.obj_type = 2 AND o.name LIKE 'Mon %' ORDER BY o.obj_index").fetchall()
print(len(rows), sorted({len(ET.fromstring(p).find('Preset/PresetData/Parameters').text.split()) for _, p in rows}), sorted({ET.fromstring(p).find('Preset/PresetData/Parameters').text.split()[592] for _, p in rows}))
)PY");
  // Expects 8 monitor presets, each with 667 parameters and all with 3 at position 592.
  // Single-element sets mean every preset agrees.
  EXPECT_EQ("8 [667] ['3']\n", out);
}

}  // namespace
}  // namespace steps_early_test
