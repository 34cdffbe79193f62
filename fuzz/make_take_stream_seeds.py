#!/usr/bin/env python3
"""Writes the seed takes of the take_stream fuzz target: 48 kHz takes of 16
and 24 bits (the widths the streams play), one of another rate, one of a
width they do not play, and a short one."""
import math
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'take_stream')
os.makedirs(out, exist_ok=True)


def take(name, rate, word, samples, width):
    body = b''
    for i in range(samples):
        v = int(math.sin(i * 0.05) * (2 ** (8 * width - 1) - 1) * 0.9)
        body += v.to_bytes(width, 'little', signed=True)
    with open(os.path.join(out, name), 'wb') as f:
        f.write(struct.pack('<ii', rate, word) + body)


take('take16.WAF', 48000, 0, 3000, 2)
take('take24.WAF', 48000, 24, 3000, 3)
take('take16_word16.WAF', 48000, 16, 500, 2)
take('take44100.WAF', 44100, 0, 500, 2)
take('take32.WAF', 48000, 32, 200, 4)
take('short.WAF', 48000, 24, 0, 3)
with open(os.path.join(out, 'header_only.WAF'), 'wb') as f:
    f.write(struct.pack('<i', 48000))
