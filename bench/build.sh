# Sourced by the measuring scripts: bench_build DIR TARGET... configures DIR as
# a Release build (the first time) and builds only the targets named.
bench_build() {
  local build="$1"
  shift
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEARSIGHT_TESTS=ON -DEARSIGHT_BENCH=ON >/dev/null
  fi
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$build" "${targets[@]}" >/dev/null
}
