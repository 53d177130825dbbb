// Linux implementation of port.h's temporary folder; depends on nothing else
// of the library, so the host program builds it in too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/port.h"

namespace ko_port {
namespace {

// A folder this process may make files in and reach them through: what
// SQLite's unix files ask of a temporary folder, here of the effective user,
// who makes the files.
bool UsableTempFolder(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string TempFolder() {
  // SQLite's own order, so that a copy made for a read lies where SQLite
  // would put its own temporary files.
  const std::string candidates[] = {Env("SQLITE_TMPDIR"), Env("TMPDIR"), "/var/tmp", "/usr/tmp",
                                    "/tmp"};
  for (std::string dir : candidates) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && UsableTempFolder(dir)) return dir;
  }
  return ".";
}

}  // namespace ko_port
