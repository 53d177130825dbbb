#include "legacy/driver.h"

#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/exception/diagnostic_information.hpp>

#include "common/session_path_kind.h"
#include "common/source_snapshot.h"
#include "common/sql_utils.h"
#include "common/target_replacement.h"
#include "common/version_read_back.h"
#include "common/working_files.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"
#include "legacy/walks.h"
#include "platform/port.h"

namespace gimbal {
namespace {

const char kWriteInfoVersion[] =
    "UPDATE info SET application_type = :application_type, "
    "schema_version_major = :in_destMajorVersion, "
    "schema_version_minor = :in_destMinorVersion WHERE id = 0";

// Row 0's value of `column`; false, with the reason on the debug output, when
// it does not fit 32 bits (cut, it would name another version).
bool read_version_part(ConversionContext& cx, const char* column, int32_t* part) {
  int64_t value = 0;
  const std::string sql = "SELECT " + std::string(column) + " FROM info WHERE id = 0";
  if (!mixer_session::select_int64(cx.db(), sql.c_str(), &value)) return true;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    const std::string text =
        "Database schema incompatible - version value out of range in table 'info': " +
        std::string(column) + " = " + std::to_string(value) + "\n";
    ko_port::DebugOutput(text.c_str());
    return false;
  }
  *part = static_cast<int32_t>(value);
  return true;
}

}  // namespace

void copy_db_file(const std::string& source, const std::string& target) {
  mixer_session::copy_session_into(source, target, "copy_db_file");
}

bool open_session(ConversionContext& cx, const std::string& path) {
  try {
    register_conversion_steps(cx);
    cx.connection.open_db(path.c_str());
    cx.connection.exec("PRAGMA integrity_check;");
    // The version is row 0's, the row write_info_version stamps: without it
    // the steps would run and info would still name the old version.
    int64_t rows = 0;
    mixer_session::select_int64(cx.db(), "SELECT count(*) FROM info WHERE id = 0", &rows);
    if (rows != 1) {
      ko_port::DebugOutput(
          "Database schema incompatible - table 'info' has no row with id 0 to hold the "
          "version\n");
      return false;
    }
    int32_t major = -1;
    int32_t minor = -1;
    std::string application_type;
    if (!read_version_part(cx, "schema_version_major", &major) ||
        !read_version_part(cx, "schema_version_minor", &minor))
      return false;
    mixer_session::select_text(cx.db(), "SELECT application_type FROM info WHERE id = 0",
                               application_type);
    cx.current_major = major;
    cx.current_minor = minor;
    cx.application_type = application_type;
    return true;
  } catch (const boost::exception&) {
    return false;
  }
}

void write_info_version(ConversionContext& cx) {
  auto stmt = mixer_session::SqlStmt::create(cx.db(), kWriteInfoVersion);
  stmt->bind_text(1, cx.application_id);
  stmt->bind_int(2, cx.target_major);
  stmt->bind_int(3, cx.target_minor);
  stmt->step_done();
  stmt->reset();
}

void rollback_if_open(ConversionContext& cx) {
  if (cx.db() && !sqlite3_get_autocommit(cx.db())) mixer_session::rollback_transaction(cx.connection);
}

bool convert_in_transaction(ConversionContext& cx) {
  std::string failure;
  try {
    mixer_session::begin_transaction(cx.connection);
    const bool reached = run_direct_step_or_walk(cx);
    if (reached) {
      write_info_version(cx);
      mixer_session::end_transaction(cx.connection);
    } else {
      // Nothing of a walk that gave up may stay behind a 0.
      mixer_session::rollback_transaction(cx.connection);
    }
    return reached;
  } catch (const boost::exception& e) {
    failure = boost::diagnostic_information(e);
  }
  // Outside the guarded block: a failing rollback leaves with its own error.
  // SQLite may have rolled back already (disk full, I/O error); then there is
  // nothing to undo and the step's failure is what the caller must see.
  rollback_if_open(cx);
  failure += "\n";
  ko_port::DebugOutput(failure.c_str());
  return false;
}

