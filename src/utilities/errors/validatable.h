// Base of objects whose construction may fail: they carry an error code
// instead of throwing, and callers ask IsValid before using them.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

class KO_UTIL_API WUValidatable {
 public:
  WUValidatable(int32_t error = 0) : error_(error) {}
  WUValidatable(const WUValidatable& other) = default;
  WUValidatable& operator=(const WUValidatable& other) = default;
  virtual ~WUValidatable();

  // Sound when the subclass's own test holds and the code is 0.
  bool IsValid() const;
  bool IsValid(int32_t& error) const;
  explicit operator bool() const { return IsValid(); }

  int32_t GetError() const { return error_; }
  // Changeable on const objects: a failed query records its code.
  void SetError(int32_t error) const { error_ = error; }
  const char* ErrorName() const;

 protected:
  virtual bool IsValidSelf() const;

 private:
  mutable int32_t error_;
};

}  // namespace KO_UTIL_NS
