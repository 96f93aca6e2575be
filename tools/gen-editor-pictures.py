#!/usr/bin/env python3
"""Draws the object editor's pictures and cursors into Src/Kov/ObjectEditor/Pictures.

Tool bar and objects tree icons as 32-bit BMP files (add box, button, frame, image, mask
container, mask, rich text, text, video, audio; the centre point; mask content and stencil;
copy, cut, delete, grid, grid options, paste, redo, undo), the scale lock links and the corner
resize handle as PNG files, and the rotation and 3D-rotation cursors as cursor files of one
32 x 32 image (stored as PNG) with their hot spots. Every shape is sampled 4 x 4 times per
pixel. The build packs the files into the library (kov_respack). Run again after changing a
drawing: python3 tools/gen-editor-pictures.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Src', 'Kov',
                   'ObjectEditor', 'Pictures')
SS = 4
INK = (48, 60, 80, 255)
BLUE = (40, 110, 200, 255)
RED = (200, 50, 50, 255)
GREEN = (40, 150, 70, 255)
PAPER = (250, 250, 250, 255)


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

    def shape(self, inside, colour):
        """inside(x, y) in pixel units of the canvas."""
        for y in range(self.h):
            for x in range(self.w):
                n = sum(inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS)
                        for i in range(SS) for j in range(SS))
                self.over(x, y, colour, n / (SS * SS))

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour)

    def frame(self, x0, y0, x1, y1, colour, t=1.0):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and not
                   (x0 + t <= x <= x1 - t and y0 + t <= y <= y1 - t), colour)

    def disc(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, t, colour, a0=0.0, a1=360.0):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            a = math.degrees(math.atan2(y - cy, x - cx)) % 360
            return r - t / 2 <= d <= r + t / 2 and a0 <= a <= a1
        self.shape(inside, colour)

    def line(self, x0, y0, x1, y1, colour, t=1.2):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1

        def inside(x, y):
            u = max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length2))
            return math.hypot(x - (x0 + u * dx), y - (y0 + u * dy)) <= t / 2
        self.shape(inside, colour)

    def triangle(self, pts, colour):
        (ax, ay), (bx, by), (cx, cy) = pts

        def side(px, py, qx, qy, x, y):
            return (qx - px) * (y - py) - (qy - py) * (x - px)

        def inside(x, y):
            s1 = side(ax, ay, bx, by, x, y)
            s2 = side(bx, by, cx, cy, x, y)
            s3 = side(cx, cy, ax, ay, x, y)
            return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
        self.shape(inside, colour)


def png(c):
    raw = b''.join(b'\0' + bytes(v for p in c.px[y * c.w:(y + 1) * c.w] for v in p)
                   for y in range(c.h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', c.w, c.h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def bmp(c):
    """32 bits per pixel, bottom-up rows, alpha in the fourth byte (BITMAPV4 header)."""
    rows = b''.join(bytes(v for p in c.px[y * c.w:(y + 1) * c.w] for v in (p[2], p[1], p[0], p[3]))
                    for y in reversed(range(c.h)))
    header = struct.pack('<IiiHHIIiiII', 108, c.w, c.h, 1, 32, 3, len(rows), 2835, 2835, 0, 0)
    header += struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += struct.pack('<I', 0x73524742) + b'\0' * 36 + b'\0' * 12
    offset = 14 + len(header)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + header + rows


def cur(c, hot):
    image = png(c)
    return (struct.pack('<HHH', 0, 2, 1) +
            struct.pack('<BBBBHHII', 32, 32, 0, 0, hot[0], hot[1], len(image), 22) + image)


def icon(w, h, draw):
    c = Canvas(w, h)
    draw(c)
    return c


def page(c, colour=INK):
    c.rect(2, 1, c.w - 3, c.h - 2, PAPER)
    c.frame(2, 1, c.w - 3, c.h - 2, colour)


def plus(c, colour=GREEN):
    c.rect(c.w - 6, c.h - 9, c.w - 5, c.h - 2, colour)
    c.rect(c.w - 9, c.h - 6, c.w - 2, c.h - 5, colour)


def add_box(c):
    c.rect(2, 3, 13, 13, BLUE)
    c.frame(2, 3, 13, 13, INK)
    plus(c)


def add_button(c):
    c.rect(1, 1, 14, 10, (210, 220, 235, 255))
    c.frame(1, 1, 14, 10, INK)
    c.rect(4, 5, 11, 6, INK)
    plus(c)


def add_frame(c):
    c.frame(1, 2, 14, 14, INK)
    c.frame(4, 5, 11, 11, BLUE)
    plus(c)


def add_image(c):
    c.rect(1, 1, 14, 12, (170, 210, 240, 255))
    c.frame(1, 1, 14, 12, INK)
    c.triangle([(2, 12), (7, 5), (11, 12)], GREEN)
    c.disc(11, 4, 1.6, (240, 200, 40, 255))
    plus(c)


def add_mask_cont(c):
    c.frame(1, 2, 14, 14, INK)
    c.disc(7.5, 8, 4, (120, 120, 120, 255))
    plus(c)


def add_mask(c):
    c.rect(1, 2, 14, 14, (60, 60, 60, 255))
    c.disc(7.5, 8, 4.5, PAPER)
    plus(c)


def add_rich_text(c):
    page(c)
    for y, colour in ((4, RED), (7, INK), (10, BLUE)):
        c.rect(4, y, c.w - 6, y + 0.8, colour)


def add_text(c):
    c.rect(2, 2, 13, 3.5, INK)
    c.rect(6.8, 2, 8.8, 13, INK)
    c.rect(5, 12, 10.6, 13, INK)


def add_video(c):
    c.rect(1, 3, 14, 14, (60, 60, 60, 255))
    for x in (2, 5, 8, 11):
        c.rect(x, 4, x + 1.5, 5, PAPER)
        c.rect(x, 12, x + 1.5, 13, PAPER)
    c.triangle([(6, 6.5), (6, 10.5), (10, 8.5)], PAPER)
    plus(c)


def add_audio(c):
    c.rect(3, 6, 6, 11, INK)
    c.triangle([(5, 8.5), (11, 2), (11, 15)], INK)
    c.ring(11, 8.5, 3, 1, BLUE, 300, 360)
    c.ring(11, 8.5, 3, 1, BLUE, 0, 60)
    plus(c)


def central_point(c):
    c.disc(3.5, 3.5, 3.2, PAPER)
    c.disc(3.5, 3.5, 2.2, RED)


def mask_content(c):
    c.rect(1, 2, 14, 14, (170, 210, 240, 255))
    c.frame(1, 2, 14, 14, INK)
    c.disc(7.5, 8, 3, GREEN)


def mask_stencil(c):
    c.rect(1, 2, 14, 14, (60, 60, 60, 255))
    c.disc(7.5, 8, 4.5, PAPER)


def btn_copy(c):
    c.rect(1, 1, 9, 11, PAPER)
    c.frame(1, 1, 9, 11, INK)
    c.rect(6, 5, 14, 14, PAPER)
    c.frame(6, 5, 14, 14, INK)


def btn_cut(c):
    c.line(4, 1, 10, 10, INK)
    c.line(11, 1, 5, 10, INK)
    c.ring(4, 12, 2, 1.2, RED)
    c.ring(11, 12, 2, 1.2, RED)


def btn_delete(c):
    c.line(3, 3, 12, 12, RED, 2)
    c.line(12, 3, 3, 12, RED, 2)


def btn_grid(c):
    for v in (1, 5.5, 10, 14.5):
        c.rect(v, 1, v + 0.8, 15, INK)
        c.rect(1, v, 15, v + 0.8, INK)


def btn_grid_cust(c):
    c.triangle([(0.5, 1), (8.5, 1), (4.5, 5.5)], INK)


def btn_paste(c):
    c.rect(2, 2, 11, 14, (200, 160, 90, 255))
    c.frame(2, 2, 11, 14, INK)
    c.rect(7, 6, 14, 15, PAPER)
    c.frame(7, 6, 14, 15, INK)


def arrow_turn(c, forward):
    if forward:
        c.ring(8, 9, 5, 1.6, BLUE, 180, 360)
        c.triangle([(10, 6), (15, 9.5), (15, 4)], BLUE)
    else:
        c.ring(8, 9, 5, 1.6, BLUE, 180, 360)
        c.triangle([(6, 6), (1, 9.5), (1, 4)], BLUE)


def link(w, h, linked):
    c = Canvas(w, h)
    s = h / 8.0
    c.ring(5 * s, 4 * s, 3 * s, 1.2 * s, INK)
    c.ring(w - 5 * s, 4 * s, 3 * s, 1.2 * s, INK)
    if linked:
        c.rect(5 * s, 3.4 * s, w - 5 * s, 4.6 * s, INK)
    return c


def touch_resize(c):
    for k in range(3):
        o = 10 + 7 * k
        c.line(o, 30, 30, o, INK, 2)


def rotation_cursor(direction, hot):
    """A curved double arrow around the hot spot's side, turned to the direction class."""
    c = Canvas(32, 32)
    angle = direction * 45
    cx, cy = hot[0] + 8, hot[1] + 8

    def rot(x, y):
        a = math.radians(angle)
        return (cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a))
    pts = [rot(math.cos(math.radians(t)) * 7, -math.sin(math.radians(t)) * 7)
           for t in range(30, 151, 5)]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        c.line(x0, y0, x1, y1, PAPER, 3.5)
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        c.line(x0, y0, x1, y1, (0, 0, 0, 255), 1.6)
    c.disc(hot[0] + 0.5, hot[1] + 0.5, 1.5, (0, 0, 0, 255))
    return c


