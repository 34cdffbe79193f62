#!/usr/bin/env python3
"""Reference draws of the reverbs' pseudo-random generator.

Arguments: seed sources, each either "seed:<n>" (a 32-bit seed as given) or
"color:<8 hex digits>" (the bits of a Single Color value; the seed is
Nearest((Color - 0.5) * 65535 * 65536), halves to even, as a 32-bit word).

For each source one line: the seed, then the first draws Random(n) for n
cycling through RANGES. Each draw sets seed := seed * 134775813 + 1 (mod 2^32)
and answers the upper 32 bits of the 64-bit product seed * n.
"""
import struct
import sys
from fractions import Fraction

RANGES = [20000, 20001, 65537, 2, 65537, 13469, 500, 5000, 101, 10000, 7, 2147483647]
DRAWS = 36


def color_seed(bits):
    color = struct.unpack("<f", struct.pack("<I", bits))[0]
    exact = (Fraction(color) - Fraction(1, 2)) * 65535 * 65536
    return round(exact) & 0xFFFFFFFF  # Fraction rounds halves to even


def draws(seed):
    out = []
    for i in range(DRAWS):
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        out.append((seed * RANGES[i % len(RANGES)]) >> 32)
    return out


def main():
    for arg in sys.argv[1:]:
        kind, value = arg.split(":")
        seed = int(value) & 0xFFFFFFFF if kind == "seed" else color_seed(int(value, 16))
        print(seed, *draws(seed))


if __name__ == "__main__":
    main()
