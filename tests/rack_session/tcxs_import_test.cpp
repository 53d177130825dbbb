// Importing tcxs files: a small session file read into a new database and
// its rows checked, plus the reader's special rules (group numbers, hot
// snapshot indexes, device names) and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/exception/diagnostic_information.hpp>

#include "rack_session/tcxs/tcxs_import.h"
#include "rack_test_util.h"
#include "support/scratch.h"

using namespace tc_session;
using rack_test::Query;

namespace {

// KO_FIXTURES_DIR is supplied at build time.
const std::string kFixture = std::string(KO_FIXTURES_DIR) + "/rack_session_small.tcxs";

// A rack with its own plug (slot -1) and one plug-in in slot 0.
std::string RackWithOnePlug(int number) {
  // The rack's own Tiercel plug comes first and the Equaliser in slot 0 second. The cases below
  // rely on this order, which gives the slot-0 plug id 1.
  return "<Rack><Number>" + std::to_string(number) +
         "</Number><Name>R</Name><Mode>1</Mode><Preset><PresetChunkXMLTree version=\"2\"><Preset><PresetHeader>"
         "<PluginName>Tiercel</PluginName></PresetHeader><PresetData Setup=\"SETUP_A\"><PluginSpecificXMLData>"
         "<slot index=\"0\"><slot_data><plugin_id>EQ01</plugin_id><plugin_name>Equaliser</plugin_name>"
         "<plugin_preset>eq</plugin_preset></slot_data></slot></PluginSpecificXMLData></PresetData></Preset>"
         "</PresetChunkXMLTree></Preset></Rack>";
}

// A snapshot's state of one rack, with plug-in states in the given slots.
std::string RackState(const std::vector<int>& slots) {
  // Each slot gets the preset text "s" followed by its slot number, so a stored preset shows which
  // state wrote it.
  std::string text = "<RackPlugin><PresetChunkXMLTree version=\"2\"><Preset><PresetHeader><PluginName>Tiercel"
                     "</PluginName></PresetHeader><PresetData Setup=\"SETUP_A\"><PluginSpecificXMLData>";
  for (int slot : slots)
    text += "<slot index=\"" + std::to_string(slot) + "\"><slot_data><plugin_id>EQ01</plugin_id><plugin_preset>s" +
            std::to_string(slot) + "</plugin_preset></slot_data></slot>";
  return text + "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree></RackPlugin>";
}

std::string WrapSession(const std::string& body) {
  return "<TiercelSession>\n" + body + "\n</TiercelSession>\n";
}

// Imports a text inside one transaction as the rack import does; returns ""
// or the failure's diagnostic text.
std::string ImportText(SqliteTCSession& s, const std::string& text) {
  // The input file goes beside the database. For example, /tmp/x/rack.db gives /tmp/x/in.tcxs.
  const std::string db_path = sqlite3_db_filename(s.db(), "main");
  const std::string path = db_path.substr(0, db_path.rfind('/')) + "/in.tcxs";
  rack_test::WriteFile(path, text);
  try {
    s.begin_transaction_unless_batch();
    import_tcxs_file(s, path.c_str(), nullptr);
    s.end_transaction_unless_batch();
    return "";
  } catch (...) {
    s.rollback_after_error();
    return boost::current_exception_diagnostic_information();
  }
}

}  // namespace

