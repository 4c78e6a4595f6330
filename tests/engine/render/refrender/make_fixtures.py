#!/usr/bin/env python3
"""Writes the render-comparison fixtures into OUTDIR: one small PDF per feature
family, and OUTDIR/expected.tsv naming the fixtures whose differences from the
reference renderers are expected (features the renderer leaves out on
purpose), with the reason.

Usage: make_fixtures.py OUTDIR
       make_fixtures.py OUTDIR twins   (only the twin fixtures, into OUTDIR/twins)
"""

import importlib.util
import os
import subprocess
import sys
import zlib

import cjk_fixtures
import colour_image_fixtures
import text_drawing_fixtures
import pattern_fixtures
import xobject_fixtures

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
URW_T1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
URW_AFM = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm"


def afm_widths(path, first=32, last=126):
    """The /Widths array of codes first..last from an AFM's standard-encoded widths."""
    widths = {}
    if os.path.exists(path):
        for line in open(path, encoding="latin-1"):
            if line.startswith("C "):
                parts = [p.strip() for p in line.split(";")]
                code = int(parts[0].split()[1])
                for p in parts:
                    if p.startswith("WX "):
                        widths[code] = int(float(p.split()[1]))
    return "[" + " ".join(str(widths.get(c, 0)) for c in range(first, last + 1)) + "]"


class Pdf:
    """Objects as text; write() lays them out with a correct cross-reference table."""

    def __init__(self):
        self.objs = {}

    def add(self, num, body):
        self.objs[num] = body.encode("latin-1") if isinstance(body, str) else body

    def stream(self, num, dict_text, data, compress=False):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if compress:
            data = zlib.compress(data)
            dict_text += " /Filter /FlateDecode"
        self.add(num, b"<< " + dict_text.encode("latin-1") + b" /Length %d >>\nstream\n" % len(data) + data +
                 b"\nendstream")

    def write(self, path, root=1):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for num in sorted(self.objs):
            offsets[num] = len(out)
            out += b"%d 0 obj\n" % num + self.objs[num] + b"\nendobj\n"
        size = max(self.objs) + 1
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for n in range(1, size):
            if n in offsets:
                out += b"%010d 00000 n \n" % offsets[n]
            else:
                out += b"0000000000 65535 f \n"
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def page_pdf(path, content, resources="<< >>", box="[0 0 300 300]", page_extra="", extra_objs=None,
             compress=False, catalog_extra=""):
    """A one-page document: catalog 1, pages 2, page 3, content 4; more objects from 10."""
    p = Pdf()
    p.add(1, "<< /Type /Catalog /Pages 2 0 R %s>>" % catalog_extra)
    p.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    p.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox %s /Contents 4 0 R /Resources %s %s >>" %
          (box, resources, page_extra))
    p.stream(4, "", content, compress)
    for num, body in (extra_objs or {}).items():
        if isinstance(body, tuple):
            p.stream(num, *body)
        else:
            p.add(num, body)
    p.write(path)


