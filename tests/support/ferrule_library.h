// Ferrule.so as a host meets it: loaded by path, its five exports looked up
// by name. Loaded once per test program and kept loaded.
#pragma once

#include <string>
#include <utility>

#include "engine/api/qlr_exports.h"

namespace ko_test {

struct FerruleLibrary {
  void* handle = nullptr;
  std::string load_error;  // dlerror() when the library did not load
  QLR_ConvertSession_t convert = nullptr;
  QLR_GetSessionCompatibilityStatus_t status = nullptr;
  QLR_GetLastError_t last_error = nullptr;
  QLR_GetPostConversionNotes_t notes = nullptr;
  QLR_SetProgressBarCallback_t set_progress = nullptr;

  // Code and text of the last error ("" for a null text).
  std::pair<int, std::string> LastError() const;
};

// The library built with these tests (KO_FERRULE_SO), loaded on first use.
const FerruleLibrary& Ferrule();

}  // namespace ko_test
