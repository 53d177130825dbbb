// ko_convert: a command-line host for Ferrule.so. It loads the library by
// path, as a real host does, and calls its exports: a conversion or a
// compatibility query, with a progress callback, the post-conversion notes
// and, on failure, the library's last error.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "convert/child_process.h"
#include "convert/failure_cause.h"
#include "convert/library_output.h"
#include "convert/query_leftovers.h"
#include "engine/api/qlr_exports.h"

namespace {

// Beyond 0 (written), 1 (failed) and 2 (usage, loading); --help lists all.
constexpr int kNothingWritten = 3;
constexpr int kRefused = 4;

const char kUsage[] =
    "Usage:\n"
    "  ko_convert [--library PATH] [--] SOURCE TARGET APP_ID MAJOR MINOR\n"
    "      Convert the session SOURCE into TARGET at schema MAJOR.MINOR for the\n"
    "      application APP_ID (e.g. com.korvo.mixer.pavane). SOURCE is a mixer\n"
    "      session, a rack session database or a .tcxs file; it is never changed.\n"
    "      SOURCE's version is read first, as --status reads it: where the query\n"
    "      copies SOURCE (a log or a journal beside it, a folder other users\n"
    "      may write, no /proc), that copy is made in the temporary folder\n"
    "      first, which needs room for it. While it runs, the conversion writes\n"
    "      a copy of SOURCE (other than a .tcxs file) beside TARGET, in a hidden\n"
    "      folder that it removes when it ends, so it needs room there for that\n"
    "      copy and the converted session.\n"
    "  ko_convert [--library PATH] --status [--] SOURCE APP_ID MAJOR MINOR\n"
    "      Say whether that conversion is supported and needed. Where other users\n"
    "      may create files in SOURCE's folder, or SOURCE keeps a log (WAL\n"
    "      mode) or has a journal beside it, or /proc is not mounted, the query\n"
    "      reads a copy of SOURCE that it writes to the temporary folder and\n"
    "      removes when it ends: the first of $SQLITE_TMPDIR, $TMPDIR,\n"
    "      /var/tmp, /usr/tmp and /tmp that this user may write, else the\n"
    "      current folder. It needs room there for that copy. Otherwise it\n"
    "      writes nothing.\n"
    "\n"
    "Options:\n"
    "  --library PATH   Ferrule.so to load (default: the one installed with this\n"
    "                   program, else the one this build made)\n"
    "  --quiet          no progress output\n"
    "  -h, --help       this text\n"
    "  --               ends the options: what follows is SOURCE, TARGET and the\n"
    "                   rest, even when it starts with '-' (a lone '-' is a\n"
    "                   path anyway)\n"
    "\n"
    "Progress is a bar on a terminal and one line per step otherwise. Notes the\n"
    "conversion leaves are printed after it. A failure's first line says what\n"
    "stopped it (a full disk, a folder that cannot be written, a source that\n"
    "is no session); the libraries' own report follows.\n"
    "\n"
    "Exit status:\n"
    "  0    TARGET was written (or, with --status, the answer was written to\n"
    "       standard output)\n"
    "  1    the library reports a failure; TARGET holds what it held before.\n"
    "       Also when the conversion process dies of a signal (a crash): TARGET\n"
    "       then holds what it held before or the finished session. With\n"
    "       --status, also when the query's copy of SOURCE could not be\n"
    "       removed (its path is said), or when the answer could not be\n"
    "       written to standard output (the cause is said); with --help, when\n"
    "       this text could not be written\n"
    "  2    usage error, or the library cannot be loaded\n"
    "  3    nothing written: SOURCE is already at MAJOR.MINOR, so there is\n"
    "       nothing to convert; TARGET is left as it was, and nothing is made\n"
    "       beside it (no copy of SOURCE is made there)\n"
    "  4    refused: the library does not support that conversion; nothing\n"
    "       written, TARGET left as it was\n"
    "  130  interrupted (Ctrl-C); TARGET holds what it held before or the\n"
    "       finished session; a query's copy of SOURCE is removed\n"
    "  143  terminated (SIGTERM); as for 130\n"
    "\n"
    "A SIGINT or SIGTERM ignored when ko_convert starts (as in a script's\n"
    "background job) stays ignored: the conversion or query goes on and ends\n"
    "as above.\n";

struct Ferrule {
  void* handle = nullptr;
  QLR_ConvertSession_t convert = nullptr;
  QLR_GetSessionCompatibilityStatus_t status = nullptr;
  QLR_GetLastError_t last_error = nullptr;
  QLR_GetPostConversionNotes_t notes = nullptr;
  QLR_SetProgressBarCallback_t set_progress = nullptr;
};

template <typename T>
bool Resolve(void* handle, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(handle, name));
  if (!*out) std::fprintf(stderr, "ko_convert: %s has no export %s\n", "library", name);
  return *out != nullptr;
}

