/*
 * Validity needs the subclass test to pass and the stored code to be 0; ErrorName names that code.
 */
#include "utilities/errors/validatable.h"

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {

WUValidatable::~WUValidatable() = default;

bool WUValidatable::IsValidSelf() const { return true; }

bool WUValidatable::IsValid() const { return IsValidSelf() && error_ == 0; }

bool WUValidatable::IsValid(int32_t& error) const {
  // The code is copied first, whatever IsValid then answers.
  error = error_;
  return IsValid();
}

const char* WUValidatable::ErrorName() const { return WTErrName(error_); }

}  // namespace KO_UTIL_NS
