#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build and the
# package made from it, an AddressSanitizer + UndefinedBehaviorSanitizer build,
# the arithmetic's tests with the portable extended type forced, an arm64 build
# whose tests run under qemu-user, then the tests of the threads (audio engine,
# voices, WAV writer, playback worker, the shared pass, capture driver) under
# ThreadSanitizer. Tests that need a sound server run against a private
# PulseAudio server with a null sink. Each stage's heading says how long the
# run has taken so far.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" "$root/scripts/cross-packages-arm64.txt"
# Every pkg-config module the builds ask for must come from a listed package,
# not from a file that earlier work left on this machine.
"$root/scripts/check-pkg-config.py"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Compiles are cached across clones and runs on this machine: paths are taken
# relative to the clone, so another folder's build of the same source hits.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
stage() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

# run_suite NAME BUILD_DIR [CMAKE_OPTION...] [-- CTEST_OPTION...]
# EARSIGHT_TARGETS, when set, limits the build to those targets, and
# EARSIGHT_TEST_DIRS the tests to those folders of the build's tests/.
run_suite() {
  local name="$1" dir="$2"
  shift 2
  local cmake_opts=() ctest_opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_opts=("$@")
  stage "$name: build"
  cmake -S "$root" -B "$dir" -G Ninja "${cmake_opts[@]}" >/dev/null
  local targets=()
  for target in ${EARSIGHT_TARGETS:-}; do targets+=(--target "$target"); done
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
  stage "$name: tests"
  local wrapper=()
  [ -x "$root/scripts/with-pulseaudio.sh" ] && wrapper=("$root/scripts/with-pulseaudio.sh")
  local test_dirs=(.)
  [ -n "${EARSIGHT_TEST_DIRS:-}" ] && read -ra test_dirs <<<"$EARSIGHT_TEST_DIRS" && test_dirs=("${test_dirs[@]/#/tests/}")
  for sub in "${test_dirs[@]}"; do
    (cd "$dir/$sub" && "${wrapper[@]}" ctest --output-on-failure -j "$jobs" "${ctest_opts[@]}")
  done
}

run_suite "normal" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=ON
stage "package"
"$root/scripts/check-package.sh"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "address+undefined" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DEARSIGHT_BENCH=OFF \
  -DEARSIGHT_SANITIZE=address,undefined
# The two builds that only check results are made without debug information,
# which saves a good part of their compile time.
no_debug_info=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
# The portable extended type forced where long double is already x87: the
# goldens and the exactness tests must come out the same.
EARSIGHT_TARGETS="core_tests analysis_tests analysis_core_tests analysis_thread_tests generator_tests cue_tests" \
  EARSIGHT_TEST_DIRS="core analysis generator cue" run_suite "portable extended" "$root/build/portable" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=OFF \
  -DEARSIGHT_PORTABLE_EXTENDED=ON "${no_debug_info[@]}" -- -E NOT_BUILT
# arm64: cross-built, its core, analysis and synthesis tests run under
# qemu-user (but those that start a program of their own: qemu-user cannot
# start one), and its 'analyse' and 'tone' output compared with the normal
# build's byte for byte, goldens included, by scripts/cross-compare.sh.
stage "arm64: build"
"$root/scripts/cross-build.sh" arm64 "${no_debug_info[@]}"
stage "arm64: tests under qemu-user"
for sub in core analysis generator; do
  (cd "$root/build/arm64/tests/$sub" && "$root/scripts/with-pulseaudio.sh" \
    ctest --output-on-failure -j "$jobs" -E "NOT_BUILT|NoSoundServer|AnalyseCommand|AnalyseGolden|ToneCommand")
done
"$root/scripts/cross-compare.sh" "$root/build/arm64" "$root/build/test"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  EARSIGHT_TARGETS="generator_worker_tests audio_tests cue_threads_tests analysis_thread_tests capture_threads_tests" \
  run_suite "thread" "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DEARSIGHT_BENCH=OFF \
  -DEARSIGHT_SANITIZE=thread -- -L threads
stage "All test suites passed."
