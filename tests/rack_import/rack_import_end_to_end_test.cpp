// A small rack session, as a rack database 1.5, as a 1.0 database and as a
// tcxs file, through Ferrule.so's exports to 3.2 and on to 3.20, with the
// notes and progress calls a host sees.
#include "support/ferrule_library.h"
#include "support/scratch.h"

#include "rack_source.h"

#include "engine/api/qlr_exports.h"
#include "fixtures/full_disk.h"
#include "fixtures/session_from_sql.h"
#include "rack_import/op_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using ko_test::Ferrule;

std::vector<std::pair<uint64_t, uint64_t>> g_progress;
bool Record(void*, uint64_t completed, uint64_t total) {
  g_progress.emplace_back(completed, total);
  return true;
}

std::string LastError() {
  const std::pair<int, std::string> error = Ferrule().LastError();
  return std::to_string(error.first) + " " + error.second;
}

std::string Notes() {
  int size = 0;
  Ferrule().notes(nullptr, &size);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0) Ferrule().notes(&text[0], &size);
  return text.substr(0, text.find('\0'));
}

std::string RackChannelPreset() {
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"Vocal\" GenericType=\"MSCR\"><PresetHeader>"
         "<PluginName>Rack</PluginName><PluginSubComp>MSCR</PluginSubComp><PluginVersion>1.0</PluginVersion>"
         "<ActiveSetup>SETUP_A</ActiveSetup><ReadOnly>false</ReadOnly></PresetHeader><PresetData Setup=\"SETUP_A\">"
         "<Parameters Type=\"RealWorld\">0.5 -3</Parameters></PresetData><PresetData Setup=\"SETUP_B\">"
         "<Parameters Type=\"RealWorld\">1 2</Parameters></PresetData><PluginSpecificXMLData>"
         "<rack_bypass>false</rack_bypass><rack_mute>true</rack_mute></PluginSpecificXMLData></Preset>"
         "</PresetChunkXMLTree>";
}

