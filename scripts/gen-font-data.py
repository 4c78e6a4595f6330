#!/usr/bin/python3
"""Builds the engine's built-in font data from public data in Debian packages.

Run from the repository root: scripts/gen-font-data.py [OUTPUT_ROOT]
                          or: scripts/gen-font-data.py --check  (regenerates into a
                              temporary folder and compares with the committed files)
Writes (under OUTPUT_ROOT, the repository root by default):
  engine/fonts/standard_font_tables.inc   encodings, glyph tables, standard widths
  resources/fonts/NNNNN-*.zlib            zlib-compressed built-in resources, NNNNN
                                          being the resource number the engine asks for
The outputs are committed, so a build needs none of the sources. Sources and their
licences are listed in resources/fonts/LICENSES.md.

Sources (packages in scripts/packages.txt):
  aglfn               glyphlist.txt (name -> Unicode), aglfn.txt (Unicode -> name)
  fonts-urw-base35    AFM metrics of the standard fonts' metric clones; D050000L and
                      StandardSymbolsPS outlines for the replacement TrueType programs
  poppler-data        Adobe's cMap files (never its cidToUnicode files)
  locales             charmaps CP1252, MACINTOSH and GBK
  python3-fonttools   writes the TrueType programs
"""

import gzip
import os
import re
import struct
import sys
import zlib

AGL = "/usr/share/aglfn/glyphlist.txt"
AGLFN = "/usr/share/aglfn/aglfn.txt"
URW_AFM = "/usr/share/fonts/type1/urw-base35"
URW_OTF = "/usr/share/fonts/opentype/urw-base35"
CMAPS = "/usr/share/poppler/cMap"
CHARMAPS = "/usr/share/i18n/charmaps"

# The standard 14 fonts in the engine's order, with the metric-compatible URW face.
STANDARD_FACES = [
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
]

# PDFDocEncoding codes that are not ISO Latin-1 (ISO 32000-1, Annex D.3); 127, 159 and
# 173 are undefined, 0..23 are control codes.
PDFDOC_SPECIAL = {
    24: 0x02D8, 25: 0x02C7, 26: 0x02C6, 27: 0x02D9, 28: 0x02DD, 29: 0x02DB, 30: 0x02DA, 31: 0x02DC,
    0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026, 0x84: 0x2014, 0x85: 0x2013, 0x86: 0x0192,
    0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A, 0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E, 0x8D: 0x201C,
    0x8E: 0x201D, 0x8F: 0x2018, 0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01, 0x94: 0xFB02,
    0x95: 0x0141, 0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131, 0x9B: 0x0142,
    0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC,
}

