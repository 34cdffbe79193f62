#!/usr/bin/env python3
"""The FFT filter's output by a direct model: its kernel drawn from the curve
by frequency sampling, then a plain convolution.

Arguments: a folder, the range (dB), the size exponent e, the output gain
(0.1 dB) and the channel count. The folder holds curve.i16 (the 2048 points)
and in<c>.f32 for each channel c. Writes out<c>.f64: the input convolved
with the kernel, delayed by C more with two channels and by N more with one,
scaled by the output gain, as long as the input.

The kernel: the first M = C/2 points give the gains 2^(v range / 384), with
the sign (-1)^k that centres the kernel at C/2; mirrored (W[C - k] = W[k])
with bin M zero; the real part of their inverse transform over C points.
"""
import os
import sys

import numpy as np


def kernel(curve, rng, e):
    c = 512 << e
    m = c // 2
    w = np.zeros(c + 1)
    k = np.arange(m)
    w[:m] = np.where(k % 2 == 1, -1.0, 1.0) * np.exp2(curve[:m] * rng * 0.15625 / 60.0)
    w[c - k] = w[k]
    w[m] = 0.0
    return np.real(np.fft.ifft(w[:c]))


def main():
    folder, rng, e, output, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(
        sys.argv[5])
    curve = np.fromfile(os.path.join(folder, "curve.i16"), dtype="<i2").astype(np.float64)
    h = kernel(curve, rng, e)
    n = 1024 << e
    delay = (n // 2) if channels == 2 else n
    gain = 2.0 ** (output / 60.0)
    for ch in range(channels):
        x = np.fromfile(os.path.join(folder, "in%d.f32" % ch), dtype="<f4").astype(np.float64)
        y = np.convolve(x, h)[: len(x)] * gain
        out = np.zeros(len(x))
        out[delay:] = y[: len(x) - delay]
        out.astype("<f8").tofile(os.path.join(folder, "out%d.f64" % ch))
    np.asarray(h, dtype="<f8").tofile(os.path.join(folder, "kernel.f64"))
    print("ok")


if __name__ == "__main__":
    main()
