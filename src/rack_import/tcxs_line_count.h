// The number of line reads a tcxs file takes, which sizes the tcxs stage's
// share of the progress bar.
#pragma once

#include <cstdint>
#include <string>

namespace TCPRD9i {

// Counts the line reads made until end of file: a last line that ends with a
// newline is followed by one more, empty, read; an empty file counts 1. 0 when
// the file cannot be opened.
uint32_t count_file_lines(const std::string& path);

}  // namespace TCPRD9i
