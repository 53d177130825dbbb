// The stage that brings a rack database of format 1.0 to 1.4 to format 1.5
// before the import reads it. It works on a temporary copy, so the source is
// never changed, and deletes the copy when it is destroyed.
#pragma once

#include "common/working_files.h"
#include "rack_import/rack_stages.h"

#include <cstdint>
#include <string>

namespace TCPRD9i {

// Copies the file into a new working file beside `beside` (the conversion's
// destination), created exclusively and held locked, and returns it. The
// copy is writable even when the source is read-only. Throws
// boost::filesystem::filesystem_error when the copy cannot be made.
working_files::HeldFile CopyDatabaseToTemporaryLocation(const std::string& source_path,
                                                        const std::string& beside);

class ConvertPRD9i_1_0__1_5 : public TemporaryRackStage {
 public:
  // Makes the copy; a copy that cannot be made leaves one code-1 note and a
  // task whose step reports failure.
  ConvertPRD9i_1_0__1_5(const std::string& source_path, int32_t minor_version,
                        const std::string& beside);
  ~ConvertPRD9i_1_0__1_5() override;

  int64_t step_count() override { return 1; }
  // Runs the scripts from the source's minor version on: 1, or 6 when the
  // copy failed. A failing script leaves as IOException.
  int32_t next_step() override;
  ConversionNotes take_notes() override;

  std::string rack_database_path() const override { return copy_.path(); }

 private:
  // The note of a copy that could not be made; marks the task failed.
  ConversionNote Failure(const std::string& diagnostic);

  working_files::HeldFile copy_;
  ConversionNotes notes_;
  int32_t minor_version_;
  bool failed_ = false;
};

}  // namespace TCPRD9i
