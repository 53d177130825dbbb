// The first stage of converting a tcxs session file: the file, as its one
// read found it, is imported into a temporary rack database of format 1.5
// in one transaction, reporting progress after every line. The database is
// a working file beside the conversion's destination, deleted with the
// stage.
#pragma once

#include "common/working_files.h"
#include "rack_import/rack_stages.h"
#include "rack_session/tcxs/tcxs_file.h"

#include <string>

namespace TCPRD9i {

class ConnvertTCXS : public TemporaryRackStage {
 public:
  // `tcxs` is borrowed: it outlives the stage.
  ConnvertTCXS(const tc_session::TcxsFile& tcxs, const std::string& beside);
  ~ConnvertTCXS() override;

  // The file's line reads plus 1.
  int64_t step_count() override;
  // Imports the whole file; returns 1. Reader and database errors leave as
  // exceptions after the import's transaction is rolled back.
  int32_t next_step() override;
  // Always empty.
  ConversionNotes take_notes() override { return ConversionNotes(); }

  // Empty until next_step has run.
  std::string rack_database_path() const override { return database_.path(); }

 private:
  const tc_session::TcxsFile& tcxs_;
  std::string beside_;
  working_files::HeldFile database_;
  ConversionNotes notes_;
};

}  // namespace TCPRD9i