PICTURES = [
    ('ADDBOX.bmp', 18, 17, add_box), ('ADDBUTTON.bmp', 18, 12, add_button),
    ('ADDFRAME.bmp', 18, 17, add_frame), ('ADDIMAGE.bmp', 18, 15, add_image),
    ('ADDMASKCONT.bmp', 18, 17, add_mask_cont), ('ADDMASK.bmp', 18, 17, add_mask),
    ('ADDRICHTEXT.bmp', 16, 15, add_rich_text), ('ADDTEXT.bmp', 16, 15, add_text),
    ('ADDVIDEO.bmp', 18, 17, add_video), ('ADDAUDIO.bmp', 18, 17, add_audio),
    ('CENTRALPOINT.bmp', 7, 7, central_point), ('MASKCONTENT.bmp', 18, 17, mask_content),
    ('MASKSTENCIL.bmp', 18, 17, mask_stencil), ('BTNCOPY.bmp', 16, 16, btn_copy),
    ('BTNCUT.bmp', 16, 16, btn_cut), ('BTNDELETE.bmp', 16, 16, btn_delete),
    ('BTNGRID.bmp', 16, 16, btn_grid), ('BTNGRIDCUST.bmp', 9, 6, btn_grid_cust),
    ('BTNPASTE.bmp', 16, 16, btn_paste),
    ('BTNREDO.bmp', 16, 16, lambda c: arrow_turn(c, True)),
    ('BTNUNDO.bmp', 16, 16, lambda c: arrow_turn(c, False)),
    ('touchresize.png', 32, 32, touch_resize),
]

