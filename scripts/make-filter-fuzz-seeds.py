#!/usr/bin/env python3
"""Writes seed inputs for the stream-filter fuzzers: raw stream data cut from the
PDF files of a corpus folder (by filter), plus a few generated streams.

usage: make-filter-fuzz-seeds.py CORPUS_DIR OUT_DIR [MAX_PER_TARGET]
CORPUS_DIR "-" writes the generated streams only (those kept in fuzz/seeds).
"""
import base64, hashlib, os, re, sys, zlib

corpus, out = sys.argv[1], sys.argv[2]
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 400
counts = {}

def put(target, data):
    if counts.get(target, 0) >= limit or len(data) > 256 * 1024:
        return
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)
    counts[target] = counts.get(target, 0) + 1

def parms(dict_text):
    """The 4-byte predictor prefix the fuzzers read."""
    num = lambda k, dflt: int(m.group(1)) if (m := re.search(rb"/" + k + rb"\s+(\d+)", dict_text)) else dflt
    pred, cols, colors, bpc = num(b"Predictor", 1), num(b"Columns", 1), num(b"Colors", 1), num(b"BitsPerComponent", 8)
    preds = [1, 2, 10, 11, 12, 13, 14, 15, 3, 255]
    bits = [1, 2, 4, 8, 16, 3, 0, 32]
    b0 = preds.index(pred) if pred in preds else 0
    b1 = ((min(colors, 29) + 2) << 3) | (bits.index(bpc) if bpc in bits else 3)
    c = min(cols + 8, 0xFFFF)
    return bytes([b0, b1 & 0xFF, c >> 8, c & 0xFF])

stream_re = re.compile(rb"<<((?:(?!>>\s*stream).){0,2000}?)>>\s*stream\r?\n", re.S)
for name in (sorted(os.listdir(corpus)) if corpus != "-" else []):
    if not name.endswith(".pdf"):
        continue
    data = open(os.path.join(corpus, name), "rb").read()
    for m in stream_re.finditer(data):
        d = m.group(1)
        end = data.find(b"endstream", m.end())
        if end < 0:
            continue
        body = data[m.end():end].rstrip(b"\r\n")
        if b"/FlateDecode" in d or b"/Fl " in d:
            put("fuzz_flate", parms(d) + body)
        if b"/LZWDecode" in d:
            put("fuzz_lzw", b"\x01" + parms(d)[1:] + body)
        if b"/ASCII85Decode" in d or b"/A85" in d:
            put("fuzz_ascii85", body)
        if b"/RunLengthDecode" in d:
            put("fuzz_runlength", body)
        put("fuzz_decoded_stream", b"<<" + d + b">>\nstream\n" + body[:65536])

def lzw(data, early=1):
    """PDF LZW: 9-12 bit codes, most significant bit first, clear before the table fills."""
    codes, table, w = [256], {bytes([i]): i for i in range(256)}, b""
    nxt = 258
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        codes.append(table[w]); table[wc] = nxt; nxt += 1; w = bytes([c])
        if nxt >= 4000:
            codes += [table[w], 256]; table = {bytes([i]): i for i in range(256)}; nxt = 258; w = b""
    codes += ([table[w]] if w else []) + [257]
    out, acc, nbits, width, nx, phase = bytearray(), 0, 0, 9, 258, 0
    for code in codes:
        acc = (acc << width) | code; nbits += width
        while nbits >= 8:
            out.append((acc >> (nbits - 8)) & 0xFF); nbits -= 8
        if phase < 2:
            phase = 1 if (phase == 0 and code == 256) else 2
            continue
        if code == 257:
            continue
        if code == 256:
            width, nx = 9, 257
            continue
        if nx == (1 << width) - 1 - early and width < 12:
            width += 1
        if nx < 4095:
            nx += 1
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)

text = b"BT /F1 12 Tf 72 712 Td (A line of text) Tj ET\n" * 40
put("fuzz_flate", bytes([4, 27, 0, 13]) + zlib.compress(bytes(range(256)) * 8))
put("fuzz_flate", bytes([0, 27, 0, 9]) + zlib.compress(text))
put("fuzz_ascii85", base64.a85encode(text, adobe=True))
put("fuzz_ascii85", b"z z 87cURDZ~>")
for early in (0, 1):
    put("fuzz_lzw", bytes([early, 27, 0, 9]) + lzw(text, early))
    put("fuzz_lzw", bytes([early | 4 * 0, 27, 0, 9]) + lzw(bytes(range(256)) * 40 + text * 4, early))
    put("fuzz_lzw", bytes([early, 27, 0, 9]) + lzw(os.urandom(0) + hashlib.sha512(b"x").digest() * 60, early))
    put("fuzz_decoded_stream", b"<< /Filter /LZWDecode /DecodeParms << /EarlyChange %d >> >>\nstream\n" % early + lzw(text, early))
put("fuzz_runlength", bytes([2, 65, 66, 67, 0xFE, 68, 128]))
put("fuzz_decoded_stream", b"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>\nstream\n"
    + base64.a85encode(zlib.compress(bytes([2, 1, 2, 3, 4]) * 30), adobe=True)[2:])
put("fuzz_decoded_stream", b"<< /Filter /AHx /Length 9 >>\nstream\n48656C6C6F>")
put("fuzz_decoded_stream", b"<< /Filter [/RL /Fl] /DP [<< >> << /Predictor 2 /Colors 3 /BitsPerComponent 4 /Columns 3 >>] >>\nstream\n"
    + bytes([2, 65, 66, 67, 128]))
print(counts)
