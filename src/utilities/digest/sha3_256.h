// SHA3-256 (FIPS 202) of a byte range as 64 lower-case hexadecimal
// characters. It keys de-duplicated session rows. Internal to the library:
// deliberately not exported.
#pragma once

#include <cstddef>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

// Writes 64 characters and a NUL into out (at least 65 characters). False,
// with out untouched, when the digest cannot be computed.
bool sha3_256_hex(const void* data, size_t length, char* out);

}  // namespace KO_UTIL_NS
