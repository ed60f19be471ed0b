#!/usr/bin/env bash
# Installs the Debian packages the build, the product and the tests need.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libbrotli-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev libfreetype-dev
  libturbojpeg0-dev libjpeg-dev libpng-dev libwebp-dev libheif-dev zlib1g-dev
  xvfb xauth x11-utils openbox webkit2gtk-driver
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-gl
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  chromium chromium-driver ffmpeg imagemagick curl wrk
  fonts-noto-cjk fonts-urw-base35
  mate-backgrounds plasma-workspace-wallpapers
  python3-fastapi python3-uvicorn python3-multipart python3-torch python3-pil python3-pip python3-venv
  mingw-w64 libz-mingw-w64-dev wine wine64 nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
