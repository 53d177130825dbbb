#include "engine/manager/conversion_mgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/throw_exception.hpp>

#include "common/session_path_kind.h"
#include "common/version_read_back.h"
#include "engine/api/conversion_state.h"
#include "engine/manager/working_file.h"
#include "engine/session/finishing.h"
#include "platform/port.h"
#include "rack_import/tiercel_prd9i_converter.h"

namespace {

const int kLegacyChainIndex = 0;
const int kRackChainIndex = 1;
// Steps 3.1 and 3.2 belong to the chain of application type 1 only.
const int kStep_3_1_ChainIndex = 2;
const int kStep_3_2_ChainIndex = 3;

std::string ReadFirstText(sqlite3* db, const char* sql, bool* had_row) {
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, sql);
  *had_row = stmt->step_raw();
  return *had_row ? stmt->column_text(0) : std::string();
}

// Leaves `part` as it was when there is no row. A value beyond 32 bits is
// refused: cut to 32 bits it would name another version and be converted
// as one.
void ReadVersionPart(sqlite3* db, const char* column, const std::string& row, int32_t* part) {
  int64_t value = 0;
  if (!mixer_session::select_int64(db, ("SELECT " + std::string(column) + row).c_str(), &value))
    return;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw std::runtime_error("Database schema incompatible - version value out of range in table "
                             "'info': " + std::string(column) + " = " + std::to_string(value));
  *part = static_cast<int32_t>(value);
}

