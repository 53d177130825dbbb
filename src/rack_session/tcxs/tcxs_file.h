// A tcxs session file as one read found it. Its name is followed once: every
// reader of the file (the line count that sizes progress, the parser) works
// from these bytes, so a file renamed over, or a FIFO put at the name, after
// the read changes nothing that was read and blocks nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tc_session {

class TcxsFile {
 public:
  // Opens `path` once without blocking, confirms on the descriptor that it
  // is a regular file, and reads it whole. A folder, FIFO, device or socket
  // at the name throws std::runtime_error saying so; a file that cannot be
  // opened or read throws xml_parser_failed_to_open_file with errno. Both
  // name `path` as given.
  static TcxsFile Read(const std::string& path);

  // The path as the caller gave it, for messages.
  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }
  // The parser's line reads, and so its progress calls: line feeds plus one.
  uint32_t line_reads() const;

 private:
  TcxsFile(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}

  std::string path_;
  std::string text_;
};

}  // namespace tc_session
