#!/usr/bin/env python3
"""Draws the base picture of the music icons and writes it as a 256 x 256 RGBA PNG into
Src/Text/Vector/MusicIcon.png.

A rounded white card with a soft border, a pair of beamed notes in the upper part and an empty
band at the bottom where the file's extension is written at run time. Every pixel is sampled
4 x 4 times. The build compiles the PNG into the text library (kov_respack). Run again after
changing the drawing: python3 tools/gen-music-icon.py
"""
import os
import struct
import zlib

SIZE = 256
SUB = 4
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Src', 'Text', 'Vector',
                   'MusicIcon.png')


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def beam(x0, y0, x1, y1, thick):
    # A parallelogram from (x0, y0) to (x1, y1), thick pixels high.
    def inside(x, y):
        if x < x0 or x > x1:
            return False
        top = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
        return top <= y <= top + thick
    return inside


# Layers drawn in order: (shape, (r, g, b, a)).
CARD_EDGE = (150, 150, 150, 255)
CARD = (250, 250, 250, 255)
NOTE = (70, 110, 190, 255)
LAYERS = [
    (rounded_rect(28, 8, 228, 248, 22), CARD_EDGE),
    (rounded_rect(32, 12, 224, 244, 18), CARD),
    (ellipse(92, 140, 22, 16), NOTE),
    (ellipse(164, 124, 22, 16), NOTE),
    (rect(106, 54, 114, 138), NOTE),
    (rect(178, 38, 186, 122), NOTE),
    (beam(106, 54, 186, 38, 18), NOTE),
]


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
    for sy in range(SUB):
        for sx in range(SUB):
            x = px + (sx + 0.5) / SUB
            y = py + (sy + 0.5) / SUB
            c = (0, 0, 0, 0)
            for shape, colour in LAYERS:
                if shape(x, y):
                    c = colour
            a = c[3] / 255.0
            acc[0] += c[0] * a
            acc[1] += c[1] * a
            acc[2] += c[2] * a
            acc[3] += a
    n = SUB * SUB
    a = acc[3] / n
    if a <= 0:
        return (0, 0, 0, 0)
    return (round(acc[0] / n / a), round(acc[1] / n / a), round(acc[2] / n / a), round(a * 255))


def png(width, height, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(OUT, 'wb') as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == '__main__':
    main()