namespace {

// Converts the file at `path` in place. A private copy (`own_copy`) is the
// caller's to make durable once it is finished; a file converted in place
// keeps SQLite's durable commits.
uint8_t convert_file(const std::string& path, const char* application_id, int32_t target_major,
                     int32_t target_minor, bool own_copy) {
  ConversionContext cx;
  cx.application_id = application_id;
  cx.target_major = target_major;
  cx.target_minor = target_minor;
  try {
    if (!open_session(cx, path)) return 0;
    if (own_copy) mixer_session::skip_durable_writes(cx.db());
    return convert_in_transaction(cx) ? 1 : 0;
  } catch (...) {
    // Closing the connection would discard the transaction too; roll back
    // explicitly so the file is settled before the caller hears about it.
    try {
      rollback_if_open(cx);
    } catch (...) {
    }
    throw;
  }
}

// True for a working file that the caller in this process lent: one with a
// working file's name, in a conversion's folder this process holds. Any
// other file, in a folder the caller holds for reasons of its own included,
// is a target like any. Throws for a file in a conversion's folder another
// process holds, or in one that could not be looked at, before anything is
// read or written.
bool lent_by_this_process(const std::string& target) {
  int error = 0;
  const ko_port::FlockHolder holder = working_files::HolderOfFolderOf(target, &error);
  // Taken for nobody's, a folder its caller holds would get a working file
  // of this library's own, renamed over the caller's at the end.
  if (error)
    mixer_session::throw_fs_error("Cannot look at the target's folder",
                                  working_files::FolderOf(target), std::string(), error);
  if (holder == ko_port::FlockHolder::kAnotherProcess)
    throw std::runtime_error(
        "Cannot convert session - the target is a working file of a conversion another process "
        "is running: " +
        target);
  return holder == ko_port::FlockHolder::kThisProcess &&
         working_files::IsWorkingName(working_files::LeafOf(target));
}

void refuse_target_kind(const std::string& target) {
  const std::string why =
      session_path_kind::WhyNotAFile(target, session_path_kind::Role::kTarget);
  if (!why.empty()) throw std::runtime_error(why + ": " + target);
}

}  // namespace

uint8_t convert_session(const char* source_path, const char* target_path,
                        const char* application_id, int32_t target_major,
                        int32_t target_minor) {
  const std::string source(source_path);
  const std::string target(target_path);
  // A working file its caller lent is written in place: a file renamed over
  // it would not be the one the caller holds open and puts in place. The
  // caller discards it on failure and makes it durable once finished. Only
  // the caller's own: the conversion of another process would go on over
  // what is written here.
  const bool held = lent_by_this_process(target);
  // Lent for this call, the caller's working file is reopened as the file it
  // is now and never through a link, as this library's own are.
  std::unique_ptr<working_files::LentFile> lent;
  if (held) {
    lent = std::make_unique<working_files::LentFile>(target);
    const int err = lent->error();
    if (err == ELOOP || err == ENXIO || err == ENOENT)
      mixer_session::throw_replaced_working_file(target);
    if (err != 0)
      mixer_session::throw_fs_error("Cannot open the conversion's working file", target, "", err);
  }
  // Two spellings of one file would have the copy delete the source before
  // reading it; such a request is converted in place like equal paths.
  if (source == target || ko_port::SameFile(source, target))
    return convert_file(target, application_id, target_major, target_minor, held);
  if (held) {
    const source_snapshot::SourceSnapshot read(source, target);
    copy_db_file(read.path(), target);
    return convert_file(target, application_id, target_major, target_minor, true);
  }

  // The copy is converted in a working file in a private folder beside the
  // target, which only a finished conversion replaces: whatever fails, the
  // target keeps its bytes.
  refuse_target_kind(target);
  working_files::RemoveLeftovers(target);
  working_files::PrivateFolder folder(working_files::InRealFolder(target));
  if (folder.path().empty()) mixer_session::throw_working_file_error(target, folder.error());
  working_files::HeldFile working(folder.Beside(target));
  if (working.path().empty())
    mixer_session::throw_working_file_error(target, working.error());
  {
    // Read from a copy where another user may put files beside the source.
    const source_snapshot::SourceSnapshot read(source, target);
    copy_db_file(read.path(), working.path());
  }
  if (!convert_file(working.path(), application_id, target_major, target_minor, true)) return 0;
  version_read_back::RefuseUnlessReadsBackAs(
      working.path(), target, application_id, target_major, target_minor,
      [](const std::string& requested, const std::string& found) { return found == requested; });
  // A held working file took the in-place road above, so nobody else will
  // make this target durable.
  target_replacement::Replace(working.path(), target, true);
  working.Forget();
  return 1;
}

// What stopped the conversion is also there as data, in boost's tag lines,
// for whoever reads the debug output (a host holds it back to say the cause
// first): the system's error number (boost::errinfo_errno) and SQLite's
// result code, never only their words amid the user's paths.
void report_current_exception() noexcept {
  try {
    std::string text;
    try {
      throw;
    } catch (const boost::exception& e) {
      mixer_session::tag_system_error(e);
      text = boost::diagnostic_information(e);
    } catch (const std::exception& e) {
      text = boost::diagnostic_information(e) + mixer_session::system_error_line(e);
    } catch (...) {
      text = "Unknown exception";
    }
    text += "\n";
    ko_port::DebugOutput(text.c_str());
  } catch (...) {
  }
}

}  // namespace gimbal
