"""Render-comparison fixtures of glyph placement, stroked text, small Type 3
glyphs and the glyphs and advances of fonts that embed nothing.

write(out, page_pdf) writes them into out and returns the expected-to-differ
reasons by file name (none: every one is gated).
"""

import os

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
URW_ROMAN = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"


def mask_hex(width, height, ink):
    """A one-bit image mask as hex, rows padded to whole bytes; ink(x, y)
    samples are 0 (painted under the default Decode)."""
    out = bytearray()
    for y in range(height):
        bits = [0 if ink(x, y) else 1 for x in range(width)]
        bits += [1] * (-width % 8)
        for i in range(0, len(bits), 8):
            b = 0
            for k in range(8):
                b = (b << 1) | bits[i + k]
            out.append(b)
    return out.hex()


def dejavu_page(out, page_pdf, name, content, box):
    """A page of content over DejaVu Sans embedded as /F1 (WinAnsi, widths of 600)."""
    ttf = open(DEJAVU, "rb").read()
    page_pdf(os.path.join(out, name), content,
             "<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
             "/LastChar 126 /Widths 11 0 R /FontDescriptor 12 0 R /Encoding /WinAnsiEncoding >> >> >>",
             box=box,
             extra_objs={10: ("/Length1 %d" % len(ttf), ttf, True),
                         11: "[" + " ".join(["600"] * 95) + "]",
                         12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                             "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                             "/FontFile2 10 0 R >>"})


def large_glyphs(out, page_pdf):
    """Large glyphs start on a whole pixel column: both references place a
    glyph of an em of 80 pixels on one (pdftoppm on the column its origin
    falls in, mutool on the nearest: the same for origins 0.3 and 0.4 pixel
    past a column at 96 dpi, used here). Kept where it is, every stem's
    edges would move."""
    lines = " ".join("1 0 0 1 %.4f %.4f Tm (lIHlIlH) Tj" % ((10.3 + 0.1 * k) * 0.75, 12 + 60 * k) for k in range(2))
    dejavu_page(out, page_pdf, "text-large-origin.pdf", "BT /F1 60 Tf " + lines + " ET", "[0 0 260 130]")


def thin_stroked_text(out, page_pdf):
    """Text stroked (Tr 1) and text filled then stroked (Tr 2, the usual way
    to embolden) with lines under a pixel wide: the outline is as faint as
    its width, not a one-pixel hairline around every glyph."""
    for name, size, rows, box in (("text-thin-stroke.pdf", 36, ((1, 0.2), (1, 0.1), (1, 0.2)), "[0 0 400 128]"),
                                  ("text-thin-fill-stroke.pdf", 24, ((2, 0.2), (2, 0.4), (2, 0.2)), "[0 0 300 92]")):
        content = "BT /F1 %d Tf " % size + " ".join(
            "%d Tr %g w 1 0 0 1 10 %d Tm (Heavy mnm text) Tj" % (tr, w, 10 + 20 * i) for i, (tr, w) in enumerate(rows))
        dejavu_page(out, page_pdf, name, content + " ET", box)


def type3_mask_glyphs(out, page_pdf):
    """Type 3 glyphs painted as image masks of about 90 samples drawn at 16 to
    25 pixels (scanned-text fonts): strokes one sample wide and a small
    accent stay visible, averaged, as the references draw them."""
    size = 90

    def ink(x, y):
        return ((x in (10, 45) and 8 <= y < 82) or (y in (30, 60) and 10 <= x < 80) or
                (2 <= y < 7 and 60 <= x < 66) or (abs(x - y) <= 1 and 50 <= x < 85))

    proc = ("92 0 0 -85 90 5 d1 q 90 0 0 -90 0 5 cm BI /IM true /W %d /H %d /BPC 1 /F /AHx ID %s> EI Q"
            % (size, size, mask_hex(size, size, ink)))
    content = " ".join("BT 0 g /F1 %d Tf 10 %d Td (aaaa) Tj ET" % (s, y)
                       for s, y in ((12, 20), (16, 50), (20, 85)))
    page_pdf(os.path.join(out, "text-type3-masks.pdf"), content,
             "<< /Font << /F1 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
             "[0.0108696 0 0 -0.0108696 0 0] /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding "
             "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [92] /Resources << >> >> >> >>",
             box="[0 0 140 120]", extra_objs={10: ("", proc)})


def type3_bitmap_text(out, page_pdf):
    """Bitmap-font text as old TeX output holds it: a Type 3 font of six
    glyphs, each d1 and a one-bit image mask, shown over and over in lines of
    two colours at two sizes, each glyph drawn four or two samples a pixel.
    An em is 40 samples; at 7.5 and 15 points (10 and 20 pixels at 96 dpi)
    every glyph's box and advance is whole pixels, so that the references
    agree."""
    px = 25  # glyph units a sample
    names, procs, widths = [], [], []
    for g in range(6):
        w, h = 16 + 4 * (g % 3), 24 + 4 * (g % 2)

        def ink(x, y, g=g, w=w, h=h):
            return (x < 3 or y < 3 or y >= h - 3 or abs(x * h - y * w) < 2 * h or
                    (g % 2 and abs(x - w // 2) < 2) or (g > 2 and abs(y - h // 2) < 2))

        adv = (w + 4) * px
        names.append("g%d" % g)
        widths.append(adv)
        procs.append("%d 0 0 -200 %d %d d1 q %d 0 0 %d 0 -200 cm BI /IM true /W %d /H %d /BPC 1 /F /AHx "
                     "ID %s> EI Q" % (adv, adv, h * px - 200, w * px, h * px, w, h, mask_hex(w, h, ink)))
    lines = []
    for k in range(12):
        size = (7.5, 15)[k % 2]
        text = "".join("abcdef"[(k * 5 + i * 7) % 6] for i in range(12 if size > 10 else 24))
        lines.append("%s rg /F1 %g Tf 1 0 0 1 %.2f %.2f Tm (%s) Tj" %
                     ("0 0 0" if k % 4 else "0.7 0.1 0.1", size, 6 + 0.75 * k, 282 - 22.5 * k, text))
    objs = {10 + i: ("", proc) for i, proc in enumerate(procs)}
    page_pdf(os.path.join(out, "text-type3-bitmap-lines.pdf"), "BT " + " ".join(lines) + " ET",
             "<< /Font << /F1 << /Type /Font /Subtype /Type3 /FontBBox [0 -200 1000 1000] /FontMatrix "
             "[0.001 0 0 0.001 0 0] /CharProcs << %s >> /Encoding << /Type /Encoding /Differences [97 %s] >> "
             "/FirstChar 97 /LastChar 102 /Widths [%s] /Resources << >> >> >> >>"
             % (" ".join("/%s %d 0 R" % (n, 10 + i) for i, n in enumerate(names)),
                " ".join("/" + n for n in names), " ".join(str(x) for x in widths)),
             box="[0 0 300 300]", extra_objs=objs)


def nonembedded_widths(out, page_pdf):
    """Simple fonts that embed nothing and give no /Widths advance by the
    standard font their descriptor's flags point to, whatever installed face
    stands in: no descriptor (Monaco) counts as serif (Times), italic serif
    Times-Italic, fixed pitch Courier, force bold Helvetica-Bold, and an
    installed family (DejaVu Sans) still Helvetica. Their runs are invisible
    (3 Tr); bars of the embedded font after each run mark where it ended, so
    the outline the references choose does not matter."""
    ttf = open(DEJAVU, "rb").read()
    fonts = (("/Type1 /BaseFont /Monaco", None),
             ("/TrueType /BaseFont /KfvSerif /Encoding /WinAnsiEncoding", ("KfvSerif", 98)),
             ("/Type1 /BaseFont /KfvMono", ("KfvMono", 33)),
             ("/TrueType /BaseFont /KfvSans /Encoding /WinAnsiEncoding", ("KfvSans", 262176)),
             ("/TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding", ("DejaVuSans", 32)))
    resources, objs, lines = [], {}, []
    for i, (font, descriptor) in enumerate(fonts):
        entry = "/F%d << /Type /Font /Subtype %s" % (i + 1, font)
        if descriptor:
            objs[20 + i] = ("<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [0 -200 1000 900] "
                            "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>" % descriptor)
            entry += " /FontDescriptor %d 0 R" % (20 + i)
        resources.append(entry + " >>")
        runs = " ".join("3 Tr /F%d 18 Tf (%s) Tj 0 Tr /F9 18 Tf (I) Tj" % (i + 1, run)
                        for run in ("Wide", "mmm", "WW", "Text", "Line"))
        lines.append("BT 8 %d Td %s ET" % (130 - 30 * i, runs))
    objs[10] = ("/Length1 %d" % len(ttf), ttf, True)
    objs[12] = ("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>")
    resources.append("/F9 << /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 73 /LastChar 73 "
                     "/Widths [295] /FontDescriptor 12 0 R /Encoding /WinAnsiEncoding >>")
    page_pdf(os.path.join(out, "text-nonembedded-widths.pdf"), " ".join(lines),
             "<< /Font << %s >> >>" % " ".join(resources), box="[0 0 300 155]", extra_objs=objs)


def tounicode_cmap(pairs):
    """A ToUnicode CMap of two-byte codes: bfchar entries (code, text as hex)."""
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def "
            "1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar %s endbfchar endcmap "
            "CMapName currentdict /CMap defineresource pop end end" %
            (len(pairs), " ".join("<%04X> <%s>" % (c, u) for c, u in pairs)))


def nonembedded_cid_tounicode(out, page_pdf):
    """CIDFonts that embed nothing under Identity-H and Identity-V, with a
    ToUnicode map (spreadsheet exports): the codes are glyph numbers of a
    font the machine lacks, so each draws the installed stand-in's glyph of
    the character ToUnicode gives it, placed by /W. A TrueType and a Type 1
    CIDFont horizontally, a TrueType one vertically. Baselines fall on whole
    pixels at 96 dpi, where the references agree best."""
    gids = {c: 40 + i for i, c in enumerate(sorted(set("Sheet totalColumn")))}
    widths = {"S": 667, "h": 556, "e": 556, "t": 278, " ": 278, "o": 556, "a": 556, "l": 222, "C": 722,
              "u": 556, "m": 833, "n": 556}
    by_gid = sorted(gids.items(), key=lambda kv: kv[1])
    w = "[" + " ".join("%d [%d]" % (g, widths[c]) for c, g in by_gid) + "]"

    def codes(text):
        return "<" + "".join("%04X" % gids[c] for c in text) + ">"

    objs, fonts = {}, []
    for i, (subtype, cmap) in enumerate((("CIDFontType2", "Identity-H"), ("CIDFontType0", "Identity-H"),
                                         ("CIDFontType2", "Identity-V"))):
        base = 10 + 3 * i
        objs[base] = ("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /%s /DescendantFonts [%d 0 R] "
                      "/ToUnicode 20 0 R >>" % (cmap, base + 1))
        objs[base + 1] = ("<< /Type /Font /Subtype /%s /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                          "/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 1000 /W %s >>" %
                          (subtype, base + 2, w))
        objs[base + 2] = ("<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] "
                          "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>")
        fonts.append("/F%d %d 0 R" % (i + 1, base))
    objs[20] = ("", tounicode_cmap([(g, "%04X" % ord(c)) for c, g in by_gid]))
    content = ("BT /F1 21 Tf 9 84 Td %s Tj ET BT /F2 21 Tf 9 42 Td %s Tj ET BT /F3 18 Tf 231 111 Td %s Tj ET" %
               (codes("Sheet total"), codes("Sheet total"), codes("Column")))
    page_pdf(os.path.join(out, "text-cid-standin-tounicode.pdf"), content,
             "<< /Font << %s >> >>" % " ".join(fonts), box="[0 0 261 132]", extra_objs=objs)


def notdef_spaces(out, page_pdf):
    """Standard fonts without /Widths whose Differences name the space code
    /.notdef (their own program's, a descriptor without one, none at all):
    the space still advances by the standard width of the glyph the code has
    in the font's built-in encoding (Times 250, Helvetica-Bold 278), not by
    the width of an unknown glyph. The spaces are invisible (3 Tr), so the
    references' .notdef glyphs do not matter."""
    diff = "/Encoding << /Differences [32 /.notdef] >>"
    fonts = ["/Type1 /BaseFont /Times-Roman " + diff,
             "/Type1 /BaseFont /Helvetica-Bold " + diff,
             "/Type1 /BaseFont /Times-Roman /FontDescriptor 12 0 R " + diff]
    objs = {12: "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 34 /FontBBox [-168 -218 1000 898] "
                "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 >>"}
    if os.path.exists(URW_ROMAN):
        t1 = open(URW_ROMAN, "rb").read()
        cut = t1.find(b"eexec") + (len(b"eexec\r\n") if t1.find(b"eexec\r\n") >= 0 else 6)
        tail = t1.rfind(b"cleartomark")
        zeros = t1.rfind(b"0000000000", 0, tail)
        end = zeros if zeros > 0 else tail
        objs[13] = ("/Length1 %d /Length2 %d /Length3 %d" % (cut, end - cut, len(t1) - end), t1, True)
        objs[14] = ("<< /Type /FontDescriptor /FontName /Times-Roman /Flags 34 /FontBBox [-168 -218 1000 898] "
                    "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 84 /FontFile 13 0 R >>")
        fonts.append("/Type1 /BaseFont /Times-Roman /FontDescriptor 14 0 R " + diff)
    lines = []
    for i in range(len(fonts)):
        words = "0 Tr (Total) Tj 3 Tr ( ) Tj 0 Tr (of) Tj 3 Tr (   ) Tj 0 Tr (May) Tj 3 Tr (  ) Tj 0 Tr (11) Tj"
        lines.append("BT /F%d 21 Tf 9 %d Td %s ET" % (i + 1, 156 - 33 * (i + 1), words))
    page_pdf(os.path.join(out, "text-notdef-space.pdf"), " ".join(lines),
             "<< /Font << %s >> >>" % " ".join("/F%d << /Type /Font /Subtype %s >>" % (i + 1, f)
                                             for i, f in enumerate(fonts)),
             box="[0 0 240 156]", extra_objs=objs)


def type1_charstring(width, points):
    """A Type 1 charstring (before encryption): hsbw, then a closed polygon
    through points (none: an empty glyph)."""
    def num(v):
        if -107 <= v <= 107:
            return bytes([v + 139])
        if 108 <= v <= 1131:
            return bytes([247 + ((v - 108) >> 8), (v - 108) & 0xFF])
        if -1131 <= v <= -108:
            return bytes([251 + ((-v - 108) >> 8), (-v - 108) & 0xFF])
        return b"\xff" + (v & 0xFFFFFFFF).to_bytes(4, "big")
    out = num(0) + num(width) + b"\x0d"  # hsbw
    x = y = 0
    for i, (px, py) in enumerate(points):
        out += num(px - x) + num(py - y) + (b"\x15" if i == 0 else b"\x05")  # rmoveto, rlineto
        x, y = px, py
    return out + (b"\x09" if points else b"") + b"\x0e"  # closepath, endchar


def type1_encrypt(data, key):
    """Type 1 encryption (eexec 55665, charstrings 4330) after four zero bytes."""
    r, out = key, bytearray()
    for c in b"\0\0\0\0" + data:
        e = c ^ (r >> 8)
        out.append(e)
        r = ((e + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def type1_program(name, glyphs, encoding):
    """A Type 1 font program: glyphs (name, charstring) in CharStrings order,
    encoding (code, name) pairs. Returns the clear, encrypted and fixed
    portions."""
    clear = ("%%!PS-AdobeFont-1.0: %s 001.000\n11 dict begin\n/FontName /%s def\n/Encoding 256 array\n"
             "0 1 255 {1 index exch /.notdef put} for\n%sreadonly def\n/PaintType 0 def\n/FontType 1 def\n"
             "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
             "currentdict end\ncurrentfile eexec\n" %
             (name, name, "".join("dup %d /%s put\n" % ce for ce in encoding))).encode()
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                        b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                        b"/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n/Subrs 0 array ND\n"
                        b"2 index /CharStrings %d dict dup begin\n" % len(glyphs))
    for glyph, charstring in glyphs:
        e = type1_encrypt(charstring, 4330)
        private += b"/%s %d RD " % (glyph.encode(), len(e)) + e + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    return clear, type1_encrypt(bytes(private), 55665), (("0" * 64 + "\n") * 8 + "cleartomark\n").encode()


def cid_type1_program(out, page_pdf):
    """A CIDFontType0 whose program is a Type 1 font (FontFile): a CID is the
    index of a glyph in the program's CharStrings, numbered as FreeType reads
    the program, with .notdef glyph 0 and the glyph listed first in its place
    (here .notdef is listed fourth). mutool draws it so; pdftoppm reads the
    font as a simple one, its bytes through the program's encoding, which
    here lists the glyphs in that numbering, and through the Type 0
    dictionary's /Widths (which a Type 0 font does not use): so the two
    agree. Five distinct shapes show which glyph each CID draws."""
    shapes = {"bar": [(100, 0), (250, 0), (250, 700), (100, 700)],
              "square": [(100, 0), (600, 0), (600, 500), (100, 500)],
              "tri": [(100, 0), (700, 0), (400, 700)],
              "low": [(100, 0), (700, 0), (700, 150), (100, 150)],
              "high": [(100, 550), (700, 550), (700, 700), (100, 700)],
              ".notdef": []}
    listed = ["bar", "square", "tri", ".notdef", "low", "high"]
    numbered = [".notdef", "square", "tri", "bar", "low", "high"]
    clear, private, fixed = type1_program("KfvCIDType1", [(n, type1_charstring(800, shapes[n])) for n in listed],
                                          [(k, n) for k, n in enumerate(numbered) if k])
    cids = [3, 1, 2, 4, 5, 3, 1]
    page_pdf(os.path.join(out, "text-cid-type1-program.pdf"),
             "BT /F1 30 Tf 10 30 Td <%s> Tj ET" % "".join("%04X" % c for c in cids),
             "<< /Font << /F1 10 0 R >> >>", box="[0 0 210 60]",
             extra_objs={10: "<< /Type /Font /Subtype /Type0 /BaseFont /KfvCIDType1 /Encoding /Identity-H "
                             "/DescendantFonts [11 0 R] /FirstChar 0 /LastChar 5 /Widths [0 900 900 900 900 900] >>",
                         11: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KfvCIDType1 /CIDSystemInfo << "
                             "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R "
                             "/DW 900 >>",
                         12: "<< /Type /FontDescriptor /FontName /KfvCIDType1 /Flags 4 /FontBBox [0 0 1000 1000] "
                             "/ItalicAngle 0 /Ascent 1000 /Descent 0 /CapHeight 700 /StemV 80 /FontFile 13 0 R >>",
                         13: ("/Length1 %d /Length2 %d /Length3 %d" % (len(clear), len(private), len(fixed)),
                              clear + private + fixed, True)})


def write(out, page_pdf):
    if os.path.exists(DEJAVU):
        large_glyphs(out, page_pdf)
        thin_stroked_text(out, page_pdf)
        nonembedded_widths(out, page_pdf)
    type3_mask_glyphs(out, page_pdf)
    type3_bitmap_text(out, page_pdf)
    nonembedded_cid_tounicode(out, page_pdf)
    notdef_spaces(out, page_pdf)
    cid_type1_program(out, page_pdf)
    return {}
