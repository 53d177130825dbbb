// The library's one entry point. Every failure ends here as 0: no exception
// reaches the host, and the failure text goes to the debug output.
#include <cstdint>

#include "legacy/driver.h"
#include "platform/visibility.h"

KO_EXTERN_C_EXPORT uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                              const char* application_id, int32_t target_major,
                                              int32_t target_minor) {
  if (!source_path || !target_path || !application_id) return 0;
  try {
    return gimbal::convert_session(source_path, target_path, application_id, target_major,
                                   target_minor);
  } catch (...) {
    gimbal::report_current_exception();
    return 0;
  }
}
