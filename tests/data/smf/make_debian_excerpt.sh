#!/usr/bin/env bash
# Makes two excerpts of MIDI files that Debian's planetblupi-music-midi package
# ships (GPL-3+, (c) 1997 Daniel Roux, EPSITEC SA & Denis Dumoulin, 2017-2018
# Mathieu Schroeter), cut with mido:
#   debian_blupi_excerpt.mid   the first eight beats of music003.mid;
#   debian_blupi_restrikes.mid beats 186 to 226 of music008.mid (division 192,
#     five tracks), where channel 7 strikes a key again while it still sounds,
#     once inside the sounding note; the tempo, meter and key in force and the
#     track names come along to the cut's start.
# Only the package is fetched (apt-get download), nothing is installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download planetblupi-music-midi >/dev/null
dpkg-deb -x planetblupi-music-midi_*.deb x
/usr/bin/python3 - x/usr/share/planetblupi/music "$here" <<'PY'
import sys
import mido

KEPT_BEFORE = ('set_tempo', 'time_signature', 'key_signature', 'track_name')


def cut(source_path, dest_path, first_beat, last_beat):
    source = mido.MidiFile(source_path)
    start = first_beat * source.ticks_per_beat
    limit = last_beat * source.ticks_per_beat
    out = mido.MidiFile(type=source.type, ticks_per_beat=source.ticks_per_beat)
    for track in source.tracks:
        part = mido.MidiTrack()
        now = 0
        last = start
        for msg in track:
            now += msg.time
            if now > limit or msg.type == 'end_of_track':
                break
            if now < start:
                if msg.is_meta and msg.type in KEPT_BEFORE:
                    part.append(msg.copy(time=0))
                continue
            part.append(msg.copy(time=now - last))
            last = now
        out.tracks.append(part)
    out.save(dest_path)


music, here = sys.argv[1], sys.argv[2]
cut(music + '/music003.mid', here + '/debian_blupi_excerpt.mid', 0, 8)
cut(music + '/music008.mid', here + '/debian_blupi_restrikes.mid', 186, 226)
PY
