// What working in a conversion's private folder costs, each measurement
// paired inside every iteration with the same work done the plain way, the
// order flipped each time, so both see the same machine:
//
// - SessionWork: a conversion's kind of work on a grown example session
//   (opening it, small and large write transactions, a table rebuild, the
//   finished copy by "VACUUM INTO"), once on a working file in a private
//   folder reached through "/proc/self/fd/N" with this library's VFS and
//   connection, once on a copy reached by its plain name with SQLite's
//   default VFS; with a rollback journal and in write-ahead-log mode.
// - WorkingPlace: making and removing where a conversion works: a private
//   folder with a working file in it, against the locked files beside the
//   target that conversions used before (an anchor and a file named after it).
//
// The time shown is the private folder's; "plain" is the other's, in the
// same iterations; "folder/plain" is the median of the iterations' ratios,
// "cpu_folder/plain" the same in this thread's CPU time.
//
//   bench_working_folder_bench [--benchmark_repetitions=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_sessions.h"
#include "common/sql_utils.h"
#include "common/working_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The run's own folder, removed when the run ends.
std::string g_run_folder;

// Wall and CPU time of the work timed, the CPU time this thread's own
// (less disturbed by whatever else the machine runs).
struct Spent {
  double wall = 0, cpu = 0;
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class Stopwatch {
 public:
  Stopwatch() : wall_(Clock::now()), cpu_(ThreadCpuSeconds()) {}
  void Stop(Spent* spent) const {
    spent->wall = std::chrono::duration<double>(Clock::now() - wall_).count();
    spent->cpu = ThreadCpuSeconds() - cpu_;
  }

 private:
  Clock::time_point wall_;
  double cpu_;
};

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `folder` and `plain` once each per iteration, in turn, and reports
// the folder's wall time, the plain one's, and the medians of their ratios
// in wall and in CPU time.
template <typename Folder, typename Plain>
void Paired(benchmark::State& state, double unit, const char* unit_name, Folder folder,
            Plain plain) {
  std::vector<double> wall_ratios, cpu_ratios;
  double plain_total = 0;
  bool folder_first = true;
  for (auto _ : state) {
    Spent in_folder, in_plain;
    bool ok = false;
    try {
      ok = folder_first ? folder(&in_folder) && plain(&in_plain)
                        : plain(&in_plain) && folder(&in_folder);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench: %s\n", e.what());
    }
    if (!ok) {
      state.SkipWithError("the work failed (see stderr)");
      return;
    }
    folder_first = !folder_first;
    state.SetIterationTime(in_folder.wall);
    plain_total += in_plain.wall;
    wall_ratios.push_back(in_folder.wall / in_plain.wall);
    cpu_ratios.push_back(in_folder.cpu / in_plain.cpu);
  }
  state.counters[std::string("plain_") + unit_name] =
      plain_total * unit / static_cast<double>(wall_ratios.size());
  state.counters["folder/plain"] = MedianOf(wall_ratios);
  state.counters["cpu_folder/plain"] = MedianOf(cpu_ratios);
}

// The example grown to `snapshots` snapshots, in write-ahead-log mode or
// not; made once per run.
const std::string& Source(int snapshots, bool wal) {
  static std::map<std::pair<int, bool>, std::string> made;
  std::string& path = made[{snapshots, wal}];
  if (!path.empty()) return path;
  const std::string candidate =
      g_run_folder + "/source_" + std::to_string(snapshots) + (wal ? "_wal" : "") + ".session";
  if (bench::CreateFromSql(candidate, bench::ReadText(KO_EXAMPLE_SQL)) &&
      bench::GrowSnapshots(candidate, 2, snapshots, "Q10") &&
      (!wal || bench::ExecOn(candidate, "PRAGMA journal_mode=WAL;")))
    path = candidate;
  return path;
}

bool Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "bench: %s: %s\n", sql.c_str(), message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  return false;
}

