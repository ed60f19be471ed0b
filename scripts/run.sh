#!/usr/bin/env bash
# Starts the product doing its main job: the reference reconstruction service
# on http://localhost:8000 (it also serves the web UI) and the desktop host.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
DATA=${LUMORA_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/app.lumora.desktop/reference}
mkdir -p "$DATA"

service="$BUILD/backend/reference/lumora-reference"
host="$BUILD/desktop/lumora"

# The whole site with the full content, as the desktop executable embeds it
# (made by the build's content step, cached there).
site="$BUILD/site"
cmake --build "$BUILD" --target site

if [ -x "$service" ]; then
  "$service" --port 8000 --data "$DATA" --web "$site" --enhance --assist builtin --world --parent-pid $$ &
  service_pid=$!
  trap 'kill $service_pid 2>/dev/null' EXIT
fi

# Install step: the icon and a "Lumora" entry in the desktop's application menu.
bash scripts/install-desktop-entry.sh "$host" || echo "Could not install the desktop entry; Lumora still runs from $host."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "没有图形显示：请在浏览器中打开 http://localhost:8000 使用 Lumora。"
  echo "No display found: open http://localhost:8000 in a browser to use Lumora (Ctrl+C stops the service)."
  wait
  exit 0
fi
"$host"
