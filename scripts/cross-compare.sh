#!/usr/bin/env bash
# scripts/cross-compare.sh ARCH_BUILD_DIR NATIVE_BUILD_DIR
#
# Runs 'earsight analyse' and 'earsight tone' of a cross-built program under
# qemu-user and of the native build on the same inputs, and fails unless every
# output is byte for byte the same (and the street frame's matches its golden).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cross="$1/src/main/earsight"
native="$2/src/main/earsight"
emulator=(qemu-aarch64)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
failed=0

# same NAME COMMAND ARGS...: the command's stdout, exit status and any file
# it writes to $work/out.wav must be the same from both programs.
same() {
  local name="$1"
  shift
  local status_native=0 status_cross=0
  "$native" "$@" >"$work/native.txt" 2>/dev/null || status_native=$?
  [ -f "$work/out.wav" ] && mv "$work/out.wav" "$work/native.wav"
  "${emulator[@]}" "$cross" "$@" >"$work/cross.txt" 2>/dev/null || status_cross=$?
  [ -f "$work/out.wav" ] && mv "$work/out.wav" "$work/cross.wav"
  if [ "$status_native" != "$status_cross" ] || ! cmp -s "$work/native.txt" "$work/cross.txt" ||
     { [ -f "$work/native.wav" ] && ! cmp -s "$work/native.wav" "$work/cross.wav"; }; then
    echo "DIFFERS: $name (exit $status_native native, $status_cross cross)"
    failed=1
  else
    echo "same: $name"
  fi
  rm -f "$work"/*.wav
}

street="$root/assets/08.05.2007 - 17.33.19.bmp"
for mode in -1 0 1 2 3; do
  for volume in 65535,65535 300,100 40000,30000; do
    same "analyse street --mode $mode --volume $volume" analyse "$street" --mode "$mode" --volume "$volume"
  done
done
for band in 1 4 7; do same "analyse street --current-band $band" analyse "$street" --mode 3 --current-band "$band"; done
"${emulator[@]}" "$cross" analyse "$street" --mode 3 --volume 65535,65535 >"$work/street.json"
if cmp -s "$work/street.json" "$root/tests/analysis/golden/street-mode3.json"; then
  echo "same: analyse street --mode 3 and its golden"
else
  echo "DIFFERS: analyse street --mode 3 and its golden"
  failed=1
fi

out="$work/out.wav"
same "tone defaults" tone --out "$out"
same "tone sine 1000 Hz" tone --shape1 1 --freq1 1000 --left1 20000 --right1 12000 --shape2 0 --multiplier 4.9 \
  --blocks 5 --out "$out"
same "tone two sines" tone --shape1 1 --freq1 440 --shape2 1 --freq2 12345 --left2 32767 --right2 7 --multiplier 16 \
  --blocks 8 --out "$out"
same "tone square and sine" tone --shape1 2 --freq1 997 --shape2 1 --freq2 20000 --multiplier 3 --blocks 20 --out "$out"
same "tone sine 7 Hz" tone --shape1 1 --freq1 7 --shape2 2 --freq2 19999 --multiplier 1024 --blocks 2 --out "$out"

[ "$failed" -eq 0 ] || { echo "The cross-built program computes otherwise."; exit 1; }
echo "Cross-built and native outputs are the same."
