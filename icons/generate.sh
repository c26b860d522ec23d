#!/usr/bin/env bash
# Regenerates the committed icon files from icon.svg (run by hand after changing the emblem;
# the build never runs it). Needs ImageMagick (convert), icoutils (icotool) and python3.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # SIZE OUT: draw the emblem large, then scale down for clean edges at small sizes
  /usr/bin/convert -background none -density 384 icon.svg -resize "$1x$1" \
    -define png:color-type=6 "PNG32:$2"
}
for size in 16 32 48 128 256 512; do render "$size" "$work/$size.png"; done

cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png
icotool -c -o icon.ico "$work/16.png" "$work/32.png" "$work/48.png" -r "$work/256.png"
python3 make_icns.py icon.icns "icp4=$work/16.png" "icp5=$work/32.png" "ic07=$work/128.png" \
  "ic08=$work/256.png" "ic09=$work/512.png"
