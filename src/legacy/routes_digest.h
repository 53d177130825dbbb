// Row key of the shared internal_routes and plugin_preset rows this library
// writes: Keccak-256 as submitted to the SHA-3 competition's third round
// (rate 1088, capacity 512, pad10*1, no domain suffix), returned as 32 raw
// bytes. It deliberately differs from the SHA3-256 hex key the main library
// uses, so rows hashed the other way are simply not matched.
#pragma once

#include <string>

namespace gimbal {

inline constexpr std::size_t kRoutesDigestSize = 32;

// Digest of every byte of `text` (embedded NULs included). Never fails.
std::string routes_digest(const std::string& text);

}  // namespace gimbal
