// The rack-to-mixer step as the manager drives it: weights, progress, notes,
// the pointer-table slot, and the refusals that protect the source and keep
// an incomplete build from reporting a partial session as success.
#include "support/scratch.h"
#include "rack_source.h"

#include "engine/api/conversion_state.h"
#include "rack_import/cpu.h"
#include "rack_import/op_program.h"
#include "rack_import/rack_format_version.h"
#include "rack_import/rack_stages.h"
#include "rack_session/tcxs/tcxs_file.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_import/tiercel_prd9i_converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace TCPRD9i;
using rack_test::QueryOne;

namespace {

// Lets a test choose the schema generation and the request's source and target paths; the target
// application type is fixed.
class FakeSessionInfo : public ISessionInfo {
 public:
  SchemaGeneration GetSchemaGeneration() override { return generation; }
  ApplicationType GetTargetApplicationType() override { return eTiercelAppType; }
  const ConversionRequest* GetConversionRequest() override { return &request; }
  SchemaGeneration generation = DB_Tiercel9i;
  ConversionRequest request;
};

// Stand-ins for every op body this build lacks: rows are dropped, whole ops
// do nothing, op 31 leaves a note.
class StubBodies {
 public:
  // Every body is held in bodies_ until StubBodies is destroyed, so a test keeps the stubs in
  // force by keeping the object in scope.
  StubBodies() {
    // Every op but the transaction's two, built or not: these tests are about
    // the step's accounting, not the ops' work.
    for (int32_t index = 1; index < kOpCount - 1; ++index) {
      const OpDescriptor& op = OpProgram()[index];
      if (op.kind() == OpDescriptor::kRow)
        bodies_.push_back(std::make_unique<ScopedOpBody>(index, RowFunction([](OpCx& cx) { cx.flags |= OpCx::kDropRow; })));
      else if (op.kind() == OpDescriptor::kRowWhole)
        bodies_.push_back(std::make_unique<ScopedOpBody>(
            index, WholeFunction([](CpuCx& cx) { cx.op_context.flags |= OpCx::kDropRow; })));
      else if (index == 31)
        bodies_.push_back(std::make_unique<ScopedOpBody>(index, WholeFunction([](CpuCx& cx) {
          // This note formats to "racks 1 and 2", the text the conversion test later reads back as
          // the post-conversion notes.
          cx.op_context.notes.push_back(ConversionNote(__FILE__, __LINE__, "stub", 0, "racks %d and %d", 1, 2));
        })));
      else
        bodies_.push_back(std::make_unique<ScopedOpBody>(index, WholeFunction([](CpuCx&) {})));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedOpBody>> bodies_;
};

// Stores each (completed, total) pair the step reports, so the test can check that no report
// exceeds its total.
std::vector<std::pair<uint64_t, uint64_t>> g_calls;
bool Record(void*, uint64_t completed, uint64_t total) {
  g_calls.emplace_back(completed, total);
  return true;
}

class TiercelStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    info_.request.source.path = dir_ + "/rack.db";
    info_.request.target.path = dir_ + "/target.session";
    // Two racks drive ops 9 to 12 (8 rows); info row 0 drives op 6.
    rack_test::CreateRackSource(info_.request.source.path, 5,
                                "INSERT INTO rack (id, number, name) VALUES (1, 0, 'a'), (2, 1, 'b');");
    saved_progress_ = GetConversionProgress();
    ClearPostConversionNotes();
    // Slot 0 is cleared, so the conversion test can show that Upgrade fills it.
    SetSharedPointer(0, nullptr);
    g_calls.clear();
  }
  void TearDown() override { GetConversionProgress() = saved_progress_; }

  std::string dir_;
  FakeSessionInfo info_;
  ConversionProgress saved_progress_;
};

TEST_F(TiercelStepTest, IdentityAndSourceInformation) {
  CTiercelPrd9iConverter step(nullptr, &info_);
  EXPECT_EQ(step.GetChainIndex(), 1);
  EXPECT_EQ(step.GetRequiredAppType(), 2);
  const StepVersions versions = step.GetVersions();
  EXPECT_EQ(versions.low, SchemaVersion(1, 0, 0, 0));
  EXPECT_EQ(versions.high, SchemaVersion(3, 2, 0, 0));
  try {
    step.Downgrade();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "NOT IMPLEMENTED - CTiercelPrd9iConverter::Downgrade()");
  }

