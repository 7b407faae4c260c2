#!/usr/bin/env bash
# Builds the binary Debian package build/package/earsight_<version>_<arch>.deb
# from the normal build tree of scripts/test.sh (build/test, RelWithDebInfo):
# CPack installs that tree into its staging folder, strips the program and asks
# dpkg-shlibdeps for the packages of the linked libraries. Only the program and
# its manual page are built, and only if they are not already.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EARSIGHT_BUILD_DIR:-$root/build/test}"
out="$root/build/package"
"$root/scripts/install-deps.sh"

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEARSIGHT_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target earsight earsight_install_files
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/earsight_*.deb
