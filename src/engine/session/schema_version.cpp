/*
 * Holds a four-part version, writes it as dotted text into its own fixed buffer, and orders
 * versions through one Compare that all six operators call. Compare walks the parts from major to
 * patch as unsigned 32-bit values, and the first part that differs decides the result.
 */
#include "engine/session/schema_version.h"

#include <cstring>
#include <string>

SchemaVersion::SchemaVersion() : SchemaVersion(-1, -1, -1, -1) {}

SchemaVersion::SchemaVersion(int32_t major_part, int32_t minor_part, int32_t revision_part,
                             int32_t patch_part)
    : major{major_part}, minor{minor_part}, revision{revision_part}, patch{patch_part}, text{} {}

bool SchemaVersion::IsComplete() const {
  return major != -1 && minor != -1 && revision != -1 && patch != -1;
}

bool SchemaVersion::IsBelowLegacyLimit() const {
  return IsComplete() && *this < SchemaVersion(2, 18, 0, 0);
}

const char* SchemaVersion::FormatText() {
  // std::to_string is locale-independent for integers.
  const std::string s = std::to_string(major) + "." + std::to_string(minor) + "." +
                        std::to_string(revision) + "." + std::to_string(patch);
  std::memset(text, 0, sizeof(text));
  // At most 255 bytes are copied, and the memset leaves the terminator in place. Four int32 parts
  // need at most 47 characters, so nothing is cut.
  std::memcpy(text, s.data(), s.size() < sizeof(text) - 1 ? s.size() : sizeof(text) - 1);
  return text;
}

namespace {

int Compare(const SchemaVersion& a, const SchemaVersion& b) {
  const uint32_t pa[] = {static_cast<uint32_t>(a.major), static_cast<uint32_t>(a.minor),
                         static_cast<uint32_t>(a.revision), static_cast<uint32_t>(a.patch)};
  const uint32_t pb[] = {static_cast<uint32_t>(b.major), static_cast<uint32_t>(b.minor),
                         static_cast<uint32_t>(b.revision), static_cast<uint32_t>(b.patch)};
  for (int i = 0; i < 4; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool operator==(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) == 0; }
bool operator!=(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) != 0; }
bool operator<(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) < 0; }
bool operator<=(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) <= 0; }
bool operator>(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) > 0; }
bool operator>=(const SchemaVersion& a, const SchemaVersion& b) { return Compare(a, b) >= 0; }
