#!/usr/bin/env bash
# Frame-to-cue latency on the demo video: the median of 'earsight run's per-tick
# "latency_ms" (the grab to the balance written in mode 0, to the first pulse
# queued in mode 3). The cues go to a WAV file, so the sound device's own
# buffer is not counted. Goals: mode 0 at most 30 ms, mode 3 at most 60 ms.
#
#   bench/cue-latency.sh [BUILD_DIR] [TICKS]   (default: build/bench, Release; 40 ticks)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
ticks="${2:-40}"
. "$root/bench/build.sh"
bench_build "$build" earsight
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for mode in 0 3; do
  QT_QPA_PLATFORM=offscreen "$build/src/main/earsight" run --source "$root/assets/demo-tram.avi" --mode "$mode" \
    --ticks "$ticks" --time-step 100 --audio-out "$work/mode$mode.wav" --snapshot-dir "$work" >"$work/mode$mode.jsonl"
  python3 - "$mode" "$work/mode$mode.jsonl" <<'PY'
import json, statistics, sys
mode, path = sys.argv[1], sys.argv[2]
goal = {"0": 30, "3": 60}[mode]
figures = [e["latency_ms"] for e in map(json.loads, open(path)) if e["event"] == "tick" and e["latency_ms"] is not None]
if not figures:
    sys.exit(f"mode {mode}: no tick gave a latency figure")
median = statistics.median(figures)
print(f"mode {mode}: median {median:.2f} ms over {len(figures)} ticks (min {min(figures):.2f}, max {max(figures):.2f});"
      f" goal <= {goal} ms: {'met' if median <= goal else 'MISSED'}")
PY
done
