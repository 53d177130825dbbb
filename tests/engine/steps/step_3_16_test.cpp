// Step 3.16 on a 3.15 session with channel presets, latency groups and the
// section-8 recall-safe and scope entries
// (tests/fixtures/step_3_15_channel_presets.sql).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "engine/steps/step_3_16.h"
#include "engine/steps/steps_3_12_to_3_16_support.h"
#include "support/scratch.h"

namespace {

using namespace steps_mid_test;
using Lines = std::vector<std::string>;

// A chain preset of the "2" form whose SETUP_A parameter i is `first`.i
// unless `special` says otherwise (every i also in SETUP_B, with 77 at 592
// and 147), separated by spaces, ";" and line breaks.
std::string ChainPreset(int first, const std::map<int, std::string>& special) {
  // Token i is "first.i". In SETUP_A a token listed in special replaces it, and in SETUP_B
  // positions 147 and 592 become "77". A line break follows every tenth token, otherwise ";"
  // follows indexes divisible by 7, otherwise a space. For example, 49 is followed by a line break
  // even though 49 is divisible by 7, while 63 is followed by ";".
  auto parameters = [&](bool setup_a) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
      std::string token = std::to_string(first) + "." + std::to_string(i);
      if (setup_a && special.count(i)) token = special.at(i);
      if (!setup_a && (i == 592 || i == 147)) token = "77";
      text += token + (i % 10 == 9 ? "\n" : (i % 7 == 0 ? ";" : " "));
    }
    return text;
  };
  // The preset is a version-2 tree with one preset holding SETUP_A and SETUP_B parameter blocks,
  // in that order. The decoder reads the two blocks in that order.
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"Chan\" GenericType=\"MCAT\">"
         "<PresetHeader><PluginName>Mixer</PluginName></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" +
         parameters(true) +
         "</Parameters></PresetData><PresetData Setup=\"SETUP_B\"><Parameters "
         "Type=\"RealWorld\">" +
         parameters(false) + "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

void SetPreset(sqlite3* db, int id, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "UPDATE plugin_preset SET preset=?1 WHERE id=?2", -1, &stmt, nullptr);
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
  // statement.
  sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, id);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
}

// The fixture with its presets: inputs 7, auxes 5, DCA 4, group 11 at both
// chainer-type positions; input 108 has a control-track preset.
std::string ChannelPresetsAt315(const std::string& path) {
  // Presets 1–4 carry the same value at both 147 and 592 in SETUP_A: 7, 5, 4 and 11. Their
  // first-token prefix tells them apart in the decoded output. Preset 5 is a version-3 tree, which
  // the decoder only reports by version.
  SessionFromFixture("step_3_15_channel_presets.sql", path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  SetPreset(db, 1, ChainPreset(1, {{592, "7"}, {147, "7"}}));
  SetPreset(db, 2, ChainPreset(2, {{592, "5"}, {147, "5"}}));
  SetPreset(db, 3, ChainPreset(3, {{592, "4"}, {147, "4"}}));
  SetPreset(db, 4, ChainPreset(4, {{592, "11"}, {147, "11"}}));
  SetPreset(db, 5, "<PresetChunkXMLTree version=\"3\" Name=\"MuteGroup\"><Preset><Mixer_Controls/>"
                   "</Preset></PresetChunkXMLTree>");
  // The raw connection is closed before the converter opens its own session on the file.
  sqlite3_close(db);
  return path;
}

// Each channel-plug row of snapshot_plugin with its preset decoded by
// Python's xml module: the preset's source (the first token's prefix), the
// SETUP_A tokens at 147 and 592, SETUP_B at 592, and whether every other
// token and separator is as written.
const char kDecodeChannelPresets[] = R"PY(
import re, sqlite3, sys
import xml.etree.ElementTree as ET
db = sqlite3.connect(sys.argv[1])
for sp, preset_id, text in db.execute("""SELECT sp.id, sp.preset_id, pp.preset FROM snapshot_plugin sp
        JOIN plugin_preset pp ON pp.id=sp.preset_id ORDER BY sp.id"""):
    root = ET.fromstring(text)
    if root.get('version') != '2':
        print(sp, 'version', root.get('version'))
        continue
    a, b = [d.find('Parameters').text for d in root.find('Preset').findall('PresetData')]
    ta, tb = re.split(r'[ ;\n]', a.strip()), re.split(r'[ ;\n]', b.strip())
    first = ta[0].split('.')[0]
    others = all(ta[i] == '%s.%d' % (first, i) for i in range(600) if i not in (147, 592))
    seps = re.sub(r'[^ ;\n]', '', a.strip()) == re.sub(r'[^ ;\n]', '', b.strip())
    print(sp, first, ta[147], ta[592], tb[592], others and seps and len(ta) == 600)
)PY";

