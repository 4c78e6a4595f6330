#!/usr/bin/env bash
# Makes the fax fixtures of the codec tests with Debian's encoders: libtiff's
# tiffcp (libtiff-tools: G4, G3 1-D, G3 2-D with and without fill bits, fill
# order 2), ImageMagick (raw group4: and fax: data) and netpbm's pbmtog3
# (-align8, -reversebits). The tests compare our decoding with libtiff's
# decoding of the TIFFs; raw data must decode to the picture of the source's
# G4 TIFF (the same bitmap).
# Run from anywhere; writes into fax/ beside this script.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/fax"
mkdir -p "$out"
rm -f "$out"/*
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import random
rnd = random.Random(1704)

def pbm(name, w, rows):
    data = bytearray()
    for r in rows:
        assert len(r) == w
        for i in range(0, w, 8):
            b = 0
            for j in range(8):
                if i + j < w and r[i + j]:
                    b |= 0x80 >> j
            data.append(b)
    open(name + '.pbm', 'wb').write(b'P4\n%d %d\n' % (w, len(rows)) + bytes(data))

def runs_row(w, runs):
    row, black = [], False
    for n in runs:
        row += [int(black)] * n
        black = not black
    row += [int(black)] * (w - len(row))
    return row[:w]

# Pixel noise: short runs of both colours.
pbm('noise', 203, [[int(rnd.random() < 0.3) for _ in range(203)] for _ in range(37)])
# Text-like blobs: runs of random lengths, rows that resemble the row above.
w, rows, prev = 300, [], None
for y in range(50):
    if prev is not None and rnd.random() < 0.6:
        r = prev[:]
        for _ in range(3):
            x = rnd.randrange(w)
            r[x] ^= 1
    else:
        lens, t = [], 0
        while t < w:
            n = int(rnd.expovariate(1 / 12))
            lens.append(n)
            t += n
        r = runs_row(w, lens)
    rows.append(r)
    prev = r
pbm('blobs', w, rows)
# Dithered rows: every pixel alternates, so a row has as many changing
# elements as pixels; between them plain and half-alternating rows.
w = 96
rows = []
for y in range(12):
    if y % 3 == 0:
        rows.append([(x + y) & 1 for x in range(w)])
    elif y % 3 == 1:
        rows.append([(x + y + 1) & 1 for x in range(w)])
    else:
        rows.append([int(x % 4 < 2) for x in range(w)])
pbm('checker', w, rows)
# Every terminating run and every make-up run (to 2560, and one chain past
# it) of both colours.
w = 2700
rows = []
for n in list(range(64)) + list(range(64, 2561, 64)) + [2600, 2690]:
    rows.append(runs_row(w, [min(n, w - 3), 1]))           # white run n
    rows.append(runs_row(w, [1, min(n, w - 3)]))           # black run n
    rows.append(runs_row(w, [0, min(n, w), 0]))            # black run n from pixel 0
pbm('runs', w, rows)
# Narrow images: one pixel wide, and a width just past a byte.
pbm('narrow', 1, [[1], [0], [1], [1]])
pbm('nine', 9, [[1] * 9, [0] * 9, [int(x % 2 == 0) for x in range(9)], [int(x == 8) for x in range(9)]])
# An all-white page, 1728 wide and 100 rows.
pbm('white', 1728, [[0] * 1728 for _ in range(100)])
PY

for src in noise blobs checker runs narrow nine white; do
  pnmtotiff -none -miniswhite "$src.pbm" > "$src.tif" 2>/dev/null
  tiffcp -r 100000 -c g4 "$src.tif" "$out/$src.g4.tif"
  tiffcp -r 100000 -c g3:1d "$src.tif" "$out/$src.g3-1d.tif"
  tiffcp -r 100000 -c g3:2d "$src.tif" "$out/$src.g3-2d.tif"
  tiffcp -r 100000 -c g3:2d:fill "$src.tif" "$out/$src.g3-2d-fill.tif"
done
# Fill order 2 (least significant bit first).
tiffcp -r 100000 -c g4 -f lsb2msb noise.tif "$out/noise.g4-lsb.tif"
tiffcp -r 100000 -c g3:2d -f lsb2msb blobs.tif "$out/blobs.g3-2d-lsb.tif"

# Raw data: T.6 with EOFB from ImageMagick; T.4 1-D with EOLs and RTC from
# ImageMagick and netpbm (also byte-aligned EOLs and reversed bits).
for src in noise blobs checker runs nine; do
  convert "$src.pbm" "group4:$out/$src.g4"
  pbmtog3 -nofixedwidth "$src.pbm" > "$out/$src.g3" 2>/dev/null
  pbmtog3 -nofixedwidth -align8 "$src.pbm" > "$out/$src.align8.g3" 2>/dev/null
  pbmtog3 -nofixedwidth -reversebits "$src.pbm" > "$out/$src.reversed.g3" 2>/dev/null
done
# ImageMagick's fax: is a 1728-pixel page.
convert blobs.pbm "fax:$out/blobs.fax.g3"

# Seeds of the fax fuzzer: five parameter bytes (scheme, Columns - 1, rows - 1,
# flags) and raw data.
seeds="$out/../../../../../fuzz/seeds/fuzz_ccitt"
mkdir -p "$seeds"
python3 - "$out" "$seeds" <<'PY'
import sys, struct
out, seeds = sys.argv[1], sys.argv[2]
def seed(name, k, w, h, flags, data):
    open(f'{seeds}/{name}', 'wb').write(bytes([k + 1]) + struct.pack('<H', w - 1) + bytes([h - 1, flags]) + data)
seed('nine-g4', -1, 9, 4, 16, open(f'{out}/nine.g4', 'rb').read())
seed('noise-g4', -1, 203, 37, 0, open(f'{out}/noise.g4', 'rb').read())
seed('checker-g3', 0, 96, 12, 16, open(f'{out}/checker.g3', 'rb').read())
seed('nine-align8-g3', 0, 9, 4, 1 | 16 | 8, open(f'{out}/nine.align8.g3', 'rb').read())
seed('noise-reversed-g3', 0, 203, 37, 2, open(f'{out}/noise.reversed.g3', 'rb').read())
PY
