// A four-part session schema version (major.minor.revision.patch). A part of
// -1 is unset; parts compare as unsigned, so an unset part sorts above every
// set one.
#pragma once

#include <cstdint>

struct SchemaVersion {
  int32_t major;
  int32_t minor;
  int32_t revision;
  int32_t patch;
  // Receives "%d.%d.%d.%d" from FormatText(); never compared.
  char text[256];

  SchemaVersion();
  SchemaVersion(int32_t major_part, int32_t minor_part, int32_t revision_part, int32_t patch_part);

  bool IsComplete() const;
  // Complete and below 2.18.0.0: the legacy library's range.
  bool IsBelowLegacyLimit() const;
  // Fills `text` from the four parts (C locale) and returns it.
  const char* FormatText();
};

bool operator==(const SchemaVersion& a, const SchemaVersion& b);
bool operator!=(const SchemaVersion& a, const SchemaVersion& b);
bool operator<(const SchemaVersion& a, const SchemaVersion& b);
bool operator<=(const SchemaVersion& a, const SchemaVersion& b);
bool operator>(const SchemaVersion& a, const SchemaVersion& b);
bool operator>=(const SchemaVersion& a, const SchemaVersion& b);
