// The cause of a failure in SQLite's or the system's own words, read from
// what the libraries said about it, and the plain line the host opens its
// report with. The libraries' diagnostics name the cause somewhere in their
// text (a tag line, a file error's text, a rack import's sentence); the
// host finds it there rather than asking for another form.
#pragma once

#include <string>

struct FailureCause {
  std::string sqlite;  // SQLite's message ("database or disk is full")
  std::string system;  // the system's ("No space left on device")
  bool disk_full = false;

  bool empty() const { return sqlite.empty() && system.empty(); }
  // "SQLITE: SYSTEM", or the one there is.
  std::string Text() const;
};

// The first of SQLite's messages and the first of the system's that the text
// holds; `disk_full` when either says the disk is full anywhere in it.
FailureCause FindFailureCause(const std::string& text);

// The host's first line for a failure with that cause, without the program's
// name; empty when the cause is. `target` is the conversion's target, or
// empty where nothing was to be written (a compatibility query).
std::string PlainFailureLine(const FailureCause& cause, const std::string& target);
