// The interpreter over one- to three-op programs and tiny sources.
#include "support/scratch.h"
#include "rack_source.h"

#include "rack_import/cpu.h"
#include "rack_import/id_maps.h"

#include <gtest/gtest.h>

using namespace TCPRD9i;
using rack_test::QueryOne;

namespace {

class CpuTest : public ::testing::Test {
 protected:
  // The racks are inserted in the order 7, 3, 9 with numbers 0, 1, 2. Key order and insertion
  // order therefore differ, and "number DESC" gives a third order. The destination has only a
  // chainer table.
  void SetUp() override {
    const std::string dir = ko_test::ScratchDir();
    source_path_ = dir + "/rack.db";
    destination_path_ = dir + "/mixer.db";
    rack_test::CreateRackSource(source_path_, 5,
                                "INSERT INTO rack (id, number, name) VALUES (7, 0, 'a'), (3, 1, 'b'), (9, 2, 'c');");
    source_ = IOManager(source_path_, IOManager::kReadOnly, false);
    destination_ = IOManager(destination_path_, IOManager::kRecreate, false);
    destination_.ExecuteSQL("CREATE TABLE chainer (id INTEGER PRIMARY KEY, name TEXT);");
  }

  // Drives the task to its end and returns the number of calls that returned 0.
  int Drive(Cpu& cpu) {
    int zero_calls = 0;
    // A task that never returns kFinished is cut off after 1000 calls. Any call that returns
    // something other than kStepDone or kFinished fails the test.
    for (int32_t flags = cpu.next_step(); flags != ConversionTask::kFinished; flags = cpu.next_step()) {
      EXPECT_EQ(flags, ConversionTask::kStepDone);
      if (++zero_calls > 1000) break;
    }
    return zero_calls;
  }

  std::string source_path_, destination_path_;
  IOManager source_, destination_;
};

AreaShapes RackRead() { return {{"rack", {"id", "number", "name"}, "", ""}}; }
AreaShapes ChainerWrite() { return {{"chainer", {"id", "name"}, "", ""}}; }

// Rows arrive in key order 3, 7, 9, one step per row, so step_count is 3. The writer's cells are
// empty again at the start of each row. Allocate hands out new ids in order of first sight: 3→0,
// 7→1, 9→2. That gives "0b,1a,2c".
TEST_F(CpuTest, RowOpCopiesEveryRowWithAMappedKey) {
  std::vector<int64_t> seen;
  const OpDescriptor program[] = {OpDescriptor::Row(
      RackRead(), ChainerWrite(), "rack", "id",
      [&](OpCx& cx) {
        seen.push_back(cx.row_id);
        EXPECT_TRUE(cx.writer["chainer"]["id"].value.empty());  // fresh cells each row
        EXPECT_EQ(boost::any_cast<int64_t>(cx.reader["rack"]["id"].value), cx.row_id);
        cx.writer["chainer"]["id"].value = cx.id_maps["rack"].Allocate(cx.row_id);
        cx.writer["chainer"]["name"].value = cx.reader["rack"]["name"].value;
      })};
  Cpu cpu(source_, destination_, program, 1);
  EXPECT_EQ(cpu.step_count(), 3);
  EXPECT_EQ(Drive(cpu), 3);
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 7, 9}));
  // Both handles to the destination, the test's and the Cpu context's, are replaced with empty
  // IOManagers before QueryOne reads the file.
  destination_ = IOManager();
  cpu.context().destination = IOManager();
  EXPECT_EQ(QueryOne(destination_path_, "SELECT group_concat(id || name, ',') FROM chainer"), "0b,1a,2c");
}

// Ordered by number DESC, the rows arrive as 9, 3, 7. Row 7's body sets kDropRow, so its chainer
// row is never written and only 3 and 9 remain. Each body sees flags as 0 when it starts.
TEST_F(CpuTest, DroppedRowsLeaveNothingAndTheFlagIsClearedForTheNextRow) {
  std::vector<uint32_t> flags_at_start;
  const OpDescriptor program[] = {
      OpDescriptor::Row(RackRead(), ChainerWrite(), "rack", "id",
                        [&](OpCx& cx) {
                          flags_at_start.push_back(cx.flags);
                          cx.writer["chainer"]["id"].value = cx.row_id;
                          if (cx.row_id == 7) cx.flags |= OpCx::kDropRow;
                        },
                        "number DESC")};
  Cpu cpu(source_, destination_, program, 1);
  EXPECT_EQ(Drive(cpu), 3);
  EXPECT_EQ(flags_at_start, (std::vector<uint32_t>{0, 0, 0}));
  cpu.context().destination = IOManager();
  destination_ = IOManager();
  EXPECT_EQ(QueryOne(destination_path_, "SELECT group_concat(id, ',') FROM chainer"), "3,9");
}