  // The extension is matched without regard to case, even on a relative path. Major and minor
  // become 1.5, while the last two version parts, 7 and 8, come through from what the caller
  // passed.
  for (const char* path : {"/x/a.tcxs", "/x/a.TCXS", "/x/b.Tcxs", "rel.tcxs"}) {
    SchemaGeneration generation = DB_Orca;
    SessionDescriptor source;
    source.version = SchemaVersion(9, 9, 7, 8);
    CTiercelPrd9iConverter::GetSourceInformationFromXML(path, &generation, &source);
    EXPECT_EQ(generation, XML_TCXS) << path;
    EXPECT_EQ(source.version, SchemaVersion(1, 5, 7, 8)) << path;
    EXPECT_EQ(source.app_id, "com.korvo.mixer.TCTS");
  }
  for (const char* path : {"/x/a", "/x/a.tcx", "/x/a.tcxs.bak", "/x/a.xml"}) {
    SchemaGeneration generation = DB_Orca;
    SessionDescriptor source;
    try {
      CTiercelPrd9iConverter::GetSourceInformationFromXML(path, &generation, &source);
      FAIL() << path;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "CTiercelPrd9iConverter::GetSourceInformationFromXML() - Unrecognized XML file type");
    }
    // A refused path leaves the generation as the caller set it.
    EXPECT_EQ(generation, DB_Orca);
  }
}

TEST_F(TiercelStepTest, RackDatabaseConvertsWithProgressNotesAndSlotZero) {
  StubBodies stubs;
  CTiercelPrd9iConverter step(nullptr, &info_);
  // R = 9 rows of driving tables: the stage's step count is R + 1.
  EXPECT_EQ(step.GetProgressWeight(), 10);
  EXPECT_EQ(step.ProgressEstimate(), 10);
  // The target has no schema objects before Upgrade runs.
  EXPECT_EQ(QueryOne(info_.request.target.path, "SELECT COUNT(*) FROM sqlite_master"), "0");

  ConversionProgress& progress = GetConversionProgress();
  progress.total = 10 + 5;  // as if later steps weighed 5
  progress.completed = 0;
  progress.callback = &Record;
  step.Upgrade();

  // R + E + 18 calls: E = 11 area ops without rows.
  EXPECT_EQ(g_calls.size(), 9u + 11u + 18u);
  // The step's share of the total (its weight, 10) becomes its 38 calls and
  // one for the manager's call after it; the later steps keep their 5.
  EXPECT_EQ(progress.completed, 38);
  // The step's weight of 10 in the total is replaced by its 38 calls plus one, so 15 − 10 + 39 =
  // 44.
  EXPECT_EQ(progress.total, 38 + 1 + 5);
  for (const auto& call : g_calls) EXPECT_LE(call.first, call.second);
  EXPECT_EQ(GetPostConversionNotes(), "racks 1 and 2\n");
  // Slot 0 must end up holding the address of SnapshotNumberMap.
  EXPECT_EQ(GetSharedPointer(0), &SnapshotNumberMap);
  EXPECT_EQ(QueryOne(info_.request.target.path,
                     "SELECT application_type || ' ' || schema_version_major || '.' || schema_version_minor FROM info"),
            "com.korvo.mixer.TCTS 3.2");
  EXPECT_EQ(QueryOne(info_.request.target.path, "PRAGMA integrity_check"), "ok");
}

TEST_F(TiercelStepTest, WithoutCallbackOnlyTheTotalIsCorrected) {
  StubBodies stubs;
  CTiercelPrd9iConverter step(nullptr, &info_);
  const int weight = step.GetProgressWeight();
  ConversionProgress& progress = GetConversionProgress();
  progress.callback = nullptr;
  progress.total = 100;
  progress.completed = 0;
  step.Upgrade();
  EXPECT_EQ(weight, 10);
  EXPECT_EQ(progress.completed, 0);
  // The total is still corrected without a callback: 100 − 10 + 38 + 1 = 129, while completed
  // stays 0.
  EXPECT_EQ(progress.total, 100 - 10 + 38 + 1);
}