bool Load(const std::string& path, Ferrule* f) {
  f->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!f->handle) {
    const char* why = dlerror();
    std::fprintf(stderr, "ko_convert: cannot load %s: %s\n", path.c_str(), why ? why : "?");
    return false;
  }
  return Resolve(f->handle, "QLR_ConvertSession", &f->convert) &&
         Resolve(f->handle, "QLR_GetSessionCompatibilityStatus", &f->status) &&
         Resolve(f->handle, "QLR_GetLastError", &f->last_error) &&
         Resolve(f->handle, "QLR_GetPostConversionNotes", &f->notes) &&
         Resolve(f->handle, "QLR_SetProgressBarCallback", &f->set_progress);
}

// The library installed with this program, found from where the program
// really is, so an installed tree works wherever it was put; otherwise the
// one this build made.
std::string DefaultLibrary() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = (self.parent_path() / KO_FERRULE_FROM_BINDIR).lexically_normal();
    if (fs::is_regular_file(installed, ec)) return installed.string();
  }
  return KO_BUILD_FERRULE;
}

struct ProgressState {
  FILE* out = stderr;
  bool shown_to_user = true;  // false with --quiet
  bool tty = false;
  bool drew_bar = false;
  int last_percent = -1;
  // The library reports progress after every step it runs, so a conversion
  // that answers success without reporting any ran none and wrote nothing.
  bool reported = false;
};

// The library's completed counter may pass its total (a rack import's
// estimate is corrected while it runs), so the display is clamped at 100%.
bool OnProgress(void* user, uint64_t completed, uint64_t total) {
  ProgressState* state = static_cast<ProgressState*>(user);
  state->reported = true;
  if (!state->shown_to_user) return true;
  const uint64_t shown = completed > total ? total : completed;
  const int percent = total ? static_cast<int>(shown * 100 / total) : 0;
  if (percent == state->last_percent) return true;
  state->last_percent = percent;
  if (state->tty) {
    const int width = 40;
    std::string bar(static_cast<size_t>(percent * width / 100), '#');
    bar.resize(width, '.');
    std::fprintf(state->out, "\r[%s] %3d%%", bar.c_str(), percent);
    state->drew_bar = true;
  } else {
    std::fprintf(state->out, "progress %d%%\n", percent);
  }
  std::fflush(state->out);
  return true;
}

bool ParseInt(const char* text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < -2147483647L || value > 2147483647L) return false;
  *out = static_cast<int>(value);
  return true;
}

void PrintNotes(const Ferrule& f) {
  int size = 0;
  f.notes(nullptr, &size);
  if (size <= 0) return;
  std::vector<char> buffer(static_cast<size_t>(size));
  f.notes(buffer.data(), &size);
  std::printf("Notes:\n%s", buffer.data());
}

// What the host's own look at SOURCE finds once a failure is reported.
struct SourceLook {
  // One plain line on why SOURCE cannot be a session, when the file itself
  // shows it; empty when it looks like one and only the library can tell.
  // A path naming no regular file gets none: the library's own check of the
  // path says so in its error, and one cause gets one line.
  std::string line;
  int error = 0;  // the system's, where the look itself failed
};

SourceLook LookAt(const std::string& path) {
  const auto failed = [&path](int error) {
    return SourceLook{"cannot read " + path + ": " + std::strerror(error), error};
  };
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return SourceLook();
  // Non-blocking: the file may have been replaced by a FIFO since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  static const char kSqliteHeader[] = "SQLite format 3";  // 16 bytes with its NUL
  char head[sizeof kSqliteHeader] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  const int read_errno = errno;
  ::close(fd);
  if (n < 0) return failed(read_errno);
  if (n == 0) return SourceLook{path + " is empty, not a session file"};
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.size() == 5 && strcasecmp(extension.c_str(), ".tcxs") == 0) return SourceLook();
  if (static_cast<size_t>(n) < sizeof head || std::memcmp(head, kSqliteHeader, sizeof head) != 0)
    return SourceLook{path + " is not a session file: neither an SQLite database nor a .tcxs file"};
  return SourceLook();
}

struct LastError {
  int code = 0;
  std::string text;
};

// Taken before the next call into the library replaces it.
LastError TakeLastError(const Ferrule& f) {
  LastError error;
  const char* text = nullptr;
  f.last_error(&error.code, &text);
  if (text) error.text = text;
  return error;
}

