// The step frame and the step base on a real session: views, foreign keys,
// rollback on a statement failure, the mid-step commit, UpdateVersion.
#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/exception/get_error_info.hpp>

#include "engine/steps/step_frame.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

using ko_test::QueryColumn;
using ko_test::QueryText;

// Minimal session info: the request is default-constructed and the generation is fixed at
// DB_MIxer34, which is enough for a step built outside the manager.
struct NoSession : ISessionInfo {
  ConversionRequest request;
  SchemaGeneration GetSchemaGeneration() override { return DB_MIxer34; }
  ApplicationType GetTargetApplicationType() override { return ePavaneAppType; }
  const ConversionRequest* GetConversionRequest() override { return &request; }
};

// Upgrade and Downgrade do nothing because each test passes RunStepFrame its own body. Chain index
// 99 lies outside the fake chain's table, and the using line makes db() public so the bodies can
// run SQL.
class TestStep : public CConverterBase {
 public:
  using CConverterBase::CConverterBase;
  int GetChainIndex() override { return 99; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override { return {{3, 16, 0, 2}, {3, 17, 0, 0}}; }
  void Upgrade() override {}
  void Downgrade() override {}
  using CConverterBase::db;
};

class StepFrameTest : public ::testing::Test {
 protected:
  // Each test gets a fresh session built from the fixture, and conn_ is the connection that every
  // step below works through.
  void SetUp() override {
    path_ = ko_test::ScratchDir() + "/s.session";
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(path_, "manager_session.sql"));
    conn_.open_db(path_.c_str());
  }
  int ForeignKeys() {
    int on = -1;
    mixer_session::select_int(conn_.get_db(), "PRAGMA foreign_keys", &on);
    return on;
  }
  // Reads through a separate access by path and joins the names with '|', as the expected strings
  // show.
  std::string Views() {
    return QueryColumn(path_, "SELECT name FROM sqlite_master WHERE type='view' ORDER BY name");
  }
  std::string path_;
  mixer_session::SqliteConection conn_;
  NoSession info_;
};

// Inside the body, foreign keys read 0 and no view exists. Afterwards both come back as before,
// and the version written inside the body is kept.
TEST_F(StepFrameTest, BodyRunsWithForeignKeysOffAndViewsGoneThenBothReturn) {
  TestStep step(&conn_, &info_);
  int inside_fk = -1;
  std::string inside_views;
  RunStepFrame(step, [&](StepFrame&) {
    mixer_session::select_int(step.db(), "PRAGMA foreign_keys", &inside_fk);
    int views = -1;
    mixer_session::select_int(step.db(), "SELECT count(*) FROM sqlite_master WHERE type='view'", &views);
    inside_views = std::to_string(views);
    step.UpdateVersion(SchemaVersion(3, 17, 0, 0), DB_MIxer34);
  });
  EXPECT_EQ(inside_fk, 0);
  EXPECT_EQ(inside_views, "0");
  EXPECT_EQ(ForeignKeys(), 1);
  EXPECT_EQ(Views(), "view_daw|view_iobox|view_tss");
  EXPECT_EQ(QueryText(path_, "SELECT schema_version_minor || '.' || schema_version_patch FROM info"), "17.0");
}

// The delete, the version stamp and the failing update share one transaction, so the failure
// undoes all three: the fixture's three presets and minor version 12 remain.
TEST_F(StepFrameTest, AStatementFailureRollsBackEverything) {
  TestStep step(&conn_, &info_);
  EXPECT_THROW(RunStepFrame(step,
                            [&](StepFrame&) {
                              mixer_session::exec_statement(step.db(), "DELETE FROM plugin_preset");
                              step.UpdateVersion(SchemaVersion(3, 17, 0, 0), DB_MIxer34);
                              mixer_session::exec_statement(step.db(), "UPDATE nowhere SET a=1");
                            }),
               mixer_session::sqlite_stmt_error);
  EXPECT_EQ(ForeignKeys(), 1);
  EXPECT_EQ(sqlite3_get_autocommit(conn_.get_db()), 1);  // no transaction left open
  EXPECT_EQ(QueryText(path_, "SELECT count(*) FROM plugin_preset"), "3");
  EXPECT_EQ(QueryText(path_, "SELECT schema_version_minor FROM info"), "12");
  EXPECT_EQ(Views(), "view_daw|view_iobox|view_tss");
}

