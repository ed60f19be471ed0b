#!/usr/bin/env bash
# Reference service benchmarks (printed, not asserted):
#  1. reconstruction time and splats per second for a 12 MP JPEG, against a
#     full-size decode of the same photo measured in the same run;
#  2. /status throughput under wrk on loopback (10 s), against /healthz;
#  3. 10 concurrent uploads, all of which must complete.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=${LUMORA_BENCH_PORT:-18190}
source bench/service-bench.sh
bench_build lumora-reference lumora_bench_reference
make_photo 7

echo "== reconstruction of a 12 MP JPEG (goal: under 3 s) =="
"$bin/lumora_bench_reference" "$photo" "$work/develop"

start_service --density full

echo "== /status under load (goal: 1000 requests/s, zero errors) =="
read -r call token < <(node bench/reference-uploads.mjs "$base" "$photo" 1)
rate() { sed -n 's/^Requests\/sec: *//p' <<<"$1"; }
errors() { grep -E "Non-2xx|Socket errors" <<<"$1" || echo "errors: none"; }
health=$(wrk -t2 -c20 -d10s "$base/healthz")
status=$(wrk -t2 -c20 -d10s -H "X-Nelva-Token: $token" "$base/status/$call")
echo "/healthz baseline: $(rate "$health") requests/s; $(errors "$health")"
echo "/status:           $(rate "$status") requests/s; $(errors "$status")"
awk -v s="$(rate "$status")" -v h="$(rate "$health")" \
  'BEGIN { printf "ratio /status to /healthz: %.2f; ratio to the 1000/s goal: %.1fx\n", s / h, s / 1000 }'

echo "== 10 concurrent uploads of the 12 MP photo =="
node bench/reference-uploads.mjs "$base" "$photo" 10
