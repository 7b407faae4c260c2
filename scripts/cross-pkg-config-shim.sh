#!/usr/bin/env bash
# scripts/cross-pkg-config-shim.sh ARCH TRIPLET
#
# GStreamer's base plug-in libraries (app, video) have a -dev package that
# cannot be installed beside the native one, so their ARCH libraries are linked
# through pkg-config files of our own: the native ones' (the headers are the
# same for both) with the library folder pointed at links to the ARCH
# libraries. Writes them to build/ARCH-shim/pkgconfig and prints that folder.
# Each file names the native file it was made from, for check-pkg-config.py.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch="$1" triplet="$2"
native_pc="/usr/lib/$(gcc -dumpmachine)/pkgconfig"
shim="$root/build/$arch-shim"
rm -rf "$shim" && mkdir -p "$shim/pkgconfig" "$shim/lib"
for module in gstreamer-app-1.0 gstreamer-video-1.0; do
  library="$(sed -n 's/^Libs: .*-l\(gst[a-z]*-1.0\).*/\1/p' "$native_pc/$module.pc")"
  ln -s "/usr/lib/$triplet/lib$library.so.0" "$shim/lib/lib$library.so"
  {
    echo "# made from $native_pc/$module.pc"
    sed "s|^libdir=.*|libdir=$shim/lib|" "$native_pc/$module.pc"
  } >"$shim/pkgconfig/$module.pc"
done
echo "$shim/pkgconfig"
