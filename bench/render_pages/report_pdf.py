#!/usr/bin/env python3
# Writes a report of PAGES Letter pages (default 65), as an office program
# would: headings and justified body text in embedded TrueType fonts, ruled
# tables of figures, vector charts (bars, lines of a few hundred points) and
# a photograph on most pages, each page's picture its own JPEG (by cjpeg when
# it is installed, else Flate-compressed samples). The same file every time.
# For the page-turn latency benchmark and render_pages.
#   report_pdf.py OUT.pdf [PAGES]
import math, os, random, shutil, struct, subprocess, sys, tempfile, zlib
from pdf_objects import write_pdf

out = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 65
rng = random.Random(26)

# ---- fonts: Liberation Serif and Sans Bold embedded when installed, else the
# standard Times-Roman and Helvetica-Bold with their usual average widths.
FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"]


def find_font(name):
    for d in FONT_DIRS:
        p = os.path.join(d, name)
        if os.path.isfile(p):
            return p
    return None


def ttf_tables(data):
    n = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(n):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = data[off:off + length]
    return tables


def ttf_widths(data):
    # Advance widths of the characters 32..126 in thousandths of the em,
    # through the (3, 1) format 4 cmap.
    t = ttf_tables(data)
    upem = struct.unpack(">H", t["head"][18:20])[0]
    nmetrics = struct.unpack(">H", t["hhea"][34:36])[0]
    hmtx = t["hmtx"]
    cmap = t["cmap"]
    sub = None
    for i in range(struct.unpack(">H", cmap[2:4])[0]):
        pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if pid == 3 and eid == 1:
            sub = cmap[off:]
    segs = struct.unpack(">H", sub[6:8])[0] // 2
    ends = struct.unpack(">%dH" % segs, sub[14:14 + 2 * segs])
    p = 16 + 2 * segs
    starts = struct.unpack(">%dH" % segs, sub[p:p + 2 * segs])
    deltas = struct.unpack(">%dh" % segs, sub[p + 2 * segs:p + 4 * segs])
    roff_at = p + 4 * segs
    roffs = struct.unpack(">%dH" % segs, sub[roff_at:roff_at + 2 * segs])

    def glyph(c):
        for s in range(segs):
            if starts[s] <= c <= ends[s]:
                if roffs[s] == 0:
                    return (c + deltas[s]) & 0xFFFF
                at = roff_at + 2 * s + roffs[s] + 2 * (c - starts[s])
                g = struct.unpack(">H", sub[at:at + 2])[0]
                return (g + deltas[s]) & 0xFFFF if g else 0
        return 0

    widths = []
    for c in range(32, 127):
        g = min(glyph(c), nmetrics - 1)
        widths.append(round(struct.unpack(">H", hmtx[4 * g:4 * g + 2])[0] * 1000 / upem))
    return widths


objs = [None, None]  # catalog and page tree, filled in at the end


def add(obj):
    objs.append(obj)
    return len(objs)


def stream(dict_text, data):
    return b"<< " + dict_text + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def font(file_name, base, standard, average):
    path = find_font(file_name)
    if not path:
        return add(b"<< /Type /Font /Subtype /Type1 /BaseFont /" + standard + b" /Encoding /WinAnsiEncoding >>"), \
            [average] * 95
    data = open(path, "rb").read()
    widths = ttf_widths(data)
    program = add(stream(b"/Length1 %d /Filter /FlateDecode" % len(data), zlib.compress(data, 6)))
    descriptor = add(b"<< /Type /FontDescriptor /FontName /" + base + b" /Flags 32 /FontBBox [-600 -300 2000 1000] "
                     b"/ItalicAngle 0 /Ascent 890 /Descent -216 /CapHeight 650 /StemV 80 /FontFile2 %d 0 R >>" % program)
    return add(b"<< /Type /Font /Subtype /TrueType /BaseFont /" + base + b" /FirstChar 32 /LastChar 126 /Widths ["
               + " ".join(map(str, widths)).encode() + b"] /FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>"
               % descriptor), widths


body_font, body_w = font("LiberationSerif-Regular.ttf", b"LiberationSerif", b"Times-Roman", 460)
head_font, head_w = font("LiberationSans-Bold.ttf", b"LiberationSans-Bold", b"Helvetica-Bold", 580)


def text_width(s, widths, size):
    return sum(widths[ord(c) - 32] if 32 <= ord(c) <= 126 else 500 for c in s) * size / 1000


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


WORDS = ("the of and to in a is that for on with as by this are be at from or it an which was results growth "
         "quarterly revenue region market customers service analysis increase decrease forecast budget costs "
         "operating margin compared previous period figures table shows chart overall performance year sales "
         "department project delivery schedule risk quality improvement measures staff training investment "
         "capacity demand supply network systems data review summary recommendation strategy").split()


