#include "convert/failure_cause.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/working_files.h"

namespace {

// The earliest of `candidates` in `text`; at one place the longest, as one
// message may begin another ("No such device", "No such device or address").
std::string Earliest(const std::string& text, const std::vector<std::string>& candidates,
                     size_t* at) {
  std::string found;
  *at = std::string::npos;
  for (const std::string& candidate : candidates) {
    const size_t where = text.find(candidate);
    if (where == std::string::npos) continue;
    if (where < *at || (where == *at && candidate.size() > found.size())) {
      *at = where;
      found = candidate;
    }
  }
  return found;
}

// SQLite's texts for its result codes, less those that name no failure or
// none in particular.
std::vector<std::string> SqliteTexts() {
  std::vector<std::string> texts;
  for (int code = SQLITE_ERROR; code <= SQLITE_NOTADB; ++code) {
    const std::string text = sqlite3_errstr(code);
    if (code != SQLITE_INTERRUPT && text != sqlite3_errstr(SQLITE_INTERNAL)) texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> SystemTexts() {
  static const std::string unknown = std::strerror(-1);  // "Unknown error -1"
  const std::string unknown_prefix = unknown.substr(0, unknown.find_last_of(' ') + 1);
  std::vector<std::string> texts;
  for (int error = 1; error < 256; ++error) {
    const std::string text = std::strerror(error);
    if (text.compare(0, unknown_prefix.size(), unknown_prefix) != 0) texts.push_back(text);
  }
  return texts;
}

// SQLite's message as a boost diagnostic of the libraries shows it: one
// line per tag, "[...::tag_errinfo_sqlite_err_msg_*] = MESSAGE".
std::string TaggedSqliteMessage(const std::string& text, size_t* at) {
  static const char kTag[] = "tag_errinfo_sqlite_err_msg_*] = ";
  for (size_t tag = text.find(kTag); tag != std::string::npos; tag = text.find(kTag, tag + 1)) {
    const size_t start = tag + sizeof kTag - 1;
    const std::string message = text.substr(start, text.find('\n', start) - start);
    if (!message.empty()) {
      *at = text.rfind('\n', tag);
      if (*at == std::string::npos) *at = 0;
      return message;
    }
  }
  *at = std::string::npos;
  return std::string();
}

bool IsUsableFolder(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ::access(path, W_OK | X_OK) == 0;
}

// Where SQLite's unix files put its own temporary files (a statement's undo
// log or a sort that outgrows memory): its documented order of folders.
std::string SqliteTemporaryFolder() {
  const char* const folders[] = {sqlite3_temp_directory, std::getenv("SQLITE_TMPDIR"),
                                 std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp", "."};
  for (const char* folder : folders)
    if (IsUsableFolder(folder)) return folder;
  return std::string();
}

bool OnOneFileSystem(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

std::string FailureCause::Text() const {
  if (sqlite.empty()) return system;
  if (system.empty() || system == sqlite) return sqlite;
  return sqlite + ": " + system;
}

FailureCause FindFailureCause(const std::string& text) {
  FailureCause cause;
  size_t tagged_at = 0, said_at = 0, system_at = 0;
  const std::string tagged = TaggedSqliteMessage(text, &tagged_at);
  const std::string said = Earliest(text, SqliteTexts(), &said_at);
  cause.sqlite = tagged_at <= said_at ? tagged : said;
  cause.system = Earliest(text, SystemTexts(), &system_at);
  cause.disk_full = text.find(sqlite3_errstr(SQLITE_FULL)) != std::string::npos ||
                    text.find(std::strerror(ENOSPC)) != std::string::npos;
  return cause;
}

std::string PlainFailureLine(const FailureCause& cause, const std::string& target) {
  if (cause.empty()) return std::string();
  if (!cause.disk_full) return cause.Text();
  if (target.empty()) return "a disk is full (" + cause.Text() + ")";
  // The conversion writes in the target's folder and, through SQLite, in its
  // temporary folder: where that lies on another disk, that one may be full.
  const std::string temporary = SqliteTemporaryFolder();
  const std::string disk = temporary.empty() || OnOneFileSystem(temporary, working_files::FolderOf(target))
                               ? "the disk holding " + target
                               : "the disk holding " + target +
                                     ", or the one holding SQLite's temporary files (" +
                                     temporary + "),";
  // A failed conversion never replaced the target: the finished session
  // takes its place by one rename, the last thing a conversion does.
  return disk + " is full (" + cause.Text() + "); " + target + " is as it was";
}
