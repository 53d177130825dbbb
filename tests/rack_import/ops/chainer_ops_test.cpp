// Ops 9, 11, 15, 16, 17 and 30: racks become the template's input chainers.
#include "op_harness.h"
#include "rack_rows.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

namespace {

using op_family_test::OpRun;
using op_family_test::RackRow;
using op_family_test::RackSql;
using op_family_test::RacksSql;
using Rows = std::vector<std::vector<std::string>>;

// Builds one rack row. Its name is "R" followed by its number, so Rack(11, 1, 2, 2, 2) is named
// "R1". Both stem formats are fixed at 7 and 8, which lets a test tell values copied from the rack
// apart from those op 9 fills in.
RackRow Rack(int64_t id, int64_t number, int64_t mode, int64_t inputs, int64_t outputs) {
  RackRow rack;
  rack.id = id;
  rack.number = number;
  rack.name = "R" + std::to_string(number);
  rack.mode = mode;
  rack.num_inputs = inputs;
  rack.num_outputs = outputs;
  rack.input_stem_format = 7;
  rack.output_stem_format = 8;
  return rack;
}

// Each rack lands on the chainer whose id is its number, with cluster_type 0 and
// cluster_type_index equal to that number. Mode 1 with no counts set becomes 1 in and 1 out with
// stems 100/100. Mode 3 becomes 1/2 with stems 100/101. Modes 2 and 0 keep the copied 2/2, 0/0 and
// 7/8. Mode 9 keeps its 0/4 but both stems become 0.
TEST(ChainerOps, RackModesFillUnsetChannelCountsAndStems) {
  OpRun run(RackSql(Rack(10, 0, 1, 0, 0)) +   // mono, nothing set
            RackSql(Rack(11, 1, 2, 2, 2)) +   // stereo, counts set: copied values stand
            RackSql(Rack(12, 2, 3, 1, 0)) +   // mono to stereo, one count missing
            RackSql(Rack(13, 3, 0, 0, 0)) +   // mode 0: copied values stand
            RackSql(Rack(14, 5, 9, 0, 4)));   // unknown mode: counts stay, stems 0
  run.Run({9});
  EXPECT_EQ(run.Rows("SELECT id, name, cluster_type, cluster_type_index, num_inputs, num_outputs, "
                     "input_stem_format, output_stem_format FROM chainer WHERE id IN (0, 1, 2, 3, 5) ORDER BY id"),
            (Rows{{"0", "R0", "0", "0", "1", "1", "100", "100"},
                  {"1", "R1", "0", "1", "2", "2", "7", "8"},
                  {"2", "R2", "0", "2", "1", "2", "100", "101"},
                  {"3", "R3", "0", "3", "0", "0", "7", "8"},
                  {"5", "R5", "0", "5", "0", "4", "0", "0"}}));
  // The "rack" id map links source rack id 14 to chainer 5, its rack number, not its id.
  EXPECT_EQ(run.cx().id_maps["rack"].At(14), 5);
  EXPECT_EQ(run.One("SELECT COUNT(*) FROM chainer"), "156");
  EXPECT_EQ(run.IntegrityProblems(), "");
}

// Only racks a (id 3, number 4) and c (id 8, number 6) are recall-safe. Op 11 gives them rows 0
// and 1 in rack id order, 3 before 8. Each row carries its chainer number in the third column and
// -1 in the last four.
TEST(ChainerOps, RecallSafeRacksAreNumberedInRackIdOrder) {
  RackRow a = Rack(3, 4, 2, 2, 2), b = Rack(5, 1, 2, 2, 2), c = Rack(8, 6, 2, 2, 2);
  a.recall_safe = 1;
  c.recall_safe = 1;
  OpRun run(RackSql(a) + RackSql(b) + RackSql(c));
  run.Run({9, 11});
  EXPECT_EQ(run.Rows("SELECT * FROM recall_safe_chainer_param ORDER BY id"),
            (Rows{{"0", "0", "4", "-1", "-1", "-1", "-1"}, {"1", "0", "6", "-1", "-1", "-1", "-1"}}));
}

// The input section size grows with the rack count: 0 or 4 racks give 4, 5 give 8 and 17 give 32.
// Track types 12 and 19 keep their template counts of 16 and 2.
TEST(ChainerOps, InputSectionSizeAndDefaultPresets) {
  struct Case {
    int racks;
    std::string size;
    std::string plugs_with_reset_preset;  // chain-preset plugs above 4 that took preset 1
  };
  for (const Case& c : {Case{0, "4", ""}, Case{4, "4", ""}, Case{5, "8", "5,5,6,6,7,7"},
                        Case{17, "32", ""}}) {
    OpRun run(RacksSql(c.racks));
    run.Run({9, 15, 16});
    EXPECT_EQ(run.Rows("SELECT track_type, num_tracks FROM config_info WHERE track_type IN (0, 12, 19) "
                       "ORDER BY track_type"),
              (Rows{{"0", c.size}, {"12", "16"}, {"19", "2"}}))
        << c.racks << " racks";
    // The blackboard's dst_num_racks holds the section size, not the rack count, so 5 racks store
    // 8.
    EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "dst_num_racks"), std::stoll(c.size));
    // Each plug from 5 up to one below the section size takes preset 1 in two snapshot rows. For 5
    // racks (size 8) that gives "5,5,6,6,7,7". For 17 racks it runs from 5 to 31, built by the
    // lambda below. 0 or 4 racks give none.
    const std::string expected =
        c.racks == 17 ? [] {
          std::string text;
          for (int p = 5; p < 32; ++p) text += (text.empty() ? "" : ",") + std::to_string(p) + "," + std::to_string(p);
          return text;
        }()
                      : c.plugs_with_reset_preset;
    EXPECT_EQ(run.Column("SELECT plug_id FROM snapshot_plugin WHERE preset_id = 1 AND plug_id > 4 "
                         "ORDER BY plug_id, snapshot_id"),
              expected)
        << c.racks << " racks";
    // The other template rows keep their counts.
    EXPECT_EQ(run.One("SELECT num_tracks FROM config_info WHERE track_type = 21"), "16");
    EXPECT_EQ(run.IntegrityProblems(), "");
  }
}

