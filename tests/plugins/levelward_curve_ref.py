#!/usr/bin/env python3
"""Static transfer curves of Levelward's compressor and expander.

Arguments: "comp" or "exp", the knee half-width (dB), the ratio and the
threshold (dB). Prints the output level in dB for the input levels -96 .. +96
dB in 1 dB steps (193 numbers), with a soft knee of the given half-width: a
parabola that joins the two straight parts with matching slopes.
"""
import sys

import numpy as np


def compressor(x, k, r, t):
    y = np.where(x >= t, t + (x - t) / r, x)
    if k > 0:
        lo, hi = t - k, t + k
        u = x - lo
        # Slope 1 at lo, 1/r at hi: y'' constant = (1/r - 1) / (2k).
        knee = lo + u + 0.5 * (1.0 / r - 1.0) / (2.0 * k) * u * u
        y = np.where((x >= lo) & (x < hi), knee, np.where(x < lo, x, t + (x - t) / r))
    return y


def expander(x, k, r, t):
    y = np.where(x < t, t - r * (t - x), x)
    if k > 0:
        lo, hi = t - k, t + k
        u = x - lo
        # Slope r at lo, 1 at hi.
        knee = (t - r * k) + r * u + 0.5 * (1.0 - r) / (2.0 * k) * u * u
        y = np.where((x >= lo) & (x < hi), knee, np.where(x < lo, t - r * (t - x), x))
    return y


def main():
    kind, k, r, t = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    x = np.arange(-96, 97, dtype=np.float64)
    y = compressor(x, k, r, t) if kind == "comp" else expander(x, k, r, t)
    print(" ".join("%.9g" % v for v in y))


if __name__ == "__main__":
    main()
