# Sourced by the scripts that measure or test under load: start_cpu_hogs N
# keeps N cores busy at normal priority until the script exits.
cpu_hogs=()
stop_cpu_hogs() { [ ${#cpu_hogs[@]} -gt 0 ] && kill "${cpu_hogs[@]}" 2>/dev/null; wait 2>/dev/null || true; }
start_cpu_hogs() {
  trap stop_cpu_hogs EXIT
  for _ in $(seq "$1"); do
    (while :; do :; done) &
    cpu_hogs+=($!)
  done
}
