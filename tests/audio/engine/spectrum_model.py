#!/usr/bin/env python3
"""numpy's spectrum of the blocks the spectrum test wrote.

Argument: a folder holding block.f64 (1024 little-endian float64 samples).
The first and the second 512 samples are each windowed by
w(m) = 0.5 - 0.5 cos(2 pi m / 512), m = 0..511 (the periodic window, not
numpy's hanning), transformed, and bands 0..255 of each written as
magnitude / 512 to mags.f64: the first half's 256 bands, then the second's.
"""
import os
import sys

import numpy as np


def main():
    folder = sys.argv[1]
    x = np.fromfile(os.path.join(folder, "block.f64"), dtype="<f8")
    m = np.arange(512)
    w = 0.5 - 0.5 * np.cos(2 * np.pi * m / 512)
    out = []
    for half in (x[:512], x[512:1024]):
        spectrum = np.fft.fft(w * half)
        out.append(np.abs(spectrum[:256]) / 512)
    np.concatenate(out).astype("<f8").tofile(os.path.join(folder, "mags.f64"))
    print("ok")


if __name__ == "__main__":
    main()
