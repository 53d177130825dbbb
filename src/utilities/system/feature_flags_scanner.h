// Storage of a feature-flags scanner: a path and two flags. This library
// defines only how the record is copied, moved and destroyed; the classes
// that give it meaning build it through the protected constructor.
#pragma once

#include "utilities/fm/path.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

class KO_UTIL_API WCFeatureFlagsScanner {
 public:
  WCFeatureFlagsScanner(const WCFeatureFlagsScanner& other);
  WCFeatureFlagsScanner(WCFeatureFlagsScanner&& other) noexcept;
  WCFeatureFlagsScanner& operator=(const WCFeatureFlagsScanner& other);
  ~WCFeatureFlagsScanner();

 protected:
  WCFeatureFlagsScanner();

  FM::WCStPath path_;
  bool first_flag_;
  bool second_flag_;
};

}  // namespace KO_UTIL_NS