std::string QuorraPreset() {
  std::string parameters;
  for (int i = 0; i < 980; ++i) parameters += (i ? " " : "") + std::string(i == 16 ? "0" : i == 17 ? "1" : "*");
  return "<PresetChunkXMLTree version=\"2\"><Preset Name=\"Q\" GenericType=\"QRXA\"><PresetHeader>"
         "<PluginName>Quorra</PluginName><ActiveSetup>SETUP_A</ActiveSetup></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\"><Parameters Type=\"RealWorld\">" + parameters +
         "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

// Rows of a small rack session: an I/O box, a latency group, two racks (the
// second turned off), their own plugs and two plug-ins, presets (a rack
// channel preset among them), two snapshots, the recalled one, an automixer.
std::string SessionRows(bool with_tempo) {
  return "UPDATE info SET sampling_rate = 48000, network_buffer_size = 64, application = 'Tiercel Native';"
         "INSERT INTO device (id, device_gender, assign, mac, version, description, in_channel_count, "
         "out_channel_count) VALUES (1, 0, 0, 1234, '1.0', 'IO', 32, 32);"
         "INSERT INTO device_iobox VALUES (1, '1.0', 7, 9);"
         "INSERT INTO \"group\" VALUES (0, 'Drums', 2, 1, 100);"
         "INSERT INTO rack (id, number, rack_access_id, name, group_number, mode, in_channel, out_channel, "
         "side_chain_channel, active, recall_safe) VALUES (1, 0, 1, 'Vocal', 0, 1, 0, 0, 2, 1, 1), "
         "(2, 1, 2, 'Keys', -1, 2, 2, 2, -1, 0, 0);"
         "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, "
         "hot_plugin) VALUES (1, 1, -1, 'Tiercel', 'TCTS', 0, 0, 0, -1), (2, 1, 0, 'EQ', 'EQ01', 0, 1, 0, 1), "
         "(3, 2, -1, 'Tiercel', 'TCTS', 0, 0, 0, -1), (4, 2, 3, 'Comp', 'CP01', 0, 0, 0, -1);"
         "INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES (1, 'a', 1, '" + RackChannelPreset() +
         "'), (2, 'b', 2, 'eq preset'), (3, 'c', 3, '');"
         "INSERT INTO snapshot (id, number, name, note" + std::string(with_tempo ? ", tempo" : "") +
         ") VALUES (4, 3, 'Verse', ''" + (with_tempo ? ", 90" : "") + "), (6, 1, 'Intro', ''" +
         (with_tempo ? ", -1" : "") + ");"
         "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
         "(1, 1, -1, 0, 0, 1, -1), (2, 2, -1, 0, 0, 2, 0), (3, 2, -1, 1, 0, 2, 1), (4, 3, -1, 0, 0, 3, -1), "
         "(5, 4, -1, 0, 0, 3, 0), (6, 2, 4, 1, 0, 2, 0), (7, 4, 6, 0, 1, 3, 0);"
         "UPDATE hot_snapshots SET snapshot_id = 4 WHERE number = -1;";
}

std::string AutomixerRows() {
  return "INSERT INTO quorra_plugin_preset (id, hash, ref_count, preset) VALUES (1, 'q', 1, '" + QuorraPreset() +
         "');INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 0, 1, 0);"
         // The automixer's channel plug-ins follow the racks' stored output counts.
         "UPDATE rack SET num_inputs = 1, num_outputs = 1 WHERE id = 1;";
}

class RackImportEndToEndTest : public rack_test::ConversionTest {
 protected:
  void SetUp() override {
    rack_test::ConversionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_progress.clear();
    Ferrule().set_progress(&Record, nullptr);
  }
  void TearDown() override {
    if (Ferrule().set_progress) Ferrule().set_progress(nullptr, nullptr);
  }

  // Converts to 3.2 and, from the same source, to 3.20; checks both files.
  void ConvertBoth(const std::string& source) {
    const std::string before = ko_test::ReadFileBytes(source);
    const std::string at_3_2 = dir_ + "/at_3_2.session";
    ASSERT_EQ(Ferrule().convert(source.c_str(), at_3_2.c_str(), "com.korvo.mixer.TCTS", 3, 2), 1) << LastError();
    notes_3_2_ = Notes();
    progress_3_2_ = g_progress;
    g_progress.clear();
    const std::string at_3_20 = dir_ + "/at_3_20.session";
    ASSERT_EQ(Ferrule().convert(source.c_str(), at_3_20.c_str(), "com.korvo.mixer.TCTS", 3, 20), 1) << LastError();
    notes_3_20_ = Notes();
    // What a host shows: the completed count never passes the total, and
    // the last call ends exactly at it.
    for (const auto* calls : {&progress_3_2_, &g_progress}) {
      ASSERT_FALSE(calls->empty());
      for (const auto& call : *calls) EXPECT_LE(call.first, call.second);
      EXPECT_EQ(calls->back().first, calls->back().second);
    }
    EXPECT_EQ(ko_test::ReadFileBytes(source), before);
    for (const std::string& target : {at_3_2, at_3_20}) {
      EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok") << target;
      EXPECT_EQ(ko_test::QueryText(target, "PRAGMA foreign_key_check"), "") << target;
    }
    EXPECT_EQ(ko_test::QueryText(at_3_2, "SELECT schema_version_major || '.' || schema_version_minor FROM info"),
              "3.2");
    EXPECT_EQ(ko_test::QueryText(at_3_20, "SELECT schema_version_major || '.' || schema_version_minor FROM info"),
              "3.20");
    at_3_2_ = at_3_2;
  }

  // What every form of the session must give at 3.2.
  void ExpectConvertedContent() {
    const std::string& db = at_3_2_;
    EXPECT_EQ(ko_test::QueryColumn(db, "SELECT name FROM chainer WHERE id IN (0, 1) ORDER BY id"), "Vocal|Keys");
    // Own plugs stay the chainers' own; the two plug-ins follow them, slots renumbered.
    EXPECT_EQ(ko_test::QueryColumn(db, "SELECT id || ':' || chainer_id || ',' || slot || ',' || plugin_name FROM "
                                       "plug WHERE id >= 156 AND plugin_name NOT LIKE 'Quorra%' ORDER BY id"),
              "156:0,0,EQ|157:1,0,Comp");
    // The rack channel preset became a "Reset" channel preset.
    EXPECT_EQ(ko_test::QueryText(db, "SELECT COUNT(*) FROM plugin_preset WHERE preset LIKE '%Name=\"Reset\" "
                                     "GenericType=\"MCAT\"%' AND preset LIKE '%<PluginVersion>10.0.63%'"),
              "1");
    // The side-chain plug-in listens to the rack whose input starts at channel 2.
    EXPECT_EQ(ko_test::QueryText(db, "SELECT plug_id || ',' || TrackHandle FROM plug_sidechain"), "156,1");
    // Snapshots renumbered in their order; the recalled one is "Verse".
    EXPECT_EQ(ko_test::QueryColumn(db, "SELECT name FROM snapshot WHERE id >= 0 ORDER BY number"), "Intro|Verse");
    EXPECT_EQ(ko_test::QueryText(db, "SELECT s.name FROM recalled_snapshot r JOIN snapshot s ON s.number = r.number"),
              "Verse");
    EXPECT_EQ(ko_test::QueryText(db, "SELECT COUNT(*) FROM snapshot_plugin WHERE setup_type_id = 1 AND plug_id < 156 "
                                     "AND plug_id NOT IN (SELECT id FROM plug WHERE plugin_name LIKE 'Quorra%')"),
              "0");
    EXPECT_NE(notes_3_2_.find("The session you are loading has a few racks turned off. These racks will load "
                              "active (Racks are always on).\n"),
              std::string::npos)
        << notes_3_2_;
    EXPECT_EQ(notes_3_2_, notes_3_20_);
  }

  std::string at_3_2_, notes_3_2_, notes_3_20_;
  std::vector<std::pair<uint64_t, uint64_t>> progress_3_2_;
};

TEST_F(RackImportEndToEndTest, ARackDatabaseOneFive) {
  const std::string source = dir_ + "/rack_1_5.db";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(source, rack_test::RackSchema15() + SessionRows(true) + AutomixerRows()));
  ConvertBoth(source);
  ExpectConvertedContent();
  // Tempo: 90 kept, -1 becomes 120.
  EXPECT_EQ(ko_test::QueryColumn(at_3_2_, "SELECT tempo FROM snapshot WHERE id >= 0 ORDER BY number"), "120.0|90.0");
  // The automixer: master, groups and the channel plug-in of rack 0 (channel 0 active).
  EXPECT_EQ(ko_test::QueryColumn(at_3_2_, "SELECT chainer_id || ':' || plugin_name FROM plug WHERE plugin_name LIKE "
                                          "'Quorra%' ORDER BY id"),
            "139:QuorraMaster|136:QuorraGroup|137:QuorraGroup|138:QuorraGroup|0:Quorra Speech");

  // Progress: one call per interpreter step but the last, the template's,
  // then the manager's; totals stay fixed within the stage.
  ASSERT_FALSE(progress_3_2_.empty());
  int64_t expected_calls = 1 + 17;  // the template step and the whole ops
  for (const TCPRD9i::OpDescriptor& op : TCPRD9i::OpProgram()) {
    if (!op.IsAreaOp()) continue;
    const std::string rows = ko_test::QueryText(source, "SELECT COUNT(" + op.key + ") FROM '" + op.table + "'");
    expected_calls += std::max<int64_t>(1, std::stoll(rows));
  }
  EXPECT_EQ(static_cast<int64_t>(progress_3_2_.size()), expected_calls + 1);
  for (size_t i = 1; i < progress_3_2_.size(); ++i)
    EXPECT_GT(progress_3_2_[i].first, progress_3_2_[i - 1].first);
}

