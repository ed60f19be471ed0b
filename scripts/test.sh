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
# The page tests spend most of their time waiting on the page, so they run as
# two halves side by side, each with its own service ports: the folders below,
# and all the others. Their logs follow in turn.
FIRST_HALF=(web/studio web/create web/scene web/service)
page_half() {
  local k=$1; shift
  LUMORA_TEST_PORT=$((18000 + 50 * k)) vitest run --config vitest.page.config.ts "$@" \
    --reporter=default --reporter=json --outputFile="$results/page-tests-$k.json" >"$results/page-tests-$k.log" 2>&1
}
page_halves() {
  local others=() dir first second
  for dir in "${FIRST_HALF[@]}"; do others+=(--exclude "$dir/**"); done
  echo "=== page-tests (vitest, two halves side by side) ==="
  page_half 0 "${FIRST_HALF[@]}" & first=$!
  page_half 1 "${others[@]}" & second=$!
  wait $first || status=1
  echo "--- page-tests in ${FIRST_HALF[*]} ---"
  cat "$results/page-tests-0.log"
  wait $second || status=1
  echo "--- page-tests elsewhere ---"
  cat "$results/page-tests-1.log"
}

vitest_suite web-units vitest.config.ts
page_halves
vitest_suite desktop-e2e vitest.desktop.config.ts

node scripts/summarize-tests.mjs "$results" || status=1
exit $status
