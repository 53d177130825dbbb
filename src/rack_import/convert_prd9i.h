// The last stage of the rack import: a rack database 1.5 becomes a mixer
// session. Its first step creates the destination from the built-in 3.2
// template; the later steps are the op program's, run by the interpreter.
#pragma once

#include "rack_import/conversion_task.h"
#include "rack_import/op_descriptor.h"

#include <memory>
#include <string>

namespace TCPRD9i {

class ConvertPRD9i : public ConversionTask {
 public:
  // Deletes any file at the destination path and creates an empty database
  // there, then opens the rack database read-only.
  ConvertPRD9i(const std::string& rack_database_path, const std::string& destination_path);
  // The same over another program (the interpreter's tests).
  ConvertPRD9i(const std::string& rack_database_path, const std::string& destination_path,
               const OpDescriptor* program, int32_t op_count);
  ~ConvertPRD9i() override;

  // The interpreter's count plus 1 for the template step.
  int64_t step_count() override;
  int32_t next_step() override;
  ConversionNotes take_notes() override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace TCPRD9i
