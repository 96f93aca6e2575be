#!/usr/bin/env python3
"""Draws the button themes the programs ship in Data/Buttons: "aqua" (a glossy blue pill, the
theme buttons fall back to), "Silver" (a brushed grey face with a rounded frame) and
"Transparent" (a faint glass face with a white rim). Each theme folder holds a "btn.ini" and
one picture per state (normal.png, hover.png, click.png), all of one size.

A theme picture is cut into nine parts: corners and sides keep their pixels, while the middle
band repeats a single column to any width. So every shape here is horizontally uniform between
the left and right parts (corner radius at most the part's width). Each pixel is sampled
4 x 4 times and written as an RGBA PNG (not premultiplied). Run again after changing a
drawing: python3 tools/gen-button-themes.py
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Data', 'Buttons')
SUB = 4
W, H = 96, 48       # the picture of every state
L, R = 24, 24       # the left and right parts' widths
T, B = 16, 16       # the top and bottom parts' heights
STATES = (('NormalState', 'normal.png'), ('HoverState', 'hover.png'),
          ('ClickState', 'click.png'))


def write_png(path, w, h, pixels):
    """pixels: list of rows of (r, g, b, a), each 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def round_rect(x0, y0, x1, y1, r):
    """Inside test of a rounded rectangle, in pixels."""
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def gradient(stops):
    """A colour (r, g, b, a) for y in 0..H from stops [(y, colour), ...] in order."""
    def at(y):
        if y <= stops[0][0]:
            return stops[0][1]
        for (y0, c0), (y1, c1) in zip(stops, stops[1:]):
            if y <= y1:
                return mix(c0, c1, (y - y0) / (y1 - y0))
        return stops[-1][1]
    return at


class Canvas:
    def __init__(self):
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(W)] for _ in range(H)]

    def paint(self, inside, colour_at):
        """Paints, over what is there, the area inside(x, y) with colour_at(y)."""
        for y in range(H):
            for x in range(W):
                n = sum(inside(x + (i + 0.5) / SUB, y + (j + 0.5) / SUB)
                        for i in range(SUB) for j in range(SUB))
                if not n:
                    continue
                r, g, b, a = colour_at(y + 0.5)
                a = a / 255.0 * n / (SUB * SUB)
                dr, dg, db, da = self.px[y][x]
                oa = a + da * (1 - a)
                if oa <= 0:
                    continue
                self.px[y][x] = tuple((s * a + d * da * (1 - a)) / oa
                                      for s, d in zip((r, g, b), (dr, dg, db))) + (oa,)

    def save(self, path):
        rows = [[(round(r), round(g), round(b), round(a * 255)) for r, g, b, a in row]
                for row in self.px]
        write_png(path, W, H, rows)


def aqua(state):
    # Hover is lighter, click darker with the gloss dimmed.
    lift = (0, 25, -35)[state]
    def shade(c):
        return tuple(max(0, min(255, v + lift)) for v in c[:3]) + (c[3],)
    c = Canvas()
    c.paint(round_rect(1, 2, W - 1, H - 1, 22), lambda y: (0, 0, 0, 50))         # shadow
    c.paint(round_rect(1, 1, W - 1, H - 2, 22), lambda y: shade((16, 62, 140, 255)))
    c.paint(round_rect(2.5, 2.5, W - 2.5, H - 3.5, 20.5),
            gradient([(0, shade((84, 164, 238, 255))), (H * 0.55, shade((28, 104, 206, 255))),
                      (H, shade((72, 176, 250, 255)))]))
    gloss = (150, 150, 90)[state]
    c.paint(round_rect(8, 4, W - 8, H * 0.5, 12),
            gradient([(4, (255, 255, 255, gloss)), (H * 0.5, (255, 255, 255, 20))]))
    return c


def silver(state):
    top, bottom = (((248, 248, 250), (176, 179, 186)), ((255, 255, 255), (190, 198, 214)),
                   ((168, 171, 178), (236, 236, 240)))[state]
    c = Canvas()
    c.paint(round_rect(1, 2, W - 1, H - 1, 10), lambda y: (0, 0, 0, 40))         # shadow
    c.paint(round_rect(1, 1, W - 1, H - 2, 10), lambda y: (104, 106, 114, 255))
    c.paint(round_rect(2.5, 2.5, W - 2.5, H - 3.5, 8.5),
            gradient([(0, top + (255,)), (H * 0.5, mix(top, bottom, 0.45) + (255,)),
                      (H * 0.52, mix(top, bottom, 0.6) + (255,)), (H, bottom + (255,))]))
    if state != 2:
        c.paint(round_rect(4, 3, W - 4, 4.2, 0.5), lambda y: (255, 255, 255, 200))
    return c


def transparent(state):
    face = (36, 64, 100)[state]
    rim = (190, 235, 255)[state]
    c = Canvas()
    c.paint(round_rect(1, 1, W - 1, H - 1, 14), lambda y: (255, 255, 255, rim))
    inner = round_rect(3, 3, W - 3, H - 3, 12)
    # Clears the rim's inside, then lays the faint face over it.
    for y in range(H):
        for x in range(W):
            n = sum(inner(x + (i + 0.5) / SUB, y + (j + 0.5) / SUB)
                    for i in range(SUB) for j in range(SUB))
            r, g, b, a = c.px[y][x]
            c.px[y][x] = (r, g, b, a * (1 - n / (SUB * SUB)))
    c.paint(inner, gradient([(0, (255, 255, 255, face + 30)), (H, (255, 255, 255, face))]))
    return c


THEMES = (
    # name, drawing, text colour, caption margin (% of the height), minimum width (% of it)
    ('aqua', aqua, '255,255,255', 40, 200),
    ('Silver', silver, '32,32,36', 40, 200),
    ('Transparent', transparent, '255,255,255', 40, 200),
)


def btn_ini(colour, offset, min_width):
    lines = []
    for section, picture in STATES:
        def part(key, x0, y0, x1, y1):
            lines.append('%s=%s,%d,%d,%d,%d' % (key, picture, x0, y0, x1, y1))
        lines.append('[%s]' % section)
        part('LeftTop', 0, 0, L, T)
        part('Top', L, 0, W - R, T)
        part('RightTop', W - R, 0, W, T)
        part('Right', W - R, T, W, H - B)
        part('RightBottom', W - R, H - B, W, H)
        part('Bottom', L, H - B, W - R, H)
        part('LeftBottom', 0, H - B, L, H)
        part('Left', 0, T, L, H - B)
        part('Center', L, T, W - R, H - B)
    lines += ['[TextParams]', 'Color=' + colour, 'BtnOffset=%d' % offset,
              'BtnMinWidth=%d' % min_width, 'Filtering=Bilinear']
    return '\r\n'.join(lines) + '\r\n'


def main():
    for name, draw, colour, offset, min_width in THEMES:
        folder = os.path.join(ROOT, name)
        os.makedirs(folder, exist_ok=True)
        for state, (_, picture) in enumerate(STATES):
            draw(state).save(os.path.join(folder, picture))
        with open(os.path.join(folder, 'btn.ini'), 'w', newline='') as f:
            f.write(btn_ini(colour, offset, min_width))


if __name__ == '__main__':
    main()