TEST_F(TiercelStepTest, AnIncompleteBuildRefusesBeforeTouchingAnyFile) {
  // Removes the body of op 1, so the program is incomplete.
  const auto without_devices = rack_test::WithoutOpBody(1);
  std::ofstream(info_.request.target.path) << "keep me";
  CTiercelPrd9iConverter step(nullptr, &info_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      // The first attempt refuses in GetProgressWeight and the second in Upgrade. Both must leave
      // the target's bytes and the notes untouched.
      attempt == 0 ? (void)step.GetProgressWeight() : step.Upgrade();
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(" - rack sessions cannot be converted by this build: the "
                                               "conversion program lacks op 1 (devices)"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(ko_test::ReadFileBytes(info_.request.target.path), "keep me");
  }
  EXPECT_EQ(GetPostConversionNotes(), "");
}

TEST_F(TiercelStepTest, MissingStagesAreRefusedByName) {
  StubBodies stubs;
  {
    // A minor-version-3 source needs the 1.0-to-1.4 upgrade stage; the refusal is checked only
    // when no such stage is registered.
    rack_test::CreateRackSource(info_.request.source.path, 3);
    CTiercelPrd9iConverter step(nullptr, &info_);
    if (!GetRackUpgradeStage()) {
      try {
        step.GetProgressWeight();
        FAIL();
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the upgrade of rack databases 1.0 to 1.4 is missing"),
                  std::string::npos);
      }
    }
  }
  info_.generation = XML_TCXS;
  info_.request.source.path = dir_ + "/session.tcxs";
  std::ofstream(info_.request.source.path) << "<TiercelSession>\n</TiercelSession>\n";
  CTiercelPrd9iConverter step(nullptr, &info_);
  if (!GetTcxsImportStage()) {
    EXPECT_THROW(step.GetProgressWeight(), std::runtime_error);
    EXPECT_THROW(step.Upgrade(), std::runtime_error);
  } else {
    // Two lines ending in a newline give three line reads, so the stage's count is 4 and the
    // weight is 8.
    EXPECT_EQ(step.GetProgressWeight(), 2 * (3 + 1));  // three line reads
  }
}

TEST_F(TiercelStepTest, TheSourceItselfAsTargetIsRefused) {
  StubBodies stubs;
  // The same file under another spelling.
  info_.request.target.path = dir_ + "/./rack.db";
  CTiercelPrd9iConverter step(nullptr, &info_);
  EXPECT_THROW(step.GetProgressWeight(), std::runtime_error);
  EXPECT_THROW(step.Upgrade(), std::runtime_error);
  // The refusal leaves the source's two rack rows in place.
  EXPECT_EQ(QueryOne(info_.request.source.path, "SELECT COUNT(*) FROM rack"), "2");

  info_.generation = XML_TCXS;
  info_.request.source.path = dir_ + "/session.tcxs";
  info_.request.target.path = info_.request.source.path;
  std::ofstream(info_.request.source.path) << "<TiercelSession/>";
  CTiercelPrd9iConverter tcxs_step(nullptr, &info_);
  EXPECT_THROW(tcxs_step.GetProgressWeight(), std::runtime_error);
  EXPECT_EQ(ko_test::ReadFileBytes(info_.request.source.path), "<TiercelSession/>");
}

TEST(RackFormatVersionTest, ReadsTheMinorVersionOrFailsClearly) {
  const std::string dir = ko_test::ScratchDir();
  rack_test::CreateRackSource(dir + "/r3.db", 3);
  EXPECT_EQ(GetRackFormatMinorVersion(dir + "/r3.db"), 3);
  // A missing file raises IOException.
  EXPECT_THROW(GetRackFormatMinorVersion(dir + "/missing.db"), IOException);
  rack_test::CreateRackSource(dir + "/empty.db", 5, "DELETE FROM info;");
  try {
    GetRackFormatMinorVersion(dir + "/empty.db");
    FAIL();
  } catch (const std::out_of_range& error) {
    // An info table with no rows surfaces as the out_of_range from an unchecked vector index, with
    // that message.
    EXPECT_STREQ(error.what(), "invalid vector subscript");
  }
  rack_test::CreateRackSource(dir + "/null.db", 5, "UPDATE info SET format_version_minor = NULL;");
  try {
    GetRackFormatMinorVersion(dir + "/null.db");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("holds no integer format_version_minor"), std::string::npos);
  }
}

TEST(TcxsLineCountTest, CountsLineReads) {
  const std::string dir = ko_test::ScratchDir();
  const struct {
    const char* text;
    uint32_t lines;
  } cases[] = {{"", 1}, {"a", 1}, {"a\n", 2}, {"a\nb", 2}, {"a\nb\n", 3}, {"\n\n", 3}};
  for (const auto& c : cases) {
    std::ofstream(dir + "/f.tcxs", std::ios::binary) << c.text;
    EXPECT_EQ(tc_session::TcxsFile::Read(dir + "/f.tcxs").line_reads(), c.lines) << c.text;
  }
}

}  // namespace
