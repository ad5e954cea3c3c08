#!/usr/bin/env python3
"""Writes the built-in pen catalogue: pen_001.trtp ... pen_118.trtp.

The files keep the older text form that every reader of the catalogue
accepts: the main line is written whether enabled or not, with "enabled"
first and "offset" after "dashOffset"; outlines and markers carry neither
"enabled" nor "offset" (being written means being present); join and cap
are bare numbers; one sub-pattern may hold several components. Some files
end their lines in CR LF, as files edited on Windows do.

Lengths are in style width units (the width of the line style), dash
lengths of the main line in pen widths.

Usage: gen_pens.py OUTPUT_DIR
Also writes TorvelPens.qrc beside OUTPUT_DIR, which puts the files into the
resource folder ":/TorvelStyles/Pen".
"""

import math
import os
import sys

BLACK = 4278190080
WHITE = 4294967295
FLAT, SQUARE, ROUND_CAP = 0, 16, 32
MITER, BEVEL, ROUND_JOIN = 0, 64, 128


def num(value):
    """Shortest decimal form, as the text archive writes numbers."""
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def fmt5(value):
    text = "%.5g" % value
    return "0" if text == "-0" else text


def path_text(subpaths, close=False):
    """"M x y L x y ..." of a list of point lists."""
    out = ""
    for points in subpaths:
        for i, (x, y) in enumerate(points):
            out += ("M" if i == 0 else "L") + " %s %s " % (fmt5(x), fmt5(y))
        if close:
            out += "Z "
    return out


# Components -----------------------------------------------------------------

def attrs(color=None, width=None, base=1.0, cap=FLAT, join=BEVEL, opacity=1.0):
    """color None: the style's colour; width None: the style's width times base,
    otherwise a fixed width in pixels."""
    return {"color": color, "width": width, "base": base, "cap": cap, "join": join, "opacity": opacity}


def line(enabled=True, dash=(), dash_offset=0, offset=0, **kw):
    return dict(attrs(**kw), kind="mainLine", enabled=enabled, dash=list(dash), dash_offset=dash_offset, offset=offset)


def outline(**kw):
    kw.setdefault("width", 2)
    return dict(attrs(**kw), kind="outline")


def marker(kind, path, fill=False, **kw):
    return dict(attrs(**kw), kind=kind, path=path, fill=fill)


def begin(path, fill=False, **kw):
    return marker("beginMarker", path, fill, **kw)


def end(path, fill=False, **kw):
    return marker("endMarker", path, fill, **kw)


def row(path, gaps=(), fill=False, dash_offset=0, bend=False, **kw):
    m = marker("continuousMarker", path, fill, **kw)
    m.update(dash=list(gaps), dash_offset=dash_offset, bend=bend)
    return m


def write_attrs(out, c, depth, with_enabled):
    t = "\t" * depth
    if with_enabled:
        out.append(t + "enabled : " + ("true" if c["enabled"] else "false"))
    out.append(t + "useStyleColor : " + ("true" if c["color"] is None else "false"))
    out.append(t + "defaultColor {")
    out.append(t + "\tcolor : %d" % (BLACK if c["color"] is None else c["color"]))
    out.append(t + "}")
    out.append(t + "useStyleWidth : " + ("true" if c["width"] is None else "false"))
    out.append(t + "baseWidth : " + num(c["base"]))
    out.append(t + "defaultWidth {")
    out.append(t + "\tunit : \"px\"")
    out.append(t + "\tvalue : " + num(1 if c["width"] is None else c["width"]))
    out.append(t + "}")
    out.append(t + "opacity : " + num(c["opacity"]))
    out.append(t + "joinStyle {")
    out.append(" %d" % c["join"])
    out.append(t + "}")
    out.append(t + "capStyle {")
    out.append(" %d" % c["cap"])
    out.append(t + "}")


def write_dashes(out, dashes, depth):
    t = "\t" * depth
    out.append(t + "dashPattern {")
    for d in dashes:
        out.append(t + "\telement : " + num(d))
    out.append(t + "}")


def write_component(out, c):
    kind = c["kind"]
    out.append("\t" + kind + " {")
    if kind == "mainLine":
        write_attrs(out, c, 2, True)
        write_dashes(out, c["dash"], 2)
        out.append("\t\tdashOffset : " + num(c["dash_offset"]))
        out.append("\t\toffset : " + num(c["offset"]))
    else:
        write_attrs(out, c, 2, False)
        if kind != "outline":
            out.append("\t\tfill : " + ("true" if c["fill"] else "false"))
            out.append("\t\tpath : \"" + c["path"] + "\"")
        if kind == "continuousMarker":
            write_dashes(out, c["dash"], 2)
            out.append("\t\tdashOffset : " + num(c["dash_offset"]))
            out.append("\t\tbend : " + ("true" if c["bend"] else "false"))
    out.append("\t}")


