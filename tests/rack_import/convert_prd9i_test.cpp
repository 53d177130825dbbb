// The last stage: template step, program run, commits on failure and the
// version stamp that marks only a finished destination.
#include "support/scratch.h"
#include "fixtures/template_session.h"
#include "rack_source.h"

#include "rack_import/convert_prd9i.h"
#include "rack_import/cpu.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_import/op_program.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>

using namespace TCPRD9i;
using rack_test::QueryOne;

namespace {

// The source has two racks, ids 1 and 2, named 'a' and 'b'. The destination starts as a file that
// is not a database, so the tests can see that the stage replaces it.
class ConvertPRD9iTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = ko_test::ScratchDir();
    source_ = dir + "/rack.db";
    destination_ = dir + "/mixer.session";
    rack_test::CreateRackSource(source_, 5, "INSERT INTO rack (id, number, name) VALUES (1, 0, 'a'), (2, 1, 'b');");
    std::ofstream(destination_) << "an old file";
  }
  // Reads the destination's schema version as "major.minor". In these tests "3.1" means the
  // session was left unstamped and "3.2" means it was finished.
  std::string Info() {
    return QueryOne(destination_, "SELECT schema_version_major || '.' || schema_version_minor FROM info");
  }
  std::string source_, destination_;
};

// Begin and Commit are whole ops that bracket the row ops in one destination transaction. Without
// Begin, the closing commit has no transaction to end.
void Begin(CpuCx& cx) { cx.destination.BeginTransaction(); }
void Commit(CpuCx& cx) { cx.destination.CommitTransaction(); }

// A row op over rack, keyed by id, that writes one chainer row per rack. The chainer id is row_id
// - 1, so racks 1 and 2 become chainers 0 and 1, named 'a' and 'b'.
OpDescriptor RenameRacks() {
  return OpDescriptor::Row({{"rack", {"id", "name"}, "", ""}}, {{"chainer", {"id", "name"}, "", ""}}, "rack",
                           "id", [](OpCx& cx) {
                             cx.writer["chainer"]["id"].value = cx.row_id - 1;
                             cx.writer["chainer"]["name"].value = cx.reader["rack"]["name"].value;
                           });
}