# MacExpertEncoding (ISO 32000-1, Annex D.4), code -> glyph name; 165 glyphs.
MAC_EXPERT = {
    0x20: "space", 0x21: "exclamsmall", 0x22: "Hungarumlautsmall", 0x23: "centoldstyle",
    0x24: "dollaroldstyle", 0x25: "dollarsuperior", 0x26: "ampersandsmall", 0x27: "Acutesmall",
    0x28: "parenleftsuperior", 0x29: "parenrightsuperior", 0x2A: "twodotenleader", 0x2B: "onedotenleader",
    0x2C: "comma", 0x2D: "hyphen", 0x2E: "period", 0x2F: "fraction",
    0x30: "zerooldstyle", 0x31: "oneoldstyle", 0x32: "twooldstyle", 0x33: "threeoldstyle",
    0x34: "fouroldstyle", 0x35: "fiveoldstyle", 0x36: "sixoldstyle", 0x37: "sevenoldstyle",
    0x38: "eightoldstyle", 0x39: "nineoldstyle", 0x3A: "colon", 0x3B: "semicolon",
    0x3D: "threequartersemdash", 0x3F: "questionsmall", 0x44: "Ethsmall",
    0x47: "onequarter", 0x48: "onehalf", 0x49: "threequarters", 0x4A: "oneeighth", 0x4B: "threeeighths",
    0x4C: "fiveeighths", 0x4D: "seveneighths", 0x4E: "onethird", 0x4F: "twothirds",
    0x56: "ff", 0x57: "fi", 0x58: "fl", 0x59: "ffi", 0x5A: "ffl", 0x5B: "parenleftinferior",
    0x5D: "parenrightinferior", 0x5E: "Circumflexsmall", 0x5F: "hypheninferior", 0x60: "Gravesmall",
    0x7B: "colonmonetary", 0x7C: "onefitted", 0x7D: "rupiah", 0x7E: "Tildesmall",
    0x81: "asuperior", 0x82: "centsuperior",
    0x87: "Aacutesmall", 0x88: "Agravesmall", 0x89: "Acircumflexsmall", 0x8A: "Adieresissmall",
    0x8B: "Atildesmall", 0x8C: "Aringsmall", 0x8D: "Ccedillasmall", 0x8E: "Eacutesmall",
    0x8F: "Egravesmall", 0x90: "Ecircumflexsmall", 0x91: "Edieresissmall", 0x92: "Iacutesmall",
    0x93: "Igravesmall", 0x94: "Icircumflexsmall", 0x95: "Idieresissmall", 0x96: "Ntildesmall",
    0x97: "Oacutesmall", 0x98: "Ogravesmall", 0x99: "Ocircumflexsmall", 0x9A: "Odieresissmall",
    0x9B: "Otildesmall", 0x9C: "Uacutesmall", 0x9D: "Ugravesmall", 0x9E: "Ucircumflexsmall",
    0x9F: "Udieresissmall", 0xA1: "eightsuperior", 0xA2: "fourinferior", 0xA3: "threeinferior",
    0xA4: "sixinferior", 0xA5: "eightinferior", 0xA6: "seveninferior", 0xA7: "Scaronsmall",
    0xA9: "centinferior", 0xAA: "twoinferior", 0xAC: "Dieresissmall", 0xAE: "Caronsmall",
    0xAF: "osuperior", 0xB0: "fiveinferior", 0xB2: "commainferior", 0xB3: "periodinferior",
    0xB4: "Yacutesmall", 0xB6: "dollarinferior", 0xB9: "Thornsmall", 0xBB: "nineinferior",
    0xBC: "zeroinferior", 0xBD: "Zcaronsmall", 0xBE: "AEsmall", 0xBF: "Oslashsmall",
    0xC0: "questiondownsmall", 0xC1: "oneinferior", 0xC2: "Lslashsmall", 0xC9: "Cedillasmall",
    0xCF: "OEsmall", 0xD0: "figuredash", 0xD1: "hyphensuperior", 0xD6: "exclamdownsmall",
    0xD8: "Ydieresissmall", 0xDA: "onesuperior", 0xDB: "twosuperior", 0xDC: "threesuperior",
    0xDD: "foursuperior", 0xDE: "fivesuperior", 0xDF: "sixsuperior", 0xE0: "sevensuperior",
    0xE1: "ninesuperior", 0xE2: "zerosuperior", 0xE4: "esuperior", 0xE5: "rsuperior",
    0xE6: "tsuperior", 0xE9: "isuperior", 0xEA: "ssuperior", 0xEB: "dsuperior", 0xF1: "lsuperior",
    0xF2: "Ogoneksmall", 0xF3: "Brevesmall", 0xF4: "Macronsmall", 0xF5: "bsuperior",
    0xF6: "nsuperior", 0xF7: "msuperior", 0xF8: "commasuperior", 0xF9: "periodsuperior",
    0xFA: "Dotaccentsmall", 0xFB: "Ringsmall",
}
for _i, _c in enumerate(range(0x61, 0x7B)):
    MAC_EXPERT[_c] = chr(ord("A") + _i) + "small"


def fail(msg):
    sys.exit("gen-font-data: " + msg)


