#!/usr/bin/env bash
# The Debian package as its users meet it: built by scripts/package.sh, checked
# by lintian, its desktop entry and AppStream data validated, installed with
# apt-get, run from /usr/bin, then purged, leaving none of its files under /usr.
# scripts/test.sh runs it after the normal build's tests; it runs alone too.
# It installs and removes the package on this machine (as root, or with sudo),
# and refuses to when an earsight package is there already.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive QT_QPA_PLATFORM=offscreen

fail() {
  echo "check-package: $*" >&2
  exit 1
}

status="$(dpkg-query -W -f='${db:Status-Status}' earsight 2>/dev/null || true)"
[ -z "$status" ] || [ "$status" = "not-installed" ] ||
  fail "an earsight package is on this machine already ($status); remove it first: apt-get remove --purge earsight"

echo "== package: build"
"$root/scripts/package.sh"
debs=("$root"/build/package/earsight_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in build/package, found: ${debs[*]}"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
app_id=io.github.earsight.Earsight
work="$(mktemp -d)"
installed=""
cleanup() {
  [ -z "$installed" ] || $sudo apt-get remove --purge -y -qq earsight >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== package: lintian"
# Warnings fail too: the ones kept are overridden in the package, each with its reason.
lintian --fail-on error,warning --display-info "$deb"

echo "== package: desktop entry and AppStream data, as packaged"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

echo "== package: install"
installed=yes
$sudo apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get could not install $deb"
}
mapfile -t owned < <(dpkg-query -L earsight)
[ ${#owned[@]} -gt 0 ] || fail "dpkg lists no file of earsight"

echo "== package: the installed program"
[ "$(/usr/bin/earsight --version)" = "earsight $version" ] || fail "earsight --version: $(/usr/bin/earsight --version)"
frame="/usr/share/earsight/08.05.2007 - 17.33.19.bmp"
/usr/bin/earsight analyse "$frame" --mode 3 >"$work/street.json"
cmp "$work/street.json" "$root/tests/analysis/golden/street-mode3.json" ||
  fail "earsight analyse of the installed fallback frame differs from tests/analysis/golden/street-mode3.json"
[ "$(man -w earsight)" = /usr/share/man/man1/earsight.1.gz ] ||
  fail "man -w earsight: '$(man -w earsight 2>&1)' (does a dpkg path-exclude drop manual pages here?)"
# The service unit as installed: its program found and its manual page too. A
# user manager's runtime folder is all systemd-analyze needs without systemd running.
# It exits 0 on keys it ignores: anything it says is a failure.
mkdir -p "$work/runtime"
said="$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user /usr/lib/systemd/user/earsight.service 2>&1)" &&
  [ -z "$said" ] || fail "systemd-analyze verify --user of the installed earsight.service: $said"
# The tram sound from the installed data folder, in a working folder without one
# and a home of its own (the user's saved volume stays as it is).
mkdir -p "$work/run/home"
(cd "$work/run" && HOME="$work/run/home" /usr/bin/earsight run --source fallback --mode 0 --ticks 0 \
  --audio-out tram.wav >events.jsonl) || fail "earsight run in mode 0 failed: $(cat "$work/run/events.jsonl")"
grep '"event": "start"' "$work/run/events.jsonl" | grep -q '"error": null' ||
  fail "Start did not play the installed tram sound: $(cat "$work/run/events.jsonl")"
[ -s "$work/run/tram.wav" ] || fail "earsight run wrote no tram.wav"
[ -f "$work/run/home/Pictures/earsight/08.05.2007 - 17.33.19.bmp" ] ||
  fail "the default snapshot folder did not receive the fallback frame"

echo "== package: remove"
$sudo apt-get remove --purge -y -qq earsight >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get could not remove earsight"
}
installed=""
left=()
for path in "${owned[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder it shared with other packages, or that holds files of others, stays.
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
    [ -n "$(ls -A "$path")" ] && continue
  fi
  left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left under /usr after the purge: ${left[*]}"
echo "The package installs, runs and goes away cleanly: $(basename "$deb")"
