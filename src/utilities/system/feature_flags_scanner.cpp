/*
 * Defines copying, moving and destruction of the scanner record, field by field. The default
 * constructor clears both flags and leaves path_ as the path type's default.
 */
#include "utilities/system/feature_flags_scanner.h"

#include <utility>

namespace KO_UTIL_NS {

WCFeatureFlagsScanner::WCFeatureFlagsScanner() : first_flag_(false), second_flag_(false) {}

WCFeatureFlagsScanner::WCFeatureFlagsScanner(const WCFeatureFlagsScanner& other)
    : path_(other.path_), first_flag_(other.first_flag_), second_flag_(other.second_flag_) {}

// Only the path is moved. The flags are plain values and are copied, so the source keeps them.
WCFeatureFlagsScanner::WCFeatureFlagsScanner(WCFeatureFlagsScanner&& other) noexcept
    : path_(std::move(other.path_)),
      first_flag_(other.first_flag_),
      second_flag_(other.second_flag_) {}

// No move assignment is declared, so assignment from a temporary also lands here and copies the
// path.
WCFeatureFlagsScanner& WCFeatureFlagsScanner::operator=(const WCFeatureFlagsScanner& other) {
  path_ = other.path_;
  first_flag_ = other.first_flag_;
  second_flag_ = other.second_flag_;
  return *this;
}

WCFeatureFlagsScanner::~WCFeatureFlagsScanner() {}

}  // namespace KO_UTIL_NS
