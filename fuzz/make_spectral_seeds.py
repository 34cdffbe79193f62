#!/usr/bin/python3
"""Writes the seed corpora of the spectral effects' state fuzz targets
(fuzz/corpus/bandwell_state/, panwise_state/, specsieve_state/): each
library's default block, blocks at the edges of every range and beyond them
(NaN, a type of 9, a gain of 1e9, "Quality" 40, a size of 7 and -1), each
after two bytes that seed the calls. Run from the fuzz folder:
/usr/bin/python3 make_spectral_seeds.py"""
import math
import os
import struct

NAN = float("nan")


def bandwell(bands, on, power=1, reserved=0):
    b = b"".join(struct.pack("<4f", *band) for band in bands)
    b += b"\0" * (160 - len(b))
    return b + struct.pack("<I", reserved) + bytes(on) + bytes([power, 0])


def panwise(values, power=1, split=1, stereo=1):
    return struct.pack("<6f", *values) + bytes([power, split, stereo, 0])


def specsieve(rng, e, output, curve, power=1):
    points = list(curve) + [0] * (2048 - len(curve))
    return bytes([power, 0, 0, 0]) + struct.pack("<3i", rng, e, output) + struct.pack("<2048h", *points)


def main():
    off = [0] * 10
    seeds = {
        "bandwell_state": {
            "default": bandwell([], off),
            "one_peak": bandwell([(0, 1000, 12, 1)], [1] + off[1:]),
            "every_type": bandwell([(t, 200 * (t + 1), 6 - 3 * t, 1 + 0.7 * t) for t in range(5)], [1] * 5 + off[5:]),
            "ten_bands": bandwell([(i % 5, 30 * 2 ** i, 9, 4) for i in range(10)], [1] * 10),
            "hostile": bandwell([(9, 500, 1e9, 2), (NAN, NAN, NAN, NAN), (-7, 1e30, -1e30, 100)], [1, 1, 1] + off[3:]),
            "nyquist": bandwell([(1, 20000, 0, 4), (2, 19000, 0, 1.5)], [1, 1] + off[2:]),
            "power_off": bandwell([(0, 1000, 12, 1)], [1] + off[1:], power=0, reserved=0xDEADBEEF),
        },
        "panwise_state": {
            "default": panwise([0.2, 0.5, 0.5, 0.5, 0.066, 0.75]),
            "quality_0": panwise([0.2, 0.0, 0.5, 0.0, 0.0, 0.5]),
            "quality_1": panwise([0.9, 1.0, 0.0, 1.0, 0.2, 0.25]),
            "hostile": panwise([NAN, -1.0, 2.0, 40.0, -1e30, math.inf]),
            "stages_off": panwise([0.2, 0.5, 0.5, 0.5, 0.066, 0.75], split=0, stereo=0),
        },
        "specsieve_state": {
            "default": specsieve(18, 0, 0, []),
            "every_size": specsieve(36, 3, -60, [((i * 37) % 129) - 64 for i in range(2048)]),
            "notch": specsieve(36, 1, 0, [0] * 95 + [-64] * 11),
            "hostile_7": specsieve(1000, 7, 1 << 30, [32767, -32768] * 1024),
            "hostile_minus_1": specsieve(-5, -1, -(1 << 30), [300] * 2048),
            "power_off": specsieve(18, 2, 0, [64] * 10, power=0),
        },
    }
    for target, blocks in seeds.items():
        out = os.path.join("corpus", target)
        os.makedirs(out, exist_ok=True)
        for name, block in blocks.items():
            for calls in (0x0000, 0x5A17, 0xC3F1):
                with open(os.path.join(out, "%s_%04x" % (name, calls)), "wb") as f:
                    f.write(struct.pack("<H", calls) + block)


if __name__ == "__main__":
    main()
