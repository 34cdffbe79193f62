#!/usr/bin/python3
"""Writes the seed corpus of the sequence-file fuzz target (fuzz/corpus/
rwf_reader/): small files of every version, built field by field.
Run from the fuzz folder: /usr/bin/python3 make_rwf_seeds.py"""
import struct

CELLS = {100: 256, 101: 256, 102: 1024, 103: 5120}


def short(text, size):
    data = text[:size]
    return bytes([len(data)]) + data + bytes(size - len(data))


def track(slot, name=b'', port=0, channel=0, arm=0, mute=0, solo=0):
    return struct.pack('<iBBB', slot, arm, mute, solo) + short(name, 18) + \
        struct.pack('<hhhhi', port, channel, 0, 0, 0)


def event(track_, tick, gate, message, selected=0):
    return struct.pack('<hiiiIB', track_, tick, gate, gate, message, selected)


def song(version, tracks, events, entries, cell=b'\xff' * 20):
    out = b'\x03RWF' + struct.pack('<i', version)
    out += short(b'Seed', 255) + short(b'', 255) + short(b'', 255)
    out += struct.pack('<i', len(tracks)) + b''.join(tracks)
    out += struct.pack('<iiiiiii', len(events), 4, 15360, 120, 0x0404, 0x0700, 3)
    out += struct.pack('<13i', *([0] * 13)) + struct.pack('<iii', -1, -1, -1)
    out += b''.join(events)
    out += struct.pack('<i', len(entries))
    for index, kind, name, data in entries:
        out += struct.pack('<ii', index, kind) + short(name, 18) + short(data, 255)
    out += cell * CELLS[version]
    return out


conductor = [track(0, mute=1), track(1, mute=1), track(2)]
music = conductor + [track(3, b'Piano', 2, 3, solo=1), track(7, b'Drums', 0, 9, arm=1)]
notes = [event(0, 0, 140, 0x0351FF), event(3, 0, 480, 0x40643C90, 1), event(7, 120, 0, 0xF0),
         event(3, 480, 0, 0x4007B3), event(7, 960, 3, 0xF0)]
bank = [(0, 0, b'SysEx', b'\xf0\x41\x10\xf7\x01\xf7\x03'), (3, 3, b'', b'Text entry'),
        (9, 8, b'Wave', b'take.wav')]

seeds = {
    'new_v103.rwf': song(103, conductor, [], []),
    'song_v101.rwf': song(101, music, notes, bank, bytes(range(1, 21))),
    'song_v102.rwf': song(102, music, notes, bank),
    'song_v100.rwf': song(100, music, notes, [(0, 0, b'', b'@F0 41 10 V1 CH F7'),
                                              (3, 0, b'', b'\x00\xf0\x43\x10\xf7')]),
}
for name, data in seeds.items():
    with open('corpus/rwf_reader/' + name, 'wb') as f:
        f.write(data)
