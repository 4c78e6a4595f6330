#!/usr/bin/env python3
"""Writes the JBIG2 fixtures: embedded streams (.jb2) made by an encoder
written here from ITU-T T.88 (the MQ coder of Annex E, the generic and
refinement templates of 6.2 and 6.3, segment headers of 7.2), and beside each
the page jbig2dec decodes from it (.pbm), checked here against the picture
that was encoded. Run from this folder; needs jbig2dec, and netpbm's
pnmtotiff for the MMR code."""
import os, random, struct, subprocess, sys

# T.88 Table E.1: Qe, NMPS, NLPS, SWITCH.
QE = [
    (0x5601, 1, 1, 1), (0x3401, 2, 6, 0), (0x1801, 3, 9, 0), (0x0AC1, 4, 12, 0), (0x0521, 5, 29, 0),
    (0x0221, 38, 33, 0), (0x5601, 7, 6, 1), (0x5401, 8, 14, 0), (0x4801, 9, 14, 0), (0x3801, 10, 14, 0),
    (0x3001, 11, 17, 0), (0x2401, 12, 18, 0), (0x1C01, 13, 20, 0), (0x1601, 29, 21, 0), (0x5601, 15, 14, 1),
    (0x5401, 16, 14, 0), (0x5101, 17, 15, 0), (0x4801, 18, 16, 0), (0x3801, 19, 17, 0), (0x3401, 20, 18, 0),
    (0x3001, 21, 19, 0), (0x2801, 22, 19, 0), (0x2401, 23, 20, 0), (0x2201, 24, 21, 0), (0x1C01, 25, 22, 0),
    (0x1801, 26, 23, 0), (0x1601, 27, 24, 0), (0x1401, 28, 25, 0), (0x1201, 29, 26, 0), (0x1101, 30, 27, 0),
    (0x0AC1, 31, 28, 0), (0x09C1, 32, 29, 0), (0x08A1, 33, 30, 0), (0x0521, 34, 31, 0), (0x0441, 35, 32, 0),
    (0x02A1, 36, 33, 0), (0x0221, 37, 34, 0), (0x0141, 38, 35, 0), (0x0111, 39, 36, 0), (0x0085, 40, 37, 0),
    (0x0049, 41, 38, 0), (0x0025, 42, 39, 0), (0x0015, 43, 40, 0), (0x0009, 44, 41, 0), (0x0005, 45, 42, 0),
    (0x0001, 45, 43, 0), (0x5601, 46, 46, 0)]


class MQEncoder:
    """T.88 E.2: INITENC, CODE0/CODE1, RENORME, BYTEOUT, FLUSH."""

    def __init__(self):
        self.a, self.c, self.ct, self.b = 0x8000, 0, 12, None
        self.out = bytearray()
        self.ctx = {}

    def encode(self, stats, cx, d):
        key = (stats, cx)
        i, mps = self.ctx.get(key, (0, 0))
        qe, nmps, nlps, switch = QE[i]
        if d == mps:
            self.a -= qe
            if self.a & 0x8000 == 0:
                if self.a < qe:
                    self.a = qe
                else:
                    self.c += qe
                self.ctx[key] = (nmps, mps)
                self.renorm()
            else:
                self.c += qe
        else:
            self.a -= qe
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            self.ctx[key] = (nlps, 1 - mps if switch else mps)
            self.renorm()

    def renorm(self):
        while True:
            self.a = (self.a << 1) & 0xFFFF
            self.c = (self.c << 1) & 0xFFFFFFFF
            self.ct -= 1
            if self.ct == 0:
                self.byteout()
            if self.a & 0x8000:
                break

    def emit(self):
        if self.b is not None:
            self.out.append(self.b & 0xFF)  # B is one byte: a carry went into the byte before

    def byteout(self):
        if self.b == 0xFF:
            self.emit()
            self.b = self.c >> 20
            self.c &= 0xFFFFF
            self.ct = 7
        elif self.c < 0x8000000:
            self.emit()
            self.b = self.c >> 19
            self.c &= 0x7FFFF
            self.ct = 8
        else:
            self.b = (self.b if self.b is not None else 0) + 1
            if self.b == 0xFF:
                self.c &= 0x7FFFFFF
                self.emit()
                self.b = self.c >> 20
                self.c &= 0xFFFFF
                self.ct = 7
            else:
                self.emit()
                self.b = self.c >> 19
                self.c &= 0x7FFFF
                self.ct = 8

    def flush(self):
        temp = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= temp:
            self.c -= 0x8000
        self.c <<= self.ct
        self.byteout()
        self.c <<= self.ct
        self.byteout()
        self.emit()
        if self.out and self.out[-1] != 0xFF:
            self.out.append(0xFF)
        self.out.append(0xAC)
        return bytes(self.out)


