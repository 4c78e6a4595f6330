#!/usr/bin/env python3
# Writes a one-page PDF made of STRIPS image strips stacked down a Letter
# page, each its own Flate-compressed DeviceRGB image XObject of WIDTH x ROWS
# samples (a scan stored as bands): the page whose render is dominated by
# getting hundreds of small pictures onto the page. For render_pages.
#   image_strips_pdf.py OUT.pdf [STRIPS [WIDTH [ROWS]]]
import sys, zlib
from pdf_objects import write_pdf
strips = int(sys.argv[2]) if len(sys.argv) > 2 else 400
width = int(sys.argv[3]) if len(sys.argv) > 3 else 850
rows = int(sys.argv[4]) if len(sys.argv) > 4 else 5
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"]
first_image = 5
xobjects = b" ".join(b"/Im%d %d 0 R" % (i, first_image + i) for i in range(strips))
objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
            + xobjects + b" >> >> >>")
band = 792.0 / strips
content = []
for i in range(strips):
    content.append("q 612 0 0 %.4f 0 %.4f cm /Im%d Do Q" % (band, 792 - (i + 1) * band, i))
content = "\n".join(content).encode()
objs.append(b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream")
for i in range(strips):
    raw = bytearray()
    for y in range(rows):
        for x in range(width):
            # Smooth colour ramps with some texture, as a scan would have.
            raw += bytes([((x * 255 // width) ^ (y * 7)) & 0xFF, ((i * 255 // strips) + x // 3) & 0xFF,
                          (x * y + i) & 0xFF])
    data = zlib.compress(bytes(raw), 6)
    objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
                b"/ColorSpace /DeviceRGB /Filter /FlateDecode /Length %d >>\nstream\n" % (width, rows, len(data))
                + data + b"\nendstream")
write_pdf(sys.argv[1], objs)
