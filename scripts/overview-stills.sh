#!/usr/bin/env bash
# The overview page's still pictures, made from the demonstration scenes'
# posters in <dist>/scene (see showcase-scenes.sh): one scene-wall tile per
# scene (scene/wall/<id>.webp) and the workflow illustration's photo
# (scene/landing.jpg). Usage: overview-stills.sh [dist-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
DIST=${1:-dist}
mkdir -p "$DIST/scene/wall"
shrink() { ffmpeg -hide_banner -loglevel error -y -i "$1" -vf scale=720:-2 "${@:3}" "$2"; }
for poster in "$DIST"/scene/*-1440-v1.webp; do
  shrink "$poster" "$DIST/scene/wall/$(basename "$poster" -1440-v1.webp).webp" -c:v libwebp -quality 74
done
shrink "$DIST/scene/louvre-1440-v1.webp" "$DIST/scene/landing.jpg" -q:v 4
