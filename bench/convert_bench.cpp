// Conversion time and memory on the four roads to 3.20.0.6 and the two
// roads down (a mixer session to 2.12 through the legacy library, a rack
// session from 3.20 to 3.2), each beside its floor in the same run: a plain
// copy of the larger of its source and its output and a "VACUUM" of that
// copy (every conversion ends with a vacuum, so none can beat that). Every
// road runs at sizes ten times apart, the rack roads in racks and in
// snapshots; every measurement runs in a child process of its own, so its
// peak resident memory is its own, and the median of the runs is shown.
//
//   bench_convert_bench [--quick] [--runs R] [--sql examples/session_3_16.sql] [--keep DIR]
//
// --keep leaves each road's source and output in DIR, to compare outputs
// between builds.
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_sessions.h"
#include "engine/api/qlr_exports.h"

namespace {

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";
const char kRack[] = "com.korvo.mixer.TCTS";

struct Sample {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

template <typename Work>
Sample InChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Sample s;
    s.ok = work(&s.seconds);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    s.max_rss_kib = usage.ru_maxrss;
    (void)!write(fds[1], &s, sizeof(s));
    _exit(0);
  }
  close(fds[1]);
  Sample s;
  if (read(fds[0], &s, sizeof(s)) != static_cast<ssize_t>(sizeof(s))) s.ok = false;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return s;
}

// Converts through Ferrule.so's export, loaded as a host loads it; only the
// conversion itself is timed.
Sample Convert(const std::string& source, const std::string& target, const char* app, int major, int minor) {
  return InChild([&](double* seconds) {
    std::filesystem::remove(target);
    void* lib = dlopen(KO_FERRULE_SO, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto convert = reinterpret_cast<QLR_ConvertSession_t>(dlsym(lib, "QLR_ConvertSession"));
    const auto start = std::chrono::steady_clock::now();
    const bool ok = convert && convert(source.c_str(), target.c_str(), app, major, minor);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      auto last = reinterpret_cast<QLR_GetLastError_t>(dlsym(lib, "QLR_GetLastError"));
      int code = 0;
      const char* text = nullptr;
      if (last) last(&code, &text);
      std::fprintf(stderr, "bench: %s to %d.%d failed: %s\n", source.c_str(), major, minor, text ? text : "?");
    }
    return ok;
  });
}

Sample CopyAndVacuum(const std::string& source, const std::string& target) {
  return InChild([&](double* seconds) {
    std::filesystem::remove(target);
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::copy_file(source, target);
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(target.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
  });
}

bool IsSqlite(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof(magic));
  return std::string(magic, 15) == "SQLite format 3";
}

Sample Median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  return samples[samples.size() / 2];
}

struct Measured {
  std::string road, size;
  Sample conversion, floor;
};

// Where --keep puts a road's files: its name and size in letters and digits.
std::string KeptName(const std::string& keep, const std::string& road, const std::string& size) {
  std::string name;
  for (char c : road + " " + size) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  return keep + "/" + name;
}

// The version a road converts to.
struct To {
  const char* app;
  int major, minor;
};

// Converts `source` `runs` times beside its floor, interleaved so both see
// the same machine.
bool Measure(const std::string& road, const std::string& size, const std::string& source, const To& to,
             const std::string& dir, int runs, const std::string& keep, std::vector<Measured>* table) {
  const std::string output = dir + "/converted.session";
  std::vector<Sample> conversions, floors;
  for (int r = 0; r < runs; ++r) {
    conversions.push_back(Convert(source, output, to.app, to.major, to.minor));
    if (!conversions.back().ok) return false;
    const bool source_larger =
        IsSqlite(source) && std::filesystem::file_size(source) > std::filesystem::file_size(output);
    floors.push_back(CopyAndVacuum(source_larger ? source : output, dir + "/copied.session"));
    if (!floors.back().ok) return false;
  }
  if (!keep.empty()) {
    const std::string name = KeptName(keep, road, size);
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(source, name + (IsSqlite(source) ? ".source.session" : ".source.tcxs"), overwrite);
    std::filesystem::copy_file(output, name + ".session", overwrite);
  }
  table->push_back({road, size, Median(conversions), Median(floors)});
  const Measured& m = table->back();
  std::fprintf(stderr, "bench: %s, %s: %.3f s (floor %.3f s)\n", road.c_str(), size.c_str(),
               m.conversion.seconds, m.floor.seconds);
  return true;
}

// The legacy library is found where a host installs it: under the
// machine-wide data folder, here a folder of the run's own.
bool InstallLegacyLibrary(const std::string& dir) {
  const std::filesystem::path folder = std::filesystem::path(dir) / "data" / "Korvo Labs" / "Session Converters";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::remove(folder / "Gimbal_2_18.so", error);
  std::filesystem::create_symlink(KO_GIMBAL_SO, folder / "Gimbal_2_18.so", error);
  return !error && setenv("ProgramData", (std::filesystem::path(dir) / "data").c_str(), 1) == 0;
}

