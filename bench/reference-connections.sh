#!/usr/bin/env bash
# Reference service with many connections open (printed, not asserted):
#  1. /status latency percentiles on an idle server (the baseline), with 200
#     keep-alive connections, and with 32 clients open that send their request
#     head one byte at a time; all in this run, against the same server;
#  2. a new client's /healthz time while 200 slow or idle connections are open.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=${LUMORA_BENCH_PORT:-18191}
source bench/service-bench.sh
clients_pid=

# Opens SLOW and IDLE connections and keeps them open until stop_clients.
start_clients() {
  node bench/reference-slow-clients.mjs "$PORT" "$1" "$2" >"$work/clients.out" &
  clients_pid=$!
  until grep -q ready "$work/clients.out"; do sleep 0.1; done
}
stop_clients() {
  kill "$clients_pid" 2>/dev/null && wait "$clients_pid" 2>/dev/null || true
  clients_pid=
}
trap 'stop_clients; cleanup' EXIT

bench_build lumora-reference
start_service --density test
convert -size 320x240 gradient:skyblue-olive "$work/photo.jpg"
read -r call token < <(node bench/reference-uploads.mjs "$base" "$work/photo.jpg" 1)

# wrk's latency distribution as "p50 p90 p99" in milliseconds.
status_latency() {
  local connections=$1
  wrk -t2 -c"$connections" -d10s --latency -H "X-Nelva-Token: $token" "$base/status/$call" |
    awk '/Latency Distribution/ { on = 1; next }
         on && /%/ { v = $2; ms = v + 0
                     if (v ~ /us$/) ms /= 1000; else if (v ~ /[^m]s$/) ms *= 1000
                     p[$1] = ms; if ($1 == "99%") on = 0 }
         END { printf "%.2f %.2f %.2f\n", p["50%"], p["90%"], p["99%"] }'
}

# Milliseconds for 20 new connections' /healthz, one after another (each given up
# after 10 s): "median slowest".
fresh_health() {
  for _ in $(seq 20); do curl -s -o /dev/null -m 10 -w '%{time_total}\n' "$base/healthz"; done |
    sort -n | awk '{ t[NR] = $1 } END { printf "%.1f %.1f\n", t[10] * 1000, t[NR] * 1000 }'
}

row() { printf '%-44s p50 %8s ms   p90 %8s ms   p99 %8s ms\n' "$1" $2 $3 $4; }

echo "== /status latency (goal: p99 under 50 ms with 200 keep-alive connections) =="
read -r b50 b90 b99 < <(status_latency 2)
row "idle server, 2 connections (baseline)" "$b50" "$b90" "$b99"
read -r k50 k90 k99 < <(status_latency 200)
row "200 keep-alive connections" "$k50" "$k90" "$k99"
start_clients 32 0
read -r s50 s90 s99 < <(status_latency 2)
stop_clients
row "2 connections, 32 slow clients open" "$s50" "$s90" "$s99"
awk -v b="$b99" -v k="$k99" -v s="$s99" 'BEGIN {
  printf "p99 ratio to the baseline: %.1fx with 200 keep-alive, %.1fx with 32 slow clients\n", k / b, s / b
  printf "p99 with 200 keep-alive against the 50 ms goal: %.2f (below 1 meets it)\n", k / 50 }'

echo "== a new client's /healthz while 200 connections wait (goal: within 100 ms) =="
read -r f50 fmax < <(fresh_health)
echo "idle server:                   median $f50 ms, slowest $fmax ms"
start_clients 100 100
read -r f50 fmax < <(fresh_health)
stop_clients
echo "100 slow and 100 idle open:    median $f50 ms, slowest $fmax ms"
