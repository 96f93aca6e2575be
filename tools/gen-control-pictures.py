#!/usr/bin/env python3
"""Draws the built-in pictures of the control library as PNG files into Src/Controls/Pictures.

Tab images of the tab list: a normal and a hot tab (40 x 23) and the selected and selected-hot
overlays (14 x 30), cut as nine-patches by the list.

Media button strips (a normal and a pressed background, then the symbols, side by side), the
position tracker's thumbs for three screen scales, and the pictures of the button tables
(direction arrows for the 2 x 1 and 3 x 3 tables, three pictures for the 3 x 1 table and the
direction atlas of the setup-string tables, see atlas_icon) at four scale steps. The information
icon of hint helpers in three states (normal, hot, pressed) at 16, 20, 24 and 32 pixels, the
empty and filled sources of the small progress bar (16 x 16, cut as nine-patches), and the
delete button of grouped check lists (11 x 11 normal and hot, 13 x 13 pressed) and the open
folder of browse buttons (16 x 16). The pictures of
list search boxes at four scale steps: the field button's magnifier, the filter button's funnel
plain and marked (a blue dot telling that rows are held back) and the clear button's cross in its
four states (disabled, normal, hot, pressed), see search_pieces. Every shape is
sampled 4 x 4 times per pixel. The build packs the files into the library (kov_respack). Run
again after changing a drawing: python3 tools/gen-control-pictures.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Src', 'Controls',
                   'Pictures')
SS = 4


def png(w, h, px):
    raw = b''.join(b'\0' + bytes(v for p in px[y * w:(y + 1) * w] for v in p) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [(0, 0, 0, 0)] * (w * h)

    def over(self, x, y, c, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = c
        a = a * cover / 255.0
        dr, dg, db, da = self.px[y * self.w + x]
        da /= 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mix = [(s * a + d * da * (1 - a)) / oa for s, d in zip((r, g, b), (dr, dg, db))]
        self.px[y * self.w + x] = (round(mix[0]), round(mix[1]), round(mix[2]), round(oa * 255))

    def shape(self, inside, colour, x0=0, y0=0, w=None, h=None):
        """inside(u, v) over the unit square of the box (x0, y0, w, h)."""
        w = self.w if w is None else w
        h = self.h if h is None else h
        for y in range(h):
            for x in range(w):
                n = sum(inside((x + (i + 0.5) / SS) / w, (y + (j + 0.5) / SS) / h)
                        for i in range(SS) for j in range(SS))
                self.over(x0 + x, y0 + y, colour, n / (SS * SS))

    def save(self, name):
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(png(self.w, self.h, self.px))


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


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


def union(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


# Media symbols over the unit square.
SYMBOLS = {
    'play': polygon([(0.33, 0.25), (0.72, 0.5), (0.33, 0.75)]),
    'pause': union(rect(0.32, 0.27, 0.45, 0.73), rect(0.55, 0.27, 0.68, 0.73)),
    'stop': rect(0.3, 0.3, 0.7, 0.7),
    'previous': union(rect(0.27, 0.28, 0.35, 0.72), polygon([(0.72, 0.28), (0.37, 0.5), (0.72, 0.72)])),
    'next': union(rect(0.65, 0.28, 0.73, 0.72), polygon([(0.28, 0.28), (0.63, 0.5), (0.28, 0.72)])),
    'rewind': union(polygon([(0.5, 0.3), (0.22, 0.5), (0.5, 0.7)]),
                    polygon([(0.78, 0.3), (0.5, 0.5), (0.78, 0.7)])),
    'forward': union(polygon([(0.22, 0.3), (0.5, 0.5), (0.22, 0.7)]),
                     polygon([(0.5, 0.3), (0.78, 0.5), (0.5, 0.7)])),
    'record': circle(0.5, 0.5, 0.2),
    'loop': union(ring(0.5, 0.5, 0.15, 0.24), polygon([(0.62, 0.22), (0.8, 0.36), (0.6, 0.42)])),
    'mute': union(polygon([(0.25, 0.4), (0.38, 0.4), (0.55, 0.25), (0.55, 0.75), (0.38, 0.6),
                           (0.25, 0.6)])),
    'sound': union(polygon([(0.2, 0.4), (0.33, 0.4), (0.5, 0.25), (0.5, 0.75), (0.33, 0.6),
                            (0.2, 0.6)]), ring(0.5, 0.5, 0.2, 0.27)),
    'fullscreen': union(rect(0.25, 0.25, 0.45, 0.32), rect(0.25, 0.25, 0.32, 0.45),
                        rect(0.55, 0.68, 0.75, 0.75), rect(0.68, 0.55, 0.75, 0.75)),
}
SMALL = ['play', 'pause', 'stop', 'loop']
LARGE = ['play', 'pause', 'stop', 'previous', 'next', 'rewind', 'forward', 'record', 'loop',
         'mute', 'sound', 'fullscreen']


def strip(name, fw, h, symbols):
    c = Canvas(fw * (len(symbols) + 2), h)
    r = 3.0 / fw
    c.shape(round_rect(0.02, 0.03, 0.98, 0.97, r), (150, 150, 150, 255), 0, 0, fw, h)
    c.shape(round_rect(0.07, 0.08, 0.93, 0.92, r), (238, 238, 238, 255), 0, 0, fw, h)
    c.shape(round_rect(0.02, 0.03, 0.98, 0.97, r), (110, 110, 110, 255), fw, 0, fw, h)
    c.shape(round_rect(0.07, 0.08, 0.93, 0.92, r), (200, 200, 200, 255), fw, 0, fw, h)
    for i, s in enumerate(symbols):
        c.shape(SYMBOLS[s], (40, 40, 40, 255), fw * (i + 2), 0, fw, h)
    c.save(name)


def thumb(name, w, h):
    # A grey rim round a saturated body: tinting gives the body the selection colour.
    c = Canvas(w, h)
    c.shape(round_rect(0.0, 0.0, 1.0, 1.0, 0.3), (90, 90, 90, 255))
    c.shape(round_rect(0.12, 0.08, 0.88, 0.92, 0.25), (0, 90, 255, 255))
    c.save(name)


def arrow(angle):
    """An arrow through the centre pointing at angle (radians, screen: y down)."""
    dx, dy = math.cos(angle), math.sin(angle)
    px, py = -dy, dx
    tip = (0.5 + 0.36 * dx, 0.5 + 0.36 * dy)
    base = (0.5 + 0.02 * dx, 0.5 + 0.02 * dy)
    tail = (0.5 - 0.34 * dx, 0.5 - 0.34 * dy)
    head = polygon([tip, (base[0] + 0.24 * px, base[1] + 0.24 * py),
                    (base[0] - 0.24 * px, base[1] - 0.24 * py)])
    shaft = polygon([(tail[0] + 0.08 * px, tail[1] + 0.08 * py),
                     (base[0] + 0.08 * px, base[1] + 0.08 * py),
                     (base[0] - 0.08 * px, base[1] - 0.08 * py),
                     (tail[0] - 0.08 * px, tail[1] - 0.08 * py)])
    return union(head, shaft)


# The eight directions of the single arrows, as steps on the screen (y down): up-left, up,
# up-right, left, right, down-left, down, down-right.
DIRECTIONS = ((-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1))
# The four axes of the arrow pairs: horizontal, vertical, the diagonal from up-left to
# down-right and the one from up-right to down-left.
AXES = ((1, 0), (0, 1), (1, 1), (1, -1))


def segment_arrow(tail, tip, head, half, shaft):
    """An arrow from tail to tip (unit-square points): a head of length head and half-width
    half at the tip, a shaft of half-width shaft behind it."""
    dx, dy = tip[0] - tail[0], tip[1] - tail[1]
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    px, py = -dy, dx
    base = (tip[0] - head * dx, tip[1] - head * dy)
    parts = [polygon([tip, (base[0] + half * px, base[1] + half * py),
                      (base[0] - half * px, base[1] - half * py)])]
    if n > head:
        parts.append(polygon([(tail[0] + shaft * px, tail[1] + shaft * py),
                              (base[0] + shaft * px, base[1] + shaft * py),
                              (base[0] - shaft * px, base[1] - shaft * py),
                              (tail[0] - shaft * px, tail[1] - shaft * py)]))
    return union(*parts)


def atlas_icon(i):
    """Icon i of the direction atlas, None for an empty one: 0 to 7 single arrows in the
    order of DIRECTIONS, 8 to 11 two arrows pointing inwards along AXES, 12 to 15
    double-headed arrows along AXES, 16 the mark of an empty cell (a short dash), 17 the mark
    of the select-all cell (a ring round a dot); 18 to 23 are empty."""
    def at(u, v, r):
        n = math.hypot(u, v)
        return (0.5 + r * u / n, 0.5 + r * v / n)
    if i < 8:
        u, v = DIRECTIONS[i]
        return segment_arrow(at(-u, -v, 0.36), at(u, v, 0.38), 0.34, 0.25, 0.08)
    if i < 12:
        u, v = AXES[i - 8]
        return union(segment_arrow(at(u, v, 0.47), at(u, v, 0.07), 0.22, 0.2, 0.07),
                     segment_arrow(at(-u, -v, 0.47), at(-u, -v, 0.07), 0.22, 0.2, 0.07))
    if i < 16:
        u, v = AXES[i - 12]
        return union(segment_arrow(at(-u, -v, 0.1), at(u, v, 0.44), 0.22, 0.2, 0.07),
                     segment_arrow(at(u, v, 0.1), at(-u, -v, 0.44), 0.22, 0.2, 0.07))
    if i == 16:
        return rect(0.3, 0.44, 0.7, 0.56)
    if i == 17:
        return union(ring(0.5, 0.5, 0.27, 0.38), circle(0.5, 0.5, 0.13))
    return None


INK = (60, 60, 60, 255)


def picture(name, w, h, inside):
    c = Canvas(w, h)
    c.shape(inside, INK)
    c.save(name)


def tabs():
    # Normal: a faint rule at the bottom; hot: a light fill with a rounded top.
    c = Canvas(40, 23)
    c.shape(rect(0.0, 0.93, 1.0, 1.0), (213, 223, 229, 255))
    c.save('TabNormal.png')
    c = Canvas(40, 23)
    c.shape(round_rect(0.0, 0.05, 1.0, 1.0, 0.1), (229, 238, 246, 255))
    c.shape(rect(0.0, 0.93, 1.0, 1.0), (213, 223, 229, 255))
    c.save('TabHot.png')
    # Selected overlays: a blue bar down the left edge and a soft shadow at the right.
    for name, blue in (('TabSelected.png', (47, 127, 216, 255)),
                       ('TabSelectedHot.png', (77, 150, 230, 255))):
        c = Canvas(14, 30)
        c.shape(rect(0.0, 0.0, 0.22, 1.0), blue)
        c.shape(rect(0.93, 0.07, 1.0, 0.87), (0, 0, 0, 40))
        c.save(name)


def small_pieces():
    # Information icons: a blue disc with a white "i"; hot is lighter, pressed darker.
    for state, disc in enumerate(((26, 115, 232, 255), (77, 150, 240, 255), (16, 82, 180, 255))):
        for step, s in enumerate((16, 20, 24, 32)):
            c = Canvas(s, s)
            c.shape(circle(0.5, 0.5, 0.47), disc)
            c.shape(circle(0.5, 0.27, 0.08), (255, 255, 255, 255))
            c.shape(round_rect(0.42, 0.42, 0.58, 0.8, 0.04), (255, 255, 255, 255))
            c.save('HintIcon_%d_%d.png' % (state, step))
    # Progress bar sources: a framed light face and a framed blue fill (margins 1, 2, 1, 2).
    c = Canvas(16, 16)
    c.shape(rect(0.0, 0.0, 1.0, 1.0), (160, 160, 160, 255))
    c.shape(rect(1 / 16, 1 / 16, 15 / 16, 15 / 16), (230, 230, 230, 255))
    c.save('ProgressEmpty.png')
    c = Canvas(16, 16)
    c.shape(rect(0.0, 0.0, 1.0, 1.0), (31, 95, 170, 255))
    c.shape(rect(1 / 16, 1 / 16, 15 / 16, 15 / 16), (47, 127, 216, 255))
    c.save('ProgressFilled.png')
    # Delete buttons: a cross in a disc, grey, red when hot, dark red and larger when pressed.
    cross = union(polygon([(0.25, 0.33), (0.33, 0.25), (0.75, 0.67), (0.67, 0.75)]),
                  polygon([(0.67, 0.25), (0.75, 0.33), (0.33, 0.75), (0.25, 0.67)]))
    for name, size, disc in (('DeleteNormal.png', 11, (150, 150, 150, 255)),
                             ('DeleteHot.png', 11, (220, 60, 50, 255)),
                             ('DeletePressed.png', 13, (170, 30, 25, 255))):
        c = Canvas(size, size)
        c.shape(circle(0.5, 0.5, 0.5), disc)
        c.shape(cross, (255, 255, 255, 255))
        c.save(name)
    # Browse button: an open folder, a yellow back with a tab and a lighter front leaning open.
    c = Canvas(16, 16)
    c.shape(union(round_rect(0.06, 0.22, 0.46, 0.4, 0.05), round_rect(0.06, 0.3, 0.88, 0.84, 0.06)),
            (196, 150, 40, 255))
    c.shape(polygon([(0.22, 0.46), (1.0, 0.46), (0.86, 0.86), (0.06, 0.86)]), (240, 196, 80, 255))
    c.save('FolderOpen.png')


def search_pieces():
    # Field button: a magnifier, the lens upper left and the handle to the lower right.
    handle = polygon([(0.56, 0.66), (0.66, 0.56), (0.95, 0.85), (0.85, 0.95)])
    magnifier = union(ring(0.4, 0.4, 0.22, 0.33), handle)
    for step, s in enumerate((10, 14, 16, 20)):
        picture('SearchField_%d.png' % step, s, s, magnifier)
    # Filter button: a funnel; the marked one carries a blue dot at its lower right.
    funnel = polygon([(0.15, 0.2), (0.85, 0.2), (0.58, 0.52), (0.58, 0.82), (0.42, 0.9),
                      (0.42, 0.52)])
    for step, s in enumerate((16, 20, 24, 32)):
        picture('SearchFilter_%d.png' % step, s, s, funnel)
        c = Canvas(s, s)
        c.shape(funnel, INK)
        c.shape(circle(0.78, 0.76, 0.2), (255, 255, 255, 255))
        c.shape(circle(0.78, 0.76, 0.15), (26, 115, 232, 255))
        c.save('SearchFilterMarked_%d.png' % step)
    # Clear button: a white cross in a disc, pale while disabled, darker as the mouse acts.
    cross = union(polygon([(0.28, 0.36), (0.36, 0.28), (0.72, 0.64), (0.64, 0.72)]),
                  polygon([(0.64, 0.28), (0.72, 0.36), (0.36, 0.72), (0.28, 0.64)]))
    discs = ((205, 205, 205, 255), (150, 150, 150, 255), (95, 95, 95, 255), (50, 50, 50, 255))
    for state, disc in enumerate(discs):
        for step, s in enumerate((11, 13, 16, 21)):
            c = Canvas(s, s)
            c.shape(circle(0.5, 0.5, 0.48), disc)
            c.shape(cross, (255, 255, 255, 255))
            c.save('SearchClear_%d_%d.png' % (state, step))


def main():
    os.makedirs(OUT, exist_ok=True)
    small_pieces()
    search_pieces()
    tabs()
    strip('MediaSmall.png', 19, 17, SMALL)
    strip('MediaLarge.png', 22, 20, LARGE)
    for pct, (w, h) in ((100, (10, 16)), (125, (12, 20)), (150, (14, 24))):
        thumb('Thumb%d.png' % pct, w, h)
    # 2 x 1 table: left, right.
    for step, (w, h) in enumerate(((19, 22), (24, 28), (29, 33), (38, 44))):
        for i, a in enumerate((math.pi, 0.0)):
            picture('Dir2_%d_%d.png' % (i, step), w, h, arrow(a))
    # 3 x 3 table: the eight directions pointing outward from the centre, a dot in the middle.
    for step, s in enumerate((27, 34, 41, 54)):
        for i in range(9):
            col, row = i % 3, i // 3
            if i == 4:
                shape = circle(0.5, 0.5, 0.16)
            else:
                shape = arrow(math.atan2(row - 1, col - 1))
            picture('Dir9_%d_%d.png' % (i, step), s, s, shape)
    # 3 x 1 table: horizontal, vertical, both.
    bars = (rect(0.15, 0.42, 0.85, 0.58), rect(0.42, 0.15, 0.58, 0.85),
            union(rect(0.15, 0.42, 0.85, 0.58), rect(0.42, 0.15, 0.58, 0.85)))
    for step, s in enumerate((21, 26, 32, 42)):
        for i, b in enumerate(bars):
            picture('Three_%d_%d.png' % (i, step), s, s, b)
    # The direction atlas: 8 x 3 icons numbered row by row from 0 (see atlas_icon).
    for step, s in enumerate((20, 25, 30, 40)):
        c = Canvas(8 * s, 3 * s)
        for i in range(24):
            shape = atlas_icon(i)
            if shape:
                c.shape(shape, INK, i % 8 * s, i // 8 * s, s, s)
        c.save('Atlas_%d.png' % step)

if __name__ == '__main__':
    main()
