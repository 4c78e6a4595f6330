"""Render-comparison fixtures of XObjects, images, inline images, optional
content and annotations; make_fixtures.py calls write().
"""

import os
import zlib


def _hex(data):
    return "<" + data.hex().upper() + ">"


def forms(out, page_pdf):
    # Nested forms, each under its matrix and clipped to its box; the outer one
    # is a transparency group, drawn straight.
    page_pdf(os.path.join(out, "form-nested.pdf"),
             "q 1 0 0 1 20 20 cm /F1 Do Q q 0.866 0.5 -0.5 0.866 200 30 cm /F2 Do Q "
             "0.5 g 250 250 30 30 re f",
             "<< /XObject << /F1 10 0 R /F2 11 0 R >> >>",
             extra_objs={
                 10: ("/Type /XObject /Subtype /Form /Matrix [1 0 0 1 10 10] /BBox [0 0 120 120] "
                      "/Group << /S /Transparency >> /Resources << /XObject << /F2 11 0 R >> >>",
                      "0 0 1 rg -50 -50 300 300 re f q 0.5 0 0 0.5 60 60 cm /F2 Do Q"),
                 11: ("/Type /XObject /Subtype /Form /Matrix [2 0 0 1 0 0] /BBox [0 0 40 60] /Resources << >>",
                      "1 0 0 rg 0 0 100 100 re f 0 1 0 rg 10 10 20 20 re f"),
             })
    # A form without resources of its own draws with its caller's; state set
    # before the Do reaches the form, and the form's changes stay inside it.
    page_pdf(os.path.join(out, "form-state.pdf"),
             "0 0.5 0 rg 6 w 0 0 1 RG /F1 Do 40 190 m 260 210 l S 40 240 220 30 re f",
             "<< /XObject << /F1 10 0 R /F2 11 0 R >> >>",
             extra_objs={
                 10: ("/Type /XObject /Subtype /Form /BBox [0 0 300 180]",
                      "30 30 100 100 re f 30 140 m 130 160 l S 1 0 0 rg 2 w /F2 Do"),
                 11: ("/Type /XObject /Subtype /Form /BBox [0 0 300 180]",
                      "160 30 100 100 re f 160 140 m 260 160 l S"),
             })


