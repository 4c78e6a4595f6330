#!/usr/bin/env python3
"""Writes seed inputs for the Type 1 and CFF fuzz targets into fuzz/seeds/.

Small programs built here from the Type 1 and CFF formats, and Bitstream
Charter from xfonts-scalable (freely redistributable with its notice, which
the program's clear text carries)."""
import os
import struct

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def write(target, name, data):
    d = os.path.join(top, "fuzz", "seeds", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def num(v, type2=False):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    if type2:
        return bytes([28]) + struct.pack(">h", v)
    return bytes([255]) + struct.pack(">i", v)


def cs(nums, op, type2=False):
    return b"".join(num(n, type2) for n in nums) + (bytes([op]) if op < 100 else bytes([12, op - 100]))


def encrypt(key, plain):
    out = bytearray()
    r = key
    for p in plain:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


# ---------------------------------------------------------------- Type 1

STD_SUBRS = [cs([3, 0], 116) + bytes([12, 17, 12, 17, 12, 33, 11]), cs([0, 1], 116) + bytes([11]),
             cs([0, 2], 116) + bytes([11]), bytes([11])]


def type1(glyphs, subrs, rd="RD", nd="ND", np="NP", lenIV=4):
    clear = (b"%!PS-AdobeFont-1.0: Seed 001\n11 dict begin\n/FontInfo 1 dict dup begin /Notice (seed) readonly def end"
             b" readonly def\n/FontName /Seed def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             b"/FontBBox {0 -200 1000 900} readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
             b"dup 65 /A put\ndup 66 /B put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n")
    enc = lambda s: s if lenIV < 0 else encrypt(4330, b"\0" * lenIV + s)
    priv = b"dup /Private 8 dict dup begin\n"
    priv += b"/%s {string currentfile exch readstring pop} executeonly def\n" % rd.encode()
    priv += b"/%s {noaccess def} executeonly def\n/%s {noaccess put} executeonly def\n" % (nd.encode(), np.encode())
    if lenIV != 4:
        priv += b"/lenIV %d def\n" % lenIV
    priv += b"/Subrs %d array\n" % len(subrs)
    for i, s in subrs:
        e = enc(s)
        priv += b"dup %d %d %s " % (i, len(e), rd.encode()) + e + b" %s\n" % np.encode()
    priv += nd.encode() + b"\n2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, s in glyphs:
        e = enc(s)
        priv += b"/%s %d %s " % (name.encode(), len(e), rd.encode()) + e + b" %s\n" % nd.encode()
    priv += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    trailer = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    return clear, encrypt(55665, b"seed" + priv), trailer


def pfb(parts):
    c, e, t = parts
    seg = lambda k, d: bytes([128, k]) + struct.pack("<I", len(d)) + d
    return seg(1, c) + seg(2, e) + seg(1, t) + b"\x80\x03"


flex = cs([0, 600], 13) + cs([100, 100], 21) + cs([1], 10)
for p in [(10, 0), (20, 5), (30, 10), (40, 0), (30, -10), (20, -5), (10, 0)]:
    flex += cs(list(p), 21) + cs([2], 10)
flex += cs([50, 260, 100, 0], 10) + cs([], 9) + cs([], 14)
glyphs = [(".notdef", cs([0, 250], 13) + cs([], 14)),
          ("A", cs([20, 600], 13) + cs([0, 0], 21) + cs([500, 0], 5) + cs([-250, 700], 5) + cs([], 9) +
           cs([5, 1, 3], 116) + cs([], 117) + cs([], 10) + cs([1, 2, 3, 4], 30) + cs([7, 2], 112) + cs([0], 6) +
           cs([], 14)),
          ("B", flex),
          ("acute", cs([30, 300], 13) + cs([3, 4], 21) + cs([10, 10, 10, 10, 10, 10], 8) + cs([], 9) + cs([], 14)),
          ("Aacute", cs([20, 600], 13) + cs([30, 200, 100, 65, 194], 106))]
subrs = list(enumerate(STD_SUBRS + [cs([0, 50], 5) + bytes([11])]))
font = type1(glyphs, subrs)
write("fuzz_type1_program", "seed.pfb", pfb(font))
write("fuzz_type1_program", "seed.t1", b"".join(font))
odd = type1(glyphs, list(reversed(subrs)), rd="-|", nd="|-", np="|", lenIV=-1)
write("fuzz_type1_program", "seed-dashes-lenIV.t1", b"".join(odd))
# The FontFile form: two 16-bit lengths, then the bytes.
write("fuzz_type1_program", "seed-lengths.bin", struct.pack(">HH", len(font[0]), len(font[1])) + b"".join(font))
charter = "/usr/share/fonts/X11/Type1/c0648bt_.pfb"
if os.path.exists(charter):
    with open(charter, "rb") as f:
        write("fuzz_type1_program", "charter.pfb", f.read())

# ---------------------------------------------------------------- CFF


def index(items, off_size=None):
    if not items:
        return b"\0\0"
    total = 1 + sum(len(i) for i in items)
    off_size = off_size or (1 if total < 0x100 else 2 if total < 0x10000 else 3)
    offs, o = [1], 1
    for i in items:
        o += len(i)
        offs.append(o)
    return (struct.pack(">HB", len(items), off_size) + b"".join(v.to_bytes(off_size, "big") for v in offs)
            + b"".join(items))


def dint(v):
    return b"\x1d" + struct.pack(">i", v)


def op(o):
    return bytes([12, o - 1200]) if o >= 1200 else bytes([o])


def cff(charstrings, gsubrs, lsubrs, charset=b"", cid=None, extra=b""):
    """cid: (fdselect bytes, [local subr lists]); offsets in the fixed five-byte form."""
    header = b"\x01\x00\x04\x04"
    names = index([b"Seed"])
    strings = index([b"Adobe", b"Identity", b"Seed (c) ) \\"])
    privs = []
    for subrs in ([lsubrs] + (cid[1] if cid else [])):
        p = extra + (dint(len(extra) + 6) + op(19) if subrs else b"")
        privs.append((p, index(subrs) if subrs else b""))

    def top(o):
        t = b""
        if cid:
            t += dint(391) + dint(392) + dint(0) + op(1230)
        t += dint(393) + op(1) + b"\x1e\x1c\x3f" + dint(0) * 2 + b"\x1e\x1c\x3f" + dint(0) * 2 + op(1207)
        if charset:
            t += dint(o["charset"]) + op(15)
        t += dint(o["cs"]) + op(17) + dint(len(privs[0][0])) + dint(o["priv"]) + op(18)
        if cid:
            t += dint(o["fdarray"]) + op(1236) + dint(o["fdselect"]) + op(1237)
        return t

    o = dict(charset=0, cs=0, priv=0, fdarray=0, fdselect=0)
    start = len(header) + len(names) + len(index([top(o)], 4)) + len(strings) + len(index(gsubrs))
    o["charset"] = start
    o["fdselect"] = start + len(charset)
    o["cs"] = o["fdselect"] + (len(cid[0]) if cid else 0)
    o["priv"] = o["cs"] + len(index(charstrings))
    at = o["priv"] + len(privs[0][0]) + len(privs[0][1])
    o["fdarray"] = at
    fds = b""
    if cid:
        fd_len = len(index([dint(0) + dint(0) + op(18)] * len(cid[1]), 4))
        p_at = at + fd_len
        dicts = []
        for p, s in privs[1:]:
            dicts.append(dint(len(p)) + dint(p_at) + op(18))
            p_at += len(p) + len(s)
        fds = index(dicts, 4) + b"".join(p + s for p, s in privs[1:])
    return (header + names + index([top(o)], 4) + strings + index(gsubrs) + charset + (cid[0] if cid else b"")
            + index(charstrings) + privs[0][0] + privs[0][1] + fds)


def cs2(nums, o):
    return cs(nums, o, True)


t2 = [cs2([], 14),
      cs2([50, 10, 20, 30, 40], 18) + bytes([19, 0xC0]) + cs2([0, 0], 21) + cs2([100, 200, -100], 6) +
      cs2([-107], 10) + cs2([-107], 29) + cs2([1, 2, 3, 4, 5], 30) + cs2([1, 2, 3, 4, 5, 6, 7, 8, 9], 31) + cs2([], 14),
      cs2([5, 6], 21) + cs2([9, 1, 2, 3, 4], 26) + cs2([9, 1, 2, 3, 4], 27) + cs2([1, 2, 3, 4, 5, 6, 7, 8], 24) +
      cs2([1, 2, 3, 4, 5, 6, 7, 8], 25) + cs2([1, 2, 10, 3, 4, 5, 6], 134) + cs2([1] * 11, 137) + cs2([1] * 9, 136) +
      cs2([1] * 13, 135) + cs2([7, 2], 112) + cs2([3, 1], 130) + cs2([1, 2, 3, 3, 1], 130) + cs2([], 14),
      cs2([0, 200, 100, 65, 194], 14)]
charset = b"\x00" + struct.pack(">HHH", 34, 125, 171)
write("fuzz_cff_program", "seed.cff", cff(t2, [cs2([1, 2], 23) + bytes([11])], [cs2([0, 50], 5) + bytes([11])], charset))
cid = (bytes([3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 4]), [[cs2([10, 0], 5) + bytes([11])], [cs2([0, 20], 5) + bytes([11])]])
write("fuzz_cff_program", "seed-cid.cff",
      cff(t2, [], [], b"\x02" + struct.pack(">HH", 100, 2), cid))

# ---------------------------------------------------------------- charstrings: length-prefixed segments


def segments(*parts):
    return b"".join(bytes([len(p)]) + p for p in parts)


write("fuzz_type1_charstring", "flex-and-seac",
      segments(flex, glyphs[1][1], glyphs[3][1], *STD_SUBRS, cs([0, 50], 5) + bytes([11])))
write("fuzz_type1_charstring", "seac", segments(glyphs[4][1], glyphs[1][1], glyphs[3][1], *STD_SUBRS))
write("fuzz_type2_charstring", "operators", segments(bytes([1]) + t2[1], t2[2], t2[3], cs2([0, 50], 5) + bytes([11]),
                                                      cs2([1, 2], 23) + bytes([11])))
write("fuzz_type2_charstring", "seac", segments(t2[3], t2[1], t2[2]))
