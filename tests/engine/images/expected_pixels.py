#!/usr/bin/env python3
"""Expected pixels of the raw-sample tests, computed apart from the decoder.

The colour formulas (CMYK polynomial, CIE L*a*b* to sRGB) are written out
again here; the numbers printed are the ones the C++ tables hold. Run it to
check or extend a table: python3 expected_pixels.py
"""

def byte(x):
    # clamp to [0, 1], then 255 x rounded half to even (Python's round)
    x = min(max(x, 0.0), 1.0)
    return round(255 * x)

CMYK_TERMS = [  # term: (red, green, blue) coefficients
    ((), (1, 1, 1)),
    (('c',), (-1, -0.3216, -0.0627)),
    (('m',), (-0.0745, -1, -0.451)),
    (('y',), (0, -0.051, -1)),
    (('k',), (-0.8627, -0.8784, -0.8745)),
    (('c', 'm'), (0.2549, 0.5138, 0.0862)),
    (('c', 'y'), (0, 0.0236, 0.5176)),
    (('c', 'k'), (0.8627, 0.2588, 0.0784)),
    (('m', 'y'), (0.0039, 0.1608, 0.451)),
    (('m', 'k'), (0.0784, 0.8784, 0.3255)),
    (('y', 'k'), (-0.0275, 0.0314, 0.8745)),
    (('c', 'm', 'y'), (0.0275, -0.1137, -0.3176)),
    (('c', 'm', 'k'), (-0.2588, -0.451, -0.0941)),
    (('c', 'y', 'k'), (0.0275, 0.0117, -0.5333)),
    (('m', 'y', 'k'), (0.0157, -0.1412, -0.3255)),
    (('c', 'm', 'y', 'k'), (-0.0471, 0.0784, 0.3255)),
]

def cmyk(c, m, y, k):
    v = {'c': c, 'm': m, 'y': y, 'k': k}
    out = [0.0, 0.0, 0.0]
    for term, coef in CMYK_TERMS:
        p = 1.0
        for t in term:
            p *= v[t]
        for i in range(3):
            out[i] += coef[i] * p
    return tuple(byte(x) for x in out)

def lab(L, a, b, white=(0.9505, 1.0, 1.089), rng=(-128, 127, -128, 127)):
    L = min(max(L, 0), 100)
    a = min(max(a, rng[0]), rng[1])
    b = min(max(b, rng[2]), rng[3])
    fy = (L + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200
    g = lambda t: t ** 3 if t >= 6 / 29 else (t - 4 / 29) * 108 / 841
    X, Y, Z = g(fx) * white[0], g(fy) * white[1], g(fz) * white[2]
    rgb = (2.0416 * X - 0.565 * Y - 0.3447 * Z,
           -0.9692 * X + 1.876 * Y + 0.0416 * Z,
           0.0134 * X - 0.1184 * Y + 1.0152 * Z)
    gamma = lambda v: 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    return tuple(byte(gamma(v)) for v in rgb)

def lab_samples(l8, a8, b8, rng=(-128, 127, -128, 127)):
    # 8-bit samples through the decoder's tables: L = k 100/255, a = aMin + (aMax - aMin) k/255
    return lab(l8 * 100 / 255, rng[0] + (rng[1] - rng[0]) * a8 / 255, rng[2] + (rng[3] - rng[2]) * b8 / 255,
               rng=rng)

if __name__ == '__main__':
    print('CMYK corners', [cmyk(*c) for c in [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1), (0, 0, 0, 0), (1, 1, 1, 1)]])
    print('CMYK thirds (2-bit 1,2,0,1)', cmyk(1 / 3, 2 / 3, 0, 1 / 3))
    print('CMYK 8-bit (51,102,153,0)', cmyk(51 / 255, 102 / 255, 153 / 255, 0))
    print('CMYK 16-bit high bytes (0x80,0x40,0,0x20)', cmyk(0x80 / 255, 0x40 / 255, 0, 0x20 / 255))
    print('Separation cyan tints 0 85 170 255', [cmyk(t / 255, 0, 0, 0) for t in (0, 85, 170, 255)])
    print('Lab 8-bit (255,128,128) (0,128,128) (128,200,60) (200,40,180)',
          [lab_samples(*s) for s in [(255, 128, 128), (0, 128, 128), (128, 200, 60), (200, 40, 180)]])
    print('Lab 4-bit (15,8,8) (8,12,4) (0,8,8)',
          [lab_samples(255, 136, 136), lab_samples(136, 204, 68), lab_samples(0, 136, 136)])
    print('Lab default range (-100..100) 8-bit (128,64,192)', lab_samples(128, 64, 192, rng=(-100, 100, -100, 100)))
