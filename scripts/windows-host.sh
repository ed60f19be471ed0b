#!/usr/bin/env bash
# The Windows host, cross-compiled with mingw-w64 into $WIN_BUILD.
#   build: the bundle $WIN_BUILD/Lumora (Lumora.exe embedding the site in
#          $LUMORA_SITE_DIR, default dist/) and the Windows tests
#   test:  build, then run the tests with CTest under wine, in a fresh wine
#          prefix inside the build folder whose wineserver is started once
#          (with a D: drive, as on a machine with a second disk)
# Skips with a printed reason where the cross compiler or wine is missing.
set -uo pipefail
cd "$(dirname "$0")/.."
WIN_BUILD=${WIN_BUILD:-build-win}
action=${1:-build}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "Windows host skipped: $tool is missing (packages mingw-w64, wine, wine64)"
    exit 0
  fi
done
if ! command -v dotnet >/dev/null; then
  echo "Windows host skipped: dotnet is missing (the NuGet client that fetches the WebView2 SDK)"
  exit 0
fi
if [ ! -f /usr/x86_64-w64-mingw32/include/zlib.h ]; then
  echo "Windows host skipped: mingw's zlib is missing (package libz-mingw-w64-dev)"
  exit 0
fi

cmake -S desktop/windows -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/desktop/windows/toolchain-mingw64.cmake" \
  -DLUMORA_SITE_DIR="$(realpath -m "${LUMORA_SITE_DIR:-dist}")" >/dev/null || exit 1
cmake --build "$WIN_BUILD" -j "${JOBS:-2}" || exit 1
[ "$action" = test ] || exit 0

export WINEPREFIX="$PWD/$WIN_BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" "$WIN_BUILD/drive-d"
mkdir -p "$WIN_BUILD/drive-d"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT
wine cmd /c exit 0 >/dev/null 2>&1
ln -s "$PWD/$WIN_BUILD/drive-d" "$WINEPREFIX/dosdevices/d:"
ctest --test-dir "$WIN_BUILD" --output-on-failure
