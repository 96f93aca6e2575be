#!/usr/bin/env python3
"""Draws the navigation schemes the programs ship in Data/Navigation: the video-style bar
("Video style.kovtpl") and button strips with the seven buttons ("Buttons.kovtpl", and the
light "Air style.kovtpl" and blue "Sky style.kovtpl" the project options offer), each a
"NavBar.ini" with its pictures.

Every picture is drawn from simple shapes, each pixel sampled 4 x 4 times, and written as an
RGBA PNG. Run again after changing a drawing: python3 tools/gen-navigation-schemes.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Data', 'Navigation')
SUB = 4


def write_png(path, w, h, pixels):
    """pixels: list of rows of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, color, x0=0, y0=0, x1=None, y1=None):
        """Blends color (r, g, b, a in 0..1) over the pixels, weighted by the covered share."""
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                n = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                            n += 1
                if n == 0:
                    continue
                cov = n / (SUB * SUB)
                c = color(x, y) if callable(color) else color
                sa = c[3] * cov
                dr, dg, db, da = self.px[y][x]
                oa = sa + da * (1 - sa)
                if oa <= 0:
                    continue
                mix = lambda s, d: (s * sa + d * da * (1 - sa)) / oa
                self.px[y][x] = (mix(c[0], dr), mix(c[1], dg), mix(c[2], db), oa)

    def save(self, path):
        rows = [[tuple(int(round(max(0, min(1, v)) * 255)) for v in p) for p in row]
                for row in self.px]
        write_png(path, self.w, self.h, rows)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                c = not c
        return c
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def thick_line(ax, ay, bx, by, t):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        k = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - k * dx) ** 2 + (y - ay - k * dy) ** 2 <= t * t / 4
    return inside


# Icons in a 32 x 32 box with its top-left at (ox, oy).
def icon(name, ox, oy, s=32):
    k = s / 32.0
    P = lambda x, y: (ox + x * k, oy + y * k)
    if name == 'play':
        return polygon([P(11, 8), P(24, 16), P(11, 24)])
    if name == 'pause':
        return union(rounded(*P(9, 8), *P(14, 24), 1 * k), rounded(*P(18, 8), *P(23, 24), 1 * k))
    if name in ('soundon', 'soundoff'):
        body = polygon([P(6, 13), P(11, 13), P(17, 8), P(17, 24), P(11, 19), P(6, 19)])
        if name == 'soundoff':
            return union(body, thick_line(*P(20, 12), *P(27, 20), 2.2 * k),
                         thick_line(*P(27, 12), *P(20, 20), 2.2 * k))
        wave = minus(minus(circle(*P(17, 16), 10 * k), circle(*P(17, 16), 8 * k)),
                     lambda x, y: x < ox + 20 * k)
        return union(body, minus(minus(circle(*P(17, 16), 6 * k), circle(*P(17, 16), 4 * k)),
                                 lambda x, y: x < ox + 19 * k), wave)
    if name == 'backward':
        return union(polygon([P(16, 8), P(16, 24), P(6, 16)]), polygon([P(26, 8), P(26, 24), P(16, 16)]))
    if name == 'forward':
        return union(polygon([P(6, 8), P(6, 24), P(16, 16)]), polygon([P(16, 8), P(16, 24), P(26, 16)]))
    if name == 'exit':
        return union(thick_line(*P(9, 9), *P(23, 23), 3 * k), thick_line(*P(23, 9), *P(9, 23), 3 * k))
    if name == 'home':
        return union(polygon([P(16, 6), P(27, 16), P(5, 16)]), rounded(*P(9, 15), *P(23, 26), 1 * k))
    if name == 'print':
        return union(rounded(*P(6, 13), *P(26, 22), 2 * k), rounded(*P(10, 6), *P(22, 12), 0.5 * k),
                     rounded(*P(10, 20), *P(22, 27), 0.5 * k))
    if name == 'help':
        ring = minus(minus(circle(*P(16, 12), 6 * k), circle(*P(16, 12), 3.5 * k)),
                     lambda x, y: y > oy + 12 * k and x < ox + 16 * k)
        return union(ring, rounded(*P(15, 15), *P(17.5, 20), 0.5 * k), circle(*P(16.2, 24), 1.8 * k))
    raise ValueError(name)


WHITE = (0.93, 0.94, 0.96, 1.0)
HOVER = (1.0, 1.0, 1.0, 1.0)
CLICK = (0.55, 0.78, 1.0, 1.0)
SHADE = (0.0, 0.0, 0.0, 0.35)


