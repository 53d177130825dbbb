// Process-wide conversion state shared by the exports, the manager and the
// steps: last error, post-conversion notes, progress counters and callback,
// and a three-slot pointer table. Nothing guards it: one conversion at a
// time per process.
#pragma once

#include <cstdint>
#include <string>

// ---- Last error -------------------------------------------------------------

// Code 0, or a null or empty text, zeroes the text; otherwise at most 1024
// characters are kept. A longer text of several lines (boost's diagnostic,
// one line per tag) is fitted by cutting its longest lines, each marked
// with "…", so that every line keeps its start: a long statement or path
// never pushes the tags after it (SQLite's message and code, the system's
// error) out of the text. A single line keeps its first characters.
void SetConverterLastError(int32_t code, const char* text);
void SetConverterLastError(int32_t code, const std::string& text);
int32_t GetConverterLastErrorCode();
// The library's own buffer (1025 bytes, NUL-terminated).
const char* GetConverterLastErrorText();

// ---- Post-conversion notes ----------------------------------------------------

void ClearPostConversionNotes();
// Appends the text and "\n".
void AppendPostConversionNote(const char* text);
const std::string& GetPostConversionNotes();

// ---- Pointer table --------------------------------------------------------------

// Slot 0 carries the rack import's snapshot-number map to step 3.4. Slots
// 0 to 2; the table owns nothing.
void SetSharedPointer(int slot, void* pointer);
void* GetSharedPointer(int slot);

// ---- Progress ---------------------------------------------------------------------

// The host's progress callback: (user pointer, completed, total). Its result
// is ignored.
typedef bool (*ConversionProgressCallback)(void* user, uint64_t completed, uint64_t total);

struct ConversionProgress {
  int64_t total = 0;
  int64_t completed = 0;
  ConversionProgressCallback callback = nullptr;
  void* user = nullptr;

  bool HasCallback() const { return callback != nullptr; }
  // Calls the callback, when one is registered, with the counters as they
  // stand.
  void Report() const;
  // completed += count, then Report().
  void Advance(int64_t count);
};

ConversionProgress& GetConversionProgress();
