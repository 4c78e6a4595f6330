#!/usr/bin/env bash
# Makes the JPEG and JPEG 2000 fixtures of the codec tests, and the decodes
# of Debian's own tools they are compared with: cjpeg/djpeg
# (libjpeg-turbo-progs) and opj_compress/opj_decompress (libopenjp2-tools).
# Run from anywhere; writes into codecs/ beside this script.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/codecs"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Sources: a 64 x 48 colour pattern and its grey, raw planes for the JPEG
# 2000 cases, and JP2 box writing around a codestream.
python3 - <<'PY'
import struct
w, h = 64, 48
def rgb(x, y):
    return ((x * 4) & 255, (y * 5) & 255, ((x + y) * 3) & 255)
px = bytes(v for y in range(h) for x in range(w) for v in rgb(x, y))
open('src.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + px)
grey = bytes((x * 3 + y * 2) & 255 for y in range(h) for x in range(w))
open('src.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + grey)
# Planar raw inputs (opj_compress -F): components one after another.
def planes(comps, fmt='B'):
    return b''.join(struct.pack('>%d%s' % (len(c), fmt), *c) for c in comps)
r = [rgb(x, y)[0] for y in range(h) for x in range(w)]
g = [rgb(x, y)[1] for y in range(h) for x in range(w)]
b = [rgb(x, y)[2] for y in range(h) for x in range(w)]
a = [(x * 8 + y) & 255 for y in range(h) for x in range(w)]
open('rgba.raw', 'wb').write(planes([r, g, b, a]))
open('bgr.raw', 'wb').write(planes([b, g, r]))
# CMYK samples: four flat bands, then a ramp.
cmyk = [[], [], [], []]
for y in range(h):
    for x in range(w):
        band = (x // 16)
        vals = [(255, 0, 0, 0), (0, 0, 0, 0), (0, 255, 255, 0), ((x * 4) & 255, 0, (y * 5) & 255, 64)][band]
        for i in range(4):
            cmyk[i].append(vals[i])
open('cmyk.raw', 'wb').write(planes(cmyk))
# 16-bit grey ramp (big-endian), with the two values of the edge cases in the first row.
g16 = [((x * 1024 + y * 37) & 0xFFFF) for y in range(h) for x in range(w)]
g16[0], g16[1] = 65535, 32768
open('grey16.raw', 'wb').write(planes([g16], 'H'))
# Signed 8-bit: -128 and 127 first.
s8 = [((x * 4 + y) & 255) - 128 for y in range(h) for x in range(w)]
s8[0], s8[1] = -128, 127
open('signed8.raw', 'wb').write(planes([s8], 'b'))
# YCbCr planes with chroma subsampled 2 x 2.
yy = [(x * 3 + y) & 255 for y in range(h) for x in range(w)]
cb = [(128 + x * 2 - y) & 255 for y in range(h // 2) for x in range(w // 2)]
cr = [(90 + x + y * 3) & 255 for y in range(h // 2) for x in range(w // 2)]
open('ycc420.raw', 'wb').write(bytes(yy) + bytes(cb) + bytes(cr))
# Grey and opacity.
grey2 = [(x * 3 + y * 2) & 255 for y in range(h) for x in range(w)]
alpha2 = [(255 - x * 4) & 255 for y in range(h) for x in range(w)]
open('greyalpha.raw', 'wb').write(planes([grey2, alpha2]))
# Two sYCC pixels: (128, 128, 128) and (0, 128, 255), planar.
open('ycc-edge.raw', 'wb').write(bytes([128, 0, 128, 128, 128, 255]))
# 4-bit palette indices 0 to 15, a band of four columns each, shifted a row down.
open('indices4.raw', 'wb').write(bytes((x // 4 + y) % 16 for y in range(h) for x in range(w)))
# 4-bit indices in two rows wider than a bitmap holds: 0 and 15 in turn over
# the first 4000 columns, then bands of 4000 columns.
open('indices-wide.raw', 'wb').write(
    bytes(((x % 2) * 15 if x < 4000 else (x // 4000) % 16) for y in range(2) for x in range(32800)))
PY

# --- JPEG: made by cjpeg, decoded by djpeg.
cjpeg -quality 90 -outfile rgb.jpg src.ppm
cjpeg -quality 90 -sample 1x1 -outfile rgb444.jpg src.ppm
cjpeg -grayscale -quality 85 -outfile grey.jpg src.pgm
cjpeg -quality 80 -progressive -outfile progressive.jpg src.ppm
cjpeg -quality 80 -arithmetic -restart 1 -outfile arithmetic.jpg src.ppm
cjpeg -quality 95 -rgb -outfile plainrgb.jpg src.ppm
for f in rgb rgb444 grey progressive arithmetic plainrgb; do
  cp $f.jpg "$out/$f.jpg"
  djpeg -pnm -outfile "$out/$f.djpeg.pnm" $f.jpg
done
# Decoded at the library's reduced scales (pictures drawn smaller).
djpeg -scale 1/2 -pnm -outfile "$out/rgb.half.djpeg.pnm" rgb.jpg
djpeg -scale 1/4 -pnm -outfile "$out/grey.quarter.djpeg.pnm" grey.jpg

# --- JPEG 2000: made by opj_compress, decoded by opj_decompress into raw planes.
opj_compress -i src.ppm -o rgb.jp2 >/dev/null
opj_compress -i src.pgm -o grey.j2k >/dev/null
opj_compress -i src.ppm -o lossy.jp2 -r 20 >/dev/null
opj_compress -i rgba.raw -F 64,48,4,8,u -o rgba.j2k >/dev/null
opj_compress -i cmyk.raw -F 64,48,4,8,u -o cmyk.j2k >/dev/null
opj_compress -i grey16.raw -F 64,48,1,16,u -o grey16.j2k >/dev/null
opj_compress -i signed8.raw -F 64,48,1,8,s -o signed8.j2k >/dev/null
opj_compress -i ycc420.raw -F 64,48,3,8,u@1x1:2x2:2x2 -mct 0 -o ycc420.j2k >/dev/null
opj_compress -i bgr.raw -F 64,48,3,8,u -mct 0 -o bgr.j2k >/dev/null
opj_compress -i greyalpha.raw -F 64,48,2,8,u -o greyalpha.j2k >/dev/null
opj_compress -i ycc-edge.raw -F 2,1,3,8,u -mct 0 -n 1 -o ycc-edge.j2k >/dev/null
opj_compress -i indices4.raw -F 64,48,1,4,u -o indexed4.j2k >/dev/null
opj_compress -i indices-wide.raw -F 32800,2,1,4,u -n 1 -o indexed-wide.j2k >/dev/null

# JP2 files around codestreams, for what opj_compress does not write: a
# channel definition listing the colours blue, green, red; one marking an
# opacity channel; an sYCC colour box.
python3 - <<'PY'
import struct
def box(t, d): return struct.pack('>I', 8 + len(d)) + t + d
def jp2(cs, ncomp, enumcs, cdef=None, w=64, h=48):
    ihdr = box(b'ihdr', struct.pack('>IIHBBBB', h, w, ncomp, 7, 7, 0, 0))
    colr = box(b'colr', struct.pack('>BBBI', 1, 0, 0, enumcs))
    hdr = ihdr + colr
    if cdef:
        hdr += box(b'cdef', struct.pack('>H', len(cdef)) + b''.join(struct.pack('>HHH', *e) for e in cdef))
    return (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + struct.pack('>I', 0) + b'jp2 ')
            + box(b'jp2h', hdr) + box(b'jp2c', cs))
bgr = open('bgr.j2k', 'rb').read()
open('bgr-cdef.jp2', 'wb').write(jp2(bgr, 3, 16, [(0, 0, 3), (1, 0, 2), (2, 0, 1)]))
rgba = open('rgba.j2k', 'rb').read()
open('rgba-cdef.jp2', 'wb').write(jp2(rgba, 4, 16, [(0, 0, 1), (1, 0, 2), (2, 0, 3), (3, 1, 0)]))
ycc = open('ycc420.j2k', 'rb').read()
open('sycc.jp2', 'wb').write(jp2(ycc, 3, 18))
open('sycc-edge.jp2', 'wb').write(jp2(open('ycc-edge.j2k', 'rb').read(), 3, 18, w=2, h=1))
# Grey with its opacity marked; CMYK said by the colour box alone.
ga = open('greyalpha.j2k', 'rb').read()
open('greyalpha-cdef.jp2', 'wb').write(jp2(ga, 2, 17, [(0, 0, 1), (1, 1, 0)]))
open('cmyk-colr.jp2', 'wb').write(jp2(open('cmyk.j2k', 'rb').read(), 4, 12))
PY

for f in rgb.jp2 grey.j2k lossy.jp2 rgba.j2k cmyk.j2k grey16.j2k signed8.j2k bgr-cdef.jp2 rgba-cdef.jp2 sycc.jp2; do
  cp $f "$out/$f"
  opj_decompress -i $f -o "$out/$f.opj.raw" >/dev/null
done
# The tool's decode at a quarter of the size (two resolution levels dropped).
opj_decompress -i grey.j2k -o "$out/grey.j2k.r2.opj.raw" -r 2 >/dev/null
cp sycc-edge.jp2 greyalpha.j2k greyalpha-cdef.jp2 cmyk-colr.jp2 "$out/"
# The samples the lossless files were made from, for exact comparisons.
cp cmyk.raw grey16.raw signed8.raw rgba.raw greyalpha.raw "$out/"
cp indexed4.j2k indices4.raw indexed-wide.j2k "$out/"
