// The conversion driver behind QLR_ConvertSession: put the target file in
// place, open it, read its version, and convert it in one transaction by the
// direct step or a walk, rewriting info when the target version is reached.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/conversion_context.h"

namespace gimbal {

// Copies the source into `target`, an existing working file, in place;
// committed transactions still in a write-ahead log beside the source come
// along. Failures throw boost::filesystem::filesystem_error or the statement
// layer's errors.
void copy_db_file(const std::string& source, const std::string& target);

// Registers the steps, opens the existing file read-write, checks its
// integrity and reads version and application type from info's row 0.
// False, silently, when any of that fails in the statement layer; false,
// with the reason on the debug output, when info has no row 0 or a version
// value there does not fit 32 bits.
bool open_session(ConversionContext& context, const std::string& path);

// Runs the direct step or a walk inside one transaction. On success writes
// info and commits; otherwise rolls back, so a walk that gave up part way
// leaves the file as it was. A statement-layer failure is reported on the
// debug output (its diagnostic text and "\n") and gives false; any other
// exception passes on with the transaction still open.
bool convert_in_transaction(ConversionContext& context);

// "UPDATE info ..." of row 0 with the caller's application id and target.
void write_info_version(ConversionContext& context);

// Rolls back when the connection holds an open transaction; else nothing.
void rollback_if_open(ConversionContext& context);

// The export's whole road for non-null arguments: 1 or 0. A working file
// (common/working_files.h) another process holds is refused, one this
// process holds is written in place, and so is one path (or one file under
// two names). Otherwise a folder or other non-regular target is refused, the
// source is copied into a working file beside the target and converted
// there, and only a converted file that reads back at the requested
// application and version replaces the target (target_replacement::Replace);
// any failure leaves the target as it was. Exceptions other than the
// statement layer's ones of a step pass on (after a rollback).
uint8_t convert_session(const char* source_path, const char* target_path,
                        const char* application_id, int32_t target_major,
                        int32_t target_minor);

// Writes the text of the exception being handled, plus "\n", to the debug
// output. Call only inside a catch block. Never throws.
void report_current_exception() noexcept;

}  // namespace gimbal
