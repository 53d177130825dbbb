#include "convert/failure_cause.h"

#include <expat.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/working_files.h"

namespace {

// The value of the first tag line of `text` whose tag's name ends with
// `name` ("[<namespace>::<name>] = VALUE"; a `name` starting with "[" is
// the whole name): a tag line starts a line of its own. Empty when there is
// none.
std::string TagValue(const std::string& text, const std::string& name) {
  const std::string key = name + "] = ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t line = text.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    if (name[0] == '[' ? at != start : text[start] != '[') continue;
    if (text.find(']', start) != at + name.size()) continue;
    const size_t value = at + key.size();
    return text.substr(value, text.find('\n', value) - value);
  }
  return std::string();
}

// The number a tag's value starts with; 0 when it holds none.
int TagNumber(const std::string& text, const std::string& name) {
  const std::string value = TagValue(text, name);
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  return end != value.c_str() && number > 0 && number < 1 << 30 ? static_cast<int>(number) : 0;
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
  const int sqlite_code = TagNumber(text, "::tag_errinfo_sqlite_err_code_*");
  const int system_error = TagNumber(text, "[boost::errinfo_errno_*");
  cause.sqlite = TagValue(text, "::tag_errinfo_sqlite_err_msg_*");
  if (cause.sqlite.empty() && sqlite_code) cause.sqlite = sqlite3_errstr(sqlite_code);
  if (system_error) cause.system = std::strerror(system_error);
  cause.disk_full = (sqlite_code & 0xff) == SQLITE_FULL || system_error == ENOSPC;
  // Every file the libraries write themselves lies in the conversion's
  // folder beside the target; so does SQLite's backup copy, which writes
  // only its destination and that one's journal.
  // The libraries' own copy of the source, made in the temporary folder to
  // read it, is the one write of theirs that lies elsewhere; its failure
  // names that folder.
  cause.temporary_folder = TagValue(text, "[tag_errinfo_temporary_copy_folder_*");
  cause.beside_target =
      cause.disk_full && cause.temporary_folder.empty() &&
      (sqlite_code == 0 ||
       TagValue(text, "::tag_errinfo_sqlite_function_*") == "sqlite3_backup_step");
  return cause;
}

std::string PlainFailureLine(const FailureCause& cause, const std::string& target) {
  if (cause.empty()) return std::string();
  if (!cause.disk_full) return cause.Text();
  // A query writes only in the temporary folder: its copy of the source
  // and SQLite's own temporary files.
  if (target.empty()) {
    const std::string folder =
        cause.temporary_folder.empty() ? SqliteTemporaryFolder() : cause.temporary_folder;
    return (folder.empty() ? "a disk" : "the disk holding the temporary folder " + folder) +
           " is full (" + cause.Text() + ")";
  }
  // A failed conversion never replaced the target: the finished session
  // takes its place by one rename, the last thing a conversion does.
  const std::string as_it_was = "; " + target + " is as it was";
  const std::string target_folder = working_files::FolderOf(target);
  if (!cause.temporary_folder.empty() && !OnOneFileSystem(cause.temporary_folder, target_folder))
    return "the disk holding the temporary folder " + cause.temporary_folder + " is full (" +
           cause.Text() + ")" + as_it_was;
  // The conversion writes in the target's folder and, through SQLite, in its
  // temporary folder: where that lies on another disk, that one may be the
  // full one, unless the write that failed is known to be beside the target.
  const std::string temporary = cause.beside_target || !cause.temporary_folder.empty()
                                    ? std::string()
                                    : SqliteTemporaryFolder();
  const std::string disk = temporary.empty() || OnOneFileSystem(temporary, target_folder)
                               ? "the disk holding " + target
                               : "the disk holding " + target +
                                     ", or the one holding SQLite's temporary files (" +
                                     temporary + "),";
  return disk + " is full (" + cause.Text() + ")" + as_it_was;
}