// A rack lands only on an input chainer of its own. The refusal comes before
// the chainer of that id changes: the template's Outputs chainer 70, or
// input chainer 3 as the first rack numbered 3 left it.
TEST(ChainerOps, RacksThatFitNoInputChainerOfTheirOwnAreRefused) {
  // Folds six columns of one chainer into one comma-joined string, so a whole row compares in one
  // check.
  const std::string chainer = "SELECT cluster_type || ',' || name || ',' || num_inputs || ',' || num_outputs || ',' "
                              "|| input_stem_format || ',' || output_stem_format FROM chainer WHERE id = ";
  struct Case {
    std::string racks;
    const char* message;
    std::string check, expected;
  } cases[] = {
      {RackSql(Rack(1, 0, 2, 2, 2)) + RackSql(Rack(2, 70, 1, 0, 0)), "rack \"R70\" (id 2) has the number 70;",
       chainer + "70", "11,,0,8,0,0"},
      {RackSql(Rack(1, 3, 2, 2, 2)) + RackSql(Rack(2, 3, 1, 0, 0)),
       "rack \"R3\" (id 2) has the number 3, which rack id 1 has already", chainer + "3", "0,R3,2,2,7,8"},
  };
  // Op 9 must throw a runtime_error holding the message. The chainer row is then checked to be
  // unchanged: chainer 70 keeps the template's "11,,0,8,0,0", and chainer 3 keeps what the first
  // rack numbered 3 wrote.
  for (const Case& c : cases) {
    OpRun run(c.racks);
    try {
      run.Run({9});
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(run.One(c.check), c.expected) << c.message;
  }
}

// Op 17 swaps stem code 112 for 123 in either column and passes 100 and 101 through as they are.
TEST(ChainerOps, RackStemFormatCodeIsReplaced) {
  RackRow rack = Rack(1, 0, 2, 2, 2);
  rack.input_stem_format = 112;
  rack.output_stem_format = 101;
  RackRow other = Rack(2, 1, 2, 2, 2);
  other.input_stem_format = 100;
  other.output_stem_format = 112;
  OpRun run(RackSql(rack) + RackSql(other));
  run.Run({9, 17});
  EXPECT_EQ(run.Rows("SELECT input_stem_format, output_stem_format FROM chainer WHERE id IN (0, 1) ORDER BY id"),
            (Rows{{"123", "101"}, {"100", "123"}}));
}

// Op 30 copies chainer 2's name "R2" onto both of its snapshot rows, -2 and -1.
TEST(ChainerOps, ChainerNamesReachEverySnapshotRow) {
  OpRun run(RackSql(Rack(1, 2, 2, 2, 2)));
  run.Run({9, 30});
  EXPECT_EQ(run.Rows("SELECT snapshot_id, name FROM snapshot_chainer WHERE chainer_id = 2 ORDER BY snapshot_id"),
            (Rows{{"-2", "R2"}, {"-1", "R2"}}));
  // Unnamed template chainers clear the names of their snapshot rows.
  EXPECT_EQ(run.One("SELECT name FROM snapshot_chainer WHERE chainer_id = 0 AND snapshot_id = -1"), "");
  EXPECT_EQ(run.IntegrityProblems(), "");
}

}  // namespace
