#include "engine/api/conversion_state.h"

#include <cstring>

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

}  // namespace

void SetConverterLastError(int32_t code, const char* text) {
  ConversionState& s = State();
  s.last_error_code = code;
  std::memset(s.last_error_text, 0, sizeof(s.last_error_text));
  if (code == 0 || text == nullptr || *text == '\0') return;
  const size_t n = std::strlen(text);
  std::memcpy(s.last_error_text, text, n < kLastErrorCapacity ? n : kLastErrorCapacity);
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
