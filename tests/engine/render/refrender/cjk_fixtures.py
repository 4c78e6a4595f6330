"""Render-comparison fixtures of composite fonts: non-embedded Japanese text
under predefined CMaps (drawn with an installed font), and a CIDFontType0
whose OpenType program is reached through /CIDToGIDMap."""

import os
import struct

URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"

# "あいう日本" in each CMap's codes (JIS X 0208: あ 2422, い 2424,
# う 2426, 日 467C, 本 4B5C).
JIS = [0x2422, 0x2424, 0x2426, 0x467C, 0x4B5C]


def jis_to_sjis(code):
    row, cell = code >> 8, code & 0xFF
    lead = ((row - 0x21) >> 1) + 0x81
    if lead > 0x9F:
        lead += 0x40
    if row & 1:
        trail = cell + 0x1F + (1 if cell + 0x1F >= 0x7F else 0)
    else:
        trail = cell + 0x7E
    return bytes([lead, trail])


def hexstr(data):
    return "<" + data.hex().upper() + ">"


def cmap_lines():
    euc = b"".join(bytes([c >> 8 | 0x80, c & 0xFF | 0x80]) for c in JIS)
    h = b"".join(bytes([c >> 8, c & 0xFF]) for c in JIS)
    sjis = b"".join(jis_to_sjis(c) for c in JIS)
    text = "\u3042\u3044\u3046\u65e5\u672c"
    utf16 = text.encode("utf-16-be")
    return [("EUC-H", euc), ("H", h), ("90ms-RKSJ-H", sjis), ("UniJIS-UTF16-H", utf16), ("UniJIS-UCS2-H", utf16)]


def write(out, page_pdf):
    lines = cmap_lines()
    fonts = " ".join("/F%d << /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /%s "
                     "/DescendantFonts [%d 0 R] >>" % (i, name, 20 + i) for i, (name, _) in enumerate(lines))
    content = "BT 20 260 Td " + " ".join("/F%d 24 Tf %s Tj 0 -45 Td" % (i, hexstr(data))
                                         for i, (_, data) in enumerate(lines)) + " ET"
    extra = {12: "<< /Type /FontDescriptor /FontName /MS-Gothic /Flags 39 /FontBBox [-150 -147 1100 853] "
                 "/ItalicAngle 0 /Ascent 853 /Descent -147 /CapHeight 853 /StemV 92 /Style << /Panose <0805020b0609000000000000> >> >>"}
    for i in range(len(lines)):
        extra[20 + i] = ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Gothic /CIDSystemInfo << /Registry "
                         "(Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 12 0 R /DW 1000 "
                         "/W [231 389 500] >>")
    page_pdf(os.path.join(out, "text-cjk-predefined.pdf"), content, "<< /Font << %s >> >>" % fonts,
             box="[0 0 300 300]", extra_objs=extra)
    # Vertical writing with an installed font: the font's vertical forms of
    # brackets, commas, stops and the long vowel mark.
    vertical = "\u300c\u3042\u3001\u3044\u3002\u300d\u30fc".encode("utf-16-be")
    page_pdf(os.path.join(out, "text-cjk-vertical.pdf"), "BT /F0 30 Tf 100 260 Td %s Tj ET" % hexstr(vertical),
             "<< /Font << /F0 << /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /UniJIS-UCS2-V "
             "/DescendantFonts [20 0 R] >> >> >>", box="[0 0 200 300]",
             extra_objs={12: extra[12], 20: extra[20]})
    if os.path.exists(URW_OTF):
        otf = open(URW_OTF, "rb").read()
        # CIDs 1 to 5 reach the glyphs H, i, A, o, x (indexes of the program).
        c2g = b"".join(struct.pack(">H", g) for g in (0, 41, 74, 34, 80, 89))
        page_pdf(os.path.join(out, "text-cidfont0-cidtogid.pdf"),
                 "BT /F1 24 Tf 20 40 Td <00010002000300040005> Tj ET",
                 "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /NimbusSans-Regular /Encoding "
                 "/Identity-H /DescendantFonts [13 0 R] >> >> >>", box="[0 0 300 100]",
                 extra_objs={10: ("/Subtype /OpenType", otf, True),
                             12: "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox "
                                 "[-210 -299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 "
                                 "/StemV 80 /FontFile3 10 0 R >>",
                             13: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusSans-Regular "
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                 "/FontDescriptor 12 0 R /DW 700 /CIDToGIDMap 15 0 R >>",
                             15: ("", c2g, True)})
    return {}