TEST_F(RackImportEndToEndTest, ARackDatabaseOneZeroGoesThroughTheUpgrade) {
  const std::string source = dir_ + "/rack_1_0.db";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "rack_session_1_0.sql"));
  ASSERT_TRUE(ko_test::ExecSql(source, SessionRows(false)));
  ConvertBoth(source);
  ExpectConvertedContent();
  EXPECT_EQ(ko_test::QueryColumn(at_3_2_, "SELECT tempo FROM snapshot WHERE id >= 0 ORDER BY number"), "120.0|120.0");
}

TEST_F(RackImportEndToEndTest, ATcxsFile) {
  const std::string source = dir_ + "/show.tcxs";
  std::ofstream(source) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<TiercelSession>\n"
                           "  <Application>Tiercel Native</Application>\n"
                           "  <SamplingRate>48000</SamplingRate>\n"
                           "  <Racks>\n"
                           "    <Rack><Number>0</Number><Name>Vocal</Name><Mode>1</Mode><InChannel>0</InChannel>"
                           "<OutChannel>0</OutChannel><Active>true</Active></Rack>\n"
                           "    <Rack><Number>1</Number><Name>Keys</Name><Mode>2</Mode><InChannel>2</InChannel>"
                           "<OutChannel>2</OutChannel><Active>false</Active></Rack>\n"
                           "  </Racks>\n"
                           "</TiercelSession>\n";
  ConvertBoth(source);
  EXPECT_EQ(ko_test::QueryColumn(at_3_2_, "SELECT name FROM chainer WHERE id IN (0, 1) ORDER BY id"), "Vocal|Keys");
  // The tcxs stage reports once per line before the last stage's calls.
  EXPECT_GT(progress_3_2_.size(), 9u);
}

// A disk with no room left where a tcxs file is converted over an existing
// session: the host hears that, about the temporary rack database, and the
// session stays as it was with nothing beside it.
TEST_F(RackImportEndToEndTest, AFullDiskSaysSoAndLeavesTheTarget) {
  const std::string source = ko_test::FixturePath("rack_session_small.tcxs");
  const std::string folder = dir_ + "/disk";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string target = folder + "/target.db";
  ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), "com.korvo.mixer.TCTS", 3, 20), 1) << LastError();
  const std::string before = ko_test::ReadFileBytes(target);

  ko_test::FullDisk disk(folder, 0);
  ASSERT_TRUE(disk.ok());
  EXPECT_EQ(Ferrule().convert(source.c_str(), target.c_str(), "com.korvo.mixer.TCTS", 3, 20), 0);
  const std::pair<int, std::string> error = Ferrule().LastError();
  EXPECT_EQ(error.first, -1);
  const std::string cannot = "TCPRD9i::ConnvertTCXS - cannot create the temporary rack database: "
                             "No space left on device: \"" + folder + "/.target.db.";
  EXPECT_EQ(error.second.compare(0, cannot.size(), cannot), 0) << error.second;
  EXPECT_EQ(error.second.find("misuse"), std::string::npos) << error.second;
  EXPECT_EQ(ko_test::ReadFileBytes(target), before);
  EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"target.db"});
}

}  // namespace
