#!/usr/bin/python3
"""Makes the corpus files written by mido, and the few that must hold byte
patterns mido does not write (running status continued after a meta event,
SysEx in several packets), written byte by byte. Run from this folder:
  /usr/bin/python3 make_corpus.py
"""
import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def track(*messages):
    t = MidiTrack()
    t.extend(messages)
    return t


def format1_480():
    f = MidiFile(type=1, ticks_per_beat=480)
    f.tracks.append(track(
        MetaMessage('track_name', name='Tempo map', time=0),
        MetaMessage('set_tempo', tempo=500000, time=0),
        MetaMessage('time_signature', numerator=3, denominator=4, time=0),
        MetaMessage('key_signature', key='Bb', time=0),
        MetaMessage('marker', text='Verse', time=0),
        MetaMessage('set_tempo', tempo=400001, time=1440),
        MetaMessage('time_signature', numerator=6, denominator=8, time=0),
        MetaMessage('key_signature', key='F#m', time=0),
        MetaMessage('set_tempo', tempo=600000, time=1440),
        MetaMessage('cue_marker', text='Cue', time=100),
    ))
    f.tracks.append(track(
        MetaMessage('track_name', name='Piano', time=0),
        MetaMessage('instrument_name', name='Grand', time=0),
        Message('program_change', channel=0, program=1, time=0),
        Message('control_change', channel=0, control=7, value=100, time=0),
        Message('note_on', channel=0, note=60, velocity=90, time=0),
        Message('note_on', channel=0, note=64, velocity=80, time=0),
        Message('note_off', channel=0, note=60, velocity=40, time=240),
        Message('note_on', channel=0, note=64, velocity=0, time=0),
        Message('pitchwheel', channel=0, pitch=-2000, time=10),
        Message('note_on', channel=0, note=67, velocity=70, time=0),
        Message('note_on', channel=0, note=67, velocity=0, time=0),  # zero length
        Message('polytouch', channel=0, note=60, value=30, time=5),
        Message('aftertouch', channel=0, value=20, time=5),
        MetaMessage('lyrics', text='la la', time=0),
        Message('note_on', channel=0, note=72, velocity=100, time=100),  # held to the end
        MetaMessage('text', text='the end', time=960),
    ))
    f.tracks.append(track(
        MetaMessage('track_name', name='Drums', time=0),
        Message('note_on', channel=9, note=36, velocity=127, time=0),
        Message('note_on', channel=9, note=36, velocity=127, time=100),  # same key again
        Message('note_off', channel=9, note=36, velocity=0, time=20),
        Message('note_off', channel=9, note=36, velocity=0, time=20),
        Message('note_on', channel=9, note=42, velocity=64, time=0),
        Message('note_off', channel=9, note=42, velocity=64, time=1),
    ))
    f.save('mido_format1_480.mid')


def format0_96():
    f = MidiFile(type=0, ticks_per_beat=96)
    messages = [MetaMessage('set_tempo', tempo=750000, time=0),
                MetaMessage('copyright', text='(c) corpus', time=0),
                Message('sysex', data=[(i * 7) % 128 for i in range(600)], time=0),
                Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=3)]
    for step in range(48):
        channel = step % 4
        messages.append(Message('note_on', channel=channel, note=40 + step, velocity=100, time=1 if step else 0))
        messages.append(Message('control_change', channel=channel, control=10, value=step, time=0))
        messages.append(Message('note_off', channel=channel, note=40 + step, velocity=0, time=7))
    f.tracks.append(track(*messages))
    f.save('mido_format0_96.mid')


def division384():
    f = MidiFile(type=1, ticks_per_beat=384)
    messages = []
    for step in range(40):
        messages.append(Message('note_on', channel=2, note=50 + step % 20, velocity=60, time=1))
        messages.append(Message('note_off', channel=2, note=50 + step % 20, velocity=60, time=1))
    f.tracks.append(track(MetaMessage('time_signature', numerator=5, denominator=16, time=0),
                          MetaMessage('set_tempo', tempo=333333, time=7)))
    f.tracks.append(track(*messages))
    f.save('mido_division384.mid')


