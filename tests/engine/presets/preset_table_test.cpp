// Preset passes on a small session: rows rewritten per chainer, shared again
// by digest (checked with Python's hashlib), relinked, and left alone when a
// preset cannot be converted.
#include "engine/presets/preset_table.h"

#include <gtest/gtest.h>

#include "common/sql_utils.h"
#include "engine/presets/chain_preset_2_18.h"
#include "engine/presets/content_hash.h"
#include "engine/presets/parameter_control_track_presets.h"
#include "engine/presets/preset_passes.h"
#include "engine/presets/python_oracle.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

// Chainers 1 and 2 are of cluster type 13, at indexes 0 and 5, and chainer 3 is of type 2. Plugs
// 10 and 12 sit on chainer 1, plug 11 on chainer 2 and plug 13 on chainer 3. Preset hashes must be
// unique, and snapshot_plugin rows reach presets by id.
const char kSchema[] = R"(
CREATE TABLE cluster_type ( id integer NOT NULL PRIMARY KEY, name text NOT NULL );
CREATE TABLE chainer ( id integer NOT NULL PRIMARY KEY, name text NOT NULL, cluster_type integer NOT NULL,
  cluster_type_index integer NOT NULL, FOREIGN KEY ( cluster_type ) REFERENCES cluster_type( id ) );
CREATE TABLE plug ( id integer NOT NULL PRIMARY KEY, chainer_id integer NOT NULL, slot integer NOT NULL );
CREATE TABLE snapshot ( id integer NOT NULL PRIMARY KEY, number integer NOT NULL );
CREATE TABLE plugin_preset ( id integer NOT NULL, hash varchar(64) NOT NULL, ref_count integer NOT NULL DEFAULT 0,
  preset text NOT NULL, CONSTRAINT Pk_preset PRIMARY KEY ( id ), CONSTRAINT Idx_preset_hash UNIQUE ( hash ) );
CREATE TABLE snapshot_plugin ( id integer NOT NULL PRIMARY KEY, plug_id integer NOT NULL, preset_id integer NOT NULL,
  snapshot_id integer NOT NULL,
  FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO cluster_type VALUES (2, 'Aux'), (13, 'MuteGroup');
INSERT INTO chainer VALUES (1, 'm0', 13, 0), (2, 'm5', 13, 5), (3, 'aux', 2, 0);
INSERT INTO plug VALUES (10, 1, -1), (11, 2, -1), (12, 1, 0), (13, 3, -1);
INSERT INTO snapshot VALUES (-1, -1), (0, 0);
)";

// Returns a RealWorld preset of 530 space-separated tokens, all "*" except token 428, which is
// `value`; this is the token read into the first parameter.
std::string MutePreset(const char* value) {
  std::string params;
  for (int i = 0; i < 530; ++i) params += (i == 428 ? value : "*") + std::string(" ");
  return std::string(
             "<PresetChunkXMLTree version=\"2\"><Preset GenericType=\"MCAT\"><PresetHeader>"
             "<PluginName>Mixer</PluginName></PresetHeader><PresetData Setup=\"SETUP_A\">"
             "<Parameters Type=\"RealWorld\">") +
         params + "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

// Each test builds a fresh session file from kSchema. Query reads through the path rather than
// connection_, joining a column's rows with '|', as the expected strings show.
class PresetTable : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ko_test::ScratchDir() + "/session.db";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(path_, kSchema));
  }
  // With foreign keys off, the schema's ON DELETE and ON UPDATE cascades do not act on the rows
  // the passes rewrite.
  void Open() {
    connection_.open_db(path_.c_str());
    connection_.exec("PRAGMA foreign_keys=OFF");  // as inside a step's frame
  }
  std::string Query(const std::string& sql) { return ko_test::QueryColumn(path_, sql); }

  std::string path_;
  mixer_session::SqliteConection connection_;
};

