#!/usr/bin/env bash
# World generation of the reference service (printed, not asserted): the
# time to grow each world size from a 12 MP photo's work, against the
# reconstruction of the same photo in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/service-bench.sh
bench_build lumora_bench_world
make_photo 7

echo "== world generation for a 12 MP photo's work =="
"$bin/lumora_bench_world" "$photo" "$work/world"