def check(cond, msg):
    if not cond:
        fail(msg)


# ---------------------------------------------------------------- sources

def read_agl():
    """name -> first code point, in file order."""
    agl = {}
    for line in open(AGL, encoding="ascii"):
        if line.startswith("#") or not line.strip():
            continue
        name, codes = line.strip().split(";")
        agl.setdefault(name, int(codes.split()[0], 16))
    return agl


def read_aglfn():
    """Unicode -> preferred glyph name."""
    out = {}
    for line in open(AGLFN, encoding="ascii"):
        if line.startswith("#") or not line.strip():
            continue
        code, name, _ = line.strip().split(";", 2)
        out[int(code, 16)] = name
    return out


def read_afm(face):
    """[(code, name, width)] in file order."""
    rows = []
    for line in open(os.path.join(URW_AFM, face + ".afm"), encoding="latin-1"):
        if not line.startswith("C "):
            continue
        fields = dict(f.strip().split(" ", 1) for f in line.split(";") if f.strip())
        rows.append((int(fields["C"]), fields["N"], int(round(float(fields["WX"])))))
    return rows


def read_charmap(name):
    """byte string -> Unicode, from a glibc charmap."""
    out = {}
    with gzip.open(os.path.join(CHARMAPS, name + ".gz"), "rt", encoding="latin-1") as f:
        inside = False
        for line in f:
            if line.startswith("CHARMAP"):
                inside = True
                continue
            if line.startswith("END CHARMAP"):
                break
            if not inside or not line.startswith("<U"):
                continue
            m = re.match(r"<U([0-9A-Fa-f]+)>\s+((?:/x[0-9a-fA-F]{2})+)", line)
            if not m:
                continue
            code = bytes(int(b, 16) for b in m.group(2).split("/x")[1:])
            out.setdefault(code, int(m.group(1), 16))
    return out


def hex_units(text):
    """A CMap hex string -> list of 16-bit units."""
    check(len(text) % 4 == 0, "odd target " + text)
    return [int(text[i:i + 4], 16) for i in range(0, len(text), 4)]