def shapes(out):
    page_pdf(os.path.join(out, "shapes.pdf"),
             "1 0 0 rg 20 20 100 80 re f 0 0 1 RG 4 w 150 20 m 280 120 l 200 150 l h S "
             "0 0.6 0 rg 0.3 0 0.3 RG 3 w 40 150 m 40 250 140 250 140 150 c b "
             "0.2 g 160 160 m 260 160 l 210 280 l f* 0.7 0.2 0.9 rg 170 190 m 250 190 l 190 260 l 210 170 l "
             "230 260 l h f*")
    page_pdf(os.path.join(out, "caps-joins.pdf"),
             "12 w 0 0 0.5 RG " +
             " ".join("%d J %d j 30 %d m 120 %d l 150 %d l S" % (c, c, 40 + c * 90, 40 + c * 90, 80 + c * 90)
                      for c in range(3)) +
             " 2 J 0 j 10 M 200 60 m 230 250 l 260 60 l S")
    page_pdf(os.path.join(out, "dashes.pdf"),
             "0 g 2 w [6 3] 0 d 20 280 m 280 280 l S [9] 0 d 20 250 m 280 250 l S "
             "[12 4 2 4] 5 d 20 220 m 280 220 l S 6 w [1 8] 0 d 1 J 20 180 m 280 180 l S "
             "0 J 4 w [10 5] 0 d 60 60 m 240 60 240 160 60 160 c S")
    page_pdf(os.path.join(out, "hairlines.pdf"),
             "0 g 0 w 20 20 m 280 280 l S 0.1 w 20 280 m 280 20 l S 0.5 0 0 0.5 0 0 cm 1 w "
             "40 300 m 560 300 l S")
    page_pdf(os.path.join(out, "clips.pdf"),
             "q 50 50 200 200 re W n 1 0 0 rg 0 0 300 300 re f Q "
             "q 150 150 m 250 150 250 250 150 250 c h W* n 0 0 1 rg 100 100 200 200 re f Q "
             "q 10 10 60 60 re 30 30 20 20 re W* n 0 0.5 0 rg 0 0 100 100 re f Q")
    page_pdf(os.path.join(out, "colours.pdf"),
             "0.5 g 10 10 40 40 re f 0.2 0.4 0.6 rg 60 10 40 40 re f 0 0 0 0.5 k 110 10 40 40 re f "
             "/CS0 cs 0.8 sc 160 10 40 40 re f /CS1 cs 2 sc 210 10 40 40 re f "
             "/CS2 cs 0.2 0.9 0.1 sc 10 60 40 40 re f /CS3 cs 0.3 0.6 sc 60 60 40 40 re f",
             "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
             "/C0 [1 1 1] /C1 [0 0.5 1] /N 1 >>] /CS1 [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] "
             "/CS2 [/ICCBased 10 0 R] /CS3 [/DeviceN [/A /B] /DeviceRGB 11 0 R] >> >>",
             extra_objs={10: ("/N 3 /Alternate /DeviceRGB", ""),
                         11: ("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }")})
    page_pdf(os.path.join(out, "graphics-states.pdf"),
             "/G0 gs 0 0 1 RG 50 50 m 250 250 l S /G1 gs 1 0 0 rg 100 100 100 100 re f",
             "<< /ExtGState << /G0 << /LW 8 /LC 1 >> /G1 << /LW 1 >> >> >>")


def boxes(out):
    # Extents of whole pixels at 96 dpi (multiples of 3 points): where a page
    # box ends inside a pixel, the renderer keeps that part pixel at the top
    # and the references at the bottom.
    content = "1 0 0 rg 0 0 60 42 re f 0 0 1 rg 240 360 60 42 re f 0 g 2 w 10 10 m 290 390 l S"
    for rot in (0, 90, 180, 270, -90):
        page_pdf(os.path.join(out, "rotate%d.pdf" % rot), content, box="[0 0 300 402]",
                 page_extra="/Rotate %d" % rot)
    page_pdf(os.path.join(out, "cropbox.pdf"), content, box="[0 0 300 402]", page_extra="/CropBox [21 30 279 351]")
    # A MediaBox without area is taken as missing: the page is Letter size.
    page_pdf(os.path.join(out, "mediabox-empty.pdf"), content, box="[0 0 0 0]")
    page_pdf(os.path.join(out, "offset-box.pdf"), content.replace("0 0 60", "100 100 60"),
             box="[100 100 400 502]")


