#include "rack_import/tcxs_line_count.h"

#include <cstdio>
#include <memory>

namespace TCPRD9i {

uint32_t count_file_lines(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) return 0;
  // Lines = newlines + 1: every newline ends one read and starts another.
  uint32_t lines = 1;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    for (size_t i = 0; i < got; ++i)
      if (buffer[i] == '\n') ++lines;
  return lines;
}

}  // namespace TCPRD9i
