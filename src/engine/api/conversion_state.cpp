#include "engine/api/conversion_state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t kLastErrorCapacity = 1024;

struct ConversionState {
  int32_t last_error_code = 0;
  char last_error_text[kLastErrorCapacity + 1] = {};
  std::string notes;
  void* pointers[3] = {nullptr, nullptr, nullptr};
  ConversionProgress progress;
};

ConversionState& State() {
  static ConversionState state;
  return state;
}

const char kCutMark[] = "\u2026";
const size_t kCutMarkLength = sizeof kCutMark - 1;

// Where to cut `line` to keep at most `room` bytes of it: never inside a
// character of several bytes.
size_t CutAt(const std::string& line, size_t room) {
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// The lines of `text`, each with its "\n", longer than `keep` cut to it and
// marked.
std::string CutLines(const std::vector<std::string>& lines, size_t keep) {
  std::string out;
  for (const std::string& line : lines) {
    const bool ended = !line.empty() && line.back() == '\n';
    const size_t length = line.size() - (ended ? 1 : 0);
    if (length <= keep + kCutMarkLength) {
      out += line;
    } else {
      out.append(line, 0, CutAt(line, keep));
      out += kCutMark;
      if (ended) out += '\n';
    }
  }
  return out;
}

// `text` within `capacity` bytes, its longest lines cut alike (the most each
// keeps found by halving), so that short lines stay whole; where even that
// cannot fit, its first bytes.
std::string Fitted(const std::string& text, size_t capacity) {
  if (text.size() <= capacity) return text;
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  size_t low = 0, high = text.size();  // CutLines(lines, low) fits, when anything does
  if (lines.size() < 2 || CutLines(lines, low).size() > capacity)
    return text.substr(0, CutAt(text, capacity));
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (CutLines(lines, middle).size() <= capacity) low = middle;
    else high = middle;
  }
  return CutLines(lines, low);
}

}  // namespace

void SetConverterLastError(int32_t code, const char* text) {
  ConversionState& s = State();
  s.last_error_code = code;
  std::memset(s.last_error_text, 0, sizeof(s.last_error_text));
  if (code == 0 || text == nullptr || *text == '\0') return;
  const std::string kept = Fitted(text, kLastErrorCapacity);
  std::memcpy(s.last_error_text, kept.data(), kept.size());
}

void SetConverterLastError(int32_t code, const std::string& text) {
  SetConverterLastError(code, text.c_str());
}

int32_t GetConverterLastErrorCode() { return State().last_error_code; }

const char* GetConverterLastErrorText() { return State().last_error_text; }

void ClearPostConversionNotes() { State().notes.clear(); }

void AppendPostConversionNote(const char* text) {
  if (text) State().notes += text;
  State().notes += "\n";
}

const std::string& GetPostConversionNotes() { return State().notes; }

void SetSharedPointer(int slot, void* pointer) {
  if (slot >= 0 && slot < 3) State().pointers[slot] = pointer;
}

void* GetSharedPointer(int slot) {
  return (slot >= 0 && slot < 3) ? State().pointers[slot] : nullptr;
}

void ConversionProgress::Report() const {
  if (callback) callback(user, static_cast<uint64_t>(completed), static_cast<uint64_t>(total));
}

void ConversionProgress::Advance(int64_t count) {
  completed += count;
  Report();
}

ConversionProgress& GetConversionProgress() { return State().progress; }
