// The conversion step that turns a rack session (a tcxs file, or a rack
// database of format 1.0 to 1.5) into a mixer session of schema 3.2, which
// the schema steps from 3.3 on carry further. Upwards only. It creates the
// target file itself, appends the stages' notes to the post-conversion text
// and publishes SnapshotNumberMap in slot 0 of the pointer table.
#pragma once

#include "engine/steps/converter_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tc_session {
class TcxsFile;
}

// Snapshot id to the number that snapshot had in the rack session. Filled by
// the rack import, read by step 3.4 through pointer-table slot 0.
using SnapshotNumberMapType = std::map<int32_t, int32_t>;
extern SnapshotNumberMapType SnapshotNumberMap;

class CTiercelPrd9iConverter : public CConverterBase {
 public:
  CTiercelPrd9iConverter(mixer_session::SqliteConection* connection, ISessionInfo* session_info);
  ~CTiercelPrd9iConverter() override;

  int GetChainIndex() override { return 1; }
  int GetRequiredAppType() override { return 2; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  [[noreturn]] void Downgrade() override;
  int GetProgressWeight() override;

  // For a source whose extension is "tcxs" (any case): generation 2 and
  // version 1.5 (revision and patch untouched) with the rack application
  // id. The file is not opened. Any other extension throws.
  static void GetSourceInformationFromXML(const char* path, SchemaGeneration* generation,
                                          SessionDescriptor* source);

  int64_t ProgressEstimate() const { return progress_estimate_; }

 private:
  int ProgressWeight();
  void ConvertToCurrent(const std::string& rack_database_path);
  void RefuseTargetIsSource(const char* function) const;
  void RefuseMissingStages(const char* function, int32_t minor_version) const;
  const tc_session::TcxsFile& TcxsSource();

  std::string source_path_;
  std::string destination_path_;
  // A tcxs source as its one read found it, made on first use: the progress
  // estimate and the import read these bytes, never the name again.
  std::unique_ptr<tc_session::TcxsFile> tcxs_;
  int64_t progress_estimate_ = 0;
  // What GetProgressWeight gave the manager, and the completed count when
  // Upgrade began: the share the step takes of the total is replaced by
  // what it really counts.
  int64_t progress_weight_ = 0;
  int64_t completed_at_start_ = 0;
};
