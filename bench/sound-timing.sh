#!/usr/bin/env bash
# The generator's timing at a real sound server's sink, which its tests check
# sample by sample but do not bound: gaps in continuous play at multiplier 1
# (256-frame blocks, goal: none), frames from the Stop click to silence and
# from a level change to the first block at the new level (goal for both: the
# two queued blocks plus what the server and the recorder hold). The tests run
# RUNS times; reports the gaps in all and the worst of each latency.
#
#   bench/sound-timing.sh [RUNS] [BUILD_DIR]   (default: 10 runs, build/bench, Release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-10}"
build="${2:-$root/build/bench}"
. "$root/bench/build.sh"
bench_build "$build" generator_pulse_tests

reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
filter='Multipliers/ContinuousSine.*/0:PulseSink.StopLetsTheQueuedBlocksEndWholeAndShowsPlayAtOnce:PulseSink.LevelChangedDuringPlaybackIsHeardFromABlockJoinOn'
for run in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen "$root/scripts/with-pulseaudio.sh" "$build/tests/generator/generator_pulse_tests" \
    --gtest_filter="$filter" --gtest_output="json:$reports/run$run.json" >/dev/null 2>&1 || true
done

/usr/bin/python3 - "$reports" "$runs" <<'EOF'
import glob, json, sys

figures = {}
for path in glob.glob(sys.argv[1] + "/*.json"):
    for suite in json.load(open(path))["testsuites"]:
        for test in suite["testsuite"]:
            for key, value in test.items():
                if key == "gaps" or key.endswith("frames"):
                    figures.setdefault(key, []).append(int(value))
runs = int(sys.argv[2])
ms = lambda frames: frames * 1000 / 44100
gaps, gap_frames = figures.get("gaps", []), figures.get("gap_frames", [])
print(f"continuous play at multiplier 1: {sum(gaps)} gaps, {sum(gap_frames)} frames of silence in {len(gaps)} of {runs} runs (goal: 0)")
for name, goal in (("stop_to_silence_frames", "stop_goal_frames"), ("change_to_new_level_frames", "change_goal_frames")):
    seen = figures.get(name, [])
    if not seen:
        print(f"{name}: no figure (the test did not get that far)")
        continue
    print(f"{name}: worst {max(seen)} ({ms(max(seen)):.1f} ms), median {sorted(seen)[len(seen) // 2]} of {len(seen)} runs"
          f" (goal: at most {max(figures[goal])}, {ms(max(figures[goal])):.1f} ms)")
EOF
