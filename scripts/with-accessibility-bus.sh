#!/bin/sh
# Runs a command as a screen reader's desktop would host it: on a virtual X
# display, with a private session bus and the AT-SPI accessibility bus, and
# Qt's bridge to that bus switched on. Exits with the command's status.
#
#   scripts/with-accessibility-bus.sh build/dev/tests/windows/windows_a11y_tests
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

exec xvfb-run -a dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher &
  launcher=$!
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  wait "$launcher" 2>/dev/null
  exit "$status"' sh "$@"
