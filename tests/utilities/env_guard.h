// Sets or unsets an environment variable for one test and restores it
// afterwards.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

namespace ko_test {

class EnvGuard {
 public:
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Unsets the variable for the test.
  EnvGuard(const char* name, std::nullptr_t) : EnvGuard(name, std::string()) {
    ::unsetenv(name);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace ko_test