TEST_F(ConvertPRD9iTest, RunsTheTemplateThenTheProgramAndStampsOnlyAFinishedSession) {
  const OpDescriptor program[] = {OpDescriptor::Whole(Begin), RenameRacks(), OpDescriptor::Whole(Commit)};
  {
    ConvertPRD9i stage(source_, destination_, program, 3);
    EXPECT_EQ(stage.step_count(), 3);  // two racks plus the template step
    EXPECT_EQ(QueryOne(destination_, "SELECT COUNT(*) FROM sqlite_master"), "0");  // replaced, empty
    EXPECT_EQ(stage.next_step(), 0);  // template
    std::vector<int32_t> flags;
    // The ten-call cap ends the loop even if the stage never returns a nonzero flag. With three
    // ops, the calls after the template step are: begin, rack 1, rack 2, commit, and then one call
    // that returns the finishing flag 1.
    for (int32_t f = 0; f == 0 && flags.size() < 10;) flags.push_back(f = stage.next_step());
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_TRUE(stage.take_notes().empty());
  }
  // These checks run after the stage's scope has closed. They show that the stamp, the written
  // rows and the file's integrity hold once the stage is gone.
  EXPECT_EQ(Info(), "3.2");
  // Filtering on id < 2 keeps the query to the two chainer ids that RenameRacks writes.
  EXPECT_EQ(QueryOne(destination_, "SELECT group_concat(name, ',') FROM (SELECT name FROM chainer WHERE id < 2 ORDER BY id)"),
            "a,b");
  EXPECT_EQ(QueryOne(destination_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryOne(source_, "SELECT COUNT(*) FROM rack"), "2");  // the source is only read
}

TEST_F(ConvertPRD9iTest, TheTemplateStepMatchesTheFixtureAndLocksTheDestination) {
  const OpDescriptor program[] = {OpDescriptor::Whole(Begin), OpDescriptor::Whole(Commit)};
  {
    ConvertPRD9i stage(source_, destination_, program, 2);
    // After the template step, a second connection fails even to write info. This shows the
    // destination is held exclusively from this point on.
    EXPECT_EQ(stage.next_step(), 0);
    // Exclusive locking: nobody else reads or writes the destination meanwhile.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(destination_.c_str(), &other), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(other, "UPDATE info SET session_notes = 'x'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Begin and Commit each take one call returning 0. The next call returns 1, the finishing
    // flag.
    EXPECT_EQ(stage.next_step(), 0);
    EXPECT_EQ(stage.next_step(), 0);
    EXPECT_EQ(stage.next_step(), 1);
  }
  const std::string fixture = destination_ + ".fixture";
  ASSERT_TRUE(ko_test::CreateTemplateSession(fixture, false));
  const char* const query =
      "SELECT (SELECT group_concat(hash || ref_count, ',') FROM plugin_preset) || "
      "(SELECT group_concat(name, ',') FROM snapshot_chainer) || (SELECT COUNT(*) FROM snapshot_plugin)";
  // The destination's preset hashes, snapshot chainer names and snapshot plugin count must match a
  // fixture built independently by CreateTemplateSession.
  EXPECT_EQ(QueryOne(fixture, query), QueryOne(destination_, query));
  // This guards against both queries failing and then passing only because their error texts
  // match.
  EXPECT_NE(QueryOne(destination_, query), "<error>");
}

TEST_F(ConvertPRD9iTest, AFailingOpKeepsWhatWasWrittenAndLeavesTheSessionUnstamped) {
  const OpDescriptor program[] = {
      OpDescriptor::Whole(Begin),
      OpDescriptor::Row({{"rack", {"id", "name"}, "", ""}}, {{"chainer", {"id", "name"}, "", ""}}, "rack", "id",
                        [](OpCx& cx) {
                          // The body throws for rack 2, after rack 1's row has already gone
                          // through the writer.
                          if (cx.row_id == 2) throw std::runtime_error("second rack refused");
                          cx.writer["chainer"]["id"].value = int64_t(0);
                          cx.writer["chainer"]["name"].value = std::string("first");
                        }),
      OpDescriptor::Whole(Commit)};
  {
    ConvertPRD9i stage(source_, destination_, program, 3);
    EXPECT_EQ(stage.next_step(), 0);
    EXPECT_EQ(stage.next_step(), 0);  // begin
    EXPECT_EQ(stage.next_step(), 0);  // rack 1
    // The op's exception leaves next_step unchanged. When the stage's scope closes, the session
    // keeps the "first" row but stays at 3.1, unstamped.
    try {
      stage.next_step();
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "second rack refused");
    }
  }
  EXPECT_EQ(Info(), "3.1");
  EXPECT_EQ(QueryOne(destination_, "SELECT name FROM chainer WHERE id = 0"), "first");
}

TEST_F(ConvertPRD9iTest, TheOriginalErrorSurvivesAFailingClosingCommit) {
  // No transaction is open when this op fails, so the closing commit fails too.
  const OpDescriptor program[] = {
      OpDescriptor::Whole([](CpuCx&) { throw std::runtime_error("op failed before any transaction"); })};
  ConvertPRD9i stage(source_, destination_, program, 1);
  EXPECT_EQ(stage.next_step(), 0);
  // The IOException handler comes before the runtime_error handler. If the closing commit's error
  // escaped instead of the op's, it would be caught there and fail the test, whether or not
  // IOException derives from std::runtime_error.
  try {
    stage.next_step();
    FAIL();
  } catch (const IOException&) {
    FAIL() << "the commit's error replaced the op's";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "op failed before any transaction");
  }
}

