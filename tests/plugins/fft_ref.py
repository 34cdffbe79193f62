#!/usr/bin/env python3
"""numpy's FFT of the vectors the FFT test wrote.

Argument: a folder holding x<n>.f64 files (n complex values as little-endian
float64 pairs). For each it writes fft<n>.f64 and ifft<n>.f64 beside it, in
the same layout.
"""
import os
import sys

import numpy as np


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if not (name.startswith("x") and name.endswith(".f64")):
            continue
        n = name[1:-4]
        v = np.fromfile(os.path.join(folder, name), dtype="<f8")
        x = v[0::2] + 1j * v[1::2]
        for kind, y in (("fft", np.fft.fft(x)), ("ifft", np.fft.ifft(x))):
            out = np.empty(2 * len(y), dtype="<f8")
            out[0::2] = y.real
            out[1::2] = y.imag
            out.tofile(os.path.join(folder, kind + n + ".f64"))
    print("ok")


if __name__ == "__main__":
    main()
