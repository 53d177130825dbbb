/*
 * Hashes the text's bytes with SHA3-256 and returns the 64 hex characters without the buffer's
 * terminator.
 */
#include "engine/presets/content_hash.h"

#include <stdexcept>

#include "utilities/digest/sha3_256.h"

std::string GetContentHashString(const std::string& text) {
  char hex[65];
  if (!KO_UTIL_NS::sha3_256_hex(text.data(), text.size(), hex))
    throw std::runtime_error("GetContentHashString() - digest failed");
  return std::string(hex, 64);
}
