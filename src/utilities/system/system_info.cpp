/*
 * Answers the system and process questions. The version and platform tests are constants, and the
 * process id, program path and running-program names come from the platform port.
 */
#include "utilities/system/system_info.h"

#include <cstring>
#include <string>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"

namespace KO_UTIL_NS {
namespace Utils {

bool IsVista() { return false; }
bool IsVistaOrAbove() { return true; }
bool IsWindows() { return false; }
bool IsMac() { return false; }
bool IsIOS() { return false; }

int GetCurrentProcessID() { return ko_port::CurrentProcessId(); }

void GetCurrentProcessPath(WCFixedString<2047>& out) {
  const std::string path = ko_port::ExecutablePath();
  if (!path.empty()) out = path.c_str();
}

int32_t GetPathToCurrentApplication(FM::WCStPath& out) {
  out = FM::WCStPath(ko_port::ExecutablePath().c_str(), true);
  return eNoErr;
}

void* FindMainWindow(unsigned long) { return nullptr; }

// A null name matches nothing. Otherwise each running program's name is compared in full when
// exact, or searched for as a part when not, so "bash" also matches "rbash" then.
bool IsApplicationRunning(const char* name, bool exact) {
  if (!name) return false;
  for (const std::string& program : ko_port::RunningProgramNames()) {
    if (exact ? program == name : program.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
