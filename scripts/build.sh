#!/usr/bin/env bash
# Configures and builds into ./build (override with BUILD_DIR): the CMake
# targets named as arguments, or everything when none is named.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
if (($#)); then targets=(--target "$@"); fi
cmake --build "$build" "${targets[@]}" -- -j"$(nproc)"