# Name, hot spot, direction class (0 up, then clockwise in 45-degree steps).
CURSORS = [
    ('KOV_CURSOR_1.cur', (4, 4), 7), ('KOV_CURSOR_2.cur', (7, 4), 1),
    ('KOV_CURSOR_3.cur', (7, 7), 3), ('KOV_CURSOR_4.cur', (4, 7), 5),
    ('KOV_CURSOR_5.cur', (7, 1), 0), ('KOV_CURSOR_6.cur', (6, 7), 2),
    ('KOV_CURSOR_7.cur', (1, 7), 6), ('KOV_CURSOR_8.cur', (7, 6), 4),
    ('KOV_CURSOR_3DTop.cur', (7, 10), 0), ('KOV_CURSOR_3DTopRight.cur', (7, 10), 1),
    ('KOV_CURSOR_3DRight.cur', (6, 7), 2), ('KOV_CURSOR_3DBottomRight.cur', (7, 7), 3),
    ('KOV_CURSOR_3DBottom.cur', (7, 6), 4), ('KOV_CURSOR_3DBottomLeft.cur', (11, 7), 5),
    ('KOV_CURSOR_3DLeft.cur', (12, 7), 6), ('KOV_CURSOR_3DTopLeft.cur', (11, 10), 7),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {}
    for name, w, h, draw in PICTURES:
        c = icon(w, h, draw)
        files[name] = bmp(c) if name.endswith('.bmp') else png(c)
    for name, w, h, linked in (('linked100.png', 20, 8, True), ('linked150.png', 32, 13, True),
                               ('unlinked100.png', 20, 8, False),
                               ('unlinked150.png', 32, 13, False)):
        files[name] = png(link(w, h, linked))
    for name, hot, direction in CURSORS:
        files[name] = cur(rotation_cursor(direction, hot), hot)
    for name, data in files.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
