#!/usr/bin/env python3
"""Writes the small plain PDF that the protected fixtures are made from.

One page with a content stream, an Info dictionary with a direct /Title and
an indirect /Author string, a catalog /Metadata stream and an indirect
Indexed colour space whose lookup is a string."""
import sys

def build():
    content = b"BT /F1 12 Tf 72 720 Td (Hello protected world) Tj ET\n"
    meta = b"<?xpacket begin?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end?>"
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> /ColorSpace << /CS0 8 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"(Jane Author)",
        b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(meta) + meta + b"\nendstream",
        b"[/Indexed /DeviceRGB 1 (\\377\\000\\000\\000\\377\\000)]",
        b"<< /Title (Protected Title) /Author 6 0 R /Producer (fixture script) >>",
    ]
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info 9 0 R"
            b" /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>] >>\n"
            % (len(objs) + 1))
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)

if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(build())
