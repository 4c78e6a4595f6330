#!/usr/bin/env python3
# Writes a one-page PDF that uses many embedded font programs, each Flate
# coded, with one short line of text each: Type 1 (FontFile), TrueType
# (FontFile2) and CFF (FontFile3 /Type1C) programs taken from the system's
# URW, DejaVu and Liberation fonts. The page whose render is dominated by
# inflating and loading font programs, not by drawing. For render_pages and
# render_vs_mupdf:
#   font_programs_pdf.py OUT.pdf [PER_KIND]
import glob, struct, sys, zlib
from pdf_objects import type1_program, write_pdf
per_kind = int(sys.argv[2]) if len(sys.argv) > 2 else 8

def cff_table(path):
    data = open(path, "rb").read()
    n = struct.unpack(">H", data[4:6])[0]
    for i in range(n):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"CFF ":
            return data[off:off + length]
    raise SystemExit("no CFF table in " + path)

# Text fonts only: the dingbats and symbol fonts have no letters under WinAnsiEncoding.
text_font = lambda p: "D050000L" not in p and "StandardSymbols" not in p
t1 = sorted(filter(text_font, glob.glob("/usr/share/fonts/type1/urw-base35/*.t1")))[:per_kind]
otf = sorted(filter(text_font, glob.glob("/usr/share/fonts/opentype/urw-base35/*.otf")))[:per_kind]
ttf = (sorted(glob.glob("/usr/share/fonts/truetype/liberation2/*.ttf")) +
       sorted(glob.glob("/usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf")))[:per_kind]
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
fonts = []
def add(o):
    objs.append(o)
    return len(objs)
def stream(extra, raw):
    data = zlib.compress(raw, 9)
    return add(b"<< " + extra + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
widths = b"[" + b" ".join(b"550" for _ in range(32, 127)) + b"]"
def font(subtype, key, file_obj, name):
    desc = add(b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -250 1100 950] /ItalicAngle 0 "
               b"/Ascent 900 /Descent -220 /CapHeight 700 /StemV 80 /%s %d 0 R >>" % (name, key, file_obj))
    fonts.append(add(b"<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths %s "
                     b"/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (subtype, name, widths, desc)))
for i, p in enumerate(t1):
    data, l1, l2, l3 = type1_program(p)
    font(b"Type1", b"FontFile", stream(b"/Length1 %d /Length2 %d /Length3 %d" % (l1, l2, l3), data), b"AAAAA%c+T1F%d" % (65 + i, i))
for i, p in enumerate(otf):
    font(b"Type1", b"FontFile3", stream(b"/Subtype /Type1C", cff_table(p)), b"AAAAB%c+CFF%d" % (65 + i, i))
for i, p in enumerate(ttf):
    raw = open(p, "rb").read()
    font(b"TrueType", b"FontFile2", stream(b"/Length1 %d" % len(raw), raw), b"AAAAC%c+TTF%d" % (65 + i, i))
lines = []
y = 760
for i in range(len(fonts)):
    lines.append(b"BT /F%d 11 Tf 40 %d Td (Font %d: The quick brown fox jumps over the lazy dog 0123456789.) Tj ET"
                 % (i, y, i))
    y -= 30
content = b"\n".join(lines)
objs[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
           + b" ".join(b"/F%d %d 0 R" % (i, f) for i, f in enumerate(fonts)) + b" >> >> >>")
objs[3] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
write_pdf(sys.argv[1], objs)
