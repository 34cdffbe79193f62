#!/usr/bin/python3
"""Writes a Standard MIDI File of irregular, mixed content for the benchmarks,
the same bytes for the same arguments:

  make_smf_fixture.py OUT EVENTS [--seed N] [--format 0|1] [--tracks N]
                      [--division N] [--open-notes N] [--max-held N]

EVENTS counts every event of the file but the end-of-track events. Format 1
holds a conductor chunk (track name, 50 tempo changes, meter and key changes,
markers) and --tracks music chunks; format 0 holds the same events in one
chunk. A music chunk plays overlapping notes from a narrow range of keys (so
keys strike again while they sound), controllers, pitch bend, channel and
key pressure, program changes, SysEx and text events, at delta-times drawn
from a mix of chords, short steps and long rests. Note-offs are 8n or 9n with
velocity 0, running status is used most of the time. --open-notes leaves that
many notes of each music chunk without a note-off; --max-held keeps up to that
many notes sounding at once where it can (default 24).
"""
import argparse
import heapq
import random
import struct


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Chunk:
    """Events as (absolute time, order, bytes without running status, is channel)."""

    def __init__(self):
        self.events = []

    def add(self, time, data, channel=True):
        self.events.append((time, len(self.events), data, channel))

    def encode(self, rng, running_status):
        body = bytearray()
        last = 0
        status = None
        for time, _, data, channel in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += varlen(time - last)
            last = time
            if channel and data[0] == status and running_status and rng.random() < 0.8:
                body += data[1:]
            else:
                body += data
            # A meta event or SysEx leaves the running status as it was in
            # most readers; after one we send the status again.
            status = data[0] if channel else None
        body += b'\x00\xff\x2f\x00'
        return b'MTrk' + struct.pack('>I', len(body)) + bytes(body)


def meta(kind, payload):
    return bytes([0xFF, kind]) + varlen(len(payload)) + payload


def conductor(rng, chunk, length):
    chunk.add(0, meta(0x03, b'Conductor'), False)
    chunk.add(0, meta(0x58, bytes([4, 2, 24, 8])), False)
    chunk.add(0, meta(0x59, bytes([0, 0])), False)
    for i in range(50):
        time = 0 if i == 0 else rng.randrange(length)
        tempo = rng.randrange(300000, 1200000)
        chunk.add(time, meta(0x51, struct.pack('>I', tempo)[1:]), False)
    for numerator, exponent in ((3, 2), (7, 3), (5, 4)):
        chunk.add(rng.randrange(length), meta(0x58, bytes([numerator, exponent, 24, 8])), False)
    chunk.add(rng.randrange(length), meta(0x59, bytes([0xFD, 1])), False)
    chunk.add(rng.randrange(length), meta(0x06, b'Bridge'), False)
    return len(chunk.events)


def music(rng, chunk, index, count, open_notes, max_held):
    channel = index % 16
    chunk.add(0, meta(0x03, ('Track %d' % (index + 1)).encode()), False)
    written = 1
    time = 0
    low = rng.randrange(24, 84)
    pending = []  # (off time, order, channel, key, off velocity)
    order = 0
    while written + len(pending) < count:
        r = rng.random()
        if r < 0.3:
            step = 0
        elif r < 0.9:
            step = rng.randrange(1, 40)
        elif r < 0.99:
            step = rng.randrange(40, 400)
        else:
            step = rng.randrange(400, 4000)
        time += step
        while pending and pending[0][0] <= time:
            off, _, ch, key, velocity = heapq.heappop(pending)
            if velocity == 0:
                chunk.add(off, bytes([0x90 | ch, key, 0]))
            else:
                chunk.add(off, bytes([0x80 | ch, key, velocity]))
            written += 1
        ch = channel if rng.random() < 0.95 else rng.randrange(16)
        r = rng.random()
        if r < 0.55 and written + len(pending) + 2 <= count and len(pending) < max_held:
            key = low + rng.randrange(12) if rng.random() < 0.7 else rng.randrange(128)
            length = rng.randrange(1, 2000) if rng.random() < 0.9 else rng.randrange(2000, 20000)
            chunk.add(time, bytes([0x90 | ch, key, rng.randrange(1, 128)]))
            velocity = 0 if rng.random() < 0.5 else rng.randrange(1, 128)
            order += 1
            heapq.heappush(pending, (time + length, order, ch, key, velocity))
        elif r < 0.75:
            chunk.add(time, bytes([0xB0 | ch, rng.randrange(120), rng.randrange(128)]))
        elif r < 0.88:
            chunk.add(time, bytes([0xE0 | ch, rng.randrange(128), rng.randrange(128)]))
        elif r < 0.94:
            chunk.add(time, bytes([0xD0 | ch, rng.randrange(128)]))
        elif r < 0.98:
            chunk.add(time, bytes([0xA0 | ch, rng.randrange(128), rng.randrange(128)]))
        elif r < 0.995:
            chunk.add(time, bytes([0xC0 | ch, rng.randrange(128)]))
        elif r < 0.998:
            data = bytes(rng.randrange(128) for _ in range(rng.randrange(2, 40)))
            chunk.add(time, b'\xf0' + varlen(len(data) + 1) + data + b'\xf7', False)
        else:
            chunk.add(time, meta(rng.choice((0x01, 0x05, 0x06)), b'x' * rng.randrange(1, 20)), False)
        written += 1
    # The notes still sounding end, but for the last open_notes to end, which
    # stay open; a controller at the end takes the place of each.
    pending.sort()
    for i, (off, _, ch, key, velocity) in enumerate(pending):
        if i >= len(pending) - open_notes:
            chunk.add(pending[-1][0], bytes([0xB0 | ch, 64, 0]))
        elif velocity == 0:
            chunk.add(off, bytes([0x90 | ch, key, 0]))
        else:
            chunk.add(off, bytes([0x80 | ch, key, velocity]))
        written += 1
    return written


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('out')
    parser.add_argument('events', type=int)
    parser.add_argument('--seed', type=int, default=20)
    parser.add_argument('--format', type=int, default=1, choices=(0, 1))
    parser.add_argument('--tracks', type=int, default=16)
    parser.add_argument('--division', type=int, default=480)
    parser.add_argument('--open-notes', type=int, default=0)
    parser.add_argument('--max-held', type=int, default=24)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    head = Chunk()
    per_track = max(2, (args.events - 58) // args.tracks)
    # A music chunk advances about 23 file units per event.
    made = conductor(rng, head, per_track * 23)
    chunks = []
    for t in range(args.tracks):
        c = Chunk()
        want = per_track if t < args.tracks - 1 else max(2, args.events - made)
        made += music(rng, c, t, want, args.open_notes, args.max_held)
        chunks.append(c)
    if args.format == 0:
        one = Chunk()
        for c in [head] + chunks:
            for time, _, data, channel in c.events:
                one.add(time, data, channel)
        chunks = [one]
    else:
        chunks = [head] + chunks
    with open(args.out, 'wb') as f:
        f.write(b'MThd' + struct.pack('>IHHH', 6, args.format, len(chunks), args.division))
        for c in chunks:
            f.write(c.encode(rng, True))


if __name__ == '__main__':
    main()
