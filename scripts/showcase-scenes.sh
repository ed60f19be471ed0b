#!/usr/bin/env bash
# Develops the landing's demonstration scenes at full density in the build
# folder (ninja rebuilds them only when the builder, its sources list or a
# photograph changed) and puts them under <dist>/scene, where the service
# serves them; likewise the prepared line sculptures made from two of them,
# under <dist>/sculpture. Usage: showcase-scenes.sh [build-dir] [dist-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
DIST=${2:-dist}
cmake --build "$BUILD" --target showcase-scenes showcase-sculptures
mkdir -p "$DIST/scene" "$DIST/sculpture"
cp -a "$BUILD/scenes/full/." "$DIST/scene/"
cp -a "$BUILD/sculptures/full/." "$DIST/sculpture/"
