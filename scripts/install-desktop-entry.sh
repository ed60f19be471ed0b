#!/usr/bin/env bash
# Installs the desktop host for the current user: the application icon in
# the hicolor theme and a desktop entry "Lumora" that starts the given
# executable, both under $XDG_DATA_HOME (default ~/.local/share).
#   scripts/install-desktop-entry.sh <host executable>
set -euo pipefail
cd "$(dirname "$0")/.."
id=app.lumora.desktop
data=${XDG_DATA_HOME:-$HOME/.local/share}
host="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

# desktop/icons name the 256 px icon after its Windows role.
for size in 16 32 48 64 128 256 512; do
  file=${size}x${size}.png
  [ "$size" = 256 ] && file=128x128@2x.png
  install -D -m 644 "desktop/icons/$file" "$data/icons/hicolor/${size}x${size}/apps/$id.png"
done

# The path as one quoted Exec argument: ", `, $ and \ take a backslash, which
# the entry's string escaping doubles; % is doubled.
quoted=""
for ((i = 0; i < ${#host}; i++)); do
  c=${host:i:1}
  case $c in
    '"' | '`' | '$') quoted+="\\\\$c" ;;
    '\') quoted+='\\\\' ;;
    '%') quoted+='%%' ;;
    *) quoted+=$c ;;
  esac
done
entry=$(<desktop/lumora.desktop.in)
mkdir -p "$data/applications"
printf '%s"%s"%s\n' "${entry%%@EXEC@*}" "$quoted" "${entry#*@EXEC@}" > "$data/applications/$id.desktop.tmp"
mv "$data/applications/$id.desktop.tmp" "$data/applications/$id.desktop"

# Menus and docks notice the new entry and icon sooner with fresh caches.
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$data/applications" || true; fi
if command -v gtk-update-icon-cache >/dev/null && [ -f "$data/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q "$data/icons/hicolor" || true
fi
