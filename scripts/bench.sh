#!/usr/bin/env bash
# Runs the benchmarks by hand; each prints its figures and asserts nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
export PATH="$PWD/node_modules/.bin:$PATH"
export NODE_OPTIONS="--require $PWD/scripts/node-polyfills.cjs ${NODE_OPTIONS:-}"
source scripts/display.sh
ensure_display

bash bench/startup.sh
bash bench/reference.sh
bash bench/world-generation.sh
bash bench/photo-edit.sh
bash bench/reference-connections.sh
bash bench/save-work-file.sh
vitest run --config bench/vitest.bench.config.ts
