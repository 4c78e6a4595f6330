#!/usr/bin/env python3
# Writes a one-page PDF of bitmap text: a Type 3 font whose glyph procedures
# are d1 and a one-bit inline image mask, as old TeX output with PK fonts at
# 300 dpi has it, shown LINES x COLS times (4,800 glyphs by default) in two
# colours. For render_vs_mupdf and render_pages.
#   type3_bitmap_text_pdf.py OUT.pdf [LINES [COLS]]
import random, sys
from pdf_objects import write_pdf
lines = int(sys.argv[2]) if len(sys.argv) > 2 else 60
cols = int(sys.argv[3]) if len(sys.argv) > 3 else 80
rng = random.Random(7)
names, procs, widths = [], [], []
px = 1000 / 37.5  # glyph units a sample: an em of 37.5 samples (9 pt at 300 dpi)
for g in range(26):
    w, h = 14 + g % 9, 20 + g % 7
    rows = []
    for y in range(h):
        bits = 0
        for x in range(w):
            # A frame with a diagonal and some noise, like a letter's strokes.
            on = x < 3 or y < 3 or y >= h - 3 or abs(x - y * w // h) < 2 or rng.random() < 0.1
            bits = bits << 1 | (1 if on else 0)
        bits <<= (8 - w % 8) % 8
        rows.append(bits.to_bytes((w + 7) // 8, "big"))
    adv = round((w + 3) * px)
    head = ("%d 0 0 -250 %d %d d1 q %.3f 0 0 %.3f 0 -150 cm BI /IM true /W %d /H %d /BPC 1 /D [1 0] ID "
            % (adv, adv, round(h * px), w * px, h * px, w, h)).encode()
    procs.append(head + b"".join(rows) + b" EI Q")
    names.append("g%d" % g)
    widths.append(adv)
names.append("space")
procs.append(b"333 0 0 0 0 0 d1")
c = ["BT /F1 9 Tf 11 TL 36 760 Td"]
for l in range(lines):
    c.append("%s rg" % ("0 0 0" if l % 5 else "0.6 0.1 0.1"))
    s = "".join(chr(97 + rng.randrange(26)) if rng.random() > 0.15 else " " for _ in range(cols))
    c.append("(%s) Tj T*" % s)
c.append("ET")
content = "\n".join(c).encode()
first = 6  # the first glyph procedure's object number, after the font
charprocs = " ".join("/%s %d 0 R" % (n, first + i) for i, n in enumerate(names))
diffs = "[32 /space 97 " + " ".join("/" + n for n in names[:26]) + "]"
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream"]
objs.append(("<< /Type /Font /Subtype /Type3 /FontBBox [0 -250 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/CharProcs << %s >> /Encoding << /Type /Encoding /Differences %s >> /FirstChar 32 /LastChar 122 "
             "/Widths [333 %s %s] /Resources << >> >>"
             % (charprocs, diffs, " ".join(["0"] * 64), " ".join(str(w) for w in widths))).encode())
for p in procs:
    objs.append(b"<< /Length " + str(len(p)).encode() + b" >>\nstream\n" + p + b"\nendstream")
write_pdf(sys.argv[1], objs)
