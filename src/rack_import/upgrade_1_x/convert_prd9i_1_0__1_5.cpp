#include "rack_import/upgrade_1_x/convert_prd9i_1_0__1_5.h"

#include "common/sql_utils.h"
#include "platform/port.h"
#include "rack_import/dbio/io_manager.h"
#include "rack_import/upgrade_1_x/upgrade_scripts.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace TCPRD9i {

working_files::HeldFile CopyDatabaseToTemporaryLocation(const std::string& source_path,
                                                        const std::string& beside) {
  working_files::HeldFile copy(beside);
  int error = copy.error();
  // Copied in place: the file keeps its identity and its owner-only mode.
  // Into the file created there only, never through a link put at its name.
  if (!copy.path().empty()) {
    working_files::BeforeReopen(copy.path());
    error = ko_port::CopyFileInto(source_path, copy.path(), &copy.id()) ? 0 : errno;
    if (error != 0) mixer_session::confirm_working_file(copy.path());
  }
  if (copy.path().empty() || error != 0)
    mixer_session::throw_fs_error("cannot copy the rack database to a temporary location",
                                  source_path, copy.path().empty() ? beside : copy.path(), error);
  return copy;
}

ConvertPRD9i_1_0__1_5::ConvertPRD9i_1_0__1_5(const std::string& source_path, int32_t minor_version,
                                             const std::string& beside)
    : minor_version_(minor_version) {
  try {
    copy_ = CopyDatabaseToTemporaryLocation(source_path, beside);
  } catch (const boost::filesystem::filesystem_error& error) {
    notes_.push_back(Failure(boost::diagnostic_information(error, true)));
  } catch (const boost::exception& error) {
    notes_.push_back(Failure(boost::diagnostic_information(error, true)));
  }
}

ConversionNote ConvertPRD9i_1_0__1_5::Failure(const std::string& diagnostic) {
  failed_ = true;
  return ConversionNote::Verbatim(
      __FILE__, __LINE__, "TCPRD9i::ConvertPRD9i_1_0__1_5::ConvertPRD9i_1_0__1_5", 1,
      "Cannot convert tiercel session at 1.x to 1.5 stage because cannot copy database to a "
      "temporary location, error says: " +
          diagnostic);
}

ConvertPRD9i_1_0__1_5::~ConvertPRD9i_1_0__1_5() = default;

int32_t ConvertPRD9i_1_0__1_5::next_step() {
  if (failed_) return kHasNotes | kFailed;
  {
    // The stamp finds no mixer version columns in a rack database and
    // changes nothing.
    IOManager copy(copy_.path(), IOManager::kReadWrite, true);
    // One transaction for all scripts, where statement by statement every
    // change was a durable write of its own. A failure leaves it open, and
    // closing the copy (which is deleted anyway) rolls it back.
    copy.BeginTransaction();
    for (int32_t minor = minor_version_; minor >= 0 && minor < kRackUpgradeSteps; ++minor)
      copy.ExecuteSQL(RackUpgradeScript(minor));
    copy.CommitTransaction();
  }
  return kFinished;
}

ConversionNotes ConvertPRD9i_1_0__1_5::take_notes() {
  ConversionNotes notes = std::move(notes_);
  notes_.clear();
  return notes;
}

namespace {
std::unique_ptr<TemporaryRackStage> MakeRackUpgradeStage(const std::string& rack_path,
                                                         int32_t minor_version,
                                                         const std::string& beside) {
  return std::make_unique<ConvertPRD9i_1_0__1_5>(rack_path, minor_version, beside);
}
const bool kRegistered = RegisterRackUpgradeStage(&MakeRackUpgradeStage);
}  // namespace

}  // namespace TCPRD9i
