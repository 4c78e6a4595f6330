"""Render-comparison fixtures of where patterns land: tiling cells under
flipping and moved pattern spaces, and stencil masks painted with a pattern.
The expected pixels are those of pdftoppm and mutool draw."""

import os

EXPECTED = {}

# A cell painted whole, in colours that differ from top to bottom and from
# left to right: a cell moved or flipped by a few points shows as a mismatch.
CELL = ("1 0 0 rg %(x)g %(y)g %(w)g %(h2)g re f 0 0 1 rg %(x)g %(ym)g %(w2)g %(h2)g re f "
        "1 1 0 rg %(xm)g %(ym)g %(w2)g %(h2)g re f")


def cell(x, y, w, h):
    return CELL % {"x": x, "y": y, "w": w, "h2": h / 2.0, "ym": y + h / 2.0, "w2": w / 2.0, "xm": x + w / 2.0}


def tiling(matrix, box, step=None):
    x0, y0, x1, y1 = box
    xs, ys = step or (x1 - x0, y1 - y0)
    return ("/PatternType 1 /PaintType 1 /TilingType 1 /Matrix [%s] /BBox [%g %g %g %g] /XStep %g /YStep %g "
            "/Resources << >>" % (matrix, x0, y0, x1, y1, xs, ys), cell(x0, y0, x1 - x0, y1 - y0))


def tiling_placement(out, page_pdf):
    # The pattern space is that of the content naming the pattern, whatever
    # the matrix at the fill: a y-flipping pattern matrix with a cell away
    # from the origin, filled under a y-flipping cm; a pattern of a form
    # whose /Matrix moves it; and a shrinking, flipping matrix.
    page_pdf(os.path.join(out, "tiling-flip.pdf"),
             "q 1 0 0 -1 0 300 cm /Pattern cs /P0 scn 12 10 276 90 re f Q "
             "/Fm0 Do "
             "/Pattern cs /P1 scn 150 20 138 170 re f",
             "<< /Pattern << /P0 10 0 R /P1 11 0 R >> /XObject << /Fm0 12 0 R >> >>",
             extra_objs={10: tiling("1 0 0 -1 0 300", (0, 18, 72, 57)),
                         11: tiling("0.75 0 0 -0.75 12 291", (5, 5, 65, 45)),
                         12: ("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [1 0 0 1 36 30] "
                              "/Resources << /Pattern << /P2 13 0 R >> >>",
                              "/Pattern cs /P2 scn -24 -9 123 171 re f"),
                         13: tiling("1 0 0 1 0 0", (3, 6, 51, 42))})


# An 8 x 8 checkerboard of 2 x 2 blocks, one bit a sample: a stencil mask.
CHECKER = bytes([0xCC, 0xCC, 0x33, 0x33] * 2)


def stencil_patterns(out, page_pdf):
    # A stencil mask paints with the fill colour, which may be a pattern
    # (ISO 32000-1 8.9.6.2): an axial shading through an image XObject, a
    # tiling pattern through an inline image.
    inline = "BI /W 8 /H 8 /IM true ID ".encode("latin-1") + CHECKER + b" EI"
    content = (b"/Pattern cs /P0 scn q 120 0 0 120 15 165 cm /Im0 Do Q "
               b"/Pattern cs /P1 scn q 120 0 0 120 165 165 cm " + inline + b" Q "
               b"0 0.6 0 rg q 120 0 0 120 15 15 cm /Im0 Do Q")
    page_pdf(os.path.join(out, "stencil-pattern.pdf"), content.decode("latin-1"),
             "<< /Pattern << /P0 10 0 R /P1 11 0 R >> /XObject << /Im0 12 0 R >> >>",
             extra_objs={10: "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                             "/Coords [15 0 135 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                             "/C1 [0 0 1] /N 1 >> /Extend [true true] >> >>",
                         11: tiling("1 0 0 1 0 0", (0, 0, 30, 30)),
                         12: ("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true",
                              CHECKER.decode("latin-1"))})


def axial(coords, extend, matrix="1 0 0 1 0 0", bbox=""):
    return ("<< /PatternType 2 /Matrix [%s] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%s] %s"
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 1] /C1 [0 1 1] /N 1 >> /Extend [%s] >> >>" %
            (matrix, coords, bbox, extend))


def axial_cut(out, page_pdf):
    # An axial shading extended at one end only is cut across its axis at
    # the other: along a slanted axis, under a skewing pattern matrix, and
    # with a /BBox.
    page_pdf(os.path.join(out, "axial-extend-skew.pdf"),
             "/Pattern cs /P0 scn 0 0 300 150 re f /P1 scn 0 150 300 150 re f",
             "<< /Pattern << /P0 10 0 R /P1 11 0 R >> >>",
             extra_objs={10: axial("40 20 120 130", "true false", bbox="/BBox [15 9 285 141] "),
                         11: axial("20 0 120 60", "false true", matrix="1 0.5 0.3 1 0 150")})


def axial_rectangles(out, page_pdf):
    # A shading filling a rectangle along the pixel grid covers each pixel the
    # rectangle touches: the part pixel at the end of a page whose size is no
    # whole number of pixels, and the edges of a rectangle between pixels.
    page_pdf(os.path.join(out, "axial-part-pixel.pdf"),
             "/Pattern cs /P0 scn 0 0 1000 1000 re f /P1 scn 100.2 10.2 500.3 50.3 re f",
             "<< /Pattern << /P0 10 0 R /P1 11 0 R >> >>", box="[0 0 1000 100]",
             extra_objs={10: axial("0 0 1000 0", "false false"),
                         11: axial("0 0 0 100", "true true")})


def write(out, page_pdf):
    for family in (tiling_placement, stencil_patterns, axial_cut, axial_rectangles):
        family(out, page_pdf)
    return EXPECTED
