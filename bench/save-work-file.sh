#!/usr/bin/env bash
# Builds and runs the works-folder save benchmark in the build folder (same disk as the repo).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target lumora_bench_save_work_file >/dev/null
bench=$(find "$BUILD" -name lumora_bench_save_work_file -type f -perm -u+x | head -n 1)
"$bench" "$BUILD/bench-save-work-file.tmp"