// One legacy preset is shared by three plugin rows: 100 and 102 on plug 10 (chainer index 0, two
// snapshots) and 101 on plug 11 (index 5). Upgrading type 13 gives one new preset per distinct
// index, ids 1 and 2, and leaves row 0 in place.
TEST_F(PresetTable, UpgradeSplitsPerChainerAndDowngradeSharesAgain) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO plugin_preset VALUES (0, 'legacy-digest', 3, '" +
                                          MutePreset("0.5") + "');"
                                          "INSERT INTO snapshot_plugin VALUES (100, 10, 0, -1), (101, 11, 0, -1), "
                                          "(102, 10, 0, 0);"));
  Open();
  ASSERT_TRUE(ConvertClusterPresets(connection_, 13, true));
  // One new row per chainer index.
  EXPECT_EQ(Query("SELECT id || ':' || preset_id FROM snapshot_plugin ORDER BY id"), "100:1|101:2|102:1");
  EXPECT_EQ(Query("SELECT id FROM plugin_preset ORDER BY id"), "0|1|2");
  // Each new row is keyed by the SHA3-256 of its text.
  const std::string texts = Query("SELECT preset FROM plugin_preset WHERE id > 0 ORDER BY id");
  const std::string hashes = Query("SELECT hash FROM plugin_preset WHERE id > 0 ORDER BY id");
  // The texts reach Python as one file joined by '|'; the script splits them again and prints each
  // digest joined the same way, so the output lines up with the hash column row for row.
  EXPECT_EQ(ko_test::RunPython("import hashlib,sys\n"
                               "t=open(sys.argv[1],'rb').read().split(b'|')\n"
                               "print('|'.join(hashlib.sha3_256(x).hexdigest() for x in t), end='')",
                               texts),
            hashes);
  // The upgraded text carries the cluster type's name from the cluster_type table, "MuteGroup" for
  // type 13.
  EXPECT_NE(texts.find("Name=\"MuteGroup\""), std::string::npos);

  ASSERT_TRUE(ConvertClusterPresets(connection_, 13, false));
  // Both per-index presets downgrade to the same text, so the three plugin rows end on a single
  // new row 3, whose parameter still reads 0.5.
  EXPECT_EQ(Query("SELECT DISTINCT preset_id FROM snapshot_plugin WHERE id IN (100, 101, 102)"), "3");
  PresetConverter::CChainerPreset_2_18 back(13);
  ASSERT_EQ(back.LoadFromXML(ko_test::QueryText(path_, "SELECT preset FROM plugin_preset WHERE id = 3")), 0);
  EXPECT_DOUBLE_EQ(back.setup.parameters[0].value, 0.5);
}

// Plug 14 names chainer 99, which does not exist. It joins the work list only because it shares
// preset 0 with plug 10, and its entry gets cluster_type_index -1. Pairing fails on it, and the
// full pass also fails with no new preset row and no relinked plugin row.
TEST_F(PresetTable, PlugWithoutChainerStopsThePassBeforeAnyWrite) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO plug VALUES (14, 99, -1);"
                                      "INSERT INTO plugin_preset VALUES (0, 'a', 0, '" + MutePreset("1") + "');"
                                      "INSERT INTO snapshot_plugin VALUES (100, 10, 0, -1), (101, 14, 0, -1);"));
  // The orphan plug matches no chainer of type 13, so only add it to the work
  // list through a preset that a mute-group plug also uses.
  Open();
  std::vector<PresetRow> rows = ReadPresetRows(connection_, "SELECT id, hash, preset FROM plugin_preset");
  ASSERT_EQ(rows.size(), 1u);
  BuildPresetWorkList(connection_, rows[0]);
  ASSERT_EQ(rows[0].work_list.size(), 2u);
  EXPECT_EQ(rows[0].work_list[1].cluster_type_index, -1);
  EXPECT_FALSE(PresetConverter::PairPresets_3_1(rows, 13, true));
  EXPECT_FALSE(ConvertClusterPresets(connection_, 13, true));
  EXPECT_EQ(Query("SELECT count(*) FROM plugin_preset"), "1");
  EXPECT_EQ(Query("SELECT DISTINCT preset_id FROM snapshot_plugin"), "0");
}

// Token 428 is "*", so the parameter has no value; the pass reports failure and the table keeps
// its single row.
TEST_F(PresetTable, UnreadablePresetLeavesThePassUnconverted) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO plugin_preset VALUES (0, 'a', 0, '" + MutePreset("*") + "');"
                                      "INSERT INTO snapshot_plugin VALUES (100, 10, 0, -1);"));
  Open();
  EXPECT_FALSE(ConvertClusterPresets(connection_, 13, true));
  EXPECT_EQ(Query("SELECT count(*) FROM plugin_preset"), "1");
}

