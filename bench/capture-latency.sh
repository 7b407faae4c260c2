#!/usr/bin/env bash
# Capture latency per kind of source: how old the analysed frame was when the
# grab took it ("frame_age_ms" of 'earsight run') and how long from the grab to
# the first cue sample ("latency_ms"), as medians over a run of ticks at a
# 300 ms time step, in modes 0 and 3. The live sources are the stream servers
# of tests/fixtures playing the demo video on 127.0.0.1 at 25 frames a second;
# the cues go to a WAV file. Goals: frame age at most one frame interval +
# 10 ms; frame to cue at most 30 ms in mode 0, 60 ms in mode 3. Also reported:
# how many frames were the fallback frame rather than the source's ("fallback")
# and the median interval between ticks (goal: within 20% of the time step).
# A build whose event lines lack a field is told, not measured.
#
#   bench/capture-latency.sh [BUILD_DIR] [TICKS] [KIND...]
#
# Defaults: build/bench (Release), 12 ticks (the demo video lasts 6 s), and
# every kind: file http-mjpeg rtsp-h264 rtsp-mjpeg gst fallback. The gst kind's
# pipeline is EARSIGHT_GST_SOURCE if set. Exit status 1 when a run could not be
# made or did not end; a missed goal is reported, not an error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
ticks="${2:-12}"
shift $(( $# < 2 ? $# : 2 ))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(file http-mjpeg rtsp-h264 rtsp-mjpeg gst fallback)
. "$root/bench/build.sh"
bench_build "$build" earsight rtsp-server

demo="$root/assets/demo-tram.avi"
fps=25
time_step=300
gst_source="${EARSIGHT_GST_SOURCE:-gst:videotestsrc is-live=true pattern=ball ! video/x-raw,width=352,height=288,framerate=$fps/1}"
work="$(mktemp -d)"
. "$root/bench/stream-servers.sh"
failed=0

# The demo video's own frame interval, from its AVI header.
file_interval_ms="$(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(4096)
print(struct.unpack_from("<I", head, head.index(b"avih") + 8)[0] / 1000)' "$demo")"

for kind in "${kinds[@]}"; do
  interval_ms="$(awk "BEGIN { print 1000 / $fps }")"
  case "$kind" in
    file) source="$demo"; interval_ms="$file_interval_ms" ;;
    http-mjpeg | rtsp-h264 | rtsp-mjpeg)
      start_stream "$kind" "$build" "$fps" || { failed=1; continue; }
      source="$url" ;;
    gst) source="$gst_source" ;;
    fallback) source=fallback; interval_ms="" ;;
    *) echo "unknown kind '$kind': file, http-mjpeg, rtsp-h264, rtsp-mjpeg, gst or fallback" >&2; exit 2 ;;
  esac
  for mode in 0 3; do
    status=0
    QT_QPA_PLATFORM=offscreen timeout -s TERM $(( 60 + ticks * 3 )) "$build/src/main/earsight" run --source "$source" --mode "$mode" \
      --ticks "$ticks" --time-step "$time_step" --audio-out "$work/cues.wav" --snapshot-dir "$work" \
      >"$work/events.jsonl" 2>"$work/stderr.txt" </dev/null || status=$?
    python3 - "$kind" "$mode" "$source" "$interval_ms" "$time_step" "$ticks" "$status" \
      "$work/events.jsonl" "$work/stderr.txt" <<'PY' || failed=1
import json, statistics, sys
kind, mode, source, interval, step, ticks, status, events, stderr = sys.argv[1:]
step, ticks, status = float(step), int(ticks), int(status)
lines = [json.loads(line) for line in open(events) if line.strip()]
got = [e for e in lines if e.get("event") == "tick"]
problems = [line.strip() for line in open(stderr) if line.strip()]
print(f"{kind} ({source}), mode {mode}: {len(got)} of {ticks} ticks, exit status {status}"
      + (" (stopped: it did not end in time)" if status == 124 else ""))
for problem in problems[:3]:
    print(f"  stderr: {problem}")

def median_line(name, figures, unit, goal):
    if not figures:
        return None
    median = statistics.median(figures)
    verdict = f"; goal {goal[0]}: {'met' if goal[1](median) else 'MISSED'}" if goal else ""
    return (f"  {name}: median {median:.1f} {unit} over {len(figures)} (min {min(figures):.1f},"
            f" max {max(figures):.1f}){verdict}")

if not got:
    print("  no tick reported: nothing to measure")
else:
    if all("fallback" in e for e in got):
        fallback = sum(1 for e in got if e["fallback"])
        print(f"  fallback frame analysed on {fallback} of {len(got)} ticks")
    else:
        print("  fallback not reported by this build: whether the frames analysed were the source's cannot be told")
    if all("frame_age_ms" in e for e in got):
        ages = [e["frame_age_ms"] for e in got if e["frame_age_ms"] is not None]
        goal = (f"<= {float(interval) + 10:g} ms", lambda m: m <= float(interval) + 10) if interval else None
        print(median_line("frame age at the grab", ages, "ms", goal)
              or "  frame age at the grab: none, every tick analysed the fallback frame")
    else:
        print("  frame age: frame_age_ms not reported by this build")
    cue_goal = {"0": 30, "3": 60}[mode]
    latencies = [e["latency_ms"] for e in got if e.get("latency_ms") is not None]
    print(median_line("frame to cue", latencies, "ms", (f"<= {cue_goal} ms", lambda m: m <= cue_goal))
          or "  frame to cue: no tick gave a latency figure")
    times = [e["ms"] for e in got]
    gaps = [b - a for a, b in zip(times, times[1:])]
    print(median_line("tick interval", gaps, "ms",
                      (f"{step * 0.8:g}..{step * 1.2:g} ms", lambda m: step * 0.8 <= m <= step * 1.2))
          or "  tick interval: too few ticks")
sys.exit(0 if got and status != 124 else 1)
PY
  done
  stop_stream
done
exit "$failed"
