// A stage of the rack import that works in small steps, so the host's
// progress bar can move between them, and the notes its stages leave about
// what they could not convert exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {

struct ConversionNote {
  // printf-style message, cut to 2047 characters.
  ConversionNote(const char* file, int32_t line, const char* function, int32_t code,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));
  // A message taken as it stands, never as a format.
  static ConversionNote Verbatim(const char* file, int32_t line, const char* function,
                                 int32_t code, const std::string& message);

  int32_t code;  // 1: a part could not be converted and a default or nothing took its place
  std::string message;
  std::string file;
  std::string function;
  int32_t line;

 private:
  ConversionNote() = default;
};

// Equal when code and message are; where the note came from does not count.
bool operator==(const ConversionNote& a, const ConversionNote& b);

using ConversionNotes = std::vector<ConversionNote>;

struct ConversionTask {
  enum Flags : int32_t {
    kStepDone = 0,
    kFinished = 1,
    kHasNotes = 2,
    kFailed = 4,
  };

  virtual ~ConversionTask() = default;
  virtual int64_t step_count() = 0;
  virtual int32_t next_step() = 0;
  // Moves the task's notes out; the task's own list is left empty.
  virtual ConversionNotes take_notes() = 0;
};

// Drives the task until a step reports 1 or 4, reporting progress to the host
// after every other step. Returns the OR of every step's flags.
int32_t RunConversionTask(ConversionTask& task);

// The notes of every stage of the current rack import.
ConversionNotes& ProcessNoteList();

}  // namespace TCPRD9i