def px(img, x, y):
    h, w = len(img), len(img[0]) if img else 0
    return img[y][x] if 0 <= y < h and 0 <= x < w else 0


# Context pixels most significant first, as (dx, dy); 'A1'.. name adaptive pixels.
GENERIC = {
    0: [(-1, -2), (0, -2), (1, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (2, -1), (-4, 0), (-3, 0), (-2, 0), (-1, 0),
        'A1', 'A2', 'A3', 'A4'],
    1: [(-1, -2), (0, -2), (1, -2), (2, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (2, -1), (-3, 0), (-2, 0), (-1, 0),
        'A1'],
    2: [(-1, -2), (0, -2), (1, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (-2, 0), (-1, 0), 'A1'],
    3: [(-3, -1), (-2, -1), (-1, -1), (0, -1), (1, -1), (-4, 0), (-3, 0), (-2, 0), (-1, 0), 'A1'],
}
NOMINAL_AT = {0: [(3, -1), (-3, -1), (2, -2), (-2, -2)], 1: [(3, -1)], 2: [(2, -1)], 3: [(2, -1)]}


def pattern_context(layout, ones):
    """The context number of a pixel pattern: the pixels at Ones black."""
    n = 0
    for p in layout:
        n = (n << 1) | (1 if p in ones else 0)
    return n


# T.88's pseudo-pixel patterns of typical prediction (Figures 8 to 11 for
# generic regions, 14 and 15 for refinement), as the black pixels.
TPGDON_ONES = {
    0: [(1, -2), (-2, -1), (-1, -1), (2, -1), (-3, 0), (-1, 0), 'A3', 'A4'],
    1: [(1, -2), (2, -2), (-2, -1), (-1, -1), (2, -1), (-3, 0), (-1, 0)],
    2: [(1, -2), (-2, -1), (-1, -1), (-1, 0), 'A1'],
    3: [(-2, -1), (-1, -1), (-3, 0), (-1, 0), 'A1'],
}


def encode_generic(img, template, at, tpgdon):
    enc = MQEncoder()
    encode_generic_into(enc, img, template, at, tpgdon)
    return enc.flush()


def encode_generic_into(enc, img, template, at, tpgdon, skip=None):
    """The generic region coding of img on an encoder that may hold more;
    pixels set in Skip are not coded (and are 0 in img)."""
    h, w = len(img), len(img[0])
    layout = GENERIC[template]
    tp = pattern_context(layout, TPGDON_ONES[template])
    ltp = 0
    for y in range(h):
        if tpgdon:
            typical = img[y] == (img[y - 1] if y > 0 else [0] * w)
            enc.encode('g', tp, int(typical) ^ ltp)
            ltp = int(typical)
            if typical:
                continue
        for x in range(w):
            if skip and skip[y][x]:
                continue
            cx = 0
            for p in layout:
                if isinstance(p, str):
                    dx, dy = at[int(p[1]) - 1]
                else:
                    dx, dy = p
                cx = (cx << 1) | px(img, x + dx, y + dy)
            enc.encode('g', cx, img[y][x])


# Refinement: ('b', dx, dy) the region, ('f', dx, dy) the reference.
REFINE = {
    0: [('b', 0, -1), ('b', 1, -1), ('b', -1, 0), ('f', 0, -1), ('f', 1, -1), ('f', -1, 0), ('f', 0, 0), ('f', 1, 0),
        ('f', -1, 1), ('f', 0, 1), ('f', 1, 1), 'A1', 'A2'],
    1: [('b', -1, -1), ('b', 0, -1), ('b', 1, -1), ('b', -1, 0), ('f', 0, -1), ('f', -1, 0), ('f', 0, 0), ('f', 1, 0),
        ('f', 0, 1), ('f', 1, 1)],
}


def encode_refinement(img, ref, template, at, tpgron):
    enc = MQEncoder()
    refine_into(enc, img, ref, template, at, tpgron)
    return enc.flush()


def refine_into(enc, img, ref, template, at, tpgron, dx=0, dy=0):
    """The refinement coding of img against ref placed at (dx, dy) (T.88 6.3:
    the reference pixel of (x, y) is ref's (x - dx, y - dy))."""
    h, w = len(img), len(img[0])

    def f(x, y):
        return px(ref, x - dx, y - dy)

    layout = REFINE[template]
    # Only the reference pixel at the pixel's own place is black.
    tp = pattern_context(layout, [('f', 0, 0)])
    ltp = 0

    def ctx(x, y):
        cx = 0
        for p in layout:
            if p == 'A1':
                v = px(img, x + at[0][0], y + at[0][1])
            elif p == 'A2':
                v = f(x + at[1][0], y + at[1][1])
            elif p[0] == 'b':
                v = px(img, x + p[1], y + p[2])
            else:
                v = f(x + p[1], y + p[2])
            cx = (cx << 1) | v
        return cx

    def uniform(x, y):
        vals = {f(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1)}
        return vals.pop() if len(vals) == 1 else None

    for y in range(h):
        if tpgron:
            # A row is typical when every predictable pixel equals its prediction.
            typical = all(uniform(x, y) is None or uniform(x, y) == img[y][x] for x in range(w))
            enc.encode('r', tp, int(typical) ^ ltp)
            ltp = int(typical)
        for x in range(w):
            if ltp and uniform(x, y) is not None:
                continue
            enc.encode('r', ctx(x, y), img[y][x])


def segment(number, stype, data, refs=(), page=1, length=None):
    out = struct.pack('>IB', number, stype)
    out += bytes([len(refs) << 5])
    for r in refs:
        out += bytes([r]) if number <= 256 else struct.pack('>H', r)
    out += bytes([page])
    out += struct.pack('>I', len(data) if length is None else length)
    return out + data


def page_info(w, h, default=0, striping=0):
    return struct.pack('>IIIIBH', w, h, 0, 0, default << 2, striping)


def region_info(w, h, x, y, op):
    return struct.pack('>IIIIB', w, h, x, y, op)


def generic_data(img, template, at, tpgdon, x=0, y=0, op=0):
    flags = (template << 1) | (8 if tpgdon else 0)
    ats = b''.join(struct.pack('bb', dx, dy) for dx, dy in at)
    return region_info(len(img[0]), len(img), x, y, op) + bytes([flags]) + ats + encode_generic(img, template, at, tpgdon)


def picture(w, h, seed):
    """Text-like strokes with blank rows, so typical prediction has work."""
    rnd = random.Random(seed)
    img = [[0] * w for _ in range(h)]
    for _ in range(w * h // 60):
        x0, y0 = rnd.randrange(w), rnd.randrange(h)
        for k in range(rnd.randrange(2, 9)):
            if rnd.random() < 0.5:
                x0 += 1
            else:
                y0 += 1
            if 0 <= x0 < w and 0 <= y0 < h and y0 % 11 not in (0, 1):
                img[y0][x0] = 1
    return img


def write(name, stream, expect, oracle=True):
    with open(name + '.jb2', 'wb') as f:
        f.write(stream)
    if not oracle:
        # jbig2dec 0.19 takes f(x+1, y) for the pseudo-pixel of refinement
        # template 1 and leaves a halftone region's default pixel 1 white;
        # these keep the encoded picture as their page.
        write_pbm(name + '.pbm', expect)
        return
    subprocess.run(['jbig2dec', '-q', '-e', '-t', 'pbm', '-o', name + '.pbm', name + '.jb2'], check=True)
    got = read_pbm(name + '.pbm')
    if got != expect:
        sys.exit('jbig2dec does not decode %s to the picture encoded' % name)


def write_pbm(path, img):
    h, w = len(img), len(img[0])
    out = b'P4\n%d %d\n' % (w, h)
    for row in img:
        for x in range(0, w, 8):
            out += bytes([sum(row[x + k] << (7 - k) for k in range(8) if x + k < w)])
    open(path, 'wb').write(out)


def read_pbm(path):
    data = open(path, 'rb').read()
    magic, w, h, rest = data.split(maxsplit=3)
    w, h = int(w), int(h)
    rb = (w + 7) // 8
    return [[(rest[y * rb + x // 8] >> (7 - x % 8)) & 1 for x in range(w)] for y in range(h)]


def encode_int(enc, stats, v):
    """IAx (T.88 A.2) of v, or of OOB when v is None."""
    prev = [1]

    def bit(b):
        enc.encode(stats, prev[0], b)
        p = prev[0]
        prev[0] = (p << 1) | b if p < 256 else (((p << 1) | b) & 511) | 256

    def bits(n, val):
        for k in range(n - 1, -1, -1):
            bit((val >> k) & 1)

    if v is None:
        bit(1)
        bit(0)
        bits(2, 0)
        return
    bit(1 if v < 0 else 0)
    a = abs(v)
    for prefix, n, base in (('0', 2, 0), ('10', 4, 4), ('110', 6, 20), ('1110', 8, 84), ('11110', 12, 340),
                            ('11111', 32, 4436)):
        if a < base + (1 << n) or prefix == '11111':
            for c in prefix:
                bit(int(c))
            bits(n, a - base)
            return


def encode_iaid(enc, length, v):
    """IAID (T.88 A.3): Length bits of v, most significant first."""
    prev = 1
    for k in range(length - 1, -1, -1):
        b = (v >> k) & 1
        enc.encode('iaid', prev, b)
        prev = (prev << 1) | b


def bit_bytes(bits):
    bits = bits.replace(' ', '')
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


# Three 2 x 2 symbols.
SYMBOLS = [[[1, 1], [1, 1]], [[1, 0], [0, 1]], [[0, 1], [1, 0]]]


def symbol_dictionary():
    """The three symbols, Huffman coded: height class 2 (B.4 "10"), widths
    2, 0, 0 (B.2 "110", "0", "0") and OOB, collective size 0 (B.1), the
    6 x 2 collective bitmap uncompressed, then export runs 0 and 3 (B.1)."""
    rows = b''.join(bytes([sum(SYMBOLS[k // 2][y][k % 2] << (7 - k) for k in range(6))]) for y in range(2))
    return (struct.pack('>HII', 1, 3, 3) + bit_bytes('10 110 0 0 111111 00000') + rows + bit_bytes('00000 00011'))


def text_region(w, h, x, y, instances, refine=False):
    """An arithmetic text region (top-left corner, one strip, OR) of
    Instances: (ID, S step) pairs on strip T 1 from S 1; each instance
    with a refinement bit 0 when Refine. The symbol code length is 2: ID 3
    is past the three symbols."""
    flags = 2 if refine else 0
    flags |= 1 << 4  # top left
    flags |= 1 << 15  # refinement template 1: no adaptive pixels
    enc = MQEncoder()
    encode_int(enc, 'iadt', 0)
    encode_int(enc, 'iadt', 1)
    encode_int(enc, 'iafs', 1)
    for k, (sid, step) in enumerate(instances):
        if k:
            encode_int(enc, 'iads', step)
        encode_iaid(enc, 2, sid)
        if refine:
            encode_int(enc, 'iari', 0)
    encode_int(enc, 'iads', None)
    return region_info(w, h, x, y, 0) + struct.pack('>HI', flags, len(instances)) + enc.flush()


def place_text(img, ox, oy, instances):
    """The symbols placed as T.88 6.4.5 does: an ID past the symbols places
    nothing and the next step starts from where it stood."""
    s = 1
    for k, (sid, step) in enumerate(instances):
        if k:
            s += step
        if sid < len(SYMBOLS):
            for j in range(2):
                for i in range(2):
                    img[oy + 1 + j][ox + s + i] |= SYMBOLS[sid][j][i]
            s += 1



def noise(w, h, seed, density=0.45):
    rnd = random.Random(seed)
    return [[1 if rnd.random() < density else 0 for _ in range(w)] for _ in range(h)]


def code_length(n):
    """The smallest n with 2^n >= Count."""
    k = 0
    while (1 << k) < n:
        k += 1
    return k


def symbol_dictionary_arith(symbols):
    """An arithmetic symbol dictionary (template 0, nominal adaptive pixels,
    no refinement) of Symbols, one height class each in the order given, all
    exported (T.88 6.5: IADH, IADW, a generic region a symbol, IADW OOB; then
    IAEX runs 0 and all)."""
    enc = MQEncoder()
    height = 0
    for s in symbols:
        encode_int(enc, 'iadh', len(s) - height)
        height = len(s)
        encode_int(enc, 'iadw', len(s[0]))
        encode_generic_into(enc, s, 0, NOMINAL_AT[0], False)
        encode_int(enc, 'iadw', None)
    encode_int(enc, 'iaex', 0)
    encode_int(enc, 'iaex', len(symbols))
    ats = b''.join(struct.pack('bb', dx, dy) for dx, dy in NOMINAL_AT[0])
    return struct.pack('>H', 0) + ats + struct.pack('>II', len(symbols), len(symbols)) + enc.flush()


def refined_target(ref, rdw, rdh, dx, dy, seed):
    """A bitmap (width + RDW) x (height + RDH): the reference placed at
    (dx, dy), with a tenth of its pixels flipped."""
    rnd = random.Random(seed)
    w, h = len(ref[0]) + rdw, len(ref) + rdh
    return [[px(ref, x - dx, y - dy) ^ (1 if rnd.random() < 0.1 else 0) for x in range(w)] for y in range(h)]


def text_region_refined(w, h, x, y, symbols, instances, rat, t):
    """An arithmetic text region of Instances on one strip at T (top-left
    corner, OR, refinement template 0 with adaptive pixels Rat). An instance
    is (ID, S step, refinement), the refinement None or (RDW, RDH, RDX, RDY)
    with the refined bitmap made by refined_target. Returns the segment data
    and the region's picture, the symbols placed as T.88 6.4.5 places them."""
    enc = MQEncoder()
    region = [[0] * w for _ in range(h)]
    codelen = code_length(len(symbols))
    encode_int(enc, 'iadt', 0)
    encode_int(enc, 'iadt', t)
    curs = 0
    for k, (sid, step, refine) in enumerate(instances):
        encode_int(enc, 'iads' if k else 'iafs', step)
        curs += step
        encode_iaid(enc, codelen, sid)
        bm = symbols[sid]
        encode_int(enc, 'iari', 0 if refine is None else 1)
        if refine is not None:
            rdw, rdh, rdx, rdy = refine
            for stats, v in (('iardw', rdw), ('iardh', rdh), ('iardx', rdx), ('iardy', rdy)):
                encode_int(enc, stats, v)
            # GRREFERENCEDX and DY: halves towards minus infinity (T.88 6.4.11).
            dx, dy = (rdw >> 1) + rdx, (rdh >> 1) + rdy
            target = refined_target(bm, rdw, rdh, dx, dy, 100 + k)
            refine_into(enc, target, bm, 0, rat, False, dx, dy)
            bm = target
        for j, row in enumerate(bm):
            for i, v in enumerate(row):
                if 0 <= t + j < h and 0 <= curs + i < w:
                    region[t + j][curs + i] |= v
        curs += len(bm[0]) - 1
    encode_int(enc, 'iads', None)
    flags = 2 | (1 << 4)  # refinement, top-left corner, refinement template 0
    ats = b''.join(struct.pack('bb', dx, dy) for dx, dy in rat)
    data = region_info(w, h, x, y, 0) + struct.pack('>H', flags) + ats + struct.pack('>I', len(instances))
    return data + enc.flush(), region


def t6_code(img):
    """The T.6 code of a picture as libtiff's encoder writes it (netpbm's
    pnmtotiff -g4, the strip of the TIFF), EOFB included."""
    h, w = len(img), len(img[0])
    write_pbm('t6.pbm', img)
    tif = subprocess.run(['pnmtotiff', '-g4', '-rowsperstrip', str(h), 't6.pbm'], check=True, capture_output=True).stdout
    os.remove('t6.pbm')
    end = '<' if tif[:2] == b'II' else '>'
    (ifd,) = struct.unpack(end + 'I', tif[4:8])
    (n,) = struct.unpack(end + 'H', tif[ifd:ifd + 2])
    tags = {}
    for k in range(n):
        tag, typ, count, value = struct.unpack(end + 'HHI4s', tif[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        fmt = 'H' if typ == 3 else 'I'
        tags[tag] = struct.unpack(end + fmt, value[:struct.calcsize(fmt)])[0]
    assert tags[259] == 4 and tags.get(266, 1) == 1 and tags[278] >= h  # T.6, msb first, one strip
    offset, length = tags[273], tags[279]  # one strip
    return tif[offset:offset + length]


def mmr_picture(w, h, seed):
    """Rows whose runs end at the row's end and begin at its start, runs of
    every code kind (terminating, make-up, the extended make-up codes past
    1728), and rows that repeat or shift the row above."""
    rnd = random.Random(seed)
    rows = [[0] * w, [1] * w, [0] * (w - 1) + [1], [1] + [0] * (w - 1)]
    while len(rows) < h:
        if rnd.random() < 0.3:
            shift = rnd.choice([-3, -1, 0, 1, 2])
            above = rows[-1]
            rows.append([above[min(max(x - shift, 0), w - 1)] for x in range(w)])
            continue
        r, x, c = [], 0, rnd.randrange(2)
        while len(r) < w:
            r += [c] * rnd.choice([1, 2, 3, 7, 63, 64, 65, 100, 1727, 1792, 2560, 2561, 2623, 2624])
            c ^= 1
        rows.append(r[:w])
    return rows


def halftone_stream(default):
    """A pattern dictionary of four 3 x 3 patterns (arithmetic, template 0)
    and a halftone region over it (T.88 6.6): a grid turned a little (vector
    728, 60), its origin three pixels left of the region so that the first
    column of cells ends just at the region's left edge and is skipped, as
    are the cells past the right and bottom edges; grey values in Gray-coded
    bit planes of template 1 with the skipped cells not coded; XOR onto the
    default pixel. The region replaces its place on the page."""
    pats = [[[0, 0, 0], [0, 0, 0], [0, 0, 0]], [[0, 1, 0], [1, 0, 1], [0, 1, 0]],
            [[1, 1, 0], [1, 0, 1], [0, 1, 1]], [[1, 1, 1], [1, 1, 1], [1, 1, 1]]]
    pw = ph = 3
    collective = [sum((p[y] for p in pats), []) for y in range(ph)]
    pat_at = [(-pw, 0), (-3, -1), (2, -2), (-2, -2)]
    enc = MQEncoder()
    encode_generic_into(enc, collective, 0, pat_at, False)
    dictionary = bytes([0, pw, ph]) + struct.pack('>I', len(pats) - 1) + enc.flush()
    rw, rh, gw, gh = 20, 16, 10, 7
    gx, gy, vx, vy = -3 * 256, 256, 728, 60
    cell = lambda m, n: ((gx + m * vy + n * vx) >> 8, (gy + m * vx - n * vy) >> 8)
    skip = [[0] * gw for _ in range(gh)]
    for m in range(gh):
        for n in range(gw):
            x, y = cell(m, n)
            skip[m][n] = int(x + pw <= 0 or x >= rw or y + ph <= 0 or y >= rh)
    assert skip[0][0] and cell(0, 0)[0] + pw == 0
    rnd = random.Random(7)
    gray = [[0 if skip[m][n] else rnd.randrange(len(pats)) for n in range(gw)] for m in range(gh)]
    enc = MQEncoder()
    for j in (1, 0):
        plane = [[((g ^ (g >> 1)) >> j) & 1 for g in row] for row in gray]
        encode_generic_into(enc, plane, 1, [(3, -1)], False, skip)
    flags = 0x02 | 0x08 | 0x20 | default << 7  # template 1, skip, XOR
    region = region_info(rw, rh, 1, 2, 4) + bytes([flags]) + struct.pack('>IIiiHH', gw, gh, gx, gy, vx, vy)
    picture = [[default] * rw for _ in range(rh)]
    for m in range(gh):
        for n in range(gw):
            if skip[m][n]:
                continue
            x0, y0 = cell(m, n)
            for j in range(ph):
                for i in range(pw):
                    if 0 <= x0 + i < rw and 0 <= y0 + j < rh:
                        picture[y0 + j][x0 + i] ^= pats[gray[m][n]][j][i]
    page = [[0] * 24 for _ in range(20)]
    for j in range(rh):
        for i in range(rw):
            page[2 + j][1 + i] = picture[j][i]
    stream = segment(0, 48, page_info(24, 20)) + segment(1, 16, dictionary) + segment(2, 22, region + enc.flush(), refs=[1])
    return stream, page

def main():
    W, H = 61, 37
    img = picture(W, H, 1)
    for template in range(4):
        for tpgdon in (False, True):
            for custom in (False, True):
                at = NOMINAL_AT[template]
                if custom:
                    at = [(-2, -1), (1, -2), (-5, 0), (3, -3)][:len(at)] if template == 0 else [(-6, -2)]
                data = generic_data(img, template, at, tpgdon)
                name = 'generic-t%d%s%s' % (template, '-tpgdon' if tpgdon else '', '-at' if custom else '')
                write(name, segment(0, 48, page_info(W, H)) + segment(1, 38, data), img)
    # An adaptive pixel above the first row reads white.
    data = generic_data(img, 1, [(-1, -128)], False)
    write('generic-at-above', segment(0, 48, page_info(W, H)) + segment(1, 38, data), img)
    # Refinement of the page: a rough page refined to the picture.
    rough = [[v if (x + y) % 7 else 1 - v for x, v in enumerate(row)] for y, row in enumerate(img)]
    for template in (0, 1):
        for tpgron in (False, True):
            at = [(-1, -1), (-1, -1)] if template == 0 else []
            refdata = (region_info(W, H, 0, 0, 4) + bytes([template | (2 if tpgron else 0)]) +
                       b''.join(struct.pack('bb', dx, dy) for dx, dy in at) +
                       encode_refinement(img, rough, template, at if at else [(0, 0), (0, 0)], tpgron))
            stream = (segment(0, 48, page_info(W, H)) + segment(1, 38, generic_data(rough, 0, NOMINAL_AT[0], False)) +
                      segment(2, 42, refdata))
            write('refine-page-t%d%s' % (template, '-tpgron' if tpgron else ''), stream, img, not (template and tpgron))
    # Typical prediction over solid black as well as white: a few pixels of
    # the reference differ, most 3 x 3 neighbourhoods are uniform.
    solid = picture(W, H, 5)
    for y in range(6, 30):
        for x in range(8, 50):
            solid[y][x] = int(not (20 <= x < 30 and 14 <= y < 20))
    coarse = [[v ^ int((x * 5 + y * 3) % 23 == 0) for x, v in enumerate(row)] for y, row in enumerate(solid)]
    at = [(-1, -1), (-1, -1)]
    refdata = region_info(W, H, 0, 0, 4) + bytes([2]) + b''.join(struct.pack('bb', dx, dy) for dx, dy in at)
    refdata += encode_refinement(solid, coarse, 0, at, True)
    write('refine-page-t0-tpgron-solid', segment(0, 48, page_info(W, H)) +
          segment(1, 38, generic_data(coarse, 0, NOMINAL_AT[0], False)) + segment(2, 42, refdata), solid)
    # Unknown data length: the region ends at FF AC and its row count; the
    # page's height is unknown and grows with the regions.
    top, bottom = img[:20], img[20:]
    data = generic_data(top, 0, NOMINAL_AT[0], True)
    unknown = segment(1, 38, data + struct.pack('>I', len(top)), length=0xFFFFFFFF)
    tail = segment(3, 38, generic_data(bottom, 0, NOMINAL_AT[0], False, 0, 20))
    skipped = segment(2, 52, b'\x00' * 5) + segment(4, 33, b'\xFF' * 4)
    write('unknown-length-height', segment(0, 48, page_info(W, 0xFFFFFFFF, 0, 0x8000 | 20)) + unknown +
          segment(7, 50, struct.pack('>I', 19)) + skipped + tail + segment(6, 50, struct.pack('>I', H - 1)), img)
    # A text instance whose ID is past the symbols places nothing, and its
    # refinement bit is still coded: the next instance lands where it should.
    instances = [(3, 0), (0, 5)]
    expect = [[0] * 16 for _ in range(8)]
    place_text(expect, 0, 0, instances)
    write('text-missing-id-refine', segment(0, 48, page_info(16, 8)) + segment(1, 0, symbol_dictionary()) +
          segment(2, 6, text_region(16, 8, 0, 0, instances, True), refs=[1]), expect)
    # Text and halftone regions below a striped page of unknown height grow it.
    instances = [(0, 0), (2, 2), (1, 1)]
    expect = [[0] * 8 for _ in range(16)]
    place_text(expect, 0, 8, instances)
    write('text-grows-page', segment(0, 48, page_info(8, 0xFFFFFFFF, 0, 0x8000 | 8)) +
          segment(1, 0, symbol_dictionary()) + segment(2, 6, text_region(8, 8, 0, 8, instances), refs=[1]) +
          segment(3, 50, struct.pack('>I', 15)), expect)
    # One 2 x 2 black pattern, MMR coded (horizontal: white 0, black 2; then
    # V0, V0), tiled by a 2 x 2 grid of it (no grey planes for one pattern).
    patterns = bytes([1, 2, 2]) + struct.pack('>I', 0) + bit_bytes('001 00110101 11 1 1')
    halftone = (region_info(4, 4, 2, 8, 0) + bytes([1]) + struct.pack('>IIiiHH', 2, 2, 0, 0, 2 * 256, 0))
    expect = [[1 if 2 <= x < 6 and y >= 8 else 0 for x in range(8)] for y in range(12)]
    write('halftone-grows-page', segment(0, 48, page_info(8, 0xFFFFFFFF, 0, 0x8000 | 8)) + segment(1, 16, patterns) +
          segment(2, 22, halftone, refs=[1]) + segment(3, 50, struct.pack('>I', 11)), expect)
    # Adaptive pixels off the windows the decoder carries: far left on the
    # row itself (past the pixels it keeps at hand: 63), far right above,
    # rows further up.
    WW, WH = 150, 30
    wide = picture(WW, WH, 2)
    for template, at, tpgdon in ((0, [(-70, 0), (100, -1), (-100, -5), (9, -2)], True), (1, [(-64, 0)], False),
                                 (2, [(-63, 0)], True), (3, [(120, -3)], False)):
        write('generic-t%d-far-at' % template,
              segment(0, 48, page_info(WW, WH)) + segment(1, 38, generic_data(wide, template, at, tpgdon)), wide)
    # Refinement adaptive pixels: A1 on the row itself, near and far left;
    # A2 below and right in the reference, and far up.
    rough = [[v if (x + y) % 7 else 1 - v for x, v in enumerate(row)] for y, row in enumerate(wide)]
    for name, at in (('refine-page-t0-far-at', [(-70, 0), (5, 3)]), ('refine-page-t0-near-at', [(-5, 0), (-128, -2)])):
        refdata = (region_info(WW, WH, 0, 0, 4) + bytes([0]) + b''.join(struct.pack('bb', dx, dy) for dx, dy in at) +
                   encode_refinement(wide, rough, 0, at, False))
        write(name, segment(0, 48, page_info(WW, WH)) + segment(1, 38, generic_data(rough, 0, NOMINAL_AT[0], False)) +
              segment(2, 42, refdata), wide)
    # Text instances refined against their symbols: sizes changed both ways,
    # reference offsets negative and positive (odd RDW halved towards minus
    # infinity), adaptive pixels of the refinement template off their places.
    syms = [noise(5, 5, 13), noise(13, 7, 12), noise(9, 11, 11)]
    instances = [(2, 2, (-3, 5, -1, 2)), (1, 3, None), (0, -2, (4, -2, 3, -3)), (2, 1, (0, 0, 0, 0)),
                 (0, 2, (1, 1, -2, 0))]
    data, region = text_region_refined(56, 19, 2, 3, syms, instances, [(-3, 0), (2, 2)], 1)
    expect = [[0] * 60 for _ in range(24)]
    for j, row in enumerate(region):
        for i, v in enumerate(row):
            expect[3 + j][2 + i] |= v
    write('text-refine-offsets', segment(0, 48, page_info(60, 24)) + segment(1, 0, symbol_dictionary_arith(syms)) +
          segment(2, 6, data, refs=[1]), expect)
    # MMR regions: rows of runs of every code kind, of a width that is no
    # multiple of 8, with a known length (the next segment follows the
    # code) and with an unknown one (the code, 00 00 and the row count).
    mw, mh = 3003, 24
    mimg = mmr_picture(mw, mh, 3)
    code = t6_code(mimg)
    mdata = region_info(mw, mh, 0, 0, 0) + bytes([1]) + code
    tail = segment(2, 50, struct.pack('>I', mh - 1))
    write('generic-mmr', segment(0, 48, page_info(mw, mh)) + segment(1, 38, mdata) + tail, mimg)
    # The region's height unknown too: the row count after the marker gives it.
    udata = region_info(mw, 0xFFFFFFFF, 0, 0, 0) + bytes([1]) + code + b'\0\0' + struct.pack('>I', mh)
    write('generic-mmr-unknown-length', segment(0, 48, page_info(mw, 0xFFFFFFFF, 0, 0x8000 | mh)) +
          segment(1, 38, udata, length=0xFFFFFFFF) + tail, mimg)
    # A turned halftone grid with skipped cells; with default pixel 1 too,
    # which jbig2dec 0.19 leaves white.
    write('halftone-turned-grid-skip', *halftone_stream(0))
    write('halftone-turned-grid-skip-black', *halftone_stream(1), False)
    # An immediate refinement of an intermediate region, placed below a
    # striped page of unknown height, grows the page as a generic region does
    # (jbig2dec 0.19 decodes no intermediate generic region).
    target = picture(30, 10, 4)
    coarse = [[v if (x * 3 + y) % 5 else 1 - v for x, v in enumerate(row)] for y, row in enumerate(target)]
    refdata = region_info(30, 10, 5, 20, 0) + bytes([1]) + encode_refinement(target, coarse, 1, [(0, 0), (0, 0)], False)
    expect = [[0] * 40 for _ in range(30)]
    for j, row in enumerate(target):
        expect[20 + j][5:35] = row
    write('refine-grows-page', segment(0, 48, page_info(40, 0xFFFFFFFF, 0, 0x8000 | 16)) +
          segment(1, 36, generic_data(coarse, 0, NOMINAL_AT[0], False)) + segment(2, 42, refdata, refs=[1]) +
          segment(3, 50, struct.pack('>I', 29)), expect, False)
    # An adaptive pixel below the pixel (outside T.88's field; jbig2dec
    # refuses it) reads the region as it stands then: white, not decoded yet.
    low = picture(40, 20, 9)
    enc = MQEncoder()
    for y in range(len(low)):
        for x in range(len(low[0])):
            cx = 0
            for p in GENERIC[3]:
                cx = (cx << 1) | (0 if isinstance(p, str) else px(low, x + p[0], y + p[1]))
            enc.encode('g', cx, low[y][x])
    data = region_info(40, 20, 0, 0, 0) + bytes([3 << 1]) + struct.pack('bb', -6, 1) + enc.flush()
    write('generic-at-below', segment(0, 48, page_info(40, 20)) + segment(1, 38, data), low, False)


if __name__ == '__main__':
    main()
