// WCConversionMgr: the spine of one conversion. The exports build it on their
// stack and call Init, NeedsConversion, IsSupported and Run. It detects the
// source, builds the chain from the registered steps, selects the steps
// between the two versions, copies the source into place, runs the steps on
// the target and finishes it. It owns the steps and the one connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/exception/error_info.hpp>

#include "common/source_snapshot.h"
#include "common/sql_utils.h"
#include "engine/manager/session_check.h"
#include "engine/manager/working_file.h"
#include "engine/session/session_types.h"
#include "engine/steps/converter_base.h"
#include "engine/steps/step_registry.h"

// Carried by a failure met while the source was read from a copy in the
// temporary folder: that folder, the one whose disk was full, if one was.
typedef boost::error_info<struct tag_errinfo_temporary_copy_folder_, std::string>
    tag_errinfo_temporary_copy_folder;

class WCConversionMgr : public ISessionInfo {
 public:
  // The chain comes from `registry` (the library's steps unless a test
  // passes its own).
  explicit WCConversionMgr(const ConversionRequest& request,
                           const StepRegistry& registry = StepRegistry::Global());
  ~WCConversionMgr();
  WCConversionMgr(const WCConversionMgr&) = delete;
  WCConversionMgr& operator=(const WCConversionMgr&) = delete;

  // Detects the source, builds the chain and completes the target version.
  // The source is read as a status query reads it (in place where that is
  // safe, else from a copy in the temporary folder): whatever is asked,
  // nothing is made beside the target before the answer needs it. The
  // source's check runs on that reading and Init waits for it, unless asked
  // to leave it: a query's then runs beside what follows, and a
  // conversion's runs beside its steps on the reading Run takes, or on this
  // one when ReleaseSource ends the work without converting.
  bool Init(bool check_source_beside = false);
  // Waits for the check of what was read last, started now if it has not
  // been, and throws its failure.
  void ConfirmSource();
  // Done with the source: it passes its check, and a copy made to read it
  // is removed now, a failure to remove it thrown.
  void ReleaseSource();
  bool NeedsConversion();
  bool IsSupported();
  // Converts; fails by exception.
  void Run();

  SchemaGeneration GetSchemaGeneration() override;
  ApplicationType GetTargetApplicationType() override;
  const ConversionRequest* GetConversionRequest() override;

  // The full chain in chain order (borrowed).
  std::vector<CConverterBase*> GetChain() const;

 private:
  void DetectSource();
  void ReadSource(bool check_beside);
  void StartSourceCheck();
  void TakeSourceForConversion();
  void BuildConverters();
  void ClearConverters();
  std::vector<CConverterBase*> SelectConverters();
  SchemaGeneration ReadSchemaGeneration();
  void ReadSourceVersion();
  void WriteFileHistory();

  bool ChainHas(int chain_index) const;
  bool SourceFoundBelowLegacyLimit() const;
  bool SelectionIsContiguous();
  void RefuseTargetThatIsSource() const;
  void RefuseSessionWithoutInfoRow();
  static void RefuseSourceThatIsNotAFile(const std::string& path);
  bool LegacyStepReaches(const SchemaVersion& from, const SchemaVersion& to) const;
  bool SupportedByEveryStep(ApplicationType type) const;
  void OpenTarget();
  void RunOnWorkingFile();
  void RunSteps(WorkingFile& working);
  void Finish(WorkingFile& working);
  void RefuseUnlessAtRequestedVersion(WorkingFile& working);

  // What is read in place of the source: declared first, so that it
  // outlives every connection and check reading it.
  source_snapshot::SourceSnapshot snapshot_;
  mixer_session::SqliteConection connection_;
  // The source's path is the snapshot's once the source is detected.
  ConversionRequest request_;
  // The source as the caller named it.
  std::string given_source_;
  // The path the caller asked for. The request's target path stays empty
  // until Run puts the working file there, so no step ever names the target.
  std::string destination_;
  SchemaGeneration generation_ = eGenerationUnknown;
  std::vector<std::unique_ptr<CConverterBase>> steps_;
  bool upgrade_ = true;
  bool reopen_ = false;
  bool target_open_ = false;
  const StepRegistry& registry_;
  SessionCheck source_check_;
  // The check runs on what snapshot_ holds now.
  bool source_check_started_ = false;
};
