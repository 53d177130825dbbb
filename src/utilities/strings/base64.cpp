/*
 * Converts bytes to and from standard base64 text. Encoding maps each group of 3 bytes to 4
 * alphabet characters, and a short last group is padded with "=". Decoding first drops every
 * character outside the alphabet, then turns each group of 4 characters into up to 3 bytes. Encode
 * and Decode append to the caller's text or vector rather than replacing it. The in-place variants
 * rewrite a WCStMemObj within its own buffer, resizing it to the result.
 */
#include "utilities/strings/base64.h"

#include <cstdint>
#include <cstring>

#include "utilities/errors/error_codes.h"
#include "utilities/memory/memory_block.h"

namespace KO_UTIL_NS {

// Maps a 6-bit value to its alphabet character; every value of 63 or more becomes "/".
char WCBase64::Encode(unsigned char v) {
  if (v < 26) return static_cast<char>('A' + v);
  if (v < 52) return static_cast<char>('a' + v - 26);
  if (v < 62) return static_cast<char>('0' + v - 52);
  return v == 62 ? '+' : '/';
}

unsigned char WCBase64::Decode(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
  if (c == '+') return 62;
  return 63;  // "/", and "=" and anything else
}

// "=" is kept by the filtering, so dencode_four can still see padding.
bool WCBase64::IsBase64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/' || c == '=';
}

void WCBase64::encode_three(const unsigned char* in, unsigned char* out) {
  const unsigned char x = in[0], y = in[1], z = in[2];
  out[0] = static_cast<unsigned char>(Encode(x >> 2));
  // The mask keeps only the low six bits after the shift, so x's two lowest bits land in bits 4
  // and 5.
  out[1] = static_cast<unsigned char>(Encode(((x << 4) & 0x3F) | (y >> 4)));
  out[2] = static_cast<unsigned char>(Encode(((y << 2) & 0x3F) | (z >> 6)));
  out[3] = static_cast<unsigned char>(Encode(z & 0x3F));
}

// Missing bytes count as zero. Example: the single byte 0xFF gives "/" and "w" (value 0x30), then
// "==".
void WCBase64::encode_some(const unsigned char* in, unsigned char* out, size_t count) {
  unsigned char group[3] = {0, 0, 0};
  for (size_t i = 0; i < count && i < 3; ++i) group[i] = in[i];
  encode_three(group, out);
  out[3] = '=';
  if (count < 2) out[2] = '=';
}

size_t WCBase64::dencode_four(const unsigned char* in, unsigned char* out) {
  const unsigned char p = Decode(static_cast<char>(in[0])), q = Decode(static_cast<char>(in[1])),
                      r = Decode(static_cast<char>(in[2])), s = Decode(static_cast<char>(in[3]));
  size_t n = 0;
  out[n++] = static_cast<unsigned char>((p << 2) | (q >> 4));
  // Padding is detected by the raw "=" at positions 2 and 3; the 63 that Decode gives "=" only
  // feeds bytes that are dropped.
  if (in[2] != '=') out[n++] = static_cast<unsigned char>(((q << 4) | (r >> 2)) & 0xFF);
  if (in[3] != '=') out[n++] = static_cast<unsigned char>(((r << 6) | s) & 0xFF);
  return n;
}

size_t WCBase64::dencode_some(const unsigned char* in, unsigned char* out, size_t count) {
  // A short tail is filled with "A", which decodes as zero.
  unsigned char group[4] = {'A', 'A', 'A', 'A'};
  for (size_t i = 0; i < count && i < 4; ++i) group[i] = in[i];
  return dencode_four(group, out);
}

void WCBase64::move_to_back(unsigned char* data, size_t count, size_t total) {
  if (count == 0 || count >= total) return;
  // Copies from the highest index down, because the target overlaps the source to its right.
  // Example: count 3, total 4 moves bytes 0..2 to 1..3.
  for (size_t i = count; i > 0; --i) data[total - count + i - 1] = data[i - 1];
}

// Compacts the valid characters to the front in their order and returns how many remain.
size_t WCBase64::remove_gremlins(unsigned char* text, size_t length) {
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i)
    if (IsBase64(static_cast<char>(text[i]))) text[kept++] = text[i];
  return kept;
}

// Example: 4 bytes need 8 characters, 3 need 4, and 0 need 0.
size_t WCBase64::size_for_encoding(size_t n) { return (n + 2) / 3 * 4; }

