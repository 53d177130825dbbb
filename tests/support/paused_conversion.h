// A conversion run in a forked child and held at its first progress call,
// its working files in place, until resumed: what another conversion or a
// clean-up meets while one runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace ko_test {

class PausedConversion {
 public:
  // QLR_SetProgressBarCallback of the library whose conversion is held.
  using SetProgress = void (*)(bool (*)(void*, uint64_t, uint64_t), void*);

  // Runs `convert` (true when it succeeds) in the child; returns once it is
  // held, or once the child ended without being held.
  PausedConversion(SetProgress set_progress, const std::function<bool()>& convert);
  ~PausedConversion();
  PausedConversion(const PausedConversion&) = delete;
  PausedConversion& operator=(const PausedConversion&) = delete;

  // True when the conversion is held at its first progress call.
  bool paused() const { return paused_; }

  // Lets a held conversion go on and waits for the child: true once it was
  // let go and the child reaped, *status the child's wait status (exit
  // status 0 when the conversion succeeded).
  bool Resume(int* status);

 private:
  pid_t child_ = -1;
  int ready_ = -1;
  int go_ = -1;
  bool paused_ = false;
};

}  // namespace ko_test