ORDER = ["mainLine", "outline", "beginMarker", "endMarker", "continuousMarker"]


def write_sub(out, components):
    """One sub-pattern; the older writer always wrote the main line."""
    by_kind = {c["kind"]: c for c in components}
    if "mainLine" not in by_kind:
        by_kind["mainLine"] = line(enabled=False)
    out.append("torvelSubPattern {")
    for kind in ORDER:
        if kind in by_kind:
            write_component(out, by_kind[kind])
    out.append("}")


# Figures (x along the line, y across it, to the right of the direction) -------

def polygon(n, r, cx=0.0, cy=0.0, start=0.0):
    pts = [(cx + r * math.cos(start + 2 * math.pi * i / n), cy + r * math.sin(start + 2 * math.pi * i / n)) for i in range(n)]
    return pts + [pts[0]]


def shifted(points, dy):
    return [(x, y + dy) for x, y in points]


TICK = path_text([[(0, -2), (0, 2)]])
TICK_LEFT = path_text([[(0, 0), (0, -2.5)]])
TICK_RIGHT = path_text([[(0, 0), (0, 2.5)]])
LONG_TICK_LEFT = path_text([[(0, 0), (0, -4)]])
SLANT = path_text([[(-1, 2), (1, -2)]])
CROSS = path_text([[(-1, -1), (1, 1)], [(-1, 1), (1, -1)]])
PLUS = path_text([[(-1.5, 0), (1.5, 0)], [(0, -1.5), (0, 1.5)]])
SQUARE_FIG = path_text([[(-1, -1), (1, -1), (1, 1), (-1, 1), (-1, -1)]])
DIAMOND = path_text([[(0, -1.5), (1.5, 0), (0, 1.5), (-1.5, 0), (0, -1.5)]])
TRIANGLE = path_text([[(-1.5, -1.5), (1.5, 0), (-1.5, 1.5), (-1.5, -1.5)]])
TRIANGLE_LEFT = path_text([[(-1.5, 0), (0, -2.5), (1.5, 0), (-1.5, 0)]])
CIRCLE = path_text([polygon(8, 1.2)])
DOT = path_text([polygon(8, 0.6)])
CIRCLE_LEFT = path_text([polygon(8, 1, cy=-2.5)])
CHEVRON = path_text([[(-1, -1.5), (1, 0), (-1, 1.5)]])
HALF_RING = path_text([[(-2, 0), (-1.4, -1.4), (0, -2), (1.4, -1.4), (2, 0)]])
TEE = path_text([[(0, 0), (0, -3)], [(-1, -3), (1, -3)]])
RAIL = path_text([[(0, -3), (0, 3)]])
ZIGZAG = path_text([[(0, 0), (1, -1.5), (3, 1.5), (4, 0)]])
ALTERNATE = path_text([[(0, 0), (0, -2)], [(4, 0), (4, 2)]])
ARROW_END = path_text([[(-3, -1.5), (0, 0), (-3, 1.5), (-3, -1.5)]])
ARROW_BEGIN = path_text([[(3, -1.5), (0, 0), (3, 1.5), (3, -1.5)]])
OPEN_ARROW_END = path_text([[(-3, -2), (0, 0), (-3, 2)]])
BEGIN_DOT = path_text([polygon(8, 1)])


def wave(length, amplitude, steps=16):
    return [(length * i / steps, -amplitude * math.sin(2 * math.pi * i / steps)) for i in range(steps + 1)]


def arc(width, height, steps=8, side=-1):
    return [(width / 2 - width / 2 * math.cos(math.pi * i / steps), side * height * math.sin(math.pi * i / steps))
            for i in range(steps + 1)]


WAVE = path_text([wave(8, 2)])
SMALL_WAVE = path_text([wave(4, 1)])
ARCS = path_text([arc(4, 2)])
DISCS = path_text([arc(4, 2) + [(0, 0)]])
ARCS_BOTH = path_text([arc(4, 2), arc(4, 2, side=1)])


# The catalogue ----------------------------------------------------------------