def read_cmap(path):
    """Parses a CMap file: returns (cid, bf) with cid: (code, size) -> CID and
    bf: (code, size) -> list of UTF-16 units. Size is the code's byte count."""
    text = open(path, encoding="latin-1").read()
    check("usecmap" not in text, path + " uses another CMap")
    cid, bf = {}, {}
    tok = re.compile(r"<([0-9A-Fa-f]*)>|\[|\]|(-?\d+)|([A-Za-z]+)")
    for block in re.finditer(r"begin(cidrange|cidchar|bfrange|bfchar)(.*?)end\1", text, re.S):
        kind, body = block.group(1), block.group(2)
        items = []
        for m in tok.finditer(body):
            if m.group(1) is not None:
                items.append(("hex", m.group(1)))
            elif m.group(2) is not None:
                items.append(("int", int(m.group(2))))
            else:
                items.append(("sym", m.group(0)))
        i = 0
        while i < len(items):
            if kind == "cidrange":
                lo, hi, first = items[i][1], items[i + 1][1], items[i + 2][1]
                size = len(lo) // 2
                for k, c in enumerate(range(int(lo, 16), int(hi, 16) + 1)):
                    cid[(c, size)] = first + k
                i += 3
            elif kind == "cidchar":
                code, value = items[i][1], items[i + 1][1]
                cid[(int(code, 16), len(code) // 2)] = value
                i += 2
            elif kind == "bfchar":
                code, value = items[i][1], items[i + 1][1]
                bf[(int(code, 16), len(code) // 2)] = hex_units(value)
                i += 2
            else:
                lo, hi = items[i][1], items[i + 1][1]
                size = len(lo) // 2
                if items[i + 2][0] == "sym":  # an array of targets
                    j = i + 3
                    k = 0
                    while items[j][0] != "sym":
                        bf[(int(lo, 16) + k, size)] = hex_units(items[j][1])
                        j += 1
                        k += 1
                    i = j + 1
                else:
                    units = hex_units(items[i + 2][1])
                    for k, c in enumerate(range(int(lo, 16), int(hi, 16) + 1)):
                        bf[(c, size)] = units[:-1] + [units[-1] + k]
                    i += 3
    return cid, bf


# ---------------------------------------------------------------- tables

def build_latin(agl, aglfn):
    # The Latin character set is the set of PDFDocEncoding glyphs.
    pdf = {}
    for code in range(24, 256):
        if code in (127, 159, 173):
            continue
        u = PDFDOC_SPECIAL.get(code, code)
        if code >= 0x80 and code < 0xA1 and code not in PDFDOC_SPECIAL:
            continue
        pdf[code] = u
    by_unicode = {}
    for code, u in pdf.items():
        name = aglfn.get(u)
        if name is None:  # the ligatures: their only AGL name
            candidates = [n for n, v in agl.items() if v == u]
            check(len(candidates) == 1, "no single glyph name for U+%04X" % u)
            name = candidates[0]
        check(agl.get(name) == u, "AGL disagrees on " + name)
        by_unicode[u] = name
    names = sorted(set(by_unicode.values()), key=lambda s: s.encode())
    check(len(names) == 229, "Latin set has %d names" % len(names))
    rows = {n: {"name": n, "uni": agl[n], "std": -1, "mac": -1, "win": -1, "pdf": -1} for n in names}
    rows["minus"]["uni"] = 0x002D

    def put(col, code, name):
        if name in rows and rows[name][col] < 0:
            rows[name][col] = code

    for code in sorted(pdf):
        put("pdf", code, by_unicode[pdf[code]])
    for code, name, _ in read_afm("NimbusSans-Regular"):
        if 0 <= code <= 255:
            check(name in rows, "StandardEncoding glyph outside the Latin set: " + name)
            put("std", code, name)
    win = read_charmap("CP1252")
    for code in range(256):
        u = win.get(bytes([code]))
        if u in by_unicode:
            put("win", code, by_unicode[u])
    mac = read_charmap("MACINTOSH")
    for code in range(256):
        u = mac.get(bytes([code]))
        if code == 0xDB:
            u = 0x00A4  # PDF's MacRomanEncoding keeps "currency" where Mac OS 8.5 put the euro
        if u in by_unicode:
            put("mac", code, by_unicode[u])
    counts = [sum(1 for r in rows.values() if r[c] >= 0) for c in ("std", "mac", "win", "pdf")]
    check(counts == [149, 207, 216, 229], "Latin code counts %s" % counts)
    return [rows[n] for n in names]


def build_symbol(agl):
    rows = []
    for code, name, width in read_afm("StandardSymbolsPS"):
        if 0 <= code <= 255 and name != "apple":  # URW's extra; the Symbol encoding has none at 128
            check(name in agl, "Symbol glyph not in the AGL: " + name)
            rows.append({"name": name, "width": width, "code": code, "uni": agl[name]})
    rows.sort(key=lambda r: r["name"].encode())
    check(len(rows) == 189, "Symbol has %d glyphs" % len(rows))
    check(len({r["uni"] for r in rows}) == 189 and len({r["code"] for r in rows}) == 189, "Symbol not unique")
    return rows


def build_widths(latin):
    widths = []
    for _, face in STANDARD_FACES:
        metrics = {name: w for _, name, w in read_afm(face)}
        missing = [r["name"] for r in latin if r["name"] not in metrics]
        check(not missing, face + " lacks " + " ".join(missing))
        widths.append([metrics[r["name"]] for r in latin])
    return widths


def build_dingbats_encoding():
    widths = [0] * 256
    names = [""] * 256
    for code, name, width in read_afm("D050000L"):
        if 32 <= code <= 254:
            widths[code] = width
            names[code] = name
    check(sum(1 for n in names if n) == 202, "ZapfDingbats encoding size")
    return widths, names


# ---------------------------------------------------------------- writers

def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def string_array(name, strings):
    """A C++ array of string literals, wrapped at 110 columns."""
    out = ["constexpr const char* %s[%d] = {" % (name, len(strings))]
    line = "   "
    for n in strings:
        item = " " + c_string(n) + ","
        if len(line) + len(item) > 110:
            out.append(line)
            line = "   "
        line += item
    out.append(line)
    out.append("};")
    return out


def write_inc(path, latin, symbol, widths, zapf_widths, zapf_names, mac_glyphs):
    out = ["// Generated by scripts/gen-font-data.py from public font data; do not edit.",
           "// Sources and licences: resources/fonts/LICENSES.md.", ""]
    out.append("// Latin glyph table: name, Unicode, StandardEncoding, MacRomanEncoding,")
    out.append("// WinAnsiEncoding and PDFDocEncoding code (-1: none), ascending byte order.")
    out.append("constexpr TLatinGlyphRow LatinGlyphTable[%d] = {" % len(latin))
    for r in latin:
        out.append("    {%s, 0x%04X, %d, %d, %d, %d}," % (c_string(r["name"]), r["uni"], r["std"], r["mac"], r["win"], r["pdf"]))
    out.append("};")
    out.append("")
    me = sorted(MAC_EXPERT.items(), key=lambda kv: kv[1].encode())
    out.append("// MacExpertEncoding: name and code, ascending byte order of the name.")
    out.append("constexpr TCodedGlyphRow MacExpertGlyphTable[%d] = {" % len(me))
    for code, name in me:
        out.append("    {%s, %d}," % (c_string(name), code))
    out.append("};")
    out.append("")
    out.append("// Symbol glyph table: name, width, code, Unicode; ascending byte order of the name.")
    out.append("constexpr TSymbolGlyphRow SymbolGlyphTable[%d] = {" % len(symbol))
    for r in symbol:
        out.append("    {%s, %d, %d, 0x%04X}," % (c_string(r["name"]), r["width"], r["code"], r["uni"]))
    out.append("};")
    out.append("")
    out.append("// Advance widths of fonts 1..12, one per Latin glyph table row.")
    out.append("constexpr int16_t StandardLatinWidths[12][%d] = {" % len(latin))
    for (font, face), row in zip(STANDARD_FACES, widths):
        out.append("    // %s (%s)" % (font, face))
        out.append("    {" + ", ".join(str(w) for w in row) + "},")
    out.append("};")
    out.append("")
    out.append("// ZapfDingbats advance widths for codes 32..254 (0: no glyph).")
    out.append("constexpr int16_t ZapfDingbatsWidths[223] = {" + ", ".join(str(w) for w in zapf_widths[32:255]) + "};")
    out.append("")
    out.append("// ZapfDingbats built-in encoding: glyph names for codes 32..254 (empty: no glyph).")
    out += string_array("ZapfDingbatsNames", zapf_names[32:255])
    out.append("")
    out.append("// The 258 standard Macintosh glyph names of the TrueType 'post' table.")
    out += string_array("MacintoshGlyphNames", mac_glyphs)
    write_file(path, ("\n".join(out) + "\n").encode())


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_resource(root, number, slug, raw):
    write_file(os.path.join(root, "resources", "fonts", "%d-%s.zlib" % (number, slug)), zlib.compress(raw, 9))


def glyph_list_resource(agl):
    names = sorted(agl, key=lambda s: s.encode())
    check(len(names) == 4281, "glyph list has %d names" % len(names))
    body = b""
    first = {}
    pos = 58 * 3 + 1
    for n in names:
        b = n.encode("ascii")
        check(65 <= b[0] <= 122, "glyph name outside A..z: " + n)
        first.setdefault(b[0], pos + len(body))
        body += bytes([len(b)]) + b + struct.pack("<H", agl[n])
    index = b""
    nxt = pos + len(body)
    positions = {}
    for c in range(122, 64, -1):
        nxt = first.get(c, nxt)
        positions[c] = nxt
    for c in range(65, 123):
        index += struct.pack("<I", positions[c])[:3]
    data = index + body
    check(len(data) == 62992, "glyph list is %d bytes" % len(data))
    return data


def binary_cmap(sections):
    """sections: [(input_size, target_size, {code: target_bytes})] -> the engine's binary CMap."""
    out = [struct.pack("<I", 0)]
    count = 0
    for input_size, target_size, mapping in sections:
        codes = sorted(mapping)
        for start in range(0, len(codes), 65535):
            chunk = codes[start:start + 65535]
            w = 1 if input_size == 1 else 2 if input_size == 2 else 4
            fmt = {1: "<B", 2: "<H", 4: "<I"}[w]
            part = [struct.pack("<III", input_size, target_size, len(chunk))]
            prev = 0
            for c in chunk:
                part.append(struct.pack(fmt, c - prev))
                prev = c
            for c in chunk:
                t = mapping[c]
                check(len(t) == target_size, "target size")
                part.append(t)
            out.append(b"".join(part))
            count += 1
    out[0] = struct.pack("<I", count)
    return b"".join(out)


def units_bytes(units):
    return b"".join(struct.pack(">H", u) for u in units)


def strip_variation_selectors(units):
    out = []
    i = 0
    while i < len(units):
        u = units[i]
        if 0xFE00 <= u <= 0xFE0F:
            i += 1
            continue
        # U+E0100..U+E01EF as a surrogate pair: DB40 DD00..DDEF
        if u == 0xDB40 and i + 1 < len(units) and 0xDD00 <= units[i + 1] <= 0xDDEF:
            i += 2
            continue
        out.append(u)
        i += 1
    return out


def build_cmaps(root):
    # 11101: Adobe-Japan1 CID -> Unicode, one section per target length.
    _, bf = read_cmap(os.path.join(CMAPS, "Adobe-Japan1", "Adobe-Japan1-UCS2"))
    by_len = {}
    for (cid, size), units in bf.items():
        check(size == 2, "Japan1 CID size")
        units = strip_variation_selectors(units)
        if units:
            by_len.setdefault(len(units) * 2, {})[cid] = units_bytes(units)
    check(max(by_len) <= 64, "Japan1 target too long")
    write_resource(root, 11101, "adobe-japan1-ucs2",
                   binary_cmap([(2, n, by_len[n]) for n in sorted(by_len)]))

    def code_to_cid(name):
        cid, _ = read_cmap(os.path.join(CMAPS, "Adobe-Japan1", name))
        one = {c: struct.pack(">H", v) for (c, s), v in cid.items() if s == 1}
        two = {c: struct.pack(">H", v) for (c, s), v in cid.items() if s == 2}
        check(len(one) == 159 and len(two) == 7724, "%s has %d/%d codes" % (name, len(one), len(two)))
        return one, two

    one_p, two_p = code_to_cid("90msp-RKSJ-H")
    write_resource(root, 11102, "90msp-rksj-h", binary_cmap([(1, 2, one_p), (2, 2, two_p)]))
    one, two = code_to_cid("90ms-RKSJ-H")
    write_resource(root, 11103, "90ms-rksj-h", binary_cmap([(1, 2, one), (2, 2, two)]))

    # 11104: the Shift-JIS codes of 90ms-RKSJ-H -> Unicode.
    _, sj = read_cmap(os.path.join(CMAPS, "Adobe-Japan1", "90ms-RKSJ-UCS2"))
    uni1, uni2 = {}, {}
    for size, codes, target in ((1, one, uni1), (2, two, uni2)):
        for c in codes:
            units = sj.get((c, size))
            check(units is not None and len(units) == 1, "no single Unicode for Shift-JIS %X" % c)
            target[c] = units_bytes(units)
    write_resource(root, 11104, "sjis-ucs2", binary_cmap([(1, 2, uni1), (2, 2, uni2)]))

    # 11105: GBK -> Unicode (code set and values of the GBK charmap).
    gbk = read_charmap("GBK")
    g1 = {c: struct.pack(">H", gbk[bytes([c])]) for c in range(0x20, 0x81) if bytes([c]) in gbk}
    g2 = {(k[0] << 8) | k[1]: struct.pack(">H", u) for k, u in gbk.items() if len(k) == 2 and u <= 0xFFFF}
    check(len(g1) == 97 and len(g2) == 21791, "GBK has %d/%d codes" % (len(g1), len(g2)))
    _, adobe = read_cmap(os.path.join(CMAPS, "Adobe-GB1", "GBK-EUC-UCS2"))
    differ = [c for c in g2 if units_bytes(adobe.get((c, 2), [])) != g2[c]]
    check(not differ, "GBK charmap and Adobe's GBK-EUC-UCS2 differ at %d codes" % len(differ))
    write_resource(root, 11105, "gbk-ucs2", binary_cmap([(1, 2, g1), (2, 2, g2)]))

    # 11106: GBK-EUC-H code -> Adobe-GB1 CID, for fonts that carry their own glyphs.
    cid, _ = read_cmap(os.path.join(CMAPS, "Adobe-GB1", "GBK-EUC-H"))
    c1 = {c: struct.pack(">H", v) for (c, s), v in cid.items() if s == 1}
    c2 = {c: struct.pack(">H", v) for (c, s), v in cid.items() if s == 2}
    check(len(c2) >= 21791, "GBK-EUC-H has %d two-byte codes" % len(c2))
    write_resource(root, 11106, "gbk-euc-h", binary_cmap([(1, 2, c1), (2, 2, c2)]))

    # 11107: Adobe-GB1 CID -> Unicode, one section per target length.
    _, bf = read_cmap(os.path.join(CMAPS, "Adobe-GB1", "Adobe-GB1-UCS2"))
    by_len = {}
    for (c, size), units in bf.items():
        check(size == 2, "GB1 CID size")
        by_len.setdefault(len(units) * 2, {})[c] = units_bytes(units)
    write_resource(root, 11107, "adobe-gb1-ucs2", binary_cmap([(2, n, by_len[n]) for n in sorted(by_len)]))


# ---------------------------------------------------------------- TrueType programs

def truetype_from_cff(otf, family, codes, unicodes):
    """A TrueType program with quadratic outlines from a CFF font. codes: glyph name ->
    one-byte code; unicodes: glyph name -> Unicode for a (3,1) cmap (may be empty).
    (3,0) maps 0xF000 + code, (1,0) maps code (entry 0 -> glyph 0)."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont, newTable
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_0, cmap_format_4

    src = TTFont(otf)
    glyphs = src.getGlyphSet()
    scale = 2048 / src["head"].unitsPerEm
    rest = [g for g in src.getGlyphOrder() if g not in (".notdef", "space")]
    order = [".notdef", ".null", "nonmarkingreturn", "space"] + rest
    fb = FontBuilder(2048, isTTF=True)
    fb.setupGlyphOrder(order)
    ttglyphs, metrics = {}, {}
    for name in order:
        pen = TTGlyphPen(None)
        src_name = name if name in glyphs else None
        if src_name:
            glyphs[src_name].draw(TransformPen(Cu2QuPen(pen, max_err=1.0, reverse_direction=True),
                                               (scale, 0, 0, scale, 0, 0)))
        ttglyphs[name] = pen.glyph()
        width = round(glyphs[src_name].width * scale) if src_name else 0
        metrics[name] = (width, 0)
    fb.setupGlyf(ttglyphs)
    for name, g in fb.font["glyf"].glyphs.items():
        g.recalcBounds(fb.font["glyf"])
        metrics[name] = (metrics[name][0], getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    ascent = round(src["hhea"].ascent * scale)
    descent = round(src["hhea"].descent * scale)
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupPost(keepGlyphNames=True)
    fb.setupMaxp()
    fb.setupHead(unitsPerEm=2048, created=0, modified=0)

    cmap = newTable("cmap")
    cmap.tableVersion = 0
    tables = []
    sym = cmap_format_4(4)
    sym.platformID, sym.platEncID, sym.language = 3, 0, 0
    sym.cmap = {0xF000 + c: n for n, c in codes.items()}
    tables.append(sym)
    if unicodes:
        uni = cmap_format_4(4)
        uni.platformID, uni.platEncID, uni.language = 3, 1, 0
        uni.cmap = {u: n for n, u in unicodes.items()}
        tables.append(uni)
    mac = cmap_format_0(0)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {c: ".notdef" for c in range(256)}
    for n, c in codes.items():
        mac.cmap[c] = n
    tables.append(mac)
    cmap.tables = sorted(tables, key=lambda t: (t.platformID, t.platEncID))
    fb.font["cmap"] = cmap
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=ascent, usWinDescent=-descent)
    fb.font.recalcTimestamp = False
    fb.font.recalcBBoxes = True
    import io
    buf = io.BytesIO()
    fb.font.save(buf)
    return buf.getvalue()


def build_fonts(root, agl, symbol, zapf_names):
    codes = {n: c for c, n in enumerate(zapf_names) if n}
    data = truetype_from_cff(os.path.join(URW_OTF, "D050000L.otf"), "TRVDingbats", codes, {})
    write_resource(root, 15903, "dingbats-font", data)
    sym_codes = {r["name"]: r["code"] for r in symbol}
    sym_uni = {r["name"]: r["uni"] for r in symbol}
    data = truetype_from_cff(os.path.join(URW_OTF, "StandardSymbolsPS.otf"), "TRVSymbol", sym_codes, sym_uni)
    write_resource(root, 15904, "symbol-font", data)


OUTPUTS = ["engine/fonts/standard_font_tables.inc"]


def check_committed():
    import filecmp
    import tempfile
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as tmp:
        generate(tmp)
        made = OUTPUTS + ["resources/fonts/" + f for f in sorted(os.listdir(os.path.join(tmp, "resources", "fonts")))]
        committed = ["resources/fonts/" + f for f in os.listdir(os.path.join(repo, "resources", "fonts"))
                     if f.endswith(".zlib")]
        differ = [f for f in made if not os.path.exists(os.path.join(repo, f))
                  or not filecmp.cmp(os.path.join(tmp, f), os.path.join(repo, f), shallow=False)]
        extra = [f for f in committed if f not in made]
        if differ or extra:
            fail("committed font data differs from its sources: " + " ".join(differ + extra))
    print("font data: %d files match their sources" % len(made))


def main():
    if sys.argv[1:] == ["--check"]:
        check_committed()
    else:
        generate(sys.argv[1] if len(sys.argv) > 1 else os.getcwd())


def generate(root):
    agl = read_agl()
    aglfn = read_aglfn()
    latin = build_latin(agl, aglfn)
    check(len(MAC_EXPERT) == 165, "MacExpert has %d glyphs" % len(MAC_EXPERT))
    symbol = build_symbol(agl)
    widths = build_widths(latin)
    zapf_widths, zapf_names = build_dingbats_encoding()
    from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
    check(len(standardGlyphOrder) == 258, "standard glyph order")
    write_inc(os.path.join(root, "engine", "fonts", "standard_font_tables.inc"), latin, symbol, widths,
              zapf_widths, zapf_names, standardGlyphOrder)
    write_resource(root, 15902, "glyph-list", glyph_list_resource(agl))
    build_cmaps(root)
    build_fonts(root, agl, symbol, zapf_names)


if __name__ == "__main__":
    main()