// The example taken down to 2.12 as the older application, whose sessions
// go that far (the way down removes its automixer, which 2.12 has no type for).
bool MakeLegacySession(const std::string& example_sql, const std::string& dir, const std::string& out) {
  const std::string modern = dir + "/example_orca.session";
  return bench::CreateFromSql(modern, example_sql) &&
         bench::ExecOn(modern, std::string("UPDATE info SET application_type = '") + kOrca + "';") &&
         Convert(modern, out, kOrca, 2, 12).ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sql_path = "examples/session_3_16.sql";
  int runs = 3;
  bool quick = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
      runs = 1;
    } else if (a == "--sql" && i + 1 < argc) {
      sql_path = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--runs R] [--sql examples/session_3_16.sql] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  const std::string example_sql = bench::ReadText(sql_path);
  if (example_sql.empty()) {
    std::fprintf(stderr, "bench: cannot read %s (run from the repository root or pass --sql)\n", sql_path.c_str());
    return 1;
  }
  // A folder of the run's own: a name no other run or clean-up can share.
  std::string pattern = (std::filesystem::temp_directory_path() / "convert_roads_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("bench: mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  if (!keep.empty()) std::filesystem::create_directories(keep);
  if (!InstallLegacyLibrary(dir)) {
    std::fprintf(stderr, "bench: cannot install the legacy library under %s\n", dir.c_str());
    return 1;
  }

  // Sizes: snapshots added to the mixer sessions; racks and snapshots of the
  // rack session, each grown ten times from the first.
  const int snapshots = quick ? 20 : 200;
  const int racks = quick ? 2 : 5;
  const int rack_snapshots = quick ? 4 : 20;

  const To pavane_3_20{kPavane, 3, 20}, orca_3_20{kOrca, 3, 20}, orca_2_12{kOrca, 2, 12};
  const To rack_3_20{kRack, 3, 20}, rack_3_2{kRack, 3, 2};
  std::vector<Measured> table;
  bool ok = true;
  const std::string legacy = dir + "/legacy_2_12.session";
  ok = ok && MakeLegacySession(example_sql, dir, legacy);
  for (int size : {snapshots, snapshots * 10}) {
    if (!ok) break;
    const std::string grown = dir + "/mixer_3_16.session";
    const std::string snapshots_size = std::to_string(size) + " snapshots";
    ok = bench::CreateFromSql(grown, example_sql) && bench::GrowSnapshots(grown, 2, size, "Q10") &&
         Measure("3.16.0.2 -> 3.20", snapshots_size, grown, pavane_3_20, dir, runs, keep, &table);
    const std::string old = dir + "/legacy_grown.session";
    ok = ok && std::filesystem::copy_file(legacy, old, std::filesystem::copy_options::overwrite_existing) &&
         bench::GrowSnapshots(old, 2, size, "Q10") &&
         Measure("2.12 -> 3.20 (legacy)", snapshots_size, old, orca_3_20, dir, runs, keep, &table);
    // The same grown session as the older application, all the way down.
    ok = ok && bench::ExecOn(grown, std::string("UPDATE info SET application_type = '") + kOrca + "';") &&
         Measure("3.16.0.2 -> 2.12 (legacy, down)", snapshots_size, grown, orca_2_12, dir, runs, keep, &table);
  }
  const std::pair<int, int> rack_sizes[] = {
      {racks, rack_snapshots}, {racks * 10, rack_snapshots}, {racks * 10, rack_snapshots * 10}};
  for (const auto& [r, s] : rack_sizes) {
    if (!ok) break;
    const std::string size = std::to_string(r) + " racks x " + std::to_string(s) + " snapshots";
    const std::string tcxs = dir + "/rack.tcxs";
    const std::string imported = dir + "/rack_3_2.session";
    const std::string latest = dir + "/rack_3_20.session";
    ok = bench::WriteRackSession(tcxs, r, s) && Measure("tcxs -> 3.20", size, tcxs, rack_3_20, dir, runs, keep, &table) &&
         Convert(tcxs, imported, kRack, 3, 2).ok &&
         Measure("3.2 (rack import) -> 3.20", size, imported, rack_3_20, dir, runs, keep, &table) &&
         Convert(tcxs, latest, kRack, 3, 20).ok &&
         Measure("3.20 -> 3.2 (rack, down)", size, latest, rack_3_2, dir, runs, keep, &table);
  }
  if (!ok) {
    std::fprintf(stderr, "bench: the sessions are left in %s\n", dir.c_str());
    return 1;
  }
  std::filesystem::remove_all(dir);

  std::printf("| road | size | conversion s | floor s | ratio | peak MiB (floor) |\n"
              "|---|---|---:|---:|---:|---:|\n");
  std::vector<Measured> sorted = table;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Measured& a, const Measured& b) { return a.road < b.road; });
  for (const Measured& m : sorted) {
    std::printf("| %s | %s | %.3f | %.3f | %.2f | %.1f (%.1f) |\n", m.road.c_str(), m.size.c_str(),
                m.conversion.seconds, m.floor.seconds, m.conversion.seconds / m.floor.seconds,
                m.conversion.max_rss_kib / 1024.0, m.floor.max_rss_kib / 1024.0);
  }
  // Growth for ten times the size: about 10 in time is linear, and past
  // twice that a road holds a step that grows faster than its data; memory
  // should stay flat on the mixer roads and grow at most linearly on the rack
  // roads.
  std::printf("\n| road | grown | time x | memory x | faster than the data |\n|---|---|---:|---:|---|\n");
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    const Measured& a = sorted[i];
    const Measured& b = sorted[i + 1];
    if (a.road != b.road) continue;
    const double time_x = b.conversion.seconds / a.conversion.seconds;
    std::printf("| %s | %s -> %s | %.1f | %.1f | %s |\n", a.road.c_str(), a.size.c_str(), b.size.c_str(), time_x,
                static_cast<double>(b.conversion.max_rss_kib) / a.conversion.max_rss_kib,
                time_x > 20 ? "yes" : "");
  }
  return 0;
}
