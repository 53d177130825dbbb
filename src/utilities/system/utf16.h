// UTF-8 text to UTF-16 code units (surrogate pairs beyond the basic plane),
// one unit per wchar_t whatever the width of wchar_t here.
#pragma once

#include <cstdint>
#include <string>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace Utils {

// -1, with out unchanged, for a null or empty text or one that is not valid
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
KO_UTIL_API int32_t UTF8ToUTF16(const char* text, std::wstring& out);

}  // namespace Utils
}  // namespace KO_UTIL_NS
