#!/usr/bin/env python3
"""Draws the system's own icons and writes them as ICO files into Src/Imaging/Icons.

Each icon is a few flat shapes (circles, capsules, triangles, rectangles) sampled several
times per pixel, written at 16, 24, 32 and 48 pixels as 32-bit icon DIBs and at 256 pixels as
a PNG entry. The build packs the ICO files into the icon container (kov_respack). Run again
after changing a drawing: python3 tools/gen-icons.py
"""
import math
import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 256)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Src', 'Imaging', 'Icons')


def rgb(h, a=255):
    return ((h >> 16) & 255, (h >> 8) & 255, h & 255, a)


# Shapes: functions (x, y) -> bool over the unit square, y downwards.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def capsule(x0, y0, x1, y1, r):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1
    return inside


def triangle(p0, p1, p2):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def inside(x, y):
        s0, s1, s2 = side(p0, p1, x, y), side(p1, p2, x, y), side(p2, p0, x, y)
        return (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)
    return inside


def arc(cx, cy, radius, r, a0, a1):
    """A ring of half-width r on the circle, between angles a0 and a1 (degrees, counter-
    clockwise on screen, 0 to the right)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - radius) > r:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx))
        return a0 <= a <= a1 or a0 <= a + 360 <= a1
    return inside


def all_of(*shapes):
    return lambda x, y: all(s(x, y) for s in shapes)


def but_not(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


WHITE = rgb(0xFFFFFF)
DARK = rgb(0x202124)

ICONS = {
    'dlg_error': [
        (circle(0.5, 0.5, 0.46), rgb(0xD93025)),
        (capsule(0.33, 0.33, 0.67, 0.67, 0.065), WHITE),
        (capsule(0.67, 0.33, 0.33, 0.67, 0.065), WHITE),
    ],
    'dlg_warning': [
        (triangle((0.5, 0.05), (0.97, 0.92), (0.03, 0.92)), rgb(0xF2A900)),
        (capsule(0.5, 0.36, 0.5, 0.62, 0.06), DARK),
        (circle(0.5, 0.77, 0.065), DARK),
    ],
    'dlg_question': [
        (circle(0.5, 0.5, 0.46), rgb(0x1A73E8)),
        (arc(0.5, 0.38, 0.14, 0.06, -90, 180), WHITE),
        (capsule(0.5, 0.52, 0.5, 0.6, 0.06), WHITE),
        (circle(0.5, 0.76, 0.065), WHITE),
    ],
    'dlg_information': [
        (circle(0.5, 0.5, 0.46), rgb(0x1A73E8)),
        (circle(0.5, 0.28, 0.07), WHITE),
        (capsule(0.5, 0.45, 0.5, 0.74, 0.06), WHITE),
    ],
    'file': [
        (but_not(rect(0.18, 0.06, 0.82, 0.94), triangle((0.6, 0.06), (0.82, 0.06), (0.82, 0.28))),
         rgb(0x5F6368)),
        (but_not(rect(0.22, 0.1, 0.78, 0.9), triangle((0.56, 0.06), (0.82, 0.06), (0.82, 0.32))),
         WHITE),
        (triangle((0.6, 0.08), (0.6, 0.28), (0.8, 0.28)), rgb(0xBDC1C6)),
    ],
    'folder': [
        (round_rect(0.05, 0.16, 0.45, 0.36, 0.04), rgb(0xC88A00)),
        (round_rect(0.05, 0.26, 0.95, 0.86, 0.04), rgb(0xC88A00)),
        (round_rect(0.05, 0.36, 0.95, 0.86, 0.04), rgb(0xF4B400)),
    ],
    # A program: a window with its title bar.
    'program': [
        (round_rect(0.06, 0.14, 0.94, 0.86, 0.06), rgb(0x3C4043)),
        (rect(0.11, 0.28, 0.89, 0.81), WHITE),
        (circle(0.16, 0.21, 0.03), rgb(0xEA4335)),
        (circle(0.24, 0.21, 0.03), rgb(0xFBBC04)),
        (rect(0.16, 0.36, 0.6, 0.42), rgb(0x9AA0A6)),
        (rect(0.16, 0.5, 0.8, 0.56), rgb(0x9AA0A6)),
        (rect(0.16, 0.64, 0.7, 0.7), rgb(0x9AA0A6)),
    ],
    # Drives: a disk box with a light; its kind drawn on or beside it.
    'drive_fixed': [
        (round_rect(0.06, 0.34, 0.94, 0.78, 0.08), rgb(0x5F6368)),
        (round_rect(0.1, 0.38, 0.9, 0.74, 0.06), rgb(0xBDC1C6)),
        (circle(0.78, 0.56, 0.05), rgb(0x34A853)),
    ],
    'drive_system': [
        (round_rect(0.06, 0.4, 0.94, 0.84, 0.08), rgb(0x5F6368)),
        (round_rect(0.1, 0.44, 0.9, 0.8, 0.06), rgb(0xBDC1C6)),
        (circle(0.78, 0.62, 0.05), rgb(0x34A853)),
        (rect(0.3, 0.08, 0.48, 0.26), rgb(0x1A73E8)),
        (rect(0.52, 0.08, 0.7, 0.26), rgb(0x1A73E8)),
        (rect(0.3, 0.28, 0.48, 0.36), rgb(0x1A73E8)),
        (rect(0.52, 0.28, 0.7, 0.36), rgb(0x1A73E8)),
    ],
    'drive_unknown': [
        (round_rect(0.06, 0.4, 0.94, 0.84, 0.08), rgb(0x5F6368)),
        (round_rect(0.1, 0.44, 0.9, 0.8, 0.06), rgb(0xBDC1C6)),
        (arc(0.5, 0.17, 0.09, 0.045, -90, 180), rgb(0x1A73E8)),
        (capsule(0.5, 0.26, 0.5, 0.3, 0.045), rgb(0x1A73E8)),
        (circle(0.5, 0.62, 0.06), rgb(0x5F6368)),
    ],
    'drive_removable': [
        (round_rect(0.3, 0.3, 0.7, 0.94, 0.06), rgb(0x5F6368)),
        (rect(0.38, 0.06, 0.62, 0.3), rgb(0xBDC1C6)),
        (rect(0.43, 0.12, 0.48, 0.18), rgb(0x5F6368)),
        (rect(0.52, 0.12, 0.57, 0.18), rgb(0x5F6368)),
        (circle(0.5, 0.8, 0.05), rgb(0x34A853)),
    ],
    'drive_network': [
        (round_rect(0.06, 0.12, 0.94, 0.56, 0.08), rgb(0x5F6368)),
        (round_rect(0.1, 0.16, 0.9, 0.52, 0.06), rgb(0xBDC1C6)),
        (circle(0.78, 0.34, 0.05), rgb(0x34A853)),
        (rect(0.47, 0.56, 0.53, 0.76), rgb(0x3C4043)),
        (rect(0.14, 0.76, 0.86, 0.82), rgb(0x3C4043)),
        (rect(0.38, 0.7, 0.62, 0.9), rgb(0x1A73E8)),
    ],
    'drive_cd': [
        (circle(0.5, 0.5, 0.45), rgb(0x9AA0A6)),
        (circle(0.5, 0.5, 0.42), rgb(0xE8EAED)),
        (arc(0.5, 0.5, 0.3, 0.05, 20, 70), rgb(0xAECBFA)),
        (circle(0.5, 0.5, 0.14), rgb(0x9AA0A6)),
        (circle(0.5, 0.5, 0.07), (0, 0, 0, 0)),
    ],
    'drive_ram': [
        (rect(0.04, 0.3, 0.96, 0.7), rgb(0x188038)),
        (rect(0.1, 0.36, 0.26, 0.58), rgb(0x202124)),
        (rect(0.32, 0.36, 0.48, 0.58), rgb(0x202124)),
        (rect(0.54, 0.36, 0.7, 0.58), rgb(0x202124)),
        (rect(0.76, 0.36, 0.9, 0.58), rgb(0x202124)),
        (rect(0.08, 0.64, 0.92, 0.7), rgb(0xF4B400)),
    ],
    # A shared folder: a folder on a network line.
    'share': [
        (round_rect(0.05, 0.08, 0.45, 0.26, 0.04), rgb(0xC88A00)),
        (round_rect(0.05, 0.16, 0.95, 0.66, 0.04), rgb(0xC88A00)),
        (round_rect(0.05, 0.24, 0.95, 0.66, 0.04), rgb(0xF4B400)),
        (rect(0.47, 0.66, 0.53, 0.8), rgb(0x3C4043)),
        (rect(0.1, 0.8, 0.9, 0.86), rgb(0x3C4043)),
        (rect(0.38, 0.76, 0.62, 0.92), rgb(0x1A73E8)),
    ],
    # The authoring program: a slide with a picture on it.
    'KovVantorStudio': [
        (round_rect(0.04, 0.04, 0.96, 0.96, 0.16), rgb(0x3949AB)),
        (round_rect(0.16, 0.24, 0.84, 0.76, 0.04), WHITE),
        (rect(0.21, 0.29, 0.79, 0.71), rgb(0x90CAF9)),
        (circle(0.66, 0.42, 0.07), rgb(0xFFB300)),
        (triangle((0.21, 0.71), (0.42, 0.44), (0.63, 0.71)), rgb(0x43A047)),
        (triangle((0.5, 0.71), (0.64, 0.54), (0.79, 0.71)), rgb(0x2E7D32)),
    ],
    # The player: a play sign.
    'KovViewerX': [
        (round_rect(0.04, 0.04, 0.96, 0.96, 0.16), rgb(0x00897B)),
        (circle(0.5, 0.5, 0.34), WHITE),
        (triangle((0.42, 0.33), (0.42, 0.67), (0.69, 0.5)), rgb(0x00897B)),
    ],
}


def render(layers, size):
    """RGBA rows (straight alpha) of the icon at size x size."""
    n = 4 if size <= 48 else 3
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    c = (0, 0, 0, 0)
                    for shape, colour in layers:
                        if shape(x, y):
                            c = colour
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) +
                           (int(round(a * 255)),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b''.join(b'\0' + bytes(v for p in r for v in p) for r in rows)

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def dib(rows):
    size = len(rows)
    head = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((p[2], p[1], p[0], p[3])) for r in reversed(rows) for p in r)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for r in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(r):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return head + pixels + bytes(mask)


def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b''
    for size, blob in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        data += blob
    return out + data


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, layers in ICONS.items():
        images = []
        for size in SIZES:
            rows = render(layers, size)
            images.append((size, png(rows) if size >= 256 else dib(rows)))
        with open(os.path.join(OUT, name + '.ico'), 'wb') as f:
            f.write(ico(images))
        print(name)


if __name__ == '__main__':
    main()
