// The state of one QLR_ConvertSession call: the connection every step works
// through, the version read at open, the caller's target, and the step table.
// Built when the call starts, released before it returns; nothing survives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "common/sql_utils.h"

namespace gimbal {

struct ConversionContext;

// {from major, from minor, to major, to minor}; looked up by exact key only.
struct ConversionStepKey {
  int32_t from_major;
  int32_t from_minor;
  int32_t to_major;
  int32_t to_minor;

  bool operator<(const ConversionStepKey& o) const {
    return std::tie(from_major, from_minor, to_major, to_minor) <
           std::tie(o.from_major, o.from_minor, o.to_major, o.to_minor);
  }
  bool operator==(const ConversionStepKey& o) const {
    return from_major == o.from_major && from_minor == o.from_minor &&
           to_major == o.to_major && to_minor == o.to_minor;
  }
};

// A step converts the open session by one table entry inside the driver's
// transaction. It never begins, commits or rolls back; it fails only by
// throwing.
using StepFunction = std::function<void(ConversionContext&)>;
using StepTable = std::map<ConversionStepKey, StepFunction>;

struct ConversionContext {
  mixer_session::SqliteConection connection;
  // info.application_type as read at open; kept, not consulted.
  std::string application_type;
  // Version read at open; the walks keep their own position.
  int32_t current_major = -1;
  int32_t current_minor = -1;
  std::string application_id;
  int32_t target_major = 0;
  int32_t target_minor = 0;
  StepTable steps;

  sqlite3* db() const { return connection.get_db(); }
};

}  // namespace gimbal
