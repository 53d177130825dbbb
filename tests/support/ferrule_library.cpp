/*
 * Loads the library once per process in a function-local static built by a lambda, which either
 * records why dlopen failed or looks up the five exports by name; LastError reads the error
 * through the looked-up export.
 */
#include "support/ferrule_library.h"

#include <dlfcn.h>

namespace ko_test {

namespace {

template <typename Function>
void Find(void* handle, const char* name, Function& function) {
  // dlsym gives null for a missing name, so that export's pointer stays null.
  function = reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

std::pair<int, std::string> FerruleLibrary::LastError() const {
  // If the export writes neither value, the caller gets 99 and "unset" back unchanged.
  int code = 99;
  const char* text = "unset";
  last_error(&code, &text);
  return {code, text ? text : ""};
}

const FerruleLibrary& Ferrule() {
  static const FerruleLibrary library = [] {
    FerruleLibrary l;
    l.handle = dlopen(KO_FERRULE_SO, RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      const char* error = dlerror();
      l.load_error = error ? error : "dlopen failed";
      return l;
    }
    Find(l.handle, "QLR_ConvertSession", l.convert);
    Find(l.handle, "QLR_GetSessionCompatibilityStatus", l.status);
    Find(l.handle, "QLR_GetLastError", l.last_error);
    Find(l.handle, "QLR_GetPostConversionNotes", l.notes);
    Find(l.handle, "QLR_SetProgressBarCallback", l.set_progress);
    return l;
  }();
  return library;
}

}  // namespace ko_test
