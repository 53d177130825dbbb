/*
 * Builds the notes that conversion stages leave, drives a task step by step while moving the
 * host's progress bar, and holds the one note list shared by every stage of an import. A formatted
 * note is written into a fixed 2048-byte buffer, so longer text is cut; Verbatim applies the same
 * cut without formatting. RunConversionTask advances progress once after each step that neither
 * finished nor failed.
 */
#include "rack_import/conversion_task.h"

#include "engine/api/conversion_state.h"

#include <cstdarg>
#include <cstdio>

namespace TCPRD9i {

namespace {
constexpr size_t kMessageBuffer = 2048;  // 2047 characters and the NUL
}

ConversionNote::ConversionNote(const char* file_in, int32_t line_in, const char* function_in,
                               int32_t code_in, const char* format, ...)
    : code(code_in), file(file_in ? file_in : ""), function(function_in ? function_in : ""),
      line(line_in) {
  char buffer[kMessageBuffer];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf cuts the text to 2047 characters; a negative result means the formatting failed, and
  // the message is left empty.
  const int written = std::vsnprintf(buffer, sizeof buffer, format ? format : "", arguments);
  va_end(arguments);
  message = written < 0 ? std::string() : std::string(buffer);
}

ConversionNote ConversionNote::Verbatim(const char* file, int32_t line, const char* function,
                                        int32_t code, const std::string& text) {
  ConversionNote note;
  note.code = code;
  note.message = text.substr(0, kMessageBuffer - 1);
  note.file = file ? file : "";
  note.function = function ? function : "";
  note.line = line;
  return note;
}

bool operator==(const ConversionNote& a, const ConversionNote& b) {
  return a.code == b.code && a.message == b.message;
}

int32_t RunConversionTask(ConversionTask& task) {
  int32_t flags = task.next_step();
  while ((flags & (ConversionTask::kFinished | ConversionTask::kFailed)) == 0) {
    ConversionProgress& progress = GetConversionProgress();
    if (progress.HasCallback()) progress.Advance(1);
    // Flags are OR-ed so that kHasNotes from any step survives into the returned value.
    flags |= task.next_step();
  }
  return flags;
}

ConversionNotes& ProcessNoteList() {
  // A function-local static: built on first use, then shared by every caller.
  static ConversionNotes notes;
  return notes;
}

}  // namespace TCPRD9i
