#!/bin/sh
# Writes a one-page PDF holding one WIDTH x HEIGHT bilevel image coded as
# CCITT G4 (default 10240 x 20479 at 600 dpi: 210 million pixels, a page of
# 17 x 34 inches): lines of text-like black runs. libtiff's tools code it
# (ppm2tiff) and wrap the G4 strip in a PDF as it stands (tiff2pdf), so the
# engine reads the reference's own coding. For render_pages and mutool draw.
#   large_fax_pdf.sh OUT.pdf [WIDTH [HEIGHT [DPI]]]
# The page at 100% (96 dpi), time and peak memory beside the references:
#   /usr/bin/time -v render_pages 96 OUT.pdf
#   /usr/bin/time -v mutool draw -q -r 96 -o page.png OUT.pdf 1
set -e
out=$1
w=${2:-10240}
h=${3:-20479}
dpi=${4:-600}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/page.pbm" "$w" "$h" <<'EOF'
import random, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rb = (w + 7) // 8
rnd = random.Random(11)
def text_row():
    bits = bytearray(rb)
    x = 200 + rnd.randrange(40)
    while x < w - 220:
        n = 2 + rnd.randrange(10)
        for i in range(x, x + n):
            bits[i >> 3] |= 0x80 >> (i & 7)
        x += n + 4 + rnd.randrange(16)
    return bytes(bits)
rows = [text_row() for _ in range(64)]
blank = bytes(rb)
with open(path, "wb") as f:
    f.write(b"P4\n%d %d\n" % (w, h))
    for y in range(h):
        # 60-row lines: 40 rows of words, then leading; margins blank.
        inside = 300 <= y < h - 300 and y % 60 < 40
        f.write(rows[(y * 7 + y // 60) % 64] if inside else blank)
EOF
ppm2tiff -c g4 -r "$h" -R "$dpi" "$tmp/page.pbm" "$tmp/page.tif"
tiff2pdf -o "$out" "$tmp/page.tif"
