#!/usr/bin/env python3
# Writes a one-glyph TrueType font: make_test_font.py FAMILY OUT.ttf symbol|plain
# A symbol font maps U+F061 with a Microsoft symbol character map; a plain one maps "a" (Unicode).
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

family, out, kind = sys.argv[1], sys.argv[2], sys.argv[3]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "a"])
fb.setupCharacterMap({0xF061 if kind == "symbol" else 0x61: "a"})
pen = TTGlyphPen(None)
pen.moveTo((100, 0))
pen.lineTo((100, 700))
pen.lineTo((600, 700))
pen.lineTo((600, 0))
pen.closePath()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "a": pen.glyph()})
fb.setupHorizontalMetrics({".notdef": (500, 0), "a": (700, 100)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": family, "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
if kind == "symbol":
    cmap = fb.font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.platformID == 3]
    for t in cmap.tables:
        t.platEncID = 0
fb.save(out)
