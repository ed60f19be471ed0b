#!/usr/bin/env bash
# Startup benchmark of the desktop host: time from process start to the
# page's first animation frame, against a bare WebKitGTK window loading the
# same built page from disk in the same run. Prints figures, asserts nothing.
# Goal: ratio (host / bare) at most 1.2.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DIST=${LUMORA_DIST:-dist}
ROUNDS=${ROUNDS:-5}
cmake --build "$BUILD" --target lumora lumora-bare-webview >/dev/null
source scripts/display.sh
ensure_display

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Milliseconds from start until the program prints its first-frame line.
# Each program keeps its own home across runs, as a user's would (caches warm).
first_frame_ms() {
  local home="$work/$(basename "$1")"
  mkdir -p -m 700 "$home/runtime"
  local start end
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/runtime timeout 120 "$@" | {
    read -r _ && end=$(date +%s%N) && echo $(((end - start) / 1000000))
    cat >/dev/null
  }
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : int((v[NR/2] + v[NR/2+1]) / 2)}'; }

host=("$BUILD/desktop/lumora" --exit-after-first-frame)
bare=("$BUILD/desktop/lumora-bare-webview" "file://$(realpath "$DIST")/index.html")
first_frame_ms "${host[@]}" >/dev/null # warm the disk cache
first_frame_ms "${bare[@]}" >/dev/null
host_runs=() bare_runs=()
for _ in $(seq "$ROUNDS"); do
  host_runs+=("$(first_frame_ms "${host[@]}")")
  bare_runs+=("$(first_frame_ms "${bare[@]}")")
done
host_ms=$(printf '%s\n' "${host_runs[@]}" | median)
bare_ms=$(printf '%s\n' "${bare_runs[@]}" | median)
echo "startup to first frame, median of $ROUNDS (ms): host ${host_ms} [${host_runs[*]}], bare web view ${bare_ms} [${bare_runs[*]}]"
awk -v h="$host_ms" -v b="$bare_ms" 'BEGIN {printf "startup ratio host/bare: %.2f (goal <= 1.2)\n", h / b}'
