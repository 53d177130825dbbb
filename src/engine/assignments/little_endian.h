// Byte-by-byte little-endian access for the binary records stored in sessions
// (assignment blobs, Mixer_Controls blobs). Callers check bounds first.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace le_bytes {

// Starts from the last byte and shifts each earlier one in below it, so p[0] ends in the low bits:
// bytes 34 12 with width 2 give 0x1234.
inline uint64_t ReadU(const uint8_t* p, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(ReadU(p, 2)); }
// Narrowing through uint32_t lets the top bit become the sign: bytes FF FF FF FF give -1.
inline int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(ReadU(p, 4))); }
inline int64_t ReadI64(const uint8_t* p) { return static_cast<int64_t>(ReadU(p, 8)); }
inline double ReadF64(const uint8_t* p) {
  const uint64_t bits = ReadU(p, 8);
  double value;
  // Copies the bit pattern rather than converting the number, so the stored IEEE bits come back
  // unchanged.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void WriteU(uint8_t* p, uint64_t value, int width) {
  // Byte i takes bits 8i to 8i+7, and bits above the width are dropped: 0x1234 with width 1 writes
  // only 34.
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void WriteU16(uint8_t* p, uint16_t v) { WriteU(p, v, 2); }
inline void WriteI32(uint8_t* p, int32_t v) { WriteU(p, static_cast<uint32_t>(v), 4); }
inline void WriteI64(uint8_t* p, int64_t v) { WriteU(p, static_cast<uint64_t>(v), 8); }
inline void WriteF64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteU(p, bits, 8);
}

}  // namespace le_bytes
