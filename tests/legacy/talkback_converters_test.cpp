// The talk-back pair 2.16 <-> 2.17 on the small 2.12 fixture: which
// receivers the TB preset marks, the exact preset text the writer gives, the
// talk-back assignments stripped from the channels' texts (decoded with the
// shared codec), the rebuilt channel texts and chain preset of the
// downgrade, digests against the plain-Python Keccak oracle.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/archive/assignment_archive.h"
#include "legacy/routes_digest.h"
#include "legacy/statement_functions.h"
#include "legacy/steps/stored_assignments.h"
#include "legacy/talkback/tb_assignments_converter.h"
#include "legacy/talkback/tb_preset.h"
#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "support/scratch.h"
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

namespace {

using namespace gimbal;
using namespace mixer_session;
using legacy_test::Exec;
using legacy_test::IntegrityCheck;
using legacy_test::Rows;
using legacy_test::RunSteps;

// Tracks are {type, index} pairs. kTB's type 8 is also the cluster type the test gives a second
// talk-back chainer, chainer 7 on track {8, 1}.
const WSSesTrackID kVox{0, 0}, kGtr{0, 1}, kAux1{2, 0}, kAux4{2, 3}, kMain{3, 0}, kTB{8, 0};
// Fixture chainer ids of those tracks.
constexpr int kVoxId = 1, kAux1Id = 2, kAux4Id = 3, kMainId = 4, kTBId = 5, kGtrId = 6;

// The section controls are {1,0,0,n} at the source and {0,0,0,n} at the destination, with
// assignment types 2 and 3. For example, Route(kAux1, 1, kMain, 2) stored from Aux1 decodes as
// -1,-1,1,0,0,1,2>3,0,0,0,0,2,3, with the own end printed as -1,-1.
WSAssignment Route(WSSesTrackID src, int32_t src_control, WSSesTrackID dst, int32_t dst_control) {
  WSAssignment a;
  a.source.control = {src, {1, 0, 0, src_control}};
  a.source.assignment_type = 2;
  a.destination.control = {dst, {0, 0, 0, dst_control}};
  a.destination.assignment_type = 3;
  return a;
}

// Seven comma-joined fields in the codec's order: track type and index, section type and index,
// channel index, control id, assignment type.
std::string End(const assignment_archive::ArchiveEnd& e) {
  std::ostringstream out;
  out << e.track_type << "," << e.track_index << "," << e.section_type << "," << e.section_index
      << "," << e.channel_index << "," << e.control_id << "," << e.assignment_type;
  return out.str();
}

// The stored text a chainer's live row points at, decoded by the shared codec.
std::string LiveStored(const std::string& path, int chainer_id) {
  std::string text = Rows(path, "SELECT ir.routes FROM internal_routes AS ir JOIN snapshot_chainer "
                                "AS sc ON sc.internal_routes_id = ir.id WHERE sc.snapshot_id = -1 "
                                "AND sc.chainer_id = " + std::to_string(chainer_id));
  // Rows ends each row with a newline. No row gives an empty result, while an empty stored text
  // leaves only the newline, which is why there are two checks around pop_back.
  if (text.empty()) return "<no row>";
  text.pop_back();
  if (text.empty()) return "<empty>";
  std::string out;
  // Elements are joined with ';', each printed as source>destination.
  for (const auto& r : assignment_archive::ReadAssignmentArchive(
           text, assignment_archive::kLegacyMaxLibraryVersion))
    out += (out.empty() ? "" : ";") + End(r.source) + ">" + End(r.destination);
  return out;
}

// Builds the writer's layout of the default preset. Preset 0 gets a Param for each id from 248 to
// 263 and from 380 to 398 (16 + 19 = 35), with State 1 only for the ids in on. Empty presets 1 to
// 7 follow, with four spaces per indent level.
std::string PresetWithStatesOn(const std::set<int>& on) {
  std::string text = "<TB_Presets>\n    <TB_Preset ID=\"0\">\n";
  auto param = [&](int id) {
    text += "        <Param ID=\"" + std::to_string(id) + "\" State=\"" + (on.count(id) ? "1" : "0") +
            "\"/>\n";
  };
  for (int id = 248; id <= 263; ++id) param(id);
  for (int id = 380; id <= 398; ++id) param(id);
  text += "    </TB_Preset>\n";
  for (int i = 1; i <= 7; ++i) text += "    <TB_Preset ID=\"" + std::to_string(i) + "\"/>\n";
  return text + "</TB_Presets>\n";
}

class TalkBackConverters : public ::testing::Test {
 protected:
  // Every test starts from the 2.12 fixture. Tests that need a 2.16 or 2.17 form call the steps
  // directly or change info themselves.
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    path_ = dir_ + "/s.db";
    legacy_test::MakeFromFixture(path_, "legacy_session_2_12.sql");
  }
  // Inserts a routes row for the chainer's stored text and points every
  // snapshot of the chainer at it (the triggers move the counts).
  void SetRoutes(int row_id, int chainer_id, const WSSesTrackID& track, WSAssignmentList out,
                 WSAssignmentList in) {
    std::string text;
    // The chainer's track is passed as the own track, so its own end is stored as the marker. The
    // text then equals that of any chainer whose routing is the same relative to itself.
    serialize_assignments(track, out, in, text);
    RunSteps(path_, {[&](ConversionContext& c) {
      // A row with the same digest is reused instead of inserted; this is how two chainers come to
      // share row 10 in the shared-row test.
      int32_t existing = -1;
      if (!select_int_by_text(c.db(), "SELECT id FROM internal_routes WHERE hash = ?",
                              routes_digest(text), existing)) {
        // The row is inserted with ref_count 0; the update below raises the count through the
        // triggers.
        exec_with_int_and_two_texts(
            c.db(), "INSERT INTO internal_routes (id, hash, ref_count, routes) VALUES (?, ?, 0, ?)",
            row_id, routes_digest(text), text);
        existing = row_id;
      }
      // Every snapshot of the chainer points at the row, not only the live one.
      exec_with_two_ints(c.db(),
                         "UPDATE snapshot_chainer SET internal_routes_id = ? WHERE chainer_id = ?",
                         existing, chainer_id);
    }});
  }
  std::string dir_;
  std::string path_;
};

