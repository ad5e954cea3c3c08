#!/usr/bin/env python3
"""Writes the built-in brush catalogue: pat001.xpm ... pat214.xpm.

205 two-colour XPM pictures (transparent and black ink); the numbers 9, 10,
11 and 194 to 199 are absent. Sizes: 69 pictures of 8 by 8, 117 of 32 by
32, 6 of 16 by 16, the rest single sizes from 9 by 9 to 39 by 39.
Picture 1 is fully transparent, picture 2 fully black (both 9 by 9),
picture 3 horizontal lines (the top row of an 8 by 8 tile).

Usage: gen_brushes.py OUTPUT_DIR
Also writes TorvelBrushes.qrc beside OUTPUT_DIR, which puts the files into
the resource folder ":/TorvelStyles/Brush".
"""

import math
import os
import sys

NUMBERS = list(range(1, 9)) + list(range(12, 194)) + list(range(200, 215))
ODD_SIZES = [10, 12, 14, 15, 18, 20, 24, 27, 30, 36, 39]


def size_of(n):
    if n in (1, 2):
        return 9
    if 3 <= n <= 74:
        return 8
    if 75 <= n <= 80:
        return 16
    if 81 <= n <= 91:
        return ODD_SIZES[n - 81]
    return 32


def noise(x, y, seed):
    """A fixed pseudo-random value in [0, 1) per pixel."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def classic(n, x, y, s):
    # 3..8: horizontal, vertical, falling and rising diagonals, grid, diagonal cross.
    if n == 3:
        return y == 0
    if n == 4:
        return x == 0
    if n == 5:
        return x == y
    if n == 6:
        return x == s - 1 - y
    if n == 7:
        return x == 0 or y == 0
    return x == y or x == s - 1 - y


def small(i, x, y, s):
    """The 8 by 8 family: nine kinds, each in up to seven weights."""
    kind, weight = i % 9, i // 9 + 1
    if kind == 0:
        return y % s < weight
    if kind == 1:
        return x % s < weight
    if kind == 2:
        return (x - y) % s < weight
    if kind == 3:
        return (x + y) % s < weight
    if kind == 4:
        step = (2, 4, 8, 4, 2, 8, 4)[weight - 1]
        shift = (weight // 2) * (y // step % 2) * (step // 2)
        return (x + shift) % step == 0 and y % step == 0
    if kind == 5:
        cell = (1, 2, 4, 1, 2, 4, 2)[weight - 1]
        on = (x // cell + y // cell) % 2 == 0
        return on if weight <= 3 else (on and (x + y) % 2 == 0) if weight <= 6 else not on
    if kind == 6:
        return x % s < weight // 2 + 1 or y % s < weight // 2 + 1 if weight < 7 else (x % 4 == 0 or y % 4 == 0)
    if kind == 7:
        t = weight // 2 + 1
        return (x - y) % s < t or (x + y) % s < t
    return noise(x, y, weight) < weight / 8.0


def medium(i, x, y, s):
    """16 by 16: bricks, scales, waves, zigzag, basket weave, circles."""
    if i == 0:
        return y % 8 == 0 or (x % 16 == (0 if y < 8 else 8))
    if i == 1:
        cx, cy = (x // 8) * 8 + 4 + (4 if (y // 8) % 2 else 0), (y // 8) * 8 + 8
        return abs(math.hypot(x % 16 - (cx % 16), y - cy) - 4) < 0.8
    if i == 2:
        return abs(y - (8 + 4 * math.sin(x / 16 * 2 * math.pi))) < 1
    if i == 3:
        return (y + abs(x % 8 - 4)) % 8 == 0
    if i == 4:
        q = (x // 8 + y // 8) % 2
        return (y % 4 == 0) if q == 0 else (x % 4 == 0)
    return abs(math.hypot(x - 7.5, y - 7.5) - 6) < 0.9


def odd(i, x, y, s):
    """Single sizes: a centred motif per tile."""
    c = (s - 1) / 2
    kind = i % 4
    if kind == 0:
        return abs(x - c) + abs(y - c) <= s / 4
    if kind == 1:
        return abs(math.hypot(x - c, y - c) - s / 3) < 0.8
    if kind == 2:
        return abs(x - c) < 1 or abs(y - c) < 1
    return max(abs(x - c), abs(y - c)) <= s / 5


def large(i, x, y, s):
    """32 by 32: twelve kinds in several scales."""
    kind, v = i % 12, i // 12 + 1
    if kind == 0:
        return abs(math.hypot(x - 15.5, y - 15.5) - (3 + 1.2 * v)) < 1
    if kind == 1:
        period = (4, 8, 16, 32, 8, 16, 4, 32, 16, 8)[v - 1]
        return (y + abs(x % period - period // 2)) % period == 0
    if kind == 2:
        amp = (2, 4, 6, 8, 3, 5, 7, 9, 10, 12)[v - 1]
        return abs((y % 16) - (8 + amp * math.sin(x / 32 * 2 * math.pi)) / 1.0) < 1
    if kind == 3:
        h = (4, 8, 16, 4, 8, 16, 8, 4, 16, 8)[v - 1]
        row = y // h
        return y % h == 0 or (x + (row % 2) * 16) % 32 == 0
    if kind == 4:
        r = 2 + v
        return math.hypot(x % 16 - 8, y % 16 - 8) <= r * 0.7
    if kind == 5:
        return noise(x, y, 100 + v) < v / 12.0
    if kind == 6:
        a = v * 3
        return (x % 32 < a and y % 32 == 16) or (y % 32 < a and x % 32 == 16)
    if kind == 7:
        t = v
        return abs(x - y) < t or abs(x + y - 31) < t
    if kind == 8:
        return abs(abs(x - 15.5) + abs(y - 15.5) - 4 - v) < 1
    if kind == 9:
        cell = (2, 4, 8, 16, 2, 4, 8, 16, 4, 8)[v - 1]
        return (x // cell + y // cell) % 2 == 0 and (v <= 4 or (x + y) % 2 == 0)
    if kind == 10:
        return (x * v + y * 3) % 32 < 2
    return ((x - 16) ** 2 + (y - 16) ** 2) % (9 + v * 7) < 9


def pixels(n):
    s = size_of(n)
    if n == 1:
        return s, lambda x, y: False
    if n == 2:
        return s, lambda x, y: True
    if n <= 8:
        return s, lambda x, y: classic(n, x, y, s)
    if n <= 74:
        return s, lambda x, y: small(n - 12, x, y, s)
    if n <= 80:
        return s, lambda x, y: medium(n - 75, x, y, s)
    if n <= 91:
        return s, lambda x, y: odd(n - 81, x, y, s)
    index = n - 92 if n < 194 else n - 92 - 6
    return s, lambda x, y: large(index, x, y, s)


def xpm(n):
    s, on = pixels(n)
    rows = ['"%s"' % "".join("." if on(x, y) else " " for x in range(s)) for y in range(s)]
    return ("/* XPM */\nstatic char *pat%03d[] = {\n\"%d %d 2 1\",\n\"  c None\",\n\". c #000000\",\n%s\n};\n"
            % (n, s, s, ",\n".join(rows)))


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    assert len(NUMBERS) == 205
    for n in NUMBERS:
        with open(os.path.join(target, "pat%03d.xpm" % n), "w") as f:
            f.write(xpm(n))
    folder = os.path.basename(os.path.normpath(target))
    entries = "".join('        <file alias="Brush/pat%03d.xpm">%s/pat%03d.xpm</file>\n' % (n, folder, n) for n in NUMBERS)
    qrc = os.path.join(os.path.dirname(os.path.abspath(target)), "TorvelBrushes.qrc")
    with open(qrc, "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n    <qresource prefix="/TorvelStyles">\n%s    </qresource>\n</RCC>\n'
                % entries)


if __name__ == "__main__":
    main()