std::string FailureSentence(const std::string& text) {
  // A line may end as on Windows ("\r\n"): its carriage return is no word,
  // and would send what follows it on a terminal back over the sentence.
  static const char kLineEnd[] = "\r\n";
  static const char kWhat[] = "std::exception::what: ";
  for (size_t at = text.find(kWhat); at != std::string::npos; at = text.find(kWhat, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const size_t start = at + sizeof kWhat - 1;
    const std::string what = text.substr(start, text.find_first_of(kLineEnd, start) - start);
    // The statement layers' failures say everything in their tags.
    if (!what.empty() && what != "Unknown exception") return what;
    return std::string();
  }
  const std::string first = text.substr(0, text.find_first_of(kLineEnd));
  // A diagnostic's own lines: where it was thrown, its type, a tag.
  if (first.empty() || first[0] == '[' || first.find("): Throw in function ") != std::string::npos ||
      first.rfind("Dynamic exception type: ", 0) == 0)
    return std::string();
  return first;
}

namespace {

// The main library's words for a source that SQLite opens but that holds no
// session, which would leave a reader looking for a lock.
const char kNoInfoTable[] = "Could not read table 'info'";

// `line` with each path through a descriptor ("/proc/self/fd/N/...") said
// as what it was: a conversion's own hidden folder beside `target`.
std::string WithoutDescriptorPaths(std::string line, const std::string& target) {
  static const char kPrefix[] = "/proc/self/fd/";
  const std::string folder = working_files::FolderOf(target);
  const std::string shown = "the conversion's own folder in " + folder;
  for (size_t at = line.find(kPrefix); at != std::string::npos; at = line.find(kPrefix, at)) {
    size_t end = at + sizeof kPrefix - 1;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    // Its leaf goes too: only the folder means anything to a reader.
    while (end < line.size() && line[end] == '/') {
      ++end;
      while (end < line.size() && line[end] != '/' && line[end] != '"' && line[end] != ' ' &&
             line[end] != ',' && line[end] != ')' && line[end] != ':')
        ++end;
    }
    line.replace(at, end - at, shown);
    at += shown.size();
  }
  return line;
}

// What one report says: the sentence, with its cause where it lacks it, or
// the cause alone.
std::string SaidIn(const std::string& text, const std::string& source, const std::string& target) {
  const FailureCause cause = FindFailureCause(text);
  if (cause.disk_full) return PlainFailureLine(cause, target);
  // The XML parser's own cause and where it met it; not where the reader
  // stopped it for a cause of its own (a nested failure's tags say that).
  const std::string xml = TagValue(text, "::tag_errinfo_xml_err_str_*");
  const int xml_code = TagNumber(text, "::tag_errinfo_xml_err_code_*");
  if (!xml.empty() && xml_code != 0 && xml_code != XML_ERROR_ABORTED) {
    const std::string file = TagValue(text, "::tag_errinfo_xml_file_path_*");
    const std::string line = TagValue(text, "::tag_errinfo_xml_line_*");
    const std::string column = TagValue(text, "::tag_errinfo_xml_column_*");
    return (file.empty() ? source : file) + " is not well-formed XML: " + xml +
           (line.empty() ? "" : " (line " + line + (column.empty() ? "" : ", column " + column) + ")");
  }
  const std::string sentence = FailureSentence(text);
  if (sentence.rfind(kNoInfoTable, 0) == 0)
    return source + " holds no session: it is an SQLite database without the session's table "
                    "'info'";
  if (cause.empty()) return sentence;
  if (sentence.empty()) {
    // The file it happened to, where the report names one.
    std::string file = TagValue(text, "::tag_errinfo_xml_file_path_*");
    if (file.empty()) file = TagValue(text, "::tag_errinfo_sqlite_db_path_*");
    return file.empty() ? cause.Text() : cause.Text() + " (" + file + ")";
  }
  // A file error's own text names the system's cause already.
  if (sentence.find(cause.system.empty() ? cause.sqlite : cause.system) != std::string::npos)
    return sentence;
  return sentence + " (" + cause.Text() + ")";
}

}  // namespace

std::string FirstFailureLine(const std::string& held, const std::string& error,
                             const std::string& source, const std::string& target) {
  std::string line = SaidIn(held, source, target);
  if (line.empty()) line = SaidIn(error, source, target);
  return WithoutDescriptorPaths(line, target);
}

bool LookAgrees(int look_error, const std::string& held, const std::string& error,
                const std::string& source, const std::string& target) {
  const std::string& report = SaidIn(held, source, target).empty() ? error : held;
  const FailureCause cause = FindFailureCause(report);
  if (look_error != 0) return cause.system == std::strerror(look_error);
  // The library read the file and could not take it: SQLite refused it, or
  // it holds no session's table.
  return cause.system.empty() &&
         (!cause.sqlite.empty() || FailureSentence(report).rfind(kNoInfoTable, 0) == 0);
}
