#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/plexhost_state: state blocks of the fake
VSTs with ten parameters (FakeParams, 100-byte chunk; FakeGrowingChunk), and
the bytes after a header alone (the target puts each input after a header
naming FakeParams too)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "plexhost_state")
os.makedirs(out, exist_ok=True)


def header(name, on=1, wet=1, program=0):
    raw = name.encode()[:255]
    return bytes([on, wet, program & 0xFF, 0]) + raw + bytes(256 - len(raw))


def words(values):
    return b"".join(struct.pack("<f", v) for v in values)


chunk = bytes((i * 7 + 3) & 0xFF for i in range(100))
tenth = [i / 10 for i in range(10)]
seeds = {
    "params_block": header("FakeParams") + words(tenth) + chunk,
    "params_program2_dry": header("FakeParams", wet=0, program=2) + words(tenth) + chunk,
    "params_program_ff": header("FakeParams", program=0xFF) + words(tenth),
    "params_five_words": header("FakeParams") + words(tenth[:5]),
    "params_odd_tail": header("FakeParams") + words(tenth[:9]) + b"\x01\x02\x03",
    "params_not_numbers": header("FakeParams")
    + words([float("nan"), float("inf"), -float("inf"), 1.5, -0.5, 1e30, -1e30, 0.0, 1.0, 0.5]),
    "growing_block": header("FakeGrowingChunk") + words(tenth) + chunk + b"\x00",
    "tail_words_and_chunk": words(tenth) + chunk,
    "tail_short": b"\x00\x00\x80",
    "header_only": header("FakeParams"),
    "four_bytes": b"\x01\x01\x00\x00",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
