"""Render-comparison fixtures of colours, shadings and image samples: operands
outside their range, shading colour spaces and functions, Decode arrays, the
JPEG colour transform, filter and predictor chains, images larger than a
bitmap (colour-keyed and JPEG 2000 ones too) and images drawn smaller than
their pixels; make_fixtures.py calls write().
"""

import os
import shutil
import subprocess
import tempfile
import zlib


def _hex(data):
    return "<" + data.hex().upper() + ">"


def lzw_encode(data, early=True):
    """LZW as PDF's LZWDecode reads it: 9 to 12-bit codes, most significant
    bit first, a clear code first and an end-of-data code last."""
    out, acc, nbits = bytearray(), 0, 0
    width = 9

    def put(code):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    put(256)
    w = b""
    for byte in data:
        c = bytes([byte])
        if w + c in table:
            w += c
            continue
        put(table[w])
        table[w + c] = next_code
        next_code += 1
        # The reader's table is one entry behind the writer's.
        if next_code + (1 if early else 0) > (1 << width) and width < 12:
            width += 1
        if next_code >= 4094:
            put(256)
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
            width = 9
        w = c
    if w:
        put(table[w])
    put(257)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def run_length(data):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, data[i]])
            i += run
        else:
            j = i
            while j < len(data) and j - i < 128 and (j + 1 >= len(data) or data[j + 1] != data[j]):
                j += 1
            j = max(j, i + 1)
            out += bytes([j - i - 1]) + data[i:j]
            i = j
    return bytes(out + b"\x80")


