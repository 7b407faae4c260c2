#!/usr/bin/env bash
# Stops 'earsight run --forever' at random moments with SIGTERM, SIGINT or
# SIGHUP, and with SIGKILL, and checks what is left: after each of the first
# three the exit status 128 + the signal and a whole WAV file (its header's
# sizes those of the sound in it); after SIGKILL no file at the name and no
# temporary file beside it.
#
#   bench/stop-signals.sh [STOPS] [BUILD_DIR] [SOURCE]
#     STOPS defaults to 20 (and 5 SIGKILLs); SOURCE to the demo video.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stops="${1:-20}"
build="${2:-$root/build/bench}"
source="${3:-$root/assets/demo-tram.avi}"
. "$root/bench/build.sh"
if [ ! -x "$build/src/main/earsight" ]; then bench_build "$build" earsight; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen

whole_wav() {  # prints the frames of a whole WAV or RF64 file, fails otherwise
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
kind = data[:4]
if kind == b"RIFF":
    riff, = struct.unpack_from("<I", data, 4)
    ok = riff + 8 == len(data)
    at = 12
    size = None
    while at + 8 <= len(data):
        chunk, length = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if chunk == b"data":
            size = length
            ok = ok and at + 8 + length == len(data)
            break
        at += 8 + length + (length & 1)
elif kind == b"RF64":
    riff, size = struct.unpack_from("<QQ", data, 20)
    ok = riff + 8 == len(data)
else:
    ok, size = False, None
if not ok or size is None:
    sys.exit(1)
print(size // 4)
PY
}

failed=0
for n in $(seq "$stops"); do
  signal=$(shuf -n1 -e TERM INT HUP)
  mode=$(shuf -n1 -e 0 3)
  delay=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.5 + 6 * r / 32768 }')
  out="$work/stop$n.wav"
  "$build/src/main/earsight" run --source "$source" --mode "$mode" --forever --time-step 100 --audio-out "$out" \
    >/dev/null 2>"$work/err$n.txt" </dev/null &
  pid=$!
  sleep "$delay"
  kill "-$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  if frames=$(whole_wav "$out"); then verdict="whole, $frames frames"; else verdict="NOT WHOLE"; fi
  [ "$status" = "$expected" ] && [ "$verdict" != "NOT WHOLE" ] || failed=$((failed + 1))
  echo "SIG$signal after ${delay} s in mode $mode: exit $status (expected $expected), file $verdict"
done
for n in $(seq 5); do
  out="$work/killed$n.wav"
  "$build/src/main/earsight" run --source "$source" --mode 0 --forever --audio-out "$out" >/dev/null 2>&1 </dev/null &
  pid=$!
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.5 + 4 * r / 32768 }')"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  left=$(find "$work" -maxdepth 1 -name "*killed$n*" | wc -l)
  [ "$left" = 0 ] || failed=$((failed + 1))
  echo "SIGKILL: $left files left at or beside the name"
done
echo "$failed of $((stops + 5)) stops left something wrong"
[ "$failed" = 0 ]
