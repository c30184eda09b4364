"""Samples a chain of cubic Bezier segments the independent way: for every x = i / (L - 1) the
segment holding x, its parameter found by bisection on de Casteljau's x, and de Casteljau's y
there, as a code value of 4095 full scale.

Input on stdin: the sample count L, then one line per segment of eight numbers
(start, start handle, end handle, end; x then y of each). Output: L code values, one a line."""

import sys


def de_casteljau(p0, p1, p2, p3, u):
    a = p0 + (p1 - p0) * u
    b = p1 + (p2 - p1) * u
    c = p2 + (p3 - p2) * u
    ab = a + (b - a) * u
    bc = b + (c - b) * u
    return ab + (bc - ab) * u


def main():
    lines = [line.split() for line in sys.stdin.read().strip().splitlines()]
    length = int(lines[0][0])
    segments = [[float(v) for v in line] for line in lines[1:]]
    out = []
    for i in range(length):
        x = i / (length - 1)
        segment = segments[-1]
        for s in segments:
            if s[0] <= x <= s[6]:
                segment = s
                break
        xs = segment[0::2]
        ys = segment[1::2]
        low, high = 0.0, 1.0
        for _ in range(60):
            mid = (low + high) / 2
            if de_casteljau(*xs, mid) < x:
                low = mid
            else:
                high = mid
        y = de_casteljau(*ys, (low + high) / 2)
        out.append(str(int(round(y * 4095))))
    sys.stdout.write("\n".join(out) + "\n")


main()