// The file `path` names, a link followed.
bool IdOf(const std::string& path, ko_port::FileId* id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

WCConversionMgr::WCConversionMgr(const ConversionRequest& request, const StepRegistry& registry)
    : request_(request), destination_(request.target.path), registry_(registry) {
  request_.target.path.clear();
}

WCConversionMgr::~WCConversionMgr() {
  ClearConverters();
  connection_.close();
}

SchemaGeneration WCConversionMgr::GetSchemaGeneration() { return generation_; }

ApplicationType WCConversionMgr::GetTargetApplicationType() {
  return request_.target.GetApplicationType();
}

const ConversionRequest* WCConversionMgr::GetConversionRequest() { return &request_; }

std::vector<CConverterBase*> WCConversionMgr::GetChain() const {
  std::vector<CConverterBase*> chain;
  for (const auto& step : steps_) chain.push_back(step.get());
  return chain;
}

// ---- Init -----------------------------------------------------------------------

bool WCConversionMgr::Init(bool check_source_beside) {
  DetectSource();
  if (!check_source_beside) ConfirmSource();
  BuildConverters();
  request_.target.version.revision = 0;
  for (const auto& step : steps_) {
    const SchemaVersion high = step->GetVersions().high;
    if (high.major == request_.target.version.major &&
        high.minor == request_.target.version.minor) {
      request_.target.version.revision = high.revision;
      request_.target.version.patch = high.patch;
    }
  }
  return true;
}

void WCConversionMgr::DetectSource() {
  given_source_ = request_.source.path;
  RefuseSourceThatIsNotAFile(given_source_);
  if (GetLowerCaseExtension(given_source_) == "tcxs") {
    CTiercelPrd9iConverter::GetSourceInformationFromXML(given_source_.c_str(), &generation_,
                                                        &request_.source);
    if (generation_ != XML_TCXS) throw std::runtime_error("Unrecognized XML schema type");
    return;
  }
  // Every road reads the source as of one commit (see source_snapshot). A
  // conversion too first reads it as a query does, where it needs a copy
  // at all in the temporary folder: a source already at the version asked
  // for, or one that cannot be converted, is answered before anything is
  // made beside the target.
  const std::string in_temp = working_files::QueryAnchor(given_source_);
  // What a killed query of this source left there goes first.
  working_files::RemoveLeftovers(in_temp);
  try {
    snapshot_ = source_snapshot::SourceSnapshot(given_source_, in_temp,
                                                source_snapshot::Purpose::kQuery, true);
  } catch (boost::exception& e) {
    e << tag_errinfo_temporary_copy_folder(working_files::FolderOf(in_temp));
    throw;
  } catch (const boost::filesystem::filesystem_error& e) {
    BOOST_THROW_EXCEPTION(boost::enable_error_info(e) << tag_errinfo_temporary_copy_folder(
                              working_files::FolderOf(in_temp)));
  }
  request_.source.path = snapshot_.path();
  source_check_started_ = false;
  // A conversion's check runs on what it converts: this reading is checked
  // only when it answers on its own. Its reading done, it holds off no
  // writer meanwhile.
  ReadSource(destination_.empty());
  if (!destination_.empty()) snapshot_.Unlock();
}

// The generation and version of what snapshot_ holds, its check started
// beside when asked for, once the reading's own connection is open.
void WCConversionMgr::ReadSource(bool check_beside) {
  connection_.open_db_read_only(request_.source.path.c_str());
  if (check_beside) StartSourceCheck();
  try {
    generation_ = ReadSchemaGeneration();
    if (generation_ != DB_Tiercel9i) RefuseSessionWithoutInfoRow();
    ReadSourceVersion();
  } catch (...) {
    connection_.close();
    // What the check finds in a source explains why it could not be read.
    ConfirmSource();
    throw;
  }
  connection_.close();
}

// The full check: the copy and the final VACUUM would carry an index that
// disagrees with its table into the target unnoticed.
void WCConversionMgr::StartSourceCheck() {
  source_check_.Start(request_.source.path, [](sqlite3* db) {
    CheckSessionIntegrity(db, true);
    CheckSessionForeignKeys(db);
  });
  source_check_started_ = true;
}

// The conversion's own reading of the source, from a copy beside the
// target, made once the look has found a conversion needed. It must find
// what the look found: the steps were chosen for that.
void WCConversionMgr::TakeSourceForConversion() {
  if (generation_ == XML_TCXS) return;  // the rack import reads the file itself
  // The look's copy, if it made one, goes first, and with it its room. The
  // file is the one the look opened: its name is not followed again.
  snapshot_.Discard();
  const SchemaGeneration looked_generation = generation_;
  const SessionDescriptor looked = request_.source;
  source_check_started_ = false;
  snapshot_ = source_snapshot::SourceSnapshot(snapshot_, destination_,
                                              source_snapshot::Purpose::kConversion, true);
  request_.source.path = snapshot_.path();
  ReadSource(true);
  const SchemaVersion& read = request_.source.version;
  if (generation_ != looked_generation || request_.source.app_id != looked.app_id ||
      read != looked.version)
    throw std::runtime_error(
        "Cannot convert session - its version changed while it was read, so another program "
        "is converting or writing it; convert again: " +
        given_source_);
}

// Asked of the path alone, before anything opens it: opening a FIFO or a
// device waits for a writer that may never come. A missing source is left
// to the open, which names it.
void WCConversionMgr::RefuseSourceThatIsNotAFile(const std::string& path) {
  const std::string why =
      session_path_kind::WhyNotAFile(path, session_path_kind::Role::kSource);
  if (!why.empty()) throw std::runtime_error(why);
}

void WCConversionMgr::ConfirmSource() {
  if (!source_check_started_ && generation_ != XML_TCXS && !request_.source.path.empty())
    StartSourceCheck();
  source_check_.Confirm();
}

void WCConversionMgr::ReleaseSource() {
  ConfirmSource();
  snapshot_.Discard();
}

// Every step, and the legacy library, stamps its version into the row of
// `info` with id 0: without that row a conversion would end with the old
// version still in `info`.
void WCConversionMgr::RefuseSessionWithoutInfoRow() {
  int rows = 0;
  mixer_session::select_int(connection_.get_db(), "SELECT count(*) FROM info WHERE id = 0", &rows);
  if (rows != 1)
    throw std::runtime_error(
        "Database schema incompatible - table 'info' has no row with id 0 to hold the version");
}

SchemaGeneration WCConversionMgr::ReadSchemaGeneration() {
  return ReadSchemaGenerationOf(connection_.get_db());
}

// A mixer session's version is the row with id 0, the one every step
// stamps: another row, however it sorts, says nothing about the schema. A
// rack database keeps the first row, as the rack import itself reads it.
void WCConversionMgr::ReadSourceVersion() {
  sqlite3* db = connection_.get_db();
  SchemaVersion& version = request_.source.version;
  const bool rack = generation_ == DB_Tiercel9i;
  const std::string row = rack ? " FROM info" : " FROM info WHERE id = 0";
  ReadVersionPart(db, rack ? "format_version_major" : "schema_version_major", row, &version.major);
  ReadVersionPart(db, rack ? "format_version_minor" : "schema_version_minor", row, &version.minor);
  bool had_row = false;
  const std::string app_id =
      ReadFirstText(db, ((rack ? "SELECT application" : "SELECT application_type") + row).c_str(),
                    &had_row);
  if (had_row) request_.source.app_id = app_id;
  if (generation_ == DB_MIxer34) {
    ReadVersionPart(db, "schema_version_revision", row, &version.revision);
    ReadVersionPart(db, "schema_version_patch", row, &version.patch);
  }
}

void WCConversionMgr::BuildConverters() {
  ClearConverters();
  const ApplicationType target_type = GetTargetApplicationType();
  const bool rack_source = generation_ == DB_Tiercel9i || generation_ == XML_TCXS;
  int previous_index = -1;
  for (const StepRegistration& reg : registry_.Steps()) {
    if (reg.chain_index == previous_index)
      throw std::runtime_error("Conversion chain holds two steps at index " +
                               std::to_string(reg.chain_index));
    previous_index = reg.chain_index;
    bool wanted;
    switch (reg.chain_index) {
      case kLegacyChainIndex:
      case kStep_3_1_ChainIndex:
      case kStep_3_2_ChainIndex: wanted = target_type == eOrcaAppType; break;
      case kRackChainIndex: wanted = target_type != eOrcaAppType && rack_source; break;
      default: wanted = reg.chain_index > kStep_3_2_ChainIndex; break;
    }
    if (wanted) steps_.emplace_back(reg.factory(&connection_, this));
  }
}

void WCConversionMgr::ClearConverters() { steps_.clear(); }

bool WCConversionMgr::ChainHas(int chain_index) const {
  for (const auto& step : steps_) {
    if (step->GetChainIndex() == chain_index) return true;
  }
  return false;
}

// ---- Queries ----------------------------------------------------------------------

bool WCConversionMgr::NeedsConversion() {
  const SchemaVersion& source = request_.source.version;
  const SchemaVersion& target = request_.target.version;
  if (source < target) return true;
  return target < source && (target.major != source.major || target.minor != source.minor);
}

// A source below 2.18 counts as found only when a step of the chain can take
// it: the legacy step a mixer session of 1.3 or 2.0 to 2.17, the
// rack-to-mixer step a rack session.
bool WCConversionMgr::SourceFoundBelowLegacyLimit() const {
  const SchemaVersion& source = request_.source.version;
  if (!source.IsBelowLegacyLimit()) return false;
  if (ChainHas(kLegacyChainIndex) && generation_ == DB_Orca) {
    if (source.major == 1 && source.minor == 3) return true;
    if (source.major == 2 && source.minor >= 0 && source.minor <= 17) return true;
  }
  return ChainHas(kRackChainIndex) && (generation_ == DB_Tiercel9i || generation_ == XML_TCXS);
}

bool WCConversionMgr::IsSupported() {
  SchemaVersion source = request_.source.version;
  SchemaVersion target = request_.target.version;
  if (!source.IsComplete() || !target.IsComplete()) return false;
  const ApplicationType target_type = request_.target.GetApplicationType();
  const ApplicationType source_type = request_.source.GetApplicationType();
  if (target_type != source_type) return false;

  bool source_found = SourceFoundBelowLegacyLimit();
  bool target_found = false;
  if (target.IsBelowLegacyLimit()) {
    if (target_type == eTiercelAppType) return false;
    target_found = ChainHas(kLegacyChainIndex);
  }
  // Below 2.18 the rules above decide alone: a version that merely equals a
  // step's low end (1.3 of the legacy step, 1.0 of the rack step) says
  // nothing about whether that step can take this session.
  const bool source_decided = source.IsBelowLegacyLimit();
  const bool target_decided = target.IsBelowLegacyLimit();
  for (const auto& step : steps_) {
    const StepVersions v = step->GetVersions();
    if (!source_decided && (source == v.low || source == v.high)) source_found = true;
    if (!target_decided && (target == v.low || target == v.high)) target_found = true;
    if (source_found && target_found) break;
  }
  if (!source_found || !target_found) return false;
  if (!NeedsConversion()) return true;
  // A step that has not been built leaves a gap: such a conversion is not
  // supported, rather than run with the gap skipped.
  return SelectionIsContiguous() && SupportedByEveryStep(target_type);
}

// Versions the chain's ends name but that the steps in between refuse: said
// here, the answer is no rather than a failure after the work has started.
bool WCConversionMgr::SupportedByEveryStep(ApplicationType type) const {
  const SchemaVersion& source = request_.source.version;
  const SchemaVersion& target = request_.target.version;
  // The rack step reads rack databases of format 1.0 to 1.5 only.
  if (generation_ == DB_Tiercel9i && (source.major != 1 || source.minor < 0 || source.minor > 5))
    return false;
  // Step 3.12 refuses application type 3 in both directions.
  const SchemaVersion first_3_12(3, 12, 0, 0);
  if (type == ePavaneAppType && (SchemaVersion(source.major, source.minor, 0, 0) < first_3_12 ||
                                 SchemaVersion(target.major, target.minor, 0, 0) < first_3_12))
    return false;
  // Rack sessions never pass the legacy step (their type has no target below
  // 2.18).
  if (generation_ == DB_Tiercel9i || generation_ == XML_TCXS) return true;
  if (!source.IsBelowLegacyLimit() && !target.IsBelowLegacyLimit()) return true;
  const SchemaVersion limit(2, 18, 0, 0);
  return LegacyStepReaches(source.IsBelowLegacyLimit() ? source : limit,
                           target.IsBelowLegacyLimit() ? target : limit);
}

// What the legacy library's schema steps and walks reach: upwards along
// 2.x, and from 1.3 to 2.12 or above; downwards from 2.13 to 2.18 as far as
// 2.12, and from 2.12 or above to 1.3. Nothing else arrives.
bool WCConversionMgr::LegacyStepReaches(const SchemaVersion& from, const SchemaVersion& to) const {
  const bool from_2x = from.major == 2 && from.minor >= 0 && from.minor <= 18;
  const bool to_2x = to.major == 2 && to.minor >= 0 && to.minor <= 18;
  const bool from_1_3 = from.major == 1 && from.minor == 3;
  const bool to_1_3 = to.major == 1 && to.minor == 3;
  if (from_2x && to_2x) {
    if (from.minor < to.minor) return true;
    return to.minor < from.minor && to.minor >= 12;
  }
  if (from_1_3 && to_2x) return to.minor >= 12;
  if (from_2x && to_1_3) return from.minor >= 12;
  return false;
}

std::vector<CConverterBase*> WCConversionMgr::SelectConverters() {
  const SchemaVersion& source = request_.source.version;
  const SchemaVersion& target = request_.target.version;
  upgrade_ = source < target;
  const SchemaVersion& low = upgrade_ ? source : target;
  const SchemaVersion& high = upgrade_ ? target : source;
  std::vector<CConverterBase*> selected;
  for (const auto& step : steps_) {
    const StepVersions v = step->GetVersions();
    if (v.high <= low) continue;
    if (v.low >= high) break;
    if (upgrade_)
      selected.push_back(step.get());
    else
      selected.insert(selected.begin(), step.get());
  }
  if (selected.empty())
    throw std::runtime_error("Unexpected conversion case - version(s) low/high unrecognized");
  return selected;
}

bool WCConversionMgr::SelectionIsContiguous() {
  std::vector<CConverterBase*> selected;
  try {
    selected = SelectConverters();
  } catch (const std::runtime_error&) {
    return false;
  }
  if (!upgrade_) std::reverse(selected.begin(), selected.end());
  const SchemaVersion& source = request_.source.version;
  const SchemaVersion& target = request_.target.version;
  const SchemaVersion& low = upgrade_ ? source : target;
  const SchemaVersion& high = upgrade_ ? target : source;
  if (selected.front()->GetVersions().low > low) return false;
  if (selected.back()->GetVersions().high < high) return false;
  for (size_t i = 1; i < selected.size(); ++i) {
    if (selected[i - 1]->GetVersions().high != selected[i]->GetVersions().low) return false;
  }
  return true;
}

// ---- Run ----------------------------------------------------------------------------

// Compared with the file the look opened, never with what the source's name
// names now: a link on it may have been turned since.
void WCConversionMgr::RefuseTargetThatIsSource() const {
  const source_snapshot::Found* found = snapshot_.found();
  source_snapshot::Found source;
  if (found) {
    source = *found;
  } else {  // a .tcxs file, which the rack import reads by its name itself
    std::error_code ignored;
    const std::string real = std::filesystem::canonical(given_source_, ignored).string();
    IdOf(given_source_, &source.file);
    IdOf(working_files::FolderOf(real), &source.folder);
    source.leaf = working_files::LeafOf(real);
  }
  const std::string& target = destination_;
  ko_port::FileId id;
  // Replacing the source with its own copy would lose it on any later failure.
  if (IdOf(target, &id) && id == source.file)
    throw std::runtime_error(
        "Cannot convert session - the target path names the source file itself");
  // SQLite pairs a database with the files named after it plus these
  // suffixes. A source so named after the target would be replayed or
  // deleted as the target's journal; a target so named after the source
  // would replace the source's journal or log, losing what it holds.
  std::error_code ignored;
  const std::string real_target = std::filesystem::weakly_canonical(target, ignored).string();
  ko_port::FileId target_folder;
  const bool beside = !real_target.empty() &&
                      IdOf(working_files::FolderOf(real_target), &target_folder) &&
                      target_folder == source.folder;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    if ((IdOf(target + suffix, &id) && id == source.file) ||
        (beside && working_files::LeafOf(real_target) == source.leaf + suffix))
      throw std::runtime_error(
          "Cannot convert session - one path names the other's journal or log");
  }
}