// One plain line first: why SOURCE cannot be a session where the file
// itself shows it and that is what the libraries met, else what stopped the
// conversion as the libraries' own reports say (a full disk said as one).
// Then, as before, what the libraries wrote while converting and their last
// error; an error that is only the sentence already said is not said twice.
// `target` is empty for a compatibility query.
int ReportFailure(const LastError& error, const std::string& source, const std::string& target,
                  LibraryOutput* output) {
  const std::string held = output ? output->Text() : std::string();
  const SourceLook look = LookAt(source);
  const std::string own = !look.line.empty() && LookAgrees(look.error, held, error.text, source,
                                                           target)
                              ? look.line
                              : std::string();
  const std::string plain = own.empty() ? FirstFailureLine(held, error.text, source, target) : own;
  if (!plain.empty()) std::fprintf(stderr, "ko_convert: %s\n", plain.c_str());
  if (output) output->Show();
  // The library's report of the very cause the host found itself is not
  // said twice.
  const size_t cause = own.rfind(": ");
  const bool said = !plain.empty() &&
                    (plain == error.text ||
                     (own.rfind("cannot read ", 0) == 0 && cause != std::string::npos &&
                      error.text.find(own.substr(cause)) != std::string::npos));
  std::fprintf(stderr, "ko_convert: failed (code %d)\n%s", error.code,
               said ? "" : (error.text + "\n").c_str());
  return 1;
}

int ReportFailure(const Ferrule& f, const std::string& source, const std::string& target,
                  LibraryOutput* output) {
  return ReportFailure(TakeLastError(f), source, target, output);
}

int ReportRefusal(const char* source, const char* target, const char* app_id, int major,
                  int minor) {
  std::fprintf(stderr,
               "ko_convert: refused: converting %s to %s %d.%d is not supported; nothing "
               "written, %s left as it was\n",
               source, app_id, major, minor, target);
  return kRefused;
}

// The library's sentence for a conversion it does not support: the whole of
// it, which names no file.
const char kUnsupported[] = "Cannot convert session - requested conversion is not supported";

// A conversion the library refuses as unsupported fails inside it like any
// other, with that sentence; its compatibility query tells a refusal from a
// fault. No other failure asks it, which would read the source again: a
// source a writer keeps locked would be waited for twice. A query that
// fails itself (an unknown application id) leaves the failure as it was.
int ReportConversionFailure(const Ferrule& f, const char* source, const char* target,
                            const char* app_id, int major, int minor, LibraryOutput* output) {
  const LastError error = TakeLastError(f);
  bool supported = true, needed = false;
  if (FailureSentence(error.text) == kUnsupported &&
      f.status(source, app_id, major, minor, &supported, &needed) && !supported) {
    const int refused = ReportRefusal(source, target, app_id, major, minor);
    output->Show();
    return refused;
  }
  return ReportFailure(error, source, target, output);
}

// The library answers 1 without running a step, so without writing, only
// when the source's version needs no conversion to the one asked for; that
// covers some requests it does not support (another application's type at
// the same version). Its compatibility query tells the two apart.
int ReportNothingWritten(const Ferrule& f, const char* source, const char* target,
                         const char* app_id, int major, int minor) {
  bool supported = false, needed = false;
  if (!f.status(source, app_id, major, minor, &supported, &needed))
    return ReportFailure(f, source, target, nullptr);
  if (!supported) return ReportRefusal(source, target, app_id, major, minor);
  if (!needed) {
    std::fprintf(stderr,
                 "ko_convert: nothing written: %s is already at %s %d.%d and needs no "
                 "conversion; %s left as it was\n",
                 source, app_id, major, minor, target);
  } else {
    std::fprintf(stderr, "ko_convert: nothing written: the library reported success but did not "
                 "write %s\n", target);
  }
  return kNothingWritten;
}

// The conversion, run in a process of its own: whatever ends it, nothing
// it worked in stays beside the target, nor in the temporary folder, where
// it may have read the source's version from a copy as a query does.
[[noreturn]] void Convert(const Ferrule& f, const char* source, const char* target,
                          const char* app_id, int major, int minor, bool quiet) {
  LibraryOutput library_output;
  const QueryLeftovers first_reading(source);
  ChildEnding ending;
  ending.work = "conversion";
  ending.clean_up = [target, &first_reading] {
    working_files::RemoveLeftovers(target);
    first_reading.Remove();
    return std::string(target) + " is as it was or finished";
  };
  ending.before_report = [&library_output] { library_output.Show(); };
  RunInChildProcess(
      [&] {
        ProgressState progress;
        progress.shown_to_user = !quiet;
        progress.tty = isatty(fileno(stderr)) != 0;
        // Registered with --quiet too: whether progress came tells whether
        // anything was written. The target's file identity cannot tell it,
        // as the file system hands a freed inode number to the next new
        // file at once.
        f.set_progress(&OnProgress, &progress);
        library_output.Begin();
        progress.out = library_output.Console();
        const uint8_t ok = f.convert(source, target, app_id, major, minor);
        library_output.End();
        progress.out = stderr;
        if (progress.drew_bar) std::fputc('\n', stderr);
        f.set_progress(nullptr, nullptr);
        PrintNotes(f);
        if (!ok)
          return ReportConversionFailure(f, source, target, app_id, major, minor,
                                         &library_output);
        library_output.Show();
        if (!progress.reported)
          return ReportNothingWritten(f, source, target, app_id, major, minor);
        std::printf("Converted %s -> %s (%s %d.%d)\n", source, target, app_id, major, minor);
        return 0;
      },
      ending);
}