def video_style(folder):
    os.makedirs(folder, exist_ok=True)
    # Background: a dark translucent band with rounded ends and a lighter top edge.
    back = Canvas(32, 48)
    back.fill(rounded(0, 0, 32, 48, 8), lambda x, y: (0.06, 0.07, 0.09, 0.78 - 0.2 * y / 48))
    back.fill(lambda x, y: 1 <= y <= 2 and 4 <= x <= 28, (1, 1, 1, 0.18))
    back.save(os.path.join(folder, 'back.png'))
    line = Canvas(16, 6)
    line.fill(rounded(0, 0, 16, 6, 3), (0.55, 0.58, 0.62, 0.9))
    line.save(os.path.join(folder, 'line.png'))
    knob = Canvas(14, 14)
    knob.fill(circle(7, 7, 6.5), (0, 0, 0, 0.4))
    knob.fill(circle(7, 7, 5.5), (1, 1, 1, 1))
    knob.save(os.path.join(folder, 'knob.png'))
    names = ['play', 'pause', 'soundon', 'soundoff', 'backward', 'forward', 'exit']
    for file, color in (('normal.png', WHITE), ('hover.png', HOVER), ('click.png', CLICK)):
        strip = Canvas(32 * len(names), 32)
        for i, n in enumerate(names):
            if file != 'normal.png':
                strip.fill(circle(i * 32 + 16, 16, 15), (1, 1, 1, 0.14 if file == 'hover.png' else 0.24))
            strip.fill(icon(n, i * 32 + 1, 1), SHADE)
            strip.fill(icon(n, i * 32, 0), color)
        strip.save(os.path.join(folder, file))
    with open(os.path.join(folder, 'NavBar.ini'), 'w', newline='\r\n') as f:
        f.write('''[Common]
VideoStyle=1
DefaultScale=8
BgLeft=8
BgRight=8
TrackLineLeft=3
TrackLineRight=3
flnm_back=back.png
[Pixel positions]
BarSize=640,48
TrackHeight=6
VolumeControlLength=80
BtnSize=32,32
DigitSize=9,16
LeftSpace=8
ButtonsTrackSpace=10
TrackDigitsSpace=8
DigitsSoundBtnSpace=8
SoundBtnTrackSpace=6
RightSpace=10
[Trackbar]
flnm_Line=line.png
flnm_Polzun=knob.png
[Buttons]
flnm_Normal=normal.png
flnm_Hover=hover.png
flnm_Click=click.png
''')


DARK_PANEL = ((0.08, 0.09, 0.12, 0.82), (1, 1, 1, 0.2))
AIR_PANEL = ((0.86, 0.89, 0.93, 0.55), (1, 1, 1, 0.7))
SKY_PANEL = ((0.10, 0.32, 0.62, 0.85), (0.65, 0.85, 1.0, 0.5))


def button_strip(folder, panel=DARK_PANEL, scale=8):
    os.makedirs(folder, exist_ok=True)
    # The frame: a 48 x 48 rounded panel cut into 3 x 3 cells of 16.
    frame = Canvas(48, 48)
    frame.fill(rounded(0, 0, 48, 48, 12), panel[0])
    frame.fill(minus(rounded(1, 1, 47, 47, 11), rounded(2, 2, 46, 46, 10)), panel[1])
    frame.save(os.path.join(folder, 'frame.png'))
    # Button backgrounds: normal, hover, pressed, disabled side by side, 40 x 40 each.
    bg = Canvas(160, 40)
    fills = [(1, 1, 1, 0.06), (1, 1, 1, 0.18), (0.55, 0.78, 1.0, 0.35), (1, 1, 1, 0.03)]
    for i, c in enumerate(fills):
        bg.fill(rounded(i * 40 + 2, 2, i * 40 + 38, 38, 8), c)
    bg.save(os.path.join(folder, 'bg.png'))
    ids = ['home', 'backward', 'forward', 'pause', 'print', 'help', 'exit']
    # Button pictures: a row per state (normal, hover, pressed, disabled), a column per button.
    btn = Canvas(32 * len(ids), 128)
    for row, color in enumerate([WHITE, HOVER, CLICK, (0.6, 0.6, 0.6, 0.6)]):
        for i, n in enumerate(ids):
            btn.fill(icon(n, i * 32, row * 32), color)
    btn.save(os.path.join(folder, 'buttons.png'))
    out = ['[Common]', 'RecommendedScale=%d' % scale, 'ColsCount=3', 'RowsCount=3',
           '[CellWithObjects]', 'LeftOffset=6', 'TopOffset=4', 'RightOffset=6',
           'BottomOffset=4', 'Cell=2,2']
    for c in range(1, 4):
        for r in range(1, 4):
            out += ['[Cell(%d:%d)]' % (c, r), 'Bounds=%d,%d,16,16' % ((c - 1) * 16, (r - 1) * 16),
                    'flnm_Texture=frame.png']
    out += ['[Objects]', 'Count=7']
    for i in range(1, 8):
        out += ['[Object%d]' % i, 'Space=4' if i < 7 else 'Space=0', 'ShiftPressed=1',
                'GrayDisabled=1']
    for i, n in enumerate(ids):
        out += ['[Action-%s]' % n]
        for s, state in enumerate(['Normal', 'Hover', 'Pressed', 'Disabled']):
            out += ['BtnTexture%sBounds=%d,%d,32,32' % (state, i * 32, s * 32),
                    'flnm_BtnTexture%s=buttons.png' % state,
                    'BgTexture%sBounds=%d,0,40,40' % (state, s * 40),
                    'flnm_BgTexture%s=bg.png' % state]
        if n == 'pause':
            out += ['flnm_BtnTextureNormalPlay=play.png', 'flnm_BtnTextureHoverPlay=play.png',
                    'flnm_BtnTexturePressedPlay=play.png', 'flnm_BtnTextureDisabledPlay=play.png']
    with open(os.path.join(folder, 'NavBar.ini'), 'w', newline='\r\n') as f:
        f.write('\n'.join(out) + '\n')
    # The play pictures are drawn with the pause button's rectangles (column 3 of the sheet).
    playsheet = Canvas(32 * len(ids), 128)
    for row, color in enumerate([WHITE, HOVER, CLICK, (0.6, 0.6, 0.6, 0.6)]):
        playsheet.fill(icon('play', 3 * 32, row * 32), color)
    playsheet.save(os.path.join(folder, 'play.png'))


if __name__ == '__main__':
    video_style(os.path.join(ROOT, 'Video style.kovtpl'))
    button_strip(os.path.join(ROOT, 'Buttons.kovtpl'))
    button_strip(os.path.join(ROOT, 'Air style.kovtpl'), AIR_PANEL, 7)
    button_strip(os.path.join(ROOT, 'Sky style.kovtpl'), SKY_PANEL, 10)
