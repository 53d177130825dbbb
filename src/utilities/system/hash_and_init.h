// A stable hash of short texts, and the library's initialisation flags.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace Utils {

// 64-bit FNV-1a of the text's bytes, of which the low 32 bits are taken as
// a signed number and widened: the values the library has always given,
// whatever the standard library's own string hash is.
KO_UTIL_API void GetHashFromString(const WCFixedString<127>& text, int64_t& hash);

// Stores the flags for GetInitFlags; nothing else reads them. 0.
KO_UTIL_API int32_t Init(uint64_t flags);
KO_UTIL_API uint64_t GetInitFlags();

}  // namespace Utils
}  // namespace KO_UTIL_NS
