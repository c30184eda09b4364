#!/usr/bin/python3
"""Independent oracles of the filter units' maths, from the published formulas.

Usage: filter_oracles.py COMMAND ARGS...
  curves ALEXA_LUT SLOG_LUT CINESTYLE_TXT   checks the unit's curve files; prints "ok" or the faults
  constants                                 prints the derived constants, one "name value" a line
  alexa LUT PIXELS PARAMS OUT               the look of float32 RGBA pixels into OUT (float32 RGBA)
  falsecolor COUNT                          the false colour of the ramp i / COUNT, "r g b" a line
  mhc MOSAIC WIDTH HEIGHT REDX REDY OUT     Malvar-He-Cutler of a float32 mosaic into OUT (RGB)
  dcraw MOSAIC WIDTH HEIGHT PATTERN OUT     dcraw's bilinear of the mosaic (12-bit DNG) into OUT (RGB)
"""
import math
import sys

import numpy as np

CUT, A, B, C, D, E, F = 0.010591, 5.555556, 0.052272, 0.247190, 0.385537, 5.367655, 0.092809


def logc_decode(t):
    t = np.asarray(t, dtype=np.float64)
    return np.where(t > E * CUT + F, (10.0 ** ((t - D) / C) - B) / A, (t - F) / E)


def logc_encode(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(x > CUT, C * np.log10(np.maximum(A * x + B, 1e-300)) + D, E * x + F)


LMAX = float(logc_decode(1.0))
LK = ((0.8 + 0.099) / 1.099) ** (1 / 0.45)
K = 0.45 * 0.899 * math.log(LMAX / LK) / 0.2


def video(x):
    x = np.asarray(x, dtype=np.float64)
    low = 4.5 * x
    mid = 1.099 * np.power(np.maximum(x, 0.018), 0.45) - 0.099
    u = np.log(np.maximum(x, LK) / LK) / math.log(LMAX / LK)
    high = 0.8 + 0.2 * K * u / (1 + (K - 1) * u)
    v = np.where(x < 0.018, low, np.where(x <= LK, mid, high))
    return np.clip(v, 0.0, 1.0)


def slog2_decode(y):
    y = np.asarray(y, dtype=np.float64)
    x = np.where(y >= 0.030001222851889303, 10.0 ** ((y - 0.646596) / 0.432699) - 0.037584,
                 (y - 0.030001222851889303) / 5.0)
    return 0.9 * (219.0 / 155.0) * x


def sgamut_to_709():
    """The matrix from the published primaries (S-Gamut and Rec. 709, both D65)."""
    def npm(xy, white):
        m = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in xy]).T
        w = np.array([white[0] / white[1], 1.0, (1 - white[0] - white[1]) / white[1]])
        return m * np.linalg.solve(m, w)
    d65 = (0.3127, 0.3290)
    sgamut = npm([(0.73, 0.28), (0.14, 0.855), (0.10, -0.05)], d65)
    rec709 = npm([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], d65)
    return np.linalg.inv(rec709) @ sgamut


def read_four_columns(path):
    rows = [line.split() for line in open(path).read().splitlines()]
    return np.array([[float(v) for v in row[:4]] for row in rows])


def command_curves(alexa, slog, cinestyle):
    faults = []
    codes = np.arange(1024) / 1023.0
    table = read_four_columns(alexa)
    expected = np.round(65535 * video(logc_decode(codes)))
    if table.shape != (1024, 4) or np.abs(table[:, 1:] - expected[:, None]).max() > 1:
        faults.append("alexa tone map differs from round(65535 V(LogC3^-1(i/1023)))")
    s = read_four_columns(slog)
    expected = np.round(65535 * video(slog2_decode(codes)))
    if s.shape != (1024, 4) or np.abs(s[:, 1:] - expected[:, None]).max() > 1:
        faults.append("slog curve differs from round(65535 V(S-Log2^-1(i/1023)))")
    from scipy.interpolate import PchipInterpolator
    curve = PchipInterpolator([0, 0.25, 0.5, 0.75, 1], [0, 0.19, 0.52, 0.84, 1])
    values = np.array([float(line) for line in open(cinestyle).read().splitlines()])
    if values.shape != (1024,) or np.abs(values - np.round(1023 * curve(codes))).max() > 1:
        faults.append("cinestyle curve differs from PCHIP through the five points")
    # Above the knee: monotone, and continuous in value and slope at the knee.
    linear = logc_decode(codes)
    above = table[linear > LK, 1]
    if np.any(np.diff(above) < 0):
        faults.append("tone map not monotone above the knee")
    h = 1e-7
    left = (video(LK) - video(LK - h)) / h
    right = (video(LK + h) - video(LK)) / h
    if abs(left - right) > 1e-4 * left or abs(float(video(LK)) - 0.8) > 1e-9:
        faults.append("video curve not smooth at the knee: %r %r" % (left, right))
    print("ok" if not faults else "\n".join(faults))


