#!/usr/bin/env python3
"""Writes small seed inputs for the BMP and drawing-device fuzz targets into fuzz/seeds/."""
import os
import struct

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def bmp(w, h, bpp, pal, rows, comp=0, top_down=False):
    palb = b"".join(bytes([c[2], c[1], c[0], 0]) for c in pal)
    data = b"".join(rows)
    off = 14 + 40 + len(palb)
    return (b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
            + struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, bpp, comp, len(data), 0, 0, len(pal), 0)
            + palb + data)


def write(target, name, data):
    d = os.path.join(top, "fuzz", "seeds", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


write("fuzz_bmp", "rgb24.bmp", bmp(3, 2, 24, [], [b"\x01\x02\x03" * 3 + b"\0\0\0"] * 2))
write("fuzz_bmp", "mono.bmp", bmp(9, 2, 1, [(0, 0, 0), (255, 255, 255)], [b"\xaa\x80\0\0"] * 2))
write("fuzz_bmp", "rle8.bmp", bmp(4, 2, 8, [(0, 0, 0), (255, 0, 0)],
                                  [b"\x04\x01\x00\x00", b"\x00\x03\x00\x01\x00\x00\x00\x01"], comp=1))
write("fuzz_bmp", "argb32.bmp", bmp(2, 2, 32, [], [b"\x01\x02\x03\x04" * 2] * 2, top_down=True))
write("fuzz_bmp", "nibbles.bmp", bmp(5, 1, 4, [(1, 2, 3)] * 16, [b"\x12\x34\x50\x00"]))

# Device programs: a header byte (bit 0 plain model), then operations (see fuzz/fuzz_device.h).
rect = bytes([0, 1, 30, 0, 30, 0, 2, 60, 0, 30, 0, 2, 60, 0, 60, 0, 2, 30, 0, 60, 0, 5])
write("fuzz_device", "fill.bin", bytes([8]) + rect + bytes([7]))
write("fuzz_device", "clip-save-restore.bin",
      bytes([12, 11]) + rect + bytes([10, 1, 9, 11]) + rect + bytes([7, 12, 0]))
write("fuzz_device", "dashed-stroke.bin",
      bytes([8, 13, 22, 0, 14, 2, 22, 0, 200, 20, 0, 15, 4]) + rect + bytes([6]))
write("fuzz_device", "plain-model.bin", bytes([1]) + rect + bytes([8, 23, 30, 0, 30, 0, 60, 0, 30, 0, 30, 0, 60, 0]))