def restrikes():
    # Keys struck again while they sound, as another program orders them.
    # Track 1: keys 60 and 61 from 9000 to 11040, key 82 at 10080 (1440 long),
    # and two key-82 notes at 11040 (240 and 960 long), the key-61 note-off
    # of 11040 after those two note-ons. Track 2: key 40 held across a
    # shorter key-40 note (the key-38 note ending first leaves a slot below
    # it); key 45 struck twice at one tick while it sounds; key 47 struck
    # twice at the tick its note ends, the note-off after the note-ons.
    def timed(events):
        events.sort(key=lambda e: e[0])
        out, last = [], 0
        for tick, message in events:
            out.append(message.copy(time=tick - last))
            last = tick
        return out

    def on(note, channel=0):
        return Message('note_on', channel=channel, note=note, velocity=100)

    def off(note, channel=0):
        return Message('note_off', channel=channel, note=note, velocity=64)

    f = MidiFile(type=1, ticks_per_beat=960)
    f.tracks.append(track(MetaMessage('set_tempo', tempo=500000, time=0)))
    f.tracks.append(track(*timed([
        (9000, on(60)), (9000, on(61)), (10080, on(82)),
        (11040, off(60)), (11040, on(82)), (11040, on(82)), (11040, off(61)),
        (11280, off(82)), (11520, off(82)), (12000, off(82))])))
    f.tracks.append(track(*timed([
        (0, on(38, 3)), (0, on(40, 3)), (480, off(38, 3)), (960, on(40, 3)), (1920, off(40, 3)),
        (3840, off(40, 3)),
        (4320, on(45, 3)), (4800, on(45, 3)), (4800, on(45, 3)), (5040, off(45, 3)), (5280, off(45, 3)),
        (5760, off(45, 3)),
        (6000, on(47, 3)), (6480, on(47, 3)), (6480, on(47, 3)), (6480, off(47, 3)), (6600, off(47, 3)),
        (6960, off(47, 3))])))
    f.save('mido_restrikes.mid')


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write_raw(name, fmt, division, bodies):
    data = b'MThd' + (6).to_bytes(4, 'big') + fmt.to_bytes(2, 'big') + \
        len(bodies).to_bytes(2, 'big') + division.to_bytes(2, 'big')
    for body in bodies:
        data += b'MTrk' + len(body).to_bytes(4, 'big') + body
    with open(name, 'wb') as out:
        out.write(data)


def raw_running_status():
    # Running status goes on after a meta event.
    body = bytes([0x00, 0x91, 60, 100,
                  0x10, 62, 100,
                  0x00, 0xFF, 0x01, 0x03]) + b'mid' + bytes([
                  0x10, 60, 0,
                  0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7,
                  0x10, 0x81, 62, 0,
                  0x00, 0xB1, 64, 127,
                  0x08, 64, 0,
                  0x00, 0xFF, 0x2F, 0x00])
    write_raw('raw_running_status.mid', 0, 120, [body])


def raw_sysex_packets():
    # One message in three packets (F0 without F7, F7 ..., F7 ... F7) and a
    # one-packet message; time passes between the packets.
    body = bytes([0x00, 0xF0, 0x04, 0x41, 0x10, 0x42, 0x12,
                  0x0A, 0xF7, 0x03, 0x40, 0x00, 0x7F,
                  0x0A, 0xF7, 0x03, 0x00, 0x41, 0xF7,
                  0x00, 0xC0, 0x05,
                  0x14, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,
                  0x00, 0x90, 0x30, 0x40, 0x60, 0x80, 0x30, 0x40,
                  0x00, 0xFF, 0x2F, 0x00])
    conductor = bytes([0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
                       0x00, 0xFF, 0x58, 0x04, 0x02, 0x01, 0x30, 0x08,
                       0x00, 0xFF, 0x2F, 0x00])
    write_raw('raw_sysex_packets.mid', 1, 960, [conductor, body])


if __name__ == '__main__':
    format1_480()
    format0_96()
    division384()
    restrikes()
    raw_running_status()
    raw_sysex_packets()