// Rows get ids 0 and 1 in order, and the same text returns its existing row. A PresetRowFinder
// answers repeats and returns to earlier texts with the stored ids, inserting only "text c" as id
// 2, so three rows remain. Each new row is keyed by GetContentHashString of its text and starts
// with ref_count 0.
TEST_F(PresetTable, FindOrInsertByDigest) {
  Open();
  EXPECT_EQ(FindOrInsertPreset(connection_, "text a"), 0);  // an empty table starts at 0
  EXPECT_EQ(FindOrInsertPreset(connection_, "text b"), 1);
  EXPECT_EQ(FindOrInsertPreset(connection_, "text a"), 0);
  // One finder for a pass: repeats, returns to an earlier text, a new text.
  PresetRowFinder finder(connection_);
  std::vector<int32_t> ids;
  for (const char* text : {"text b", "text b", "text a", "text b", "text c", "text c", "text a"})
    ids.push_back(finder.FindOrInsert(text));
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 1, 0, 1, 2, 2, 0}));
  EXPECT_EQ(Query("SELECT count(*) FROM plugin_preset"), "3");
  EXPECT_EQ(Query("SELECT hash FROM plugin_preset WHERE id = 0"), GetContentHashString("text a"));
  EXPECT_EQ(Query("SELECT ref_count FROM plugin_preset WHERE id = 0"), "0");
  EXPECT_EQ(GetContentHashString(""), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
}

// Plug 13 sits on chainer 3, of cluster type 2, so a type-2 pass with the 3_4 pairing writes
// preset row 1 and relinks both snapshots to it. The rewritten text puts a space after every
// token.
TEST_F(PresetTable, ChainPresetPassOf_3_4) {
  const std::string preset = "<PresetChunkXMLTree version=\"2\"><Preset><PresetData Setup=\"SETUP_A\">"
                             "<Parameters>1 2</Parameters></PresetData></Preset></PresetChunkXMLTree>";
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO plugin_preset VALUES (0, 'a', 0, '" + preset + "');"
                                      "INSERT INTO snapshot_plugin VALUES (100, 13, 0, -1), (101, 13, 0, 0);"));
  Open();
  ASSERT_TRUE(RunPresetPass(connection_, 2, true, PresetConverter::PairPresets_3_4));
  EXPECT_EQ(Query("SELECT DISTINCT preset_id FROM snapshot_plugin"), "1");
  EXPECT_NE(Query("SELECT preset FROM plugin_preset WHERE id = 1").find("<Parameters>1 2 </Parameters>"),
            std::string::npos);
}

// A 3_1 control-track preset saved by this code is stored under its own digest and shared by plugs
// 10 and 11 (indexes 0 and 5). The 3_2 upgrade gives them rows 1 and 2, and the console preset
// keeps 0.125. Downgrading gives index 5 a new row 3.
TEST_F(PresetTable, Step_3_2_PassRoundTripsToTheSameRows) {
  PresetConverter::WCControlTrackPreset_3_1 original(13);
  original.setup.parameters[0].value = 0.125;
  original.track_index = 0;
  std::string text_3_1;
  ASSERT_EQ(original.SaveToXML(text_3_1), 0);
  // Stored as written by this system: keyed by its own digest.
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO plugin_preset VALUES (0, '" + GetContentHashString(text_3_1) +
                                          "', 2, '" + text_3_1 +
                                          "');INSERT INTO snapshot_plugin VALUES (100, 10, 0, -1), (101, 11, 0, -1);"));
  Open();
  ASSERT_TRUE(RunPresetPass(connection_, 13, true, PresetConverter::PairPresets_3_2));
  EXPECT_EQ(Query("SELECT preset_id FROM snapshot_plugin ORDER BY id"), "1|2");
  PresetConverter::WCControlTrackPresetOrca_3_2 console(13);
  ASSERT_EQ(console.LoadFromXML(ko_test::QueryText(path_, "SELECT preset FROM plugin_preset WHERE id = 2")), 0);
  EXPECT_DOUBLE_EQ(console.setup.parameters[0].value, 0.125);

  ASSERT_TRUE(RunPresetPass(connection_, 13, false, PresetConverter::PairPresets_3_2));
  // The text made for index 0 is the original one, so its row is found again.
  EXPECT_EQ(Query("SELECT preset_id FROM snapshot_plugin ORDER BY id"), "0|3");
}

}  // namespace
