#!/usr/bin/env python3
# Writes a small TrueType font: make_test_font.py FAMILY OUT.ttf symbol|plain|symbolset
# A symbol font maps U+F061 with a Microsoft symbol character map; a plain one maps "a" (Unicode);
# a symbol set maps every code of U+F020..U+F0FF (symbol map) to one of a few distinct shapes.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

family, out, kind = sys.argv[1], sys.argv[2], sys.argv[3]


def shape(n):
    pen = TTGlyphPen(None)
    outlines = [
        [(100, 0), (100, 700), (600, 700), (600, 0)],              # square
        [(350, 700), (600, 0), (100, 0)],                          # triangle
        [(350, 700), (600, 350), (350, 0), (100, 350)],            # diamond
        [(100, 250), (100, 450), (600, 450), (600, 250)],          # bar
        [(250, 0), (250, 700), (450, 700), (450, 0)],              # post
        [(100, 0), (100, 700), (600, 0)],                          # wedge
    ]
    pts = outlines[n % len(outlines)]
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


fb = FontBuilder(1000, isTTF=True)
if kind == "symbolset":
    codes = list(range(0xF020, 0xF100))
    names = ["g%04X" % c for c in codes]
    fb.setupGlyphOrder([".notdef"] + names)
    fb.setupCharacterMap({c: n for c, n in zip(codes, names)})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    glyphs.update({n: shape(i) for i, n in enumerate(names)})
    fb.setupGlyf(glyphs)
    metrics = {".notdef": (500, 0)}
    metrics.update({n: (700, 100) for n in names})
    fb.setupHorizontalMetrics(metrics)
else:
    fb.setupGlyphOrder([".notdef", "a"])
    fb.setupCharacterMap({0xF061 if kind == "symbol" else 0x61: "a"})
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "a": shape(0)})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "a": (700, 100)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": family, "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
if kind in ("symbol", "symbolset"):
    cmap = fb.font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.platformID == 3]
    for t in cmap.tables:
        t.platEncID = 0
fb.save(out)
