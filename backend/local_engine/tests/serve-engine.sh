#!/bin/sh
# Starts engine.py the way the reference service is started by its protocol
# tests (--port P --data D, other flags ignored), with the stand-in SHARP
# package on the CPU, so one protocol suite runs against both servers.
# The caller's process is the engine's parent.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python=${LUMORA_ENGINE_TEST_PYTHON:-/usr/bin/python3}
port='' data=''
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=$2; shift ;;
    --data) data=$2; shift ;;
  esac
  shift
done
standin="$data/standin"
[ -f "$standin/standin.pt" ] || "$python" "$here/standin.py" "$standin" >/dev/null
export PYTHONPATH="$standin" SHARP_CKPT="$standin/standin.pt" LUMORA_ENGINE_DEVICE=cpu
exec "$python" -u "$here/../engine.py" --port "$port" --parent-pid "$PPID" --data "$data"
