#!/usr/bin/env bash
# Runs the benchmarks by hand; each prints its figures and asserts nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
export PATH="$PWD/node_modules/.bin:$PATH"
vitest run --config bench/scene-bench.config.ts
bash bench/reference.sh
bash bench/startup.sh
