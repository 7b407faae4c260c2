#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts earsight.
# Extra arguments go to the program, e.g. scripts/run.sh --source assets/demo.avi
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEARSIGHT_TESTS=OFF -DEARSIGHT_BENCH=OFF >/dev/null
cmake --build "$build" --target earsight
exec "$build/src/main/earsight" "$@"
