#!/usr/bin/env bash
# Tick pace on a live Motion-JPEG stream: a server on 127.0.0.1 (the tests'
# tests/support/mjpeg_server.py, sending the demo video at 10 frames a second,
# as a phone app does) and 'earsight run --source http://... --mode 0'. Reports
# the median interval between ticks from the lines' own "ms" (goal: within 20%
# of the time step), how many ticks analysed the fallback frame instead of the
# stream (goal: none) and the median "frame_age_ms" (goal: at most one frame
# interval, 100 ms, + 10 ms).
#
#   bench/live-ticks.sh [BUILD_DIR] [TICKS] [TIME_STEP_MS]   (default: build/bench, Release; 10 ticks at 300 ms)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
ticks="${2:-10}"
step="${3:-300}"
. "$root/bench/build.sh"
bench_build "$build" earsight
work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
python3 "$root/tests/support/mjpeg_server.py" --video "$root/assets/demo-tram.avi" >"$work/url" &
server=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
url="$(head -n1 "$work/url")"
[ -n "$url" ] || { echo "the Motion-JPEG server did not start" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$build/src/app/earsight" run --source "$url" --mode 0 --ticks "$ticks" \
  --time-step "$step" --audio-out "$work/run.wav" --snapshot-dir "$work" >"$work/run.jsonl"
python3 - "$step" "$work/run.jsonl" <<'PY'
import json, statistics, sys
step, path = float(sys.argv[1]), sys.argv[2]
ticks = [e for e in map(json.loads, open(path)) if e["event"] == "tick"]
if len(ticks) < 3:
    sys.exit(f"only {len(ticks)} ticks")
intervals = [b["ms"] - a["ms"] for a, b in zip(ticks, ticks[1:])]
median = statistics.median(intervals)
fallback = sum(1 for t in ticks if t["fallback"])
ages = [t["frame_age_ms"] for t in ticks if t["frame_age_ms"] is not None]
within = abs(median - step) <= 0.2 * step
print(f"tick interval: median {median:.1f} ms over {len(intervals)} (min {min(intervals):.1f}, max {max(intervals):.1f});"
      f" goal {step:.0f} ms +- 20%: {'met' if within else 'MISSED'}")
print(f"fallback frames: {fallback} of {len(ticks)} ticks; goal none: {'met' if fallback == 0 else 'MISSED'}")
if ages:
    age = statistics.median(ages)
    print(f"frame age at the grab: median {age:.1f} ms; goal <= 110 ms: {'met' if age <= 110 else 'MISSED'}")
PY
