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
//
// Each query and conversion runs in a child process of its own, timed around
// the export's call alone.
//
//   bench_source_snapshot_bench [--benchmark_filter=REGEX] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <dlfcn.h>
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

// Seconds of one call of `call` on Ferrule.so, loaded as a host loads it, in
// a child process of its own; negative when it failed (the library's error
// printed, prefixed by `what`).
double TimedInChild(const std::string& what, const std::function<bool(void* lib)>& call) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double seconds = -1;
    void* lib = dlopen(KO_FERRULE_SO, RTLD_NOW | RTLD_LOCAL);
    if (lib) {
      const auto start = std::chrono::steady_clock::now();
      const bool ok = call(lib);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        auto last = reinterpret_cast<QLR_GetLastError_t>(dlsym(lib, "QLR_GetLastError"));
        int code = 0;
        const char* text = nullptr;
        if (last) last(&code, &text);
        std::fprintf(stderr, "bench: %s failed: %s\n", what.c_str(), text ? text : "?");
        seconds = -1;
      }
    }
    (void)!write(fds[1], &seconds, sizeof seconds);
    _exit(0);
  }
  close(fds[1]);
  double seconds = -1;
  if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return seconds;
}

double ConvertInChild(const std::string& source, const char* app, int major, int minor) {
  const std::string target = Target();
  std::error_code ignored;
  fs::remove(target, ignored);
  return TimedInChild(source + " to " + std::to_string(major) + "." + std::to_string(minor),
                      [&](void* lib) {
                        auto convert = reinterpret_cast<QLR_ConvertSession_t>(
                            dlsym(lib, "QLR_ConvertSession"));
                        return convert && convert(source.c_str(), target.c_str(), app, major, minor);
                      });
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

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `shared` and `ordinary` once each per iteration, the order flipped
// every time, and reports the shared one's time, the ordinary one's mean
// (`ordinary_name`_ms), and the medians of the pairs' ratios and differences.
// False once a run failed or `after_each` said no.
bool Paired(benchmark::State& state, const std::function<double()>& shared,
            const std::function<double()>& ordinary, const std::string& ordinary_name,
            const std::function<bool()>& after_each = [] { return true; }) {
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
  state.counters["shared/" + ordinary_name] = MedianOf(ratios);
  state.counters["shared-" + ordinary_name + "_ms"] = MedianOf(differences) * 1e3;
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

// The legacy library is found where a host installs it: under the
// machine-wide data folder, here one of the run's own.
bool InstallLegacyLibrary() {
  const fs::path folder = fs::path(g_run_folder) / "data" / "Korvo Labs" / "Session Converters";
  std::error_code error;
  fs::create_directories(folder, error);
  fs::create_symlink(KO_GIMBAL_SO, folder / "Gimbal_2_18.so", error);
  return !error && setenv("ProgramData", (fs::path(g_run_folder) / "data").c_str(), 1) == 0;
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
  if (!InstallLegacyLibrary()) {
    std::fprintf(stderr, "bench: cannot install the legacy library under %s\n", g_run_folder.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_run_folder, ignored);
  return 0;
}
