// The library's one entry point. Every failure ends here as 0: no exception
// reaches the host, and the failure text goes to the debug output.
#include <cstdint>
#include <string>

#include "common/session_path_kind.h"
#include "legacy/driver.h"
#include "platform/port.h"
#include "platform/visibility.h"

namespace {

// A missing source is left to the copy, which names it.
bool RefuseSourceThatIsNotAFile(const char* source_path) {
  const std::string why =
      session_path_kind::WhyNotAFile(source_path, session_path_kind::Role::kSource);
  if (why.empty()) return false;
  ko_port::DebugOutput((why + "\n").c_str());
  return true;
}

}  // namespace

KO_EXTERN_C_EXPORT uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                              const char* application_id, int32_t target_major,
                                              int32_t target_minor) {
  if (!source_path || !target_path || !application_id) return 0;
  try {
    if (RefuseSourceThatIsNotAFile(source_path)) return 0;
    return gimbal::convert_session(source_path, target_path, application_id, target_major,
                                   target_minor);
  } catch (...) {
    gimbal::report_current_exception();
    return 0;
  }
}
