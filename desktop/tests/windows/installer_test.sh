#!/usr/bin/env bash
# The installer under wine, in a fresh prefix of its own: a silent per-user
# install (files, Start-menu entry, uninstall entry), then a silent uninstall
# that removes all of it but leaves a works folder beside the executable.
# Usage: installer_test.sh <LumoraSetup.exe> <scratch folder>
set -euo pipefail
setup=$(realpath "$1")
scratch=$(realpath -m "$2")
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit 0 >/dev/null 2>&1

fail() { echo "FAIL: $*"; exit 1; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\app.lumora.desktop'
local_app=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
app="$local_app/Programs/Lumora"

wine "$setup" /S
for file in Lumora.exe WebView2Loader.dll Uninstall.exe engine/engine.py engine/install-engine.ps1 \
  engine/lumora-scene-convert.exe engine/lumora_engine/routes.py; do
  [ -f "$app/$file" ] || fail "not installed: $file"
done
[ -f "$start_menu/Lumora.lnk" ] || fail "no Start-menu entry"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -q '1\.9\.13' || fail "no uninstall entry with the version"
echo "installed: files, Start-menu entry, uninstall entry"

mkdir -p "$app/作品/一号"
echo keep > "$app/作品/一号/info.json"
# As Windows runs it: the uninstaller hands over to a copy of itself in the
# temporary folder (so it can remove itself); wait until that has ended.
wine "$app/Uninstall.exe" /S
wineserver -w
[ ! -e "$app/Lumora.exe" ] && [ ! -e "$app/engine" ] && [ ! -e "$app/Uninstall.exe" ] || fail "files left: $(ls -R "$app")"
[ "$(cat "$app/作品/一号/info.json")" = keep ] || fail "the works folder was touched"
[ ! -e "$start_menu/Lumora.lnk" ] || fail "Start-menu entry left"
if wine reg query "$key" >/dev/null 2>&1; then fail "uninstall entry left"; fi
echo "uninstalled: works folder intact"
