#!/usr/bin/env bash
# Makes debian_blupi_excerpt.mid: the first eight beats of a MIDI file that
# Debian's planetblupi-music-midi package ships (GPL-3+, (c) 1997 Daniel Roux,
# EPSITEC SA & Denis Dumoulin, 2017-2018 Mathieu Schroeter), cut with mido.
# Only the package is fetched (apt-get download), nothing is installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download planetblupi-music-midi >/dev/null
dpkg-deb -x planetblupi-music-midi_*.deb x
/usr/bin/python3 - x/usr/share/planetblupi/music/music003.mid "$here/debian_blupi_excerpt.mid" <<'PY'
import sys
import mido
source = mido.MidiFile(sys.argv[1])
limit = 8 * source.ticks_per_beat
out = mido.MidiFile(type=source.type, ticks_per_beat=source.ticks_per_beat)
for track in source.tracks:
    cut = mido.MidiTrack()
    now = 0
    for msg in track:
        now += msg.time
        if now > limit or msg.type == 'end_of_track':
            break
        cut.append(msg)
    out.tracks.append(cut)
out.save(sys.argv[2])
PY
