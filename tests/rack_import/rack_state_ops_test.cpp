// Ops 27 (side chains), 28 (slots) and 31 (racks turned off).
#include "single_op_runner.h"

#include <gtest/gtest.h>

using namespace TCPRD9i;
using rack_ops_test::SingleOpRunner;

namespace {

// Destination plugs 156, 157 and 158 sit under chainer 0 at slots 2, 5 and 9; plug 159 sits under
// chainer 1 at slot 3. All of them except 158 are side-chained.
const char kDestinationPlugs[] =
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain) VALUES "
    "(156, 0, 2, 'A', 'A', 0, 1), (157, 0, 5, 'B', 'B', 0, 1), (158, 0, 9, 'C', 'C', 0, 0), "
    "(159, 1, 3, 'D', 'D', 0, 1);";

// These map source plugs 20 to 23 onto destination plugs 156 to 159 (id + 136, so 20→156 and
// 23→159), the mapping that op 27 looks up.
void SeedPlugs(OpCx& cx) {
  for (int64_t id = 20; id < 24; ++id) cx.id_maps["plug"].Set(id, id + 136);
}

// Gate (20→156) gets a note and no row. Duck (21→157) and Comp (23→159) each get a row. Their
// TrackHandle is the chosen rack's number: 2 for Gtr L, 4 for Bass. The notes print number + 1, as
// in "Keys (number 2)" for rack number 1.
TEST(RackStateOpsTest, SideChainsFindTheirRackOrSayWhyNot) {
  SingleOpRunner runner(
      "INSERT INTO rack (id, number, name, in_channel, num_inputs, side_chain_channel, side_chain_type) VALUES "
      "(1, 0, 'Vocal', 0, 1, 5, 1),"      // wants a two-input rack at channel 5: there is none
      "(2, 1, 'Keys', 3, 2, 7, -1),"      // any width at channel 7: two racks, the first is taken
      "(3, 2, 'Gtr L', 7, 1, -1, -1),"
      "(4, 3, 'Gtr R', 7, 2, -1, -1),"
      "(5, 4, 'Bass', 9, 1, 9, 0);"       // one input at channel 9: itself
      "INSERT INTO plug (id, chainer_id, slot, plugin_name, side_chain) VALUES "
      "(20, 1, 0, 'Gate', 1), (21, 2, 0, 'Duck', 1), (22, 2, 1, 'EQ', 0), (23, 5, 0, 'Comp', 1);",
      kDestinationPlugs);
  runner.Run({27}, SeedPlugs);
  const ConversionNotes& notes = runner.context().notes;
  // The ASSERT stops the test before notes[1] is read when fewer notes exist.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].code, 0);
  EXPECT_EQ(notes[0].function, "TCPRD9i::OpSuperCopySidechain");
  EXPECT_EQ(notes[0].message, "- Cannot convert side chain channel for plugin Gate on rack 1 Vocal ");
  EXPECT_EQ(notes[1].message,
            "There is an ambiguity how to convert side chain channel for plugin Duck on track Keys (number 2) "
            "because there are several tracks which are suitable, first one with name Gtr L, number 3 was selected");
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || plug_id || ',' || AsgnType || ControlType || TrackType || ',' || "
                              "TrackHandle || ',' || SectionType || SectionIndex || ChannelIndex || ',' || controlID "
                              "FROM plug_sidechain ORDER BY id"),
            "0:157,110,2,0-1-1,8|1:159,110,4,0-1-1,8");
}

// With no source rows, op 28 only renumbers the destination. Chainer 0's slots 2, 5, 9 become 0,
// 1, 2, and chainer 1's slot 3 becomes 0. The template's plugs 0 and 1 expect -1.
TEST(RackStateOpsTest, SlotsAreRenumberedPerChainerInTheirOrder) {
  SingleOpRunner runner("", kDestinationPlugs);
  runner.Run({28});
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || slot FROM plug WHERE id IN (0, 1, 156, 157, 158, 159) ORDER BY id"),
            "0:-1|1:-1|156:0|157:1|158:2|159:0");
}

// The cases show that only active = 0 counts as off and NULL does not. One off rack and two off
// racks each give exactly one note.
TEST(RackStateOpsTest, RacksTurnedOffGiveOneNote) {
  struct Case {
    const char* racks;
    size_t notes;
  } const cases[] = {
      {"(1, 0, 'a', 1), (2, 1, 'b', 0), (3, 2, 'c', NULL)", 1},
      {"(1, 0, 'a', 1), (2, 1, 'b', NULL)", 0},
      {"(1, 0, 'a', 0), (2, 1, 'b', 0)", 1},
  };
  for (const Case& c : cases) {
    // Each case builds its own runner, so the cases share no databases.
    SingleOpRunner runner(std::string("INSERT INTO rack (id, number, name, active) VALUES ") + c.racks + ";");
    runner.Run({31});
    const ConversionNotes& notes = runner.context().notes;
    // Streaming c.racks labels which case failed.
    ASSERT_EQ(notes.size(), c.notes) << c.racks;
    if (c.notes) {
      EXPECT_EQ(notes[0].message,
                "The session you are loading has a few racks turned off. These racks will load active (Racks are "
                "always on).");
    }
  }
}

}  // namespace
