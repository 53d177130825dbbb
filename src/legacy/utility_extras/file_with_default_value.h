// One text value kept in a file: read at construction (the default when the
// file is missing or unreadable), written back at destruction only when it
// changed, byte for byte, with no line end added.
#pragma once

#include <string>

#include "utilities/fm/path.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace FM {

class KO_UTIL_API WCStFileWithDefaultValue {
 public:
  WCStFileWithDefaultValue(const WCStPath& path, const char* default_value);
  ~WCStFileWithDefaultValue();
  WCStFileWithDefaultValue(const WCStFileWithDefaultValue&) = delete;
  WCStFileWithDefaultValue& operator=(const WCStFileWithDefaultValue&) = delete;

  const std::string& GetValue() const;
  void SetValue(const char* text);

 private:
  std::string saved_;
  std::string value_;
  WCStPath path_;
};

}  // namespace FM
}  // namespace KO_UTIL_NS
