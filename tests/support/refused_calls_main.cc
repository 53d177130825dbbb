// ko_refusing NAMES COMMAND [ARG...]: runs COMMAND with the system calls
// NAMES stands for refused (see refused_calls.h).
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/refused_calls.h"

int main(int argc, char** argv) {
  std::vector<ko_test::RefusedCall> calls;
  if (argc < 3 || !ko_test::RefusalsNamed(argv[1], &calls)) {
    std::fprintf(stderr, "usage: ko_refusing NAMES COMMAND [ARG...]\n");
    return 125;
  }
  std::string why;
  if (!ko_test::RefuseCalls(calls, &why)) {
    std::fprintf(stderr, "ko_refusing: %s\n", why.c_str());
    return 125;
  }
  ::execvp(argv[2], argv + 2);
  std::fprintf(stderr, "ko_refusing: %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}