def patterns(out):
    page_pdf(os.path.join(out, "axial.pdf"),
             "/Pattern cs /P0 scn 21 21 258 120 re f q 21 159 258 120 re W n /Sh0 sh Q",
             "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
             "/Coords [20 0 280 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
             "/Extend [true true] >> >> >> /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray "
             "/Coords [0 160 0 280] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
             "/Extend [true true] >> >> >>")
    # sh paints in the user space of its own moment: moved and turned.
    page_pdf(os.path.join(out, "axial-cm.pdf"),
             "q 1 0 0 1 150 30 cm 0 0 100 100 re W n /Sh0 sh Q q 0 1 -1 0 120 160 cm 0 0 100 100 re W n /Sh0 sh Q",
             "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function "
             "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>")
    # A shading paints only inside the clip and its own /BBox, as a pattern
    # filling the page and through sh.
    page_pdf(os.path.join(out, "axial-bbox.pdf"),
             "/Pattern cs /P0 scn 0 0 300 300 re f q 0 160 300 140 re W n /Sh0 sh Q",
             "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
             "/BBox [51 30 249 120] /Coords [20 0 280 0] /Function << /FunctionType 2 /Domain [0 1] "
             "/C0 [1 0 1] /C1 [0 1 1] /N 1 >> /Extend [true false] >> >> >> /Shading << /Sh0 << /ShadingType 2 "
             "/ColorSpace /DeviceGray /BBox [99 0 201 400] /Coords [0 160 0 280] /Function << /FunctionType 2 "
             "/Domain [0 1] /C0 [0] /C1 [0.8] /N 1 >> /Extend [true true] >> >> >>")
    page_pdf(os.path.join(out, "tiling.pdf"),
             "/Pattern cs /P0 scn 20 20 260 260 re f",
             "<< /Pattern << /P0 10 0 R >> >>",
             extra_objs={10: ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                              "/Resources << >>", "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f")})
    # Cells that paint part of their area, over stripes: what the cell leaves
    # unpainted shows what is under it, also at a curve's smoothed edge; the
    # second cell fills two areas.
    page_pdf(os.path.join(out, "tiling-transparent-cell.pdf"),
             "0 0.6 0 rg " + " ".join("%d 0 7 300 re" % x for x in range(0, 300, 14)) + " f "
             "/Pattern cs /P0 scn 20 150 260 130 re f /P1 scn 20 20 120 120 re f 160 20 120 120 re f",
             "<< /Pattern << /P0 10 0 R /P1 11 0 R >> >>",
             extra_objs={10: ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 "
                              "/Resources << >>", "1 0 0 rg 0 0 12 12 re f 0 0 1 rg 12 12 12 12 re f"),
                         11: ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30 "
                              "/Resources << >>",
                              "0.9 0.5 0 rg 15 3 m 22 3 27 8 27 15 c 27 22 22 27 15 27 c 8 27 3 22 3 15 c "
                              "3 8 8 3 15 3 c f")})
    page_pdf(os.path.join(out, "radial.pdf"), "/Sh0 sh",
             "<< /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 0 150 150 120] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >> >> >>")


def stroke_patterns(out):
    # A stroke under a pattern colour space paints the pattern where the pen
    # reaches (ISO 32000-1 8.7.3): thick lines and a rectangle under an axial
    # shading, a polyline under a tiling pattern. Edges and cells fall on whole
    # pixels at 96 dpi, so that the references agree.
    page_pdf(os.path.join(out, "stroke-pattern.pdf"),
             "/Pattern CS /P0 SCN 18 w 36 30 228 72 re S 36 132 m 264 132 l S "
             "/P1 SCN 24 w 48 177 m 48 264 l 252 264 l 252 177 l S",
             "<< /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
             "/Coords [30 0 270 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
             "/Extend [true true] >> >> /P1 10 0 R >> >>",
             extra_objs={10: ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30 "
                              "/Resources << >>", "0 0.6 0 rg 0 0 30 30 re f 1 0.5 0 rg 7.5 7.5 15 15 re f")})


def transparency(out):
    page_pdf(os.path.join(out, "blend-modes.pdf"),
             "1 0 0 rg 20 20 160 160 re f /G0 gs 0 0 1 rg 120 120 160 160 re f",
             "<< /ExtGState << /G0 << /BM /Multiply >> >> >>")
    page_pdf(os.path.join(out, "alpha.pdf"),
             "1 0 0 rg 20 20 160 160 re f /G0 gs 0 0 1 rg 120 120 160 160 re f",
             "<< /ExtGState << /G0 << /ca 0.5 >> >> >>")


