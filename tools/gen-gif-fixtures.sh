#!/usr/bin/env bash
# Makes the GIF fixtures of the reader tests with ImageMagick: a picture of known colours
# (im.ppm, at most 200 colours) written by ImageMagick's own encoder, plain and interlaced.
set -euo pipefail
out=$(cd "$(dirname "$0")/../Tests/Data/Gif" && pwd)
python3 - "$out/im.ppm" <<'PY'
import sys
w, h = 61, 37
px = bytearray()
for y in range(h):
    for x in range(w):
        i = ((x // 5) * 7 + (y // 3) * 13 + x * y) % 200
        px += bytes([i, 255 - i, (i * 37) & 255])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
convert "$out/im.ppm" "$out/im.gif"
convert "$out/im.ppm" -interlace GIF "$out/im-interlaced.gif"
