#!/usr/bin/python3
"""A model of the dynamics family's insertion types in numpy, for the tests beside it.

  dynamics_model.py CODE RATE IN OUT P0 P1 ...
      runs the float32 samples of IN through the insertion type CODE (hex) at RATE with the
      parameters P0.. (already within their rows) and writes the float32 result to OUT; prints "ok".
  dynamics_model.py --runs FILE
      does the same for each line "CODE RATE IN OUT P0 P1 ..." of FILE, in one start of the
      interpreter; prints "ok" once all are written.

The model is written from the types' definitions, not from their code: every cell is a float32 and
every sample's arithmetic is float32 in the order the definitions give, except where they ask for
doubles (the quality change's follower, the stereo link, the warp).
"""
import math
import struct
import sys

import numpy as np

F = np.float32
D = np.float64
FLT_MAX = 3.4028234663852886e38
FLUSH = F(2.0 ** -48)


def db(p):
    return F(2.0 ** (p / 60.0))


def inv_ratio(p, infinite):
    return F(infinite) if p >= 128 else F(2.0 ** (-p / 32.0))


def attack(p, sr):
    return F(1.0 / (sr * p / 1000.0)) if p > 0 else F(1)


def release(p, sr):
    return F(1.0 / (sr * p / 100.0)) if p > 0 else F(1)


def flush(v):
    return F(0) if abs(v) < FLUSH else v


def target(level, t, r, below):
    if level > t:
        return t + (level - t) * r if r > F(0) else t
    return below


def follow(g, over, a, r):
    return max(g - a, F(0)) if over else min(g + r, F(1))


