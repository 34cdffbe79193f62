#!/usr/bin/python3
"""Writes the seed corpora of the modulation libraries' state fuzz targets
(fuzz/corpus/keyslide_state/ and fuzz/corpus/wobbet_state/): the defaults and
the extremes at common rates, rates from a few samples a second to past the
stores made at load, and blocks with values out of range.
Each seed: three bytes of rate - 1, then the block.
Run from the fuzz folder: /usr/bin/python3 make_modulation_seeds.py"""
import os
import struct

NAN = float("nan")


def seed(rate, block):
    return struct.pack("<I", rate - 1)[:3] + block


def keyslide(key, fine, quality, xfade, power=1):
    return struct.pack("<4fB3x", key, fine, quality, xfade, power)


def wobbet(values, power=1):
    return struct.pack("<7fB3x", *values, power)


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    k = {}
    for rate in (44100, 48000):
        k["default_%d" % rate] = seed(rate, keyslide(0.5, 0.5, 0.6, 0.05))
        k["up_longest_%d" % rate] = seed(rate, keyslide(1.0, 1.0, 1.0, 1.0))
        k["down_longest_%d" % rate] = seed(rate, keyslide(0.0, 0.0, 1.0, 1.0))
        k["shortest_%d" % rate] = seed(rate, keyslide(1.0, 0.0, 0.0, 0.0))
    for rate in (1, 2, 3, 7, 23, 8000, 96000, 192000, 200000, 384000):
        k["rate_%d" % rate] = seed(rate, keyslide(1.0, 1.0, 1.0, 1.0))
    k["quality_5"] = seed(48000, keyslide(0.5, 0.5, 5.0, 0.05))
    k["nan"] = seed(48000, keyslide(NAN, NAN, NAN, NAN))
    k["negative"] = seed(44100, keyslide(-3.0, -1.0, -2.0, -5.0))
    k["huge"] = seed(44100, keyslide(1e30, -1e30, 1e30, 1e30))
    k["power_off"] = seed(44100, keyslide(0.7, 0.5, 0.6, 0.05, 0))
    k["whole_block"] = keyslide(0.9, 0.1, 0.3, 0.2)
    write("corpus/keyslide_state", k)

    w = {}
    default = [0.7, 0.6, 0.7, 1.0, 0.7, 0.7, 0.6]
    for rate in (44100, 48000):
        w["default_%d" % rate] = seed(rate, wobbet(default))
        w["all_1_%d" % rate] = seed(rate, wobbet([1.0] * 7))
        w["all_0_%d" % rate] = seed(rate, wobbet([0.0] * 7))
    for rate in (1, 2, 5, 8000, 96000, 192000, 200000, 384000):
        w["rate_%d" % rate] = seed(rate, wobbet([1.0] * 7))
    w["chorus_size_3"] = seed(48000, wobbet([0.7, 3.0, 0.7, 1.0, 0.7, 0.7, 0.6]))
    w["depths_minus_2"] = seed(48000, wobbet([-2.0, 0.6, -2.0, 1.0, -2.0, 0.7, 0.6]))
    w["nan"] = seed(44100, wobbet([NAN] * 7))
    w["huge"] = seed(44100, wobbet([1e30, -1e30, 1e30, -1e30, 1e30, 1e30, 1e30]))
    w["dry"] = seed(44100, wobbet([0.7, 0.6, 0.7, 1.0, 0.7, 0.0, 0.5]))
    w["power_off"] = seed(44100, wobbet(default, 0))
    w["whole_block"] = wobbet([0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7])
    write("corpus/wobbet_state", w)


if __name__ == "__main__":
    main()
