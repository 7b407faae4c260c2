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

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture "$arch"
fi
"$root/scripts/install-deps.sh" "$root/scripts/cross-packages-$arch.txt"

# GStreamer's base plug-in libraries (app, video) have a -dev package that
# cannot be installed beside the native one, so their arm64 libraries are
# linked through pkg-config files of our own: the native ones' (the headers are
# the same for both) with the library folder pointed at links to the arm64
# libraries.
shim="$root/build/$arch-shim"
rm -rf "$shim" && mkdir -p "$shim/pkgconfig" "$shim/lib"
for module in gstreamer-app-1.0 gstreamer-video-1.0; do
  library="$(sed -n 's/^Libs: .*-l\(gst[a-z]*-1.0\).*/\1/p' "/usr/lib/x86_64-linux-gnu/pkgconfig/$module.pc")"
  ln -s "/usr/lib/$triplet/lib$library.so.0" "$shim/lib/lib$library.so"
  sed "s|^libdir=.*|libdir=$shim/lib|" "/usr/lib/x86_64-linux-gnu/pkgconfig/$module.pc" >"$shim/pkgconfig/$module.pc"
done
export EARSIGHT_CROSS_PKG_CONFIG="$shim/pkgconfig"

jobs="$(nproc)"
cmake -S "$root" -B "$root/build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" "$@" >/dev/null
cmake --build "$root/build/$arch" -j "$jobs" --target earsight core_tests analysis_core_tests analysis_tests generator_tests
