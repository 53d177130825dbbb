// Keccak-256 row key: public vectors, the rate-boundary messages (vectors from
// keccak_oracle.py, a plain-Python sponge checked against hashlib's SHA3-256),
// and the difference from SHA3-256.
#include "legacy/routes_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Same pattern as message(n) in keccak_oracle.py.
std::string Message(std::size_t n) {
  std::string m(n, '\0');
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return m;
}

struct Vector {
  std::string message;
  const char* hex;
};

TEST(RoutesDigest, MatchesKeccak256Vectors) {
  const Vector vectors[] = {
      {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
      // One byte short of the 136-byte rate: the padding is the single 0x81.
      {Message(135), "00ef96af9cf4b24c7f269d922294444a197d0a33638c2e56634c57e892103a8f"},
      // Exactly one block: the padding takes a whole second block.
      {Message(136), "742061bcad767ed4c4f5883b1dcb1aad11afdcc140dc469d953759b127b9f9ed"},
      {Message(137), "e3371f61e770abf254c34239c3b0099ad90594507415bc81dd0a10b9692bbf2a"},
      // Embedded NUL: every byte counts, not just those before it.
      {std::string("a\0b", 3), "fe287a854aeacab1d236b782370b69c9ef4d8ff0b8e59d6fc1926a96f79f17fa"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.message.size());
    std::string d = gimbal::routes_digest(v.message);
    ASSERT_EQ(d.size(), gimbal::kRoutesDigestSize);
    EXPECT_EQ(Hex(d), v.hex);
  }
}

TEST(RoutesDigest, IsNotSha3) {
  // SHA3-256("") from FIPS 202: same sponge, different domain suffix.
  EXPECT_NE(Hex(gimbal::routes_digest("")),
            "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_NE(gimbal::routes_digest("a"), gimbal::routes_digest(std::string("a\0", 2)));
}

}  // namespace
