/*
 * Keeps each WSDBError's message in a heap buffer of its own. Text constructors and copies make a
 * NUL-terminated copy, moves hand the pointer over and null the source, and the destructor frees
 * it.
 */
#include "rack_session/db/db_types.h"

#include <cstring>
#include <utility>

namespace tc_session {

namespace {
char* copy_text(const char* text, size_t length) {
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}
}  // namespace

WSDBError::WSDBError(int32_t c, const std::string& text)
    : code(c), message(copy_text(text.data(), text.size())) {}

WSDBError::WSDBError(const WSDBError& other)
    : code(other.code),
      message(other.message ? copy_text(other.message, std::strlen(other.message)) : nullptr) {}

WSDBError::WSDBError(WSDBError&& other) noexcept : code(other.code), message(other.message) {
  other.message = nullptr;
}

// The parameter is taken by value and swapped, so the old message is freed with the parameter.
WSDBError& WSDBError::operator=(WSDBError other) noexcept {
  std::swap(code, other.code);
  std::swap(message, other.message);
  return *this;
}

WSDBError::~WSDBError() { delete[] message; }

}  // namespace tc_session
