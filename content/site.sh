#!/usr/bin/env bash
# The whole site a build serves or embeds: the built web UI with the content
# folder in place of its scene/, sculpture/ and demo/ folders.
# Usage: site.sh <built web UI> <content> <out> (<out>.stamp marks a finished
# folder)
set -euo pipefail
web=$1 content=$2 out=$3

fresh="$out.partial"
rm -rf "$fresh"
mkdir -p "$fresh"
source "$(dirname "$0")/linking.sh"
links_from "$content.stamp" "$fresh"
for item in "$web"/* "$web"/.[!.]*; do
  [ -e "$item" ] || continue
  [ -e "$content/$(basename "$item")" ] || cp -a "$item" "$fresh/"
done
link "$content/." "$fresh/"
rm -rf "$out"
mv "$fresh" "$out"
touch "$out.stamp"