TEST(TalkBackPreset, DefaultTextAndDestinationTable) {
  const std::string& text = talkback::DefaultTBPreset();
  // The exact size and opening pin the writer's default text. Here preset 0 starts without
  // indentation, unlike the text the upgrade stores.
  EXPECT_EQ(text.size(), 1178u);
  EXPECT_EQ(text.substr(0, 31), "<TB_Presets>\n<TB_Preset ID=\"0\">");
  EXPECT_NE(text.find("<Param ID=\"396\" State=\"1\"/>"), std::string::npos);
  EXPECT_EQ(text.back(), '>');
  // Each case maps both ways. Type 2 indexes 0 to 15 start at 248, type 1 indexes 0 to 7 at 380,
  // and type 6 indexes 0 to 7 at 388; types 3, 4 and 5 take 396, 397 and 398. So {2, 15} gives 248
  // + 15 = 263.
  const struct { WSSesTrackID track; int id; } cases[] = {
      {{1, 0}, 380}, {{1, 7}, 387}, {{2, 0}, 248}, {{2, 15}, 263}, {{3, 0}, 396},
      {{4, 0}, 397}, {{5, 0}, 398}, {{6, 0}, 388}, {{6, 7}, 395}};
  for (const auto& c : cases) {
    int32_t id = 0;
    ASSERT_TRUE(talkback::ParameterIdOfTrack(c.track, id));
    EXPECT_EQ(id, c.id);
    WSSesTrackID back;
    ASSERT_TRUE(talkback::TrackOfParameterId(c.id, back));
    EXPECT_EQ(back, c.track);
  }
  int32_t id = 0;
  // Type 0 has no parameter.
  EXPECT_FALSE(talkback::ParameterIdOfTrack({0, 0}, id));
  // Type 1 index 8 runs past its eight ids into type 6's range.
  EXPECT_TRUE(talkback::ParameterIdOfTrack({1, 8}, id));
  EXPECT_EQ(id, 388);  // read back as Matrix 0
  WSSesTrackID track;
  // The reverse lookup does not stop type 2 at 16 indexes: 264 gives index 16. The ids 247 and
  // 399, just outside the table, are refused.
  EXPECT_TRUE(talkback::TrackOfParameterId(264, track));
  EXPECT_EQ(track, (WSSesTrackID{2, 16}));
  EXPECT_FALSE(talkback::TrackOfParameterId(399, track));
  EXPECT_FALSE(talkback::TrackOfParameterId(247, track));
}

