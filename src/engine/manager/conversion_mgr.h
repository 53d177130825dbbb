// WCConversionMgr: the spine of one conversion. The exports build it on their
// stack and call Init, NeedsConversion, IsSupported and Run. It detects the
// source, builds the chain from the registered steps, selects the steps
// between the two versions, copies the source into place, runs the steps on
// the target and finishes it. It owns the steps and the one connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/source_snapshot.h"
#include "common/sql_utils.h"
#include "engine/manager/session_check.h"
#include "engine/manager/working_file.h"
#include "engine/session/session_types.h"
#include "engine/steps/converter_base.h"
#include "engine/steps/step_registry.h"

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
  // The source's full check runs beside what follows when asked for (a
  // conversion, which waits for it before its result is put in place);
  // otherwise Init waits for it.
  bool Init(bool check_source_beside = false);
  // Waits for the source's check and throws its failure.
  void ConfirmSource();
  // Done with the source: a copy made to read it is removed now, and a
  // failure to remove it is thrown.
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

  // What the conversion reads in place of the source: made first, so that it
  // outlives every connection and check reading it.
  // Made before the source is read, so that a target that cannot be
  // converted into is refused first, as itself.
  std::unique_ptr<WorkingFile> working_;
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
};
