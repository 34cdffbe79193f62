#!/usr/bin/python3
"""Writes the seed corpus of Kalvex's state-block fuzz target (fuzz/corpus/
kalvex_state/): the default block, one with every unit, LFO and pan envelope
of every layer in 6.1, one of bytes past 128 throughout, Mix Modes out of
range, effect records of the plug-in type and of no type, and blocks of other
sizes. Run from the fuzz folder: /usr/bin/python3 make_kalvex_seeds.py"""
import os
import struct

LAYER = 292


def env(levels, attack):
    return bytes(levels) + bytes([64] * 4) + bytes([attack, 24, 24, 24]) + bytes([64] * 4)


BIPOLAR = env([64, 64, 64, 64], 24)
LEVEL = env([64, 64, 64, 0], 24)
LR = env([64, 64, 64, 64], 0)
FR = env([128, 128, 128, 128], 0)
ZERO = env([0, 0, 0, 0], 0)
NO_LFO = bytes(5)


def osc(on):
    return bytes([on, 0, 64, 64, 0, 64, 64, 0]) + LEVEL + BIPOLAR + NO_LFO


def layer(on):
    fm = bytes([0, 0, 64, 0, 0]) + LEVEL
    filt = bytes([0, 128, 0]) + BIPOLAR + NO_LFO + BIPOLAR + NO_LFO
    pan = LR + NO_LFO + FR + NO_LFO + ZERO + ZERO + ZERO
    out = bytes([on]) + osc(128) + osc(0) + osc(0) + fm + filt + pan
    assert len(out) == LAYER
    return out


def record(on=0, kind=-1, params=()):
    p = list(params) + [0] * (16 - len(params))
    return struct.pack('<B3xi16i', on, kind, *p) + bytes(604)


def block(layers=None, master=(64, 128, 21, 64), effects=(record(), record()), mix=1):
    layers = layers or [layer(128), layer(0), layer(0), layer(0)]
    out = bytes(4) + b''.join(layers) + bytes(master) + effects[0] + effects[1] + struct.pack('<i', mix)
    assert len(out) == 2532
    return out


def every_unit():
    layers = []
    for i in range(4):
        b = bytearray(layer(128))
        for unit in (1, 46, 91):  # Osc1, Osc2, AM
            b[unit] = 128          # on
            b[unit + 1] = 26 * (i + 1)  # wave
            b[unit + 4] = 128 if unit != 1 else 0  # sync to Osc1
            b[unit + 7] = 40       # portamento
            b[unit + 24] = 100     # pitch envelope moves
            b[unit + 40:unit + 45] = bytes([77, 32, 40, 64, 90])  # pitch LFO
        b[136] = 128               # FM on
        b[137] = 102
        b[139] = 90
        b[157] = 128               # filter on
        b[158] = 90
        b[159] = 100
        b[157 + 19:157 + 24] = bytes([128, 0, 30, 64, 100])  # cutoff LFO
        b[157 + 40:157 + 45] = bytes([51, 10, 30, 64, 70])   # resonance LFO
        for start in (202, 202 + 21, 202 + 42, 202 + 58, 202 + 74):  # LR, FR, C, SC, SW
            b[start:start + 4] = bytes([20, 100, 60, 30])
        b[202 + 16:202 + 21] = bytes([0, 0, 64, 0, 100])  # LR LFO
        b[202 + 37:202 + 42] = bytes([26, 64, 64, 0, 80])  # FR LFO
        layers.append(bytes(b))
    return block(layers, mix=5)


def main():
    folder = os.path.join('corpus', 'kalvex_state')
    os.makedirs(folder, exist_ok=True)
    default = block()
    seeds = {
        'default': default,
        'every_unit': every_unit(),
        'past_128': bytes([255] * 2532),
        'mix_negative': default[:2528] + struct.pack('<i', -1),
        'mix_huge': default[:2528] + struct.pack('<i', 1000000000),
        'plugin_effects': block(effects=(record(1, -0x80000000, [5, 6]), record(1, -1))),
        'quad_effects': block(effects=(record(1, 0x1700, [300, 50]), record(1, 0x1000, [20])), mix=3),
        # An amp whose stored gain lies far past its row: held, so the output stays finite.
        'effect_gain_huge': block(effects=(record(), record(0x40, 0, [0x40000000]))),
        'eq_gain_huge': block(effects=(record(0x40, 0x3200, [0x40000000]), record())),
        'triclamp_target_huge': block(effects=(record(0x18, 0x0340, [0x40000000]), record())),
        'curve_exponent_huge': block(effects=(record(1, 0x0400, [0x40000000]), record(1, 0x0410, [0x40000000, 50]))),
        'loop_gains_huge': block(effects=(record(1, 0x1800, [250, 0x7fffffff, 0x7fffffff]),
                                          record(1, 0x2400, [10, 90, 0x7fffffff, 0x7fffffff, 4000]))),
        'effect_gain_huge_both': block(effects=(record(0x40, 0, [0x40000000]), record(0x40, 0, [0x40000000]))),
        'short': default[:100],
        'long': default + bytes([7]),
        'empty': b'',
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
