#!/usr/bin/python3
"""Decodes Standard MIDI Files with mido into the normalized event lines that
the corpus test compares with the song model, at the documented rounding:

  N tick channel key length      a note (note-on paired with its note-off)
  T tick bpm                     tempo
  M tick numerator denominator   meter
  K tick gate                    key: (sharps + 7) << 8 | minor
  X tick type hex                text meta event 1..7 (first 255 bytes)
  S tick hex                     SysEx data after F0, without the closing F7

Ticks are the event's absolute file time x 960 div division. Notes pair per
track (per channel in format 0, where each channel has its own track): a
note-off (or note-on with velocity 0) ends the first held note in slot order
of the same channel and key; a new note takes the first free slot; a note
still held at the end of its track ends there. Tempo is 60000000 div the
microseconds, held to 5..500 (0 us counts as 500); a numerator of 0 reads 1
and a denominator exponent above 5 reads 4. A SysEx left open (a packet
without its closing F7) goes on in the F7 packets that follow it; an F7
packet with nothing open is an escape and is left out.

Usage: decode_mido.py FILE...  (prints "== FILE" and the sorted lines of each)
"""
import sys

import mido
import mido.midifiles.midifiles as mf
from mido.midifiles.meta import _key_signature_encode

# Which SysEx packets began with F7 and which ended with F7: recorded as
# mido reads them, in file order.
_packets = []
_read_sysex = mf.read_sysex


def _recording_read_sysex(infile, delta, clip=False):
    start = infile.tell()
    infile.seek(start - 1)
    status = infile.read(1)[0]
    infile.seek(start)
    length = mf.read_variable_int(infile)
    infile.seek(start)
    msg = _read_sysex(infile, delta, clip)
    end = infile.tell()
    last = None
    if length:
        infile.seek(end - 1)
        last = infile.read(1)[0]
        infile.seek(end)
    _packets.append((status, last == 0xF7))
    return msg


mf.read_sysex = _recording_read_sysex


TEXT_TYPES = {'text': 1, 'copyright': 2, 'track_name': 3, 'instrument_name': 4,
              'lyrics': 5, 'marker': 6, 'cue_marker': 7}


def tick_of(abs_time, division):
    return abs_time * 960 // division


def decode(path):
    _packets.clear()
    midi = mido.MidiFile(path)
    division = midi.ticks_per_beat
    lines = []
    packet = 0
    for track in midi.tracks:
        abs_time = 0
        held = []  # slots: (channel, key, start) or None
        open_sysex = None  # [tick, bytes]

        def close_sysex():
            nonlocal open_sysex
            if open_sysex is not None:
                lines.append("S %d %s" % (open_sysex[0], bytes(open_sysex[1]).hex()))
                open_sysex = None

        for msg in track:
            abs_time += msg.time
            tick = tick_of(abs_time, division)
            if msg.type != 'sysex':
                close_sysex()
            if msg.type == 'note_on' and msg.velocity > 0:
                slot = (msg.channel, msg.note, tick)
                for i, h in enumerate(held):
                    if h is None:
                        held[i] = slot
                        break
                else:
                    held.append(slot)
            elif msg.type in ('note_on', 'note_off'):
                for i, h in enumerate(held):
                    if h is not None and h[0] == msg.channel and h[1] == msg.note:
                        lines.append("N %d %d %d %d" % (h[2], h[0], h[1], tick - h[2]))
                        held[i] = None
                        break
            elif msg.type == 'set_tempo':
                bpm = 500 if msg.tempo == 0 else min(500, max(5, 60000000 // msg.tempo))
                lines.append("T %d %d" % (tick, bpm))
            elif msg.type == 'time_signature':
                exponent = msg.denominator.bit_length() - 1
                lines.append("M %d %d %d" % (tick, max(1, msg.numerator),
                                             msg.denominator if exponent <= 5 else 4))
            elif msg.type == 'key_signature':
                sharps, minor = _key_signature_encode[msg.key]
                lines.append("K %d %d" % (tick, ((sharps + 7) & 0xFF) << 8 | minor))
            elif msg.type in TEXT_TYPES:
                text = msg.name if msg.type in ('track_name', 'instrument_name') else msg.text
                lines.append("X %d %d %s" % (tick, TEXT_TYPES[msg.type], text.encode('latin1')[:255].hex()))
            elif msg.type == 'sysex':
                status, ended = _packets[packet]
                packet += 1
                data = list(msg.data)
                if status == 0xF0:
                    close_sysex()
                    open_sysex = [tick, data]
                elif open_sysex is not None:
                    open_sysex[1].extend(data)
                if not ended:
                    continue
                close_sysex()
        close_sysex()
        for h in held:
            if h is not None:
                lines.append("N %d %d %d %d" % (h[2], h[0], h[1], tick_of(abs_time, division) - h[2]))
    return sorted(lines)


def main():
    for path in sys.argv[1:]:
        print("== " + path)
        for line in decode(path):
            print(line)


if __name__ == '__main__':
    main()