def sentence():
    n = rng.randint(8, 22)
    w = [rng.choice(WORDS) for _ in range(n)]
    if rng.random() < 0.3:
        w.insert(rng.randint(1, n - 1), "%d.%d%%" % (rng.randint(1, 40), rng.randint(0, 9)))
    return " ".join(w).capitalize() + "."


def paragraph(x, y, width, size, lines_max):
    # Justified lines (word spacing by Tw) of a paragraph; the y after it.
    words = " ".join(sentence() for _ in range(rng.randint(3, 7))).split()
    ops, line = [], []
    lead = size * 1.25
    count = 0

    def flush(last):
        nonlocal y, count
        s = " ".join(line)
        gaps = len(line) - 1
        tw = 0 if last or gaps == 0 else (width - text_width(s, body_w, size)) / gaps
        ops.append("BT /F1 %g Tf %.3f Tw %.2f %.2f Td (%s) Tj ET" % (size, tw, x, y, esc(s)))
        y -= lead
        count += 1

    for word in words:
        if line and text_width(" ".join(line + [word]), body_w, size) > width:
            flush(False)
            line = []
            if count >= lines_max:
                return ops, y
        line.append(word)
    if line:
        flush(True)
    return ops, y - size * 0.6


def heading(x, y, s, size):
    return ["BT /F2 %g Tf 0 Tw %.2f %.2f Td (%s) Tj ET" % (size, x, y, esc(s))], y - size * 1.8


def table(x, y, cols, rows):
    # A ruled table of figures with a shaded header row.
    widths = [150] + [(462 - 150) / (cols - 1)] * (cols - 1)
    rh = 15
    ops = ["q 0.85 0.88 0.95 rg %.2f %.2f %.2f %d re f Q" % (x, y - rh, sum(widths), rh)]
    top = y
    for r in range(rows + 1):
        cx = x
        for c in range(cols):
            if r == 0:
                s = "Item" if c == 0 else "Q%d %d" % ((c - 1) % 4 + 1, 2020 + (c - 1) // 4)
                f = "/F2 8.5 Tf"
            else:
                s = "%s %d" % (rng.choice(WORDS).capitalize(), r) if c == 0 else "{:,.1f}".format(
                    rng.uniform(-500, 25000))
                f = "/F1 8.5 Tf"
            tx = cx + 4 if c == 0 else cx + widths[c] - 4 - text_width(s, body_w, 8.5)
            ops.append("BT %s 0 Tw %.2f %.2f Td (%s) Tj ET" % (f, tx, y - rh + 4, esc(s)))
            cx += widths[c]
        y -= rh
    ops.append("q 0.5 w 0.3 G")
    for r in range(rows + 2):
        ops.append("%.2f %.2f m %.2f %.2f l" % (x, top - r * rh, x + sum(widths), top - r * rh))
    cx = x
    for c in range(cols + 1):
        ops.append("%.2f %.2f m %.2f %.2f l" % (cx, top, cx, y))
        cx += widths[c] if c < cols else 0
    ops.append("S Q")
    return ops, y - 18


def bar_chart(x, y, w, h):
    ops = ["q 0.6 w 0 G %.2f %.2f m %.2f %.2f l %.2f %.2f l S" % (x, y, x, y - h, x + w, y - h)]
    n = rng.randint(8, 16)
    bw = w / n
    for i in range(n):
        v = rng.uniform(0.15, 1.0) * (h - 10)
        r, g, b = [0.2, 0.4, 0.7] if i % 2 else [0.9, 0.5, 0.1]
        ops.append("%.2f %.2f %.2f rg %.2f %.2f %.2f %.2f re f" % (r, g, b, x + i * bw + 3, y - h, bw - 6, v))
    for i in range(5):
        ops.append("0.8 G 0.3 w %.2f %.2f m %.2f %.2f l S" % (x, y - h + i * h / 5, x + w, y - h + i * h / 5))
    ops.append("Q")
    return ops


def line_chart(x, y, w, h):
    ops = ["q 0.6 w 0 G %.2f %.2f m %.2f %.2f l %.2f %.2f l S" % (x, y, x, y - h, x + w, y - h)]
    for k, (r, g, b) in enumerate(((0.8, 0.1, 0.1), (0.1, 0.5, 0.2), (0.2, 0.2, 0.8))):
        v = rng.uniform(0.3, 0.7)
        pts = []
        for i in range(240):
            v = min(0.98, max(0.02, v + rng.uniform(-0.04, 0.04)))
            pts.append((x + w * i / 239, y - h + v * h))
        ops.append("%.2f %.2f %.2f RG 1.1 w 1 j %.2f %.2f m " % (r, g, b, pts[0][0], pts[0][1]) +
                   " ".join("%.2f %.2f l" % p for p in pts[1:]) + " S")
    ops.append("Q")
    return ops


def photo(n):
    # A photograph-like picture: sky and ground gradients, hills, a sun and
    # sensor noise, worked out at half the resolution and doubled; as JPEG
    # when cjpeg is there.
    w, h = 720, 480
    hw_, hh_ = w // 2, h // 2
    hue = n * 0.37
    hills = [(rng.uniform(0, hw_), rng.uniform(hh_ * 0.35, hh_ * 0.6), rng.uniform(40, 130)) for _ in range(4)]
    sun = (rng.uniform(0.1, 0.9) * hw_, rng.uniform(0.08, 0.3) * hh_, rng.uniform(10, 22))
    noise = [rng.randint(-9, 9) for _ in range(4096)]
    horizon = [min(hc - ((xx - hx) / hw) ** 2 * 20 for hx, hc, hw in hills) for xx in range(hw_)]
    rows = []
    for yy in range(hh_):
        row = bytearray(6 * hw_)
        t = yy / hh_
        sky = (int(90 + 80 * t + 30 * math.sin(hue)), int(140 + 60 * t), int(230 - 40 * t))
        for xx in range(hw_):
            k = noise[(xx * 7 + yy * 13) & 4095]
            if yy < horizon[xx]:
                c = (255, 240, 200) if math.hypot(xx - sun[0], yy - sun[1]) < sun[2] else sky
            else:
                g = (yy - horizon[xx]) / hh_
                c = (int(60 + 90 * g + 20 * math.sin(hue + xx / 25)), int(110 + 50 * math.sin(xx / 18 + hue) * g + 40),
                     int(40 + 30 * g))
            px = bytes(max(0, min(255, v + k)) for v in c)
            row[6 * xx:6 * xx + 6] = px + px
        rows.append(bytes(row) * 2)
    raw = b"".join(rows)
    if shutil.which("cjpeg"):
        with tempfile.TemporaryDirectory() as tmp:
            ppm = os.path.join(tmp, "p.ppm")
            with open(ppm, "wb") as f:
                f.write(b"P6 %d %d 255\n" % (w, h) + raw)
            jpg = subprocess.run(["cjpeg", "-quality", "85", ppm], check=True, capture_output=True).stdout
        return add(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
                          b"/ColorSpace /DeviceRGB /Filter /DCTDecode" % (w, h), jpg)), w, h
    return add(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
                      b"/ColorSpace /DeviceRGB /Filter /FlateDecode" % (w, h), zlib.compress(raw, 6))), w, h


