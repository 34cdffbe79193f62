#!/usr/bin/python3
"""Writes the seed corpus of the audio project file fuzz target (fuzz/corpus/
kwf_reader/): a new project alone and as a combined song file, a rich
project, and a small project in every version from 100 to 121, each built
field by field as its version lays it out.
Run from the fuzz folder: /usr/bin/python3 make_kwf_seeds.py"""
import os
import struct

PLUGIN = -0x80000000
OUT = os.path.join('corpus', 'kwf_reader')


def short(text, size):
    data = text[:size]
    return bytes([len(data)]) + data + bytes(size - len(data))


def i32(*values):
    return struct.pack('<%di' % len(values), *values)


def slot(on=0, kind=-1, params=None, plug=b'', block=b''):
    out = struct.pack('<Bi', on, kind)
    if kind == PLUGIN:
        return out + short(plug, 255) + i32(len(block)) + block
    return out + i32(*(params or [0] * 16))


def slots(v, items):
    return b''.join(items[1 if v < 112 else 0:5])


def legacy(on, p, ignored):
    out = struct.pack('<B', on) + i32(p[0], p[2], p[4])
    if ignored:
        out += i32(1, 2, 3)
    out += i32(p[1], p[3])
    if ignored:
        out += i32(4, 5)
    return out


def volume(v, step, phase, level):
    return i32(step, phase) if v >= 113 else i32(level)


TRACK_PARAMS = [0, 256, 60, 60, 30, 100, 100, 100] + [192] * 8 + [0] * 16


def track(v, number, name=b'Vox', flags=1, pan=0, step=192, phase=1, level=256,
          sends=None, items=None, params=None):
    out = i32(number) + struct.pack('<BBBB', flags, 0, 0, 0) + short(name, 18)
    if v < 112:
        out += legacy(1, [64, 1000, -640, 2000, 300], v < 110)
    out += i32(pan) + volume(v, step, phase, level)
    if v >= 115:
        out += i32(*(params or TRACK_PARAMS))
    if v < 110:
        out += i32(0) + b'\0' + i32(1, 2, 3, 4)
    out += i32(0, 0, 0)
    if v < 110:
        return out
    sends = sends or [(0, 1)] * 8
    if v <= 112:
        out += i32(*[-s if p < 0 else s for s, p in sends])
    else:
        out += b''.join(i32(s, p) for s, p in sends)
    return out + slots(v, items or [slot()] * 5)


def bus(v, name=b'', step=192, items=None, sends=None):
    out = struct.pack('<BBB', 0, 0, 0)
    if v >= 117:
        out += short(name, 18)
    if v < 112:
        out += legacy(0, [0] * 5, False)
    out += i32(0) + volume(v, step, 1, 256) + i32(0)
    if v >= 114:
        out += b''.join(i32(s, p) for s, p in (sends or [(0, 1)] * 8))
    return out + slots(v, items or [slot()] * 5)


def buses(v, special=None):
    special = special or {}
    if v < 110:
        return b''
    out = b''
    for r in range(8 if v == 110 else 0, 16):
        name = b'' if r < 8 else b'Bus - %d' % (r - 7)
        out += special.get(r, bus(v, name))
    return out


def timing(tempo=120):
    return i32(4, 15360, tempo, 0x0404, 0x0700, 3) + i32(*([0] * 13)) + i32(-1, -1, -1)


def event(track_, start, word, offset=0, selected=0):
    return struct.pack('<hiiiB', track_, start, offset, word, selected)


def point(param, value):
    return 0x1000000 | param << 16 | (value + 256)


def faders(current=b'', groups=None, presets=()):
    out = i32(len(presets)) + short(current, 255) + bytes(groups or bytes(256))
    for name in presets:
        out += short(name, 255) + bytes(256)
    return out


def mix(name=b'', strips=()):
    out = short(name, 255) + i32(len(strips))
    for make, product, controls in strips:
        out += struct.pack('<hh', make, product) + i32(len(controls))
        for ident, value in controls:
            out += struct.pack('<iq', ident, value)
    return out


def project(v, tracks=(), bus_records=None, events=(), entries=(), name=b'New Project',
            folder=b'', rate=44100, tail=None):
    out = b'\x03KWF' + i32(v) + short(name, 255) + short(b'', 255) + short(b'', 255)
    out += short(folder, 255) + short(b'', 255) + i32(rate)
    if v >= 115:
        out += i32(0, 60, 60, 30)
    out += i32(len(tracks)) + b''.join(tracks)
    out += bus_records if bus_records is not None else buses(v)
    out += i32(len(events)) + timing() + b''.join(events)
    out += i32(len(entries))
    for ename, efile, size, bits in entries:
        out += short(ename, 255) + short(efile, 255) + i32(size, bits)
    if tail is not None:
        return out + tail
    if v >= 118:
        out += faders() + faders()
    if v >= 119:
        out += mix() + i32(0) + short(b'', 255) + i32(0)
    return out


