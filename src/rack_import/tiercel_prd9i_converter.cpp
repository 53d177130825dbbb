/*
 * Converts a rack session into a mixer session along one of three paths, chosen by the session's
 * schema generation. A rack database at format 1.5 or later goes straight to ConvertToCurrent. One
 * below 1.5 first runs the registered upgrade stage, and any other source runs the registered tcxs
 * import stage; each leaves a rack database that ConvertToCurrent then converts into the
 * destination. GetProgressWeight stores the weight it reports, and ConvertToCurrent later swaps
 * that share of the manager's total for the calls actually made. Stage notes collect in the
 * process-wide note list, which Upgrade clears first and posts last.
 */
#include "rack_import/tiercel_prd9i_converter.h"

#include "engine/api/conversion_state.h"
#include "engine/steps/step_registry.h"
#include "platform/port.h"
#include "rack_import/conversion_task.h"
#include "rack_import/convert_prd9i.h"
#include "rack_import/dbio/io_manager.h"
#include "rack_import/op_program.h"
#include "rack_import/rack_format_version.h"
#include "rack_import/rack_stages.h"
#include "rack_session/tcxs/tcxs_file.h"

#include <algorithm>
#include <stdexcept>

// One process-wide map; each Upgrade publishes its address in pointer-table slot 0, so readers
// reach this object itself.
SnapshotNumberMapType SnapshotNumberMap;

namespace {
const char* const kRackApplicationId = "com.korvo.mixer.TCTS";

// Progress calls the last stage makes: the template's, and one per row of an
// area op or one for an op without rows (a whole op, an empty area). Its
// step count leaves out the ops without rows.
int64_t LastStageCalls(const std::string& rack_database_path) {
  // Opened read-only: counting only reads the database the last stage will convert.
  TCPRD9i::IOManager rack(rack_database_path, TCPRD9i::IOManager::kReadOnly, false);
  int64_t calls = 1;
  for (const TCPRD9i::OpDescriptor& op : TCPRD9i::OpProgram())
    calls += std::max<int64_t>(1, rack.CountRows(op.table, op.key));
  return calls;
}

// A failed stage's notes say why (a temporary that could not be made, say):
// the failure carries them, as no note of a failed conversion is kept.
std::string WhatTheNotesSay(const TCPRD9i::ConversionNotes& notes) {
  std::string text;
  // Each note goes on its own line after a leading newline, so the result can be appended to an
  // exception message; no notes give an empty string.
  for (const TCPRD9i::ConversionNote& note : notes) text += "\n" + note.message;
  return text;
}
}  // namespace

