// The cause of a failure as the libraries report it, and the plain line the
// host opens its report with. Their reports carry the cause as data, in
// boost's tag lines: the system's error number ("[boost::errinfo_errno_*] =
// 28, ..."), SQLite's result code and message ("[...tag_errinfo_sqlite_
// err_code_*] = 13"). The host reads those, never the words of a message
// looked for anywhere in a text that also names the user's files.
#pragma once

#include <string>

struct FailureCause {
  std::string sqlite;  // SQLite's message ("database or disk is full")
  std::string system;  // the system's ("No space left on device")
  bool disk_full = false;
  // The write that failed is known to be to the conversion's own files
  // beside the target: a copy the libraries write themselves (the system's
  // error without SQLite's), or SQLite's backup into such a copy, which
  // writes nothing anywhere else. SQLite's other writes may have gone to
  // its temporary folder.
  bool beside_target = false;
  // The temporary folder the source was being copied into to be read, where
  // the report says so: a full disk there is that folder's.
  std::string temporary_folder;

  bool empty() const { return sqlite.empty() && system.empty(); }
  // "SQLITE: SYSTEM", or the one there is.
  std::string Text() const;
};

// The cause the first of the text's tags name: SQLite's message (its own
// tag, else the text of its result code) and the system's text of the error
// number; `disk_full` when SQLite's code or the system's error says so, and
// `beside_target` and `temporary_folder` as the tags show them.
FailureCause FindFailureCause(const std::string& text);

// The host's first line for a failure with that cause, without the program's
// name; empty when the cause is. `target` is the conversion's target, or
// empty where nothing was to be written (a compatibility query). A full disk
// is named as the one holding the temporary folder where the failed write
// is known to have been there: a copy of the source made to read it, or
// anything a query writes. Otherwise it is named as the one holding the
// target where the failed write is known to have been there, or where
// SQLite's temporary folder lies on that disk too; else both disks are
// named.
std::string PlainFailureLine(const FailureCause& cause, const std::string& target);

// The library's own sentence for the failure that `text` reports: the
// exception's what() in a boost diagnostic (none for one that says only
// "Unknown exception"), else the first line of a plain text; empty when
// the text has neither. Either ends at a carriage return too.
std::string FailureSentence(const std::string& text);

// The host's first line for a failed conversion, without the program's
// name, from what the libraries said: `held`, the legacy library's debug
// output, whose failure comes first, then `error`, the main library's last
// error. A full disk is said as one; else the sentence of the report that
// says anything, with its cause where the sentence lacks it, or its cause
// alone. Never a path through a descriptor ("/proc/self/fd/N/..."), which
// names nothing once the conversion ended. Empty when neither says anything.
std::string FirstFailureLine(const std::string& held, const std::string& error,
                             const std::string& source, const std::string& target);

// Whether the host's own look at the source, made after the failure, may
// open the report in its own words: it is the cause the libraries met. A
// look that failed with the system's `look_error` agrees with a report that
// names that error; one that found what the file holds (`look_error` 0:
// empty, or no SQLite database) with a report, without a system error, of
// SQLite's cause or of a file without the session's table. The report is
// the one FirstFailureLine says. By the time of the look the name may lead
// elsewhere (the file renamed away, or another put there): what the look
// finds then is no cause of this failure.
bool LookAgrees(int look_error, const std::string& held, const std::string& error,
                const std::string& source, const std::string& target);