// Writes `text` on standard output and closes it: a query's answer, or the
// help asked for, is the run's whole work, so one the system did not take
// (a full disk, a write error) is not given. The error of the first write,
// flush or close that failed; 0 when all went out.
int WriteOut(const std::string& text) {
  int error = 0;
  const auto failed = [&error] {
    if (!error) error = errno ? errno : EIO;
  };
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0) failed();
  // Buffered output fails only here, and a file system may say a write
  // failed only when the file is closed.
  if (std::fflush(stdout) != 0) failed();
  if (std::fclose(stdout) != 0) failed();
  return error;
}

// The answer or help written, or exit 1 with why not.
int Written(const std::string& text, const char* what) {
  const int error = WriteOut(text);
  if (!error) return 0;
  std::fprintf(stderr, "ko_convert: cannot write the %s: %s\n", what, std::strerror(error));
  return 1;
}

// A query's exit status carries its answer to the host, which says it only
// once the query's copy of the source, if it made one, is gone: kAnswered,
// plus 2 when the conversion is supported, plus 1 when it is needed.
constexpr int kAnswered = 64;

// The compatibility query, run in a process of its own: the library may
// read the source from a copy in the temporary folder, and whatever ends the
// query, that copy goes. A copy that cannot be removed is a failure, said
// with its path.
[[noreturn]] void Query(const Ferrule& f, const char* source, const char* app_id, int major,
                        int minor) {
  const QueryLeftovers leftovers(source);
  const auto left_text = [source](const std::vector<std::string>& left) {
    std::string text = "the copy of " + std::string(source) +
                       " made for the query could not be removed; remove it by hand:";
    for (const std::string& path : left) text += " " + path;
    return text;
  };
  ChildEnding ending;
  ending.work = "query";
  ending.clean_up = [&] {
    const std::vector<std::string> left = leftovers.Remove();
    return left.empty() ? "nothing of the query is left in " + leftovers.folder()
                        : left_text(left);
  };
  ending.exited = [&](int status) {
    const std::vector<std::string> left = leftovers.Remove();
    if (status >= kAnswered && status < kAnswered + 4) {
      const bool supported = ((status - kAnswered) & 2) != 0;
      const bool needed = ((status - kAnswered) & 1) != 0;
      status = Written(std::string("supported: ") + (supported ? "yes" : "no") +
                           "\nneeds conversion: " + (needed ? "yes" : "no") + "\n",
                       "answer");
    }
    if (left.empty()) return status;
    std::fprintf(stderr, "ko_convert: %s\n", left_text(left).c_str());
    return 1;
  };
  RunInChildProcess(
      [&] {
        bool supported = false, needed = false;
        if (!f.status(source, app_id, major, minor, &supported, &needed))
          return ReportFailure(f, source, std::string(), nullptr);
        return kAnswered + (supported ? 2 : 0) + (needed ? 1 : 0);
      },
      ending);
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = DefaultLibrary();
  bool status_mode = false;
  bool quiet = false;
  std::vector<const char*> args;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_ended) {
      args.push_back(argv[i]);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "-h" || a == "--help") {
      return Written(kUsage, "help");
    } else if (a == "--library") {
      if (i + 1 == argc || !*argv[i + 1]) {
        std::fprintf(stderr, "ko_convert: option --library needs a path\n\n%s", kUsage);
        return 2;
      }
      library = argv[++i];
    } else if (a == "--status") {
      status_mode = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "ko_convert: unknown option %s\n\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      args.push_back(argv[i]);
    }
  }
  const size_t expected = status_mode ? 4 : 5;
  int major = 0, minor = 0;
  if (args.size() != expected || !ParseInt(args[expected - 2], &major) ||
      !ParseInt(args[expected - 1], &minor)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  Ferrule f;
  if (!Load(library, &f)) return 2;

  if (status_mode) Query(f, args[0], args[1], major, minor);
  Convert(f, args[0], args[1], args[2], major, minor, quiet);
}
