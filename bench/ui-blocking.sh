#!/usr/bin/env bash
# The longest time the user-interface thread is held during 100 ticks of the
# bird mode at a 20 ms time step, on the demo video (goal: at most 20 ms).
#
#   bench/ui-blocking.sh [BUILD_DIR]    (default: build/bench, a Release build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" ui_blocking_bench
exec "$build/bench/windows/ui_blocking_bench"