page_ids = []
for p in range(1, pages + 1):
    ops, xobjects = [], b""
    y = 740
    if p == 1:
        o, y = heading(72, 700, "Annual Operations Report", 26)
        ops += o
        o, y = paragraph(72, y - 10, 468, 12, 12)
        ops += o
    o, y = heading(72, y, "%d. %s %s" % (p, rng.choice(WORDS).capitalize(), rng.choice(WORDS)), 15)
    ops += o
    for _ in range(2):
        o, y = paragraph(72, y, 468, 10.5, 9)
        ops += o
    kind = p % 4
    if kind in (1, 2) and y > 330:  # a photograph with its caption
        img, w, h = photo(p)
        dw = 468 if kind == 1 else 300
        dh = dw * h / w
        xobjects = b"/XObject << /Im%d %d 0 R >>" % (p, img)
        ops.append("q %.2f 0 0 %.2f %.2f %.2f cm /Im%d Do Q" % (dw, dh, 72, y - dh, p))
        y -= dh + 14
        ops.append("BT /F2 8.5 Tf 0 Tw 72 %.2f Td (Figure %d. Site photograph) Tj ET" % (y, p))
        y -= 18
    if kind == 0 and y > 260:
        o, y = table(72, y, 7, 12)
        ops += o
    if kind in (2, 3) and y > 220:
        ops += (bar_chart if p % 2 else line_chart)(90, y - 5, 430, 150)
        y -= 175
    while y > 120:
        o, y = paragraph(72, y, 468, 10.5, int((y - 100) / 13))
        ops += o
    ops.append("BT /F1 9 Tf 0 Tw 295 40 Td (%d) Tj ET" % p)
    ops.append("q 0.5 w 0.6 G 72 56 m 540 56 l S Q")
    content = add(stream(b"/Filter /FlateDecode", zlib.compress("\n".join(ops).encode("latin-1"), 6)))
    page_ids.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources << "
                        b"/Font << /F1 %d 0 R /F2 %d 0 R >> " % (content, body_font, head_font) + xobjects + b" >> >>"))

objs[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
objs[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % i for i in page_ids) + b"] /Count %d >>" % pages
write_pdf(out, objs)
