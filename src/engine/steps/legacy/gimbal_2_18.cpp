#include "engine/steps/legacy/gimbal_2_18.h"

#include <stdexcept>

#include "engine/steps/legacy/external_converter.h"
#include "engine/steps/step_registry.h"

namespace {

const char kApplicationId[] = "com.korvo.mixer.orca";

}  // namespace

CGimbal_2_18::CGimbal_2_18(mixer_session::SqliteConection* connection, ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {
  const ConversionRequest* request = session_info ? session_info->GetConversionRequest() : nullptr;
  if (request) {
    source_path_ = request->source.path;
    target_path_ = request->target.path;
    target_version_ = request->target.version;
  }
}

CGimbal_2_18::~CGimbal_2_18() = default;

StepVersions CGimbal_2_18::GetVersions() {
  return StepVersions{SchemaVersion(1, 3, 0, 0), SchemaVersion(2, 18, 0, 0)};
}

void CGimbal_2_18::Upgrade() {
  CExternalConverter converter;
  if (source_path_.empty() || target_path_.empty())
    throw std::runtime_error(
        "CGimbal_2_18::Upgrade() - Converter was not initialized with file names");
  converter.Load();
  // A target below 2.18 is the library's to reach: stopping at 2.18 would
  // hand back a newer session than asked for, reported as a success.
  const SchemaVersion to =
      target_version_.IsBelowLegacyLimit() ? target_version_ : GetVersions().high;
  if (converter.ConvertSession(source_path_.c_str(), target_path_.c_str(), kApplicationId, to.major,
                               to.minor) == 0)
    throw std::runtime_error(
        "CGimbal_2_18::Upgrade() - External converter of earlier version failed to convert file");
}

void CGimbal_2_18::Downgrade() {
  CExternalConverter converter;
  if (target_path_.empty() || !target_version_.IsComplete())
    throw std::runtime_error("CGimbal_2_18::Downgrade() - Converter was not initialized");
  converter.Load();
  // Converted in place: the working file stays the one the manager holds in
  // its folder, and no second file of the session is written.
  if (converter.ConvertSession(target_path_.c_str(), target_path_.c_str(), kApplicationId,
                               target_version_.major, target_version_.minor) == 0)
    throw std::runtime_error(
        "CGimbal_2_18::Downgrade() - External converter of earlier version failed to convert "
        "file");
}

KO_REGISTER_STEP(CGimbal_2_18, 0);