// Three ops: a whole op, a row op over a table without rows, and a row-whole op over the three
// racks. step_count counts only the rack rows. The drive still takes five calls: one for the whole
// op, one for the empty row op, and one per rack.
TEST_F(CpuTest, WholeOpsRunOnceInOrderAndEmptyAreaOpsTakeOneCall) {
  std::vector<std::string> trace;
  const OpDescriptor program[] = {
      OpDescriptor::Whole([&](CpuCx& cx) {
        trace.push_back("w0");
        cx.op_context.variables["answer"] = int64_t(42);
      }),
      OpDescriptor::Row({{"snapshot", {"id"}, "", ""}}, {}, "snapshot", "id",
                        [&](OpCx&) { trace.push_back("never"); }),
      OpDescriptor::RowWhole(RackRead(), {}, "rack", "id",
                             [&](CpuCx& cx) {
                               // row_counter is raised by the body itself and carries over between
                               // rows, giving 0, 1, 2. row_id follows the key order 3, 7, 9.
                               trace.push_back("c" + std::to_string(cx.op_context.row_id) + "/" +
                                               std::to_string(cx.op_context.row_counter++));
                             }),
  };
  Cpu cpu(source_, destination_, program, 3);
  EXPECT_EQ(cpu.step_count(), 3);  // rack rows; snapshot is empty
  EXPECT_EQ(Drive(cpu), 1 + 1 + 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"w0", "c3/0", "c7/1", "c9/2"}));
  // Blackboard variables outlive the run. BlackboardVar throws bad_any_cast both for a missing
  // name and for a wrong type.
  EXPECT_EQ(BlackboardVar<int64_t>(cpu.context().op_context.variables, "answer"), 42);
  EXPECT_THROW(BlackboardVar<int64_t>(cpu.context().op_context.variables, "missing"), boost::bad_any_cast);
  EXPECT_THROW(BlackboardVar<std::string>(cpu.context().op_context.variables, "answer"), boost::bad_any_cast);
  // Once finished, a further call still returns kFinished.
  EXPECT_EQ(cpu.next_step(), ConversionTask::kFinished);
}

TEST_F(CpuTest, NotesAreTakenOnceAndFailuresPropagate) {
  const OpDescriptor program[] = {
      OpDescriptor::Whole([](CpuCx& cx) {
        // Notes go into the op context's notes list, and the op also sets kHasNote.
        cx.op_context.notes.push_back(ConversionNote(__FILE__, __LINE__, "test", 0, "note %d", 1));
        cx.op_context.flags |= OpCx::kHasNote;
      }),
      OpDescriptor::Whole([](CpuCx& cx) { cx.op_context.id_maps["rack"].At(99); }),
  };
  Cpu cpu(source_, destination_, program, 2);
  EXPECT_EQ(cpu.next_step(), 0);
  try {
    cpu.next_step();
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid map<K, T> key");
  }
  // The note from the first op is still handed over after the second op fails. take_notes empties
  // the list, so a second call returns nothing.
  ConversionNotes notes = cpu.take_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].message, "note 1");
  EXPECT_TRUE(cpu.take_notes().empty());
}

TEST_F(CpuTest, AnOpWithoutItsBodyFailsWithItsName) {
  // An empty WholeFunction stands for a body that is missing. next_step reports it by the op's
  // index and its name.
  OpDescriptor missing = OpDescriptor::Whole(WholeFunction());
  missing.name = "plug-ins";
  const OpDescriptor program[] = {missing};
  Cpu cpu(source_, destination_, program, 1);
  try {
    cpu.next_step();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "TCPRD9i::Cpu::next_step() - op 0 (plug-ins) has no body in this build; the rack "
                 "session cannot be converted");
  }
}

TEST(IdMapTest, AllocatesSetsAndLooksUp) {
  IdMap map;
  // A fresh map's next id is 0. Allocate gives each new old id the next new id and returns the
  // recorded id for one it already has, so 10→0, 11→1, and 10 again gives 0.
  EXPECT_EQ(map.NextId(), 0);
  EXPECT_EQ(map.Allocate(10), 0);
  EXPECT_EQ(map.Allocate(11), 1);
  EXPECT_EQ(map.Allocate(10), 0);  // recorded already: nothing new
  EXPECT_EQ(map.Backward().size(), 2u);
  // Set records the pair 5→156 and moves the next id past 156, so the following Allocate(6)
  // returns 157.
  map.Set(5, 156);
  EXPECT_EQ(map.Allocate(6), 157);
  EXPECT_EQ(map.At(5), 156);
  EXPECT_TRUE(map.Contains(6));
  EXPECT_FALSE(map.Contains(7));
  EXPECT_THROW(map.At(7), std::out_of_range);
  // A later pair for the same old id overwrites forward, keeps the old backward entry.
  map.Set(5, 200);
  EXPECT_EQ(map.At(5), 200);
  EXPECT_EQ(map.Backward().at(156), 5);
}

}  // namespace
