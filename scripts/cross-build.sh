#!/usr/bin/env bash
# scripts/cross-build.sh arm64 [CMAKE_OPTION...]
#
# Builds the program and its analysis and synthesis tests for arm64 into
# build/arm64 with Debian's cross compiler, installing what is missing first:
# the packages of scripts/cross-packages-arm64.txt, the arm64 libraries through
# multiarch. The result runs under qemu-user (qemu-aarch64).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch="${1:-}"
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  *) echo "usage: scripts/cross-build.sh arm64 [CMAKE_OPTION...]" >&2; exit 2 ;;
esac
shift

"$root/scripts/install-deps.sh" "$root/scripts/cross-packages-$arch.txt"
EARSIGHT_CROSS_PKG_CONFIG="$("$root/scripts/cross-pkg-config-shim.sh" "$arch" "$triplet")"
export EARSIGHT_CROSS_PKG_CONFIG

jobs="$(nproc)"
cmake -S "$root" -B "$root/build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" "$@" >/dev/null
cmake --build "$root/build/$arch" -j "$jobs" --target earsight core_tests analysis_core_tests analysis_tests generator_tests
