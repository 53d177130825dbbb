/*
 * Converts through Boost.Locale's UTF converter into char16_t units, then copies each unit into
 * one wchar_t of out.
 */
#include "utilities/system/utf16.h"

#include <boost/locale/encoding_utf.hpp>
#include <cstring>

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

int32_t UTF8ToUTF16(const char* text, std::wstring& out) {
  if (!text || !*text) return eGenericErr;
  try {
    // The stop policy makes invalid input throw, and the catch returns -1 before out is assigned.
    const std::u16string units = boost::locale::conv::utf_to_utf<char16_t>(
        text, text + std::strlen(text), boost::locale::conv::stop);
    out.assign(units.begin(), units.end());
    return eNoErr;
  } catch (const std::exception&) {
    return eGenericErr;
  }
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
