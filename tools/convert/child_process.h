// A conversion or a compatibility query runs in a process of its own, a
// child of the host, so that the host survives whatever ends it (Ctrl-C,
// SIGTERM, a crash), removes what it left and says what happened. The child
// never outlives the host: a conversion nobody waits for could finish later
// and rename its result over a target converted again since, and a query's
// copy of its source would stay with nobody left to remove it.
#pragma once

#include <functional>
#include <string>

// What the host does around the child's work.
struct ChildEnding {
  // Named in the report of a crash: "the conversion process died of ...".
  std::string work;
  // Removes what the child left, once it has ended however it ended, and
  // says in what state that leaves the user's files: the end of the line
  // "ko_convert: interrupted; ...".
  std::function<std::string()> clean_up;
  // Called just before the host says what happened to a child it did not
  // see exit (for output held back meanwhile).
  std::function<void()> before_report;
  // The host's exit status for a child that exited with `status`; null
  // takes the child's.
  std::function<int(int status)> exited;
};

// Runs `work` in a child process, killed when the host dies however it
// dies, and ends the host: with `ending.exited` of the child's exit status
// (the status itself without it); when SIGINT or SIGTERM reaches the host,
// it kills the child, cleans up and exits with 128 + the signal (130 for
// Ctrl-C, 143); when the child dies of any other signal, it cleans up, says
// which signal and exits with 1. A SIGINT or SIGTERM ignored when the host
// started stays ignored by both. Where no child can be started the host
// runs `work` itself and ends as for a child that exited.
[[noreturn]] void RunInChildProcess(const std::function<int()>& work, const ChildEnding& ending);
