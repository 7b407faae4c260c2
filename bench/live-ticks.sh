#!/usr/bin/env bash
# Tick pace on live streams: a stream server of tests/fixtures on 127.0.0.1
# sending the demo video at its own 10 frames a second, as a phone app does,
# and 'earsight run --source URL --mode 0'. Per kind of stream, reports the
# median interval between ticks from the lines' own "ms" (goal: within 20% of
# the time step), how many ticks analysed the fallback frame instead of the
# stream (goal: none) and the median "frame_age_ms" (goal: at most one frame
# interval, 100 ms, + 10 ms).
#
#   bench/live-ticks.sh [BUILD_DIR] [TICKS] [TIME_STEP_MS] [KIND...]
#
# Defaults: build/bench (Release), 10 ticks at 300 ms, and every kind:
# http-mjpeg rtsp-h264 rtsp-mjpeg. Exit status 1 when a run could not be made;
# a missed goal is reported, not an error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
ticks="${2:-10}"
step="${3:-300}"
shift $(( $# < 3 ? $# : 3 ))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(http-mjpeg rtsp-h264 rtsp-mjpeg)
. "$root/bench/build.sh"
bench_build "$build" earsight rtsp-server
work="$(mktemp -d)"
. "$root/bench/stream-servers.sh"
failed=0
for kind in "${kinds[@]}"; do
  start_stream "$kind" "$build" || { failed=1; continue; }
  status=0
  QT_QPA_PLATFORM=offscreen timeout -s TERM $(( 60 + ticks * step / 100 )) "$build/src/main/earsight" run \
    --source "$url" --mode 0 --ticks "$ticks" --time-step "$step" --audio-out "$work/run.wav" \
    --snapshot-dir "$work" >"$work/run.jsonl" </dev/null || status=$?
  stop_stream
  python3 - "$kind" "$step" "$status" "$work/run.jsonl" <<'PY' || failed=1
import json, statistics, sys
kind, step, status, path = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
ticks = [e for e in map(json.loads, open(path)) if e["event"] == "tick"]
print(f"{kind}: {len(ticks)} ticks, exit status {status}")
if len(ticks) < 3:
    sys.exit(f"  only {len(ticks)} ticks: nothing to measure")
intervals = [b["ms"] - a["ms"] for a, b in zip(ticks, ticks[1:])]
median = statistics.median(intervals)
fallback = sum(1 for t in ticks if t["fallback"])
ages = [t["frame_age_ms"] for t in ticks if t["frame_age_ms"] is not None]
within = abs(median - step) <= 0.2 * step
print(f"  tick interval: median {median:.1f} ms over {len(intervals)} (min {min(intervals):.1f}, max {max(intervals):.1f});"
      f" goal {step:.0f} ms +- 20%: {'met' if within else 'MISSED'}")
print(f"  fallback frames: {fallback} of {len(ticks)} ticks; goal none: {'met' if fallback == 0 else 'MISSED'}")
if ages:
    age = statistics.median(ages)
    print(f"  frame age at the grab: median {age:.1f} ms; goal <= 110 ms: {'met' if age <= 110 else 'MISSED'}")
PY
done
exit "$failed"
