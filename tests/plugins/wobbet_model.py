#!/usr/bin/python3
"""A model of one channel of Wobbet in numpy, for the tests beside it.

  wobbet_model.py chain IN OUT RATE SEEDS VALUES
      runs the float32 samples of IN through the tremolo, the chorus and the
      wow of one channel and the dry/wet mix, and writes the float32 result to
      OUT; prints "ok". SEEDS: the three blocks' seeds "t,c,w"; VALUES: the
      seven knob values as the bits of float32s, comma-separated.

Each block's random source (1 Hz) draws r = the upper bits of seed * 16384
after seed := seed * 134775813 + 1 (mod 2^32), and answers
(x - min) / (max - min) after x := (r / 16384) k + x (1 - k),
x := 0.99999 x + 0.000005 and the widening of the range; k = (1 - tan e) /
(1 + tan e), e = (rate / 2 - 1) / rate * pi / 2. Single precision throughout.
"""
import math
import struct
import sys

import numpy as np

F = np.float32


class Source:
    def __init__(self, rate, seed):
        e = (rate / 2.0 - 1.0) / rate * (math.pi / 2.0)
        t = math.tan(e)
        k = (1.0 - t) / (1.0 + t)
        if not k <= 1.0:
            k = 1.0
        self.k = F(k)
        self.omk = F(1.0) - self.k
        self.x = F(0.5)
        self.mn = F(0.5)
        self.mx = F(0.5) + F(0.00001)
        self.seed = seed

    def next(self):
        self.seed = (self.seed * 134775813 + 1) & 0xFFFFFFFF
        r = (self.seed * 16384) >> 32
        self.x = (F(r) / F(16384.0)) * self.k + self.x * self.omk
        self.x = F(0.99999) * self.x + F(0.000005)
        self.mn = min(self.mn, self.x)
        self.mx = max(self.mx, self.x)
        return (self.x - self.mn) / (self.mx - self.mn)


def chain(x, rate, seeds, v):
    tremolo_depth, size, chorus_depth, wow_freq, wow_depth, dry_wet, gain = v
    length = int(round(10.0 ** (2.0 * float(size) + 1.0) * rate / 100000.0)) + 1
    st, sc, sw = Source(rate, seeds[0]), Source(rate, seeds[1]), Source(rate, seeds[2])
    line = np.zeros(length, dtype=F)
    write = 0
    span = F(max(length - 2, 0))
    y_state = F(0.0)
    depth_factor = F(wow_depth * wow_freq)
    threshold = F(2.0 ** -32)
    g = F(2.0 ** (4.0 * float(gain) - 2.0))
    dry_gain = F((F(1.0) - dry_wet) * g)
    wet_gain = F(dry_wet * g)
    out = np.zeros(len(x), dtype=F)
    for n, s in enumerate(x):
        dry = s
        s = s * (F(1.0) - tremolo_depth * st.next())
        line[write] = s
        write = (write + 1) % length
        p = sc.next() * chorus_depth * span + F(write)
        i = int(p)
        f = p - F(i)
        if i >= length:
            i -= length
        j = 0 if i + 1 == length else i + 1
        s = (F(1.0) - f) * line[i] + f * line[j]
        c = wow_freq - depth_factor * sw.next()
        y_state = c * s + (F(1.0) - c) * y_state
        if abs(y_state) < threshold:
            y_state = F(0.0)
        s = y_state
        out[n] = s * wet_gain + dry * dry_gain
    return out


def main():
    if sys.argv[1] != "chain":
        raise SystemExit("unknown command")
    x = np.fromfile(sys.argv[2], dtype=F)
    seeds = [int(s) for s in sys.argv[5].split(",")]
    values = [F(struct.unpack("<f", struct.pack("<I", int(b)))[0]) for b in sys.argv[6].split(",")]
    chain(x, float(sys.argv[4]), seeds, values).tofile(sys.argv[3])
    print("ok")


if __name__ == "__main__":
    main()
