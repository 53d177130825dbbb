// The five exports. Each catches every failure: nothing crosses into the host.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include "common/sql_utils.h"
#include "engine/api/conversion_state.h"
#include "engine/api/qlr_exports.h"
#include "engine/manager/conversion_mgr.h"
#include "platform/visibility.h"
#include "rack_import/dbio/io_errors.h"

static_assert(std::is_same<QLR_ProgressBarCallback, ConversionProgressCallback>::value,
              "the host's callback type and the library's must agree");

namespace {

const char kUnknownFailure[] = "Conversion failed with an unknown error";

// Runs `work` and turns any failure into last error -1 with its text. What
// stopped it is also there as data, in boost's tag lines, for a host to read
// rather than look for words in a text that names the user's files: the
// system's error number (boost::errinfo_errno) and SQLite's result code.
template <typename Work>
uint8_t Guarded(Work work) {
  try {
    return work();
  } catch (const boost::exception& e) {
    mixer_session::tag_system_error(e);
    SetConverterLastError(-1, boost::diagnostic_information(e, true));
  } catch (const TCPRD9i::IOException& e) {
    SetConverterLastError(-1, e.what() + ("\n" + boost::to_string(mixer_session::tag_errinfo_sqlite_err_code(
                                                      e.ErrorCode()))));
  } catch (const std::exception& e) {
    const std::string cause = mixer_session::system_error_line(e);
    SetConverterLastError(-1, cause.empty() ? std::string(e.what()) : e.what() + ("\n" + cause));
  } catch (...) {
    SetConverterLastError(-1, kUnknownFailure);
  }
  return 0;
}

void StartCall() {
  SetConverterLastError(0, nullptr);
  ClearPostConversionNotes();
  SetSharedPointer(0, nullptr);
}

uint8_t RefuseNull(const char* what) {
  SetConverterLastError(-1, std::string("Invalid argument - ") + what + " is null");
  return 0;
}

}  // namespace

KO_EXTERN_C_EXPORT uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                              const char* target_app_id, int target_major,
                                              int target_minor) {
  return Guarded([&]() -> uint8_t {
    StartCall();
    if (!source_path) return RefuseNull("source path");
    if (!target_path) return RefuseNull("target path");
    if (!target_app_id) return RefuseNull("target application id");
    ConversionRequest request;
    request.source.path = source_path;
    request.target.path = target_path;
    request.target.app_id = target_app_id;
    request.target.version.major = target_major;
    request.target.version.minor = target_minor;
    // The manager's destructor closes its connection on every way out.
    // Init reads the source as a status query does, making nothing beside
    // the target; Run alone makes the conversion's files there.
    WCConversionMgr manager(request);
    manager.Init(true);
    const bool needed = manager.NeedsConversion();
    if (!needed || !manager.IsSupported()) {
      // Only a source that passes its check gets an answer about itself.
      manager.ReleaseSource();
      if (!needed) return 1;
      throw std::runtime_error("Cannot convert session - requested conversion is not supported");
    }
    manager.Run();
    return 1;
  });
}

KO_EXTERN_C_EXPORT uint8_t QLR_GetSessionCompatibilityStatus(const char* source_path,
                                                             const char* target_app_id,
                                                             int target_major, int target_minor,
                                                             bool* is_supported,
                                                             bool* needs_conversion) {
  return Guarded([&]() -> uint8_t {
    StartCall();
    if (!source_path) return RefuseNull("source path");
    if (!target_app_id) return RefuseNull("target application id");
    if (!is_supported) return RefuseNull("is-supported output");
    if (!needs_conversion) return RefuseNull("needs-conversion output");
    ConversionRequest request;
    request.source.path = source_path;
    request.target.app_id = target_app_id;
    request.target.version.major = target_major;
    request.target.version.minor = target_minor;
    *is_supported = false;
    *needs_conversion = false;
    WCConversionMgr manager(request);
    manager.Init();
    const bool supported = manager.IsSupported();
    const bool needed = supported && manager.NeedsConversion();
    // A copy the query read must be gone before it answers.
    manager.ReleaseSource();
    *needs_conversion = needed;
    *is_supported = supported;
    return 1;
  });
}

KO_EXTERN_C_EXPORT void QLR_GetLastError(int* code, const char** text) {
  if (!code) return;
  *code = GetConverterLastErrorCode();
  if (text) *text = *code != 0 ? GetConverterLastErrorText() : nullptr;
}

KO_EXTERN_C_EXPORT void QLR_GetPostConversionNotes(char* buffer, int* size) {
  if (!size) return;
  const std::string& notes = GetPostConversionNotes();
  const int32_t length = static_cast<int32_t>(notes.size());
  if (length == 0) {
    *size = 0;
  } else if (!buffer) {
    *size = length + 1;
  } else if (*size > length) {
    std::memcpy(buffer, notes.c_str(), static_cast<size_t>(length) + 1);
  }
}

KO_EXTERN_C_EXPORT void QLR_SetProgressBarCallback(QLR_ProgressBarCallback callback, void* user) {
  ConversionProgress& progress = GetConversionProgress();
  progress.callback = callback;
  progress.user = user;
}
