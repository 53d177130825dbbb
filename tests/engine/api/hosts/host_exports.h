// A library's conversion exports as a host program finds them, and a
// conversion's outcome as the host programs print it. Header only.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host_exports {

using ConvertSession = unsigned char (*)(const char*, const char*, const char*, int, int);
using GetLastError = void (*)(int*, const char**);

struct Exports {
  void* library = nullptr;
  ConvertSession convert = nullptr;
  GetLastError last_error = nullptr;  // the legacy library has none
};

// Loads `path` and finds its exports; false, said on stderr, when it lacks
// QLR_ConvertSession.
inline bool Load(const char* path, Exports* exports) {
  exports->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (exports->library) {
    exports->convert =
        reinterpret_cast<ConvertSession>(dlsym(exports->library, "QLR_ConvertSession"));
    exports->last_error =
        reinterpret_cast<GetLastError>(dlsym(exports->library, "QLR_GetLastError"));
  }
  if (!exports->convert) std::fprintf(stderr, "%s: no QLR_ConvertSession\n", path);
  return exports->convert != nullptr;
}

// The last error's text after a failed conversion; empty without one.
inline std::string LastErrorText(const Exports& exports) {
  if (!exports.last_error) return std::string();
  int code = 0;
  const char* text = nullptr;
  exports.last_error(&code, &text);
  return text ? text : "";
}

// Converts with argv-style arguments (target, application, major, minor)
// and prints "converted N" and, after a failure where the library keeps a
// last error, "error TEXT". True when converted.
inline bool ConvertAndSay(const Exports& exports, const char* source, char** rest) {
  const int converted =
      exports.convert(source, rest[0], rest[1], std::atoi(rest[2]), std::atoi(rest[3]));
  std::printf("converted %d\n", converted);
  if (converted != 1 && exports.last_error)
    std::printf("error %s\n", LastErrorText(exports).c_str());
  return converted == 1;
}

}  // namespace host_exports
