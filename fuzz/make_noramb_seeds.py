#!/usr/bin/python3
"""Writes the seed corpus of Noramb's state-block fuzz target (fuzz/corpus/
noramb_state/): the empty player, one with a 16-bit mono and a 24-bit stereo
sample, an 8-bit sample at fixed pitch and one of 32-bit values, key records
naming samples in and out of the table, settings that are no number, and
damaged blocks (cut short, counts past the end, negative counts, a byte too
many). Run from the fuzz folder: /usr/bin/python3 make_noramb_seeds.py"""
import math
import os
import struct

NAN = float("nan")


def keys(wave=lambda k: 0, level=1.0, pan=0.5, transpose=0.5, detune=0.5, decay=1.0, release=0.1):
    out = b""
    for k in range(128):
        out += struct.pack("<i6f", wave(k), level, pan, transpose, detune, decay, release)
    return out


def sample(name, frames, bits, channels, rate, root, fine, pcm=None):
    header = name.encode()[:20].ljust(20, b"\0") + struct.pack("<6i", frames, bits, channels, rate, root, fine)
    if pcm is None:
        pcm = bytes((i * 37) & 0xFF for i in range(frames * (bits // 8) * channels))
    return header + pcm


def sine16(frames):
    return b"".join(struct.pack("<h", int(20000 * math.sin(i / 5))) for i in range(frames))


def block(masters=(1.0, 0.5, 0.5), records=None, samples=()):
    return struct.pack("<3f", *masters) + (records if records is not None else keys()) + b"".join(samples)


TWO = [sample("kick.wav", 300, 16, 1, 44100, 60, 0, sine16(300)), sample("pad stereo.wav", 200, 24, 2, 96000, 69, -25)]
SEEDS = {
    "empty": block(),
    "two_samples": block(records=keys(wave=lambda k: k % 2, decay=0.3), samples=TWO),
    "fixed_pitch_8bit": block(records=keys(transpose=1.0, release=0.0), samples=[sample("ping", 500, 8, 1, 8000, -1, 100)]),
    "bits_32": block(samples=[sample("wide", 100, 32, 1, 44100, 60, 0)]),
    "three_channels": block(samples=[sample("three", 100, 16, 3, 44100, 60, 0)]),
    "waves_out_of_table": block(records=keys(wave=lambda k: k * 7 - 300), samples=TWO),
    "no_numbers": block(masters=(NAN, float("inf"), -1.0), records=keys(level=NAN, pan=2.0, decay=float("-inf")), samples=TWO),
    "zero_rate": block(samples=[sample("still", 100, 16, 1, 0, 60, 0), sample("back", 100, 16, 1, -44100, 60, 0)]),
    "extreme_tune": block(samples=[sample("low", 100, 16, 1, 44100, 2**31 - 1, -(2**31))]),
    "cut_in_fixed_part": block()[:2000],
    "cut_in_header": block(samples=TWO)[:3596 + 30],
    "cut_in_pcm": block(samples=TWO)[:-7],
    "frames_past_end": block(samples=[sample("x", 300, 16, 1, 44100, 60, 0, sine16(300))[:20] + struct.pack("<6i", 10**6, 16, 1, 44100, 60, 0) + sine16(300)]),
    "negative_channels": block(samples=[sample("x", 0, 16, 1, 44100, 60, 0)[:28] + struct.pack("<i", -1) + struct.pack("<3i", 44100, 60, 0)]),
    "byte_too_many": block(samples=TWO) + b"\0",
}

os.makedirs("corpus/noramb_state", exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join("corpus/noramb_state", name), "wb") as f:
        f.write(data)
