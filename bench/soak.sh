#!/usr/bin/env bash
# A long tram run: 'earsight run' in mode 0 on the fallback frame, one tick per
# millisecond, everything it plays written to a WAV file, in a fresh home whose
# settings hold a saved volume. Samples the program's resident memory every
# second and reports it at 10% of the ticks and at the end (goal: flat within
# 5%), with its threads and open file handles (goal: no more), the saved volume at the end (goal: as it was set before the run), the
# ticks reported and the wall time.
#
#   bench/soak.sh [TICKS] [BUILD_DIR]   (default: 100000 ticks; build/bench, Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ticks="${1:-100000}"
build="${2:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" earsight
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Full volume on both channels: off the middle, every balance asks more than
# 65535 of one side, the case that used to sink the saved volume.
volume=$(( 65535 | 65535 << 16 ))
mkdir -p "$work/home" "$work/config/earsight"
printf '[output]\nvolume=%s\n' "$volume" >"$work/config/earsight/earsight.conf"

start=$(date +%s.%N)
HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  "$build/src/main/earsight" run --source fallback --mode 0 --ticks "$ticks" --time-step 1 \
  --audio-out "$work/soak.wav" --snapshot-dir "$work/snapshots" >"$work/events.jsonl" 2>"$work/stderr.txt" &
pid=$!
# One line a second: seconds since the start, ticks reported so far, VmRSS in
# kB, threads, open file handles.
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  handles=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
  done_ticks=$(grep -c '"event": "tick"' "$work/events.jsonl" || true)
  [ -n "$rss" ] && [ -n "$threads" ] && echo "$(date +%s.%N) $done_ticks $rss $threads $handles" >>"$work/rss.txt"
  sleep 1
done
status=0
wait "$pid" || status=$?
end=$(date +%s.%N)

python3 - "$ticks" "$volume" "$start" "$end" "$status" "$work" <<'PY'
import configparser, json, sys
ticks, volume, start, end, status, work = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
samples = [(float(t) - start, int(n), int(kb), int(th), int(fd))
           for t, n, kb, th, fd in (line.split() for line in open(f"{work}/rss.txt"))]
events = [json.loads(line) for line in open(f"{work}/events.jsonl")]
reported = sum(1 for e in events if e["event"] == "tick")
errors = [e["error"] for e in events if e["error"] is not None]
# The volume the next run starts with: its profile's, else the one kept before profiles.
settings = configparser.ConfigParser(interpolation=None)
settings.read([f"{work}/config/earsight/earsight.conf", f"{work}/config/earsight/profiles/default.conf"])
saved = int(settings["output"]["volume"])
def levels(word):
    return f"{word & 0xFFFF}+{word >> 16}"
print(f"exit status {status}; {reported} of {ticks} ticks reported in {end - start:.1f} s wall time"
      + (f"; {len(errors)} events with an error, the first: {errors[0]}" if errors else ""))
if samples:
    early = next((s for s in samples if s[1] >= ticks / 10), samples[0])
    last = samples[-1]
    growth = (last[2] - early[2]) / early[2] * 100
    print(f"memory: {early[2] / 1024:.1f} MB at tick {early[1]} ({early[0]:.0f} s), {last[2] / 1024:.1f} MB at tick"
          f" {last[1]} ({last[0]:.0f} s): {growth:+.1f}%; goal within 5%: {'met' if abs(growth) <= 5 else 'MISSED'}")
    flat = last[3] <= early[3] and last[4] <= early[4]
    print(f"threads {early[3]} -> {last[3]}, open file handles {early[4]} -> {last[4]};"
          f" goal no more: {'met' if flat else 'MISSED'}")
last_volume = next((e["volume"] for e in reversed(events) if "volume" in e), None)
print(f"saved volume: {levels(saved)} (set before: {levels(volume)}); goal as set: {'met' if saved == volume else 'MISSED'};"
      f" the output volume after the last event: {last_volume}")
PY
