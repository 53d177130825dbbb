// Storage of a command line to run: a program path, a 64-bit value and the
// arguments' text. This library defines only its copying and destruction;
// the classes that run it build it through the protected constructor.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace Utils {

class KO_UTIL_API WCRunCommandLine {
 public:
  // Field by field, each text cut at its capacity.
  WCRunCommandLine(const WCRunCommandLine& other);
  WCRunCommandLine& operator=(const WCRunCommandLine& other);
  virtual ~WCRunCommandLine();

 protected:
  WCRunCommandLine();

  WCFixedString<1023> program_;
  uint64_t value_;
  WCFixedString<100000> arguments_;
};

}  // namespace Utils
}  // namespace KO_UTIL_NS
