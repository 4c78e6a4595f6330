#!/usr/bin/env python3
"""Expected device colours for color_values_test.cpp, computed here from the
colour formulas (CMYK polynomial, CIE L*a*b* to XYZ to sRGB, round half to
even), independently of the engine. Prints C++ table rows; run once and paste:
    python3 make_color_values.py
The CMYK samples are chosen so that every one of the 48 polynomial
coefficients matters: moving any single coefficient by 0.005 either way changes
an expected byte of at least two samples. Samples whose unrounded byte lies within 0.01 of a
rounding tie are avoided, so that the order of floating-point sums cannot
flip a result."""
import itertools

TERMS = ["1", "c", "m", "y", "k", "cm", "cy", "ck", "my", "mk", "yk", "cmy", "cmk", "cyk", "myk", "cmyk"]
COEF = {
    "R": [1, -1, -0.0745, 0, -0.8627, 0.2549, 0, 0.8627, 0.0039, 0.0784, -0.0275, 0.0275, -0.2588, 0.0275, 0.0157, -0.0471],
    "G": [1, -0.3216, -1, -0.051, -0.8784, 0.5138, 0.0236, 0.2588, 0.1608, 0.8784, 0.0314, -0.1137, -0.451, 0.0117, -0.1412, 0.0784],
    "B": [1, -0.0627, -0.451, -1, -0.8745, 0.0862, 0.5176, 0.0784, 0.451, 0.3255, 0.8745, -0.3176, -0.0941, -0.5333, -0.3255, 0.3255],
}


def terms(c, m, y, k):
    v = {"c": c, "m": m, "y": y, "k": k}
    out = []
    for t in TERMS:
        p = 1.0
        if t != "1":
            for ch in t:
                p *= v[ch]
        out.append(p)
    return out


def to_byte(v):
    v = min(max(v, 0.0), 1.0)
    return round(255 * v)  # Python rounds halves to even


def near_tie(v):
    x = 255 * min(max(v, 0.0), 1.0)
    return abs(x - int(x) - 0.5) < 0.01


def cmyk_bytes(cmyk, coef=COEF):
    t = terms(*cmyk)
    return tuple(to_byte(sum(a * b for a, b in zip(coef[ch], t))) for ch in "RGB")


def cmyk_raw(cmyk):
    t = terms(*cmyk)
    return [sum(a * b for a, b in zip(COEF[ch], t)) for ch in "RGB"]


def detects(cmyk, ch, i, delta):
    coef = {k: list(v) for k, v in COEF.items()}
    coef[ch][i] += delta
    return cmyk_bytes(cmyk, coef) != cmyk_bytes(cmyk)


def pick_cmyk_samples():
    """Some mid tones, then samples chosen greedily until every coefficient has
    mattered in two samples."""
    matters = lambda s, ch, i: detects(s, ch, i, 0.005) and detects(s, ch, i, -0.005)
    grid = [x / 10 for x in range(11)]
    candidates = [s for s in itertools.product(grid, repeat=4)
                  if sum(1 for x in s if x > 0) >= 2 and not any(near_tie(v) for v in cmyk_raw(s))]
    need = {(ch, i): 2 for ch in "RGB" for i in range(16)}
    chosen = [(0.3, 0.6, 0.2, 0.1), (0.7, 0.1, 0.5, 0.2), (0.1, 0.2, 0.9, 0.4), (0.5, 0.5, 0.5, 0.5)]
    for s in chosen:
        if any(near_tie(v) for v in cmyk_raw(s)):
            raise SystemExit("near a rounding tie: %s" % (s,))
        for key, n in need.items():
            if n and matters(s, *key):
                need[key] -= 1
    while any(need.values()):
        best = max((s for s in candidates if s not in chosen),
                   key=lambda s: sum(1 for key, n in need.items() if n and matters(s, *key)))
        got = [key for key, n in need.items() if n and matters(best, *key)]
        if not got:
            raise SystemExit("uncovered: %s" % sorted(k for k, n in need.items() if n))
        chosen.append(best)
        for key in got:
            need[key] -= 1
    return chosen


def lab_bytes(L, a, b, white=(0.9505, 1.0, 1.089), rng=(-128, 127, -128, 127)):
    L = min(max(L, 0), 100)
    a = min(max(a, rng[0]), rng[1])
    b = min(max(b, rng[2]), rng[3])
    fy = (L + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200
    g = lambda t: t ** 3 if t >= 6 / 29 else (t - 4 / 29) * 108 / 841
    X, Y, Z = g(fx) * white[0], g(fy) * white[1], g(fz) * white[2]
    rgb = [2.0416 * X - 0.565 * Y - 0.3447 * Z, -0.9692 * X + 1.876 * Y + 0.0416 * Z, 0.0134 * X - 0.1184 * Y + 1.0152 * Z]
    comp = [12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055 for v in rgb]
    if any(near_tie(v) for v in comp):
        raise SystemExit("near a rounding tie: %s" % ((L, a, b),))
    return tuple(to_byte(v) for v in comp)


print("// CMYK samples: {c, m, y, k} -> R, G, B")
for s in pick_cmyk_samples():
    r, g, b = cmyk_bytes(s)
    print("      {{%s, %s, %s, %s}, RGB(%d, %d, %d)}," % (*s, r, g, b))

print("// Lab with the manager's defaults (D65, a and b in -128..127)")
for lab in [(50, 40, -30), (70, -60, 45), (30, 20, 60), (85, -10, -35), (5, 30, 0), (60, 200, -300)]:
    print("      {{%s, %s, %s}, RGB(%d, %d, %d)}," % (*lab, *lab_bytes(*lab)))

print("// Lab in a space with white point D50 and /Range [-50 50 -60 60]")
d50 = (0.9642, 1.0, 0.8249)
for lab in [(50, 40, -30), (70, -60, 45), (40, 10, 80)]:
    print("      {{%s, %s, %s}, RGB(%d, %d, %d)}," % (*lab, *lab_bytes(*lab, white=d50, rng=(-50, 50, -60, 60))))

print("// Separation through [/ICCBased << /Alternate /DeviceCMYK >>], tint 1 -> CMYK (0.2 0.7 0.1 0.3)")
print("      RGB(%d, %d, %d)" % cmyk_bytes((0.2, 0.7, 0.1, 0.3)))
