#!/usr/bin/env bash
# How 'earsight run' keeps time, on the demo video, from its event lines'
# "ms" and the positions of the sounds in its WAV file (frame / 44.1 ms from
# the run's beginning); its tests check the order and content only:
#   - the bird mode at a 250 ms time step: from each tick's line to its sweep's
#     first sound (goal: within 300 ms either way);
#   - the bird mode at a 20 ms time step, 40 ticks: from the last tick's line to
#     the last sound (goal: at most 1000 ms);
#   - a run writing to a disk that fills about 3 s in: the "ms" of the line that
#     tells it (goal: under 20000 ms). Needs root to mount a small tmpfs.
#
#   bench/run-timing.sh [BUILD_DIR]   (default: build/bench, Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" earsight
earsight="$build/src/main/earsight"
demo="$root/assets/demo-tram.avi"
work="$(mktemp -d)"
disk="$work/disk"
cleanup() {
  mountpoint -q "$disk" 2>/dev/null && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config"  # fresh settings: full volume

run() { "$earsight" run --source "$demo" --snapshot-dir "$work/snapshots" "$@"; }
run --mode 3 --ticks 10 --time-step 250 --audio-out "$work/birds.wav" >"$work/birds.jsonl"
run --mode 3 --ticks 40 --time-step 20 --audio-out "$work/fast.wav" >"$work/fast.jsonl"
mkdir -p "$disk"
if mount -t tmpfs -o size=512k tmpfs "$disk" 2>/dev/null; then
  run --mode 0 --ticks 1000 --time-step 100 --audio-out "$disk/run.wav" >"$work/disk.jsonl" 2>/dev/null || true
fi

/usr/bin/python3 - "$work" <<'EOF'
import json, os, sys, wave
from array import array

work = sys.argv[1]

def lines(name):
    return [json.loads(line) for line in open(os.path.join(work, name))]

def sounding_frames(name):
    with wave.open(os.path.join(work, name)) as w:
        samples = array("h", w.readframes(w.getnframes()))
    return [f for f in range(len(samples) // 2) if samples[2 * f] or samples[2 * f + 1]]

def bursts(frames, gap=2205):  # sounds 50 ms apart or more are separate
    starts = []
    for i, f in enumerate(frames):
        if i == 0 or f - frames[i - 1] >= gap:
            starts.append(f)
    return starts

ticks = [e for e in lines("birds.jsonl") if e["event"] == "tick"]
starts = bursts(sounding_frames("birds.wav"))
lags = [start / 44.1 - tick["ms"] for tick, start in zip(ticks, starts)]
worst = max(lags, key=abs) if lags else float("nan")
print(f"bird mode, 250 ms step: tick to its sweep's first sound over {len(lags)} ticks "
      f"(sweeps heard: {len(starts)}): min {min(lags):.1f} ms, max {max(lags):.1f} ms;"
      f" goal within 300 ms: {'met' if lags and len(starts) == len(ticks) and abs(worst) <= 300 else 'MISSED'}")

ticks = [e for e in lines("fast.jsonl") if e["event"] == "tick"]
frames = sounding_frames("fast.wav")
after = frames[-1] / 44.1 - ticks[-1]["ms"]
print(f"bird mode, 20 ms step: last tick to the last sound {after:.1f} ms; goal <= 1000 ms: {'met' if after <= 1000 else 'MISSED'}")

path = os.path.join(work, "disk.jsonl")
if not os.path.exists(path):
    print("full disk: not measured (cannot mount a tmpfs here)")
else:
    told = [e for e in lines("disk.jsonl") if e["error"] and "No space left" in e["error"]]
    if not told:
        print("full disk: MISSED, no line told it")
    else:
        ms = told[0]["ms"]
        print(f"full disk: told at {ms:.0f} ms, on the {told[0]['event']} line of tick {told[0]['tick']};"
              f" goal < 20000 ms: {'met' if ms < 20000 else 'MISSED'}")
EOF