def sequence_file():
    """A new song's sequence file: the conductor tracks, no event."""
    out = b'\x03RWF' + i32(103) + short(b'New Song', 255) + short(b'', 255) + short(b'', 255)
    out += i32(3)
    for number, mute in ((0, 1), (1, 1), (2, 0)):
        out += i32(number) + struct.pack('<BBB', 0, mute, 0) + short(b'', 18) + struct.pack('<hhhhi', 0, 0, 0, 0, 0)
    out += i32(0) + timing() + i32(0) + b'\xff' * 102400
    return out


def old(v):
    """One track with signed or stepped levels, a region and two points of
    one parameter that the older versions move, an entry of width 0, and the
    version's later parts."""
    items = [slot(), slot(1, 0x3800, list(range(100, 116))), slot(), slot(), slot(1, 0x0380, [5] * 16)]
    if v >= 112:
        items[0] = slot(1, PLUGIN, plug=b'TstGain|Test Gain', block=b'\0\0\x40\x40\x09\0\0\0\x01\0\0\0')
    send = (768, -1) if v <= 112 else (100, -1)
    t = track(v, 3, step=180, phase=-1, level=-768, sends=[send] + [(0, 1)] * 7, items=items)
    events = [event(3, 0, 0, selected=1), event(3, 2000, point(0, 100)), event(3, 5000, point(0, -40)),
              event(3, 3000, point(1, 40))]
    tail = None
    if v >= 118:
        tail = faders(b'Mix A', bytes([0, 0, 0, 0, 0, 2]) + bytes(250), [b'P1']) + faders()
        if v >= 119:
            cells = 102400 if v >= 120 else 20480
            tail += mix(b'Now', [(0x7477, 1, [(3, -100)])]) + i32(1) + mix(b'Soft', [(0x7477, 1, [(3, 55)])])
            tail += short(b'Cur', 255) + i32(1) + short(b'S1', 255) + b'\x22' * cells
    return project(v, [t], None, events, [(b'Take', b'REC0.WAF', 9600, 0)], rate=48000, tail=tail)


def rich():
    """Linked and surround tracks, plug-ins and built-in effects in track, bus
    and master slots, regions, stop markers, automation, entries, both fader
    groupings, sound-card mixes and stored scenes."""
    v = 122
    gain = slot(1, PLUGIN, plug=b'TstGain|Test Gain', block=b'\0\0\0\x3f\x07\0\0\0\x01\0\0\0')
    blob = slot(1, PLUGIN, plug=b'TstBlob|Test Blob', block=bytes(range(200)))
    t0 = track(v, 0, b'Lead L', flags=9, pan=-100, step=150, phase=-1,
               sends=[(0, 1), (0, 1), (170, -1)] + [(0, 1)] * 5,
               items=[gain, slot(1, 0x0101, list(range(10, 26))), slot(), slot(), slot()])
    t1 = track(v, 1, b'Lead R', flags=11)
    surround = [-45, 200, 60, 60, 30, 100, 100, 100] + [192, 192, 192, 100] + [192] * 4 + [0] * 16
    t5 = track(v, 5, b'Pad', flags=9, params=surround, items=[slot(), slot(), blob, slot(), slot(1, 0x3200, [500] * 16)])
    special = {0: bus(v, items=[slot()] * 4 + [blob]),
               8: bus(v, b'Drums', 180, items=[gain] + [slot()] * 4, sends=[(0, 1)] * 3 + [(120, 1)] + [(0, 1)] * 4),
               10: bus(v, b'Bus - 3', items=[slot(), slot(1, 0x2000, [-5] * 16)] + [slot()] * 3)}
    events = [event(0, 10000, 1), event(0, 15000, point(0, 200)), event(5, 12000, 0, 2500), event(5, 20000, point(16, 90)),
              event(0, 25000, point(0, -120)), event(0, 30000, 0xFFFFFF)]
    entries = [(b'Take A', b'REC0.WAF', 88200, 16), (b'', b'REC1.WAF', 132300, 24)]
    tail = faders(b'', bytes([0, 0, 0, 2, 2, 0, 0, 0, 0, 1]) + bytes(246), [b'Strings'])
    tail += faders(b'Leads 2', bytes([2]) + bytes(255), [b'Leads', b'Leads 2'])
    controls = [(1, 16384), (2, 1), (3, -8192), (5, 16384), (6, 0), (7, 100)]
    tail += mix(b'Loud', [(0x7477, 1, []), (0x7477, 1, controls)]) + i32(2)
    tail += mix(b'Quiet', [(0x7477, 1, controls)]) + mix(b'Loud', [(0x7477, 1, controls)])
    scene = b'\xff' * (35 * 20 + 12) + b'\x64' + b'\xff' * (102400 - 35 * 20 - 13)
    tail += short(b'Chorus', 255) + i32(2) + short(b'Verse', 255) + scene + short(b'Chorus', 255) + scene
    return project(v, [t0, t1, t5], buses(v, special), events, entries, b'Rich Project', b'/tmp/Takes/', tail=tail)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {'new_v122.kwf': project(122), 'new.twf': sequence_file() + project(122), 'rich_v122.twf': sequence_file() + rich()}
    for v in range(100, 122):
        seeds['old_v%d.kwf' % v] = old(v)
    seeds['old_v109_folder.kwf'] = project(109, [track(109, 7)], folder=b'D:\\Old\\Takes\\')
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)


main()
