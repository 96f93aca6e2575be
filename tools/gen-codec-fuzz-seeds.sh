#!/usr/bin/env bash
# Makes the seed files of the codec fuzz targets (PNG, GIF, JPEG, JPEG segments, EXIF) with
# ImageMagick and python3: a few small files of each kind, the edge cases among them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
c="$root/Fuzz/Corpus"
mkdir -p "$c/PngDecodeFuzz" "$c/GifReadFuzz" "$c/JpegLoadFuzz" "$c/JpegSegmentFuzz" "$c/ExifReadFuzz"
p="$c/PngDecodeFuzz"
convert -size 8x6 gradient:red-blue "$p/rgb8.png"
convert -size 8x6 gradient:red-blue -colors 5 -type Palette "$p/palette.png"
convert -size 9x7 gradient: -depth 1 -type Bilevel "$p/grey1.png"
convert -size 9x7 gradient:red-none -depth 16 -interlace PNG "png64:$p/rgba16-interlaced.png"
g="$c/GifReadFuzz"
cp "$root/Tests/Data/Gif/im-interlaced.gif" "$g/still.gif"
convert -delay 5 -size 6x4 xc:red -size 6x4 xc:blue -page +2+1 -size 3x2 xc:none -loop 0 \
    "$g/animated.gif"
j="$c/JpegLoadFuzz"
convert -size 16x12 gradient:red-blue -quality 80 "$j/rgb.jpg"
convert -size 16x12 gradient: -colorspace Gray -interlace JPEG "$j/grey-progressive.jpg"
convert -size 16x12 gradient:cyan-yellow -colorspace CMYK "$j/cmyk.jpg"
python3 - "$j/rgb.jpg" "$c" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
def seg(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload
def ifd(entries, order):
    out = struct.pack(order + "H", len(entries))
    for tag, typ, count, value in entries:
        out += struct.pack(order + "HHI", tag, typ, count) + value
    return out + struct.pack(order + "I", 0)
def tiff(order):
    head = (b"MM" if order == ">" else b"II") + struct.pack(order + "HI", 42, 8)
    first = [(271, 2, 4, b"Abc\0"), (274, 3, 1, struct.pack(order + "HH", 6, 0)),
             (34665, 4, 1, struct.pack(order + "I", 8 + 2 + 12 * 3 + 4))]
    exif = [(34855, 3, 1, struct.pack(order + "HH", 400, 0)),
            (33434, 5, 1, struct.pack(order + "I", 8 + 2 + 12 * 3 + 4 + 2 + 12 * 2 + 4))]
    return head + ifd(first, order) + ifd(exif, order) + struct.pack(order + "II", 10, 1250)
block = b"8BIM" + struct.pack(">H", 0x0404) + b"\0\0" + struct.pack(">I", 6) + b"\x1c\x02\x78\0\x01A"
app13 = seg(0xED, b"Photoshop 3.0\0" + block)
icc = seg(0xE2, b"ICC_PROFILE\0\x01\x01" + bytes(128))
for name, order in (("exif-be.jpg", ">"), ("exif-le.jpg", "<")):
    data = jpeg[:2] + seg(0xE1, b"Exif\0\0" + tiff(order)) + app13 + icc + jpeg[2:]
    for target in ("ExifReadFuzz", "JpegSegmentFuzz"):
        open(f"{sys.argv[2]}/{target}/{name}", "wb").write(data)
PY
