// Rack sessions the mixer session cannot hold as they are: each conversion
// through Ferrule.so's export fails, its last error names the cause in plain
// words, never as a bare cast diagnostic, and the previous target stays.
#include "support/ferrule_library.h"

#include "rack_source.h"

#include "fixtures/file_digest.h"
#include "fixtures/session_from_sql.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>

namespace {

using ko_test::Ferrule;

// This column list is shared so that every row from RackRow lines up with the same eleven columns,
// whether Session or Racks adds it.
const char kRackColumns[] =
    "INSERT INTO rack (id, number, rack_access_id, name, group_number, mode, in_channel, out_channel, "
    "side_chain_channel, active, recall_safe) VALUES ";

// Builds one active rack row in mode 2 with no group and no side chain, channels at 0, an access
// id equal to its id and the name 'R' plus the id. For example, RackRow(2, 70) gives (2, 70, 2,
// 'R2', -1, 2, 0, 0, -1, 1, 0).
std::string RackRow(int id, int number) {
  return "(" + std::to_string(id) + ", " + std::to_string(number) + ", " + std::to_string(id) + ", 'R" +
         std::to_string(id) + "', -1, 2, 0, 0, -1, 1, 0)";
}

// Rack 0 with its own plug and one plug-in whose preset is row 1, and a
// stored snapshot; `more` changes or adds to that.
std::string Session(const std::string& more) {
  // The base has rack id 1 number 0 named R1, its own plug 1 in slot -1, EQ plug 2 in slot 0 with
  // a live state (snapshot_id -1) on preset 1, and snapshot id 4 number 0 with tempo -1. `more`
  // runs last, so its UPDATEs change these rows and its INSERTs add to them.
  return rack_test::RackSchema15() +
         "UPDATE info SET application = 'Tiercel Native', sampling_rate = 48000, network_buffer_size = 64;" +
         kRackColumns + RackRow(1, 0) +
         ";INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, "
         "hot_plugin) VALUES (1, 1, -1, 'Tiercel', 'TCTS', 0, 0, 0, -1), (2, 1, 0, 'EQ', 'EQ01', 0, 0, 0, -1);"
         "INSERT INTO plugin_preset (id, hash, ref_count, preset) VALUES (1, 'a', 1, 'eq preset');"
         "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
         "(1, 2, -1, 0, 0, 1, 0);"
         "INSERT INTO snapshot (id, number, name, note, tempo) VALUES (4, 0, 'Verse', '', -1);" +
         more;
}

// Adds `count` racks with consecutive ids and numbers. Racks(2, 64, 1) gives ids 2 to 65 with
// numbers 1 to 64; together with the base rack that makes the 65 racks the racks_65 case expects.
std::string Racks(int first_id, int count, int first_number) {
  std::string sql = kRackColumns;
  for (int i = 0; i < count; ++i) sql += (i ? ", " : "") + RackRow(first_id + i, first_number + i);
  return sql + ";";
}

// A tcxs session whose racks have the given numbers.
std::string Tcxs(int racks, int first_number) {
  // Rack i gets the number first_number + i, the name T<i>, mode 2 and a preset with only a
  // header, so Tcxs(100, 0) gives numbers 0 to 99.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TiercelSession>\n<Racks>\n";
  for (int i = 0; i < racks; ++i)
    text += "<Rack><Number>" + std::to_string(first_number + i) + "</Number><Name>T" + std::to_string(i) +
            "</Name><Mode>2</Mode><Preset><PresetChunkXMLTree version=\"2\"><Preset><PresetHeader><PluginName>"
            "Tiercel</PluginName></PresetHeader></Preset></PresetChunkXMLTree></Preset></Rack>\n";
  return text + "</Racks>\n</TiercelSession>\n";
}

// One slot of a chain preset.
std::string Slot(const std::string& index, const std::string& name, const std::string& id, int hot = -1) {
  // hot defaults to -1, meaning no hot plug-in. The preset text is the plug-in name plus '
  // preset', which group_0_and_states_tcxs reads back from the target.
  return "<slot index=\"" + index + "\"><slot_data><plugin_name>" + name + "</plugin_name><plugin_id>" + id +
         "</plugin_id><plugin_preset>" + name + " preset</plugin_preset></slot_data><slot_hot_plugin>" +
         std::to_string(hot) + "</slot_hot_plugin></slot>";
}

std::string Chunk(const std::string& setup_a_slots) {
  // The slots go into setup A's PluginSpecificXMLData; the chunk has no setup B and no parameter
  // list.
  return "<PresetChunkXMLTree version=\"2\"><Preset><PresetHeader><PluginName>Tiercel</PluginName></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\"><PluginSpecificXMLData>" + setup_a_slots +
         "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree>";
}

// A Rack element: `number`, `name`, the slots of its setup A, then `more`
// (a Group, say).
std::string RackXml(int number, const std::string& name, const std::string& setup_a_slots, int mode = 2,
                    const std::string& more = "") {
  // `more` sits between Mode and Preset, which is where the group cases put a Group element.
  return "<Rack><Number>" + std::to_string(number) + "</Number><Name>" + name + "</Name><Mode>" +
         std::to_string(mode) + "</Mode>" + more + "\n<Preset>" + Chunk(setup_a_slots) + "</Preset></Rack>\n";
}

// A tcxs session of the given Rack elements (after `groups`), then `more`.
std::string TcxsRacks(const std::string& racks, const std::string& more = "", const std::string& groups = "") {
  // Groups come before Racks, and `more`, such as snapshots, comes after them.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TiercelSession>\n" + groups + "<Racks>\n" + racks +
         "</Racks>\n" + more + "</TiercelSession>\n";
}

// A tcxs session of rack 0 "T" with `mode` and the slots of its setup A,
// then `more` (groups, snapshots).
std::string TcxsRack(const std::string& setup_a_slots, const std::string& more = "", int mode = 2) {
  return TcxsRacks(RackXml(0, "T", setup_a_slots, mode), more);
}

// Groups of one group, "G", stored as group 0.
const char kOneGroup[] = "<Groups><Group><Number>1</Number><Name>G</Name></Group></Groups>\n";

// Snapshots of one Snapshot "S1" whose RackPlugins hold the given setup A
// slots, one RackPlugin each.
std::string Snapshot(std::initializer_list<std::string> rack_states) {
  // Each state becomes one RackPlugin chunk; the single snapshot is named S1, which the messages
  // call index 0.
  std::string text = "<Snapshots><Snapshot Name=\"S1\">";
  for (const std::string& slots : rack_states) text += "<RackPlugin>" + Chunk(slots) + "</RackPlugin>";
  return text + "</Snapshot></Snapshots>\n";
}

// A case to refuse. message is only a piece of the expected last error, so it may stop partway, as
// the entries ending in '(line ' do.
struct Refusal {
  const char* name;
  std::string source;  // SQL of a rack database 1.5, or tcxs text when tcxs is set
  const char* message;
  bool tcxs = false;
};

class RackRefusalsTest : public rack_test::ConversionTest {
 protected:
  // The source file of a case.
  std::string Source(const Refusal& c) {
    // A tcxs case is written as raw bytes. A database case is built from its SQL; if that fails,
    // the failure is recorded against the case and the path is still returned.
    const std::string path = dir_ + "/" + c.name + (c.tcxs ? ".tcxs" : ".db");
    if (c.tcxs) {
      std::ofstream(path, std::ios::binary) << c.source;
    } else {
      EXPECT_TRUE(ko_test::CreateSessionFromSql(path, c.source)) << c.name;
    }
    return path;
  }

