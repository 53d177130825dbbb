// Small sessions and helpers for the legacy library's tests: an info table of
// the oldest layout, a step log, direct SQL access, a captured debug output,
// and temporary step bodies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "legacy/step_table.h"
#include "support/scratch.h"

namespace legacy_test {

// A scratch folder and the paths of a source and a target in it, neither
// created.
struct Files {
  std::string dir = ko_test::ScratchDir();
  std::string source = dir + "/source.db";
  std::string target = dir + "/target.db";
};

// A session with info rows 0 (the given version) and 1 (left alone by every
// conversion), and an empty table step_log(step text).
void MakeSession(const std::string& path, int major, int minor,
                 const std::string& application = "com.korvo.mixer.orca");

// Runs SQL on the file through a connection of its own.
void Exec(const std::string& path, const std::string& sql);
// First column of the first row as text ("<none>" without a row).
std::string Query(const std::string& path, const std::string& sql);

struct InfoRow {
  std::string application_type;
  int major;
  int minor;
  bool operator==(const InfoRow& o) const {
    return application_type == o.application_type && major == o.major && minor == o.minor;
  }
};
InfoRow ReadInfo(const std::string& path, int id);

// Lines written to the debug output while the object lives.
class CapturedDebugOutput {
 public:
  CapturedDebugOutput();
  ~CapturedDebugOutput();
  const std::vector<std::string>& lines() const;
};

// A body for the step 2.17 to 2.18 that only logs "2.17>2.18" in step_log:
// a conversion that ran it, and nothing of its own.
void LogUp_17_18(gimbal::ConversionContext& cx);

// Puts a step body into the library's catalog for the object's life.
class ScopedStepBody {
 public:
  ScopedStepBody(const char* name, gimbal::StepBody body);
  ~ScopedStepBody();

 private:
  const char* name_;
  gimbal::StepBody previous_;
};

}  // namespace legacy_test