void WCConversionMgr::OpenTarget() {
  connection_.open_db(request_.target.path.c_str());
  target_open_ = true;
  // Nothing but this conversion knows the working file until it is renamed
  // into place, after its one durable write.
  mixer_session::skip_durable_writes(connection_.get_db());
  mixer_session::skip_erasing_freed_content(connection_.get_db());
  // One transaction: each statement on its own would commit, journal and all.
  mixer_session::begin_transaction(connection_);
  mixer_session::drop_all_triggers(connection_);
  mixer_session::end_transaction(connection_);
}

void WCConversionMgr::Run() {
  try {
    RunOnWorkingFile();
  } catch (...) {
    // A source that fails its check explains whatever failed on the way;
    // one whose reading failed has none to explain it.
    if (source_check_started_) source_check_.Confirm();
    throw;
  }
}

void WCConversionMgr::RunOnWorkingFile() {
  upgrade_ = request_.source.version < request_.target.version;
  reopen_ = false;
  target_open_ = false;
  RefuseTargetThatIsSource();
  // A request no step serves is refused before the working file exists.
  SelectConverters();

  // Made before the source's copy beside it: a target that cannot be
  // converted into is refused first, as itself. It goes on every way out.
  WorkingFile working(destination_);
  request_.target.path = working.path();
  try {
    TakeSourceForConversion();
    // Built anew so that every step copies the working path.
    BuildConverters();
    RunSteps(working);
    ConfirmSource();
    RefuseUnlessAtRequestedVersion(working);
    working.Commit();
  } catch (...) {
    // Closed before the working file and its journal go.
    connection_.close();
    target_open_ = false;
    // A working file swapped meanwhile is the cause, whatever failed of it:
    // a check reading it, say, while another reopen met the swap.
    working.RefuseReplacedFiles();
    throw;
  }
  upgrade_ = true;
  reopen_ = false;
  target_open_ = false;
}

