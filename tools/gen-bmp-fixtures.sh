#!/usr/bin/env bash
# Writes the BMP fixtures of Tests/Data/Bmp with ImageMagick, a BMP writer of its own, and next
# to each its pixels as ImageMagick reads them back (".pam"). The reader's tests decode the BMPs
# and compare with the PAMs. The files are committed; the tests never run this. Needs the
# Debian package imagemagick.
#   tools/gen-bmp-fixtures.sh
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/Tests/Data/Bmp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
# A 7 x 5 picture (odd width: every row is padded) with distinct corners and a block.
convert -size 7x5 xc:white -fill red -draw "point 0,0" -fill '#00ff00' -draw "point 6,0" \
    -fill blue -draw "point 0,4" -fill '#804020' -draw "rectangle 2,1 4,3" src.ppm
convert src.ppm -type truecolor BMP3:"$out/rgb24.bmp"
convert src.ppm -colors 8 -type palette BMP3:"$out/pal4.bmp"
convert src.ppm -colors 2 -type bilevel BMP3:"$out/bw1.bmp"
convert src.ppm -colors 8 -compress RLE BMP3:"$out/rle8.bmp"
convert src.ppm -define bmp:subtype=RGB565 "$out/rgb565.bmp"
convert -size 7x5 xc:'rgba(255,0,0,0.5)' -fill 'rgba(0,0,255,1)' -draw "point 1,1" \
    -fill 'rgba(0,128,0,0.25)' -draw "point 5,3" "$out/argb32.bmp"
for f in "$out"/*.bmp; do
    convert "$f" -depth 8 "${f%.bmp}.pam"
done
