#!/usr/bin/env python3
# Writes a one-page PDF of dense text in embedded Type 1 fonts (FontFile,
# Flate coded, from the system's URW fonts) at many sizes, every printable
# character in each font at each size: the page whose render is dominated by
# rasterising glyphs into the glyph cache. For render_pages and
# render_vs_mupdf:
#   type1_text_pdf.py OUT.pdf [FONTS]
import glob, sys, zlib
from pdf_objects import type1_program, write_pdf
nfonts = int(sys.argv[2]) if len(sys.argv) > 2 else 4
paths = sorted(p for p in glob.glob("/usr/share/fonts/type1/urw-base35/*.t1") if "D050000L" not in p and "StandardSymbols" not in p)
paths = paths[::max(1, len(paths) // nfonts)][:nfonts]
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
def add(o):
    objs.append(o)
    return len(objs)
fonts = []
for i, p in enumerate(paths):
    data, l1, l2, l3 = type1_program(p)
    z = zlib.compress(data, 9)
    ff = add(b"<< /Length1 %d /Length2 %d /Length3 %d /Filter /FlateDecode /Length %d >>\nstream\n" % (l1, l2, l3, len(z))
             + z + b"\nendstream")
    name = b"AAAAD%c+Text%d" % (65 + i, i)
    desc = add(b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -250 1100 950] /ItalicAngle 0 "
               b"/Ascent 900 /Descent -220 /CapHeight 700 /StemV 80 /FontFile %d 0 R >>" % (name, ff))
    # No /Widths: the widths come from the program.
    fonts.append(add(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding "
                     b"/FontDescriptor %d 0 R >>" % (name, desc)))
chars = bytes(range(33, 127)).replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
sizes = [4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16]
lines = [b"BT"]
y = 780.0
k = 0
while y > 12:
    size = sizes[k % len(sizes)]
    f = (k // len(sizes)) % len(fonts)
    lines.append(b"/F%d %d Tf 1 0 0 1 12 %.1f Tm (%s) Tj" % (f, size, y, chars))
    y -= size * 1.15
    k += 1
lines.append(b"ET")
content = b"\n".join(lines)
objs[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
           + b" ".join(b"/F%d %d 0 R" % (i, f) for i, f in enumerate(fonts)) + b" >> >> >>")
objs[3] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
write_pdf(sys.argv[1], objs)
