#!/usr/bin/env python3
"""The taps of the built-in reverb's loops, made the way its set-up makes them.

Arguments: n, then one or two loop lengths in samples. With one length S the
line printed is the insertion reverb's taps: S, then n - 1 draws in 0..S-1.
With two lengths SA SB, two lines: the taps of A and of B of the system
reverb, whose draws alternate (A's k-th, then B's k-th).

The generator starts from the seed 0 at every set-up; a draw sets
seed := seed * 134775813 + 1 (mod 2^32) and answers (seed * range) >> 32.
"""
import sys


def main():
    n = int(sys.argv[1])
    lengths = [int(a) for a in sys.argv[2:]]
    seed = 0
    taps = [[length] for length in lengths]
    for _ in range(n - 1):
        for k, length in enumerate(lengths):
            seed = (seed * 134775813 + 1) & 0xFFFFFFFF
            taps[k].append((seed * length) >> 32)
    for line in taps:
        print(*line)


if __name__ == "__main__":
    main()
