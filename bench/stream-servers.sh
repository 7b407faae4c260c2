# Sourced by the measuring scripts: the stream servers of tests/fixtures on
# 127.0.0.1, sending the demo video as a phone or an IP camera would. Needs
# $root and a scratch folder $work; stop_stream runs at exit once sourced.
#
# start_stream KIND BUILD_DIR [FPS]: KIND is http-mjpeg, rtsp-h264 or
# rtsp-mjpeg; FPS defaults to the video's own (10). Sets url to the stream's
# address; false, with the reason on stderr, when the server gives none.
stream_pid=""
stop_stream() {
  [ -n "$stream_pid" ] || return 0
  kill -TERM "$stream_pid" 2>/dev/null || true
  wait "$stream_pid" 2>/dev/null || true
  stream_pid=""
}
trap 'stop_stream; rm -rf "$work"' EXIT

start_stream() {
  local kind="$1" build="$2" fps=()
  [ -n "${3:-}" ] && fps=(--fps "$3")
  local demo="$root/assets/demo-tram.avi" server=()
  case "$kind" in
    http-mjpeg) server=(python3 "$root/tests/fixtures/mjpeg-server.py" --port 0 --video "$demo" "${fps[@]}") ;;
    rtsp-h264 | rtsp-mjpeg)
      server=("$build/tests/fixtures/rtsp-server" --port 0 --codec "${kind#rtsp-}" --video "$demo" "${fps[@]}") ;;
    *) echo "unknown stream '$kind': http-mjpeg, rtsp-h264 or rtsp-mjpeg" >&2; return 2 ;;
  esac
  "${server[@]}" >"$work/server.out" 2>"$work/server.err" &
  stream_pid=$!
  for _ in $(seq 600); do
    url="$(head -n1 "$work/server.out")"
    [ -n "$url" ] && return 0
    kill -0 "$stream_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "the $kind server gave no URL: $(tr '\n' ' ' <"$work/server.err")" >&2
  stop_stream
  return 1
}
