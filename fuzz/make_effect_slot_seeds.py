#!/usr/bin/python3
"""Writes the seed corpus of the effect slot fuzz target (fuzz/corpus/effect_slot/)
from the tables in fuzz/effect_slot_seeds/*.txt: one seed per line,
    name  side  on  pair  channels  rate  code  P0 P1 ... (up to P15)
side IE or SE, code in hex, the parameters decimal (missing ones 0). Every
seed carries the same seeded samples (noise with a few loud bursts and
silence). A family adds a table of its own and runs this script again.
Run from the fuzz folder: /usr/bin/python3 make_effect_slot_seeds.py"""
import glob
import os
import random
import struct


def samples():
    rng = random.Random(31)
    out = []
    for i in range(2048):
        if 600 <= i < 700:
            v = 0
        elif 1200 <= i < 1240:
            v = rng.choice((32767, -32768))
        else:
            v = int(rng.gauss(0, 4000))
        out.append(max(-32768, min(32767, v)))
    return struct.pack("<%dh" % len(out), *out)


def seed(side, on, pair, channels, rate, code, params):
    params = (params + [0] * 16)[:16]
    head = bytes([(1 if side == "SE" else 0) | (2 if on else 0), pair & 3, (channels - 1) & 7])
    return head + struct.pack("<Ii16i", (rate - 8000) % 184001, code, *params)


def main():
    folder = os.path.join("corpus", "effect_slot")
    os.makedirs(folder, exist_ok=True)
    tail = samples()
    for table in sorted(glob.glob(os.path.join("effect_slot_seeds", "*.txt"))):
        for line in open(table):
            line = line.split("#")[0].split()
            if not line:
                continue
            name, side, on, pair, channels, rate, code = line[:7]
            params = [int(p) for p in line[7:]]
            data = seed(side, int(on), int(pair), int(channels), int(rate), int(code, 16) - (1 << 32 if int(code, 16) >= 1 << 31 else 0), params)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data + tail)


if __name__ == "__main__":
    main()
