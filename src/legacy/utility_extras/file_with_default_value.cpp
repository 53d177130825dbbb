/*
 * The constructor reads the file over the default; the destructor writes back only when the value
 * changed.
 */
#include "legacy/utility_extras/file_with_default_value.h"

#include "utilities/fm/file_objects.h"
#include "utilities/fm/files.h"

namespace KO_UTIL_NS {
namespace FM {

WCStFileWithDefaultValue::WCStFileWithDefaultValue(const WCStPath& path,
                                                   const char* default_value)
    : saved_(default_value ? default_value : ""), value_(saved_), path_(path, "") {
  if (!path_.IsFile()) return;
  WCStFileRead file(path_);
  std::string content;
  // A failed read keeps the default, and since value_ then equals saved_, the destructor leaves
  // the file unwritten.
  if (file.ReadToStdString(content) == 0) {
    value_ = content;
    saved_ = content;
  }
}

const std::string& WCStFileWithDefaultValue::GetValue() const { return value_; }

void WCStFileWithDefaultValue::SetValue(const char* text) { value_ = text ? text : ""; }

WCStFileWithDefaultValue::~WCStFileWithDefaultValue() {
  if (value_ == saved_) return;
  // Failures to write are silent: the file stays as it was.
  WCStFileCreate file(path_, eCreateAlways, eWritePerm, 420);
  if (file.IsValid()) file.WriteFromString(value_);
}

}  // namespace FM
}  // namespace KO_UTIL_NS