int32_t WCBase64::Encode(const unsigned char* data, size_t length, std::string& text) {
  if (length == 0 || !data) return eNoErr;
  // The 32-bit offset below would wrap and never reach the end.
  if (length > UINT32_MAX) return eMemOutOfMemory;
  // Room for the text, one newline per 57 bytes and two more.
  text.reserve(text.size() + size_for_encoding(length) + length / 57 + 2);
  unsigned char out[4];
  // The offset counter is 32-bit, as in the stored format's writer.
  for (uint32_t offset = 0; offset < length; offset += 3) {
    const size_t left = length - offset;
    if (left >= 3)
      encode_three(data + offset, out);
    else
      encode_some(data + offset, out, left);
    text.append(reinterpret_cast<const char*>(out), 4);
    if (offset % 57 == 0) text += '\n';
  }
  return eNoErr;
}

int32_t WCBase64::Encode(const std::vector<unsigned char>& bytes, std::string& text) {
  return Encode(bytes.data(), bytes.size(), text);
}

void WCBase64::Decode(const unsigned char* text, size_t length, std::vector<unsigned char>& bytes) {
  // Nothing is appended for null or empty input.
  if (!text || length == 0) return;
  std::string kept;
  kept.reserve(length);
  for (size_t i = 0; i < length; ++i)
    if (IsBase64(static_cast<char>(text[i]))) kept += static_cast<char>(text[i]);
  const unsigned char* k = reinterpret_cast<const unsigned char*>(kept.data());
  unsigned char out[3];
  size_t i = 0;
  for (; i + 4 <= kept.size(); i += 4) {
    const size_t n = dencode_four(k + i, out);
    bytes.insert(bytes.end(), out, out + n);
  }
  // A tail of 1 to 3 characters is decoded with "A" filling the missing ones.
  if (i < kept.size()) {
    const size_t n = dencode_some(k + i, out, kept.size() - i);
    bytes.insert(bytes.end(), out, out + n);
  }
}

void WCBase64::Decode(const std::string& text, std::vector<unsigned char>& bytes) {
  Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes);
}

void WCBase64::EncodeInPlace(Utils::WCStMemObj& block) {
  const size_t n = block.GetPtrSize();
  if (n == 0 || !block.GetPtr()) return;
  const size_t total = size_for_encoding(n);
  // ResizePtr can only grow here (total >= n). On failure the block keeps its raw bytes.
  if (block.ResizePtr(total) != 0) return;  // left as it was
  unsigned char* data = static_cast<unsigned char*>(block.GetPtr());
  // The bytes move to the end of the enlarged buffer, so the text can be written from the front.
  move_to_back(data, n, total);
  const unsigned char* in = data + (total - n);
  unsigned char* out = data;
  size_t left = n;
  // Four characters are written for every three bytes read, starting
  // total - n bytes behind: the text never overtakes unread bytes.
  for (; left >= 3; left -= 3, in += 3, out += 4) {
    // The group is copied out before writing. With n = 3, total is 4, so the bytes sit at 1..3
    // while the text fills 0..3.
    unsigned char group[3] = {in[0], in[1], in[2]};
    encode_three(group, out);
  }
  if (left) {
    // Two slots are enough, because encode_some reads only the first left bytes.
    unsigned char group[2] = {in[0], left > 1 ? in[1] : static_cast<unsigned char>(0)};
    encode_some(group, out, left);
  }
}

void WCBase64::DecodeInPlace(Utils::WCStMemObj& block) {
  unsigned char* data = static_cast<unsigned char*>(block.GetPtr());
  if (!data || block.GetPtrSize() == 0) return;
  // The filtered text is compacted at the front of the block; k is its length.
  const size_t k = remove_gremlins(data, block.GetPtrSize());
  size_t written = 0, i = 0;
  unsigned char out[3];
  for (; i + 4 <= k; i += 4) {
    const size_t n = dencode_four(data + i, out);
    // out is a separate buffer, and written never passes i, so unread characters are never
    // overwritten.
    std::memcpy(data + written, out, n);
    written += n;
  }
  if (i < k) {
    const size_t n = dencode_some(data + i, out, k - i);
    std::memcpy(data + written, out, n);
    written += n;
  }
  // Only size_ shrinks; the buffer keeps its capacity.
  block.ResizePtr(written);
}

}  // namespace KO_UTIL_NS
