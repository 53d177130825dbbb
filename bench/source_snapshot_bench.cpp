// What reading a source as its owner left it costs, on the example session
// grown to a few sizes:
//
// - QueryDecision: SourceSnapshot for a status query (Purpose::kQuery) on a
//   rollback session without a journal in an ordinary folder (0755), where
//   it copies nothing: the source's path resolved, its folder opened and
//   held, the source read-locked and looked at, and the private folder made
//   for a copy removed again. "link:1" reaches the source through a link at
//   its name in another ordinary folder.
// - Copy: SourceSnapshot for a conversion, made and dropped: the source
//   copied under its read lock, by a thread with a descriptor table of its
//   own, into a private folder beside the target, then removed. Every
//   conversion pays this now, in an ordinary folder (755) as in a shared one
//   (777, and sticky 1777).
// - Status: whole status queries through Ferrule.so's export, the source in
//   a 1777 folder (read from a copy in the temporary folder) and the same
//   source in a 0755 folder (read in place), paired inside every iteration
//   with the order flipped each time. The time shown is the shared folder's;
//   "in_place_ms" the ordinary one's in the same iterations; "shared/in_place"
//   and "shared-in_place_ms" the medians of the pairs' ratios and
//   differences. The temporary folder is one of the run's own, and must be
//   empty again after every query.
// - Conversion: whole conversions through Ferrule.so's export, the source in
//   a 0777 folder and the same source in a 0755 folder, paired the same way.
//   Both read from a copy now, so "shared/ordinary" shows what a shared
//   folder still adds (its folder's checks), which should be noise.
// - WalRefusals: a source in WAL mode (about 40 and 200 MB) that the session
//   writer (ko_session_writer, a process of its own) commits to 10 times a
//   second, with a PASSIVE or a TRUNCATE checkpoint after every commit or
//   with SQLite's own: how many of 8 copies (or 6 whole conversions) are
//   refused as "changed each time it was copied", as counters, and that
//   every success holds one commit.
// - Builds: whole conversions by this build's Ferrule.so against another
//   build's (BENCH_PAIRED_FERRULE_SO), the same source, paired the same way.
//
// Each query and conversion runs in a child process of its own, timed around
// the export's call alone. BENCH_FERRULE_SO names another build's Ferrule.so
// for every row that goes through the export; BENCH_PAIRED_FERRULE_SO one
// that the whole WAL conversions alternate with this build's, and that the
// Builds rows time against it. Each brings its own legacy library (beside
// it, or in its build folder's share/).
//
//   bench_source_snapshot_bench [--benchmark_filter=REGEX] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_sessions.h"
#include "common/source_snapshot.h"
#include "engine/api/qlr_exports.h"
#include "platform/port.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using source_snapshot::SourceSnapshot;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";

// The run's own folder, removed when the run ends.
std::string g_run_folder;

// Snapshots added to the example (0.85 MB; each snapshot about 20 kB) for
// each size: about 1, 10 and 50 MB.
const int kSizes[] = {10, 450, 2400};

// Folders of the run, by the mode that decides how a source in them is read.
std::string FolderOf(mode_t mode) {
  char name[16];
  std::snprintf(name, sizeof name, "%04o", static_cast<unsigned>(mode));
  const std::string dir = g_run_folder + "/" + name;
  if (!fs::exists(dir)) {
    fs::create_directory(dir);
    chmod(dir.c_str(), mode);  // past the umask
  }
  return dir;
}

// Where targets go: an ordinary folder, as most targets are.
std::string Target() { return FolderOf(0755) + "/converted.session"; }

// The example grown by `snapshots`, as "com.korvo.mixer.pavane" or, for the
// legacy road, "com.korvo.mixer.orca"; made once per run, then copied (never
// linked: a source with a second name is refused) into each folder asked for.
std::string Source(int snapshots, mode_t mode, const char* app = kPavane) {
  static std::map<std::pair<int, std::string>, std::string> grown;
  std::string& model = grown[{snapshots, app}];
  if (model.empty()) {
    const std::string candidate =
        g_run_folder + "/grown_" + std::to_string(snapshots) + "_" + app + ".session";
    if (!bench::CreateFromSql(candidate, bench::ReadText(KO_EXAMPLE_SQL)) ||
        !bench::GrowSnapshots(candidate, 2, snapshots, "Q10") ||
        !bench::ExecOn(candidate, std::string("UPDATE info SET application_type = '") + app + "';"))
      return "";
    model = candidate;
  }
  const std::string copy = FolderOf(mode) + "/" + fs::path(model).filename().string();
  if (!fs::exists(copy)) fs::copy_file(model, copy);
  return copy;
}