TEST(TalkBackPreset, IncomingSortedBySourceOnly) {
  // Destination control ids play no part in the order; only the source track and source control id
  // decide. So kTB {8, 0} sorts after the {0, n} sources.
  WSAssignmentList in = {Route({0, 3}, 1, kAux1, 9), Route(kTB, 2, kAux1, 1),
                         Route({0, 1}, 5, kAux1, 0), Route({0, 1}, 4, kAux1, 7)};
  SortIncomingAssignments(in);
  EXPECT_EQ(in[0].source.control.section_control.control_id, 4);
  EXPECT_EQ(in[1].source.control.section_control.control_id, 5);
  EXPECT_EQ(in[2].source.control.track, (WSSesTrackID{0, 3}));
  EXPECT_EQ(in[3].source.control.track, kTB);
}

// The TB chainer sends to Aux1, but no channel's stored text holds an incoming talk-back
// assignment.
TEST_F(TalkBackConverters, UpgradeWithoutChannelRoutesOnlyCreatesTheTable) {
  SetRoutes(10, kTBId, kTB, {Route(kTB, 2, kAux1, 1)}, {});
  const std::string before = Rows(path_, "SELECT * FROM internal_routes ORDER BY id") +
                             Rows(path_, "SELECT * FROM snapshot_chainer ORDER BY id");
  RunSteps(path_, {Upgrade_2_16_to_2_17});
  // With no receivers there is no preset row, and the routes and snapshot rows stay exactly as
  // they were.
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM global_plugin_specific_data"), "0\n");
  EXPECT_EQ(Rows(path_, "SELECT * FROM internal_routes ORDER BY id") +
                Rows(path_, "SELECT * FROM snapshot_chainer ORDER BY id"),
            before);
}