def images(out, page_pdf):
    gray = bytes([0, 64, 128, 255, 255, 128, 64, 0, 32, 96, 160, 224, 224, 160, 96, 32])
    cmyk = bytes([255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255,
                  0, 0, 0, 0, 128, 128, 0, 0, 0, 128, 128, 0, 64, 64, 64, 64])
    # Indexed, 4 bits: eight palette entries in one row.
    idx = bytes([0x01, 0x23, 0x45, 0x67])
    palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255, 255, 255])
    rgb16 = b"".join(v.to_bytes(2, "big") for v in (65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 32768, 32768, 32768))
    checker = bytes([0xAA, 0x55] * 4)
    tint = bytes([0, 85, 170, 255])
    lab = bytes([128, 200, 128, 200, 128, 40])
    img = "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d"

    def grid(name, objs):
        # Whole pixels at 96 dpi (multiples of 3 points), so that no sample
        # edge falls inside a pixel.
        content = " ".join("q 72 0 0 72 %d %d cm /Im%d Do Q" % (12 + 96 * (i % 3), 24 + 96 * (i // 3), i)
                           for i in range(len(objs)))
        res = "<< /XObject << %s >> >>" % " ".join("/Im%d %d 0 R" % (i, 10 + i) for i in range(len(objs)))
        page_pdf(os.path.join(out, name), content, res, box="[0 0 300 300]",
                 extra_objs={10 + i: o for i, o in enumerate(objs)})

    grid("image-spaces.pdf", [
        (img % (4, 4, "/DeviceGray", 8), gray, True),
        (img % (8, 1, "[/Indexed /DeviceRGB 7 " + _hex(palette) + "]", 4), idx, True),
        (img % (2, 2, "/DeviceRGB", 16), rgb16, True),
        (img % (8, 8, "/DeviceGray", 1) + " /Decode [1 0]", checker, True),
        (img % (4, 1, "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                      "/C0 [1 1 1] /C1 [0.2 0.1 0.6] /N 1 >>]", 8), tint, True),
    ])
    # Colour conversions the references make each their own way.
    grid("image-cmyk-lab.pdf", [
        (img % (4, 2, "/DeviceCMYK", 8), cmyk, True),
        (img % (2, 1, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]", 8), lab, True),
    ])
    # Masks: a stencil drawn in two fill colours, an explicit mask, a soft
    # mask and a colour key, over a patterned background so transparency shows.
    ring = bytes([0x3C, 0x7E, 0xE7, 0xC3, 0xC3, 0xE7, 0x7E, 0x3C])
    ramp = bytes(range(0, 256, 32)) * 8
    rgb = bytes([255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0] * 4)
    back = "0.8 g 0 0 300 300 re f 0.5 g " + " ".join("%d 0 10 300 re" % x for x in range(0, 300, 20)) + " f "
    page_pdf(os.path.join(out, "image-masks.pdf"),
             back + "1 0 0 rg q 100 0 0 100 20 180 cm /St Do Q 0 0 1 rg q 100 0 0 100 160 180 cm /St Do Q "
             "q 100 0 0 100 20 40 cm /Ex Do Q q 60 0 0 60 160 100 cm /Sm Do Q q 60 0 0 60 160 20 cm /Ck Do Q",
             "<< /XObject << /St 10 0 R /Ex 11 0 R /Sm 13 0 R /Ck 15 0 R >> >>",
             extra_objs={
                 10: ("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
                      ring, True),
                 11: (img % (8, 8, "/DeviceGray", 8) + " /Mask 12 0 R", bytes(range(0, 256, 4)), True),
                 12: ("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
                      ring, True),
                 13: (img % (8, 8, "/DeviceRGB", 8) + " /SMask 14 0 R", bytes([0, 128, 255]) * 64, True),
                 14: (img % (8, 8, "/DeviceGray", 8), ramp, True),
                 15: (img % (4, 4, "/DeviceRGB", 8) + " /Mask [0 10 0 10 0 10]", rgb, True),
             })


def inline_images(out, page_pdf):
    flate = zlib.compress(bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
    content = (b"q 80 0 0 80 10 200 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FFFFFF00> EI Q "
               b"q 80 0 0 80 110 200 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /Fl ID " + flate + b" EI Q "
               b"0 0.6 0 rg q 80 0 0 80 210 200 cm BI /W 8 /H 8 /IM true ID \x3c\x7e\xe7\xc3\xc3\xe7\x7e\x3c EI Q "
               b"q 80 0 0 40 10 100 cm BI /W 4 /H 1 /CS [/I /RGB 3 <FF0000 00FF00 0000FF 000000>] /BPC 8 "
               b"ID \x00\x01\x02\x03 EI Q "
               b"q 80 0 0 40 110 100 cm BI /W 4 /H 1 /CS /Spot /BPC 8 ID \x00\x55\xaa\xff EI Q "
               b"q 80 0 0 40 210 100 cm BI /W 4 /H 2 /CS /G /BPC 8 ID \x00\x45\x49\xff\xff\x49\x45\x00 EI Q "
               b"0 0 0 rg 10 10 280 20 re f")
    page_pdf(os.path.join(out, "image-inline-kinds.pdf"), content,
             "<< /ColorSpace << /Spot [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
             "/C0 [1 1 1] /C1 [0.6 0.2 0] /N 1 >>] >> >>")


def optional_content(out, page_pdf):
    ocprops = "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /Order [10 0 R 11 0 R] >> >>"
    objs = {
        10: "<< /Type /OCG /Name (One) >>",
        11: "<< /Type /OCG /Name (Two) >>",
        12: "<< /Type /OCMD /OCGs [10 0 R] /P /AllOff >>",
        13: "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOn >>",
        14: "<< /Type /OCMD /OCGs [11 0 R] /P /AnyOff >>",
        15: ("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /OC 12 0 R", "0.5 0 0.5 rg 220 120 60 60 re f"),
        16: ("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /OC 11 0 R", "0 0.5 0.5 rg 220 220 60 60 re f"),
    }
    page_pdf(os.path.join(out, "oc-content.pdf"),
             "/OC /One BDC 1 0 0 rg 20 20 80 80 re f EMC "
             "/OC /AllOffOne BDC 0 0 1 rg 120 20 80 80 re f EMC "
             "/OC /AnyOn BDC 0 1 0 rg 220 20 60 80 re f EMC "
             "/OC /AllOffOne BDC /OC /Two BDC 0 0 0 rg 20 120 80 80 re f EMC EMC "
             "/OC /AnyOffTwo BDC 0.9 0.6 0 rg 120 120 80 80 re f EMC "
             "/Hidden Do /Shown Do "
             "/Span BMC 0.3 g 20 220 80 60 re f EMC",
             "<< /Properties << /One 10 0 R /Two 11 0 R /AllOffOne 12 0 R /AnyOn 13 0 R /AnyOffTwo 14 0 R >> "
             "/XObject << /Hidden 15 0 R /Shown 16 0 R >> >>",
             extra_objs=objs, catalog_extra=ocprops)
    # A group that the document's default configuration turns off is hidden
    # when viewing (ISO 32000-1 8.11.4.3).
    page_pdf(os.path.join(out, "oc-default-off.pdf"),
             "0 0 1 rg 20 20 100 100 re f /OC /Two BDC 1 0 0 rg 150 150 100 100 re f EMC",
             "<< /Properties << /Two 11 0 R >> >>",
             extra_objs=objs,
             catalog_extra="/OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [11 0 R] >> >>")


def annotations(out, page_pdf):
    ap = "/Type /XObject /Subtype /Form /BBox [%s]%s"
    page_pdf(os.path.join(out, "annotation-fit.pdf"), "0.9 g 0 0 300 300 re f",
             page_extra="/Annots [10 0 R 12 0 R 14 0 R 15 0 R 16 0 R]",
             extra_objs={
                 # A box away from the origin, turned a quarter, fitted onto the rectangle.
                 10: "<< /Type /Annot /Subtype /Square /Rect [20 20 120 220] /AP << /N 11 0 R >> >>",
                 11: (ap % ("10 10 110 60", " /Matrix [0 1 -1 0 0 0]"),
                      "1 0 0 rg 10 10 100 50 re f 0 0 1 rg 10 10 30 20 re f"),
                 # Appearance states: /AS picks one.
                 12: "<< /Type /Annot /Subtype /Square /Rect [150 20 190 60] /AS /On "
                     "/AP << /N << /On 13 0 R /Off 11 0 R >> >> >>",
                 13: (ap % ("0 0 20 20", ""), "0 0.6 0 rg 2 2 16 16 re f"),
                 # Hidden, and shown on screen though meant for print.
                 14: "<< /Type /Annot /Subtype /Square /Rect [150 100 250 150] /F 2 /AP << /N 11 0 R >> >>",
                 15: "<< /Type /Annot /Subtype /Square /Rect [150 180 250 230] /F 4 /AP << /N 13 0 R >> >>",
                 # Not for viewing.
                 16: "<< /Type /Annot /Subtype /Square /Rect [150 240 250 290] /F 32 /AP << /N 11 0 R >> >>",
             })
    # Stamps without an appearance get the built-in art, links without one a border.
    page_pdf(os.path.join(out, "annotation-stamps.pdf"), "",
             page_extra="/Annots [10 0 R 11 0 R 12 0 R 13 0 R]",
             extra_objs={
                 10: "<< /Type /Annot /Subtype /Stamp /Rect [20 20 140 52] >>",
                 11: "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [20 80 140 112] >>",
                 12: "<< /Type /Annot /Subtype /Stamp /Name /NotForPublicRelease /Rect [150 80 270 112] >>",
                 13: "<< /Type /Annot /Subtype /Link /Rect [20 200 200 260] /Border [0 0 2] /C [0 0 1] >>",
             })


EXPECTED = {
    "annotation-stamps.pdf": "the built-in stamp art is our own",
}


def write(out, page_pdf):
    for family in (forms, images, inline_images, optional_content, annotations):
        family(out, page_pdf)
    return EXPECTED
