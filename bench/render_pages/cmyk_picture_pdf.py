#!/usr/bin/env python3
# Writes a one-page PDF of one large DeviceCMYK picture (default 3000 x 4000
# samples, 8 bits, Flate coded) filling a Letter page: the page whose render
# is dominated by decoding one picture far larger than the page's bitmap and
# bringing it to RGB. For render_pages and render_vs_mupdf:
#   cmyk_picture_pdf.py OUT.pdf [WIDTH [HEIGHT]]
import sys, zlib
from pdf_objects import write_pdf
w = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
h = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
# Smooth ramps with some texture, as a scan would have: a row of sample
# indices per ink, each row shifted through a table.
base = bytearray(w * 4)
for x in range(w):
    base[4 * x] = (x * 255 // w) & 0xFF
    base[4 * x + 1] = (x // 3) & 0xFF
    base[4 * x + 2] = ((x * x) >> 9) & 0xFF
    base[4 * x + 3] = (x // 40) & 0x3F
base = bytes(base)
comp = zlib.compressobj(6)
data = bytearray()
for y in range(h):
    shift = bytes(((i + y // 4) ^ (y & 7)) & 0xFF for i in range(256))
    data += comp.compress(base.translate(shift))
data += comp.flush()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /XObject << /Im0 5 0 R >> >> >>"]
content = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
            b"/ColorSpace /DeviceCMYK /Filter /FlateDecode /Length %d >>\nstream\n" % (w, h, len(data))
            + bytes(data) + b"\nendstream")
write_pdf(sys.argv[1], objs)
