#!/usr/bin/env python3
# Writes a PDF of PAGES pages (default 10), each the first JBIG2 picture of
# SOURCE (an embedded stream without globals, read raw with qpdf) as an image
# of its own in a DeviceN space of one colorant whose tint is CMYK black
# (Decode [1 0]: JBIG2 black is full ink), at 300 dpi: pages whose render is
# the decoding of a 1-bit picture and the conversion of its two colours (the
# pages after the first are render_vs_mupdf's cold figure: no picture kept
# from another page is drawn again).
#   jbig2_devicen_pdf.py SOURCE.pdf OUT.pdf [PAGES]
import re, subprocess, sys
from pdf_objects import write_pdf
source, out = sys.argv[1], sys.argv[2]
qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", source, "-"], check=True,
                     capture_output=True).stdout
for m in re.finditer(rb"%% Original object ID: (\d+) 0\n\d+ 0 obj\n<<((?:(?!endobj).)*?)>>\nstream", qdf, re.S):
    d = m.group(2)
    if b"/JBIG2Decode" in d and b"/JBIG2Globals" not in d:
        number = int(m.group(1))
        width = int(re.search(rb"/Width (\d+)", d).group(1))
        height = int(re.search(rb"/Height (\d+)", d).group(1))
        break
else:
    sys.exit("no JBIG2 picture without globals in " + source)
data = subprocess.run(["qpdf", "--show-object=%d" % number, "--raw-stream-data", source], check=True,
                      capture_output=True).stdout
pages = int(sys.argv[3]) if len(sys.argv) > 3 else 10
pw, ph = width * 72 / 300, height * 72 / 300
content = b"q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q" % (pw, ph)
tint = b"{ 0 0 0 4 -1 roll }"
# 1 catalog, 2 pages, 3 the tint transform, 4 the content; then a page and its image each.
kids = b" ".join(b"%d 0 R" % (5 + 2 * i) for i in range(pages))
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
    b"<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Length %d >>\nstream\n" % len(tint) + tint
    + b"\nendstream",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
]
for i in range(pages):
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents 4 0 R "
                b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (pw, ph, 6 + 2 * i))
    objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 1 /ColorSpace [/DeviceN "
                b"[/Spot] /DeviceCMYK 3 0 R] /Decode [1 0] /Filter /JBIG2Decode /Length %d >>\nstream\n"
                % (width, height, len(data)) + data + b"\nendstream")
write_pdf(out, objs)
