// Base64 with the standard alphabet and "=" padding. The encoder's line
// layout is part of data stored in sessions: a "\n" after the first group
// and after every group that starts at a multiple of 57 input bytes. The
// decoders drop every character outside the alphabet before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

namespace Utils {
class WCStMemObj;
}

class KO_UTIL_API WCBase64 {
 public:
  // Append to the text / the vector; neither is cleared first. Encode
  // returns 0, or -4009 and appends nothing for 4 GiB or more: the stored
  // format counts group offsets in 32 bits.
  static int32_t Encode(const unsigned char* data, size_t length, std::string& text);
  static int32_t Encode(const std::vector<unsigned char>& bytes, std::string& text);
  static void Decode(const unsigned char* text, size_t length, std::vector<unsigned char>& bytes);
  static void Decode(const std::string& text, std::vector<unsigned char>& bytes);

  // Replace a block's bytes by their text without line breaks, and back.
  static void EncodeInPlace(Utils::WCStMemObj& block);
  static void DecodeInPlace(Utils::WCStMemObj& block);

  // 4 * ceil(n / 3): the text length without line breaks.
  static size_t size_for_encoding(size_t n);

 private:
  static char Encode(unsigned char value);
  static unsigned char Decode(char c);
  static bool IsBase64(char c);
  static void encode_three(const unsigned char* in, unsigned char* out);
  static void encode_some(const unsigned char* in, unsigned char* out, size_t count);
  static size_t dencode_four(const unsigned char* in, unsigned char* out);
  static size_t dencode_some(const unsigned char* in, unsigned char* out, size_t count);
  static void move_to_back(unsigned char* data, size_t count, size_t total);
  static size_t remove_gremlins(unsigned char* text, size_t length);
};

}  // namespace KO_UTIL_NS
