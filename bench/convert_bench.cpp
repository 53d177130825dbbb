// Conversion of a large session, 3.16.0.2 to 3.20.0.6, beside the floor that
// finishing alone imposes: a plain copy of the same file and a "VACUUM".
// Each measurement runs in a child process of its own so its peak resident
// memory is its own. Two sizes ten times apart show whether time grows
// linearly with the number of snapshots.
//
//   bench_convert_bench [--sql examples/session_3_16.sql] [--snapshots N] [--runs R]
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/qlr_exports.h"

namespace {

struct Sample {
  double seconds = 0;
  long max_rss_kib = 0;
  bool ok = false;
};

bool Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "bench: SQL failed: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
  }
  return true;
}

// The example session with `snapshots` more snapshots, each with a state per
// plug and setup (one preset of its own), an I/O chunk of its own and two
// assignments.
bool BuildSession(const std::string& sql_path, const std::string& out, int snapshots) {
  std::ifstream in(sql_path);
  if (!in) {
    std::fprintf(stderr, "bench: cannot read %s (run from the repository root or pass --sql)\n",
                 sql_path.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(out);
  sqlite3* db = nullptr;
  if (sqlite3_open(out.c_str(), &db) != SQLITE_OK) return false;
  const std::string first = "1000";
  const std::string last = std::to_string(1000 + snapshots - 1);
  const bool ok =
      Exec(db, text.str()) &&
      Exec(db,
           "BEGIN;"
           "WITH RECURSIVE n(i) AS (SELECT " + first + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
               last + ") INSERT INTO snapshot SELECT i, NULL, i, 'Scene ' || i, '', '', 120, 0 FROM n;"
           // Session files index the referencing columns the recount looks up.
           "CREATE INDEX IF NOT EXISTS idx_snapshot_iom_iom_chunk_id ON snapshot_iom (iom_chunk_id);"
           "INSERT INTO plugin_preset (id, hash, ref_count, preset) SELECT id + 1000000, 'p' || id, "
           "0, '<PresetChunkXMLTree version=\"2\" n=\"' || id || '\"/>' FROM snapshot WHERE id >= " +
               first + ";"
           "INSERT INTO snapshot_plugin (plug_id, preset_id, snapshot_id, setup_type_id, bypass, "
           "mute, docked, fw_posx, fw_posy, fw_always_on_top) SELECT p.id, CASE WHEN st.id = 0 "
           "THEN s.id + 1000000 ELSE 1 + (s.id % 2) END, s.id, st.id, 0, 0, 1, -9999, -9999, 0 "
           "FROM snapshot s, plug p, setup_type st WHERE s.id >= " + first + ";"
           "INSERT INTO iom_chunks (id, hash, ref_count, chunk) SELECT id + 1000000, 'c' || id, 0, "
           "hex(randomblob(64)) FROM snapshot WHERE id >= " + first + ";"
           "INSERT INTO snapshot_iom (snapshot_id, io_bank, iom_chunk_id) SELECT id, 0, id + 1000000 "
           "FROM snapshot WHERE id >= " + first + ";"
           "INSERT INTO snapshot_assignment (snapshot_id, src_id, src_section_type, "
           "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, "
           "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type, "
           "status) SELECT id, 15, 0, 0, 0, 1, 0, 14, 0, 0, 0, 1, 0, 1 FROM snapshot WHERE id >= " +
               first + " UNION ALL SELECT id, 14, 0, 0, 0, 1, 0, 15, 0, 0, 0, 1, 0, 1 FROM snapshot "
               "WHERE id >= " + first + ";"
           "COMMIT;");
  sqlite3_close(db);
  return ok;
}

template <typename Work>
Sample InChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    Sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    s.max_rss_kib = usage.ru_maxrss;
    s.ok = ok;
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

Sample Convert(const std::string& source, const std::string& target) {
  return InChild([&] {
    std::filesystem::remove(target);
    void* lib = dlopen(KO_FERRULE_SO, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto convert = reinterpret_cast<QLR_ConvertSession_t>(dlsym(lib, "QLR_ConvertSession"));
    const bool ok = convert && convert(source.c_str(), target.c_str(), "com.korvo.mixer.pavane", 3, 20);
    if (!ok) {
      auto last = reinterpret_cast<QLR_GetLastError_t>(dlsym(lib, "QLR_GetLastError"));
      int code = 0;
      const char* text = nullptr;
      if (last) last(&code, &text);
      std::fprintf(stderr, "bench: conversion failed: %s\n", text ? text : "?");
    }
    return ok;
  });
}

Sample CopyAndVacuum(const std::string& source, const std::string& target) {
  return InChild([&] {
    std::filesystem::remove(target);
    std::filesystem::copy_file(source, target);
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(target.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  });
}

Sample Best(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  return samples[samples.size() / 2];  // the median
}

}  // namespace

int main(int argc, char** argv) {
  std::string sql = "examples/session_3_16.sql";
  int snapshots = 2000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--sql") sql = argv[i + 1];
    else if (a == "--snapshots") snapshots = std::atoi(argv[i + 1]);
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string dir = (std::filesystem::temp_directory_path() / "ko_convert_bench").string();
  std::filesystem::create_directories(dir);

  std::printf("%10s %12s %10s %10s %10s %10s %8s %8s\n", "snapshots", "file KiB", "conv s",
              "floor s", "conv MiB", "floor MiB", "time x", "mem x");
  double previous_time = 0;
  for (int size : {snapshots, snapshots * 10}) {
    const std::string source = dir + "/source_" + std::to_string(size) + ".session";
    if (!BuildSession(sql, source, size)) return 1;
    std::vector<Sample> conv, floor;
    for (int r = 0; r < runs; ++r) {
      conv.push_back(Convert(source, dir + "/converted.session"));
      floor.push_back(CopyAndVacuum(source, dir + "/copied.session"));
      if (!conv.back().ok || !floor.back().ok) return 1;
    }
    const Sample c = Best(conv), f = Best(floor);
    std::printf("%10d %12llu %10.3f %10.3f %10.1f %10.1f %8.2f %8.2f\n", size,
                static_cast<unsigned long long>(std::filesystem::file_size(source) / 1024),
                c.seconds, f.seconds, c.max_rss_kib / 1024.0, f.max_rss_kib / 1024.0,
                c.seconds / f.seconds, static_cast<double>(c.max_rss_kib) / f.max_rss_kib);
    if (previous_time > 0)
      std::printf("conversion time grew %.1fx for 10x the snapshots\n", c.seconds / previous_time);
    previous_time = c.seconds;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
