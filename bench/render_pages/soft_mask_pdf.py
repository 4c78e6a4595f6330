#!/usr/bin/env python3
# Writes a one-page PDF on which one image XObject with a large one-bit soft
# mask (default 34862 x 4332 samples, a banner of text-like strokes, Flate
# coded) is drawn COUNT times (default 40) in a grid, every time at the same
# size, far smaller than the mask: the page whose render is dominated by
# averaging that mask down. The picture under the mask is one colour (1 x 1
# samples), as drawing programs write text they rasterise. For render_pages
# and render_vs_mupdf:
#   soft_mask_pdf.py OUT.pdf [COUNT [WIDTH [HEIGHT]]]
import random, sys, zlib
from pdf_objects import write_pdf
count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
w = int(sys.argv[3]) if len(sys.argv) > 3 else 34862
h = int(sys.argv[4]) if len(sys.argv) > 4 else 4332
rb = (w + 7) // 8
rnd = random.Random(5)
# A few dozen distinct rows of "letters" (runs of 1 bits: the mask shows
# them), repeated in lines with blank leading, margins blank.
def letters():
    bits = bytearray(rb)
    x = 400 + rnd.randrange(100)
    while x < w - 400:
        n = 20 + rnd.randrange(60)
        for i in range(x, min(x + n, w)):
            bits[i >> 3] |= 0x80 >> (i & 7)
        x += n + 30 + rnd.randrange(120)
    return bytes(bits)
rows = [letters() for _ in range(48)]
blank = bytes(rb)
comp = zlib.compressobj(6)
mask = bytearray()
for y in range(h):
    inside = 300 <= y < h - 300 and (y // 400) % 2 == 0
    mask += comp.compress(rows[(y * 5 + y // 400) % 48] if inside else blank)
mask += comp.flush()
cols, per = 2, (count + 1) // 2
cell_w, cell_h = 612.0 / cols, 792.0 / per
draw_w = cell_w - 20
draw_h = draw_w * h / w
content = []
for i in range(count):
    x = (i % cols) * cell_w + 10
    y = 792 - (i // cols + 1) * cell_h + (cell_h - draw_h) / 2
    content.append("q %.4f 0 0 %.4f %.4f %.4f cm /Im0 Do Q" % (draw_w, draw_h, x, y))
content = "\n".join(content).encode()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        b"/SMask 6 0 R /Length 3 >>\nstream\n\x10\x30\xa0\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n" % (w, h, len(mask)) + bytes(mask) + b"\nendstream"]
write_pdf(sys.argv[1], objs)
