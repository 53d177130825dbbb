// What the path, folder and file code shares inside the library.
#pragma once

#include <string>
#include <vector>

#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"
#include "utilities/fm/path_ref.h"

namespace KO_UTIL_NS {

struct WTPathType {
  std::string text;  // absolute, lexically normal, "/" separators
};

namespace FM {
namespace detail {

// The failure kinds of the path library as catalogue codes (0 stays 0).
int32_t PathErrorCode(int error_number);
// Components as the path iterates them: "/" for the root, then the names.
std::vector<std::string> Components(const std::string& text);
// Lexical normal form of a text; relative texts stay relative.
std::string LexicallyNormal(const std::string& text);
// The text of a reference, empty for null.
inline const std::string& Text(const WTPathType* ref) {
  static const std::string empty;
  return ref ? ref->text : empty;
}

// A path object refused because its text was too long (-1024) reports that
// from every operation, rather than the code for a missing reference; 0 for
// any other path.
inline int32_t TooLongCode(const WCStPath& path) {
  return !path.GetPathRef() && path.GetError() == eFMPathTooLong ? eFMPathTooLong : 0;
}

}  // namespace detail
}  // namespace FM
}  // namespace KO_UTIL_NS
