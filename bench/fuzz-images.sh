#!/usr/bin/env bash
# Damaged pictures through 'earsight analyse': seeds (the fallback BMP, a PNG
# and a JPEG made by GStreamer) are cut, flipped, given extreme header values
# and grown, then analysed in a random mode. Counts the runs, the refusals
# (exit 1 or 2 with one line of ours), and the faults: a crash or a signal, a
# run over 20 s, a sanitizer's report, or a line on stderr that is not ours.
# Each fault's input is kept in the folder printed at the end.
#
#   bench/fuzz-images.sh [RUNS] [BUILD_DIR] [SEED]
#     RUNS defaults to 2000; BUILD_DIR to build/bench (Release, built here).
#     An existing build of another kind (e.g. build/asan) is used as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-2000}"
build="${2:-$root/build/bench}"
seed="${3:-1}"
. "$root/bench/build.sh"
if [ ! -x "$build/src/main/earsight" ]; then bench_build "$build" earsight; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp "$root/assets/08.05.2007 - 17.33.19.bmp" "$work/seed.bmp"
for kind in png jpeg; do
  gst-launch-1.0 -q videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,width=352,height=288 ! \
    videoconvert ! "${kind}enc" ! filesink location="$work/seed.$kind" >/dev/null
done
faults="$root/build/fuzz-faults"
mkdir -p "$faults"
python3 "$root/bench/fuzz_images.py" "$build/src/main/earsight" "$work" "$faults" "$runs" "$seed"
