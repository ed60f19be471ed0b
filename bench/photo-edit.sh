#!/usr/bin/env bash
# Built-in photo editor benchmark (printed, not asserted): the time of an
# edit of a 12 MP JPEG at each output resolution, in process and through
# POST /edit, against decoding and re-encoding the same photo with no change
# measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=${LUMORA_BENCH_PORT:-18191}
source bench/service-bench.sh
bench_build lumora-reference lumora_bench_photo_edit
make_photo 11

echo "== photo editor, in process =="
inproc=$("$bin/lumora_bench_photo_edit" "$photo")
grep -v '^baseline_seconds' <<<"$inproc"
baseline=$(sed -n 's/^baseline_seconds //p' <<<"$inproc")

echo "== POST /edit through the service (median of 3) =="
start_service --enhance
# The upload's development finishes before any edit is timed.
read -r call token < <(node bench/reference-uploads.mjs "$base" "$photo" 1)
job=${call:0:32}
prompt='白平衡按 3200K 钨丝灯处理；明亮光源周围加柔和的红色光晕；阴影色相 190° 饱和度 15%；对比度 +15、饱和度 −10；暗角 −10；颗粒数量 30、大小 30。'
for resolution in 1k 2k original; do
  body=$(printf '{"job_id":"%s","prompt":"%s","pad_ratio":0,"base":"","history":[],"edit_strength":"gentle","output_resolution":"%s"}' \
    "$job" "$prompt" "$resolution")
  times=()
  for _ in 1 2 3; do
    times+=("$(curl -s -o /dev/null -w '%{time_total}' -H "X-Nelva-Token: $token" \
      -H 'Content-Type: application/json' --data-binary "$body" "$base/edit")")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  awk -v r="$resolution" -v t="$median" -v b="$baseline" \
    'BEGIN { printf "/edit %-8s %.3f s (%.2fx the decode and re-encode baseline)\n", r, t, t / b }'
done
