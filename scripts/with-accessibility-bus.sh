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
  # The command starts once the bus is there: on a busy machine the launcher
  # takes its time, and a test that looked before it had would find no bus.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
      echo "$0: the accessibility bus did not start within 20 s" >&2
      break
    fi
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  wait "$launcher" 2>/dev/null
  exit "$status"' sh "$@"