def pens():
    p = {1: None, 2: [[line(cap=ROUND_CAP, join=BEVEL)]]}

    dashes = {
        3: [1, 2], 4: [1, 4], 5: [3, 3], 6: [4, 4], 7: [6, 3], 8: [8, 4], 9: [10, 4], 10: [12, 6],
        11: [16, 6], 12: [20, 8], 13: [6, 2, 1, 2], 14: [11, 5, 1, 5], 15: [16, 4, 2, 4],
        16: [8, 3, 1, 3, 1, 3], 17: [12, 4, 1, 4, 1, 4], 18: [16, 4, 4, 4], 19: [20, 4, 8, 4],
        20: [10, 2, 2, 2, 2, 2], 21: [14, 3, 3, 3, 3, 3], 22: [2, 6], 23: [4, 8], 24: [24, 4, 4, 4, 4, 4],
        25: [30, 6],
    }
    for n, d in dashes.items():
        p[n] = [[line(dash=d)]]

    # Lines with marker rows (gaps in style width units).
    with_rows = {
        26: (line(), row(TICK, [8])),
        27: (line(), row(TICK_LEFT, [8])),
        28: (line(), row(TICK_RIGHT, [8])),
        29: (line(), row(CROSS, [8])),
        30: (line(), row(SQUARE_FIG, [8], fill=True)),
        31: (line(), row(TRIANGLE, [9], fill=True)),
        32: (line(), row(CIRCLE, [8])),
        33: (line(), row(DIAMOND, [8], fill=True)),
        34: (line(dash=[6, 4]), row(TICK, [10], dash_offset=3)),
        35: (line(dash=[4, 4]), row(CROSS, [14], dash_offset=1)),
        36: (line(), row(TICK, [1, 8])),
        37: (line(), row(LONG_TICK_LEFT, [12])),
        38: (line(), row(HALF_RING, [4])),
        39: (line(), row(SLANT, [4])),
        40: (line(dash=[8, 4]), row(CHEVRON, [10])),
        46: (row(DOT, [2], fill=True),),
        47: (line(), row(TRIANGLE_LEFT, [7], fill=True)),
        48: (line(base=0.5), row(ZIGZAG)),
        49: (line(), row(SQUARE_FIG, [8])),
        50: (line(dash=[10, 4]), row(DOT, [12.8], fill=True, dash_offset=-5.4)),
        51: (line(), row(ALTERNATE, [4])),
        52: (line(), row(PLUS, [6])),
        53: (line(), row(CIRCLE_LEFT, [6], fill=True)),
        54: (line(), row(TEE, [10])),
        55: (line(dash=[3, 3]), row(CROSS, [10])),
        56: (line(), row(RAIL, [6])),
        57: (row(CROSS, [2]),),
        58: (row(TRIANGLE, [3], fill=True),),
    }
    for n, components in with_rows.items():
        p[n] = [list(components)]

    # Dashed lines with an outline: hollow dashes.
    for n, d in {41: [4, 2], 42: [8, 4], 43: [2, 2], 44: [12, 4, 2, 4], 45: [16, 6]}.items():
        p[n] = [[line(dash=d, color=WHITE), outline()]]

    p[59] = [[line(), end(ARROW_END, fill=True)]]
    p[60] = [[line(), begin(ARROW_BEGIN, fill=True)]]
    p[61] = [[line(), begin(ARROW_BEGIN, fill=True), end(ARROW_END, fill=True)]]
    p[62] = [[line(), begin(BEGIN_DOT, fill=True), end(OPEN_ARROW_END)]]

    # Casings: a band with a fixed 2-pixel outline under one or two lines.
    def casing(base=1.0, dash=()):
        return [line(enabled=False, base=base, dash=dash, color=WHITE), outline(color=BLACK)]

    p[63] = [casing(), [line(base=0.5)]]
    p[64] = [casing(), [line(base=0.5, dash=[4, 4])]]
    p[65] = [casing(), [line(base=0.2, offset=0.3)], [line(base=0.2, offset=-0.3)]]
    p[66] = [casing(1.5), [line(base=0.5)]]
    p[67] = [casing(), [line(base=0.5, dash=[8, 4])]]
    p[68] = [casing()]
    p[69] = [casing(1.5), [line(base=0.3, offset=0.4)], [line(base=0.3, offset=-0.4, dash=[4, 4])]]
    p[70] = [[line(base=0.5, offset=1)], [line(base=0.5, offset=-1, dash=[4, 4])]]
    p[71] = [[line(base=0.5, offset=1, dash=[6, 3])], [line(base=0.5, offset=-1)]]
    p[72] = [[line(enabled=False, color=WHITE), outline()], [line(base=0.5)]]
    p[73] = [casing(dash=[10, 4]), [line(base=0.3)]]
    p[74] = [casing(2.0), [line(base=0.6)]]
    p[75] = [casing(), [line(base=0.5, dash=[2, 2])]]
    p[76] = [casing(), [line(base=0.3, offset=0.25)]]
    p[77] = [casing(0.6)]

    # Four series of the same eight shapes, drawn 1 pixel wide.
    series = [
        (78, ARROW_BEGIN, ARROW_END, TRIANGLE, True),
        (86, BEGIN_DOT, BEGIN_DOT, CIRCLE, True),
        (94, SQUARE_FIG, SQUARE_FIG, SQUARE_FIG, False),
        (102, DIAMOND, DIAMOND, DIAMOND, True),
    ]
    for first, begin_fig, end_fig, row_fig, fill in series:
        thin = dict(width=1)
        p[first + 0] = [[line(**thin), begin(begin_fig, fill, **thin)]]
        p[first + 1] = [[line(**thin), end(end_fig, fill, **thin)]]
        p[first + 2] = [[line(**thin)], [line(enabled=False, **thin), begin(begin_fig, fill, **thin), end(end_fig, fill, **thin)]]
        p[first + 3] = [[line(**thin), row(row_fig, [6], fill, **thin)]]
        p[first + 4] = [[row(row_fig, [3], fill, **thin)]]
        upper = path_text([shifted(pts, -2) for pts in parse_path(row_fig)])
        lower = path_text([shifted(pts, 2) for pts in parse_path(row_fig)])
        p[first + 5] = [[row(upper, [4], fill, **thin)], [row(lower, [4], fill, dash_offset=3, **thin)]]
        p[first + 6] = [[line(offset=2, **thin)], [line(offset=-2, **thin)], [row(row_fig, [5], fill, **thin)]]
        p[first + 7] = [[line(offset=3, **thin)], [line(offset=-3, **thin)], [row(row_fig, [5], fill, **thin)]]

    # Markers that bend along the line.
    p[110] = [[row(WAVE, bend=True)]]
    p[111] = [[row(SMALL_WAVE, bend=True)]]
    p[112] = [[row(ARCS, bend=True)]]
    p[113] = [[row(DISCS, [2], fill=True, bend=True)]]
    p[114] = [[line(), row(WAVE, bend=True)]]
    p[115] = [[line(), row(ARCS, bend=True)]]
    p[116] = [[line(), row(ARCS_BOTH, [1], bend=True)]]
    p[117] = [[line(), row(SMALL_WAVE, bend=True)]]

    p[118] = [[line(offset=-2)], [line(offset=2)], [row(CROSS, [4])]]
    return p