  int Convert(const std::string& source, const std::string& target) {
    // Every conversion here targets 3.20 with the TCTS identifier; 1 is taken as success and 0 as
    // a refusal.
    return Ferrule().convert(source.c_str(), target.c_str(), "com.korvo.mixer.TCTS", 3, 20);
  }
};

TEST_F(RackRefusalsTest, TheSmallSessionConverts) {
  const std::string target = dir_ + "/converted.session";
  ASSERT_EQ(Convert(Source({"base", Session(""), ""}), target), 1) << Ferrule().LastError().second;
  // The base rack R1 becomes chainer 0 in the live snapshot, and snapshot id 4 keeps number 0 with
  // ext_id 0.
  EXPECT_EQ(ko_test::QueryText(target, "SELECT name FROM snapshot_chainer WHERE chainer_id = 0 AND snapshot_id = -1"),
            "R1");
  EXPECT_EQ(ko_test::QueryText(target, "SELECT number || ',' || ext_id FROM snapshot WHERE id = 4"), "0,0");
}

TEST_F(RackRefusalsTest, EachCauseIsNamed) {
  // The messages state the limits: rack numbers 0 to 63 and at most 64 racks, snapshot numbers 0
  // to 2047, hot plug-ins 1 to 12 or -1, slot indexes 0 or more and one of each per setup, modes 1
  // to 3, and the listed sample rates. group_5_tcxs shows that a rack's Group 5 means the Group
  // element whose Number is 6.
  const Refusal cases[] = {
      {"rack_70", Session(Racks(2, 1, 70)), "rack \"R2\" (id 2) has the number 70; rack numbers must be 0 to 63"},
      {"rack_64", Session(Racks(2, 1, 64)), "rack \"R2\" (id 2) has the number 64;"},
      {"rack_156", Session(Racks(2, 1, 156)), "rack \"R2\" (id 2) has the number 156;"},
      {"rack_minus_1", Session(Racks(2, 1, -1)), "rack \"R2\" (id 2) has the number -1;"},
      {"racks_65", Session(Racks(2, 64, 1)), "the rack session has 65 racks; a mixer session holds at most 64"},
      {"racks_100_tcxs", Tcxs(100, 0), "the rack session has 100 racks; a mixer session holds at most 64", true},
      {"two_racks_3", Session(Racks(2, 2, 3) + "UPDATE rack SET number = 3 WHERE id = 3;"),
       "rack \"R3\" (id 3) has the number 3, which rack id 2 has already"},
      {"null_plugin_preset", Session("UPDATE plugin_preset SET preset = NULL WHERE id = 1;"),
       "plugin_preset row id 1 has no preset text (NULL)"},
      {"null_automixer_preset",
       Session("INSERT INTO quorra_plugin_preset (id, hash, ref_count, preset) VALUES (7, 'q', 1, NULL);"
               "INSERT INTO snapshot_quorra_plugin VALUES (1, -1, 0, 0, 7, 0);"),
       "quorra_plugin_preset row id 7 has no preset text (NULL)"},
      {"snapshot_minus_5", Session("UPDATE snapshot SET number = -5 WHERE id = 4;"),
       "snapshot \"Verse\" (id 4) has the number -5; rack snapshot numbers must be 0 to 2047"},
      {"snapshot_2048", Session("UPDATE snapshot SET number = 2048 WHERE id = 4;"),
       "snapshot \"Verse\" (id 4) has the number 2048;"},
      {"text_format_version", Session("UPDATE info SET format_version_minor = 'five';"),
       "holds no integer format_version_minor"},
      // Any other value of the wrong type names the op and row that read it.
      {"text_tempo", Session("UPDATE snapshot SET tempo = 'fast' WHERE id = 4;"),
       "(snapshots), row id 4 of table snapshot: a value the op reads is NULL or of another type"},
      {"snapshot_id_minus_2", Session("INSERT INTO snapshot (id, number, name, note, tempo) VALUES "
                                      "(-2, 1, 'Opener', '', -1);"),
       "snapshot \"Opener\" (id -2) has the id of the mixer session's own snapshot \"Backup\"; only the live "
       "snapshot (id -1) may have an id the mixer session holds"},
      {"plug_hot_13", Session("UPDATE plug SET hot_plugin = 13 WHERE id = 2;"),
       "rack \"R1\" (number 0), slot 0 (\"EQ\") has the hot plug-in number 13; a mixer session holds hot "
       "plug-ins 1 to 12, or -1 for none"},
      {"state_hot_0", Session("UPDATE snapshot_plugin SET hot_plugin = 0 WHERE id = 1;"),
       "rack number 0, slot 0 (\"EQ\") in snapshot id -1 has the hot plug-in number 0;"},
      {"rate_12345", Session("UPDATE info SET sampling_rate = 12345;"),
       "the rack session's sample rate is 12345 Hz, which a mixer session cannot use; it holds 44100, 48000, "
       "88200, 96000, 176400, 192000 Hz"},
      {"rate_minus_1", Session("UPDATE info SET sampling_rate = -1;"), "the rack session's sample rate is -1 Hz"},
      {"same_slot_tcxs", TcxsRack(Slot("0", "EQ", "EQ10") + Slot("0", "Comp", "CMP1")),
       "rack \"T\" (number 0) holds two slots with the index 0 in setup A: \"EQ\" (EQ10) and \"Comp\" (CMP1)",
       true},
      {"slot_minus_1_tcxs", TcxsRack(Slot("-1", "EQ", "EQ10")),
       "rack \"T\" (number 0) has a slot with the index -1 (\"EQ\", EQ10); slot indexes are 0 or more", true},
      {"slot_hot_13_tcxs", TcxsRack(Slot("0", "EQ", "EQ10", 13)),
       "rack \"T\" (number 0), slot 0 (\"EQ\", EQ10) has the hot plug-in number 13; a mixer session holds hot plug-ins "
       "1 to 12, or -1 for none",
       true},
      {"snapshot_hot_0_tcxs",
       TcxsRack(Slot("0", "EQ", "EQ10"), "<Snapshots><Snapshot Name=\"S1\"><RackPlugin>" +
                                             Chunk(Slot("0", "EQ", "EQ10", 0)) +
                                             "</RackPlugin></Snapshot></Snapshots>\n"),
       "snapshot \"S1\" (index 0), rack number 0, slot 0 (\"EQ\", EQ10) has the hot plug-in number 0;", true},
      {"mode_9_tcxs", TcxsRack(Slot("0", "EQ", "EQ10"), "", 9),
       "rack \"T\" (number 0) has the mode 9; rack modes are 1 (mono), 2 (stereo) and 3 (mono to stereo)", true},
      {"groups_16_tcxs",
       TcxsRack("", "<Groups><Group><Number>0</Number><Name>A</Name></Group>\n<Group><Number>17</Number>"
                    "<Name>B</Name></Group></Groups>\n"),
       "group \"B\" (Number 17) and group \"A\" (Number 0) both become group number 16; every group needs a "
       "number of its own (line ",
       true},
      // Snapshot states find their rack by number: a second rack of one
      // number is refused, whether states follow or not.
      {"two_racks_0_tcxs",
       TcxsRacks(RackXml(0, "T0", Slot("0", "EQ", "EQ10")) + RackXml(0, "T1", Slot("0", "EQ", "EQ10")),
                 Snapshot({Slot("0", "EQ", "EQ10")})),
       "rack \"T1\" (number 0) has the number 0, which rack \"T0\" has already; every rack needs a number of its "
       "own (line ",
       true},
      {"two_racks_0_no_states_tcxs", TcxsRacks(RackXml(0, "T0", "") + RackXml(0, "T1", "")),
       "rack \"T1\" (number 0) has the number 0, which rack \"T0\" has already;", true},
      {"group_5_tcxs", TcxsRacks(RackXml(0, "T", "", 2, "<Group>5</Group>"), "", kOneGroup),
       "rack \"T\" (number 0) is in group 5 (the Group with the Number 6), which the session does not have; a "
       "rack's group must be one of the session's groups, or -1 for none (line ",
       true},
      {"group_99_tcxs", TcxsRacks(RackXml(0, "T", "", 2, "<Group>99</Group>"), "", kOneGroup),
       "rack \"T\" (number 0) is in group 99, which the session does not have;", true},
      {"snapshot_same_slot_tcxs",
       TcxsRack(Slot("0", "EQ", "EQ10"), Snapshot({Slot("0", "EQ", "EQ10") + Slot("0", "Comp", "CMP1")})),
       "snapshot \"S1\" (index 0), rack number 0 holds two slots with the index 0 in setup A: \"EQ\" (EQ10) and "
       "\"Comp\" (CMP1); every slot of a setup needs an index of its own (line ",
       true},
      // Index -1 is the rack's own plug, whose state it would take.
      {"snapshot_slot_minus_1_tcxs", TcxsRack(Slot("0", "EQ", "EQ10"), Snapshot({Slot("-1", "EQ", "EQ10")})),
       "snapshot \"S1\" (index 0), rack number 0 has a slot with the index -1 (\"EQ\", EQ10); slot indexes are 0 "
       "or more",
       true},
      {"html_tcxs", "<html><body>a page</body></html>\n",
       "the file is not a rack session: its root element is <html>, not <TiercelSession>", true},
  };
  for (const Refusal& c : cases) {
    const std::string target = dir_ + "/" + c.name + ".session";
    // Each target first holds a known text, so a refusal can be checked to leave the previous
    // target byte for byte.
    const std::string previous = std::string("the previous target of ") + c.name;
    std::ofstream(target, std::ios::binary) << previous;
    EXPECT_EQ(Convert(Source(c), target), 0) << c.name;
    EXPECT_TRUE(ko_test::FileHolds(target, previous)) << c.name;
    const std::pair<int, std::string> error = Ferrule().LastError();
    EXPECT_EQ(error.first, -1) << c.name;
    // The expected message is looked up as a substring of the last error, whose code must be -1.
    EXPECT_NE(error.second.find(c.message), std::string::npos) << c.name << ": " << error.second;
    EXPECT_EQ(error.second.find("bad_any_cast"), std::string::npos) << c.name << ": " << error.second;
    // No raw text from a failed cast, a database constraint, a map key lookup or an unnamed
    // exception may reach the host; only the plain-words message may.
    for (const char* raw : {"constraint failed", "invalid map<K, T> key", "Dynamic exception type"})
      EXPECT_EQ(error.second.find(raw), std::string::npos) << c.name << ": " << error.second;
  }
}

// Unusual but sound sources: each converts, and what it holds arrives.
TEST_F(RackRefusalsTest, UnusualSourcesConvert) {
  // Adds a Gate plug-in in slot 1 of rack R1 with side_chain set, plus its live state on preset 1;
  // the side chain cases use it.
  const std::string side_chain_plug =
      "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, hot_plugin) "
      "VALUES (3, 1, 1, 'Gate', 'GT01', 0, 1, 0, -1);"
      "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
      "(2, 3, -1, 0, 0, 1, 0);";
  // Rack 1 (R2) has no inputs: in_channel -1, as an unset side chain.
  const std::string input_less_rack = Racks(2, 1, 1) + "UPDATE rack SET in_channel = -1 WHERE id = 2;";
  // One source that must convert. query runs on the target and its text must equal result; when
  // note is empty, the notes must not mention side chain at all.
  struct Sound {
    const char* name;
    std::string sql;
    const char* query;   // on the target
    const char* result;  // its first column
    const char* note;    // a line of the post-conversion text, or ""
    bool tcxs = false;   // sql is tcxs text
  };
  // Sample rate 44 becomes 44100 with a note, unlike 12345, which is refused. A side_chain_channel
  // of -1 writes no plug_sidechain row and adds a note naming Gate, while 5 finds R2, whose
  // in_channel is 5, and gives TrackHandle 1. The last case expects S1's setup A presets in plug
  // order.
  const Sound sources[] = {
      {"rate_44", Session("UPDATE info SET sampling_rate = 44;"),
       "SELECT user_sample_rate FROM mixer_settings", "44100",
       "The session had unspecified sample rate, 44100 will be used"},
      {"side_chain_unset", Session(side_chain_plug + input_less_rack + "UPDATE rack SET side_chain_channel = -1;"),
       "SELECT COUNT(*) FROM plug_sidechain", "0", "- Cannot convert side chain channel for plugin Gate on rack 1 R1 "},
      {"side_chain_channel_5",
       Session(side_chain_plug + input_less_rack +
               "UPDATE rack SET side_chain_channel = 5 WHERE id = 1; UPDATE rack SET in_channel = 5 WHERE id = 2;"),
       "SELECT TrackHandle FROM plug_sidechain", "1", ""},
      // A negative id the mixer session does not hold stays the snapshot's.
      {"snapshot_id_minus_7",
       Session("INSERT INTO snapshot (id, number, name, note, tempo) VALUES (-7, 1, 'Far', '', -1);"),
       "SELECT name FROM snapshot WHERE id = -7", "Far", ""},
      // Racks of their own numbers, one in a group, each with its state.
      {"group_0_and_states_tcxs",
       TcxsRacks(RackXml(0, "T0", Slot("0", "EQ", "EQ10")) +
                     RackXml(1, "T1", Slot("0", "Comp", "CMP1") + Slot("1", "EQ", "EQ10"), 2, "<Group>0</Group>"),
                 Snapshot({Slot("0", "EQ", "EQ10"), Slot("0", "Comp", "CMP1") + Slot("1", "EQ", "EQ10")}), kOneGroup),
       "SELECT group_concat(p.preset, ', ') FROM (SELECT pp.preset FROM snapshot_plugin sp JOIN plugin_preset pp ON "
       "pp.id = sp.preset_id JOIN snapshot s ON s.id = sp.snapshot_id WHERE s.name = 'S1' AND sp.setup_type_id = 0 "
       "ORDER BY sp.plug_id) AS p",
       "EQ preset, Comp preset, EQ preset", "", true},
  };
  for (const Sound& c : sources) {
    const std::string target = dir_ + "/" + c.name + ".session";
    // Reuses Source through a Refusal with an empty message, only to write the file.
    ASSERT_EQ(Convert(Source({c.name, c.sql, "", c.tcxs}), target), 1)
        << c.name << ": " << Ferrule().LastError().second;
    EXPECT_EQ(ko_test::QueryText(target, c.query), c.result) << c.name;
    // Notes are read in two calls: the first, with no buffer, gives the size and the second fills
    // a buffer of that size; a size of 0 or less leaves the text empty.
    int size = 0;
    Ferrule().notes(nullptr, &size);
    std::string notes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) Ferrule().notes(&notes[0], &size);
    // With no expected note, the notes must not mention side chain, so side_chain_channel_5 must
    // convert without the note that side_chain_unset gets.
    if (*c.note)
      EXPECT_NE(notes.find(c.note), std::string::npos) << c.name << ": " << notes;
    else
      EXPECT_EQ(notes.find("side chain"), std::string::npos) << c.name << ": " << notes;
  }
}

}  // namespace
