#!/usr/bin/env bash
# Runs every suite (C++ units, web units, page tests in Chromium, desktop
# end-to-end tests in a real window), keeps going after a failing suite, and
# closes with one line of totals.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
results="$BUILD/test-results"
rm -rf "$results" && mkdir -p "$results"
export PATH="$PWD/node_modules/.bin:$PATH"
export NODE_OPTIONS="--require $PWD/scripts/node-polyfills.cjs ${NODE_OPTIONS:-}"

source scripts/display.sh
ensure_display

status=0
run_suite() {
  local name=$1; shift
  echo "=== $name ==="
  "$@" || status=1
}

run_suite "native units (ctest)" \
  bash -c "ctest --test-dir '$BUILD' --output-on-failure -j 2 2>&1 | tee '$results/ctest.log'; exit \${PIPESTATUS[0]}"

run_suite "windows host (wine)" \
  bash -c "bash scripts/windows-host.sh test 2>&1 | tee '$results/windows.log'; exit \${PIPESTATUS[0]}"

vitest_suite() {
  local name=$1 config=$2
  [ -f "$config" ] || return 0
  run_suite "$name (vitest)" vitest run --config "$config" \
    --reporter=default --reporter=json --outputFile="$results/$name.json"
}
vitest_suite web-units vitest.config.ts
vitest_suite page-tests vitest.page.config.ts
vitest_suite desktop-e2e vitest.desktop.config.ts

node scripts/summarize-tests.mjs "$results" || status=1
exit $status
