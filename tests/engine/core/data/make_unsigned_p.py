#!/usr/bin/env python3
"""Rewrites a protected file's /P -1836 as /P 4294965460, the same 32 bits
written unsigned, as some writers store it; the cross-reference table's
offsets behind the change move with it. The file key takes /P's four
low-order bytes (ISO 32000-1 7.6.3.3, algorithm 2), so the file still opens:
qpdf, pdftoppm and mutool open the result with the empty password.

Usage: python3 make_unsigned_p.py IN.pdf OUT.pdf"""
import re
import sys

OLD, NEW = b"/P -1836", b"/P 4294965460"


def rewrite(data):
    assert data.count(OLD) == 1
    at = data.index(OLD)
    shift = len(NEW) - len(OLD)
    data = data[:at] + NEW + data[at + len(OLD):]

    def moved(offset):
        return offset + shift if offset > at else offset

    sx = data.rindex(b"startxref")
    table = moved(int(re.match(rb"startxref\s+(\d+)", data[sx:]).group(1)))
    head, tail = data[:table], data[table:sx]
    tail = re.sub(rb"(\d{10}) (\d{5}) n",
                  lambda m: b"%010d %s n" % (moved(int(m.group(1))), m.group(2)), tail)
    return head + tail + b"startxref\n%d\n%%%%EOF\n" % table


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(rewrite(data))
