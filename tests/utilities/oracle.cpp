/*
 * Helpers shared by the utility tests. One runs a shell command and captures its standard output
 * and exit status. One writes a file's bytes. One finds a locale that prints a decimal comma,
 * building one with localedef into the running test's scratch folder when none is installed.
 */
#include "oracle.h"

#include <stdio.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

#include "support/scratch.h"

namespace ko_test {

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  // The status is -1 when popen fails or when the command did not exit normally, for example when
  // it was killed by a signal.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string DecimalCommaLocale() {
  const char* const kNames[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  // The names are tried in order. Each probe locale is freed at once, because only the name is
  // returned.
  auto usable = [&]() -> std::string {
    for (const char* name : kNames)
      if (locale_t loc = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
        ::freelocale(loc);
        return name;
      }
    return std::string();
  };
  std::string found = usable();
  if (!found.empty()) return found;
  // Inside the running test's own scratch folder: tests may run at once.
  const std::string dir = ScratchDir() + "/locales";
  // The output is discarded. A failed build shows up only as the second probe returning empty.
  RunCommand("mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
             "/de_DE.UTF-8' >/dev/null 2>&1");
  ::setenv("LOCPATH", dir.c_str(), 1);
  return usable();
}

}  // namespace ko_test
