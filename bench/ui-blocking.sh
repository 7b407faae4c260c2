#!/usr/bin/env bash
# The longest time the user-interface thread is held during 100 ticks of the
# bird mode at a 20 ms time step, on the demo video (goal: at most 20 ms).
#
#   bench/ui-blocking.sh [BUILD_DIR]    (default: build/bench, a Release build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEARSIGHT_TESTS=OFF -DEARSIGHT_BENCH=ON >/dev/null
fi
cmake --build "$build" --target ui_blocking_bench >/dev/null
exec "$build/bench/app/ui_blocking_bench"
