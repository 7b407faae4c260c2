#!/usr/bin/env bash
# Latency from TogglePlayback in pulse mode to the pulse's first sample in the
# monitor of a null sink: median over 20 pulses (goal: at most 40 ms).
#
#   bench/pulse-latency.sh [BUILD_DIR]    (default: build/bench, a Release build)
#
# Runs against a private PulseAudio server (scripts/with-pulseaudio.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" pulse_latency_bench
QT_QPA_PLATFORM=offscreen exec "$root/scripts/with-pulseaudio.sh" "$build/bench/generator/pulse_latency_bench"
