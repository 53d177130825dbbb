// Result and value types of the rack-session database operations.
#pragma once

#include <cstdint>
#include <string>

namespace tc_session {

// Result of every rack-session database operation: 0 success, 1 no
// connection open (also after a failed create or open), 2 not found, 3
// failure of a non-rolling-back operation while a batch is open, -1 any
// other failure, 5 not implemented. The message is owned; null on success
// and with code 2.
struct WSDBError {
  enum : int32_t {
    eOk = 0,
    eNoConnection = 1,
    eNotFound = 2,
    eFailedInBatch = 3,
    eNotImplemented = 5,
    eFailed = -1
  };

  WSDBError() = default;
  explicit WSDBError(int32_t code) : code(code) {}
  WSDBError(int32_t code, const std::string& text);
  WSDBError(const WSDBError& other);
  WSDBError(WSDBError&& other) noexcept;
  WSDBError& operator=(WSDBError other) noexcept;
  ~WSDBError();

  const char* text() const { return message ? message : ""; }

  int32_t code = 0;
  char* message = nullptr;
};

struct tc_db_version {
  int32_t major = 0;
  int32_t minor = 0;
  bool operator<(const tc_db_version& o) const {
    return major != o.major ? major < o.major : minor < o.minor;
  }
};

// The settings row of table info.
struct InfoData {
  int32_t format_version_major = 0;
  int32_t format_version_minor = 0;
  std::string application;
  double speed_of_sound = 0.0;
  double monitor_level = 0.0;
  int32_t sampling_rate = 0;
  int32_t buffer_size = 0;
  int32_t network_buffer_size = 0;
  int32_t driver_buffer_size = 0;
  std::string soe_master_mac;  // "aa:bb:cc:dd:ee:ff"
};

}  // namespace tc_session
