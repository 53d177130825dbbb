// Runs chosen ops of the built-in rack-to-mixer program over a tiny rack
// database 1.5 and a fresh 3.2 template session, inside one transaction as
// the real stage does, so op bodies can be checked one family at a time.
#pragma once

#include "rack_import/cpu.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rack_ops_test {

// The rack tables that rack_test::CreateRackSource leaves out and the ops of
// snapshots, automixer and routing read.
extern const char* const kExtraRackTables;

class SingleOpRunner {
 public:
  // Source: the rack tables, kExtraRackTables, then `rows_sql`. Destination:
  // the 3.2 template, then `destination_sql`.
  explicit SingleOpRunner(const std::string& rows_sql, const std::string& destination_sql = "");
  ~SingleOpRunner();

  // Runs the ops (indexes of the built-in program) between a begin and a
  // commit; `seed` fills id maps and variables first. Exceptions pass.
  void Run(const std::vector<int32_t>& ops, const std::function<void(TCPRD9i::OpCx&)>& seed = {});
  // The context after Run: id maps, variables, notes.
  TCPRD9i::OpCx& context();
  // Closes both databases (once) so tests can read the files.
  void Close();

  // First column of the first row; every row's first column joined by "|".
  std::string Dest(const std::string& sql);
  std::string DestColumn(const std::string& sql);

  const std::string& source_path() const { return source_path_; }
  const std::string& destination_path() const { return destination_path_; }

 private:
  std::string source_path_, destination_path_;
  TCPRD9i::IOManager source_, destination_;
  std::vector<TCPRD9i::OpDescriptor> program_;
  std::unique_ptr<TCPRD9i::Cpu> cpu_;
};

}  // namespace rack_ops_test
