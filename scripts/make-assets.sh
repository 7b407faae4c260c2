#!/usr/bin/env bash
# Makes the bundled assets again from the scripts that drew them:
#   assets/08.05.2007 - 17.33.19.bmp  (the fallback frame, a drawn street)
#   assets/Tramvai.mp3                (a synthesised tram sound)
#   assets/demo-tram.avi              (a bright tram crossing a dark street)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/assets"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEARSIGHT_TESTS=OFF -DEARSIGHT_BENCH=OFF >/dev/null
cmake --build "$build" --target make-demo-video make-tram-sound
python3 "$root/scripts/assets/make-fallback-frame.py" "$root/assets/08.05.2007 - 17.33.19.bmp"
"$build/scripts/assets/make-tram-sound" "$root/assets/Tramvai.mp3"
"$build/scripts/assets/make-demo-video" "$root/assets/demo-tram.avi"
ls -l "$root/assets"
