// The stage that brings a rack database of format 1.0 to 1.4 to format 1.5
// before the import reads it. It works on a temporary copy, so the source is
// never changed, and deletes the copy when it is destroyed.
#pragma once

#include "rack_import/rack_stages.h"

#include <cstdint>
#include <string>

namespace TCPRD9i {

// Copies the file to a new, uniquely named file ("xxxx-xxxx-xxxx-xxxx", lower-case
// hexadecimal digits) in the temporary folder and returns its path. The copy is
// created exclusively and is writable even when the source is read-only.
// Throws boost::filesystem::filesystem_error when the copy cannot be made.
std::string CopyDatabaseToTemporaryLocation(const std::string& source_path);

class ConvertPRD9i_1_0__1_5 : public TemporaryRackStage {
 public:
  // Makes the copy; a copy that cannot be made leaves one code-1 note and a
  // task whose step reports failure.
  ConvertPRD9i_1_0__1_5(const std::string& source_path, int32_t minor_version);
  ~ConvertPRD9i_1_0__1_5() override;

  int64_t step_count() override { return 1; }
  // Runs the scripts from the source's minor version on: 1, or 6 when the
  // copy failed. A failing script leaves as IOException.
  int32_t next_step() override;
  ConversionNotes take_notes() override;

  std::string rack_database_path() const override { return copy_path_; }

 private:
  // The note of a copy that could not be made; marks the task failed.
  ConversionNote Failure(const std::string& diagnostic);

  std::string copy_path_;
  ConversionNotes notes_;
  int32_t minor_version_;
  bool failed_ = false;
};

}  // namespace TCPRD9i
