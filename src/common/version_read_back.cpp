/*
 * Checks, as the last step before replacement, that a finished session file reads back as the
 * requested application and version, and throws std::runtime_error otherwise. One read-only
 * connection runs one query for row 0 of `info`. Any SQLite failure becomes a message carrying
 * SQLite's own text plus the system error where one is attached. Every message ends by naming the
 * target as left unchanged.
 */
#include "common/version_read_back.h"

#include <cstring>
#include <stdexcept>

#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>

#include "common/sql_utils.h"

namespace version_read_back {
namespace {

// The id filter allows at most one row, so a single step answers whether the stamp exists.
const char kReadStamp[] =
    "SELECT application_type, schema_version_major, schema_version_minor FROM info WHERE id = 0";

// For example, application "A" with 3 and 2 gives "A 3.2".
std::string Named(const std::string& application, int64_t major, int64_t minor) {
  return application + " " + std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace

void RefuseUnlessReadsBackAs(const std::string& finished, const std::string& target,
                             const std::string& application, int major, int minor,
                             SameApplication same_application) {
  const std::string unchanged = "; the target is left as it was: " + target;
  std::string found_application;
  int64_t found_major = 0, found_minor = 0;
  bool has_row = false;
  // The connection and statement leave scope at the end of this block, before the checks below
  // run.
  try {
    mixer_session::SqliteConection connection;
    connection.open_db_read_only(finished.c_str());
    mixer_session::SqlStmtPtr stmt =
        mixer_session::SqlStmt::create(connection.get_db(), kReadStamp);
    has_row = stmt->step_raw();
    if (has_row) {
      found_application = stmt->column_text(0);
      found_major = stmt->column_int64(1);
      found_minor = stmt->column_int64(2);
    }
  } catch (const mixer_session::sqlite_error_base& e) {
    const std::string* message =
        boost::get_error_info<mixer_session::tag_errinfo_sqlite_err_msg>(e);
    // SQLite's own message is preferred where the exception carries one; what() is used only
    // without it.
    std::string cause = message ? *message : std::string(e.what());
    // The system's error, where SQLite met one: its own words do not say it.
    if (const int* error = boost::get_error_info<boost::errinfo_errno>(e))
      cause += std::string(": ") + std::strerror(*error);
    throw std::runtime_error("Cannot convert session - the converted session's version cannot be "
                             "read back (" + cause + ")" + unchanged);
  }
  if (!has_row)
    throw std::runtime_error("Cannot convert session - the converted session has no row with id 0 "
                             "in table 'info' to hold its version" + unchanged);
  // A version mismatch alone refuses, so a found 3.1 against a requested 3.2 throws even when the
  // application matches; how application ids compare is left to the caller's function.
  if (found_major != major || found_minor != minor ||
      !same_application(application, found_application))
    throw std::runtime_error("Cannot convert session - the converted session reads back as " +
                             Named(found_application, found_major, found_minor) +
                             ", not the requested " + Named(application, major, minor) + unchanged);
}

}  // namespace version_read_back