def warp(freq, sr):
    w = F((sr // 2 - D(F(freq))) / sr * (math.pi / 2))
    t = math.tan(D(w))
    r = F((t + 1.0) / (1.0 - t))
    return F(1) if r < F(1) else r


def peak(x, p, sr, expand):
    t, r, a, rl, out = db(p[0]), inv_ratio(p[1], -1.0), attack(p[2], sr), release(p[3], sr), db(p[4])
    g = F(1)
    y = []
    for v in x:
        level = abs(v)
        g = follow(g, level * g > target(level, t, r, level), a, rl)
        y.append((F(2) - g) * v * out if expand else v * g * out)
    return y


def average(x, p, sr, expand):
    t, r, a, rl, out = db(p[0]), inv_ratio(p[1], -1.0), attack(p[4], sr), release(p[5], sr), db(p[6])
    n = p[2]
    keep, inv = F(n - 1), F(1.0 / n)
    k = F((p[3] * 240.0 / 100.0 + 16.0) / 256.0)
    ak, rk = a * k, rl * k
    g, v, e = F(1), F(0), F(0)
    y = []
    for s in x:
        level = abs(s)
        e = flush((keep * e + level) * inv)
        if level * g > target(e, t, r, level):
            v = max(v - ak, -a)
        else:
            v = min(v + rk, rl)
        g = min(max(g + v, F(0)), F(1))
        y.append((F(2) - g) * s * out if expand else s * g * out)
    return y


def gate(x, p, sr):
    t, a, rl = db(p[0]), attack(p[1], sr), release(p[2], sr)
    g = F(0)
    y = []
    for v in x:
        g = min(g + a, F(1)) if abs(v) > t else max(g - rl, F(0))
        y.append(v * g)
    return y


def limiter(x, p, sr):
    t, a, rl = db(p[0]), attack(p[1], sr), release(p[2], sr)
    g = F(1)
    y = []
    for v in x:
        level = abs(v)
        g = follow(g, level * g > min(level, t), a, rl)
        y.append(v * g)
    return y


def levelmax(x, p, sr):
    look = max(1, sr * p[2] // 10000)
    rel = max(1, sr * p[3] // 10000)
    gain_in, ceiling = db(p[0]), min(db(p[1]), F(0.99999994))
    inv_look, inv_rel = F(1.0 / look), F(1.0 / rel)
    ring = [F(0)] * look
    index, g, s, c, end = 0, F(1), F(0), 0, F(1)
    out = []
    for v in x:
        y = v * gain_in
        leaving = ring[index]
        ring[index] = y
        if c > 0:
            g = g + s
            c -= 1
            if c == 0:
                if s < F(0):
                    g = end  # the fall ends at its aim
                    c = rel
                    s = (F(1) - g) * inv_rel
                else:
                    g, s = F(1), F(0)
        if s < F(0):
            pr = g + F(c) * s
            pr = pr + (F(1) - pr) * inv_rel * F(look - c)
            if pr > F(1) or pr < F(0):
                pr = F(1)
        else:
            pr = F(1) if c <= look else g + F(look) * s
        if abs(pr * y) > ceiling:
            aim = ceiling / abs(y)
            needed = (aim - g) * inv_look
            if needed < s:
                s, c, end = needed, look, aim
        out.append(min(max(leaving * g, -ceiling), ceiling))
        index = 0 if index + 1 >= look else index + 1
    return out


def triclamp(x, p, sr):
    delay = sr * p[2] // 1000
    n = delay + max(1, sr * p[3] // 1000)
    dyn, out, t = F(p[1] / 100.0), db(p[4]), F(2.0 ** (p[0] / 60.0) / math.sqrt(2.0))
    inv = F(1.0 / n)
    ring = [F(0)] * n
    total, index = F(0), 0
    y = []
    for v in x:
        total = total + abs(v) - abs(ring[index])
        ring[index] = v
        j = index - delay + (n if index - delay < 0 else 0)
        y.append(ring[j] * ((t + (t - total * inv) * dyn) * out))
        index = 0 if index + 1 >= n else index + 1
    return y


def deesser(x, p, sr):
    t, r, a, rl = db(p[0]), inv_ratio(p[1], -1.0 / 256.0), attack(p[2], sr), release(p[3], sr)
    w = warp(p[4] * 10, sr)
    w1, inv_w = w - F(1), F(1) / w
    g, lp = F(1), F(0)
    y = []
    for v in x:
        lp = flush((w1 * lp + v) * inv_w)
        h = v - lp
        level = abs(h)
        g = follow(g, level * g > target(level, t, r, level), a, rl)
        y.append(h * g + lp)
    return y


def dynamics2(x, p, sr):
    half = max(1, sr * p[1] // 20000)
    n = 2 * half
    e, scale = F(2.0 ** (p[0] / 100.0)), F(math.sqrt(2.0) / n)
    ring = [F(0)] * n
    total, index = F(0), 0
    y = []
    for v in x:
        total = total + abs(v) - abs(ring[index])
        ring[index] = v
        j = index - half + (n if index - half < 0 else 0)
        m = total * scale
        d = ring[j]
        if not m > F(0):
            y.append(d)
        else:
            o = (abs(d) / m) ** e * m
            y.append(o if d > F(0) else -o)
        index = 0 if index + 1 >= n else index + 1
    return y


def quality(x, p, sr):
    c, level = F(p[0] / 100.0), db(p[4])
    d = F((100 - max(p[1], 0)) / 100.0)
    t = db(p[2])
    r = F(2.0 ** (-p[3] / 32.0)) if p[3] < 127 else F(0)
    follower = F(0)
    y = []
    for v in x:
        f = D(follower) * D(d) + (D(v) - D(follower)) * D(c)
        if f > D(t):
            f = (f - D(t)) * D(r) + D(t)
        elif f < -D(t):
            f = (f + D(t)) * D(r) - D(t)
        ok = False
        if abs(f) <= FLT_MAX:
            kept = F(f)
            o = D(kept) * D(level)
            if abs(o) <= FLT_MAX:
                follower, ok = kept, True
                y.append(F(o))
        if not ok:
            d = F(D(d) * 0.9)
            y.append(v)
    return y


def tremolo(x, p, sr):
    half = max(1, (sr * 100 // p[0]) // 2)
    depth = F(p[1] / 100.0)
    step = F(D(depth) / half)
    pos = (p[2] + 270) % 360 * 2 * half // 360 - half
    gain = (F(1) - depth) + F(abs(pos)) * step
    y = []
    for v in x:
        pos += 1
        if pos >= half:
            pos = -half
        gain = gain + step if pos >= 0 else gain - step
        y.append(v * gain)
    return y


TYPES = {
    0x0100: gate,
    0x0180: lambda x, p, sr: peak(x, p, sr, True),
    0x01A0: lambda x, p, sr: average(x, p, sr, True),
    0x0200: limiter,
    0x0280: levelmax,
    0x0300: lambda x, p, sr: peak(x, p, sr, False),
    0x0320: lambda x, p, sr: average(x, p, sr, False),
    0x0340: triclamp,
    0x0380: deesser,
    0x0410: dynamics2,
    0x0600: quality,
    0x0C00: tremolo,
}


def run(args):
    code, sr = int(args[0], 16), int(args[1])
    params = [int(v) for v in args[4:]] + [0] * 16
    x = [F(v) for v in np.fromfile(args[2], dtype=np.float32)]
    y = TYPES[code](x, params, sr)
    np.array(y, dtype=np.float32).tofile(args[3])


def main():
    if sys.argv[1] == "--runs":
        with open(sys.argv[2]) as runs:
            for line in runs:
                if line.split():
                    run(line.split())
    else:
        run(sys.argv[1:])
    print("ok")


if __name__ == "__main__":
    main()
