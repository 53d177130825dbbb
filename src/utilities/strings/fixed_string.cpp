/*
 * Implements the bounded string over a caller-owned buffer. begin_ holds the text, end_ marks its
 * NUL, and capacity_ is the farthest index end_ may reach, so the buffer needs capacity_ + 1
 * characters. Character writes go through put, which drops anything past the capacity and writes
 * no NUL; writers that move end_ then restore the NUL there. Numbers are written with append_uint
 * or c_locale::Format and read with the C library conversions. Searches return npos on a miss, and
 * edits shift bytes in place with memmove.
 */
#include "utilities/strings/fixed_string.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "utilities/strings/c_locale.h"

namespace KO_UTIL_NS {

namespace {
// A null set is treated as empty, so find_first_of then finds nothing and find_first_not_of
// matches the first character. The NUL is never a member, because the loop stops at the set's
// terminator.
bool InSet(const char* set, char c) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}
}  // namespace

// Starts empty with end_ at the buffer start; this NUL is what makes c_str valid before any write.
WCFixedStringBase::WCFixedStringBase(char* buffer, uint64_t capacity)
    : begin_(buffer), capacity_(capacity), end_(buffer) {
  *begin_ = '\0';
}

// end_ never passes begin_ + capacity_, so terminate's write at *end_ always lands inside the
// capacity + 1 characters.
void WCFixedStringBase::put(char c) {
  if (end_ < begin_ + capacity_) *end_++ = c;
}

// ---- Assignment ----

