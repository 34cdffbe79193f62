#!/usr/bin/python3
"""Writes the seed corpus of Dorine's state-block fuzz target (fuzz/corpus/
dorine_state/): a playable block with every layer on over the whole keyboard,
the same in 6.1 and in Mono, one of bytes past 128 throughout, Mix Modes out
of range, effect records of no type and of the plug-in type, blocks of
seeded random bytes, and blocks of other sizes. Run from the fuzz folder:
/usr/bin/python3 make_dorine_seeds.py"""
import os
import random
import struct

LAYER = 309
SIZE = 2600


def env(levels, attack):
    return bytes(levels) + bytes([64] * 4) + bytes([attack, 24, 24, 24]) + bytes([64] * 4)


def layer(on, seed):
    rng = random.Random(seed)
    head = bytes([on, 0]) + bytes([0, 100, 0, 64, 0, 20, 30, 0, 64, 0, 20, 30, 0, 64, 0, 64]) + bytes([64, 64, 20])
    level = env([128, 100, 80, 0], 10)
    pitch = env([64, 64, 64, 64], 24)
    lfo = bytes([40, 30, 0, 64, 20])
    patterns = b''.join(bytes(rng.randrange(129) for _ in range(16)) for _ in range(7))
    filt = bytes([0, 128, 0]) + env([64, 64, 64, 64], 24) + bytes(5) + env([64, 64, 64, 64], 24) + bytes(5)
    filt += bytes(45 - len(filt))
    zone = bytes([0, 128, 0, 128])
    pan = env([64, 64, 64, 64], 0) + bytes(5) + env([128] * 4, 0) + bytes(5)
    out = head + level + pitch + lfo + patterns + filt + zone + pan
    out += bytes(LAYER - len(out))
    assert len(out) == LAYER
    return out


def record(on=0, kind=-1, params=()):
    p = list(params) + [0] * (16 - len(params))
    return struct.pack('<B3xi16i', on, kind, *p) + bytes(676 - 72)


def block(mix=1, effects=(record(), record())):
    layers = b''.join(layer(128, i) for i in range(4))
    out = bytes(4) + layers + bytes([100, 2, 64, 0]) + effects[0] + effects[1] + struct.pack('<i', mix)
    assert len(out) == SIZE, len(out)
    return out


def main():
    folder = 'corpus/dorine_state'
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(19)
    seeds = {
        'playable': block(),
        'surround61': block(5),
        'mono': block(0),
        'mix_huge': block(0x7fffffff),
        'mix_negative': block(-3),
        'past_128': bytes([200]) * (SIZE - 4) + struct.pack('<i', 1),
        'effects': block(1, (record(1, 3, range(16)), record(1, 0x7fffffff, [-1] * 16))),
        'effect_gain_huge': block(1, (record(), record(1, 0, [0x40000000]))),
        'random': bytes(rng.randrange(256) for _ in range(SIZE)),
        'random_low': bytes(rng.randrange(129) for _ in range(SIZE - 4)) + struct.pack('<i', 2),
        'short': block()[:1000],
        'long': block() + bytes(300),
        'empty': b'',
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