// Each printed line is read as: snapshot_plugin id, source preset, SETUP_A at 147, SETUP_A at 592,
// SETUP_B at 592, and the check flag. For example, "7 2 5 3 77 True" is row 7 built from preset 2,
// with 147 still 5 and 592 now 3.
std::string Decoded(const std::string& path) { return RunPython(kDecodeChannelPresets, path); }

// A newline follows every line, the last one included, to match the decoder's print output
// exactly.
std::string Join(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}


TEST(Step_3_16, UpgradeForOrcaWritesTheChainerTypeAt592) {
  const std::string path = ChannelPresetsAt315(ko_test::ScratchDir() + "/session.db");
  OpenSession session(path);
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_16 step(&session.connection, &info);
  step.Upgrade();
  sqlite3* db = session.db();

  EXPECT_EQ(Version(db), "3.16.0.2");
  // Inputs share one new preset; each aux gets its own (index 3: 2, index 9:
  // 3) and only its own rows move; the DCA becomes 9; the group already holds
  // 11 and keeps its row; the slot-0 plug keeps the old input preset.
  EXPECT_EQ(Decoded(path), Join({"1 1 7 13 77 True", "2 1 7 13 77 True", "3 1 7 13 77 True",
                                 "4 1 7 13 77 True", "5 2 5 2 77 True", "6 2 5 2 77 True",
                                 "7 2 5 3 77 True", "8 2 5 3 77 True", "9 3 4 9 77 True",
                                 "10 3 4 9 77 True", "11 4 11 11 77 True", "12 4 11 11 77 True",
                                 "13 1 7 7 77 True", "14 version 3", "15 version 3"}));
  // Rows 11 and 12 still point at preset 4, and rows 13 and 14 keep presets 1 and 5. Only rows
  // whose 592 value changes are moved to another preset.
  EXPECT_EQ(Rows(db, "SELECT id, preset_id FROM snapshot_plugin WHERE id IN (11, 12, 13, 14) ORDER BY id"),
            (Lines{"11|4", "12|4", "13|1", "14|5"}));
  EXPECT_EQ(One(db, "SELECT count(DISTINCT preset_id) FROM snapshot_plugin WHERE id BETWEEN 1 AND 4"), "1");
  // Nine preset rows exist after the upgrade. Four of them have a 64-character hash and a
  // ref_count of 0.
  EXPECT_EQ(One(db, "SELECT count(*) FROM plugin_preset"), "9");
  EXPECT_EQ(One(db, "SELECT count(*) FROM plugin_preset WHERE length(hash)=64 AND ref_count=0"), "4");

  // The upgrade replaces the latency_group colours with 4 and 0. The downgrade test below expects
  // the earlier values back.
  EXPECT_EQ(Rows(db, "SELECT obj_id, color FROM latency_group ORDER BY obj_id"), (Lines{"106|4", "107|0"}));
  // The upgrade leaves exactly one recall-safe row for section_type 18, with -1 in every other key
  // column.
  EXPECT_EQ(Rows(db, "SELECT track_type, track_type_index, section_type, section_index, channel_index, "
                     "control_id FROM recall_safe_chainer_param WHERE section_type=18"),
            (Lines{"-1|-1|18|-1|-1|-1"}));
  // There are two scope rows for section 18, with snapshot ids -1 and 1.
  EXPECT_EQ(Rows(db, "SELECT snapshot_id, track_type FROM scope_chainer_param WHERE section_type=18 "
                     "ORDER BY snapshot_id"),
            (Lines{"-1|-1", "1|-1"}));
  // Orca gets solo_mode 1, and the rack application below gets 2.
  EXPECT_EQ(One(db, "SELECT solo_mode FROM mixer_settings"), "1");
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE name='Idx_snapshot_plugin_snapshot_and_plug'"), "1");
  // The three views still exist after the upgrade. A failed downgrade later leaves none.
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE type='view'"), "3");
  EXPECT_TRUE(ForeignKeysOn(db));
  ExpectIntact(db);
}

