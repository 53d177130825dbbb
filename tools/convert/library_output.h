// What the libraries write on stderr while a conversion runs, held back so
// that the host says first, in its own plain line, what stopped a failed
// one. The legacy library reports its failures there only, as its debug
// output, in the raw form of a C++ diagnostic. Progress goes on meanwhile
// to the real stderr.
#pragma once

#include <cstdio>
#include <string>

class LibraryOutput {
 public:
  // Made before the conversion process is started, so that the host can
  // still show what a conversion process that died had written. Holds
  // nothing, and leaves stderr alone, where no memory file can be made.
  LibraryOutput();
  ~LibraryOutput();
  LibraryOutput(const LibraryOutput&) = delete;
  LibraryOutput& operator=(const LibraryOutput&) = delete;

  // Between the two, what is written on file descriptor 2 is held.
  void Begin();
  void End();
  // The real stderr, for the host's own output while the libraries' is held.
  FILE* Console() const { return console_ ? console_ : stderr; }
  // What was held, not yet shown.
  std::string Text() const;
  // Writes what was held on stderr, once.
  void Show();

 private:
  int held_ = -1;
  int saved_stderr_ = -1;
  FILE* console_ = nullptr;
};
