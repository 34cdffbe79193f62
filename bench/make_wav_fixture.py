#!/usr/bin/python3
"""Writes a WAV file of noise for the benchmarks, the same bytes for the same
arguments:

  make_wav_fixture.py OUT --channels N --format pcm16|pcm24|float32
                      [--seconds S] [--rate R] [--seed N]

PCM samples take any value; float samples are noise of magnitude 1/8 to 1/2
(any sign and mantissa, so no value repeats in a pattern a reader could
profit from). Integer files have a 16-byte "fmt " chunk (tag 1), float files
an 18-byte one (tag 3) and a "fact" chunk, as WAV writers make them.
"""
import argparse
import random
import struct

PIECE = 1 << 24  # bytes made at a time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('--channels', type=int, required=True)
    parser.add_argument('--format', required=True, choices=('pcm16', 'pcm24', 'float32'))
    parser.add_argument('--seconds', type=float, default=600)
    parser.add_argument('--rate', type=int, default=44100)
    parser.add_argument('--seed', type=int, default=20)
    args = parser.parse_args()

    width = {'pcm16': 2, 'pcm24': 3, 'float32': 4}[args.format]
    frames = int(args.rate * args.seconds)
    block = args.channels * width
    data_bytes = frames * block
    rng = random.Random(args.seed)
    # Float: the byte holding the sign and the exponent's top bits keeps its
    # sign and gets exponent 124 or 125 (with the next byte's top bit).
    exponent = bytes((b & 0x80) | 0x3E for b in range(256))
    with open(args.out, 'wb') as f:
        if args.format == 'float32':
            fmt = struct.pack('<HHIIHHH', 3, args.channels, args.rate, args.rate * block, block, 32, 0)
            fact = b'fact' + struct.pack('<II', 4, frames)
        else:
            fmt = struct.pack('<HHIIHH', 1, args.channels, args.rate, args.rate * block, block, width * 8)
            fact = b''
        riff = 4 + 8 + len(fmt) + len(fact) + 8 + data_bytes + (data_bytes & 1)
        f.write(b'RIFF' + struct.pack('<I', riff) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt + fact)
        f.write(b'data' + struct.pack('<I', data_bytes))
        left = data_bytes
        while left > 0:
            n = min(PIECE - PIECE % block, left)
            piece = bytearray(rng.randbytes(n))
            if args.format == 'float32':
                piece[3::4] = piece[3::4].translate(exponent)
            f.write(piece)
            left -= n
        if data_bytes & 1:
            f.write(b'\0')


if __name__ == '__main__':
    main()
