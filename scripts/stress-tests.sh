#!/usr/bin/env bash
# The tests most exposed to a busy machine (the threaded ones, the ones at a
# real sound server, and 'earsight run' as a user runs it) run RUNS times while
# two CPU hogs at normal priority compete for the cores. Reports the failures
# per test (goal: none). Not part of CI.
#
#   scripts/stress-tests.sh [RUNS] [BUILD_DIR]
#     RUNS: default 5. BUILD_DIR: default build/test if it exists (the test
#     command's build), else build/stress, configured like it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
build="${2:-}"
if [ -z "$build" ]; then
  build="$root/build/test"
  [ -f "$build/CMakeCache.txt" ] || build="$root/build/stress"
fi
export QT_QPA_PLATFORM=offscreen

echo "== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target earsight audio_tests cue_threads_tests generator_worker_tests generator_pulse_tests run_tests \
  run_pulse_tests >/dev/null

. "$root/scripts/cpu-hogs.sh"
start_cpu_hogs 2

log="$(mktemp)"
failures="$(mktemp)"
trap 'stop_cpu_hogs; rm -f "$log" "$failures"' EXIT
for run in $(seq "$runs"); do
  if (cd "$build" && "$root/scripts/with-pulseaudio.sh" ctest -L '^(threads|pulse|run)$' --output-on-failure >"$log" 2>&1); then
    echo "run $run: passed ($(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log"))"
  else
    failed="$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //')"
    echo "run $run: FAILED: $(echo "$failed" | tr '\n' ';' | sed 's/;$//')"
    echo "$failed" >>"$failures"
    grep -E '^\S+:[0-9]+: Failure' -A4 "$log" | head -40 | sed 's/^/    /'
  fi
done

echo "== failures per test in $runs runs with two CPU hogs"
if [ -s "$failures" ]; then
  sort "$failures" | uniq -c | sort -rn
  exit 1
fi
echo "none"