double Megabytes(const std::string& path) { return static_cast<double>(fs::file_size(path)) / 1e6; }

// Where a query of `source` makes its copy when it needs one: the temporary
// folder, named after the source, as the library's query does.
std::string QueryAnchor(const std::string& source) {
  return ko_port::TempFolder() + "/" + fs::path(source).filename().string();
}

void QueryDecision(benchmark::State& state) {
  const int snapshots = static_cast<int>(state.range(0));
  const bool through_link = state.range(1) != 0;
  std::string source = Source(snapshots, 0755);
  if (source.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  if (through_link) {
    const std::string link = FolderOf(0711) + "/linked_" + std::to_string(snapshots) + ".session";
    if (!fs::is_symlink(link)) fs::create_symlink(source, link);
    source = link;
  }
  const std::string anchor = QueryAnchor(source);
  for (auto _ : state) {
    try {
      const SourceSnapshot read(source, anchor, source_snapshot::Purpose::kQuery);
      if (read.copied()) {
        state.SkipWithError("a query copied a plain session in an ordinary folder");
        return;
      }
      benchmark::DoNotOptimize(read.path().data());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.counters["MB"] = Megabytes(source);
}
BENCHMARK(QueryDecision)
    ->ArgNames({"snapshots", "link"})
    ->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void Copy(benchmark::State& state) {
  const int snapshots = static_cast<int>(state.range(0));
  // The mode as written in octal: 755, 777 or 1777.
  const auto mode = static_cast<mode_t>(std::stoi(std::to_string(state.range(1)), nullptr, 8));
  const std::string source = Source(snapshots, mode);
  if (source.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  const std::string target = Target();
  for (auto _ : state) {
    try {
      const SourceSnapshot read(source, target);
      if (!read.copied()) {
        state.SkipWithError("a conversion's source was read where it is");
        return;
      }
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(source)));
  state.counters["MB"] = Megabytes(source);
}
BENCHMARK(Copy)
    ->ArgNames({"snapshots", "mode"})
    ->ArgsProduct({{kSizes[0], kSizes[1], kSizes[2]}, {755, 777, 1777}})
    ->UseRealTime()  // bytes per second of wall time: what a conversion waits
    ->Unit(benchmark::kMillisecond);

// A build's Ferrule.so, and the data folder where that build's legacy
// library is installed for the child that loads it.
struct Library {
  std::string so;
  std::string data;
};

// The library every row through the export loads: this build's, or the one
// BENCH_FERRULE_SO names.
Library g_library;
// The one BENCH_PAIRED_FERRULE_SO names, paired with it; `so` empty without.
Library g_paired;

// Seconds of one call of `call` on Ferrule.so, loaded as a host loads it, in
// a child process of its own; negative when it failed, the library's error
// printed, prefixed by `what`. With `error`, the seconds whatever the
// outcome, and the library's error there (empty when the call succeeded).
double TimedInChild(const std::string& what, const std::function<bool(void* lib)>& call,
                    std::string* error = nullptr, const Library& library = g_library) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double seconds = -1;
    std::string said = "the library cannot be loaded";
    void* lib = setenv("ProgramData", library.data.c_str(), 1) == 0
                    ? dlopen(library.so.c_str(), RTLD_NOW | RTLD_LOCAL)
                    : nullptr;
    if (lib) {
      const auto start = std::chrono::steady_clock::now();
      const bool ok = call(lib);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      said.clear();
      if (!ok) {
        auto last = reinterpret_cast<QLR_GetLastError_t>(dlsym(lib, "QLR_GetLastError"));
        int code = 0;
        const char* text = nullptr;
        if (last) last(&code, &text);
        said = text ? text : "?";
        if (!error) {
          std::fprintf(stderr, "bench: %s failed: %s\n", what.c_str(), said.c_str());
          seconds = -1;
        }
      }
    }
    (void)!write(fds[1], &seconds, sizeof seconds);
    if (error) (void)!write(fds[1], said.data(), said.size());
    _exit(0);
  }
  close(fds[1]);
  double seconds = -1;
  if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
  if (error) {
    error->clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) error->append(buffer, size_t(n));
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return seconds;
}

double ConvertInChild(const std::string& source, const char* app, int major, int minor,
                      std::string* error = nullptr, const Library& library = g_library) {
  const std::string target = Target();
  std::error_code ignored;
  fs::remove(target, ignored);
  return TimedInChild(source + " to " + std::to_string(major) + "." + std::to_string(minor),
                      [&](void* lib) {
                        auto convert = reinterpret_cast<QLR_ConvertSession_t>(
                            dlsym(lib, "QLR_ConvertSession"));
                        return convert && convert(source.c_str(), target.c_str(), app, major, minor);
                      },
                      error, library);
}

// A status query as a host asks it before converting: supported, and needing
// a conversion to 3.20.
double StatusInChild(const std::string& source) {
  return TimedInChild("the status of " + source, [&](void* lib) {
    auto status = reinterpret_cast<QLR_GetSessionCompatibilityStatus_t>(
        dlsym(lib, "QLR_GetSessionCompatibilityStatus"));
    bool supported = false, needed = false;
    return status && status(source.c_str(), kPavane, 3, 20, &supported, &needed) && supported &&
           needed;
  });
}

// The value `q` of the way up `values` sorted: 0.5 the median, 0.25 and
// 0.75 the quartiles.
double QuantileOf(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

double MedianOf(std::vector<double> values) { return QuantileOf(std::move(values), 0.5); }

// Runs `shared` and `ordinary` once each per iteration, the order flipped
// every time, and reports the shared one's time, the ordinary one's mean
// (`ordinary_name`_ms), the medians of the pairs' ratios and differences
// (named after `shared_name` and `ordinary_name`), and the ratios' quartiles
// ("_q1", "_q3"): the spread to read the median against. False once a run
// failed or `after_each` said no.
bool Paired(benchmark::State& state, const std::function<double()>& shared,
            const std::function<double()>& ordinary, const std::string& ordinary_name,
            const std::function<bool()>& after_each = [] { return true; },
            const std::string& shared_name = "shared") {
  std::vector<double> ratios, differences;
  double ordinary_total = 0;
  bool shared_first = true;
  for (auto _ : state) {
    double in_shared = -1, in_ordinary = -1;
    if (shared_first) {
      in_shared = shared();
      in_ordinary = ordinary();
    } else {
      in_ordinary = ordinary();
      in_shared = shared();
    }
    if (in_shared < 0 || in_ordinary < 0) {
      state.SkipWithError("a run failed (see stderr)");
      return false;
    }
    if (!after_each()) return false;
    shared_first = !shared_first;
    state.SetIterationTime(in_shared);
    ordinary_total += in_ordinary;
    ratios.push_back(in_shared / in_ordinary);
    differences.push_back(in_shared - in_ordinary);
  }
  state.counters[ordinary_name + "_ms"] = ordinary_total * 1e3 / static_cast<double>(ratios.size());
  state.counters[shared_name + "/" + ordinary_name] = MedianOf(ratios);
  state.counters[shared_name + "/" + ordinary_name + "_q1"] = QuantileOf(ratios, 0.25);
  state.counters[shared_name + "/" + ordinary_name + "_q3"] = QuantileOf(ratios, 0.75);
  state.counters[shared_name + "-" + ordinary_name + "_ms"] = MedianOf(differences) * 1e3;
  return true;
}

// A query in a sticky shared folder (a copy in the temporary folder) against
// the same source in an ordinary one (read in place).
void Status(benchmark::State& state) {
  const int snapshots = static_cast<int>(state.range(0));
  const std::string shared = Source(snapshots, 01777);
  const std::string ordinary = Source(snapshots, 0755);
  if (shared.empty() || ordinary.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  const std::string temp = ko_port::TempFolder();
  const auto left_nothing = [&] {
    if (fs::is_empty(temp)) return true;
    state.SkipWithError(("a query left files in " + temp).c_str());
    return false;
  };
  if (Paired(state, [&] { return StatusInChild(shared); }, [&] { return StatusInChild(ordinary); },
             "in_place", left_nothing))
    state.counters["MB"] = Megabytes(ordinary);
}
BENCHMARK(Status)
    ->ArgName("snapshots")
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Status)->ArgName("snapshots")->Arg(kSizes[2])->Iterations(7)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The roads: pavane 3.16 -> 3.20 in this library, and the same session as
// the older application down to 2.12, through the legacy library.
struct Road {
  const char* app;
  int major, minor;
};
const Road kRoads[] = {{kPavane, 3, 20}, {kOrca, 2, 12}};

// Both folders' sources are copied now; the pairing shows what a shared
// folder adds beyond that.
void Conversion(benchmark::State& state) {
  const Road& road = kRoads[state.range(0)];
  const int snapshots = static_cast<int>(state.range(1));
  const std::string shared = Source(snapshots, 0777, road.app);
  const std::string ordinary = Source(snapshots, 0755, road.app);
  if (shared.empty() || ordinary.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  const auto convert = [&](const std::string& source) {
    return [&road, source] { return ConvertInChild(source, road.app, road.major, road.minor); };
  };
  if (Paired(state, convert(shared), convert(ordinary), "ordinary"))
    state.counters["MB"] = Megabytes(ordinary);
}
// road 0: 3.16 -> 3.20; road 1: 3.16 -> 2.12 (legacy, down). More pairs
// where they are quick, to settle a median against a busy machine.
void ConversionArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"road", "snapshots"});
  for (int road : {0, 1}) b->Args({road, kSizes[0]})->Args({road, kSizes[1]});
}
BENCHMARK(Conversion)->Apply(ConversionArgs)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Conversion)
    ->ArgNames({"road", "snapshots"})
    ->ArgsProduct({{0, 1}, {kSizes[2]}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// This build's conversion against the paired build's, of the same source in
// an ordinary folder: "paired_ms", "this/paired", "this-paired_ms".
void Builds(benchmark::State& state) {
  if (g_paired.so.empty()) {
    state.SkipWithError("no BENCH_PAIRED_FERRULE_SO to compare with");
    return;
  }
  const Road& road = kRoads[state.range(0)];
  const int snapshots = static_cast<int>(state.range(1));
  const std::string source = Source(snapshots, 0755, road.app);
  if (source.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  const auto convert = [&](const Library& library) {
    return [&road, &library, source] {
      return ConvertInChild(source, road.app, road.major, road.minor, nullptr, library);
    };
  };
  if (Paired(state, convert(g_library), convert(g_paired), "paired", [] { return true; }, "this"))
    state.counters["MB"] = Megabytes(source);
}
BENCHMARK(Builds)
    ->Apply(ConversionArgs)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Builds)
    ->ArgNames({"road", "snapshots"})
    ->ArgsProduct({{0, 1}, {kSizes[2]}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How the writer checkpoints, by the rows' "checkpoint" argument: SQLite's
// own (every 1,000 pages of log), or that mode after every commit.
const char* const kCheckpoints[] = {"auto", "passive", "truncate"};

// The session writer (ko_session_writer) on a source in WAL mode, in a
// process of its own: 10 commits a second, checkpointing as `checkpoint`
// says, the session grown first to `mb` megabytes.
class Writer {
 public:
  Writer(const std::string& session, int mb, const char* checkpoint) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    std::vector<std::string> args = {KO_SESSION_WRITER, "--size=" + std::to_string(mb)};
    args.push_back(std::string("--checkpoint=") + checkpoint);
    args.insert(args.end(), {session, "wal", "10"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child_, KO_SESSION_WRITER, &actions, nullptr, argv.data(), environ) != 0)
      child_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    out_ = ends[0];
    if (child_ < 0) return;
    // Growing 200 MB takes seconds; a loaded machine may take minutes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (said_.find("ready\n") == std::string::npos && said_.find("failed") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      struct pollfd p {out_, POLLIN, 0};
      char buffer[256];
      ssize_t n = 0;
      if (left <= 0 || poll(&p, 1, int(left)) <= 0 || (n = read(out_, buffer, sizeof buffer)) <= 0)
        break;
      said_.append(buffer, size_t(n));
    }
    ready_ = said_.find("ready\n") != std::string::npos;
  }
  ~Writer() { Stop(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool ready() const { return ready_; }
  const std::string& said() const { return said_; }

  // Stops it after the commit under way: how many it committed, or -1.
  long long Stop() {
    if (child_ < 0) return -1;
    kill(child_, SIGTERM);
    char buffer[256];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) said_.append(buffer, size_t(n));
    close(out_);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    const size_t at = said_.find("committed ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return -1;
    return std::stoll(said_.substr(at + 10));
  }

 private:
  pid_t child_ = -1;
  int out_ = -1;
  bool ready_ = false;
  std::string said_;
};

// True when the session at `path` passes its integrity check and its
// writer's rows and notes are of one commit.
bool HoldsOneCommit(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  bool one = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT (SELECT group_concat(integrity_check) FROM "
                         "pragma_integrity_check) = 'ok' AND (SELECT max(n) FROM writer_rows) = "
                         "(SELECT count(n) FROM writer_rows) AND (SELECT max(n) FROM writer_rows) "
                         "= (SELECT CAST(session_notes AS INTEGER) FROM info WHERE id = 0)",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    one = sqlite3_column_int(stmt, 0) == 1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return one;
}

// What one library's reads of a WAL source came to.
struct Outcomes {
  int converted = 0, changed = 0, other = 0, torn = 0;

  void Count(const std::string& source, const std::string& error) {
    if (error.empty()) {
      ++converted;
    } else if (error.find("changed each time it was copied") != std::string::npos) {
      ++changed;
    } else {
      ++other;
      std::fprintf(stderr, "bench: %s refused: %s\n", source.c_str(), error.c_str());
    }
  }
  void Report(benchmark::State& state, const std::string& prefix) const {
    state.counters[prefix + "converted"] = converted;
    state.counters[prefix + "refused_changed"] = changed;
    state.counters[prefix + "refused_other"] = other;
    state.counters[prefix + "not_one_commit"] = torn;
  }
};

// A source in WAL mode that its owner's application writes at 10 commits a
// second while it is read: what share of the reads are refused as changing
// on every copy. "checkpoint:1" runs a PASSIVE checkpoint after every
// commit, which moves each commit into the main file and lets the log start
// afresh at the next; ":2" a TRUNCATE one, which also empties the log
// file; ":0" leaves it to SQLite (every 1,000 pages of log). "whole:0"
// times SourceSnapshot's copy for a conversion, "whole:1" whole
// conversions (3.16 -> 3.20 through the export, each in a child; with
// BENCH_PAIRED_FERRULE_SO, that build's too, in turn with this one's, the
// order flipped every time). Counters: "converted", "refused_changed"
// ("changed each time it was copied"), "refused_other" (printed),
// "not_one_commit" (a success that fails its check or mixes two commits:
// must be 0), the same for the paired build prefixed "paired_", the
// writer's "commits" and the source's "MB".
void WalRefusals(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const char* checkpoint = kCheckpoints[state.range(1)];
  const bool whole = state.range(2) != 0;
  const std::string source = FolderOf(0755) + "/written_" + std::to_string(mb) + ".session";
  const auto remove_source = [&] {
    std::error_code ignored;
    for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(source + side, ignored);
  };
  remove_source();
  if (!bench::CreateFromSql(source, bench::ReadText(KO_EXAMPLE_SQL)) ||
      !bench::ExecOn(source, std::string("UPDATE info SET application_type = '") + kPavane + "';")) {
    state.SkipWithError("cannot make the session");
    return;
  }
  Writer writer(source, mb, checkpoint);
  if (!writer.ready()) {
    state.SkipWithError(("the writer did not start: " + writer.said()).c_str());
    return;
  }
  const bool paired = whole && !g_paired.so.empty();
  Outcomes outcomes, paired_outcomes;
  // One whole conversion by `library`, counted in `counts`: its seconds.
  const auto convert = [&](const Library& library, Outcomes& counts) {
    std::string error;
    const double seconds = ConvertInChild(source, kPavane, 3, 20, &error, library);
    if (error.empty() && !HoldsOneCommit(Target())) ++counts.torn;
    // The target is in WAL mode as its source is: the check's log goes too.
    std::error_code ignored;
    for (const char* side : {"-wal", "-shm"}) fs::remove(Target() + side, ignored);
    counts.Count(source, error);
    return seconds;
  };
  bool this_first = true;
  for (auto _ : state) {
    std::string error;
    double seconds = 0;
    if (whole) {
      if (paired && !this_first) convert(g_paired, paired_outcomes);
      seconds = convert(g_library, outcomes);
      if (paired && this_first) convert(g_paired, paired_outcomes);
      this_first = !this_first;
    } else {
      const auto start = std::chrono::steady_clock::now();
      try {
        const SourceSnapshot copy(source, Target());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!HoldsOneCommit(copy.path())) ++outcomes.torn;
      } catch (const std::exception& e) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        error = e.what();
        if (error.empty()) error = "?";
      }
      outcomes.Count(source, error);
    }
    state.SetIterationTime(std::max(seconds, 0.0));
  }
  const long long commits = writer.Stop();
  state.counters["MB"] = Megabytes(source);
  outcomes.Report(state, "");
  if (paired) paired_outcomes.Report(state, "paired_");
  state.counters["commits"] = static_cast<double>(commits);
  std::error_code ignored;
  fs::remove(Target(), ignored);
  remove_source();
}
// checkpoint 1: PASSIVE after every commit; 2: TRUNCATE; 0: SQLite's own.
BENCHMARK(WalRefusals)
    ->ArgNames({"MB", "checkpoint", "whole"})
    ->ArgsProduct({{40, 200}, {1, 2, 0}, {0}})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WalRefusals)
    ->ArgNames({"MB", "checkpoint", "whole"})
    ->ArgsProduct({{40, 200}, {1, 2, 0}, {1}})
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Another build's legacy library: beside its Ferrule.so, or where a build
// folder puts it (lib/Ferrule.so, share/.../Gimbal_2_18.so).
fs::path LegacyOf(const fs::path& so) {
  const fs::path beside = so.parent_path() / "Gimbal_2_18.so";
  if (fs::exists(beside)) return beside;
  return so.parent_path().parent_path() / "share" / "Korvo Labs" / "Session Converters" /
         "Gimbal_2_18.so";
}

// `so`, or this build's Ferrule.so where it is empty, with its legacy
// library where a host installs it: under the machine-wide data folder, here
// one of the run's own (`data`).
bool InstallLibrary(const char* so, const std::string& data, Library* library) {
  const bool own = !so || !*so;
  library->so = own ? KO_FERRULE_SO : fs::absolute(so).string();
  library->data = (fs::path(g_run_folder) / data).string();
  const fs::path legacy = own ? fs::path(KO_GIMBAL_SO) : LegacyOf(library->so);
  const fs::path folder = fs::path(library->data) / "Korvo Labs" / "Session Converters";
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) fs::create_symlink(legacy, folder / "Gimbal_2_18.so", error);
  if (!error && fs::exists(library->so) && fs::exists(legacy)) return true;
  std::fprintf(stderr, "bench: cannot install %s and %s\n", library->so.c_str(), legacy.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string pattern = (fs::temp_directory_path() / "source_snapshot_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("bench: mkdtemp");
    return 1;
  }
  g_run_folder = pattern;
  chmod(g_run_folder.c_str(), 0755);  // an ordinary folder, as a user's are
  // Queries copy into a temporary folder of the run's own, which must be
  // empty again after each; named by both variables the temporary folder
  // is looked up by.
  const std::string temp = g_run_folder + "/tmp";
  if (mkdir(temp.c_str(), 0700) != 0 || setenv("SQLITE_TMPDIR", temp.c_str(), 1) != 0 ||
      setenv("TMPDIR", temp.c_str(), 1) != 0) {
    std::perror("bench: the temporary folder");
    return 1;
  }
  const char* paired = std::getenv("BENCH_PAIRED_FERRULE_SO");
  if (!InstallLibrary(std::getenv("BENCH_FERRULE_SO"), "data", &g_library) ||
      (paired && *paired && !InstallLibrary(paired, "data-paired", &g_paired))) {
    std::error_code ignored;
    fs::remove_all(g_run_folder, ignored);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_run_folder, ignored);
  return 0;
}
