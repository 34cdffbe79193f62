#!/usr/bin/env python3
"""Impulse response of Echoloom's loop, taps and filters.

Arguments: rate, frames, dry, wet, loop time (ms), feedback, high-pass and
low-pass corners (Hz), then pairs of tap time (0 .. 65536) and level (%).
Prints the response to a unit impulse at frame 0, one channel.

The loop of L = rate * T div 1000 samples is written with fb * old + x; each
tap reads the loop (w - delay) mod L back, delay = trunc(time / 65536 * L);
the sum, times the wet level, runs through a one-pole low-pass of divisor
k_l = max(1, rate / (2 LPF)), from which a one-pole low-pass of divisor
k_h = max(1, rate / (2 HPF)) of it is taken away; the dry signal is added.
"""
import sys

import numpy as np


def main():
    a = [float(v) for v in sys.argv[1:]]
    rate, frames = int(a[0]), int(a[1])
    dry, wet, loop_ms, fb, hpf, lpf = a[2] / 100, a[3] / 100, int(a[4]), a[5] / 100, a[6], a[7]
    taps = [(int(a[i]), a[i + 1] / 100) for i in range(8, len(a), 2)]
    length = max(1, rate * loop_ms // 1000)
    delays = np.array([int(t / 65536.0 * length) for t, _ in taps], dtype=np.int64)
    levels = np.array([lv for _, lv in taps])
    kh = max(1.0, rate / (2.0 * hpf))
    kl = max(1.0, rate / (2.0 * lpf))
    x = np.zeros(frames)
    x[0] = 1.0
    loop = np.zeros(length)
    q = r = 0.0
    y = np.zeros(frames)
    w = 0
    for n in range(frames):
        loop[w] = fb * loop[w] + x[n]
        s = float(np.dot(loop[(w - delays) % length], levels)) if len(taps) else 0.0
        q = ((kl - 1.0) * q + wet * s) / kl
        r = ((kh - 1.0) * r + q) / kh
        y[n] = q - r + dry * x[n]
        w = (w + 1) % length
    print(" ".join("%.9g" % v for v in y))


if __name__ == "__main__":
    main()