CTiercelPrd9iConverter::CTiercelPrd9iConverter(mixer_session::SqliteConection* connection,
                                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {
  // The request is dereferenced unchecked, so the session info must carry one; both paths are
  // copied here and used by every later method.
  const ConversionRequest* request = session_info->GetConversionRequest();
  source_path_ = request->source.path;
  destination_path_ = request->target.path;
}

CTiercelPrd9iConverter::~CTiercelPrd9iConverter() = default;

StepVersions CTiercelPrd9iConverter::GetVersions() {
  return StepVersions{SchemaVersion(1, 0, 0, 0), SchemaVersion(3, 2, 0, 0)};
}

void CTiercelPrd9iConverter::GetSourceInformationFromXML(const char* path,
                                                         SchemaGeneration* generation,
                                                         SessionDescriptor* source) {
  // Only the extension is checked; a null path counts as an empty one and so throws.
  if (GetLowerCaseExtension(path ? path : "") != "tcxs")
    throw std::runtime_error(
        "CTiercelPrd9iConverter::GetSourceInformationFromXML() - Unrecognized XML file type");
  *generation = XML_TCXS;
  source->version.major = 1;
  source->version.minor = 5;
  source->app_id = kRackApplicationId;
}

void CTiercelPrd9iConverter::RefuseTargetIsSource(const char* function) const {
  // The last stage deletes and recreates the target before it reads the rack
  // database: a target that is the source itself would destroy it.
  if (ko_port::SameFile(source_path_, destination_path_))
    throw std::runtime_error(std::string("CTiercelPrd9iConverter::") + function +
                             " - the target is the source session itself; a rack session is "
                             "never converted in place");
}

const tc_session::TcxsFile& CTiercelPrd9iConverter::TcxsSource() {
  // On success the file is read once and reused; if Read throws, tcxs_ stays null and the next
  // call reads again.
  if (!tcxs_) tcxs_ = std::make_unique<tc_session::TcxsFile>(tc_session::TcxsFile::Read(source_path_));
  return *tcxs_;
}

void CTiercelPrd9iConverter::RefuseMissingStages(const char* function,
                                                 int32_t minor_version) const {
  const std::string prefix = std::string("CTiercelPrd9iConverter::") + function +
                             " - rack sessions cannot be converted by this build: ";
  // A rack database needs the upgrade stage only below format 1.5; any other source needs the tcxs
  // import whatever minor_version holds, which is why callers pass -1 there.
  if (session_info_->GetSchemaGeneration() == DB_Tiercel9i) {
    if (minor_version < 5 && !TCPRD9i::GetRackUpgradeStage())
      throw std::runtime_error(prefix + "the upgrade of rack databases 1.0 to 1.4 is missing");
  } else if (!TCPRD9i::GetTcxsImportStage()) {
    throw std::runtime_error(prefix + "the tcxs import is missing");
  }
  // Checked on every path, as every path ends in ConvertToCurrent and its op program.
  const std::vector<int32_t> missing = TCPRD9i::MissingOpBodies();
  if (!missing.empty())
    throw std::runtime_error(prefix + "the conversion program lacks " +
                             TCPRD9i::DescribeOps(missing));
}

int CTiercelPrd9iConverter::GetProgressWeight() {
  // Kept so that ConvertToCurrent can take this share back out of the manager's total.
  progress_weight_ = ProgressWeight();
  return progress_weight_;
}

int CTiercelPrd9iConverter::ProgressWeight() {
  RefuseTargetIsSource("GetProgressWeight()");
  if (session_info_->GetSchemaGeneration() == DB_Tiercel9i) {
    const int32_t minor = TCPRD9i::GetRackFormatMinorVersion(source_path_);
    RefuseMissingStages("GetProgressWeight()", minor);
    // Below 1.5 the estimate is a fixed 500 and the weight one more, rather than a count.
    if (minor < 5) {
      progress_estimate_ = 500;
      return 501;
    }
    // As the stage itself counts: this replaces the target by an empty
    // database until the upgrade recreates it.
    TCPRD9i::ConvertPRD9i stage(source_path_, destination_path_);
    progress_estimate_ = stage.step_count();
    return static_cast<int>(progress_estimate_);
  }
  RefuseMissingStages("GetProgressWeight()", -1);
  // The estimate is one more than the file's line reads, and the weight is twice the estimate: 999
  // reads give an estimate of 1000 and a weight of 2000.
  progress_estimate_ = static_cast<int64_t>(TcxsSource().line_reads()) + 1;
  return static_cast<int>(2 * progress_estimate_);
}

void CTiercelPrd9iConverter::ConvertToCurrent(const std::string& rack_database_path) {
  // Counted from the database passed in, which Upgrade gives as the source itself or as a stage's
  // output.
  const int64_t calls = LastStageCalls(rack_database_path);
  TCPRD9i::ConvertPRD9i stage(rack_database_path, destination_path_);
  ConversionProgress& progress = GetConversionProgress();
  // The step's share of the total becomes what the stages before counted,
  // the last stage's calls and one for the manager's call after the step,
  // so the completed count never passes the total.
  progress.total += (progress.completed - completed_at_start_) + calls + 1 - progress_weight_;
  // A failure throws before take_notes, so the last stage's notes are not kept.
  if (TCPRD9i::RunConversionTask(stage) & TCPRD9i::ConversionTask::kFailed)
    throw std::runtime_error(
        "CTiercelPrd9iConverter::Upgrade() - Converter failed at 1_5 to <current> stage");
  TCPRD9i::ConversionNotes notes = stage.take_notes();
  TCPRD9i::ConversionNotes& list = TCPRD9i::ProcessNoteList();
  list.insert(list.end(), notes.begin(), notes.end());
}

void CTiercelPrd9iConverter::Upgrade() {
  TCPRD9i::ConversionNotes& list = TCPRD9i::ProcessNoteList();
  // Cleared so that notes from an earlier conversion in this process are not posted again.
  list.clear();
  SetSharedPointer(0, &SnapshotNumberMap);
  RefuseTargetIsSource("Upgrade()");
  // Baseline that ConvertToCurrent subtracts to learn what the earlier stages counted.
  completed_at_start_ = GetConversionProgress().completed;

  if (session_info_->GetSchemaGeneration() == DB_Tiercel9i) {
    const int32_t minor = TCPRD9i::GetRackFormatMinorVersion(source_path_);
    RefuseMissingStages("Upgrade()", minor);
    if (minor > 4) {
      ConvertToCurrent(source_path_);
    } else {
      std::unique_ptr<TCPRD9i::TemporaryRackStage> stage =
          TCPRD9i::GetRackUpgradeStage()(source_path_, minor, destination_path_);
      const int32_t flags = TCPRD9i::RunConversionTask(*stage);
      TCPRD9i::ConversionNotes notes = stage->take_notes();
      // Notes are kept even when the stage failed, and they also go into the exception text below.
      list.insert(list.end(), notes.begin(), notes.end());
      if (flags & TCPRD9i::ConversionTask::kFailed)
        throw std::runtime_error(
            "CTiercelPrd9iConverter::Upgrade() - Converter failed at 1_x to 1_5 stage" +
            WhatTheNotesSay(notes));
      ConvertToCurrent(stage->rack_database_path());
    }
  } else {
    RefuseMissingStages("Upgrade()", -1);
    std::unique_ptr<TCPRD9i::TemporaryRackStage> stage =
        TCPRD9i::GetTcxsImportStage()(TcxsSource(), destination_path_);
    const int32_t flags = TCPRD9i::RunConversionTask(*stage);
    TCPRD9i::ConversionNotes notes = stage->take_notes();
    list.insert(list.end(), notes.begin(), notes.end());
    if (flags & TCPRD9i::ConversionTask::kFailed)
      throw std::runtime_error(
          "CTiercelPrd9iConverter::Upgrade() - Converter failed at tcxs to 1_5 stage" +
          WhatTheNotesSay(notes));
    ConvertToCurrent(stage->rack_database_path());
  }

  // Reached only when every stage succeeded; a throw above leaves the notes in the list but posts
  // none.
  for (const TCPRD9i::ConversionNote& note : list) AppendPostConversionNote(note.message.c_str());
}

void CTiercelPrd9iConverter::Downgrade() {
  throw std::runtime_error("NOT IMPLEMENTED - CTiercelPrd9iConverter::Downgrade()");
}

KO_REGISTER_STEP(CTiercelPrd9iConverter, 1);