// For the rack application the position is 147: inputs -1, auxes 0 for the
// whole type, a DCA its own index.
TEST(Step_3_16, UpgradeForTiercelWritesAt147) {
  const std::string path = ChannelPresetsAt315(ko_test::ScratchDir() + "/session.db");
  OpenSession session(path);
  FakeSessionInfo info(eTiercelAppType);
  CConverter_3_16 step(&session.connection, &info);
  step.Upgrade();
  // With Tiercel, 592 keeps its fixture value in every row, and 147 is rewritten: inputs -1, auxes
  // and the group 0, the DCA 2.
  EXPECT_EQ(Decoded(path), Join({"1 1 -1 7 77 True", "2 1 -1 7 77 True", "3 1 -1 7 77 True",
                                 "4 1 -1 7 77 True", "5 2 0 5 77 True", "6 2 0 5 77 True",
                                 "7 2 0 5 77 True", "8 2 0 5 77 True", "9 3 2 4 77 True",
                                 "10 3 2 4 77 True", "11 4 0 11 77 True", "12 4 0 11 77 True",
                                 "13 1 7 7 77 True", "14 version 3", "15 version 3"}));
  // The solo mode depends on the application type, and here it is 2.
  EXPECT_EQ(One(session.db(), "SELECT solo_mode FROM mixer_settings"), "2");
  ExpectIntact(session.db());
}

