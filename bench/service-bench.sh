# Sourced by the reference service benchmarks (after `cd` to the repository
# and setting PORT): a work folder removed on exit together with any service
# started here, the build of the needed targets, a 12 MP test photo, and a
# service start that waits until the service answers.
# shellcheck shell=bash
BUILD=${BUILD:-build}
bin="$BUILD/backend/reference"
work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

bench_build() {
  cmake --build "$BUILD" --target "$@" >/dev/null
}

# Writes a 12 MP JPEG of fractal plasma to $photo; the seed picks the picture.
make_photo() {
  photo="$work/photo-12mp.jpg"
  convert -size 4000x3000 -seed "$1" plasma:fractal -blur 0x2 -quality 92 "$photo"
}

# Starts the service on $PORT with the given flags and its data in the work
# folder; sets $base once /healthz answers (or after ten seconds).
start_service() {
  "$bin/lumora-reference" --port "$PORT" --data "$work/data" "$@" >/dev/null &
  service_pid=$!
  base="http://127.0.0.1:$PORT"
  for _ in $(seq 100); do curl -sf "$base/healthz" >/dev/null && break; sleep 0.1; done
}
