// Character strings whose storage lives inside the object. No operation
// fails: every write stops silently at the capacity and the text always
// stays NUL-terminated. WCFixedStringBase does the work over storage it does
// not own; WCFixedString<N> supplies N+1 characters of storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

class KO_UTIL_API WCFixedStringBase {
 public:
  static constexpr uint64_t npos = ~uint64_t(0);

  // The caller provides at least capacity + 1 characters and keeps them alive.
  WCFixedStringBase(char* buffer, uint64_t capacity);
  WCFixedStringBase(const WCFixedStringBase&) = delete;
  ~WCFixedStringBase() {}

  // ---- Assignment (empties first) ----
  WCFixedStringBase& operator=(const char* text);
  WCFixedStringBase& operator=(char c);
  WCFixedStringBase& operator=(const WCFixedStringBase& other);
  void assign(const char* text);
  void assign(const char* first, const char* last);
  void assign(const char* text, size_t count);

  // ---- Appending ----
  void append(const char* text);
  void append(const char* first, const char* last);
  void append(const char* text, size_t count);
  void append(char c, size_t count);
  WCFixedStringBase& operator<<(const char* text);
  WCFixedStringBase& operator<<(const WCFixedStringBase& other);
  WCFixedStringBase& operator<<(char c);

  // ---- Numbers out (C locale whatever the host set) ----
  WCFixedStringBase& operator<<(short value);
  WCFixedStringBase& operator<<(int value);
  WCFixedStringBase& operator<<(long value);
  WCFixedStringBase& operator<<(long long value);
  WCFixedStringBase& operator<<(unsigned short value);
  WCFixedStringBase& operator<<(unsigned int value);
  WCFixedStringBase& operator<<(unsigned long value);
  WCFixedStringBase& operator<<(unsigned long long value);
  WCFixedStringBase& operator<<(bool value);
  WCFixedStringBase& operator<<(float value);
  WCFixedStringBase& operator<<(double value);
  void append_uint(uint64_t value, int base);
  void append_double_with_precision(double value, int precision, bool trim);
  void append_hex_binary(const void* bytes, size_t count);
  void append_random_chars(size_t count);

  // ---- Numbers in (as the C library's conversions, in the C locale) ----
  WCFixedStringBase& operator>>(int& out);
  WCFixedStringBase& operator>>(long& out);
  WCFixedStringBase& operator>>(long long& out);
  WCFixedStringBase& operator>>(unsigned int& out);
  WCFixedStringBase& operator>>(unsigned long& out);
  WCFixedStringBase& operator>>(unsigned long long& out);
  WCFixedStringBase& operator>>(float& out);
  WCFixedStringBase& operator>>(double& out);
  WCFixedStringBase& operator>>(bool& out);

  // ---- Queries ----
  size_t length() const { return static_cast<size_t>(end_ - begin_); }
  size_t size() const { return length(); }
  size_t capacity() const { return static_cast<size_t>(capacity_); }
  size_t max_size() const { return static_cast<size_t>(capacity_); }
  bool empty() const { return end_ == begin_; }
  explicit operator bool() const { return end_ != begin_; }
  const char* c_str() const { return begin_; }
  const char* data() const { return begin_; }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  char* peek() { return begin_; }
  char& operator[](size_t i) { return begin_[i < capacity_ ? i : capacity_]; }
  char operator[](size_t i) const { return begin_[i < capacity_ ? i : capacity_]; }
  void copy_to_buffer(size_t size, char* destination) const;

  // ---- Searching (npos on a miss) ----
  uint64_t find(char c) const;
  uint64_t find(const char* text, uint64_t start = 0) const;
  uint64_t find_case_insensitive(const char* text, uint64_t start = 0) const;
  uint64_t rfind(char c) const;
  uint64_t rfind(const char* text) const;
  uint64_t find_first_of(const char* set, uint64_t start = 0) const;
  uint64_t find_first_not_of(const char* set, uint64_t start = 0) const;
  uint64_t find_last_of(const char* set, uint64_t start = 0) const;
  uint64_t find_last_not_of(const char* set, uint64_t start = 0) const;
  bool begins_with(const char* text) const;
  bool ends_with(const char* text) const;

  // ---- Comparing ----
  int compare(const WCFixedStringBase& other) const;
  int compare(const char* text) const;
  int case_insensitive_compare(const WCFixedStringBase& other) const;
  int case_insensitive_compare(const char* text) const;

  // ---- Editing ----
  WCFixedStringBase& clear();
  void erase(int64_t position, size_t count);
  void erase_all_of(const char* set);
  void erase_all_not_of(const char* set);
  void insert(char c, int64_t position);
  size_t replace(char from, char to);
  size_t replace(const char* set, char to);
  size_t replace(char from, const char* text);
  size_t resize(size_t n);
  void reposition_end();
  void reverse();
  static void reverse(char* first, char* last);
  void to_lower();
  void to_upper();

 private:
  void put(char c);  // the bounded write of one character, without the NUL
  void terminate() { *end_ = '\0'; }

  char* begin_;
  uint64_t capacity_;
  char* end_;
};

template <size_t N>
class KO_UTIL_API WCFixedString : public WCFixedStringBase {
 public:
  WCFixedString() : WCFixedStringBase(storage_, N) { zero(); }
  // Copy with suffix: the other's text, then the suffix when not null.
  WCFixedString(const WCFixedString& other, const char* suffix = nullptr)
      : WCFixedStringBase(storage_, N) {
    zero();
    append(other.c_str());
    append(suffix);
  }
  // Two texts: first, then second; null contributes nothing.
  WCFixedString(const char* first, const char* second = nullptr)
      : WCFixedStringBase(storage_, N) {
    zero();
    append(first);
    append(second);
  }
  // At most count characters of text, stopping early at a NUL.
  WCFixedString(const char* text, size_t count) : WCFixedStringBase(storage_, N) {
    zero();
    append(text, count);
  }
  WCFixedString& operator=(const WCFixedString& other) {
    WCFixedStringBase::operator=(other);
    return *this;
  }
  using WCFixedStringBase::operator=;

 private:
  void zero() {
    for (size_t i = 0; i <= N; ++i) storage_[i] = '\0';
  }
  char storage_[N + 1];
};

}  // namespace KO_UTIL_NS

namespace KO_UTIL_NS {

// A name and a value held in fixed strings (XML attributes among others).
template <size_t NameN, size_t ValueN>
struct KO_UTIL_API WCFixedStringPair {
  WCFixedString<NameN> name;
  WCFixedString<ValueN> value;
};

}  // namespace KO_UTIL_NS