WCFixedStringBase& WCFixedStringBase::operator=(const char* text) {
  assign(text);
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator=(char c) {
  clear();
  put(c);
  terminate();
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator=(const WCFixedStringBase& other) {
  // The guard matters: assign clears first, so assigning a string to itself would erase the source
  // before reading it.
  if (this != &other) assign(other.c_str());
  return *this;
}

void WCFixedStringBase::assign(const char* text) {
  clear();
  append(text);
}

void WCFixedStringBase::assign(const char* first, const char* last) {
  clear();
  append(first, last);
}

void WCFixedStringBase::assign(const char* text, size_t count) {
  clear();
  append(text, count);
}

// ---- Appending ----

void WCFixedStringBase::append(const char* text) {
  if (!text) return;
  for (; *text && end_ < begin_ + capacity_; ++text) *end_++ = *text;
  terminate();
}

void WCFixedStringBase::append(const char* first, const char* last) {
  if (!first || !last) return;
  for (; first < last && *first; ++first) put(*first);
  terminate();
}

void WCFixedStringBase::append(const char* text, size_t count) {
  if (!text) return;
  for (size_t i = 0; i < count && text[i]; ++i) put(text[i]);
  terminate();
}

void WCFixedStringBase::append(char c, size_t count) {
  for (size_t i = 0; i < count && end_ < begin_ + capacity_; ++i) put(c);
  terminate();
}

WCFixedStringBase& WCFixedStringBase::operator<<(const char* text) {
  append(text);
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator<<(const WCFixedStringBase& other) {
  if (this == &other) {
    // Appending to itself: the source grows while it is read.
    const size_t n = length();
    for (size_t i = 0; i < n; ++i) put(begin_[i]);
    terminate();
  } else {
    append(other.c_str());
  }
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator<<(char c) {
  put(c);
  terminate();
  return *this;
}

// ---- Numbers out ----

namespace {
template <typename Signed>
void AppendSigned(WCFixedStringBase& s, Signed value) {
  // The magnitude is negated in uint64_t, which avoids overflowing -value. For INT_MIN the cast
  // gives 2^64 - 2^31, and 0 minus that is 2^31, printed as 2147483648 after the '-'.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    s << '-';
    magnitude = 0 - magnitude;
  }
  s.append_uint(magnitude, 10);
}
}  // namespace

WCFixedStringBase& WCFixedStringBase::operator<<(short v) { AppendSigned(*this, v); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(int v) { AppendSigned(*this, v); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(long v) { AppendSigned(*this, v); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(long long v) { AppendSigned(*this, v); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(unsigned short v) { append_uint(v, 10); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(unsigned int v) { append_uint(v, 10); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(unsigned long v) { append_uint(v, 10); return *this; }
WCFixedStringBase& WCFixedStringBase::operator<<(unsigned long long v) { append_uint(v, 10); return *this; }

WCFixedStringBase& WCFixedStringBase::operator<<(bool value) {
  append(value ? "true" : "false");
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator<<(float value) {
  // Fixed notation with five decimals and no trimming, so 1.5f appends "1.50000"; the double
  // overload below uses ten decimals.
  append_double_with_precision(value, 5, false);
  return *this;
}

WCFixedStringBase& WCFixedStringBase::operator<<(double value) {
  append_double_with_precision(value, 10, false);
  return *this;
}

// Bases above 10 use capital letters, so 255 in base 16 gives "FF". With room for only two more
// characters, 1234 puts '4' and '3', drops '2' and '1', and the reverse leaves "34".
void WCFixedStringBase::append_uint(uint64_t value, int base) {
  if (base < 2 || base > 36) return;  // no caller passes another base
  char* first = end_;
  do {
    const int digit = static_cast<int>(value % static_cast<uint64_t>(base));
    value /= static_cast<uint64_t>(base);
    put(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
  } while (value != 0);
  terminate();
  // Digits came least significant first; those dropped at the capacity are
  // the most significant ones.
  reverse(first, end_);
}

// A precision of -1 gives up to 20 significant digits with %g; any other value gives that many
// decimals with %f. Trimming drops trailing zeros and then a bare point, so with precision 5 and
// trim, 2.5 goes from "2.50000" to "2.5", and 3.0 becomes "3".
void WCFixedStringBase::append_double_with_precision(double value, int precision, bool trim) {
  char buffer[32];
  int n;
  if (precision == -1) {
    n = c_locale::Format(buffer, sizeof buffer, "%.20g", value);
  } else {
    n = c_locale::Format(buffer, sizeof buffer, "%.*f", precision, value);
    size_t len = std::strlen(buffer);
    // n == len holds only when Format did not cut the text at 31 characters, so a cut number is
    // never trimmed. The '.' test keeps a whole number printed with precision 0, such as "100",
    // intact.
    if (trim && n >= 0 && static_cast<size_t>(n) == len && len > 1 &&
        std::strchr(buffer, '.')) {
      while (len > 0 && buffer[len - 1] == '0') --len;
      if (len > 0 && buffer[len - 1] == '.') --len;
      buffer[len] = '\0';
    }
  }
  append(buffer);
}

// Bytes are written from the last to the first, each as two capital hex digits with the high
// nibble first, so {0x12, 0x34} appends "3412".
void WCFixedStringBase::append_hex_binary(const void* bytes, size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  if (!p) return;
  for (size_t i = count; i > 0; --i) {
    put(kHex[p[i - 1] >> 4]);
    put(kHex[p[i - 1] & 0x0F]);
  }
  terminate();
}

void WCFixedStringBase::append_random_chars(size_t count) {
  static const char kChars[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Draws from the 62 digits and letters with std::rand, so the sequence follows the C library's
  // shared generator and its srand seed.
  for (size_t i = 0; i < count; ++i) put(kChars[std::rand() % 62]);
  terminate();
}

// ---- Numbers in ----

// The 32-bit parses give what strtol and strtoul give where long has 32
// bits: a value past the range is held at its limit.
WCFixedStringBase& WCFixedStringBase::operator>>(int& out) {
  // The value is parsed wide and then clamped, so "3000000000" gives INT_MAX. Leading whitespace
  // is skipped, text after the digits is ignored, and text with no digits gives 0.
  const long long value = std::strtoll(begin_, nullptr, 10);
  out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(long& out) {
  out = std::strtol(begin_, nullptr, 10);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(long long& out) {
  out = std::strtoll(begin_, nullptr, 10);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(unsigned int& out) {
  // strtoul negates a "-" value's magnitude in its own width: in range it
  // wraps, past the range it is UINT_MAX whatever the sign.
  const char* start = begin_;
  while (std::isspace(static_cast<unsigned char>(*start))) ++start;
  char* stop = nullptr;
  const int saved_errno = errno;
  errno = 0;
  const unsigned long long value = std::strtoull(start, &stop, 10);
  const bool overflow = errno == ERANGE;
  errno = saved_errno;
  // A "-" counts only when strtoull consumed digits after it; a lone "-" parses nothing and gives
  // 0. For "-1", strtoull returns 2^64 - 1, the magnitude is 1, and out becomes 0U - 1, which is
  // UINT_MAX. For "-4294967296" the magnitude is 2^32, so out is held at UINT_MAX.
  const bool negative = *start == '-' && stop != start;
  const unsigned long long magnitude = negative ? 0ULL - value : value;
  if (overflow || magnitude > UINT_MAX)
    out = UINT_MAX;
  else
    out = negative ? 0U - static_cast<unsigned int>(magnitude) : static_cast<unsigned int>(magnitude);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(unsigned long& out) {
  out = std::strtoul(begin_, nullptr, 10);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(unsigned long long& out) {
  out = std::strtoull(begin_, nullptr, 10);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(float& out) {
  out = c_locale::ToFloat(begin_, nullptr);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(double& out) {
  out = c_locale::ToDouble(begin_, nullptr);
  return *this;
}
WCFixedStringBase& WCFixedStringBase::operator>>(bool& out) {
  // The whole text must match, ignoring case. Anything else, such as " true" with a leading space,
  // leaves out unchanged.
  if (!strcasecmp(begin_, "yes") || !strcasecmp(begin_, "true") || !strcasecmp(begin_, "1"))
    out = true;
  else if (!strcasecmp(begin_, "no") || !strcasecmp(begin_, "false") ||
           !strcasecmp(begin_, "0"))
    out = false;
  return *this;
}

// ---- Queries ----

void WCFixedStringBase::copy_to_buffer(size_t size, char* destination) const {
  // Copies at most size - 1 characters and always terminates; a zero size or a null destination
  // writes nothing.
  if (size == 0 || !destination) return;
  size_t n = length() < size - 1 ? length() : size - 1;
  std::memcpy(destination, begin_, n);
  destination[n] = '\0';
}

// ---- Searching ----

uint64_t WCFixedStringBase::find(char c) const {
  for (const char* p = begin_; p < end_; ++p)
    if (*p == c) return static_cast<uint64_t>(p - begin_);
  return npos;
}

// An empty needle gives npos, and so does a start at or past the end.
uint64_t WCFixedStringBase::find(const char* text, uint64_t start) const {
  if (!text) return npos;
  const size_t tlen = std::strlen(text), len = length();
  if (tlen == 0 || tlen > len || start >= len) return npos;
  for (uint64_t p = start; p + tlen <= len; ++p)
    if (std::memcmp(begin_ + p, text, tlen) == 0) return p;
  return npos;
}

uint64_t WCFixedStringBase::find_case_insensitive(const char* text, uint64_t start) const {
  if (!text) return npos;
  const size_t tlen = std::strlen(text), len = length();
  if (tlen == 0 || tlen > len || start >= len || len - start < tlen) return npos;
  for (uint64_t p = start; p + tlen <= len; ++p) {
    size_t i = 0;
    while (i < tlen && std::tolower(static_cast<unsigned char>(begin_[p + i])) ==
                           std::tolower(static_cast<unsigned char>(text[i])))
      ++i;
    if (i == tlen) return p;
  }
  return npos;
}

uint64_t WCFixedStringBase::rfind(char c) const {
  for (const char* p = end_; p > begin_; --p)
    if (p[-1] == c) return static_cast<uint64_t>(p - 1 - begin_);
  return npos;
}

uint64_t WCFixedStringBase::rfind(const char* text) const {
  if (!text) return npos;
  const size_t tlen = std::strlen(text), len = length();
  if (tlen == 0 || tlen > len) return npos;
  // p is one past the candidate position so the unsigned count can stop at 0: length 5 with a
  // two-character needle tries positions 3, 2, 1 and 0.
  for (uint64_t p = len - tlen + 1; p > 0; --p)
    if (std::memcmp(begin_ + p - 1, text, tlen) == 0) return p - 1;
  return npos;
}

uint64_t WCFixedStringBase::find_first_of(const char* set, uint64_t start) const {
  for (uint64_t i = start; i < length(); ++i)
    if (InSet(set, begin_[i])) return i;
  return npos;
}

uint64_t WCFixedStringBase::find_first_not_of(const char* set, uint64_t start) const {
  for (uint64_t i = start; i < length(); ++i)
    if (!InSet(set, begin_[i])) return i;
  return npos;
}

// start is a lower bound here: positions from the end down to start, inclusive, are examined.
uint64_t WCFixedStringBase::find_last_of(const char* set, uint64_t start) const {
  for (uint64_t i = length(); i > start; --i)
    if (InSet(set, begin_[i - 1])) return i - 1;
  return npos;
}

uint64_t WCFixedStringBase::find_last_not_of(const char* set, uint64_t start) const {
  for (uint64_t i = length(); i > start; --i)
    if (!InSet(set, begin_[i - 1])) return i - 1;
  return npos;
}

// An empty or null prefix matches. find returns the earliest match, so a prefix present at 0 is
// the one returned.
bool WCFixedStringBase::begins_with(const char* text) const {
  if (!text || !*text) return true;
  return find(text, 0) == 0;
}

bool WCFixedStringBase::ends_with(const char* text) const {
  if (!text || !*text) return true;
  const uint64_t p = rfind(text);
  if (p == npos) return false;
  return p + std::strlen(text) == length();
}

// ---- Comparing ----

int WCFixedStringBase::compare(const WCFixedStringBase& other) const {
  return compare(other.c_str());
}

// Bytes compare as unsigned, as strcmp does. This string compares greater than a null text, even
// when it is empty.
int WCFixedStringBase::compare(const char* text) const {
  if (!text) return 1;
  const unsigned char* a = reinterpret_cast<const unsigned char*>(begin_);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int WCFixedStringBase::case_insensitive_compare(const WCFixedStringBase& other) const {
  return strcasecmp(begin_, other.c_str());
}

int WCFixedStringBase::case_insensitive_compare(const char* text) const {
  if (!text) return 1;
  return strcasecmp(begin_, text);
}

// ---- Editing ----

WCFixedStringBase& WCFixedStringBase::clear() {
  end_ = begin_;
  terminate();
  return *this;
}

// A negative position counts from the end, so -1 on "abc" erases "c". A position still negative
// after that wraps to a huge value in the cast and is ignored. count is cut to the characters
// left.
void WCFixedStringBase::erase(int64_t position, size_t count) {
  const uint64_t len = length();
  if (position < 0) position += static_cast<int64_t>(len);
  const uint64_t pos = static_cast<uint64_t>(position);
  if (pos >= len || count == 0) return;
  const uint64_t n = count < len - pos ? count : len - pos;
  std::memmove(begin_ + pos, begin_ + pos + n, len - pos - n);
  end_ -= n;
  terminate();
}

// After an erase the next character moves into position i, so the search resumes at i rather than
// i + 1.
void WCFixedStringBase::erase_all_of(const char* set) {
  uint64_t i = 0;
  while ((i = find_first_of(set, i)) != npos) erase(static_cast<int64_t>(i), 1);
}

void WCFixedStringBase::erase_all_not_of(const char* set) {
  uint64_t i = 0;
  while ((i = find_first_not_of(set, i)) != npos) erase(static_cast<int64_t>(i), 1);
}

// A full string takes nothing. Negative positions count from the end: -1 on "abc" inserts before
// "c", and a position equal to the length appends.
void WCFixedStringBase::insert(char c, int64_t position) {
  const uint64_t len = length();
  if (len >= capacity_) return;
  if (position < 0) {
    position += static_cast<int64_t>(len);
    if (position < 0) return;
  }
  const uint64_t pos = static_cast<uint64_t>(position);
  if (pos > len) return;
  std::memmove(begin_ + pos + 1, begin_ + pos, len - pos);
  begin_[pos] = c;
  ++end_;
  terminate();
}

size_t WCFixedStringBase::replace(char from, char to) {
  size_t n = 0;
  for (char* p = begin_; p < end_; ++p)
    if (*p == from) {
      *p = to;
      ++n;
    }
  return n;
}

size_t WCFixedStringBase::replace(const char* set, char to) {
  size_t n = 0;
  for (char* p = begin_; p < end_; ++p)
    if (InSet(set, *p)) {
      *p = to;
      ++n;
    }
  return n;
}

// Rebuilds the text from a heap copy, because the output can grow past the part still to be read.
// If the allocation fails, the string is left as it was and 0 is returned. A null text deletes
// each from. The result counts every from found, even one whose replacement no longer fit.
size_t WCFixedStringBase::replace(char from, const char* text) {
  const size_t len = length();
  char* copy = static_cast<char*>(std::malloc(capacity_ + 1));
  if (!copy) return 0;
  std::memcpy(copy, begin_, len);
  clear();
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    if (copy[i] == from) {
      ++n;
      if (text)
        for (const char* t = text; *t; ++t) put(*t);
    } else {
      put(copy[i]);
    }
  }
  terminate();
  std::free(copy);
  return n;
}

size_t WCFixedStringBase::resize(size_t n) {
  // Only end_ moves: growing keeps whatever characters the buffer already holds between the old
  // and the new end, and n is cut to the capacity.
  end_ = begin_ + (n < capacity_ ? n : capacity_);
  terminate();
  return length();
}

// For text written through peek: end_ moves to the first NUL among the first capacity_ characters,
// and stays where it was when there is none.
void WCFixedStringBase::reposition_end() {
  for (uint64_t i = 0; i < capacity_; ++i)
    if (begin_[i] == '\0') {
      end_ = begin_ + i;
      return;
    }
}

void WCFixedStringBase::reverse() { reverse(begin_, end_); }

void WCFixedStringBase::reverse(char* first, char* last) {
  while (first && last && first < last) {
    --last;
    char t = *first;
    *first++ = *last;
    *last = t;
  }
}

void WCFixedStringBase::to_lower() {
  for (char* p = begin_; p < end_; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

void WCFixedStringBase::to_upper() {
  for (char* p = begin_; p < end_; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

}  // namespace KO_UTIL_NS
