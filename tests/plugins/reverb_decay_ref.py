#!/usr/bin/env python3
"""Decay time of an impulse response by Schroeder's backward integration.

Arguments: a file of little-endian 32-bit float samples, the sample rate, and
the upper and lower level in dB (negative) between which the energy decay
curve is fitted by least squares. Prints the time in seconds the fitted line
takes to fall by 60 dB.
"""
import sys

import numpy as np


def main():
    path, rate, upper, lower = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    h = np.fromfile(path, dtype="<f4").astype(np.float64)
    energy = np.cumsum((h * h)[::-1])[::-1]
    edc = 10.0 * np.log10(energy / energy[0] + 1e-300)
    first = np.argmax(edc <= upper)
    last = np.argmax(edc <= lower)
    if last <= first:
        print("nan")
        return
    t = np.arange(first, last) / rate
    slope, _ = np.polyfit(t, edc[first:last], 1)
    print(-60.0 / slope)


if __name__ == "__main__":
    main()
