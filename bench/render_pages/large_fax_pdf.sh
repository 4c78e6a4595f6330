#!/bin/sh
# Writes a one-page PDF holding one WIDTH x HEIGHT bilevel image coded as
# CCITT G4 (default 10240 x 20479 at 600 dpi: 210 million pixels, a page of
# 17 x 34 inches). KIND text (the default): lines of text-like black runs;
# KIND sparse: a mostly white page of a few lines, bars and a slanted
# stroke, which G4 codes in a few bytes a row (35000 x 35000 at 300 dpi,
# an 8,400 pt page, is a file of about 10 KB). libtiff's tools code it
# (ppm2tiff) and wrap the G4 strip in a PDF as it stands (tiff2pdf), so the
# engine reads the reference's own coding. For render_pages and mutool draw.
#   large_fax_pdf.sh OUT.pdf [WIDTH [HEIGHT [DPI [KIND]]]]
# The page at 100% (96 dpi), time and peak memory beside the references:
#   /usr/bin/time -v render_pages 96 OUT.pdf
#   /usr/bin/time -v mutool draw -q -r 96 -o page.png OUT.pdf 1
# bench/fax_memory.sh measures both roads beside mutool on the sparse page.
set -e
out=$1
w=${2:-10240}
h=${3:-20479}
dpi=${4:-600}
kind=${5:-text}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/page.pbm" "$w" "$h" "$kind" <<'EOF'
import random, sys
path, w, h, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rb = (w + 7) // 8
blank = bytes(rb)

def ink(bits, x0, x1):
    for i in range(max(x0, 0), min(x1, w)):
        bits[i >> 3] |= 0x80 >> (i & 7)

def text_rows():
    rnd = random.Random(11)
    def text_row():
        bits = bytearray(rb)
        x = 200 + rnd.randrange(40)
        while x < w - 220:
            n = 2 + rnd.randrange(10)
            ink(bits, x, x + n)
            x += n + 4 + rnd.randrange(16)
        return bytes(bits)
    rows = [text_row() for _ in range(64)]
    for y in range(h):
        # 60-row lines: 40 rows of words, then leading; margins blank.
        inside = 300 <= y < h - 300 and y % 60 < 40
        yield rows[(y * 7 + y // 60) % 64] if inside else blank

def sparse_rows():
    # Places in fractions of the sides, so that a smaller page holds the
    # same drawing. Vertical strokes 1, 2 and 3 pixels wide, horizontal
    # ones 1, 2 and 3 rows high, three solid bars and a stroke at 1 in 3, some of
    # it in the middle, where a sheet printed at the page's size shows it.
    X = lambda f: int(f * w)
    Y = lambda f: int(f * h)
    verticals = [(X(0.10), 1), (X(0.102), 2), (X(0.104), 3), (X(0.90), 3)]
    horizontals = [(Y(0.10), 1), (Y(0.102), 2), (Y(0.104), 3), (Y(0.90), 3)]
    bars = [(X(0.30), X(0.50), Y(0.30), Y(0.33)), (X(0.49), X(0.53), Y(0.49), Y(0.495)),
            (X(0.60), X(0.62), Y(0.50), Y(0.56))]
    for y in range(h):
        bits = bytearray(rb)
        if Y(0.1) <= y < Y(0.2):
            for x, n in verticals:
                ink(bits, x, x + n)
        for y0, n in horizontals:
            if y0 <= y < y0 + n:
                ink(bits, X(0.1), X(0.9))
        for x0, x1, y0, y1 in bars:
            if y0 <= y < y1:
                ink(bits, x0, x1)
        if Y(0.47) <= y < Y(0.53):
            x = X(0.47) + (y - Y(0.47)) // 3
            ink(bits, x, x + 4)
        yield bytes(bits)

with open(path, "wb") as f:
    f.write(b"P4\n%d %d\n" % (w, h))
    for row in (sparse_rows() if kind == "sparse" else text_rows()):
        f.write(row)
EOF
ppm2tiff -c g4 -r "$h" -R "$dpi" "$tmp/page.pbm" "$tmp/page.tif"
tiff2pdf -o "$out" "$tmp/page.tif"
