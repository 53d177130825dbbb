// The smallest host: it loads a library that exports QLR_ConvertSession
// (Ferrule.so or the legacy library) and converts once, so that a test can
// run a library's export as a user runs a program: under refused system
// calls, as another user, with limits on the process.
//
// Usage: ko_export_host [--no-thread] LIBRARY SOURCE TARGET APPLICATION MAJOR MINOR
//   --no-thread  the host first lowers its RLIMIT_NPROC to 1 and makes sure
//                that neither a thread nor a process can start (both answer
//                EAGAIN), as for a user who may run one process; root is
//                not held by that limit, so it is run as another user.
// It prints "converted N", the export's result, and after a failure, where
// the library has QLR_GetLastError, "error TEXT". The legacy library writes
// its failures on stderr. Exit status: 0 converted, 1 not converted, 2 a
// usage error or a library that did not load, 3 a thread or a process could
// still start.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_exports.h"

namespace {

void* Nothing(void*) { return nullptr; }

// Empty when neither a thread nor a process can start under a limit of
// one process; otherwise what could.
const char* SomethingCouldStart() {
  const rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) return "the process limit could not be set";
  pthread_t thread;
  const int started = pthread_create(&thread, nullptr, Nothing, nullptr);
  if (started == 0) {
    pthread_join(thread, nullptr);
    return "a thread started";
  }
  if (started != EAGAIN) return "a thread failed to start, but not for the process limit";
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) {
    waitpid(child, nullptr, 0);
    return "a process started";
  }
  if (errno != EAGAIN) return "a process failed to start, but not for the process limit";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool no_thread = argc > 1 && std::strcmp(argv[1], "--no-thread") == 0;
  if (no_thread) {
    --argc;
    ++argv;
  }
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: ko_export_host [--no-thread] LIBRARY SOURCE TARGET APPLICATION MAJOR "
                 "MINOR\n");
    return 2;
  }
  host_exports::Exports exports;
  if (!host_exports::Load(argv[1], &exports)) return 2;
  if (no_thread) {
    if (const char* could = SomethingCouldStart()) {
      std::printf("no limit: %s\n", could);
      return 3;
    }
  }
  return host_exports::ConvertAndSay(exports, argv[2], argv + 3) ? 0 : 1;
}