def text(out):
    sample = "(Hello, world: 0123 AVWa) Tj"
    # Non-embedded standard font.
    page_pdf(os.path.join(out, "text-helvetica.pdf"),
             "BT /F1 24 Tf 20 250 Td %s 0 -40 Td 2 Tc 150 Tz %s 0 -40 Td 0 Tc 100 Tz 5 Ts %s "
             "0 -40 Td 0 Ts 1 Tr 1 w %s ET" % (sample, sample, sample, sample),
             "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
             "/Encoding /WinAnsiEncoding >> >> >>", box="[0 0 500 300]")
    # A content stream without /Length: its data runs to "endstream".
    p = Pdf()
    p.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    p.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    p.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /Font << /F1 "
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >> >> >> >>")
    p.add(4, "<< >>\nstream\nBT 10 40 TD /F1 24 Tf (No length 1293) Tj ET\n\nendstream")
    p.write(os.path.join(out, "content-no-length.pdf"))
    xref_comment_line(out)
    # The other standard families, non-embedded, in their styles.
    fonts = ["Times-Roman", "Times-BoldItalic", "Courier", "Courier-Bold", "Helvetica-Oblique"]
    page_pdf(os.path.join(out, "text-standard.pdf"),
             "BT 20 260 Td " + " ".join("/F%d 22 Tf %s 0 -50 Td" % (i, sample) for i in range(len(fonts))) + " ET",
             "<< /Font << " + " ".join("/F%d << /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding "
                                       "/WinAnsiEncoding >>" % (i, f) for i, f in enumerate(fonts)) + " >> >>",
             box="[0 0 500 300]")
    if os.path.exists(DEJAVU):
        ttf = open(DEJAVU, "rb").read()
        page_pdf(os.path.join(out, "text-truetype.pdf"),
                 "BT /F1 20 Tf 20 250 Td %s 0 -40 Td [(AV) 500 (Wa)] TJ ET" % sample,
                 "<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
                 "/LastChar 126 /Widths 11 0 R /FontDescriptor 12 0 R /Encoding /WinAnsiEncoding >> >> >>",
                 box="[0 0 500 300]",
                 extra_objs={10: ("/Length1 %d" % len(ttf), ttf, True),
                             11: "[" + " ".join(["600"] * 95) + "]",
                             12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                 "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                 "/FontFile2 10 0 R >>"})
        # A cmap of only format 12 (segmented coverage): glyphs by their Unicode values.
        page_pdf(os.path.join(out, "text-cmap12.pdf"),
                 "BT /F1 20 Tf 20 250 Td %s ET" % sample,
                 "<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
                 "/LastChar 126 /Widths 11 0 R /FontDescriptor 12 0 R /Encoding /WinAnsiEncoding >> >> >>",
                 box="[0 0 500 300]",
                 extra_objs={10: ("", cmap_format12_only(ttf), True),
                             11: "[" + " ".join(["600"] * 95) + "]",
                             12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                 "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                 "/FontFile2 10 0 R >>"})
        # An embedded CMap of writing mode 1 (one-byte codes, CID = code + 3) writes vertically too.
        cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test-V def "
                "/CMapType 1 def /WMode 1 def 1 begincodespacerange <00> <FF> endcodespacerange "
                "1 begincidrange <20> <7E> 3 endcidrange endcmap CMapName currentdict /CMap defineresource pop end end")
        # Word spacing: on the one-byte code 32 of a composite font (an
        # embedded CMap of one-byte codes), not on the two-byte code 0x0020
        # of Identity-H, and on byte 32 of a simple font.
        cmap1 = cmap.replace("/WMode 1", "/WMode 0").replace("Test-V", "Test-H")
        page_pdf(os.path.join(out, "text-tw-composite.pdf"),
                 "BT 15 Tw /F1 20 Tf 20 250 Td (A B C) Tj 0 -40 Td /F2 20 Tf <0024000300250020> Tj "
                 "0 -40 Td /F3 20 Tf (A B C) Tj ET",
                 "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding 14 0 R "
                 "/DescendantFonts [13 0 R] >> /F2 << /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans "
                 "/Encoding /Identity-H /DescendantFonts [13 0 R] >> /F3 << /Type /Font /Subtype /Type1 "
                 "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>", box="[0 0 300 300]",
                 extra_objs={10: ("/Length1 %d" % len(ttf), ttf, True),
                             14: ("/Type /CMap /CMapName /Test-H /CIDSystemInfo << /Registry (Adobe) "
                                  "/Ordering (Identity) /Supplement 0 >>", cmap1),
                             12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                 "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                 "/FontFile2 10 0 R >>",
                             13: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo "
                                 "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                                 "12 0 R /DW 700 /CIDToGIDMap /Identity >>"})
        # Overlapping W entries: a range over CIDs 0 to 100 given after the
        # single CID 36. CIDs 37 to 39 lie in the range but after the entry
        # that starts last before them, so they take /DW, as the references
        # read it; CID 20, given last, takes its own width.
        page_pdf(os.path.join(out, "text-w-overlap.pdf"),
                 "BT /F1 20 Tf 20 250 Td <00240025002600270014> Tj ET",
                 "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                 "/DescendantFonts [13 0 R] >> >> >>", box="[0 0 300 300]",
                 extra_objs={10: ("/Length1 %d" % len(ttf), ttf, True),
                             12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                 "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                 "/FontFile2 10 0 R >>",
                             13: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo "
                                 "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                                 "12 0 R /DW 1500 /W [36 [600] 0 100 900 20 [300]] /CIDToGIDMap /Identity >>"})
        for name, encoding, text in (("identity-h", "/Identity-H", "<0024002500260027>"),
                                     ("identity-v", "/Identity-V", "<0024002500260027>"),
                                     ("cmap-v", "14 0 R", "(ABCD)")):
            page_pdf(os.path.join(out, "text-%s.pdf" % name),
                     "BT /F1 20 Tf 100 250 Td %s Tj ET" % text,
                     "<< /Font << /F1 << /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding "
                     "%s /DescendantFonts [13 0 R] >> >> >>" % encoding, box="[0 0 300 300]",
                     extra_objs={10: ("/Length1 %d" % len(ttf), ttf, True),
                                 14: ("/Type /CMap /CMapName /Test-V /CIDSystemInfo << /Registry (Adobe) "
                                      "/Ordering (Identity) /Supplement 0 >>", cmap),
                                 12: "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                     "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
                                     "/FontFile2 10 0 R >>",
                                 13: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo "
                                     "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                                     "12 0 R /DW 700 /CIDToGIDMap /Identity >>"})
    if os.path.exists(URW_T1):
        t1 = open(URW_T1, "rb").read()
        # The clear part ends at "eexec"; the rest is the encrypted part (binary in .t1).
        cut = t1.find(b"eexec") + len(b"eexec\r\n") if t1.find(b"eexec\r\n") >= 0 else t1.find(b"eexec") + 6
        tail = t1.rfind(b"cleartomark")
        zeros = t1.rfind(b"0000000000", 0, tail)
        end = zeros if zeros > 0 else tail
        page_pdf(os.path.join(out, "text-type1.pdf"),
                 "BT /F1 24 Tf 20 250 Td %s ET" % sample,
                 "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 12 0 R "
                 "/FirstChar 32 /LastChar 126 /Widths 11 0 R /Encoding /WinAnsiEncoding >> >> >>", box="[0 0 500 300]",
                 extra_objs={10: ("/Length1 %d /Length2 %d /Length3 %d" % (cut, end - cut, len(t1) - end), t1, True),
                             11: afm_widths(URW_AFM),
                             12: "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 "
                                 "-299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 "
                                 "/FontFile 10 0 R >>"})
        # A standard font name with an embedded program and no /Widths: the
        # standard widths place the glyphs (Helvetica's, as the program's).
        page_pdf(os.path.join(out, "text-standard-no-widths.pdf"),
                 "BT /F1 24 Tf 20 250 Td %s ET" % sample.replace("Hello", "Hill iii"),
                 "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 12 0 R "
                 "/Encoding /WinAnsiEncoding >> >> >>", box="[0 0 500 300]",
                 extra_objs={10: ("/Length1 %d /Length2 %d /Length3 %d" % (cut, end - cut, len(t1) - end), t1, True),
                             12: "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-210 "
                                 "-299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 "
                                 "/FontFile 10 0 R >>"})
    if os.path.exists(URW_OTF):
        cff = cff_table(open(URW_OTF, "rb").read())
        if cff:
            page_pdf(os.path.join(out, "text-cff.pdf"),
                     "BT /F1 24 Tf 20 250 Td %s ET" % sample,
                     "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor "
                     "12 0 R /FirstChar 32 /LastChar 126 /Widths 11 0 R /Encoding /WinAnsiEncoding >> >> >>",
                     box="[0 0 500 300]",
                     extra_objs={10: ("/Subtype /Type1C", cff, True),
                                 11: afm_widths(URW_AFM),
                                 12: "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox "
                                     "[-210 -299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 "
                                     "/StemV 80 /FontFile3 10 0 R >>"})
    # Type 3: a square, a triangle drawn with d0 in the text colour, and a d1 glyph.
    page_pdf(os.path.join(out, "text-type3.pdf"),
             "BT 0 0 1 rg /F1 40 Tf 20 200 Td (abcab) Tj 1 0 0 rg 0 -80 Td 2 Tc (cba) Tj ET",
             "<< /Font << /F1 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
             "[0.001 0 0 0.001 0 0] /CharProcs << /a 10 0 R /b 11 0 R /c 12 0 R >> /Encoding << /Type /Encoding "
             "/Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [1000 900 800] /Resources << >> >> "
             ">> >>", box="[0 0 300 300]",
             extra_objs={10: ("", "1000 0 0 0 800 800 d1 100 100 600 600 re f"),
                         11: ("", "900 0 d0 0 g 100 100 m 700 100 l 400 700 l f"),
                         12: ("", "800 0 d0 50 w 100 100 m 600 600 l S")})


def xref_comment_line(out):
    """A damaged table: a long comment stands in place of an entry, so the
    lines after it are no entries either (qpdf reconstructs the table). The
    page dictionary is followed by its content stream, whose entry is lost."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
            b"<< /Length 29 >>\nstream\n20 20 160 60 re 255 0 0 rg f\nendstream"]
    data = bytearray(b"%PDF-1.0\n")
    offsets = []
    for n, body in enumerate(objs, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 5\n0000000000 65535 f \n"
    for o in offsets[:3]:
        data += b"%010d 00000 n \n" % o
    data += b"% " + b"1415926535897932384626433832795028841971" * 100 + b"\n"
    data += b"%010d 00000 n \n" % offsets[3]
    data += b"trailer\n<< /Root 1 0 R /Size 5 >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with open(os.path.join(out, "xref-comment-line.pdf"), "wb") as f:
        f.write(data)


def sfnt_tables(font):
    """The tables of an sfnt file by tag."""
    import struct
    num = struct.unpack(">H", font[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = font[off:off + length]
    return font[:4], tables


def sfnt_build(version, tables):
    """An sfnt file of the given tables (checksums left 0: readers do not check them)."""
    import struct
    tags = sorted(tables)
    out = bytearray(version + struct.pack(">HHHH", len(tags), 0, 0, 0))
    offset = 12 + 16 * len(tags)
    body = bytearray()
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return bytes(out + body)


def cmap_format4_map(cmap):
    """Code -> glyph of the (3,1) format 4 subtable of a cmap table."""
    import struct
    num = struct.unpack(">H", cmap[2:4])[0]
    for i in range(num):
        plat, enc, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (plat, enc) != (3, 1) or struct.unpack(">H", cmap[off:off + 2])[0] != 4:
            continue
        seg = struct.unpack(">H", cmap[off + 6:off + 8])[0] // 2
        arr = lambda k, j: struct.unpack(">H", cmap[off + 14 + k * (2 * seg) + (2 if k else 0) + 2 * j:][:2])[0]
        result = {}
        for j in range(seg):
            end, start, delta, ro = arr(0, j), arr(1, j), arr(2, j), arr(3, j)
            for c in range(start, end + 1):
                if c == 0xFFFF:
                    continue
                if ro == 0:
                    g = (c + delta) % 65536
                else:
                    at = off + 14 + 3 * (2 * seg) + 2 + 2 * j + ro + 2 * (c - start)
                    g = struct.unpack(">H", cmap[at:at + 2])[0]
                    g = (g + delta) % 65536 if g else 0
                result[c] = g
        return result
    return {}


def cmap_format12_only(font):
    """The font with its cmap replaced by one (3,1) subtable of format 12 and
    a post table of version 3 (no glyph names), as office exports write it."""
    import struct
    version, tables = sfnt_tables(font)
    mapping = sorted(cmap_format4_map(tables[b"cmap"]).items())
    groups = []
    for c, g in mapping:
        if groups and groups[-1][1] + 1 == c and groups[-1][2] + (c - groups[-1][0]) == g:
            groups[-1][1] = c
        else:
            groups.append([c, c, g])
    sub = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups))
    sub += b"".join(struct.pack(">III", *grp) for grp in groups)
    tables[b"cmap"] = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    tables[b"post"] = struct.pack(">I", 0x30000) + tables[b"post"][4:32]
    return sfnt_build(version, tables)


def cff_table(otf):
    """The bytes of the 'CFF ' table of an OpenType file."""
    import struct
    if len(otf) < 12:
        return b""
    num = struct.unpack(">H", otf[4:6])[0]
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", otf[12 + 16 * i:28 + 16 * i])
        if tag == b"CFF ":
            return otf[off:off + length]
    return b""


def images(out):
    w, h = 16, 8
    rgb = bytes([(x * 16) % 256 if c == 0 else (y * 32) % 256 if c == 1 else 128
                 for y in range(h) for x in range(w) for c in range(3)])
    page_pdf(os.path.join(out, "image-raw.pdf"), "q 200 0 0 100 50 100 cm /Im0 Do Q",
             "<< /XObject << /Im0 10 0 R >> >>",
             extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8" % (w, h), rgb, True)})
    page_pdf(os.path.join(out, "image-inline.pdf"),
             "q 200 0 0 100 50 100 cm BI /W 4 /H 2 /CS /G /BPC 8 ID \x00\x55\xaa\xff\xff\xaa\x55\x00 EI Q")
    page_pdf(os.path.join(out, "form-xobject.pdf"), "q 1 0 0 1 50 50 cm /Fm0 Do Q /Fm0 Do",
             "<< /XObject << /Fm0 10 0 R >> >>",
             extra_objs={10: ("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >>",
                              "0 0 1 rg 10 10 120 60 re f")})
    ppm = b"P6 %d %d 255\n" % (w, h) + rgb
    try:
        jpeg = subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout
        page_pdf(os.path.join(out, "image-dct.pdf"), "q 200 0 0 100 50 100 cm /Im0 Do Q",
                 "<< /XObject << /Im0 10 0 R >> >>",
                 extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /DCTDecode" % (w, h), jpeg)})
    except (OSError, subprocess.CalledProcessError):
        pass
    fax(out)


def fax(out):
    """Fax images: a T.6 grey image (ImageMagick) with BlackIs1 and a T.4 1-D
    stencil (pbmtog3) painted in a colour, both from one text-like bitmap."""
    w, h = 64, 32
    rows = []
    for y in range(h):
        band = (y // 8) % 2
        rows.append([int((x // 4 + y // 2 + band) % 3 == 0 and 4 <= y % 8 <= 6) or int(x == y) for x in range(w)])
    bits = bytearray()
    for r in rows:
        for i in range(0, w, 8):
            bits.append(sum(r[i + j] << (7 - j) for j in range(8)))
    pbm = b"P4\n%d %d\n" % (w, h) + bytes(bits)
    try:
        g4 = subprocess.run(["convert", "pbm:-", "group4:-"], input=pbm, capture_output=True, check=True).stdout
        g3 = subprocess.run(["pbmtog3", "-nofixedwidth"], input=pbm, capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return
    # With BlackIs1 the black runs are the 1 samples: Decode [1 0] shows them black again.
    page_pdf(os.path.join(out, "image-fax.pdf"),
             # Four device pixels a sample at 96 dpi, on whole pixels: the
             # samples' edges are where the references put them.
             "q 192 0 0 96 30 177 cm /Im0 Do Q 0 0.5 1 rg q 192 0 0 96 30 30 cm /Im1 Do Q",
             "<< /XObject << /Im0 10 0 R /Im1 11 0 R >> >>",
             extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1 /Filter /CCITTFaxDecode /Decode [1 0] "
                              "/DecodeParms << /K -1 /Columns %d /BlackIs1 true >>" % (w, h, w), g4),
                         11: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                              "/BitsPerComponent 1 /Filter /CCITTFaxDecode "
                              "/DecodeParms << /K 0 /Columns %d >>" % (w, h, w), g3)})


def jbig2(out):
    """A JBIG2 image: a generic region with typical prediction, from the
    writer of the JBIG2 fixtures."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "images", "data", "jbig2",
                        "make_fixtures.py")
    found = importlib.util.spec_from_file_location("jbig2_writer", path)
    writer = importlib.util.module_from_spec(found)
    found.loader.exec_module(writer)
    w, h = 96, 48
    img = writer.picture(w, h, 7)
    stream = (writer.segment(0, 48, writer.page_info(w, h)) +
              writer.segment(1, 38, writer.generic_data(img, 0, writer.NOMINAL_AT[0], True)))
    page_pdf(os.path.join(out, "image-jbig2.pdf"), "q 192 0 0 96 50 100 cm /Im0 Do Q",
             "<< /XObject << /Im0 10 0 R >> >>",
             extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1 /Filter /JBIG2Decode" % (w, h), stream)})


def annotations(out):
    page_pdf(os.path.join(out, "annotation-ap.pdf"), "0 g 10 10 20 20 re f", "<< >>",
             page_extra="/Annots [10 0 R]",
             extra_objs={10: "<< /Type /Annot /Subtype /Square /Rect [50 50 250 150] /AP << /N 11 0 R >> >>",
                         11: ("/Type /XObject /Subtype /Form /BBox [0 0 200 100]",
                              "1 0 0 RG 4 w 2 2 196 96 re S 0 0 1 rg 50 25 100 50 re f")})


def form_fonts(out):
    """Twins: the references draw no font an appearance stream names without
    holding it, where it belongs to the form's default resources (/DR, ISO
    32000-1 12.7.2). Each twin X.pdf is judged against the references'
    render of X.ref.pdf, the same page with the font in the appearance's
    own resources."""
    twins = os.path.join(out, "twins")
    os.makedirs(twins, exist_ok=True)
    helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    cour = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>"
    widget = ("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (%s) /Rect %s /DA (/Helv 20 Tf 0 g) "
              "/MK << /BG [0.8 0.8 0.8] /CA (%s) >> /AP << /N %d 0 R >> >>")
    caption = "0.8 g 0 0 220 60 re f /Tx BMC q BT 0 g /%s 24 Tf 20 20 Td (%s) Tj ET Q EMC"
    own_fonts = " /Font << /Helv 20 0 R /Cour 21 0 R >>"
    for twin, own in (("appearance-dr-fonts.pdf", ""), ("appearance-dr-fonts.ref.pdf", own_fonts)):
        page_pdf(os.path.join(twins, twin), "", page_extra="/Annots [10 0 R 12 0 R]",
                 catalog_extra="/AcroForm << /Fields [10 0 R 12 0 R] /DR << /Font << /Helv 20 0 R /Cour 21 0 R >> >> "
                               "/DA (/Helv 0 Tf 0 g) >> ",
                 extra_objs={
                     # A push button whose appearance has resources of its own, without the font.
                     10: widget % ("a", "[40 200 260 260]", "Press me", 11),
                     11: ("/Type /XObject /Subtype /Form /BBox [0 0 220 60] /Resources << /ProcSet [/PDF /Text]%s >>"
                          % own, caption % ("Helv", "Press me")),
                     # One whose appearance has no resources at all.
                     12: widget % ("b", "[40 60 260 120]", "Send", 13),
                     13: ("/Type /XObject /Subtype /Form /BBox [0 0 220 60]" +
                          (" /Resources <<%s >>" % own if own else ""), caption % ("Cour", "Send it")),
                     20: helv, 21: cour})


# Fixtures that differ from the references by design: the renderer leaves
# these features out.
EXPECTED = {
    "radial.pdf": "radial shadings are left out",
    "blend-modes.pdf": "blend modes are recorded, not applied",
}


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) == 3 and sys.argv[2] == "twins":
        form_fonts(out)
        return
    for family in (shapes, boxes, patterns, stroke_patterns, transparency, text, images, jbig2, annotations):
        family(out)
    EXPECTED.update(xobject_fixtures.write(out, page_pdf))
    EXPECTED.update(colour_image_fixtures.write(out, page_pdf))
    EXPECTED.update(text_drawing_fixtures.write(out, page_pdf))
    EXPECTED.update(cjk_fixtures.write(out, page_pdf))
    EXPECTED.update(pattern_fixtures.write(out, page_pdf))
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        for name, why in sorted(EXPECTED.items()):
            f.write("%s\t%s\n" % (name, why))


if __name__ == "__main__":
    main()
