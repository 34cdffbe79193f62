#!/usr/bin/python3
"""Writes the seed corpus of the analog patch fuzz target (fuzz/corpus/
analog_patch/): the default and Clear patches of Pelmor, a patch of values
out of range, one that is not a number throughout, and blocks of other sizes.
Run from the fuzz folder: /usr/bin/python3 make_analog_patch_seeds.py"""
import os
import struct

DEFAULT = [0, 0.8, 0.5, 0.5, 0.2, 0.75, 0.8, 0, 0.3, 0.7, 0, 0.14, 0.5,
           1, 0.8, 0.5, 0.55, 0.5, 0.5, 0.7, 0.6, 0, 0.3, 0.65, 0, 0.16, 0.45,
           0, 0, 0.6, 0.5, 0.5, 0.5, 0.6, 0.55, 0, 0.3, 0.8,
           0, 0, 1, 0.75, 0,
           0.6, 1, 0.5, 0.7,
           0.18, 0.4, 0.3, 0.4, 0.4, 0.4,
           1, 0.8, 0.5, 0.6, 0.6, 0.5, 0.6, 0.3, 0.6, 0.5, 0.7, 0.5, 0.5, 0.5, 0.5,
           0, 0.2, 0.3, 0, 0, 0.3,
           1, 0.2, 0, 1, 0.5]
CLEAR = [0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0.65, 0, 0, 0.65,
         0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0.65, 0, 0, 0.65,
         0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0.65,
         0, 0, 0, 0.5, 0,
         0.5, 0.5, 0.5, 0.5,
         0, 0.5, 0, 0.5, 0, 0.5,
         1, 1, 0] + [0.5] * 12 + [0, 0, 0.3, 0, 0, 0.3, 1, 1, 0, 1 / 6, 0.5]


def patch(values, active=1):
    values = list(values) + [0.0] * (100 - len(values))
    return struct.pack('<100fi', *values, active)


def main():
    folder = os.path.join('corpus', 'analog_patch')
    os.makedirs(folder, exist_ok=True)
    every_unit = list(DEFAULT)
    for i in (13, 27, 38, 53):
        every_unit[i] = 1
    seeds = {
        'default': patch(DEFAULT),
        'clear': patch(CLEAR),
        'every_unit': patch(every_unit),
        'out_of_range': patch([2.0 if i % 2 else -1.0 for i in range(79)]),
        'not_a_number': struct.pack('<100Ii', *([0x7FC00000] * 100), 1),
        'huge': patch([1e30] * 79),
        'short': patch(DEFAULT)[:403],
        'long': patch(DEFAULT) + b'\0',
        'empty': b'',
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


main()
