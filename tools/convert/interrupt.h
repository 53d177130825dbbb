// Ctrl-C during a conversion: the conversion runs in a child process, so that
// the host itself survives the signal, ends the conversion and removes what
// it left beside the target, which keeps what it held or the finished
// session.
#pragma once

#include <string>

// Forks. Returns in the child, which runs the conversion and exits. The
// parent never returns: it exits with the child's status, or, when SIGINT or
// SIGTERM arrives (or ends the child), kills the child, removes its working
// files beside `target` and exits with 128 + the signal (130 for Ctrl-C).
// Where no child can be started it returns and the caller converts itself.
void ConvertInChildProcess(const std::string& target);
