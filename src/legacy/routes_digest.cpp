/*
 * Hashes the whole text with Crypto++ Keccak_256 into a 32-byte string, the static_assert tying
 * its digest size to kRoutesDigestSize.
 */
#include "legacy/routes_digest.h"

#include <cryptopp/keccak.h>

namespace gimbal {

std::string routes_digest(const std::string& text) {
  CryptoPP::Keccak_256 hash;
  static_assert(CryptoPP::Keccak_256::DIGESTSIZE == kRoutesDigestSize);
  std::string digest(kRoutesDigestSize, '\0');
  hash.Update(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
  hash.Final(reinterpret_cast<CryptoPP::byte*>(&digest[0]));
  return digest;
}

}  // namespace gimbal