def png_rows(data, row_len, bpp, kinds):
    """PNG-predicted rows, the filter type of row r being kinds[r % len(kinds)]."""
    out = bytearray()
    prev = bytes(row_len)
    for r in range(len(data) // row_len):
        row = data[r * row_len:(r + 1) * row_len]
        kind = kinds[r % len(kinds)]
        enc = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else b if pb <= pc else c
            enc.append((x - p) & 0xFF)
        out += bytes([kind]) + enc
        prev = row
    return bytes(out)


def tiff_rows(data, row_len, colors, bits):
    """TIFF predictor 2: each component minus the one a pixel before it."""
    out = bytearray()
    for r in range(len(data) // row_len):
        row = data[r * row_len:(r + 1) * row_len]
        if bits == 8:
            out += bytes((row[i] - (row[i - colors] if i >= colors else 0)) & 0xFF for i in range(len(row)))
        elif bits == 16:
            vals = [row[2 * i] << 8 | row[2 * i + 1] for i in range(len(row) // 2)]
            for i, v in enumerate(vals):
                d = (v - (vals[i - colors] if i >= colors else 0)) & 0xFFFF
                out += bytes([d >> 8, d & 0xFF])
        else:
            per = 8 // bits
            vals = [(row[i // per] >> (8 - bits * (i % per + 1))) & ((1 << bits) - 1) for i in range(len(row) * per)]
            diffs = [(v - (vals[i - colors] if i >= colors else 0)) & ((1 << bits) - 1) for i, v in enumerate(vals)]
            for i in range(0, len(diffs), per):
                byte = 0
                for j, d in enumerate(diffs[i:i + per]):
                    byte |= d << (8 - bits * (j + 1))
                out.append(byte)
    return bytes(out)


def rgb_ramp(w, h):
    return bytes([(x * 255 // max(w - 1, 1)) if c == 0 else (y * 255 // max(h - 1, 1)) if c == 1 else
                  ((x + y) * 40) % 256 for y in range(h) for x in range(w) for c in range(3)])


def colour_range(out, page_pdf):
    # Operands outside their range are clamped to it (ISO 32000-1 8.6.3).
    page_pdf(os.path.join(out, "colour-range.pdf"),
             "255 0 0 rg 10 10 80 80 re f 0 300 0 rg 110 10 80 80 re f -1 -1 2 rg 210 10 80 80 re f "
             "2 g 10 110 80 80 re f 0 0 0 5 k 110 110 80 80 re f /CS0 cs 7 sc 210 110 80 80 re f "
             "0 0 0 RG 2 G 8 w 20 250 m 280 250 l S 0 0 9 RG 20 280 m 280 280 l S",
             "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
             "/C0 [1 1 1] /C1 [0 0.4 0] /N 1 >>] >> >>")


def shadings(out, page_pdf):
    # Axial shadings in the spaces real files use, with functions whose
    # colours are not linear between their ends.
    def sh(cs, fn):
        return "<< /ShadingType 2 /ColorSpace %s /Coords [20 0 280 0] /Extend [true true] /Function %s >>" % (cs, fn)
    k_ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 0.4] /N 1 >>"
    curve = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 3 >>"
    knee = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.2] /Encode [0 1 0 1] /Functions ["
            "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >> "
            "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>] >>")
    # The references convert CMYK apart (pdftoppm's cyan is (0, 172, 239),
    # mutool's (0, 255, 255)): hues of CMYK shadings are pinned by unit tests;
    # here a light black ramp, which both draw alike.
    rgb_ramp_fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.8 0] /N 1 >>"
    page_pdf(os.path.join(out, "shading-spaces.pdf"),
             "q 0 0 300 60 re W n /Sh0 sh Q q 0 60 300 60 re W n /Sh1 sh Q q 0 120 300 60 re W n /Sh2 sh Q "
             "q 0 180 300 60 re W n /Sh3 sh Q q 0 240 300 60 re W n /Sh4 sh Q",
             "<< /Shading << /Sh0 %s /Sh1 %s /Sh2 %s /Sh3 %s /Sh4 %s >> >>" % (
                 sh("[/ICCBased 10 0 R]", k_ramp), sh("[/ICCBased 11 0 R]", rgb_ramp_fn), sh("/DeviceRGB", curve),
                 sh("/DeviceRGB", knee),
                 sh("/DeviceGray", "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 0.4 >>")),
             extra_objs={10: ("/N 4", ""), 11: ("/N 3", "")})


def image_decode(out, page_pdf):
    # /Decode maps the samples of every space, also of JPEG pictures; the DCT
    # filter's /ColorTransform 0 takes three components as RGB.
    w, h = 8, 4
    rgb = rgb_ramp(w, h)
    gray = bytes((x * 255 // (w - 1)) for y in range(h) for x in range(w))
    idx = bytes((253 + (x + y) % 3) for y in range(h) for x in range(w))
    objs = {
        10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Decode [1 0 1 0 1 0]" % (w, h), rgb, True),
        11: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Decode [0.2 0.7]" % (w, h), gray, True),
        12: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace [/Indexed /DeviceRGB 2 "
             "<FF000000FF000000FF>] /BitsPerComponent 8 /Decode [255 0]" % (w, h), idx, True),
        13: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace [/Separation /Ink /DeviceRGB "
             "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.1 0.3 0.6] /N 1 >>] /BitsPerComponent 8 "
             "/Decode [1 0.2]" % (w, h), gray, True),
    }
    content = ("q 130 0 0 60 10 230 cm /Im0 Do Q q 130 0 0 60 160 230 cm /Im1 Do Q "
               "q 130 0 0 60 10 160 cm /Im2 Do Q q 130 0 0 60 160 160 cm /Im3 Do Q ")
    xo = "/Im0 10 0 R /Im1 11 0 R /Im2 12 0 R /Im3 13 0 R"
    ppm = b"P6 %d %d 255\n" % (w * 4, h * 4) + rgb_ramp(w * 4, h * 4)
    try:
        jpeg = subprocess.run(["cjpeg", "-quality", "95"], input=ppm, capture_output=True, check=True).stdout
        objs[14] = ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Filter /DCTDecode /Decode [1 0 1 0 1 0]" % (w * 4, h * 4), jpeg)
        objs[15] = ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>" % (w * 4, h * 4), jpeg)
        content += "q 130 0 0 60 10 90 cm /Im4 Do Q q 130 0 0 60 160 90 cm /Im5 Do Q"
        xo += " /Im4 14 0 R /Im5 15 0 R"
    except (OSError, subprocess.CalledProcessError):
        pass
    page_pdf(os.path.join(out, "image-decode.pdf"), content, "<< /XObject << %s >> >>" % xo, extra_objs=objs)


def image_filters(out, page_pdf):
    # One image through each filter and predictor chain, in a grid.
    w, h = 12, 6
    rgb = rgb_ramp(w, h)
    gray = bytes(((x * 23 + y * 40) % 256) for y in range(h) for x in range(w))
    gray4 = bytes(((2 * i) % 16) << 4 | ((2 * i + 1) * 5 % 16) for i in range(w // 2 * h))
    rgb16 = b"".join(bytes([v, (v * 7) % 256]) for v in rgb)
    row = w * 3
    chains = [
        ("/Filter /LZWDecode", lzw_encode(rgb), 8, "/DeviceRGB"),
        ("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_encode(rgb, early=False), 8, "/DeviceRGB"),
        ("/Filter /LZWDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns %d >>" % w,
         lzw_encode(tiff_rows(rgb, row, 3, 8)), 8, "/DeviceRGB"),
        ("/Filter /LZWDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns %d >>" % w,
         lzw_encode(png_rows(rgb, row, 3, [0, 1, 2, 3, 4])), 8, "/DeviceRGB"),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns %d >>" % w,
         zlib.compress(png_rows(rgb, row, 3, [2])), 8, "/DeviceRGB"),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 13 /Colors 3 /Columns %d /BitsPerComponent 16 >>" % w,
         zlib.compress(png_rows(rgb16, row * 2, 6, [3, 4])), 16, "/DeviceRGB"),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 1 /Columns %d /BitsPerComponent 4 >>" % w,
         zlib.compress(tiff_rows(gray4, w // 2, 1, 4)), 4, "/DeviceGray"),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 14 /Colors 1 /Columns %d /BitsPerComponent 4 >>" % w,
         zlib.compress(png_rows(gray4, w // 2, 1, [4, 3, 1])), 4, "/DeviceGray"),
        ("/Filter [/ASCIIHexDecode /FlateDecode]", zlib.compress(gray).hex().encode() + b">", 8, "/DeviceGray"),
        ("/Filter [/ASCII85Decode /LZWDecode]", None, 8, "/DeviceGray"),
        ("/Filter [/FlateDecode /RunLengthDecode]", zlib.compress(run_length(gray)), 8, "/DeviceGray"),
        ("/Filter [/LZWDecode /FlateDecode] /DecodeParms [null << /Predictor 11 /Columns %d >>]" % w,
         lzw_encode(zlib.compress(png_rows(gray, w, 1, [1])))[:], 8, "/DeviceGray"),
    ]
    import base64
    a85 = base64.a85encode(lzw_encode(gray)) + b"~>"
    chains[9] = (chains[9][0], a85, 8, "/DeviceGray")
    objs, content, xo = {}, "", ""
    for i, (filt, data, bpc, cs) in enumerate(chains):
        objs[10 + i] = ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d %s"
                        % (w, h, cs, bpc, filt), data)
        x, y = 10 + (i % 3) * 97, 220 - (i // 3) * 70
        content += "q 90 0 0 60 %d %d cm /Im%d Do Q " % (x, y, i)
        xo += "/Im%d %d 0 R " % (i, 10 + i)
    page_pdf(os.path.join(out, "image-filters.pdf"), content, "<< /XObject << %s>> >>" % xo, extra_objs=objs)


def _image(w, h, entries, data):
    """An image XObject of w x h samples, its colour space first in entries, the data compressed."""
    return ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s" % (w, h, entries), data, True)


def image_sizes(out, page_pdf):
    # An image wider than a bitmap holds, drawn across the page, and fine
    # detail drawn smaller than its pixels: both references average it.
    wide_w, wide_h = 40000, 4
    wide = bytes(((x * 256) // wide_w) for y in range(wide_h) for x in range(wide_w))
    n = 900
    stripes = bytes((0 if (x // 2 + y // 2) % 2 else 255) for y in range(n) for x in range(n))
    lines = bytes((0 if x % 3 == 0 else 255) for y in range(n // 3) for x in range(n))
    page_pdf(os.path.join(out, "image-sizes.pdf"),
             "q 280 0 0 60 10 230 cm /Im0 Do Q q 150 0 0 150 10 20 cm /Im1 Do Q q 120 0 0 40 170 100 cm /Im2 Do Q",
             "<< /XObject << /Im0 10 0 R /Im1 11 0 R /Im2 12 0 R >> >>",
             extra_objs={10: _image(wide_w, wide_h, "/DeviceGray /BitsPerComponent 8", wide),
                         11: _image(n, n, "/DeviceGray /BitsPerComponent 8", stripes),
                         12: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                              "/BitsPerComponent 1" % (n, n // 3),
                              _pack_bits(lines, n), True)})


def reduced_images(out, page_pdf):
    # Colour keys (/Mask ranges) of pictures that are reduced: one wider than
    # a bitmap holds, one drawn at a fifth of its pixels. Keyed samples (black)
    # show the red page through; the rest is blue and green.
    wide_w, wide_h = 40000, 4
    wide = bytes(v for y in range(wide_h) for x in range(wide_w)
                 for v in ((0, 0, 0) if (x * 8 // wide_w) % 2 == 0 else (0, 0, 255)))
    n = 600
    blocks = bytes(v for y in range(n) for x in range(n)
                   for v in ((0, 0, 0) if (x // 120 + y // 120) % 2 == 0 else (0, 160, 0)))
    page_pdf(os.path.join(out, "image-reduced-keys.pdf"),
             "1 0 0 rg 0 0 300 300 re f q 280 0 0 60 10 230 cm /Im0 Do Q q 90 0 0 90 10 20 cm /Im1 Do Q",
             "<< /XObject << /Im0 10 0 R /Im1 11 0 R >> >>",
             extra_objs={10: _image(wide_w, wide_h, "/DeviceRGB /BitsPerComponent 8 /Mask [0 0 0 0 0 0]", wide),
                         11: _image(n, n, "/DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10]", blocks)})
    # A JPEG 2000 picture wider than a bitmap holds: decoded at a reduced
    # resolution and drawn, never dropped (made by opj_compress when present).
    if shutil.which("opj_compress"):
        jw, jh = 33000, 24
        with tempfile.TemporaryDirectory() as tmp:
            pgm = os.path.join(tmp, "wide.pgm")
            j2k = os.path.join(tmp, "wide.j2k")
            with open(pgm, "wb") as f:
                f.write(b"P5\n%d %d\n255\n" % (jw, jh))
                for y in range(jh):
                    f.write(bytes(((x * 256) // jw if y < jh // 2 else 255 - (x * 256) // jw) for x in range(jw)))
            subprocess.run(["opj_compress", "-i", pgm, "-o", j2k, "-r", "40", "-n", "4"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            data = open(j2k, "rb").read()
        page_pdf(os.path.join(out, "image-jpx-wide.pdf"),
                 "0.9 0.2 0.2 rg 0 0 300 300 re f q 280 0 0 60 10 100 cm /Im0 Do Q",
                 "<< /XObject << /Im0 10 0 R >> >>",
                 extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8 /Filter /JPXDecode" % (jw, jh), data)})


def scan_on_whole_pixels(out, page_pdf):
    """A 1-bit scan of bars (9 samples of every 45, across and down), 900 x 300
    samples drawn at a third, 300 x 100 pixels at 96 dpi, from the fractional
    device position (14.07, 10.37). Both references stretch it over the whole
    pixels its rectangle touches (14 to 314 across, 10 to 110 down), so that
    its bars drift from their exact places by up to a pixel across it;
    placed at its exact fraction, the far bars landed a pixel off theirs."""
    w, h = 900, 300
    samples = bytes(0 if x % 45 < 9 or y % 45 < 9 else 255 for y in range(h) for x in range(w))
    page_pdf(os.path.join(out, "image-bars-third.pdf"),
             "q 225 0 0 75 %.4f %.4f cm /Im0 Do Q" % (14.07 * 0.75, 260 - 10.37 * 0.75 - 75),
             "<< /XObject << /Im0 10 0 R >> >>", box="[0 0 400 260]",
             extra_objs={10: ("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1" % (w, h), _pack_bits(samples, w), True)})


def indexed_jpx(out, page_pdf):
    """JPEG 2000 pictures of 4-bit palette indices under an Indexed space
    (made by opj_compress from raw samples, so the codestream's precision
    is 4): each sample is an index as it stands, whatever /BitsPerComponent
    says (a JPXDecode image's entry is ignored), not a grey level scaled to
    0..255. Sixteen bands of the sixteen entries, a dark blue beside a light
    one among them; a codestream with /BitsPerComponent 4, the same in a JP2
    file with 8, and one without the entry. Drawn a sample a pixel at 96 dpi,
    where neither reference smooths the bands' edges."""
    if not shutil.which("opj_compress"):
        return
    w, h = 160, 20
    palette = bytes([0, 0, 0, 255, 0, 0, 0, 160, 0, 0, 0, 200, 200, 200, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255,
                     128, 128, 128, 128, 0, 0, 0, 128, 0, 0, 0, 128, 128, 128, 0, 0, 128, 128, 128, 0, 128, 255, 255,
                     255])
    images = {}
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "indices.raw")
        with open(raw, "wb") as f:
            f.write(bytes((x // 10) for y in range(h) for x in range(w)))
        for kind in ("j2k", "jp2"):
            path = os.path.join(tmp, "indices." + kind)
            subprocess.run(["opj_compress", "-i", raw, "-o", path, "-F", "%d,%d,1,4,u" % (w, h), "-n", "2"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            images[kind] = open(path, "rb").read()
    objs = {}
    for i, (kind, bpc) in enumerate((("j2k", "/BitsPerComponent 4 "), ("jp2", "/BitsPerComponent 8 "), ("j2k", ""))):
        objs[10 + i] = ("/Type /XObject /Subtype /Image /Width %d /Height %d %s/ColorSpace [/Indexed /DeviceRGB 15 "
                        "<%s>] /Filter /JPXDecode" % (w, h, bpc, palette.hex()), images[kind])
    page_pdf(os.path.join(out, "image-jpx-indexed-4bit.pdf"),
             " ".join("q 120 0 0 15 15 %d cm /Im%d Do Q" % (75 - 27 * i, i) for i in range(3)),
             "<< /XObject << /Im0 10 0 R /Im1 11 0 R /Im2 12 0 R >> >>", box="[0 0 150 99]", extra_objs=objs)


def _pack_bits(samples, width):
    """Rows of 0/255 samples as 1-bit rows, each padded to a whole byte."""
    out = bytearray()
    for r in range(len(samples) // width):
        row = samples[r * width:(r + 1) * width]
        for i in range(0, width, 8):
            bits = "".join("1" if b == 255 else "0" for b in row[i:i + 8]).ljust(8, "0")
            out.append(int(bits, 2))
    return bytes(out)


def write(out, page_pdf):
    """Writes the fixtures; returns those expected to differ (none)."""
    for family in (colour_range, shadings, image_decode, image_filters, image_sizes, reduced_images,
                   scan_on_whole_pixels):
        family(out, page_pdf)
    indexed_jpx(out, page_pdf)
    return {}
