/*
 * Holds what is written on file descriptor 2 in a memory file. Begin keeps a copy of the real
 * stderr and points descriptor 2 at that file; End points it back. Text reads the file from its
 * start, and Show writes it to the real stderr and empties it.
 */
#include "convert/library_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

LibraryOutput::LibraryOutput() { held_ = ::memfd_create("ko_convert library output", MFD_CLOEXEC); }

LibraryOutput::~LibraryOutput() {
  End();
  if (held_ >= 0) ::close(held_);
}

void LibraryOutput::Begin() {
  if (held_ < 0 || saved_stderr_ >= 0) return;
  // Output buffered before the switch still goes to the real stderr.
  std::fflush(stderr);
  // The copy is made close-on-exec, so a program started by exec does not inherit it.
  saved_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_stderr_ < 0) return;
  console_ = ::fdopen(saved_stderr_, "w");
  if (!console_ || ::dup2(held_, STDERR_FILENO) < 0) {
    if (console_) std::fclose(console_);
    else ::close(saved_stderr_);
    console_ = nullptr;
    saved_stderr_ = -1;
    return;
  }
  // The host's lines and the progress bar appear at once, not when a buffer fills.
  std::setvbuf(console_, nullptr, _IONBF, 0);
}

void LibraryOutput::End() {
  if (saved_stderr_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_stderr_, STDERR_FILENO);
  std::fclose(console_);
  console_ = nullptr;
  saved_stderr_ = -1;
}

std::string LibraryOutput::Text() const {
  std::string text;
  if (held_ < 0) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // pread leaves the shared file offset where the next write expects it.
    const ssize_t n = ::pread(held_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return text;
}

void LibraryOutput::Show() {
  const std::string text = Text();
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), Console());
  std::fflush(Console());
  // The conversion process and the host share the file and its offset.
  if (::ftruncate(held_, 0) == 0) ::lseek(held_, 0, SEEK_SET);
}