TEST_F(TalkBackConverters, UpgradeMarksReceiversAndStripsTalkBackAssignments) {
  SetRoutes(10, kTBId, kTB,
            {Route(kTB, 2, kAux1, 1), Route(kTB, 2, kAux4, 1), Route(kTB, 2, kMain, 1)}, {});
  SetRoutes(11, kAux1Id, kAux1, {}, {Route(kTB, 2, kAux1, 1), Route(kVox, 3, kAux1, 4)});
  SetRoutes(12, kAux4Id, kAux4, {}, {Route(kTB, 2, kAux4, 1)});
  SetRoutes(13, kMainId, kMain, {Route(kMain, 6, {6, 0}, 2)}, {Route(kTB, 2, kMain, 1)});
  SetRoutes(14, kVoxId, kVox, {Route(kVox, 3, kAux1, 4)}, {});
  const std::string vox_before = LiveStored(path_, kVoxId);

  // Receivers come from the channels' incoming talk-back assignments: Aux1 {2,0} gives 248, Aux4
  // {2,3} gives 248 + 3 = 251, and Main {3,0} gives 396. Chainer 5 is the TB chainer.
  RunSteps(path_, {Upgrade_2_16_to_2_17});
  // The TB row held assignments, not a preset: the default carries the states.
  EXPECT_EQ(Rows(path_, "SELECT chainer_id, preset FROM global_plugin_specific_data"),
            "5|" + PresetWithStatesOn({248, 251, 396}) + "\n");
  // The TB chainer is detached to row -1 in every snapshot.
  EXPECT_EQ(Rows(path_, "SELECT DISTINCT internal_routes_id FROM snapshot_chainer WHERE chainer_id = 5"),
            "-1\n");
  // Rows 10 and 12 have lost their last users and are gone.
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM internal_routes WHERE id IN (10, 12)"), "0\n");
  // Rewritten in place without the talk-back assignment.
  EXPECT_EQ(LiveStored(path_, kAux1Id), "0,0,1,0,0,3,2>-1,-1,0,0,0,4,3");
  // Aux1 keeps row 11 in the live snapshot: its text is rewritten under the same id.
  EXPECT_EQ(Rows(path_, "SELECT internal_routes_id FROM snapshot_chainer WHERE chainer_id = 2 "
                        "AND snapshot_id = -1"),
            "11\n");
  // Aux4 held only the talk-back assignment, so its text is now empty.
  EXPECT_EQ(LiveStored(path_, kAux4Id), "<empty>");
  // Main keeps its outgoing assignment and loses the incoming talk-back one.
  EXPECT_EQ(LiveStored(path_, kMainId), "-1,-1,1,0,0,6,2>6,0,0,0,0,2,3");
  EXPECT_EQ(LiveStored(path_, kVoxId), vox_before);
  // The oracle recomputes each row's digest, so every rewritten text must carry an updated hash.
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 4");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

// Two TB chainers live, and no channel receives from either: no preset row,
// yet the TB chainer the lookup names first is detached, the other keeps its
// row, and an assignment from a channel to a TB chainer is stripped too.
TEST_F(TalkBackConverters, UpgradeWithoutReceiversStillDetachesAndStrips) {
  // A second talk-back track for chainer 7, matching the chainer row inserted below.
  const WSSesTrackID kTB2{8, 1};
  Exec(path_, "INSERT INTO chainer VALUES (7, 'Talkback 2', 8, 1);"
              "INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, internal_routes_id) "
              "SELECT 7, id, 'Talkback 2', -1 FROM snapshot");
  // The TB chainers send to tracks of type 9, so none of the receivers set up here stores an
  // incoming talk-back assignment.
  SetRoutes(10, kTBId, kTB, {Route(kTB, 2, {9, 0}, 1)}, {});
  SetRoutes(12, 7, kTB2, {Route(kTB2, 2, {9, 1}, 1)}, {});
  // Vox sends to kTB2 and to Aux1; only the first goes to a TB chainer.
  SetRoutes(11, kVoxId, kVox, {Route(kVox, 3, kTB2, 4), Route(kVox, 3, kAux1, 4)}, {});

  RunSteps(path_, {Upgrade_2_16_to_2_17});
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM global_plugin_specific_data"), "0\n");
  const std::string first = LiveStored(path_, kTBId), second = LiveStored(path_, 7);
  // Which TB chainer the lookup names first is left open, but exactly one of the two must end
  // empty.
  EXPECT_TRUE((first == "<empty>") != (second == "<empty>")) << first << " / " << second;
  // Each TB chainer still uses a single row across all of its snapshots.
  EXPECT_EQ(Rows(path_, "SELECT count(DISTINCT internal_routes_id) FROM snapshot_chainer "
                        "WHERE chainer_id IN (5, 7) GROUP BY chainer_id ORDER BY chainer_id"),
            "1\n1\n");
  // Only Vox's assignment to Aux1 remains.
  EXPECT_EQ(LiveStored(path_, kVoxId), "-1,-1,1,0,0,3,2>2,0,0,0,0,4,3");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 3");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(TalkBackConverters, UpgradeEditsAStoredPresetAndKeepsARowOtherChainersShare) {
  // Gtr's routing, stored relative to itself, equals the TB's: both use row
  // 10. Detaching the TB must not take Gtr's routing away.
  SetRoutes(10, kTBId, kTB, {Route(kTB, 2, kAux1, 1)}, {});
  SetRoutes(10, kGtrId, kGtr, {Route(kGtr, 2, kAux1, 1)}, {});
  SetRoutes(11, kAux1Id, kAux1, {}, {Route(kTB, 2, kAux1, 1), Route(kGtr, 2, kAux1, 1)});
  // Row 10 counts the snapshots of both the TB chainer and Gtr.
  ASSERT_EQ(Rows(path_, "SELECT ref_count FROM internal_routes WHERE id = 10"), "4\n");

  RunSteps(path_, {Upgrade_2_16_to_2_17});
  // Aux1 is the only receiver, so only 248 is on.
  EXPECT_EQ(Rows(path_, "SELECT preset FROM global_plugin_specific_data"),
            PresetWithStatesOn({248}) + "\n");
  // Gtr's routing is still there, and its row with it.
  EXPECT_EQ(LiveStored(path_, kGtrId), "-1,-1,1,0,0,2,2>2,0,0,0,0,1,3");
  // The count falls from 4 to 2 as the TB's snapshots leave; the row stays because Gtr still uses
  // it.
  EXPECT_EQ(Rows(path_, "SELECT ref_count FROM internal_routes WHERE id = 10"), "2\n");
  // Aux1 keeps Gtr's incoming assignment ({0,1}) and loses the TB's.
  EXPECT_EQ(LiveStored(path_, kAux1Id), "0,1,1,0,0,2,2>-1,-1,0,0,0,1,3");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

// Once every chainer has routes the triggers drop the row of the empty
// text; the step inserts it again (id -1, the empty text's digest) before
// the talk-back chainer and a channel left without assignments point at it.
TEST_F(TalkBackConverters, UpgradeInsertsTheEmptyRoutesRowBeforeUsingIt) {
  // The TB, Aux4, Vox, Aux1, Main and Gtr each get their own non-empty text, so the triggers
  // remove the row of the empty text, as the assertion below confirms.
  SetRoutes(10, kTBId, kTB, {Route(kTB, 2, kAux4, 1)}, {});
  SetRoutes(11, kAux4Id, kAux4, {}, {Route(kTB, 2, kAux4, 1)});
  SetRoutes(12, kVoxId, kVox, {Route(kVox, 3, kAux1, 4)}, {});
  SetRoutes(13, kAux1Id, kAux1, {}, {Route(kVox, 3, kAux1, 4)});
  SetRoutes(14, kMainId, kMain, {Route(kMain, 6, {6, 0}, 2)}, {});
  SetRoutes(15, kGtrId, kGtr, {Route(kGtr, 2, kMain, 1)}, {});
  ASSERT_EQ(Rows(path_, "SELECT count(*) FROM internal_routes WHERE routes = ''"), "0\n");

  RunSteps(path_, {Upgrade_2_16_to_2_17});
  // The row comes back at id -1 with 4 users: the snapshots of the TB chainer (5) and of Aux4 (3),
  // which is left without assignments.
  EXPECT_EQ(Rows(path_, "SELECT id, ref_count FROM internal_routes WHERE routes = ''"), "-1|4\n");
  EXPECT_EQ(Rows(path_, "SELECT DISTINCT chainer_id, internal_routes_id FROM snapshot_chainer "
                        "WHERE chainer_id IN (3, 5) ORDER BY 1"),
            "3|-1\n5|-1\n");
  // No snapshot row points at a missing routes id, because the row is inserted before anything
  // points at it.
  EXPECT_EQ(Rows(path_, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 5");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(TalkBackConverters, UpgradeKeepsAndEditsARealTBPreset) {
  // Preset 0 has Main (396) on, Aux4 (251) without a State, and an element other than Param with
  // id 248. Preset 1 sets 248 to off.
  const std::string preset =
      "<TB_Presets><TB_Preset ID=\"0\"><Param ID=\"396\" State=\"1\"/><Param ID=\"251\"/>"
      "<Other ID=\"248\"/></TB_Preset><TB_Preset ID=\"1\"><Param ID=\"248\" State=\"0\"/>"
      "</TB_Preset></TB_Presets>";
  // Stores the preset text itself as the TB chainer's routes text, in place of assignments.
  RunSteps(path_, {[&](ConversionContext& c) {
    exec_with_int_and_two_texts(
        c.db(), "INSERT INTO internal_routes (id, hash, ref_count, routes) VALUES (?, ?, 0, ?)", 10,
        routes_digest(preset), preset);
    exec_with_two_ints(c.db(), "UPDATE snapshot_chainer SET internal_routes_id = ? WHERE chainer_id = ?",
                       10, kTBId);
  }});
  // Aux4 is the only receiver.
  SetRoutes(11, kAux4Id, kAux4, {}, {Route(kTB, 2, kAux4, 1)});
  RunSteps(path_, {Upgrade_2_16_to_2_17});
  // Only the Param states of preset 0 follow the receivers: 396 goes to 0 and 251 gains State 1,
  // while the Other element and preset 1 are left alone. The text is re-indented and ends with a
  // newline, shown here followed by Rows' own newline.
  EXPECT_EQ(Rows(path_, "SELECT preset FROM global_plugin_specific_data"),
            "<TB_Presets>\n    <TB_Preset ID=\"0\">\n        <Param ID=\"396\" State=\"0\"/>\n"
            "        <Param ID=\"251\" State=\"1\"/>\n        <Other ID=\"248\"/>\n"
            "    </TB_Preset>\n    <TB_Preset ID=\"1\">\n        <Param ID=\"248\" State=\"0\"/>\n"
            "    </TB_Preset>\n</TB_Presets>\n\n");
}

// Before the downgrade, Aux1 holds one outgoing and two incoming assignments of its own.
TEST_F(TalkBackConverters, DowngradeRebuildsReceiversAndWrapsThePreset) {
  SetRoutes(11, kAux1Id, kAux1, {Route(kAux1, 1, kMain, 2)},
            {Route({0, 3}, 1, kAux1, 9), Route({0, 1}, 1, kAux1, 8)});
  // Aux1 (248), Aux4 (251) and Main (396) have State 1. Alongside them sit a State of 2 and a
  // Param with no ID.
  const std::string tb_text =
      "<TB_Presets><TB_Preset ID=\"0\"><Param ID=\"248\" State=\"1\"/>"
      "<Param ID=\"251\" State=\"1\"/><Param ID=\"396\" State=\"1\"/><Param ID=\"397\" State=\"2\"/>"
      "<Param ID=\"398\" State=\"1\"/><Param State=\"1\"/></TB_Preset>"
      "<TB_Preset ID=\"1\"><Param ID=\"249\" State=\"1\"/></TB_Preset></TB_Presets>";
  // The 2.17 table is created by hand, so the downgrade can run on the 2.12 fixture.
  Exec(path_, "CREATE TABLE global_plugin_specific_data ( chainer_id integer NOT NULL , preset text "
              "NOT NULL , CONSTRAINT Idx_global_plugin_specific_data UNIQUE ( chainer_id ) )");
  // The text is bound as a parameter, so its quotes need no escaping in the SQL.
  RunSteps(path_, {[&](ConversionContext& c) {
    mixer_session::SqlStmtPtr s = mixer_session::SqlStmt::create(
        c.db(), "INSERT INTO global_plugin_specific_data VALUES (5, ?)");
    s->bind_text(1, tb_text);
    s->step_done();
  }});

  RunSteps(path_, {Downgrade_2_17_to_2_16});
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'global_plugin_specific_data'"),
            "0\n");
  // The rebuilt talk-back assignment runs from the TB track {8,0}, control 2, to the receiver's
  // own end, with -1 for section index, channel and control.
  const std::string tb = "8,0,7,-1,-1,2,1>-1,-1,0,-1,-1,-1,0";
  // Outgoing first, then incoming sorted by source with the talk-back one.
  EXPECT_EQ(LiveStored(path_, kAux1Id),
            "-1,-1,1,0,0,1,2>3,0,0,0,0,2,3;0,1,1,0,0,1,2>-1,-1,0,0,0,8,3;"
            "0,3,1,0,0,1,2>-1,-1,0,0,0,9,3;" + tb);
  // For Aux4 and Main, the rebuilt talk-back assignment is their whole text.
  EXPECT_EQ(LiveStored(path_, kAux4Id), tb);
  EXPECT_EQ(LiveStored(path_, kMainId), tb);
  // Equal rebuilt texts share one row, used by every snapshot of both.
  EXPECT_EQ(Rows(path_, "SELECT count(DISTINCT internal_routes_id), count(*) FROM snapshot_chainer "
                        "WHERE chainer_id IN (3, 4)"),
            "1|4\n");
  // Vox is not marked in the preset and gets nothing.
  EXPECT_EQ(LiveStored(path_, kVoxId), "<empty>");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 3");

  // The chain preset of the TB chainer carries the TB text as CDATA.
  EXPECT_EQ(Rows(path_, "SELECT DISTINCT preset_id FROM snapshot_plugin WHERE plug_id = 50"), "2\n");
  std::string wrapped = Rows(path_, "SELECT preset FROM plugin_preset WHERE id = 2");
  // Drops Rows' trailing newline before parsing.
  wrapped.pop_back();
  namespace XML = KO_UTIL_NS::XML;
  XML::CXMLElement root;
  XML::CXMLTreeBuilder builder(root);
  ASSERT_EQ(builder.BuildFromSingleBuffer(wrapped.data(), wrapped.size()), 0);
  // The TB text lies under Preset/PresetData/PluginSpecific, in the second child, which is named
  // Data.
  const XML::CXMLElement* specific = root.SubElement("Preset")->SubElement("PresetData")->SubElement("PluginSpecific");
  ASSERT_NE(specific, nullptr);
  ASSERT_EQ(specific->m_SubElements.size(), 2u);
  EXPECT_STREQ(specific->m_SubElements[1]->m_Name.c_str(), "Data");
  // The text comes back character for character.
  EXPECT_EQ(specific->m_SubElements[1]->m_Text, tb_text);
  // The new plugin_preset row also carries a digest that the oracle must match.
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "(SELECT * FROM plugin_preset WHERE id > 1)",
                                                "preset"),
            "ok 1");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

// A talk-back preset holding a name in Latin-1 cannot go into the chain
// preset as XML: the downgrade fails naming that preset instead of storing
// an empty one, and the session is left byte for byte as it was, by the step
// and by the built library converting the file in place.
TEST_F(TalkBackConverters, DowngradeOfAPresetTheWriterRefusesFailsAndNamesIt) {
  // Marks the fixture as 2.17 so the built library starts from there, and stores a preset name
  // holding byte 0xE9, which the XML writer refuses.
  Exec(path_, "UPDATE info SET schema_version_minor = 17;"
              "CREATE TABLE global_plugin_specific_data ( chainer_id integer NOT NULL , preset text "
              "NOT NULL , CONSTRAINT Idx_global_plugin_specific_data UNIQUE ( chainer_id ) );"
              "INSERT INTO global_plugin_specific_data VALUES (5, '<TB_Presets Name=\"Caf\xE9\">"
              "<TB_Preset ID=\"0\"><Param ID=\"248\" State=\"1\"/></TB_Preset></TB_Presets>')");
  const std::string before = ko_test::ReadFileBytes(path_);
  try {
    RunSteps(path_, {Downgrade_2_17_to_2_16});
    ADD_FAILURE() << "the downgrade stored a preset the writer refused";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // the plug-50 text.
    EXPECT_EQ(std::string(e.what()).rfind("The chain preset of plug 50 holding the talk-back preset "
                                          "cannot be written as XML", 0),
              0u)
        << e.what();
  }
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);

  legacy_test::BuiltGimbal gimbal;
  ASSERT_TRUE(gimbal.loaded());
  // Converting in place returns 0 and leaves the file unchanged as well.
  EXPECT_EQ(gimbal.Convert(path_, path_, 2, 16), 0);
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);
}

