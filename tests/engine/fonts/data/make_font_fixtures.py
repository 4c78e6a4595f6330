#!/usr/bin/python3
"""Writes small one-page PDFs, one per kind of font, into OUTDIR (default:
the "pdf" folder beside this script), and OUTDIR/expected.tsv naming the ones
whose glyphs are expected to differ from other renderers' (installed
stand-ins), with the reason.

Kinds: embedded TrueType (plain and symbolic), Type 1, CFF (Type1C), CID-keyed
CFF (CIDFontType0C), OpenType with CFF outlines, Type 3, the standard 14 fonts
without a program, Type 0 fonts with Identity-H and Identity-V, predefined CJK
CMaps over fonts that embed nothing, non-embedded simple fonts, and an
AES-128 protected copy of the CID-keyed CFF fixture (made by qpdf).

Embedded programs are subsets of DejaVu Sans and Nimbus Sans (python3-fonttools,
fonts-dejavu-core, fonts-urw-base35), or written here (the Type 1 program and
the CID-keyed CFF container). The output is deterministic.

Usage: /usr/bin/python3 make_font_fixtures.py [OUTDIR]
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_0, cmap_format_4

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NIMBUS_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"

SAMPLE = "Hello, world: AVWa 0123"


# ---------------------------------------------------------------- PDF writing

# The render-comparison fixtures' writer: objects as text, laid out with a cross-reference table.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "render", "refrender"))
from make_fixtures import Pdf  # noqa: E402

def page(path, content, fonts, objs, box="[0 0 500 200]"):
    """One page: catalog 1, pages 2, page 3, content 4; the font resources name objects from 10 on."""
    p = Pdf()
    p.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    p.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    res = " ".join("/%s %d 0 R" % (name, num) for name, num in fonts)
    p.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox %s /Resources << /Font << %s >> >> /Contents 4 0 R >>"
          % (box, res))
    p.stream(4, "", content, compress=True)
    for num, body in objs.items():
        if isinstance(body, tuple):
            p.stream(num, *body, compress=True)
        else:
            p.add(num, body)
    p.write(path)


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def hex_codes(codes, width=2):
    return "<" + "".join("%0*X" % (2 * width, c) for c in codes) + ">"


def to_unicode(pairs, two_bytes=True):
    """A ToUnicode CMap of (code, unicode) pairs."""
    space = "<0000> <FFFF>" if two_bytes else "<00> <FF>"
    fmt = "<%04X> <%04X>" if two_bytes else "<%02X> <%04X>"
    lines = [fmt % (c, u) for c, u in pairs]
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange %s endcodespacerange\n%d beginbfchar\n%s\nendbfchar\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end\n" % (space, len(lines), "\n".join(lines)))


# ---------------------------------------------------------------- font programs

def subset_font(path, text, desubroutinize=False):
    opts = subset.Options()
    opts.glyph_names = True
    opts.notdef_outline = True
    opts.layout_features = []
    opts.name_IDs = [1, 2, 6]
    opts.desubroutinize = desubroutinize
    font = TTFont(path, recalcTimestamp=False, recalcBBoxes=False)
    s = subset.Subsetter(opts)
    s.populate(text=text)
    s.subset(font)
    return font


def font_bytes(font):
    buf = io.BytesIO()
    font.save(buf, reorderTables=True)
    return buf.getvalue()


def advance(font, glyph):
    return font["hmtx"][glyph][0] * 1000 // font["head"].unitsPerEm


def simple_widths(font, first, last):
    cmap = font.getBestCmap()
    return [advance(font, cmap[c]) if c in cmap else 0 for c in range(first, last + 1)]


def descriptor(name, flags, key, program):
    return ("<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
                 "/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /%s %d 0 R >>" % (name, flags, key, program))


def encrypt(data, r):
    out = bytearray()
    for p in data:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def cs_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([v // 256 + 247, v % 256])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([v // 256 + 251, v % 256])
    return b"\xff" + struct.pack(">i", v)


def type1_charstring(width, contours):
    """hsbw, then each contour as rmoveto and rlineto steps, closepath; endchar."""
    cs = cs_number(0) + cs_number(width) + b"\x0d"
    x = y = 0
    for contour in contours:
        (px, py), rest = contour[0], contour[1:]
        cs += cs_number(px - x) + cs_number(py - y) + b"\x15"
        x, y = px, py
        for px, py in rest:
            cs += cs_number(px - x) + cs_number(py - y) + b"\x05"
            x, y = px, py
        cs += b"\x09"
    return cs + b"\x0e"


def type1_program():
    """A Type 1 font of four shapes (A square, B triangle, C diamond, D framed square) and a space."""
    glyphs = {
        ".notdef": (500, []),
        "space": (300, []),
        "A": (700, [[(100, 0), (600, 0), (600, 500), (100, 500)]]),
        "B": (700, [[(50, 0), (650, 0), (350, 600)]]),
        "C": (700, [[(350, 0), (650, 300), (350, 600), (50, 300)]]),
        "D": (700, [[(50, 0), (650, 0), (650, 600), (50, 600)], [(150, 100), (150, 500), (550, 500), (550, 100)]]),
    }
    clear = (b"%!PS-AdobeFont-1.0: KfvShapes 001.000\n"
             b"11 dict begin\n/FontInfo 2 dict dup begin /FullName (Kfv Shapes) readonly def end readonly def\n"
             b"/FontName /KfvShapes def\n"
             b"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
             b"dup 32 /space put dup 65 /A put dup 66 /B put dup 67 /C put dup 68 /D put\nreadonly def\n"
             b"/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             b"/FontBBox {0 0 700 600} readonly def\ncurrentdict end\ncurrentfile eexec\n")
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                        b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                        b"/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n")
    ret = encrypt(b"\0\0\0\0\x0b", 4330)
    private += b"/Subrs 1 array\ndup 0 %d RD " % len(ret) + ret + b" NP\nND\n"
    private += b"2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, (width, contours) in glyphs.items():
        cs = encrypt(b"\0\0\0\0" + type1_charstring(width, contours), 4330)
        private += b"/%s %d RD " % (name.encode(), len(cs)) + cs + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
    private += b"mark currentfile closefile\n"
    encrypted = encrypt(b"\0\0\0\0" + bytes(private), 55665)
    trailer = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    return clear, encrypted, trailer


def cff_index(items):
    if not items:
        return b"\x00\x00"
    offsets = [1]
    for it in items:
        offsets.append(offsets[-1] + len(it))
    return struct.pack(">HB", len(items), 4) + b"".join(struct.pack(">I", o) for o in offsets) + b"".join(items)


def dict_int(v):
    """A DICT integer; offsets use the five-byte form so sizes do not depend on values."""
    return b"\x1d" + struct.pack(">i", v)


def cid_keyed_cff(charstrings, nominal, default, bbox):
    """A CID-keyed CFF whose glyph i has CID i, one Font DICT, no subroutines."""
    n = len(charstrings)
    strings = [b"Adobe", b"Identity", b"KfvCID"]
    priv = dict_int(default) + b"\x14" + dict_int(nominal) + b"\x15"

    def top(charset, fdselect, chars, fdarray):
        return (dict_int(391) + dict_int(392) + dict_int(0) + b"\x0c\x1e" + dict_int(n) + b"\x0c\x22" +
                b"".join(dict_int(v) for v in bbox) + b"\x05" + dict_int(charset) + b"\x0f" +
                dict_int(fdselect) + b"\x0c\x25" + dict_int(chars) + b"\x11" + dict_int(fdarray) + b"\x0c\x24")

    def font_dict(private_offset):
        return dict_int(393) + b"\x0c\x26" + dict_int(len(priv)) + dict_int(private_offset) + b"\x12"

    header = b"\x01\x00\x04\x04"
    name = cff_index([b"KfvCID"])
    top_len = len(cff_index([top(0, 0, 0, 0)]))
    string_index = cff_index(strings)
    gsubrs = cff_index([])
    charset = b"\x00" + b"".join(struct.pack(">H", cid) for cid in range(1, n))
    fdselect = b"\x03" + struct.pack(">HHBH", 1, 0, 0, n)
    char_index = cff_index(charstrings)
    fdarray_len = len(cff_index([font_dict(0)]))
    o_charset = len(header) + len(name) + top_len + len(string_index) + len(gsubrs)
    o_fdselect = o_charset + len(charset)
    o_chars = o_fdselect + len(fdselect)
    o_fdarray = o_chars + len(char_index)
    o_private = o_fdarray + fdarray_len
    return (header + name + cff_index([top(o_charset, o_fdselect, o_chars, o_fdarray)]) + string_index + gsubrs +
            charset + fdselect + char_index + cff_index([font_dict(o_private)]) + priv)


# ---------------------------------------------------------------- the fixtures

EXPECTED = {}


def truetype(out):
    font = subset_font(DEJAVU, SAMPLE)
    data = font_bytes(font)
    widths = simple_widths(font, 32, 126)
    page(os.path.join(out, "font-truetype.pdf"),
         "BT /F1 24 Tf 20 150 Td %s Tj 0 -40 Td [(AV) 300 (Wa)] TJ ET" % pdf_string(SAMPLE),
         [("F1", 10)],
         {10: "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 "
              "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>" % " ".join(map(str, widths)),
          11: descriptor("ABCDEF+DejaVuSans", 32, "FontFile2", 12),
          12: ("/Length1 %d" % len(data), data)})


def truetype_symbolic(out):
    greek = "\u03b1\u03b2\u03b3\u03b4\u2605"
    font = subset_font(DEJAVU, greek)
    cmap = font.getBestCmap()
    names = [cmap[ord(c)] for c in greek]
    # A symbol font: codes 0x41.. at 0xF041.. in (3,0), and at 0x41.. in (1,0).
    t30 = cmap_format_4(4)
    t30.platformID, t30.platEncID, t30.language = 3, 0, 0
    t30.cmap = {0xF041 + i: g for i, g in enumerate(names)}
    t10 = cmap_format_0(0)
    t10.platformID, t10.platEncID, t10.language = 1, 0, 0
    t10.cmap = {0x41 + i: g for i, g in enumerate(names)}
    font["cmap"].tables = [t10, t30]
    data = font_bytes(font)
    widths = [advance(font, g) for g in names]
    page(os.path.join(out, "font-truetype-symbolic.pdf"),
         "BT /F1 36 Tf 20 120 Td (ABCDEEDCBA) Tj ET",
         [("F1", 10)],
         {10: "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+DejaVuSans /FirstChar 65 /LastChar 69 "
              "/Widths [%s] /FontDescriptor 11 0 R /ToUnicode 13 0 R >>" % " ".join(map(str, widths)),
          11: descriptor("GHIJKL+DejaVuSans", 4, "FontFile2", 12),
          12: ("/Length1 %d" % len(data), data),
          13: ("", to_unicode([(0x41 + i, ord(c)) for i, c in enumerate(greek)], two_bytes=False))})


def type1(out):
    clear, encrypted, trailer = type1_program()
    page(os.path.join(out, "font-type1.pdf"),
         "BT /F1 48 Tf 20 100 Td (ABCD DCBA) Tj ET",
         [("F1", 10)],
         {10: "<< /Type /Font /Subtype /Type1 /BaseFont /KfvShapes /FirstChar 32 /LastChar 68 /Widths [300 %s 700 "
              "700 700 700] /FontDescriptor 11 0 R >>" % " ".join(["0"] * 32),
          11: descriptor("KfvShapes", 4, "FontFile", 12),
          12: ("/Length1 %d /Length2 %d /Length3 %d" % (len(clear), len(encrypted), len(trailer)),
               clear + encrypted + trailer)})


def cff(out):
    font = subset_font(NIMBUS_OTF, SAMPLE)
    buf = font_bytes(font)
    cff_bytes = cff_table(buf)
    widths = simple_widths(font, 32, 126)
    for name, key, sub, program in (("font-cff.pdf", "FontFile3", "/Subtype /Type1C", cff_bytes),
                                    ("font-opentype-cff.pdf", "FontFile3", "/Subtype /OpenType", buf)):
        page(os.path.join(out, name),
             "BT /F1 24 Tf 20 150 Td %s Tj 0 -40 Td 2 Tc %s Tj ET" % (pdf_string(SAMPLE), pdf_string(SAMPLE)),
             [("F1", 10)],
             {10: "<< /Type /Font /Subtype /Type1 /BaseFont /MNOPQR+NimbusSans-Regular /FirstChar 32 /LastChar 126 "
                  "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>" % " ".join(map(str, widths)),
              11: descriptor("MNOPQR+NimbusSans-Regular", 32, key, 12),
              12: (sub, program)})


def cff_table(otf):
    num = struct.unpack(">H", otf[4:6])[0]
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", otf[12 + 16 * i:28 + 16 * i])
        if tag == b"CFF ":
            return otf[off:off + length]
    return b""


def cid_cff(out):
    font = subset_font(NIMBUS_OTF, SAMPLE, desubroutinize=True)
    top = font["CFF "].cff.topDictIndex[0]
    order = font.getGlyphOrder()
    charstrings = []
    for g in order:
        c = top.CharStrings[g]
        c.compile()
        charstrings.append(c.bytecode)
    private = top.Private
    program = cid_keyed_cff(charstrings, int(getattr(private, "nominalWidthX", 0)),
                            int(getattr(private, "defaultWidthX", 0)), [int(v) for v in top.FontBBox])
    cmap = font.getBestCmap()
    cids = [order.index(cmap[ord(c)]) for c in SAMPLE]
    w = " ".join("%d [%d]" % (order.index(g), advance(font, g)) for g in order)
    page(os.path.join(out, "font-cidfonttype0c.pdf"),
         "BT /F1 24 Tf 20 150 Td %s Tj 0 -40 Td [%s 500 %s] TJ ET"
         % (hex_codes(cids), hex_codes(cids[:6]), hex_codes(cids[6:])),
         [("F1", 10)],
         {10: "<< /Type /Font /Subtype /Type0 /BaseFont /STUVWX+KfvCID /Encoding /Identity-H /DescendantFonts [13 0 R] "
              "/ToUnicode 14 0 R >>",
          11: descriptor("STUVWX+KfvCID", 32, "FontFile3", 12),
          12: ("/Subtype /CIDFontType0C", program),
          13: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STUVWX+KfvCID /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 1000 /W [%s] >>" % w,
          14: ("", to_unicode(sorted({(cid, ord(c)) for cid, c in zip(cids, SAMPLE)})))})


def type0_identity(out):
    font = subset_font(DEJAVU, SAMPLE)
    data = font_bytes(font)
    order = font.getGlyphOrder()
    cmap = font.getBestCmap()
    gids = [order.index(cmap[ord(c)]) for c in SAMPLE]
    w = " ".join("%d [%d]" % (order.index(g), advance(font, g)) for g in order)
    for mode in ("H", "V"):
        page(os.path.join(out, "font-type0-identity-%s.pdf" % mode.lower()),
             "BT /F1 20 Tf %s %s Tj ET" % ("20 150 Td" if mode == "H" else "200 370 Td", hex_codes(gids[:12])),
             [("F1", 10)],
             {10: "<< /Type /Font /Subtype /Type0 /BaseFont /YZABCD+DejaVuSans /Encoding /Identity-%s "
                  "/DescendantFonts [13 0 R] /ToUnicode 14 0 R >>" % mode,
              11: descriptor("YZABCD+DejaVuSans", 32, "FontFile2", 12),
              12: ("/Length1 %d" % len(data), data),
              13: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /YZABCD+DejaVuSans /CIDSystemInfo << /Registry "
                  "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 1000 /W [%s] "
                  "/CIDToGIDMap /Identity >>" % w,
              14: ("", to_unicode(sorted({(g, ord(c)) for g, c in zip(gids, SAMPLE)})))},
             box="[0 0 500 200]" if mode == "H" else "[0 0 400 400]")


def type3(out):
    page(os.path.join(out, "font-type3.pdf"),
         "BT 0 0 1 rg /F1 40 Tf 20 120 Td (abcab) Tj 1 0 0 rg 0 -60 Td 2 Tc (cba) Tj ET",
         [("F1", 10)],
         {10: "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a 11 0 R /b 12 0 R /c 13 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
              "/FirstChar 97 /LastChar 99 /Widths [1000 900 800] /Resources << >> >>",
          11: ("", "1000 0 0 0 800 800 d1 100 100 600 600 re f"),
          12: ("", "900 0 d0 0 g 100 100 m 700 100 l 400 700 l f"),
          13: ("", "800 0 d0 50 w 100 100 m 600 600 l S")})


def standard14(out):
    lines = [("F1", "Helvetica", "/Encoding /WinAnsiEncoding", SAMPLE),
             ("F2", "Times-Bold", "/Encoding /WinAnsiEncoding", SAMPLE),
             ("F3", "Courier-Oblique", "", SAMPLE),
             ("F4", "Symbol", "", "abgdpq \xa5\xae"),
             ("F5", "ZapfDingbats", "", "3456 nopq \xac\xd0")]
    content = "BT"
    objs = {}
    for i, (res, base, enc, text) in enumerate(lines):
        content += " /%s 20 Tf 1 0 0 1 20 %d Tm %s Tj" % (res, 260 - 50 * i, pdf_string(text))
        objs[10 + i] = "<< /Type /Font /Subtype /Type1 /BaseFont /%s %s >>" % (base, enc)
    page(os.path.join(out, "font-standard14.pdf"), content + " ET",
         [(res, 10 + i) for i, (res, _, _, _) in enumerate(lines)], objs, box="[0 0 500 300]")
    EXPECTED["font-standard14.pdf"] = "the standard fonts are drawn with installed stand-ins (Liberation)"


def predefined_cmaps(out):
    objs = {
        10: "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-UniJIS-UCS2-H /Encoding /UniJIS-UCS2-H "
            "/DescendantFonts [11 0 R] >>",
        11: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 12 0 R /DW 1000 >>",
        12: "<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [-92 -250 1010 922] "
            "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 737 /StemV 114 >>",
        13: "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /90ms-RKSJ-H /DescendantFonts [14 0 R] >>",
        14: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 15 0 R /DW 1000 /W [231 389 500] >>",
        15: "<< /Type /FontDescriptor /FontName /MSGothic /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
            "/Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>",
        16: "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /GBK-EUC-H /DescendantFonts [17 0 R] >>",
        17: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (GB1) /Supplement 2 >> /FontDescriptor 18 0 R /DW 1000 /W [1 95 500] >>",
        18: "<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [-8 -145 1000 859] /ItalicAngle 0 "
            "/Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>",
    }
    # Hiragana a i u, "Nihongo"; Shift-JIS "ABC" and hiragana a i u; GBK "zhongwen".
    content = ("BT /F1 30 Tf 20 140 Td <304230443046 65E5672C8A9E> Tj ET "
               "BT /F2 30 Tf 20 90 Td <41424382A082A282A4> Tj ET "
               "BT /F3 30 Tf 20 40 Td <D6D0CEC4> Tj ET")
    page(os.path.join(out, "font-predefined-cmaps.pdf"), content, [("F1", 10), ("F2", 13), ("F3", 16)], objs)
    EXPECTED["font-predefined-cmaps.pdf"] = "CJK text is drawn with installed fonts (IPAGothic, WenQuanYi)"


def non_embedded(out):
    lines = [("F1", "TrueType", "Arial,Bold", 32), ("F2", "TrueType", "Georgia", 34),
             ("F3", "TrueType", "CourierNewPSMT", 33), ("F4", "Type1", "ABCDEF+Helvetica-Oblique", 96)]
    content = "BT"
    objs = {}
    for i, (res, sub, base, flags) in enumerate(lines):
        content += " /%s 20 Tf 1 0 0 1 20 %d Tm %s Tj" % (res, 250 - 50 * i, pdf_string(SAMPLE))
        objs[10 + 2 * i] = ("<< /Type /Font /Subtype /%s /BaseFont /%s /Encoding /WinAnsiEncoding /FontDescriptor "
                            "%d 0 R >>" % (sub, base, 11 + 2 * i))
        objs[11 + 2 * i] = ("<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-200 -300 1200 1000] "
                            "/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 >>" % (base, flags))
    page(os.path.join(out, "font-non-embedded.pdf"), content + " ET",
         [(res, 10 + 2 * i) for i, (res, _, _, _) in enumerate(lines)], objs, box="[0 0 500 300]")
    EXPECTED["font-non-embedded.pdf"] = "fonts that embed nothing are drawn with installed stand-ins"


def encrypted(out):
    """The CID-keyed CFF fixture protected with AES-128 (qpdf, used here only as a fixture maker): its
    font program, ToUnicode map and CIDSystemInfo strings must be decrypted to be read."""
    if shutil.which("qpdf") is None:
        return
    subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--encrypt", "", "owner", "128", "--use-aes=y", "--",
                    os.path.join(out, "font-cidfonttype0c.pdf"), os.path.join(out, "font-encrypted-aes128.pdf")],
                   check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdf")
    os.makedirs(out, exist_ok=True)
    for family in (truetype, truetype_symbolic, type1, cff, cid_cff, type0_identity, type3, standard14,
                   predefined_cmaps, non_embedded, encrypted):
        family(out)
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        for name, why in sorted(EXPECTED.items()):
            f.write("%s\t%s\n" % (name, why))


if __name__ == "__main__":
    main()
