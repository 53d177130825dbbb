/*
 * Hashes text with 64-bit FNV-1a, keeping only the signed low half. It also stores the flags given
 * to Init in one file-scope value that GetInitFlags returns.
 */
#include "utilities/system/hash_and_init.h"

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

namespace {
uint64_t g_init_flags = 0;
}  // namespace

void GetHashFromString(const WCFixedString<127>& text, int64_t& hash) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a 64-bit offset basis
  for (const char* p = text.begin(); p != text.end(); ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;  // FNV 64-bit prime
  }
  // The cast through int32_t keeps the sign of bit 31. For example, low bits 0x84222325 widen to
  // -2078137563.
  hash = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(h)));
}

int32_t Init(uint64_t flags) {
  g_init_flags = flags;
  return eNoErr;
}

uint64_t GetInitFlags() { return g_init_flags; }

}  // namespace Utils
}  // namespace KO_UTIL_NS
