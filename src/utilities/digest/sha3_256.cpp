/*
 * Hashes the bytes with Crypto++ SHA3_256 and writes each digest byte as two hex digits, high
 * nibble first (0xA7 gives "a7"); null data is allowed only with length 0.
 */
#include "utilities/digest/sha3_256.h"

#include <cryptopp/sha3.h>

namespace KO_UTIL_NS {

bool sha3_256_hex(const void* data, size_t length, char* out) {
  if (!out || (!data && length)) return false;
  unsigned char digest[CryptoPP::SHA3_256::DIGESTSIZE];
  try {
    CryptoPP::SHA3_256 hash;
    hash.Update(static_cast<const CryptoPP::byte*>(data), length);
    hash.Final(digest);
  } catch (...) {
    return false;
  }
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < sizeof digest; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  out[2 * sizeof digest] = '\0';
  return true;
}

}  // namespace KO_UTIL_NS