TEST(TcxsImport, SmallSessionRows) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s, "rack.db");
  int32_t last_progress = 0;
  s.begin_transaction_unless_batch();
  import_tcxs_file(s, kFixture.c_str(), [&](int32_t n) { last_progress = n; });
  s.end_transaction_unless_batch();
  const std::string text = ko_test::ReadFileBytes(kFixture);
  // Progress ends at the number of line reads, which is the newline count plus one, counting the
  // read that finds end of file.
  EXPECT_EQ(last_progress, static_cast<int32_t>(std::count(text.begin(), text.end(), '\n') + 1));
  sqlite3* db = s.db();
  // Empty foreign_key_check output means no row points at a missing parent.
  EXPECT_EQ(Query(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Query(db, "PRAGMA foreign_key_check"), "");

  EXPECT_EQ(Query(db, "select application, speed_of_sound, monitor_level, sampling_rate, buffer_size, "
                      "network_buffer_size, driver_buffer_size, soe_master_mac from info"),
            "Rack 9,343.2,-3.5,48000,64,40,256,0");
  EXPECT_EQ(Query(db, "select * from vantor"), "0,Shell A,1.2,/opt/a,/opt/a/plugins,1,Acme");
  EXPECT_EQ(Query(db, "select number, name, latency_type, latency_value_unit, latency_value_x10 from \"group\" "
                      "order by number"),
            "-1,None,0,0,0|0,First,1,0,0|16,Last,2,1,15");

  // Devices: the DeviceNames list renames a known one and adds an unknown
  // server device with a stored assign of -id-1.
  EXPECT_EQ(Query(db, "select id, device_gender, assign, printf('%x', mac), ifnull(version,'~'), description, "
                      "ifnull(name,'~'), in_channel_count, out_channel_count from device order by id"),
            "0,0,0,1dc1000001,3.1,Stage box,Left stage,32,32|"
            "1,2,-2,1dc1000002,2.0,TSS,,128,128|"
            "2,1,1,1dc1000003,,DAW,,64,64|"
            "3,2,-4,1dc1000009,,TSS,Spare server,128,128");
  EXPECT_EQ(Query(db, "select * from device_iobox"), "0,1.0,-1,-1");
  EXPECT_EQ(Query(db, "select count(*), min(channel_count), max(channel_count) from device_iobox_channel_count"),
            "8,64,64");
  EXPECT_EQ(Query(db, "select * from device_daw"), "2,studio-pc");
  EXPECT_EQ(Query(db, "select assign from view_tss order by id"), "-1|-1");
  EXPECT_EQ(Query(db, "select * from view_connection"), "0,1,0,0,1,8,1,1,9,16");

  // Racks: values of a missing element carry over from the previous rack.
  EXPECT_EQ(Query(db, "select id, number, rack_access_id, name, group_number, mode, in_channel, out_channel, "
                      "active, recall_safe, side_chain_type from rack order by id"),
            "0,0,1,Vocals,0,1,1,2,1,0,-1|1,1,2,Drums & Bass,-1,1,1,2,1,0,-1");
  // Each rack's own plug sits in slot -1 with no plugin_id. Its slot plugs follow in slot order.
  EXPECT_EQ(Query(db, "select id, chainer_id, slot, plugin_name, plugin_id, hot_plugin, vendor_name, docked "
                      "from plug order by id"),
            "0,0,-1,Tiercel,,-1,Korvo,1|1,0,0,Equaliser,EQ01,3,Acme,1|2,0,1,Compressor,CP01,-1,Acme,1|"
            "3,1,-1,Tiercel,,-1,Korvo,1");
  // Snapshot -1 is the active state. Plug 1 has one preset per setup type (0 and 1), so two rows
  // share its plug id.
  EXPECT_EQ(Query(db, "select sp.plug_id, sp.setup_type_id, sp.bypass, pp.preset from snapshot_plugin sp "
                      "join plugin_preset pp on pp.id = sp.preset_id where snapshot_id = -1 "
                      "and sp.plug_id in (1, 2) order by sp.id"),
            "1,0,1,eq-a|2,0,0,cmp|1,1,0,eq-b");
  // The rack plug's stored preset keeps none of the slot elements, which are stored per slot plug,
  // and gains a rack_mute element.
  const std::string rack_preset = Query(db, "select preset from plugin_preset pp join snapshot_plugin sp "
                                            "on sp.preset_id = pp.id where sp.plug_id = 0 and snapshot_id = -1");
  EXPECT_EQ(rack_preset.find("<slot"), std::string::npos);
  EXPECT_NE(rack_preset.find("<rack_mute>0</rack_mute>"), std::string::npos);

  // Snapshots: numbered by position; one without rack states writes nothing.
  EXPECT_EQ(Query(db, "select id, number, name, ifnull(note,'~'), tempo from snapshot order by id"),
            "-1,-1,Active,,-1|0,0,Intro,first,-1|1,2,Outro,,-1");
  EXPECT_EQ(Query(db, "select sp.plug_id, sp.bypass, pp.preset from snapshot_plugin sp join plugin_preset pp "
                      "on pp.id = sp.preset_id where snapshot_id = 0 and sp.plug_id != 0 order by sp.id"),
            "1,0,eq-a|3,0," + Query(db, "select preset from plugin_preset pp join snapshot_plugin sp on "
                                        "sp.preset_id = pp.id where sp.plug_id = 3 and snapshot_id = 0"));
  // Presets are stored once per text. eq-a serves both the active state and snapshot 0, so its
  // ref_count is 2.
  EXPECT_EQ(Query(db, "select ref_count from plugin_preset where preset = 'eq-a'"), "2");
  // Every stored preset has a 64-character hash, the hex length of a 256-bit digest.
  EXPECT_EQ(Query(db, "select count(*) from plugin_preset where length(hash) = 64"),
            Query(db, "select count(*) from plugin_preset"));
  // hot_snapshots always gets rows -1 to 7, nine in all, and those left unset stay NULL.
  EXPECT_EQ(Query(db, "select number, ifnull(snapshot_id, 'NULL') from hot_snapshots order by number"),
            "-1,1|0,0|1,0|2,0|3,NULL|4,0|5,0|6,0|7,0");
}

