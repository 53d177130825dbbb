/*
 * Builds a throwaway rack source database and a mixer destination from the 3.2 template in a
 * scratch folder, runs a chosen list of conversion ops through the interpreter, and reads the
 * destination back as text. The constructor prepares both databases. Each Run call rebuilds the op
 * list and the interpreter, but successive calls keep working on the same two databases. Rows is
 * the only query path: One, Column and IntegrityProblems all format its text rows.
 * CloseDestination drops the interpreter and both connections, after which only the returned path
 * is usable, for example by RunPython.
 */
#include "op_harness.h"

#include "rack_import/op_program.h"
#include "rack_import/rack_source.h"
#include "rack_import/template_3_2/template_script.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace op_family_test {

using namespace TCPRD9i;

// Appended before the caller's SQL so that the test rows can insert into these tables; the closing
// UPDATE touches whatever info rows the source builder wrote.
const char* const kExtraRackTables =
    "CREATE TABLE connection (id INTEGER PRIMARY KEY, on_off BOOL);"
    "CREATE TABLE connection_channel (connection_id INTEGER, conection_type INTEGER, device_gender "
    "INTEGER, assign INTEGER, from_channel INTEGER, to_channel INTEGER, PRIMARY KEY (connection_id, "
    "conection_type));"
    "CREATE TABLE device_iobox_channel_count (id INTEGER, channel_type INTEGER, sample_rate INTEGER, "
    "channel_count INTEGER, PRIMARY KEY (id, channel_type, sample_rate));"
    "UPDATE info SET soe_master_mac = 0;";

// folder_ is declared first among the members, so it is set before the paths below are built from
// it.
OpRun::OpRun(const std::string& rack_sql) : folder_(ko_test::ScratchDir()) {
  const std::string source_path = folder_ + "/rack.db";
  // The extra tables come before rack_sql, so the caller's INSERTs find them already created.
  rack_test::CreateRackSource(source_path, 5, std::string(kExtraRackTables) + rack_sql);
  // The source is opened read-only, and the destination is recreated, so nothing from an earlier
  // file at that path carries over.
  source_ = IOManager(source_path, IOManager::kReadOnly, false);
  destination_ = IOManager(folder_ + "/mixer.db", IOManager::kRecreate, true);
  // The template runs statement by statement outside a transaction; without
  // a sync per statement the tests take a fraction of the time.
  destination_.ExecuteSQL("PRAGMA synchronous=OFF");
  // The template has to be in place before any op runs, since the ops read and write its tables.
  destination_.ExecuteSQL(MixerSessionTemplateScript());
}

OpRun::~OpRun() = default;

void OpRun::Run(const std::vector<int32_t>& ops) {
  // Clearing first means each call runs only the ops it is given, not those left from an earlier
  // call.
  program_.clear();
  // Op numbers are positions in OpProgram(), so {1, 7, 9, 10} copies those four descriptors in
  // that order.
  for (int32_t op : ops) program_.push_back(OpProgram().at(static_cast<size_t>(op)));
  // The interpreter gets a pointer into program_, so program_ must not change while cpu_ lives;
  // CloseDestination resets cpu_ before clearing it for that reason.
  cpu_ = std::make_unique<Cpu>(source_, destination_, program_.data(),
                               static_cast<int32_t>(program_.size()));
  // The loop steps while next_step returns kStepDone. The guard turns an endless step loop into a
  // failure after 100000 steps, and ASSERT_LT returns from Run when it fails.
  int32_t guard = 0;
  while (cpu_->next_step() == ConversionTask::kStepDone) ASSERT_LT(++guard, 100000);
}

// An empty value stands for SQL NULL. Integers and strings print as stored, doubles are formatted,
// and any other type prints as <blob>.
std::string CellText(const CellValue& value) {
  if (value.empty()) return "NULL";
  if (value.type() == typeid(int64_t)) return std::to_string(boost::any_cast<int64_t>(value));
  if (value.type() == typeid(double)) {
    char buffer[64];
    // %.10g keeps at most ten significant digits and drops trailing zeros, so a stored 120.0
    // prints as "120".
    std::snprintf(buffer, sizeof buffer, "%.10g", boost::any_cast<double>(value));
    return buffer;
  }
  if (value.type() == typeid(std::string)) return boost::any_cast<std::string>(value);
  return "<blob>";
}

std::vector<std::vector<std::string>> OpRun::Rows(const std::string& sql) {
  Statement statement = destination_.CreateStatement(sql);
  statement.Run();
  std::vector<std::vector<std::string>> rows;
  for (size_t row = 0; row < statement.NumRows(); ++row) {
    rows.emplace_back();
    // The column count is never queried. Columns are read until Get throws std::out_of_range,
    // which ends the row at the first index past its last column.
    for (size_t column = 0;; ++column) {
      try {
        rows.back().push_back(CellText(statement.Get(row, column)));
      } catch (const std::out_of_range&) {
        break;
      }
    }
  }
  return rows;
}

std::string OpRun::One(const std::string& sql) {
  const auto rows = Rows(sql);
  return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

std::string OpRun::Column(const std::string& sql) {
  std::string text;
  for (const auto& row : Rows(sql)) {
    // Commas go only between rows, so one row gives "41" and no rows give an empty string; a row
    // without columns adds an empty field.
    if (!text.empty()) text += ",";
    text += row.empty() ? "" : row[0];
  }
  return text;
}

std::string OpRun::IntegrityProblems() {
  std::string problems;
  // integrity_check yields the single value "ok" when nothing is wrong; otherwise only the first
  // value of its report is kept.
  const std::string integrity = One("PRAGMA integrity_check");
  if (integrity != "ok") problems += "integrity: " + integrity + ";";
  // foreign_key_check returns one row per violation and none when every key holds, so an empty
  // result string means both checks passed.
  for (const auto& row : Rows("PRAGMA foreign_key_check")) {
    problems += "foreign key:";
    for (const auto& value : row) problems += " " + value;
    problems += ";";
  }
  return problems;
}

std::string OpRun::CloseDestination() {
  // cpu_ was built over both databases and over program_'s storage, so it goes first; assigning
  // default IOManagers then releases both connections.
  cpu_.reset();
  program_.clear();
  source_ = IOManager();
  destination_ = IOManager();
  return folder_ + "/mixer.db";
}

std::string RunPython(const std::string& script, const std::string& database) {
  // Beside the database: a second ScratchDir() would empty the test's folder.
  const std::string script_path = database.substr(0, database.rfind('/')) + "/check.py";
  FILE* file = std::fopen(script_path.c_str(), "w");
  if (!file) return "python failed: no script file";
  std::fwrite(script.data(), 1, script.size(), file);
  std::fclose(file);
  // Both paths are wrapped in single quotes for the shell, and stderr is joined to stdout so that
  // a Python traceback reaches the returned text.
  const std::string command = "python3 '" + script_path + "' '" + database + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "python failed: no pipe";
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  const int status = pclose(pipe);
  // A nonzero exit returns the output behind the "python failed" prefix, so callers only need to
  // check for that prefix.
  if (status != 0) return "python failed: " + output;
  return output;
}

}  // namespace op_family_test
