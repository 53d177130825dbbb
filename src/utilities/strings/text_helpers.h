// Conversions between text and numbers, text checks and clean-up, display
// name shortening, four-character code stepping, and fixed strings in
// streams and comparisons. Results that report success are catalogue codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {

// ---- Whole numbers from text: 0, -12, -13, -14 (unsigned only) or -19 ----
KO_UTIL_API int32_t WUAtoi(const char* text, signed char& out);
KO_UTIL_API int32_t WUAtoi(const char* text, short& out);
KO_UTIL_API int32_t WUAtoi(const char* text, int& out);
KO_UTIL_API int32_t WUAtoi(const char* text, int64_t& out);
KO_UTIL_API int32_t WUAtou(const char* text, unsigned char& out);
KO_UTIL_API int32_t WUAtou(const char* text, unsigned short& out);
KO_UTIL_API int32_t WUAtou(const char* text, unsigned int& out);
KO_UTIL_API int32_t WUAtou(const char* text, uint64_t& out);
// The int value without error report; wraps silently.
KO_UTIL_API int WUAtol(const char* text);

// ---- Floating point from text ----
KO_UTIL_API double WUAtof_Obsolete(const char* text);
// strtod in the C locale; 0 when the text is no number or out of range.
KO_UTIL_API double WUStod(const std::string& text);

// ---- Numbers to text (digits 0-9 then A-Z; bases 2 to 36) ----
KO_UTIL_API std::string& WUUtoa(uint32_t value, std::string& out, int base);
KO_UTIL_API WCFixedStringBase& WUUtoa(uint32_t value, WCFixedStringBase& out, int base);
KO_UTIL_API std::string& WULtoa(int value, std::string& out, int base);
KO_UTIL_API WCFixedStringBase& WULtoa(int value, WCFixedStringBase& out, int base);

// ---- Texts ----
KO_UTIL_API void WUSafeStrcpy(char* destination, const char* source, size_t size);
// 0 when every character is printable ASCII, else -13557.
KO_UTIL_API int32_t WUIsAcceptableCharacters(const char* text);
KO_UTIL_API void stringRemoveNonAlphaNum(char* text);
KO_UTIL_API bool IsValidGUID(const std::string& text);
KO_UTIL_API bool IsValidKorvoURL(const std::string& text);

// ---- Display names (in place; widths count characters) ----
KO_UTIL_API void FormatShortName(size_t width, std::string& name);
KO_UTIL_API void FormatFixedName(size_t width, std::string& name);
KO_UTIL_API void FormatLongName(size_t width, std::string& name);
KO_UTIL_API int32_t StrShortenWithMdlDots(size_t maximum, std::string& name, size_t minimum);

// ---- Four-character codes (most significant byte first) ----
KO_UTIL_API uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int steps);
KO_UTIL_API uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int index, int steps);

class KO_UTIL_API WCFourCC {
 public:
  explicit WCFourCC(uint32_t code = 0) : code_(code) {}
  uint32_t GetCode() const { return code_; }

 private:
  uint32_t code_;
};

class KO_UTIL_API PDoubleWithPrecision {
 public:
  PDoubleWithPrecision(double value, int32_t precision) : value_(value), precision_(precision) {}
  WCFixedStringBase& operator()(WCFixedStringBase& out) const;

 private:
  double value_;
  int32_t precision_;
};

class KO_UTIL_API PCurrentDateAndTime {
 public:
  WCFixedStringBase& operator()(WCFixedStringBase& out) const;
};

// ---- Fixed strings in streams and comparisons ----
KO_UTIL_API std::ostream& operator<<(std::ostream& out, const WCFixedStringBase& text);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::stringstream& in);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::ostringstream& in);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::string& text);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const PDoubleWithPrecision& v);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const PCurrentDateAndTime& v);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const WCFourCC& code);
KO_UTIL_API WCFixedStringBase& operator<<(WCFixedStringBase& out, const void* pointer);
KO_UTIL_API bool operator==(const WCFixedStringBase& a, const std::string& b);
KO_UTIL_API bool operator!=(const WCFixedStringBase& a, const std::string& b);
KO_UTIL_API bool operator<(std::string_view a, const WCFixedStringBase& b);
KO_UTIL_API bool operator<(const WCFixedStringBase& a, const WCFixedStringBase& b);
KO_UTIL_API bool operator<(const WCFixedStringBase& a, std::string_view b);

}  // namespace KO_UTIL_NS