TEST(Step_3_16, DowngradeClearsTheParameterAndRestoresColours) {
  const std::string path = ChannelPresetsAt315(ko_test::ScratchDir() + "/session.db");
  OpenSession session(path);
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_16 step(&session.connection, &info);
  step.Upgrade();
  step.Downgrade();
  sqlite3* db = session.db();

  EXPECT_EQ(Version(db), "3.15.0.3");
  // The downgrade puts "*" at 592 in every channel-plug row except row 13, which was never
  // changed. Position 147 still holds its fixture value.
  EXPECT_EQ(Decoded(path), Join({"1 1 7 * 77 True", "2 1 7 * 77 True", "3 1 7 * 77 True",
                                 "4 1 7 * 77 True", "5 2 5 * 77 True", "6 2 5 * 77 True",
                                 "7 2 5 * 77 True", "8 2 5 * 77 True", "9 3 4 * 77 True",
                                 "10 3 4 * 77 True", "11 4 11 * 77 True", "12 4 11 * 77 True",
                                 "13 1 7 7 77 True", "14 version 3", "15 version 3"}));
  // The two aux presets differed only at 592 and are one row again.
  EXPECT_EQ(One(db, "SELECT count(DISTINCT preset_id) FROM snapshot_plugin WHERE id BETWEEN 5 AND 8"), "1");
  EXPECT_EQ(Rows(db, "SELECT obj_id, color FROM latency_group ORDER BY obj_id"),
            (Lines{"106|15762316", "107|16777062"}));
  // The section-18 rows are deleted from both tables, and the three other scope rows remain.
  EXPECT_EQ(One(db, "SELECT count(*) FROM recall_safe_chainer_param WHERE section_type=18"), "0");
  EXPECT_EQ(One(db, "SELECT count(*) FROM scope_chainer_param WHERE section_type=18"), "0");
  EXPECT_EQ(One(db, "SELECT count(*) FROM scope_chainer_param"), "3");
  // Not reversed: the solo mode and the index.
  EXPECT_EQ(One(db, "SELECT solo_mode FROM mixer_settings"), "1");
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE name='Idx_snapshot_plugin_snapshot_and_plug'"), "1");
  // The downgrade leaves the file in delete journal mode.
  EXPECT_EQ(One(db, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE type='view'"), "3");
  EXPECT_TRUE(ForeignKeysOn(db));
  ExpectIntact(db);
}

TEST(Step_3_16, DowngradeLeavesWriteAheadLogging) {
  const std::string path = ChannelPresetsAt315(ko_test::ScratchDir() + "/session.db");
  {
    OpenSession session(path);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_16(&session.connection, &info).Upgrade();
    // WAL is set on the upgraded file and the connection is closed, so the downgrade has to switch
    // the mode itself.
    Exec(session.db(), "PRAGMA journal_mode=WAL");
  }
  {
    OpenSession session(path);
    EXPECT_EQ(One(session.db(), "PRAGMA journal_mode"), "wal");
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_16(&session.connection, &info).Downgrade();
    EXPECT_EQ(Version(session.db()), "3.15.0.3");
  }
  OpenSession again(path);
  // A new connection still reads "delete", so the switch is stored in the file and not just in the
  // downgrading connection.
  EXPECT_EQ(One(again.db(), "PRAGMA journal_mode"), "delete");
}

// The journal mode cannot change while another connection reads the file:
// the downgrade fails after its data changes were committed.
TEST(Step_3_16, JournalModeSwitchFailureKeepsTheCommittedWork) {
  const std::string path = ChannelPresetsAt315(ko_test::ScratchDir() + "/session.db");
  {
    OpenSession session(path);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_16(&session.connection, &info).Upgrade();
    Exec(session.db(), "PRAGMA journal_mode=WAL");
  }
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
  // BEGIN is deferred, so the read transaction that blocks the mode switch only starts with the
  // SELECT below.
  Exec(reader, "BEGIN");
  EXPECT_EQ(One(reader, "SELECT count(*) FROM snapshot"), "3");
  {
    OpenSession session(path);
    FakeSessionInfo info(eOrcaAppType);
    CConverter_3_16 step(&session.connection, &info);
    // Even when the downgrade throws, foreign keys must be on again and no transaction may be left
    // open.
    EXPECT_THROW(step.Downgrade(), mixer_session::sqlite_error_base);
    EXPECT_TRUE(ForeignKeysOn(session.db()));
    EXPECT_TRUE(sqlite3_get_autocommit(session.db()));
  }
  Exec(reader, "COMMIT");
  sqlite3_close(reader);

  OpenSession session(path);
  sqlite3* db = session.db();
  EXPECT_EQ(Version(db), "3.16.0.2");
  EXPECT_EQ(One(db, "SELECT count(*) FROM recall_safe_chainer_param WHERE section_type=18"), "0");
  EXPECT_EQ(Rows(db, "SELECT color FROM latency_group ORDER BY obj_id"), (Lines{"15762316", "16777062"}));
  EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE type='view'"), "0");
}

// A database whose journal can only be kept in memory answers "memory".
TEST(Step_3_16, JournalModeOtherThanDeleteFailsWithItsMessage) {
  // The fixture is run straight into an in-memory database, so no file exists and the journal mode
  // cannot become delete.
  mixer_session::SqliteConection connection;
  connection.open_db(":memory:");
  const std::string sql =
      ko_test::ReadFileBytes(std::string(KO_FIXTURES_DIR) + "/step_3_15_channel_presets.sql");
  Exec(connection.get_db(), sql);
  FakeSessionInfo info(eOrcaAppType);
  CConverter_3_16 step(&connection, &info);
  step.Upgrade();
  try {
    step.Downgrade();
    ADD_FAILURE() << "the downgrade went through";
  } catch (const std::runtime_error& e) {
    // The message must match exactly, including the name of the downgrade function.
    EXPECT_STREQ(e.what(),
                 "CConverter_3_16::Downgrade_3_16_to_3_15() - Failed to set DB journal-mode to DELETE");
  }
  EXPECT_EQ(Version(connection.get_db()), "3.16.0.2");
  EXPECT_EQ(One(connection.get_db(), "SELECT count(*) FROM scope_chainer_param WHERE section_type=18"), "0");
}

}  // namespace
