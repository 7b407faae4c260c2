#!/bin/sh
# Runs a command with a private PulseAudio server whose default sink is a null
# sink named "ci" (44100 Hz stereo), then stops the server. Exits with the
# command's status.
#
#   scripts/with-pulseaudio.sh ctest --test-dir build -L pulse
#
# The server is up before the command starts, so that a test's first sound
# reaches it (the program finds a server that comes later by itself, within a
# second or so, but a test would wait for that). A silent keep-alive
# stream holds the null sink at low latency; without it the start-up latency of
# a new stream varies between 25 and 400 ms. Record what the sink plays with
#   parecord --latency-msec=10 --device=ci.monitor
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/earsight-pulse.XXXXXX") || exit 1
export XDG_RUNTIME_DIR="$runtime"
unset PULSE_SERVER
keepalive=""

cleanup() {
  [ -n "$keepalive" ] && kill "$keepalive" 2>/dev/null && wait "$keepalive" 2>/dev/null
  pactl exit >/dev/null 2>&1
  # The server leaves its socket and pid file behind while it shuts down.
  i=0
  while [ $i -lt 50 ] && [ -e "$runtime/pulse/pid" ]; do sleep 0.1; i=$((i + 1)); done
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# As root the server warns that it is not meant to run so, and runs.
if ! pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
     --load=module-native-protocol-unix \
     --load="module-null-sink sink_name=ci rate=44100 channels=2" 2>"$runtime/server.log"; then
  echo "$0: could not start PulseAudio:" >&2
  cat "$runtime/server.log" >&2
  exit 1
fi
i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -ge 100 ]; then
    echo "$0: PulseAudio did not answer" >&2
    exit 1
  fi
  sleep 0.05
done
pactl set-default-sink ci >/dev/null 2>&1
# Where the system allows it, the server's main thread runs at real-time
# priority too, as a desktop's sound server runs its whole data path: only its
# sink thread does so by itself, and on a busy machine the main thread, which
# takes in the clients' sound, is starved and streams fed in time break at the sink.
server=$(cat "$runtime/pulse/pid" 2>/dev/null)
[ -n "$server" ] && chrt -r -p 5 "$server" >/dev/null 2>&1
pacat --raw --latency-msec=10 --device=ci /dev/zero &
keepalive=$!
# An idle null sink has rendered up to two seconds ahead; new streams would wait
# that long until it has caught up with the keep-alive's low latency.
i=0
until [ $i -ge 100 ]; do
  latency=$(pactl list sinks 2>/dev/null | awk '$1 == "Latency:" { print $2; exit }')
  [ -n "$latency" ] && [ "$latency" -lt 20000 ] && break
  sleep 0.05
  i=$((i + 1))
done

"$@"
status=$?
exit $status
