#!/usr/bin/env bash
# Lays out everything a build ships besides the web UI's code, under the
# site paths it is served at:
#   scene/      the demonstration scenes (both splat variants, posters at full
#               and 1440 width, manifest, credits, quotations' strokes), one
#               scene-wall tile per scene (wall/<id>.webp), the wall's
#               flipbook frames and the workflow illustration's photo
#   sculpture/  the prepared line sculptures and their stills
#   demo/       the overview's camera-move videos, their posters, the
#               compute picture
# Usage: assemble.sh <scenes> <sculptures> <public> <out>
# The built scenes and sculptures are hard-linked where the file system
# allows it (the committed files are copied); <out>.stamp
# marks a finished folder.
set -euo pipefail
scenes=$1 sculptures=$2 public=$3 out=$4

fresh="$out.partial"
rm -rf "$fresh"
mkdir -p "$fresh/scene/wall" "$fresh/sculpture" "$fresh/demo"
source "$(dirname "$0")/linking.sh"
links_from "$scenes/scene-manifest.json" "$fresh"
link "$scenes/." "$fresh/scene/"
link "$sculptures/." "$fresh/sculpture/"
rm -f "$fresh"/sculpture/*-views.rgba
cp -a "$public/scene/." "$fresh/scene/"
cp -a "$public/demo/." "$fresh/demo/"

shrink() { ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -vf 'scale=min(720\,iw):-2' "${@:3}" "$2"; }
for poster in "$scenes"/*-1440-v1.webp; do
  shrink "$poster" "$fresh/scene/wall/$(basename "$poster" -1440-v1.webp).webp" -c:v libwebp -quality 74
done
shrink "$scenes/louvre-1440-v1.webp" "$fresh/scene/landing.jpg" -q:v 4

rm -rf "$out"
mv "$fresh" "$out"
touch "$out.stamp"