// A channel whose snapshots hold different routings is rebuilt from its
// live one, even when another snapshot's row comes first in the table.
TEST_F(TalkBackConverters, DowngradeRebuildsFromTheLiveRouting) {
  // The live snapshot of Aux1 receives from {0,1}.
  SetRoutes(11, kAux1Id, kAux1, {}, {Route({0, 1}, 1, kAux1, 8)});
  // Snapshot 1 of Aux1 gets a different text, in row 12, receiving from {0,3}.
  RunSteps(path_, {[&](ConversionContext& c) {
    std::string text;
    serialize_assignments(kAux1, {}, {Route({0, 3}, 1, kAux1, 9)}, text);
    exec_with_int_and_two_texts(
        c.db(), "INSERT INTO internal_routes (id, hash, ref_count, routes) VALUES (?, ?, 0, ?)", 12,
        routes_digest(text), text);
    exec_with_two_ints(c.db(),
                       "UPDATE snapshot_chainer SET internal_routes_id = ? WHERE chainer_id = ? "
                       "AND snapshot_id = 1",
                       12, kAux1Id);
  }});
  // Raising the live rows' ids puts them after every other snapshot's row, so table order alone
  // does not lead to the live routing. The TB preset marks Aux1 (248).
  Exec(path_, "UPDATE snapshot_chainer SET id = id + 100 WHERE snapshot_id = -1;"
              "CREATE TABLE global_plugin_specific_data ( chainer_id integer NOT NULL , preset text "
              "NOT NULL , CONSTRAINT Idx_global_plugin_specific_data UNIQUE ( chainer_id ) );"
              "INSERT INTO global_plugin_specific_data VALUES (5, '<TB_Presets><TB_Preset ID=\"0\">"
              "<Param ID=\"248\" State=\"1\"/></TB_Preset></TB_Presets>')");
  RunSteps(path_, {Downgrade_2_17_to_2_16});
  // The rebuilt text comes from the live {0,1} assignment plus the talk-back one, not from
  // snapshot 1's routing.
  EXPECT_EQ(LiveStored(path_, kAux1Id),
            "0,1,1,0,0,1,2>-1,-1,0,0,0,8,3;8,0,7,-1,-1,2,1>-1,-1,0,-1,-1,-1,0");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(TalkBackConverters, DowngradeWithoutTheTableFailsAndRollsBack) {
  const std::string before = ko_test::ReadFileBytes(path_);
  // Without global_plugin_specific_data the step throws, and the file bytes stay as they were.
  EXPECT_THROW(RunSteps(path_, {Downgrade_2_17_to_2_16}), std::exception);
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);
}