def command_constants():
    values = {
        "printerLightStep": C * math.log10(2),
        "greyLogC": float(logc_encode(0.18)),
        "oneLogC": float(logc_encode(1.0)),
        "lmax": LMAX,
        "knee": LK,
        "k": K,
        "v018": float(video(0.18)),
        "v1": float(video(1.0)),
        "vmax": float(video(LMAX)),
        "greyPlusOneStop": float(logc_encode(0.18)) + C * math.log10(2),
        "greyPlusOneStopLinear": float(logc_decode(float(logc_encode(0.18)) + C * math.log10(2))),
        "slog347": float(slog2_decode(283 / 876)),
        "slog347Video": float(video(slog2_decode(283 / 876))),
        "slog582": float(slog2_decode((582 - 64) / 876)),
        "slog1023Matrix": float((sgamut_to_709() @ np.full(3, slog2_decode(959 / 876)))[0]),
        "slog1023MatrixVideo": float(video((sgamut_to_709() @ np.full(3, slog2_decode(959 / 876)))[0])),
    }
    m = sgamut_to_709()
    for r in range(3):
        for c in range(3):
            values["sgamut%d%d" % (r, c)] = float(m[r, c])
    for name, value in values.items():
        print(name, repr(value))


MATRIX = np.array([[1.485007, -0.401216, -0.083791], [-0.033732, 1.282887, -0.249155], [0.010776, -0.122018, 1.111242]])


def alexa_before_tone_map(pixels, params):
    """The float32 RGBA pixels (as float64) and their look up to the tone map: CDL, saturation,
    printer lights, the matrix and the clamp to code values 380 ... max code.

    params: slope r g b, offset r g b, power r g b, saturation, printer lights r g b, max code."""
    p = [float(v) for v in open(params).read().split()]
    slope, offset, power = np.array(p[0:3]), np.array(p[3:6]), np.array(p[6:9])
    saturation, lights, max_code = p[9], np.array(p[10:13]), p[13]
    rgba = np.fromfile(pixels, dtype=np.float32).astype(np.float64).reshape(-1, 4)
    s = np.clip(rgba[:, :3] * slope + offset, 0, 1) ** power
    y = s @ np.array([0.2126, 0.7152, 0.0722])
    t = np.clip(y[:, None] + saturation * (s - y[:, None]), 0, 1)
    printed = t + lights * (C * math.log10(2))
    return rgba, np.clip(printed @ MATRIX.T, 380 / 4095, max_code / 4095)


def command_alexa(lut, pixels, params, out):
    rgba, q = alexa_before_tone_map(pixels, params)
    table = read_four_columns(lut)
    n = table.shape[0]
    columns = [table[:, 3] / 65535, table[:, 2] / 65535, table[:, 1] / 65535]
    grid = np.arange(n) / (n - 1)
    result = rgba.copy()
    for c in range(3):
        result[:, c] = np.interp(q[:, c], grid, columns[c])
    result.astype(np.float32).tofile(out)


BANDS = [(2.5, (0.5, 0, 0.5)), (10, (0, 0, 1)), (20, (0, 0.5, 0.5)), (38, None), (48, (0, 0.8, 0)), (52, None),
         (58, (1, 0.5, 0.75)), (97, None), (99.5, (1, 1, 0)), (math.inf, (1, 0, 0))]


def command_falsecolor(count):
    count = int(count)
    for i in range(count + 1):
        y = i / count
        for to, colour in BANDS:
            if 100 * y < to:
                print(*(colour if colour else (y, y, y)))
                break


# The five 5 x 5 filters of Malvar, He and Cutler (ICASSP 2004, figure 2), in eighths.
G_AT_RB = [[0, 0, -1, 0, 0], [0, 0, 2, 0, 0], [-1, 2, 4, 2, -1], [0, 0, 2, 0, 0], [0, 0, -1, 0, 0]]
ROW_AT_G = [[0, 0, 0.5, 0, 0], [0, -1, 0, -1, 0], [-1, 4, 5, 4, -1], [0, -1, 0, -1, 0], [0, 0, 0.5, 0, 0]]
COLUMN_AT_G = [list(r) for r in zip(*ROW_AT_G)]
OPPOSITE = [[0, 0, -1.5, 0, 0], [0, 2, 0, 2, 0], [-1.5, 0, 6, 0, -1.5], [0, 2, 0, 2, 0], [0, 0, -1.5, 0, 0]]


