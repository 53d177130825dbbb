// The conversion runs in a process of its own, a child of the host, so that
// the host survives whatever ends the conversion (Ctrl-C, SIGTERM, a crash),
// removes what it left beside the target and says what happened. The child
// never outlives the host: a conversion nobody waits for could finish later
// and rename its result over a target converted again since.
#pragma once

#include <functional>
#include <string>

// Forks. Returns in the child, which runs the conversion and exits; the
// child is killed when the host dies, however it dies. The parent never
// returns: it exits with the child's exit status; when SIGINT or SIGTERM
// reaches the host, it kills the child, removes the working files beside
// `target` and exits with 128 + the signal (130 for Ctrl-C, 143); when the
// child dies of any other signal, it removes them, says which signal and
// exits with 1; either way it calls `before_report` just before it says
// what happened. A SIGINT or SIGTERM ignored when the host started stays
// ignored by both. Where no child can be started it returns and the caller
// converts itself.
void ConvertInChildProcess(const std::string& target, const std::function<void()>& before_report);
