#!/usr/bin/python3
"""Oracles of the effect cores' tests, written from the formulas, not from our code.

  alexa TONEMAP PIXELS PARAMS OUT   the ALEXA look of float32 RGBA pixels into OUT (float32 RGBA);
                                    TONEMAP holds 4096 integers 0 ... 4095, one a line
"""
import math
import sys

import numpy as np

C = 0.247190  # LogC3 EI 800: the step of one stop is C log10 2
MATRIX = np.array([[1.485007, -0.401216, -0.083791], [-0.033732, 1.282887, -0.249155], [0.010776, -0.122018, 1.111242]])


def command_alexa(tonemap, pixels, params, out):
    """params: slope r g b, offset r g b, power r g b, saturation, printer lights r g b, max code."""
    p = [float(v) for v in open(params).read().split()]
    slope, offset, power = np.array(p[0:3]), np.array(p[3:6]), np.array(p[6:9])
    saturation, lights, max_code = p[9], np.array(p[10:13]), p[13]
    rgba = np.fromfile(pixels, dtype=np.float32).astype(np.float64).reshape(-1, 4)
    s = np.clip(rgba[:, :3] * slope + offset, 0, 1) ** power
    y = s @ np.array([0.2126, 0.7152, 0.0722])
    t = np.clip(y[:, None] + saturation * (s - y[:, None]), 0, 1)
    printed = t + lights * (C * math.log10(2))
    q = np.clip(printed @ MATRIX.T, 380 / 4095, max_code / 4095)
    table = np.array([float(v) for v in open(tonemap).read().split()]) / 4095
    grid = np.arange(table.size) / (table.size - 1)
    result = rgba.copy()
    for c in range(3):
        result[:, c] = np.interp(q[:, c], grid, table)
    result.astype(np.float32).tofile(out)


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] != "alexa":
        sys.exit(__doc__)
    command_alexa(*sys.argv[2:])