// Fixed digests for two inputs pin preset_hash_string, so stored hash keys stay comparable between
// imports.
TEST(TcxsImport, HashKeyIsSha3OfThePresetText) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  EXPECT_EQ(preset_hash_string(""), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_EQ(preset_hash_string("abc"), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
}

// Each case starts from a fresh database. A case with a failure text must abort the parse;
// otherwise its query must return exactly its rows.
TEST(TcxsImport, ReaderRulesAndFailures) {
  const struct {
    const char* name;
    std::string body;
    const char* query;
    const char* rows;        // expected rows when the import succeeds
    const char* failure;     // a text the diagnostic must hold, else success expected
  } cases[] = {
      {"group without number reuses the last one",
       "<Groups><Group><Number>3</Number><Name>a</Name></Group><Group><Name>b</Name></Group></Groups>",
       "select number, name from \"group\" where number >= 0 order by number", "1,b|2,a", nullptr},
      {"group 17 collides with group 0",
       "<Groups><Group><Number>0</Number><Name>a</Name></Group><Group><Number>17</Number><Name>b</Name></Group>"
       "</Groups>",
       nullptr, nullptr, "group \"b\" (Number 17) and group \"a\" (Number 0) both become group number 16"},
      {"selected must be an integer",
       "<Vantors><Vantor><Description>d</Description><Version>v</Version><VantorPath>p</VantorPath>"
       "<PluginsFolderPath>f</PluginsFolderPath><Selected>true</Selected></Vantor></Vantors>",
       nullptr, nullptr, "bad_lexical_cast"},
      {"hot attribute that is not a number", "<Snapshots Hot1=\"x\"/>", nullptr, nullptr, "bad_lexical_cast"},
      {"snapshots without attributes and no written snapshot", "<Snapshots/>",
       "select count(*) from hot_snapshots where snapshot_id is null", "9", nullptr},
      {"unknown device name with gender 1 makes a DAW",
       "<SystemInventory><DeviceNames><Device MAC=\"01:02:03:04:05:06\" Gender=\"1\" Name=\"n\"/>"
       "<Device MAC=\"01:02:03:04:05:07\" Gender=\"5\" Name=\"x\"/></DeviceNames></SystemInventory>",
       "select d.assign, d.description, d.name, d.in_channel_count, w.hostname from device d join device_daw w "
       "on w.id = d.id",
       "-1,DAW,n,128,", nullptr},
      {"two unparsable MACs collide",
       "<SystemInventory><APAs><APA><Assign>1</Assign><MAC>bad</MAC></APA><APA><Assign>2</Assign><MAC>bad</MAC>"
       "</APA></APAs></SystemInventory>",
       nullptr, nullptr, "tc_session_insert_value_error"},
      // States find their rack by position and their plug by slot. One
      // without a plug writes nothing but still uses up its id.
      {"states of a missing slot or rack write nothing",
       "<Racks>" + RackWithOnePlug(0) + "</Racks><Snapshots><Snapshot Name=\"a\">" + RackState({0, 5}) +
           RackState({0}) + "</Snapshot><Snapshot Name=\"b\">" + RackState({0}) + "</Snapshot></Snapshots>",
       "select sp.id, sp.plug_id, sp.snapshot_id, pp.preset from snapshot_plugin sp join plugin_preset pp on "
       "pp.id = sp.preset_id where sp.snapshot_id >= 0 and sp.plug_id = 1 order by sp.id",
       "3,1,0,s0|8,1,1,s0", nullptr},
      {"two racks of one number are refused at the second",
       "<Racks>" + RackWithOnePlug(0) + RackWithOnePlug(0) + "</Racks><Snapshots><Snapshot Name=\"a\">" +
           RackState({0}) + "</Snapshot></Snapshots>",
       nullptr, nullptr,
       "rack \"R\" (number 0) has the number 0, which rack \"R\" has already; every rack needs a number of its "
       "own"},
  };
  for (const auto& c : cases) {
    SqliteTCSession s;
    rack_test::CreateRackDb(s);
    const std::string failure = ImportText(s, WrapSession(c.body));
    // Handler failures surface as xml_parser_aborted, with the cause's own text in the diagnostic.
    // The rollback check concatenates two counts as text: no devices ("0") and one group ("1")
    // make "01".
    if (c.failure) {
      EXPECT_NE(failure.find("xml_parser_aborted"), std::string::npos) << c.name << "\n" << failure;
      EXPECT_NE(failure.find(c.failure), std::string::npos) << c.name << "\n" << failure;
      // The rollback leaves the new file as it was created.
      EXPECT_EQ(Query(s.db(), "select count(*) from device") + Query(s.db(), "select count(*) from \"group\""),
                "01")
          << c.name;
    } else {
      // For the missing-slot case, plug-1 state ids 3 and 8 leave a gap, because the skipped
      // states still used up their ids.
      EXPECT_EQ(failure, "") << c.name;
      EXPECT_EQ(Query(s.db(), c.query), c.rows) << c.name;
    }
  }
}

// i_tcxs_import returns code 0 on success and -1 on failure, with a text naming the exception
// types involved.
TEST(TcxsImport, OperationResultCodes) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  EXPECT_EQ(s.i_tcxs_import(kFixture).code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from rack"), "2");
  const WSDBError missing = s.i_tcxs_import("/nonexistent/file.tcxs");
  EXPECT_EQ(missing.code, -1);
  EXPECT_NE(std::string(missing.text()).find("tc_session_tcxs_import_error"), std::string::npos);
  EXPECT_NE(std::string(missing.text()).find("xml_parser_failed_to_open_file"), std::string::npos);
  // Importing the same file again collides on the device MACs and changes nothing.
  EXPECT_EQ(s.i_tcxs_import(kFixture).code, -1);
  EXPECT_EQ(Query(s.db(), "select count(*) from rack"), "2");
  // A document with another root writes nothing and succeeds.
  const std::string db_path = sqlite3_db_filename(s.db(), "main");
  // A document whose root is not TiercelSession matches no handler, so the import writes nothing
  // yet reports success.
  const std::string other = db_path.substr(0, db_path.rfind('/')) + "/other.tcxs";
  rack_test::WriteFile(other, "<Other><Application>x</Application></Other>");
  EXPECT_EQ(s.i_tcxs_import(other).code, 0);
}