// 2.16 -> 2.17 -> 2.16 through the built library, source untouched.
TEST_F(TalkBackConverters, PairThroughBuiltLibrary) {
  SetRoutes(10, kTBId, kTB, {Route(kTB, 2, kAux1, 1)}, {});
  SetRoutes(11, kAux1Id, kAux1, {}, {Route(kTB, 2, kAux1, 1)});
  // Marks the session as 2.16 for the built library.
  Exec(path_, "UPDATE info SET schema_version_minor = 16");
  legacy_test::BuiltGimbal gimbal;
  ASSERT_TRUE(gimbal.loaded());
  const std::string before = ko_test::ReadFileBytes(path_);
  const std::string up = dir_ + "/up.db", down = dir_ + "/down.db";
  ASSERT_EQ(gimbal.Convert(path_, up, 2, 17), 1);
  // Aux1 is the only receiver, so only 248 is on.
  EXPECT_EQ(Rows(up, "SELECT preset FROM global_plugin_specific_data"), PresetWithStatesOn({248}) + "\n");
  ASSERT_EQ(gimbal.Convert(up, down, 2, 16), 1);
  // After the round trip, Aux1 holds only the rebuilt talk-back assignment in the form the
  // downgrade writes, not the incoming one stored before the upgrade.
  EXPECT_EQ(LiveStored(down, kAux1Id), "8,0,7,-1,-1,2,1>-1,-1,0,-1,-1,-1,0");
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);
  EXPECT_EQ(IntegrityCheck(down), "ok");
}

}  // namespace
