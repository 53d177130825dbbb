// Runs a few ops of the rack-to-mixer program, with their real bodies, over
// a tiny rack database and a fresh 3.2 template destination, and reads the
// result back through the destination's own connection (the template locks
// the file for others while it is open).
#pragma once

#include "rack_import/cpu.h"

#include <memory>
#include <string>
#include <vector>

namespace op_family_test {

// Rack tables the frame's source builder leaves out, for the ops that read them.
extern const char* const kExtraRackTables;

class OpRun {
 public:
  // Creates the rack source (format 1.5, kExtraRackTables, then `rack_sql`)
  // and the template destination in a fresh scratch folder.
  explicit OpRun(const std::string& rack_sql);
  ~OpRun();

  // Runs the ops in the given order as one program, to its end.
  void Run(const std::vector<int32_t>& ops);

  TCPRD9i::OpCx& cx() { return cpu_->context().op_context; }
  TCPRD9i::IOManager& destination() { return destination_; }

  // Rows of a destination query, each value as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // The first value of the first row; "<none>" without a row.
  std::string One(const std::string& sql);
  // Column 0 of every row, joined by ",".
  std::string Column(const std::string& sql);
  // Empty when SQLite finds nothing wrong with the destination.
  std::string IntegrityProblems();
  // Releases the interpreter and both databases (the destination is stamped
  // and unlocked); returns the destination's path. The context is gone too.
  std::string CloseDestination();

 private:
  std::string folder_;
  TCPRD9i::IOManager source_;
  TCPRD9i::IOManager destination_;
  std::vector<TCPRD9i::OpDescriptor> program_;
  std::unique_ptr<TCPRD9i::Cpu> cpu_;
};

std::string CellText(const TCPRD9i::CellValue& value);

// Runs a Python 3 script (stdlib only) with the database path as argv[1];
// returns what it printed, or a text starting with "python failed".
std::string RunPython(const std::string& script, const std::string& database);

}  // namespace op_family_test