// The one file Commit puts in place is checked, whichever road (steps, the
// legacy library, the rack import) wrote it.
void WCConversionMgr::RefuseUnlessAtRequestedVersion(WorkingFile& working) {
  working.DropFirstFile();
  const SchemaVersion& version = request_.target.version;
  version_read_back::RefuseUnlessReadsBackAs(
      working.path(), destination_, request_.target.app_id, version.major, version.minor,
      [](const std::string& requested, const std::string& found) {
        try {
          return ApplicationTypeFromId(found) == ApplicationTypeFromId(requested);
        } catch (const std::runtime_error&) {
          return false;
        }
      });
}

void WCConversionMgr::RunSteps(WorkingFile& working) {
  const std::vector<CConverterBase*> selected = SelectConverters();

  ConversionProgress& progress = GetConversionProgress();
  progress.total = 0;
  progress.completed = 0;
  std::vector<int> weights;
  for (CConverterBase* step : selected) {
    weights.push_back(step->GetProgressWeight());
    progress.total += weights.back();
  }

  const int first_index = selected.front()->GetChainIndex();
  if (upgrade_ && (first_index == kLegacyChainIndex || first_index == kRackChainIndex)) {
    reopen_ = true;
  } else {
    mixer_session::copy_session_into(request_.source.path, request_.target.path);
    OpenTarget();
  }

  for (size_t i = 0; i < selected.size(); ++i) {
    CConverterBase* step = selected[i];
    if (!upgrade_ && step->GetChainIndex() == kLegacyChainIndex) {
      if (target_open_) {
        connection_.close();
        target_open_ = false;
      }
      reopen_ = true;
    }
    const int64_t completed_before = progress.completed;
    const int64_t total_before = progress.total;
    step->Convert(upgrade_);
    if (reopen_) {
      reopen_ = false;
      OpenTarget();
    }
    // A step that replaced its estimate in the total (the rack step) counts
    // for the share it gave itself, so the last call ends at the total.
    const int64_t share = weights[i] + (progress.total - total_before);
    progress.completed =
        std::min(progress.total, std::max(progress.completed, completed_before + share));
    progress.Report();
  }

  if (target_open_) Finish(working);
}

