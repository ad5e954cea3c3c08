#!/usr/bin/python3
"""Writes the small symbol fonts the style tests draw with.

NorviaTestSymbols.ttf ("Norvia Test Symbols"): 1000 units per em, ascent 800,
descent 200, every glyph 800 wide. U+F021..U+F11F hold a 600 x 600 square
centred on the middle of the ascent-descent band (x 100..700, y 0..600);
U+F041 is instead a bar 600 wide and 100 high through the same centre, so a
turn shows. U+F020 is blank.
NorviaTestSparse.ttf ("Norvia Test Sparse"): the square at U+F021 only.
NorviaTestPlain.ttf ("Norvia Test Plain"): the square at "A" only, nothing in
the symbol range.
NorviaMIMapSymbols.ttf ("Norvia MI MapSymbols", the family whose picker
entries carry their numbers): U+F020 blank, squares at U+F021..U+F040.
NorviaTestSymbolEncoded.ttf ("Norvia Test Symbol Encoded"): squares at
U+F021..U+F030 in a symbol-encoded character map only (platform 3,
encoding 0), as Windows symbol fonts have it.

Run: /usr/bin/python3 make_test_symbol_fonts.py <output directory>
"""

import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

ADVANCE = 800


def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(path, family, shapes, symbol_encoded=False):
    """shapes: code point -> glyph."""
    names = [".notdef"] + ["g%04X" % code for code in sorted(shapes)]
    glyphs = {".notdef": empty()}
    cmap = {}
    for code in sorted(shapes):
        name = "g%04X" % code
        glyphs[name] = shapes[code]
        cmap[code] = name
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    if symbol_encoded:
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = dict(cmap)
        fb.font["cmap"].tables = [table]
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, glyphs[name].xMin if hasattr(glyphs[name], "xMin") else 0)
                               for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200,
                fsSelection=0x40)
    fb.setupPost()
    fb.save(str(path))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    square = lambda: rect(100, 0, 700, 600)
    symbols = {0xF020: empty()}
    for code in range(0xF021, 0xF120):
        symbols[code] = rect(100, 250, 700, 350) if code == 0xF041 else square()
    build(out / "NorviaTestSymbols.ttf", "Norvia Test Symbols", symbols)
    build(out / "NorviaTestSparse.ttf", "Norvia Test Sparse", {0xF021: square()})
    build(out / "NorviaTestPlain.ttf", "Norvia Test Plain", {0x41: square()})
    map_symbols = {0xF020: empty()}
    map_symbols.update({code: square() for code in range(0xF021, 0xF041)})
    build(out / "NorviaMIMapSymbols.ttf", "Norvia MI MapSymbols", map_symbols)
    build(out / "NorviaTestSymbolEncoded.ttf", "Norvia Test Symbol Encoded",
          {code: square() for code in range(0xF021, 0xF031)}, symbol_encoded=True)


if __name__ == "__main__":
    main()
