#!/usr/bin/python3
"""Oracles of the effect cores' tests, written from the formulas, not from our code.

  alexa TONEMAP PIXELS PARAMS OUT   the ALEXA look of float32 RGBA pixels into OUT (float32 RGBA);
                                    TONEMAP holds 4096 integers 0 ... 4095, one a line
"""
import os
import sys

import numpy as np

# The look before its tone map is the filter units' oracle, beside this folder.
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "filters", "tests"))
from filter_oracles import alexa_before_tone_map  # noqa: E402


def command_alexa(tonemap, pixels, params, out):
    """params: slope r g b, offset r g b, power r g b, saturation, printer lights r g b, max code."""
    rgba, q = alexa_before_tone_map(pixels, params)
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
