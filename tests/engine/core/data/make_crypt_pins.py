#!/usr/bin/env python3
"""Writes protected fixtures that qpdf does not write, computing O, U, the file
key and the object keys here (ISO 32000-1, 7.6.3.3 and 7.6.3.4, algorithms 1,
2, 3 and 5). User password "user", owner password "owner"; the page content is
"BT /F1 12 Tf 72 720 Td (Pinned content) Tj ET\\n" and the Info /Title "Pinned
Title" in every file.

- identity_filters.pdf: revision 4 whose /StrF and /StmF are /Identity:
  nothing is encrypted (qpdf --check opens it without a password).
- eff_only.pdf: revision 4 that encrypts only embedded files (/EFF with
  /AuthEvent /EFOpen; strings and streams in clear).
- v1_r3_length128.pdf: /V 1 /R 3 with /Length 128, made with a 40-bit key:
  /Length is read only for /V 2 and 3 (ISO 32000-1 Table 20), and qpdf opens
  it with the user password only so.
- newest_id.pdf: RC4 128-bit, three sections; the oldest trailer holds another
  /ID, the middle one none, the newest the /ID the key is made with (qpdf
  opens it with the user password).

Run from this folder: python3 make_crypt_pins.py; check each with
qpdf --check --password=user encrypted/NAME.pdf"""
from make_indirect_cf import file_key, hexstr, object_key, owner_value, rc4, user_value

P = -4
CONTENT = b"BT /F1 12 Tf 72 720 Td (Pinned content) Tj ET\n"
TITLE = b"Pinned Title"
ID_RIGHT = bytes.fromhex("A1B2C3D4E5F60718293A4B5C6D7E8F90")
ID_WRONG = bytes.fromhex("0F1E2D3C4B5A69788796A5B4C3D2E1F0")


def body(objs, start=0, header=True):
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n" if header else b"")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = start + len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    return out, offsets


def table(offsets, size):
    out = b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    return out


def document(n, encrypt, encrypted, file_id):
    """Objects 1-6 with 6 the Encrypt dictionary (its text from encrypt(o, u))."""
    o = owner_value(b"owner", b"user", n)
    key = file_key(b"user", o, file_id, n)
    u = user_value(key, file_id)
    content = rc4(object_key(key, 4), CONTENT) if encrypted else CONTENT
    title = rc4(object_key(key, 5), TITLE) if encrypted else TITLE
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        5: b"<< /Title " + hexstr(title) + b" >>",
        6: b"<< /Filter /Standard " + encrypt + b" /O " + hexstr(o) + b" /U " + hexstr(u) + b" /P %d >>" % P,
    }


def single(objs, file_id):
    out, offsets = body(objs)
    xref = len(out)
    out += table(offsets, 7)
    out += (b"trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" + hexstr(file_id) + b" " +
            hexstr(file_id) + b"] >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


def newest_id():
    objs = document(16, b"/V 2 /R 3 /Length 128", True, ID_RIGHT)
    out, offsets = body(objs)
    x1 = len(out)
    out += table(offsets, 7)
    out += (b"trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" + hexstr(ID_WRONG) + b" " +
            hexstr(ID_WRONG) + b"] >>\nstartxref\n%d\n%%%%EOF\n" % x1)
    x2 = len(out)
    out += (b"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R "
            b"/Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (x1, x2))
    x3 = len(out)
    out += (b"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" +
            hexstr(ID_RIGHT) + b" " + hexstr(ID_RIGHT) + b"] /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (x2, x3))
    return bytes(out)


def main():
    files = {
        "identity_filters": single(document(16, b"/V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 "
                                                b"/Length 16 >> >> /StrF /Identity /StmF /Identity", False,
                                            ID_RIGHT), ID_RIGHT),
        "eff_only": single(document(16, b"/V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /Length 16 "
                                        b"/AuthEvent /EFOpen >> >> /EFF /StdCF", False, ID_RIGHT), ID_RIGHT),
        "v1_r3_length128": single(document(5, b"/V 1 /R 3 /Length 128", True, ID_RIGHT), ID_RIGHT),
        "newest_id": newest_id(),
    }
    for name, data in files.items():
        with open("encrypted/%s.pdf" % name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
