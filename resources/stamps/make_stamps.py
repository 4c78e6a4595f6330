#!/usr/bin/env python3
"""Writes stamp_appearances.inc beside this script: the built-in appearances of
the fourteen standard stamp names, each the upper-case hex text of a zlib
stream of content.

The art is drawn here from a 5 x 7 block alphabet of our own (no font data):
a light grey rounded frame of 120 x 32 units from the origin (140 x 32 for
NotApproved), and the stamp's words in red, green or blue. Every content is
one identity cm, then rg fills of closed m/l/c/h paths painted with f*; no
comments, no dictionaries, no numbers with exponents.

Usage: make_stamps.py [OUTPUT]   (default: stamp_appearances.inc beside this script)
"""

import binascii
import os
import sys
import zlib

RED = "1 0 0"
GREEN = "0.25 0.95 0"
BLUE = "0 0.5 1"
GREY = "0.8 0.8 0.8"

# Name, words, lettering colour; in the order of the names' table.
STAMPS = [
    ("Approved", "APPROVED", GREEN),
    ("Experimental", "EXPERIMENTAL", BLUE),
    ("NotApproved", "NOT APPROVED", RED),
    ("AsIs", "AS IS", BLUE),
    ("Expired", "EXPIRED", RED),
    ("NotForPublicRelease", "NOT FOR PUBLIC RELEASE", RED),
    ("Confidential", "CONFIDENTIAL", RED),
    ("Final", "FINAL", GREEN),
    ("Sold", "SOLD", BLUE),
    ("Departmental", "DEPARTMENTAL", BLUE),
    ("ForComment", "FOR COMMENT", BLUE),
    ("TopSecret", "TOP SECRET", RED),
    ("Draft", "DRAFT", BLUE),
    ("ForPublicRelease", "FOR PUBLIC RELEASE", GREEN),
]

HEIGHT = 32
WIDTHS = {"NotApproved": 140}
FRAME = 2.0       # width of the frame ring
RADIUS = 4.0      # outer corner radius
MARGIN = 6.0      # from the frame's outside to the lettering, each side
KAPPA = 0.5523    # Bezier handle of a quarter circle

# 5 x 7 cells, top row first.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}
SPACE_COLS = 4    # a space, in cells
GAP_COLS = 1      # between letters


def num(v):
    """A number with at most three decimals, no exponent, no trailing zeros."""
    s = "%.3f" % round(v, 3)
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def line_cells(text):
    """Filled cells (column, row from the top) of one line, and its width in cells."""
    cells, col = [], 0
    for i, ch in enumerate(text):
        if ch == " ":
            col += SPACE_COLS
            continue
        if i and text[i - 1] != " ":
            col += GAP_COLS
        for r, row in enumerate(GLYPHS[ch]):
            for c, bit in enumerate(row):
                if bit == "#":
                    cells.append((col + c, r))
        col += 5
    return cells, col


def outline(cells):
    """Closed loops of the cells' boundary; filled even-odd they give the cells."""
    filled = set(cells)
    edges = {}
    for (c, r) in filled:
        # Corners in (x, y) with y growing downwards; each side whose neighbour is empty.
        sides = [((c, r + 1), (c + 1, r + 1), (c, r + 1)),   # bottom
                 ((c + 1, r + 1), (c + 1, r), (c + 1, r)),   # right
                 ((c + 1, r), (c, r), (c, r - 1)),           # top
                 ((c, r), (c, r + 1), (c - 1, r))]           # left
        for a, b, nb in sides:
            if nb not in filled:
                edges.setdefault(a, []).append(b)
    loops = []
    while edges:
        start = min(edges)
        loop = [start]
        at = start
        while True:
            nxt = edges[at].pop()
            if not edges[at]:
                del edges[at]
            if nxt == start:
                break
            loop.append(nxt)
            at = nxt
        # Corners only: drop points on a straight run.
        pts = []
        n = len(loop)
        for i, p in enumerate(loop):
            a, b = loop[i - 1], loop[(i + 1) % n]
            if (p[0] - a[0]) * (b[1] - p[1]) - (p[1] - a[1]) * (b[0] - p[0]) != 0:
                pts.append(p)
        loops.append(pts)
    return loops


def rounded_rect(x0, y0, x1, y1, r):
    k = r * KAPPA
    return ("%s %s m %s %s l %s %s %s %s %s %s c %s %s l %s %s %s %s %s %s c %s %s l %s %s %s %s %s %s c "
            "%s %s l %s %s %s %s %s %s c h" % tuple(num(v) for v in (
                x0 + r, y0, x1 - r, y0, x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r,
                x1, y1 - r, x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1,
                x0 + r, y1, x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r,
                x0, y0 + r, x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0)))


def lettering(words, width):
    """The words' loops as path text, centred in the frame; two lines when one is too small."""
    avail_w = width - 2 * MARGIN
    avail_h = HEIGHT - 2 * MARGIN
    lines = [words]
    cells, cols = line_cells(words)
    cell = min(avail_w / cols, avail_h / 7)
    if cell < 1.3 and " " in words:
        # Split at the space nearest the middle.
        spaces = [i for i, ch in enumerate(words) if ch == " "]
        cut = min(spaces, key=lambda i: abs(i - len(words) / 2))
        lines = [words[:cut], words[cut + 1:]]
        widest = max(line_cells(l)[1] for l in lines)
        cell = min(avail_w / widest, (HEIGHT - 8) / 16)  # two rows of 7 with a gap of 2
    block = len(lines) * 7 + (len(lines) - 1) * 2
    top = (HEIGHT + block * cell) / 2
    parts = []
    for li, text in enumerate(lines):
        cells, cols = line_cells(text)
        left = (width - cols * cell) / 2
        line_top = top - li * 9 * cell
        for loop in outline(cells):
            pts = ["%s %s" % (num(left + x * cell), num(line_top - y * cell)) for (x, y) in loop]
            parts.append(pts[0] + " m " + " ".join(p + " l" for p in pts[1:]) + " h")
    return " ".join(parts)


def content(name, words, colour):
    width = WIDTHS.get(name, 120)
    frame = rounded_rect(0, 0, width, HEIGHT, RADIUS) + " " + rounded_rect(
        FRAME, FRAME, width - FRAME, HEIGHT - FRAME, RADIUS - FRAME / 2)
    return "1 0 0 1 0 0 cm\n%s rg\n%s f*\n%s rg\n%s f*\n" % (GREY, frame, colour, lettering(words, width))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "stamp_appearances.inc")
    lines = ["// Written by resources/stamps/make_stamps.py; do not edit. The built-in stamp",
             "// appearances: name, then the upper-case hex text of a zlib stream of content.",
             "// The art is the script's own (a 5 x 7 block alphabet and a rounded frame)."]
    for name, words, colour in STAMPS:
        data = zlib.compress(content(name, words, colour).encode("ascii"), 9)
        hexed = binascii.hexlify(data).decode("ascii").upper()
        lines.append('{"%s",' % name)
        for i in range(0, len(hexed), 96):
            lines.append(' "%s"' % hexed[i:i + 96])
        lines[-1] += "},"
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
