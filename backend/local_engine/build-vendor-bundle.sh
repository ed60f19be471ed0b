#!/bin/sh
# Assembles the offline bundle (`vendor`) that install-engine.sh and
# install-engine.ps1 install from. Run it on a machine with network access;
# the bundle then travels beside the desktop executable (engine/vendor).
#
#   sh build-vendor-bundle.sh --python-runtime <archive> --sharp-source <folder>
#                             --checkpoint <sharp_2572gikvuh.pt> --out <vendor>
#                             [--platform linux|windows]
#
# --python-runtime  a relocatable CPython 3.10-3.12 build with pip, as a
#                   .tar.gz (Linux, bin/python3 at its top) or a .zip (Windows,
#                   python.exe at its top); any "install_only" standalone build fits
# --sharp-source    a checkout of the SHARP source repository
# --checkpoint      the model weights, downloaded under their research licence
# --platform        whose wheels to fetch (default linux; windows fetches
#                   win_amd64 wheels for CPython 3.11, so build with a 3.11 runtime)
#
# The wheels come from pip's configured index (pip download), with torch's
# CUDA build when the index offers it; requirements.txt beside this script
# lists what the runtime must hold.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
runtime='' sharp='' checkpoint='' out='' platform=linux
while [ $# -gt 1 ]; do
  case $1 in
    --python-runtime) runtime=$2 ;;
    --sharp-source) sharp=$2 ;;
    --checkpoint) checkpoint=$2 ;;
    --out) out=$2 ;;
    --platform) platform=$2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -n "$runtime" ] && [ -d "$sharp" ] && [ -f "$checkpoint" ] && [ -n "$out" ] || {
  sed -n '6,12p' "$0" >&2
  exit 2
}

mkdir -p "$out/wheels" "$out/models"
case $platform in
  linux)
    cp "$runtime" "$out/python-runtime.tar.gz"
    pick='' ;;
  windows)
    cp "$runtime" "$out/python-runtime.zip"
    pick='--platform win_amd64 --python-version 3.11 --only-binary=:all:' ;;
  *) echo "--platform is linux or windows" >&2; exit 2 ;;
esac

# SHARP as a wheel of its own, then every wheel the requirements need.
python3 -m pip wheel --no-deps --wheel-dir "$out/wheels" "$sharp"
grep -v '^#' "$here/requirements.txt" | grep -v '^sharp$' > "$out/requirements-from-index.txt"
# shellcheck disable=SC2086  # $pick is a list of options
python3 -m pip download $pick --dest "$out/wheels" -r "$out/requirements-from-index.txt" \
  "$(ls "$out"/wheels/sharp-*.whl)"
rm "$out/requirements-from-index.txt"
cp "$here/requirements.txt" "$out/requirements.txt"
cp "$checkpoint" "$out/models/sharp_2572gikvuh.pt"
echo "vendor bundle ready in $out ($(du -sh "$out" | cut -f1))"