TEST_F(ConvertPRD9iTest, TheBuiltInProgramNamesItsFirstMissingBody) {
  // For this scope, the built-in program lacks the body of op 0. The default constructor runs that
  // built-in program.
  const auto without_begin = rack_test::WithoutOpBody(0);
  {
    ConvertPRD9i stage(source_, destination_);
    try {
      // Every call must return 0 until the op with the missing body throws. The error names the
      // op's index and name. The template step alone takes the first call, and the hundred-call
      // cap stops a run that never throws.
      for (int i = 0; i < 100; ++i) ASSERT_EQ(stage.next_step(), 0);
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("op 0 (begin transaction) has no body in this build"),
                std::string::npos)
          << error.what();
    }
  }
  // A run that stops at the missing body leaves a session that is unstamped but intact.
  EXPECT_EQ(Info(), "3.1");
  EXPECT_EQ(QueryOne(destination_, "PRAGMA integrity_check"), "ok");
}

TEST_F(ConvertPRD9iTest, AnUnreadableSourceFailsAfterTheDestinationWasReplaced) {
  // Opening the missing source throws IOException, but the destination has already been replaced
  // by an empty database by then. The destination is recreated before the source is read.
  EXPECT_THROW(ConvertPRD9i(source_ + ".missing", destination_), IOException);
  EXPECT_EQ(QueryOne(destination_, "SELECT COUNT(*) FROM sqlite_master"), "0");
}

// These checks pin the built-in program's shape: 33 ops, 16 of them area ops and 17 whole ops.
// They also spot-check single ops for their order clause, join column, column count, kind and
// empty write areas.
TEST(OpProgramTest, HasThirtyThreeOpsWithTheirAreas) {
  const std::vector<OpDescriptor>& program = OpProgram();
  ASSERT_EQ(program.size(), 33u);
  int area_ops = 0, whole_ops = 0;
  for (const OpDescriptor& op : program) (op.IsAreaOp() ? area_ops : whole_ops)++;
  EXPECT_EQ(area_ops, 16);
  EXPECT_EQ(whole_ops, 17);
  EXPECT_TRUE(program[0].HasBody());
  EXPECT_TRUE(program[32].HasBody());
  EXPECT_EQ(program[1].order, "device_gender, assign");
  EXPECT_EQ(program[20].read_areas.at(1).table, "rack");
  EXPECT_EQ(program[20].read_areas.at(1).join_column, "chainer_id");
  EXPECT_EQ(program[24].write_areas.at(0).columns.size(), 14u);
  EXPECT_EQ(program[18].kind(), OpDescriptor::kRowWhole);
  EXPECT_EQ(program[27].kind(), OpDescriptor::kRowWhole);
  EXPECT_TRUE(program[12].write_areas.empty());
  // Every write area of every op must list "id" as its first column.
  for (const OpDescriptor& op : program)
    for (const AreaShape& area : op.write_areas)
      EXPECT_EQ(area.columns.front(), "id") << area.table;  // the key comes first
}

TEST(OpProgramTest, ScopedBodiesFillAndRestoreTheProgram) {
  const int32_t index = 1;
  // WithoutOpBody takes op 1's body away for this scope, so op 1 is the only missing body.
  const auto without = rack_test::WithoutOpBody(index);
  const std::vector<int32_t> before = MissingOpBodies();
  ASSERT_EQ(before, std::vector<int32_t>{index});
  {
    std::unique_ptr<ScopedOpBody> body;
    // The installed body must match the op's kind: a RowFunction for kRow ops and a WholeFunction
    // for any other kind.
    if (OpProgram()[index].kind() == OpDescriptor::kRow)
      body = std::make_unique<ScopedOpBody>(index, RowFunction([](OpCx&) {}));
    else
      body = std::make_unique<ScopedOpBody>(index, WholeFunction([](CpuCx&) {}));
    EXPECT_TRUE(OpProgram()[index].HasBody());
    EXPECT_EQ(MissingOpBodies().size(), before.size() - 1);
  }
  // Destroying the ScopedOpBody takes its body out again, so the missing list is back to {1}.
  EXPECT_EQ(MissingOpBodies(), before);
}

}  // namespace
