/*
 * Builds a rack source and a template destination in a scratch directory, opens both through
 * IOManager, then runs a slice of the built-in program. The slice is the program's first op, then
 * the chosen ops, then its last op, stepped by a Cpu until a step no longer reports kStepDone. The
 * Cpu's context carries its own database handles and area views next to the runner's. Close resets
 * all of these, and Dest and DestColumn call it before they read the destination file through a
 * separate connection.
 */
#include "single_op_runner.h"

#include "fixtures/session_from_sql.h"
#include "fixtures/template_session.h"
#include "rack_import/op_program.h"
#include "rack_source.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace rack_ops_test {

using namespace TCPRD9i;

// These tables are put in front of the test's rows, so they exist before those rows insert into
// them.
const char* const kExtraRackTables =
    "CREATE TABLE hot_snapshots (number INTEGER PRIMARY KEY, snapshot_id INTEGER);"
    "CREATE TABLE quorra_plugin_preset (id INTEGER PRIMARY KEY, hash TEXT, ref_count INTEGER, preset TEXT);"
    "CREATE TABLE snapshot_quorra_plugin (id INTEGER PRIMARY KEY, snapshot_id INTEGER, bypass BOOL, mute BOOL, "
    "preset_id INTEGER, setup_type_id INTEGER);"
    "CREATE TABLE connection (id INTEGER PRIMARY KEY, on_off BOOL);"
    "CREATE TABLE connection_channel (connection_id INTEGER, conection_type INTEGER, device_gender INTEGER, "
    "assign INTEGER, from_channel INTEGER, to_channel INTEGER);"
    "CREATE TABLE device_iobox_channel_count (id INTEGER, channel_type INTEGER, sample_rate INTEGER, "
    "channel_count INTEGER);";

SingleOpRunner::SingleOpRunner(const std::string& rows_sql, const std::string& destination_sql) {
  const std::string dir = ko_test::ScratchDir();
  source_path_ = dir + "/rack.db";
  destination_path_ = dir + "/mixer.db";
  // Minor 5 makes the source a format 1.5 database.
  rack_test::CreateRackSource(source_path_, 5, std::string(kExtraRackTables) + rows_sql);
  EXPECT_TRUE(ko_test::CreateTemplateSession(destination_path_, false));
  if (!destination_sql.empty()) {
    EXPECT_TRUE(ko_test::ExecSql(destination_path_, destination_sql));
  }
  // destination_sql has already run on its own connection, so the rows it adds are in the file
  // before the destination is opened read-write here.
  source_ = IOManager(source_path_, IOManager::kReadOnly, false);
  destination_ = IOManager(destination_path_, IOManager::kReadWrite, false);
}

SingleOpRunner::~SingleOpRunner() = default;

// program_ is rebuilt on every call, so listing an index twice, as in {22, 23, 26, 26}, runs that
// op twice. The Cpu keeps a pointer into program_.data(), so program_ must stay unchanged while
// that Cpu steps.
void SingleOpRunner::Run(const std::vector<int32_t>& ops, const std::function<void(OpCx&)>& seed) {
  program_.clear();
  program_.push_back(OpProgram().front());  // begin transaction
  for (int32_t op : ops) program_.push_back(OpProgram().at(static_cast<size_t>(op)));
  program_.push_back(OpProgram().back());  // commit
  cpu_ = std::make_unique<Cpu>(source_, destination_, program_.data(),
                               static_cast<int32_t>(program_.size()));
  // The seed runs after the Cpu exists so that it writes into the very context the ops read.
  if (seed) seed(cpu_->context().op_context);
  try {
    // The step limit of 100000 ends a run that never stops reporting kStepDone.
    for (int i = 0; i < 100000 && cpu_->next_step() == ConversionTask::kStepDone; ++i) {
    }
  } catch (...) {
    try {
      destination_.CommitTransaction();
    } catch (...) {
    }
    throw;
  }
}

OpCx& SingleOpRunner::context() { return cpu_->context().op_context; }

// Every handle is reset to a default-constructed value, so calling Close again or before any Run
// does nothing more.
void SingleOpRunner::Close() {
  if (cpu_) {
    cpu_->context().source = IOManager();
    cpu_->context().destination = IOManager();
    cpu_->context().op_context.reader = AreaViewR();
    cpu_->context().op_context.writer = AreaViewW();
  }
  source_ = IOManager();
  destination_ = IOManager();
}

// Closing first releases every connection the run held before the file is queried.
std::string SingleOpRunner::Dest(const std::string& sql) {
  Close();
  return rack_test::QueryOne(destination_path_, sql);
}

std::string SingleOpRunner::DestColumn(const std::string& sql) {
  Close();
  return ko_test::QueryColumn(destination_path_, sql);
}

}  // namespace rack_ops_test
