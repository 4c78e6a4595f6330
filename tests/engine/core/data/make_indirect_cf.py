#!/usr/bin/env python3
"""Writes encrypted/r4_indirect_cf.pdf: a file protected with revision 4, RC4
128-bit through the crypt filter StdCF, whose Encrypt dictionary names its /CF
dictionary by reference. qpdf cannot write such a file, so this script computes
O, U, the file key and the object keys itself (ISO 32000-1, 7.6.3.3 and 7.6.3.4,
algorithms 1, 2, 3 and 5). User password "user", owner password "owner".

Run from this folder: python3 make_indirect_cf.py; check: qpdf --check
--password=user encrypted/r4_indirect_cf.pdf"""
import hashlib
import struct

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes.fromhex("00112233445566778899AABBCCDDEEFF")
P = -4
N = 16  # key bytes


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def padded(pw):
    return (pw + PAD)[:32]


def owner_value(owner, user, n=N):
    h = hashlib.md5(padded(owner)).digest()
    for _ in range(50):
        h = hashlib.md5(h[:n]).digest()
    key = h[:n]
    o = rc4(key, padded(user))
    for i in range(1, 20):
        o = rc4(bytes(b ^ i for b in key), o)
    return o


def file_key(user, o, file_id=FILE_ID, n=N):
    h = hashlib.md5(padded(user) + o + struct.pack("<i", P) + file_id).digest()
    for _ in range(50):
        h = hashlib.md5(h[:n]).digest()
    return h[:n]


def user_value(key, file_id=FILE_ID):
    u = rc4(key, hashlib.md5(PAD + file_id).digest())
    for i in range(1, 20):
        u = rc4(bytes(b ^ i for b in key), u)
    return u + bytes(16)


def object_key(key, num, gen=0):
    return hashlib.md5(key + struct.pack("<i", num)[:3] + struct.pack("<i", gen)[:2]).digest()[:min(len(key) + 5, 16)]


def hexstr(b):
    return b"<" + b.hex().upper().encode() + b">"


def build():
    o = owner_value(b"owner", b"user")
    key = file_key(b"user", o)
    u = user_value(key)
    content = b"BT /F1 12 Tf 72 720 Td (Indirect crypt filters) Tj ET\n"
    enc_content = rc4(object_key(key, 4, 0), content)
    title = rc4(object_key(key, 5, 0), b"Indirect CF Title")
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(enc_content) + enc_content + b"\nendstream",
        5: b"<< /Title " + hexstr(title) + b" >>",
        6: b"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF 7 0 R /StmF /StdCF /StrF /StdCF /O " + hexstr(o) +
           b" /U " + hexstr(u) + b" /P %d >>" % P,
        7: b"<< /StdCF << /Type /CryptFilter /CFM /V2 /Length 16 /AuthEvent /DocOpen >> >>",
    }
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for num in sorted(objs):
        out += b"%010d 00000 n \n" % offsets[num]
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [" % (len(objs) + 1) +
            hexstr(FILE_ID) + b" " + hexstr(FILE_ID) + b"] >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


if __name__ == "__main__":
    with open("encrypted/r4_indirect_cf.pdf", "wb") as f:
        f.write(build())