def parse_path(text):
    """The point lists of a path text made by path_text."""
    tokens = text.split()
    subpaths, i = [], 0
    while i < len(tokens):
        if tokens[i] == "Z":
            i += 1
            continue
        point = (float(tokens[i + 1]), float(tokens[i + 2]))
        if tokens[i] == "M":
            subpaths.append([point])
        else:
            subpaths[-1].append(point)
        i += 3
    return subpaths


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    catalogue = pens()
    assert sorted(catalogue) == list(range(1, 119)), sorted(set(range(1, 119)) - set(catalogue))
    for number, subs in catalogue.items():
        out = []
        for components in subs or []:
            write_sub(out, components)
        # Only some files record their single drawing phase.
        if subs and number % 4 == 0:
            out += ["phaseOffset {", "\telement : 0", "}"]
        newline = "\r\n" if number % 3 == 0 else "\n"
        text = newline.join(out) + newline if out else ""
        with open(os.path.join(target, "pen_%03d.trtp" % number), "w", newline="") as f:
            f.write(text)
    folder = os.path.basename(os.path.normpath(target))
    entries = "".join('        <file alias="Pen/pen_%03d.trtp">%s/pen_%03d.trtp</file>\n' % (n, folder, n)
                      for n in sorted(catalogue))
    qrc = os.path.join(os.path.dirname(os.path.abspath(target)), "TorvelPens.qrc")
    with open(qrc, "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n    <qresource prefix="/TorvelStyles">\n%s    </qresource>\n</RCC>\n' % entries)


if __name__ == "__main__":
    main()
