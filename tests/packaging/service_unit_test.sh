#!/usr/bin/env bash
# The service unit as the user's service manager reads it, with the program as
# built in its ExecStart (installed, the bare name finds /usr/bin/earsight;
# scripts/check-package.sh verifies that form). systemd-analyze exits 0 on
# keys it ignores, so anything it says fails the test.
set -euo pipefail
unit="$1" program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/runtime"
sed "s|^ExecStart=earsight |ExecStart=$program |" "$unit" >"$work/earsight.service"
grep -q "^ExecStart=$program run " "$work/earsight.service" || {
  echo "service_unit_test: no 'ExecStart=earsight run' line in $unit" >&2
  exit 1
}
said="$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no "$work/earsight.service" 2>&1)" || {
  echo "$said" >&2
  exit 1
}
[ -z "$said" ] || {
  echo "systemd-analyze verify: $said" >&2
  exit 1
}
