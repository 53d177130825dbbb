/*
 * Checks the SHA3-256 hex digest function three ways: against fixed reference digests, against
 * python3's hashlib over random inputs written to scratch files, and for leaving its output buffer
 * alone when the call is refused. Hex wraps each call, expects success and returns the text the
 * call wrote.
 */
#include "utilities/digest/sha3_256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "oracle.h"
#include "support/scratch.h"

namespace {

using koKorvoV13_3_0_349::sha3_256_hex;

std::string Hex(const std::string& bytes) {
  // 64 hex digits plus the terminating null.
  char out[65];
  EXPECT_TRUE(sha3_256_hex(bytes.data(), bytes.size(), out));
  return out;
}

TEST(Sha3_256, Fips202Vectors) {
  // NIST FIPS 202 example values (SHA3-256 of "", "abc", the 448-bit and
  // 896-bit messages, and one million "a").
  EXPECT_EQ("a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a", Hex(""));
  EXPECT_EQ("3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532", Hex("abc"));
  EXPECT_EQ("41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376",
            Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  EXPECT_EQ("916f6061fe879741ca6469b43971dfdb28b1a32dc36cb3254e812be27aad1d18",
            Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                "klmnopqrlmnopqrsmnopqrstnopqrstu"));
  EXPECT_EQ("5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1",
            Hex(std::string(1000000, 'a')));
}

TEST(Sha3_256, MatchesPythonHashlibOnRandomInput) {
  const std::string dir = ko_test::ScratchDir();
  // A fixed seed gives the same inputs on every run, so a mismatch can be reproduced.
  std::mt19937 gen(20261212);
  // Lengths around the 136-byte rate, where padding changes shape.
  const size_t lengths[] = {1, 55, 135, 136, 137, 271, 272, 1000, 65537};
  std::string ours, files;
  // Inputs are written and their file names collected in the same index order, so python's
  // one-digest-per-line output must match ours line for line.
  for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
    std::string bytes(lengths[i], '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    const std::string file = dir + "/in" + std::to_string(i);
    ko_test::WriteBytes(file, bytes);
    files += " " + file;
    ours += Hex(bytes) + "\n";
  }
  int status = -1;
  const std::string python = ko_test::RunCommand(
      "python3 -c \"import hashlib,sys\nfor f in sys.argv[1:]: "
      "print(hashlib.sha3_256(open(f,'rb').read()).hexdigest())\"" + files, &status);
  ASSERT_EQ(0, status);
  EXPECT_EQ(python, ours);
}

TEST(Sha3_256, LeavesOutputUntouchedOnBadArguments) {
  // Preset text shows that the failing call writes nothing to out.
  char out[65] = "unchanged";
  EXPECT_FALSE(sha3_256_hex(nullptr, 5, out));
  EXPECT_STREQ("unchanged", out);
}

}  // namespace
