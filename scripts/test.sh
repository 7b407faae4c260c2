#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then an
# AddressSanitizer + UndefinedBehaviorSanitizer build, then the tests of the
# threads (audio engine, voices, WAV writer, playback worker, capture driver)
# under ThreadSanitizer. Tests that need a sound server run against a private
# PulseAudio server with a null sink.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# run_suite NAME BUILD_DIR [CMAKE_OPTION...] [-- CTEST_OPTION...]
# EARSIGHT_TARGETS, when set, limits the build to those targets.
run_suite() {
  local name="$1" dir="$2"
  shift 2
  local cmake_opts=() ctest_opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_opts=("$@")
  echo "== $name: build"
  cmake -S "$root" -B "$dir" -G Ninja "${cmake_opts[@]}" >/dev/null
  local targets=()
  for target in ${EARSIGHT_TARGETS:-}; do targets+=(--target "$target"); done
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
  echo "== $name: tests"
  local wrapper=()
  [ -x "$root/scripts/with-pulseaudio.sh" ] && wrapper=("$root/scripts/with-pulseaudio.sh")
  (cd "$dir" && "${wrapper[@]}" ctest --output-on-failure -j "$jobs" "${ctest_opts[@]}")
}

run_suite "normal" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=ON
"$root/scripts/check-package.sh"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "address+undefined" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DEARSIGHT_BENCH=OFF \
  -DEARSIGHT_SANITIZE=address,undefined
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  EARSIGHT_TARGETS="generator_worker_tests audio_tests cue_threads_tests capture_threads_tests" \
  run_suite "thread" "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DEARSIGHT_BENCH=OFF \
  -DEARSIGHT_SANITIZE=thread -- -L threads
echo "All test suites passed."
