// The library's one entry point. Every failure ends here as 0: no exception
// reaches the host, and the failure text goes to the debug output.
#include <cstdint>

#include "legacy/driver.h"
#include "platform/port.h"
#include "platform/visibility.h"

namespace {

// Asked of the path alone: copying or opening a FIFO or a device waits for a
// writer that may never come, and a folder is no session. A missing source
// is left to the copy, which names it.
bool RefuseSourceThatIsNotAFile(const char* source_path) {
  const ko_port::FileKind kind = ko_port::KindOf(source_path);
  if (kind == ko_port::FileKind::kDirectory) {
    ko_port::DebugOutput("Cannot read session - the source path names a folder\n");
    return true;
  }
  if (kind == ko_port::FileKind::kOther) {
    ko_port::DebugOutput(
        "Cannot read session - the source path names something other than a regular file (a "
        "FIFO, device or socket)\n");
    return true;
  }
  return false;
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
