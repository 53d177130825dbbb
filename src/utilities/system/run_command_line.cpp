/*
 * Copies and destroys a command-line record field by field. Texts are copied into fixed
 * capacities, and the default constructor zeroes only value_.
 */
#include "utilities/system/run_command_line.h"

namespace KO_UTIL_NS {
namespace Utils {

WCRunCommandLine::WCRunCommandLine() : value_(0) {}

WCRunCommandLine::WCRunCommandLine(const WCRunCommandLine& other)
    : program_(other.program_), value_(other.value_), arguments_(other.arguments_) {}

// A self-assignment copies each field onto itself and leaves the record unchanged.
WCRunCommandLine& WCRunCommandLine::operator=(const WCRunCommandLine& other) {
  program_ = other.program_;
  value_ = other.value_;
  arguments_ = other.arguments_;
  return *this;
}

WCRunCommandLine::~WCRunCommandLine() {}

}  // namespace Utils
}  // namespace KO_UTIL_NS