void WCConversionMgr::Finish(WorkingFile& working) {
  mixer_session::begin_transaction(connection_);
  mixer_session::refresh_ref_counts(connection_);
  WriteFileHistory();
  mixer_session::end_transaction(connection_);
  // The compacted session is written once into a second file, where a
  // VACUUM in place writes it into a temporary and copies it back. The
  // checks read the working file meanwhile: its content is what the
  // finished file receives. A failed copy is reported before what the
  // checks found, the integrity check before the foreign keys.
  const bool wal = mixer_session::journal_mode_is_wal(connection_.get_db());
  const std::string finished = working.CreateFinishedFile();
  SessionCheck integrity, keys;
  integrity.Start(working.path(), [](sqlite3* db) { CheckSessionIntegrity(db); });
  keys.Start(working.path(), CheckSessionForeignKeys);
  mixer_session::vacuum_into(connection_, finished);
  integrity.Confirm();
  keys.Confirm();
  connection_.close();
  target_open_ = false;
  working.DropFirstFile();
  // The copy is in rollback-journal mode whatever its source was in.
  if (wal) {
    connection_.open_db(finished.c_str());
    connection_.exec("PRAGMA journal_mode=WAL");
    connection_.close();
  }
}

void WCConversionMgr::WriteFileHistory() {
  WriteConverterHistory(connection_, request_.source.version, request_.target.version, upgrade_);
}
