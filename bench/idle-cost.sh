#!/usr/bin/env bash
# What screen-off use costs a small board: 'earsight run --forever --speech',
# as the user unit starts it (with the introduction already given), on the demo
# video (6 s of a tram crossing, then the fallback frame, as a video file that
# ended gives) at the default time step, in mode 0 and in mode 3, to a WAV file
# and to a sound server (a private PulseAudio with a null sink). For each, the
# CPU time of the whole process (user + system, every thread, from
# /proc/PID/stat) over SECONDS after its Start line, as a share of one core.
# Goal: under 5%.
#
#   bench/idle-cost.sh [BUILD_DIR] [SECONDS]   (default: build/bench, Release; 30 s each)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
seconds="${2:-30}"
. "$root/bench/build.sh"
bench_build "$build" earsight
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure=$(cat <<'PY'
import os, signal, subprocess, sys, time
program, video, work, seconds, output = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5]
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime, stime

profiles = os.path.join(work, "config", "earsight", "profiles")
os.makedirs(profiles, exist_ok=True)
with open(os.path.join(profiles, "default.conf"), "w") as profile:
    profile.write("[speech]\nintroduction_given=true\n")
for mode in ("0", "3"):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(work, "config"))
    args = [program, "run", "--forever", "--speech", "--source", video, "--mode", mode, "--snapshot-dir", work]
    if output == "WAV file":
        args += ["--audio-out", os.path.join(work, f"idle-{mode}.wav")]
    run = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = run.stdout.readline()
    if '"event": "start"' not in first:
        sys.exit(f"mode {mode}, {output}: no Start line: {first!r}")
    begin, used = time.monotonic(), cpu_seconds(run.pid)
    time.sleep(seconds)
    share = 100 * (cpu_seconds(run.pid) - used) / (time.monotonic() - begin)
    run.send_signal(signal.SIGTERM)
    ticks = sum(1 for line in run.stdout if '"event": "tick"' in line)
    run.wait()
    print(f"mode {mode}, {output}: {share:.2f}% of one core over {seconds:.0f} s ({ticks} ticks);"
          f" goal under 5%: {'met' if share < 5 else 'MISSED'}")
PY
)
video="$root/assets/demo-tram.avi"
program="$build/src/main/earsight"
python3 -c "$measure" "$program" "$video" "$work" "$seconds" "WAV file"
"$root/scripts/with-pulseaudio.sh" python3 -c "$measure" "$program" "$video" "$work" "$seconds" "sound server"