// What a conversion does on its working file, in small: the settings of its
// connections, small write transactions (each a journal made and removed,
// or a log appended to), one large one that rebuilds a table and rewrites
// another, and the finished copy.
bool ConversionWork(sqlite3* db, const std::string& finished) {
  int ignored = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &ignored);
  mixer_session::skip_durable_writes(db);
  mixer_session::skip_erasing_freed_content(db);
  if (!Exec(db, "PRAGMA journal_size_limit=10485760")) return false;
  sqlite3_stmt* touch = nullptr;
  // Each writes a changed row: SQLite writes no page for a row stored as it was.
  if (sqlite3_prepare_v2(db,
                         "UPDATE snapshot SET name = name || '.' WHERE id IN "
                         "(SELECT id FROM snapshot ORDER BY id LIMIT 1 OFFSET ?)",
                         -1, &touch, nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  for (int i = 0; ok && i < 40; ++i) {
    sqlite3_bind_int(touch, 1, i);
    ok = sqlite3_step(touch) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_reset(touch);
  }
  sqlite3_finalize(touch);
  ok = ok &&
       Exec(db,
            "BEGIN;"
            "CREATE TABLE rebuilt AS SELECT * FROM snapshot_plugin ORDER BY snapshot_id;"
            "CREATE INDEX rebuilt_by_preset ON rebuilt(preset_id);"
            "UPDATE plugin_preset SET ref_count = ref_count + 1;"
            "DROP TABLE rebuilt;"
            "COMMIT;");
  sqlite3_stmt* vacuum = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr) == SQLITE_OK &&
       sqlite3_bind_text(vacuum, 1, finished.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_step(vacuum) == SQLITE_DONE;
  if (!ok) std::fprintf(stderr, "bench: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(vacuum);
  return ok;
}

void SessionWork(benchmark::State& state) {
  const std::string& source = Source(static_cast<int>(state.range(0)), state.range(1) != 0);
  if (source.empty()) {
    state.SkipWithError("cannot make the session");
    return;
  }
  const std::string held_target = g_run_folder + "/held/converted.session";
  const std::string plain_folder = g_run_folder + "/plain";
  fs::create_directories(fs::path(held_target).parent_path());
  fs::create_directories(plain_folder);
  working_files::PrivateFolder folder(held_target);
  working_files::HeldFile working(folder.Beside(held_target));
  if (working.path().empty()) {
    state.SkipWithError("cannot make the private folder");
    return;
  }
  const auto overwrite = fs::copy_options::overwrite_existing;

  Paired(
      state, 1e3, "ms",
      [&](Spent* spent) {
        fs::copy_file(source, working.path(), overwrite);
        const Stopwatch watch;
        mixer_session::SqliteConection connection;
        connection.open_db(working.path().c_str());
        working_files::HeldFile finished(folder.Beside(held_target));
        const bool ok =
            !finished.path().empty() && ConversionWork(connection.get_db(), finished.path());
        connection.close();
        watch.Stop(spent);
        return ok;
      },
      [&](Spent* spent) {
        const std::string path = plain_folder + "/working.session";
        const std::string finished = plain_folder + "/finished.session";
        fs::copy_file(source, path, overwrite);
        fs::remove(finished);
        const Stopwatch watch;
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  ConversionWork(db, finished);
        sqlite3_close(db);
        watch.Stop(spent);
        return ok;
      });
}
BENCHMARK(SessionWork)
    ->ArgNames({"snapshots", "wal"})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void WorkingPlace(benchmark::State& state) {
  const std::string target = g_run_folder + "/place/converted.session";
  fs::create_directories(fs::path(target).parent_path());
  Paired(
      state, 1e6, "us",
      [&](Spent* spent) {
        const Stopwatch watch;
        working_files::PrivateFolder folder(target);
        working_files::HeldFile working(folder.Beside(target));
        const bool ok = !working.path().empty();
        working.Remove();
        folder.Remove();
        watch.Stop(spent);
        return ok;
      },
      [&](Spent* spent) {
        const Stopwatch watch;
        working_files::HeldFile anchor(target);
        working_files::HeldFile working(anchor.path());
        const bool ok = !working.path().empty();
        working.Remove();
        anchor.Remove();
        watch.Stop(spent);
        return ok;
      });
}
BENCHMARK(WorkingPlace)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string pattern = (fs::temp_directory_path() / "working_folder_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("bench: mkdtemp");
    return 1;
  }
  g_run_folder = pattern;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_run_folder, ignored);
  return 0;
}
