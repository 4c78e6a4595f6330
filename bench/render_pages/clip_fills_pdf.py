#!/usr/bin/env python3
# Writes a one-page PDF whose clip path has SEGS segments with FILLS small
# coloured fills inside it (each in its own q/Q with "qQ"): a page whose
# print job would hold the clip once for every fill if it were written with
# each one. For render_pages --print (job size and time beside the render).
#   clip_fills_pdf.py OUT.pdf [SEGS [FILLS [plain|qQ]]]
import math, sys
from pdf_objects import write_pdf
segs = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
fills = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
mode = sys.argv[4] if len(sys.argv) > 4 else "plain"
c = []
c.append("q")
pts = []
for i in range(segs):
    a = 2 * math.pi * i / segs
    r = 250 + 20 * math.sin(a * 50)
    pts.append((306 + r * math.cos(a), 396 + r * math.sin(a)))
c.append("%.2f %.2f m" % pts[0])
for p in pts[1:]:
    c.append("%.2f %.2f l" % p)
c.append("h W n")
for k in range(fills):
    x = 50 + (k * 37) % 500
    y = 100 + (k * 53) % 600
    col = "%.3f %.3f %.3f rg" % ((k % 7) / 7, (k % 5) / 5, (k % 3) / 3)
    if mode == "qQ":
        c.append("q %s %d %d 6 6 re f Q" % (col, x, y))
    else:
        c.append("%s %d %d 6 6 re f" % (col, x, y))
c.append("Q")
content = "\n".join(c).encode()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream"]
write_pdf(sys.argv[1], objs)
