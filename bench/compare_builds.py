#!/usr/bin/env python3
"""Conversion time of two builds, paired: each case is converted by the old
build's ko_convert and the new one's in turn, the one that goes first
flipping every round, so both see the same machine. Prints, per case, each
build's median wall and CPU seconds (the CPU of ko_convert and its children),
the median of the rounds' new/old ratios with their quartiles, and the
median of the rounds' wall differences (what a constant cost shows as).

The sources are what `bench_convert_bench --runs 1 --keep DIR` keeps, plus
the example as DIR/example_3_16.source.session (examples/make_session.py);
a case whose source is missing is skipped.

  bench/compare_builds.py OLD_BUILD_DIR NEW_BUILD_DIR DIR ROUNDS [TEXT]

TEXT keeps only the cases whose name holds it.
"""
import os
import statistics
import subprocess
import sys
import time

PAVANE, ORCA, RACK = "com.korvo.mixer.pavane", "com.korvo.mixer.orca", "com.korvo.mixer.TCTS"
CASES = [
    ("3.16 -> 3.20, the example", "example_3_16", PAVANE, "3", "20"),
    ("3.16 -> 3.20, 200 snapshots", "3_16_0_2_3_20_200_snapshots", PAVANE, "3", "20"),
    ("3.16 -> 3.20, 2000 snapshots", "3_16_0_2_3_20_2000_snapshots", PAVANE, "3", "20"),
    ("2.12 -> 3.20 (legacy), 200 snapshots", "2_12_3_20_legacy_200_snapshots", ORCA, "3", "20"),
    ("2.12 -> 3.20 (legacy), 2000 snapshots", "2_12_3_20_legacy_2000_snapshots", ORCA, "3", "20"),
    ("3.16 -> 2.12 (legacy, down), 200 snapshots", "3_16_0_2_2_12_legacy_down_200_snapshots", ORCA, "2", "12"),
    ("3.16 -> 2.12 (legacy, down), 2000 snapshots", "3_16_0_2_2_12_legacy_down_2000_snapshots", ORCA, "2", "12"),
    ("tcxs -> 3.20, 5 racks x 20 snapshots", "tcxs_3_20_5_racks_x_20_snapshots", RACK, "3", "20"),
    ("tcxs -> 3.20, 50 racks x 200 snapshots", "tcxs_3_20_50_racks_x_200_snapshots", RACK, "3", "20"),
    ("3.2 (rack import) -> 3.20, 50 racks x 200 snapshots", "3_2_rack_import_3_20_50_racks_x_200_snapshots", RACK, "3", "20"),
    ("3.20 -> 3.2 (rack, down), 50 racks x 200 snapshots", "3_20_3_2_rack_down_50_racks_x_200_snapshots", RACK, "3", "2"),
]


def source_of(folder, stem):
    for ending in (".source.session", ".source.tcxs"):
        if os.path.exists(os.path.join(folder, stem + ending)):
            return os.path.join(folder, stem + ending)
    return None


def convert(build, source, target, app, major, minor):
    """Wall and CPU seconds of one ko_convert run."""
    if os.path.lexists(target):
        os.remove(target)
    command = [os.path.join(build, "tools", "ko_convert"), "--quiet", source, target, app, major, minor]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("compare_builds: failed: " + " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    builds = {"old": sys.argv[1], "new": sys.argv[2]}
    folder, rounds = sys.argv[3], int(sys.argv[4])
    only = sys.argv[5] if len(sys.argv) == 6 else ""
    cases = [(name, source_of(folder, stem), app, major, minor)
             for name, stem, app, major, minor in CASES if only in name]
    cases = [case for case in cases if case[1]]
    if not cases:
        sys.exit("compare_builds: no sources in " + folder)
    targets = {which: os.path.join(folder, "compared_%s.session" % which) for which in builds}
    samples = {case[0]: {"old": [], "new": []} for case in cases}
    for round_number in range(rounds):
        order = ["old", "new"] if round_number % 2 == 0 else ["new", "old"]
        for name, source, app, major, minor in cases:
            for which in order:
                samples[name][which].append(convert(builds[which], source, targets[which], app, major, minor))
        print("compare_builds: round %d of %d" % (round_number + 1, rounds), file=sys.stderr, flush=True)
    for target in targets.values():
        if os.path.lexists(target):
            os.remove(target)

    print("| case | old s | new s | new/old (quartiles) | old CPU s | new CPU s | new/old CPU (quartiles) "
          "| new - old ms |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, *_ in cases:
        cells = [name]
        for measure in (0, 1):
            old = [sample[measure] for sample in samples[name]["old"]]
            new = [sample[measure] for sample in samples[name]["new"]]
            ratios = [n / o for n, o in zip(new, old)]
            low, _, high = statistics.quantiles(ratios, n=4, method="inclusive") if len(ratios) > 1 else ratios * 3
            cells += ["%.3f" % statistics.median(old), "%.3f" % statistics.median(new),
                      "%.3f (%.3f-%.3f)" % (statistics.median(ratios), low, high)]
        walls = zip(samples[name]["new"], samples[name]["old"])
        cells.append("%+.1f" % (1000 * statistics.median(n[0] - o[0] for n, o in walls)))
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
