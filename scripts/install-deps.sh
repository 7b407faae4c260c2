#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt (or the list
# given) that are missing, adding any other architecture that the list names
# (name:arch) to dpkg first.
# Quick when everything is there: it asks dpkg first and runs apt-get only for
# what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "${1:-$here/packages.txt}")

# A name without an architecture means the machine's own (or "all"): with
# another architecture added, dpkg answers for every one installed.
native="$(dpkg --print-architecture)"
installed() {
  local pkg="$1" arch status
  while read -r arch status; do
    [ "$status" = "installed" ] || continue
    [[ "$pkg" == *:* ]] && return 0
    [ "$arch" = "$native" ] || [ "$arch" = "all" ] && return 0
  done < <(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$pkg" 2>/dev/null || true)
  return 1
}
missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
  [ "$arch" = "$native" ] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
    $sudo dpkg --add-architecture "$arch"
done
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# --no-remove: a package of another architecture that cannot sit beside the
# machine's own (a -dev package that is not multiarch) fails here instead of
# quietly taking the native one away.
$sudo apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null