// A non-SQL exception passes through unchanged and the transaction is not rolled back by the
// frame. Only after conn_ closes does the test check that neither the delete nor the view removal
// was kept.
TEST_F(StepFrameTest, AnyOtherFailurePassesOnAndTheOpenTransactionIsDiscardedOnClose) {
  TestStep step(&conn_, &info_);
  EXPECT_THROW(RunStepFrame(step,
                            [&](StepFrame&) {
                              mixer_session::exec_statement(step.db(), "DELETE FROM plugin_preset");
                              throw std::runtime_error("body failed");
                            }),
               std::runtime_error);
  conn_.close();
  EXPECT_EQ(QueryText(path_, "SELECT count(*) FROM plugin_preset"), "3");
  EXPECT_EQ(Views(), "view_daw|view_iobox|view_tss");
}

// With one of the fixture's views dropped beforehand, the frame throws the SQL error; the two
// remaining views and the version are left untouched.
TEST_F(StepFrameTest, ASessionWithoutAViewFailsAndChangesNothing) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "DROP VIEW view_tss"));
  TestStep step(&conn_, &info_);
  EXPECT_THROW(RunStepFrame(step, [&](StepFrame&) {
                 step.UpdateVersion(SchemaVersion(3, 17, 0, 0), DB_MIxer34);
               }),
               mixer_session::sqlite_stmt_error);
  EXPECT_EQ(Views(), "view_daw|view_iobox");
  EXPECT_EQ(QueryText(path_, "SELECT schema_version_minor FROM info"), "12");
}

// The failure after the commit can only roll back work done since the commit, and foreign keys are
// back on afterwards even though the body failed.
TEST_F(StepFrameTest, TheMidStepCommitCascadesAndKeepsEarlierWork) {
  TestStep step(&conn_, &info_);
  EXPECT_THROW(RunStepFrame(step,
                            [&](StepFrame& frame) {
                              step.UpdateVersion(SchemaVersion(3, 16, 0, 9), DB_MIxer34);
                              frame.CommitWithCascadingDeletes([&] {
                                mixer_session::exec_statement(step.db(), "DELETE FROM snapshot WHERE id = 0");
                              });
                              mixer_session::exec_statement(step.db(), "UPDATE nowhere SET a=1");
                            }),
               mixer_session::sqlite_stmt_error);
  EXPECT_EQ(ForeignKeys(), 1);
  // The delete cascaded into the snapshot's rows and stayed; so did the
  // version written before the commit.
  EXPECT_EQ(QueryText(path_, "SELECT count(*) FROM snapshot_plugin WHERE snapshot_id = 0"), "0");
  EXPECT_EQ(QueryText(path_, "SELECT schema_version_patch FROM info"), "9");
}

// An error inside RunOutsideTransaction reaches the caller as the original sqlite_stmt_error,
// still carrying the failing SQL as its error info; FAIL() fires if nothing throws.
TEST_F(StepFrameTest, AFailureOutsideTheTransactionIsReportedAsItself) {
  TestStep step(&conn_, &info_);
  try {
    RunStepFrame(step, [&](StepFrame& frame) {
      frame.RunOutsideTransaction(
          [&] { mixer_session::exec_statement(step.db(), "UPDATE nowhere SET a=1"); });
    });
    FAIL();
  } catch (const mixer_session::sqlite_stmt_error& e) {
    EXPECT_EQ(*boost::get_error_info<mixer_session::tag_errinfo_sqlite_sqlstr>(e),
              "UPDATE nowhere SET a=1");
  }
  EXPECT_EQ(ForeignKeys(), 1);
}

// A second info row with id 1 shows that only row 0 is written. DB_Tiercel9i and XML_TCXS throw
// instead of writing, and TableExists answers correctly for both a present and an absent table.
TEST_F(StepFrameTest, UpdateVersionWritesTheLayoutOfTheGenerationIntoRow0Only) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO info VALUES (1, 'x', 1, 1, 1, 1, '')"));
  TestStep step(&conn_, &info_);
  step.UpdateVersion(SchemaVersion(3, 16, 0, 2), DB_MIxer34);
  EXPECT_EQ(QueryColumn(path_, "SELECT id || ':' || schema_version_major || '.' || schema_version_minor || "
                               "'.' || schema_version_revision || '.' || schema_version_patch FROM info "
                               "ORDER BY id"),
            "0:3.16.0.2|1:1.1.1.1");
  EXPECT_THROW(step.UpdateVersion(SchemaVersion(3, 16, 0, 2), DB_Tiercel9i), std::runtime_error);
  EXPECT_THROW(step.UpdateVersion(SchemaVersion(3, 16, 0, 2), XML_TCXS), std::runtime_error);
  EXPECT_TRUE(step.TableExists("plugin_preset"));
  EXPECT_FALSE(step.TableExists("nope"));
}

}  // namespace