def command_mhc(mosaic, width, height, red_x, red_y, out):
    w, h, rx, ry = int(width), int(height), int(red_x), int(red_y)
    m = np.fromfile(mosaic, dtype=np.float32).astype(np.float64).reshape(h, w)

    def conv(kernel):
        k = np.array(kernel) / 8.0
        result = np.zeros_like(m)
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                if k[dy + 2, dx + 2]:
                    result[2:-2, 2:-2] += k[dy + 2, dx + 2] * m[2 + dy:h - 2 + dy, 2 + dx:w - 2 + dx]
        return result

    g_rb, row_g, col_g, opp = conv(G_AT_RB), conv(ROW_AT_G), conv(COLUMN_AT_G), conv(OPPOSITE)
    yy, xx = np.mgrid[0:h, 0:w]
    red_row = (yy % 2) == ry
    red_col = (xx % 2) == rx
    is_r, is_b = red_row & red_col, ~red_row & ~red_col
    g_red_row, g_blue_row = red_row & ~red_col, ~red_row & red_col
    rgb = np.zeros((h, w, 3))
    rgb[..., 0] = np.select([is_r, g_red_row, g_blue_row, is_b], [m, row_g, col_g, opp])
    rgb[..., 1] = np.select([is_r | is_b], [g_rb], m)
    rgb[..., 2] = np.select([is_r, g_red_row, g_blue_row, is_b], [opp, col_g, row_g, m])
    rgb.astype(np.float32).tofile(out)


def write_dng(path, codes, pattern):
    """A minimal uncompressed 16-bit CFA DNG of the codes (black 0, white 4095)."""
    import struct
    h, w = codes.shape
    cfa = {0: (1, 0, 2, 1), 1: (0, 1, 1, 2), 2: (1, 2, 0, 1)}[pattern]
    data = codes.astype("<u2").tobytes()
    entries = []  # (tag, type, count, value bytes)

    def add(tag, kind, values):
        fmt = {1: "B", 2: "s", 3: "H", 4: "I", 5: "II"}[kind]
        if kind == 2:
            raw = values.encode() + b"\0"
            entries.append((tag, kind, len(raw), raw))
        elif kind == 5:
            raw = b"".join(struct.pack("<II", *v) for v in values)
            entries.append((tag, kind, len(values), raw))
        else:
            raw = struct.pack("<%d%s" % (len(values), fmt), *values)
            entries.append((tag, kind, len(values), raw))

    add(254, 4, [0]); add(256, 4, [w]); add(257, 4, [h]); add(258, 3, [16]); add(259, 3, [1])
    add(262, 3, [32803]); add(271, 2, "Korvane"); add(272, 2, "Test"); add(273, 4, [0]); add(274, 3, [1])
    add(277, 3, [1]); add(278, 4, [h]); add(279, 4, [len(data)]); add(284, 3, [1])
    add(33421, 3, [2, 2]); add(33422, 1, list(cfa)); add(50706, 1, [1, 4, 0, 0]); add(50708, 2, "Korvane Test")
    add(50714, 4, [0]); add(50717, 4, [4095])
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    extra_offset = 8 + ifd_size
    extra = b""
    packed = []
    for tag, kind, count, raw in entries:
        if len(raw) <= 4:
            packed.append(struct.pack("<HHI", tag, kind, count) + raw.ljust(4, b"\0"))
        else:
            packed.append(struct.pack("<HHII", tag, kind, count, extra_offset + len(extra)))
            extra += raw + (b"\0" if len(raw) % 2 else b"")
    data_offset = extra_offset + len(extra)
    packed = [p if not p.startswith(struct.pack("<H", 273)) else struct.pack("<HHII", 273, 4, 1, data_offset)
              for p in packed]
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) + b"".join(packed) +
                struct.pack("<I", 0) + extra + data)


def command_dcraw(mosaic, width, height, pattern, out):
    import os
    import subprocess
    w, h = int(width), int(height)
    m = np.fromfile(mosaic, dtype=np.float32).reshape(h, w)
    codes = np.round(np.clip(m, 0, 1) * 4095).astype(np.uint16)
    dng = out + ".dng"
    write_dng(dng, codes, int(pattern))
    try:
        ppm = subprocess.run(["dcraw", "-q", "0", "-o", "0", "-r", "1", "1", "1", "1", "-4", "-c", dng],
                             check=True, capture_output=True).stdout
    finally:
        os.remove(dng)
    # A binary PPM: "P6 width height maxval" then 16-bit big-endian samples.
    parts = ppm.split(maxsplit=4)
    pw, ph, maxval = int(parts[1]), int(parts[2]), int(parts[3])
    if (pw, ph) != (w, h) or maxval != 65535:
        sys.exit("dcraw made %dx%d of %d" % (pw, ph, maxval))
    rgb = np.frombuffer(parts[4][: w * h * 6], dtype=">u2").astype(np.float64).reshape(h, w, 3) / 65535.0
    rgb.astype(np.float32).tofile(out)


if __name__ == "__main__":
    commands = {"dcraw": command_dcraw, "curves": command_curves, "constants": command_constants, "alexa": command_alexa,
                "falsecolor": command_falsecolor, "mhc": command_mhc}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
