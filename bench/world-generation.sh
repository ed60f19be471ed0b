#!/usr/bin/env bash
# World generation of the reference service (printed, not asserted): the
# time to grow each world size from a 12 MP photo's work, against the
# reconstruction of the same photo in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target lumora_bench_world >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photo="$work/photo-12mp.jpg"
convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x2 -quality 92 "$photo"

echo "== world generation for a 12 MP photo's work =="
"$BUILD/backend/reference/lumora_bench_world" "$photo" "$work/world"
