#!/usr/bin/env bash
# The sound-server tests (continuous playback at multipliers 1, 4 and 32 without
# gap, repeat or loss; pulses whole; stop and level timing; the program's pulses
# at the sink) run again and again while a CPU hog at normal priority keeps
# every core busy. Reports how many runs failed (goal: 0).
#
#   bench/busy-sound.sh [RUNS] [BUILD_DIR]   (default: 20 runs, build/bench, Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
build="${2:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" generator_pulse_tests run_pulse_tests earsight

. "$root/scripts/cpu-hogs.sh"
start_cpu_hogs "$(nproc)"

failed=0
log="$(mktemp)"
for run in $(seq "$runs"); do
  if (cd "$build" && QT_QPA_PLATFORM=offscreen "$root/scripts/with-pulseaudio.sh" ctest -L pulse >"$log" 2>&1); then
    echo "run $run: passed"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED: $(grep -E '\(Failed\)|Failed  ' "$log" | sed 's/.*: //' | tr '\n' ' ')"
  fi
done
rm -f "$log"
echo "sound-server tests with every core busy: $failed of $runs runs failed (goal: 0)"
