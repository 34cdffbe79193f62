#!/usr/bin/env bash
# Makes the WAV files the import tests read, with sox (they are not part of
# the corpus one folder up, whose tests read every file there), then damages two of
# them with the inline Python below. Each holds a few hundred frames. Run from
# anywhere; it rewrites the files.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.wav

tone() {  # tone <file> <rate> <channels> <frames> <sox encoding options...>
  local file="$1" rate="$2" channels="$3" frames="$4"; shift 4
  local voices=()
  for ((c = 0; c < channels; c++)); do voices+=(sine $((330 + 55 * c))); done
  # The rate and channels on both sides, so nothing is resampled or remixed;
  # no dither, so silence stays silence.
  sox -R -D -r "$rate" -c "$channels" -n -r "$rate" -c "$channels" "$@" "$file" \
    synth "${frames}s" "${voices[@]}" gain -2
}

tone pcm16_stereo_44100.wav 44100 2 300 -b 16 -e signed-integer -t wavpcm
tone pcm24_stereo_48000.wav 48000 2 300 -b 24 -e signed-integer -t wavpcm
tone pcm16_stereo_22050.wav 22050 2 300 -b 16 -e signed-integer -t wavpcm
tone pcm16_mono_32000.wav 32000 1 300 -b 16 -e signed-integer -t wavpcm
# An 8-bit file: 100 frames of silence (128), then a tone.
sox -R -D -r 44100 -c 1 -n -r 44100 -c 1 -b 8 -e unsigned-integer -t wavpcm u8_mono_44100.wav \
  synth 200s sine 440 gain -2 pad 100s
# Eight channels: sox writes the extensible header.
tone ext_pcm16_8ch_48000.wav 48000 8 200 -b 16 -e signed-integer
tone ext_pcm24_stereo_44100.wav 44100 2 300 -b 24 -e signed-integer
# What the import refuses: float samples, 32-bit integers, a compressed file.
tone float32_stereo_44100.wav 44100 2 300 -b 32 -e floating-point -t wavpcm
tone ext_float32_stereo_44100.wav 44100 2 300 -b 32 -e floating-point
tone pcm32_stereo_44100.wav 44100 2 300 -b 32 -e signed-integer -t wavpcm
tone adpcm_mono_44100.wav 44100 1 300 -e ima-adpcm

/usr/bin/python3 - <<'PY'
import struct

src = open('pcm16_stereo_44100.wav', 'rb').read()
# Truncated: the data chunk says 300 frames, the file ends 101 bytes early
# (25 frames and one byte short).
open('pcm16_stereo_44100_truncated.wav', 'wb').write(src[:-101])

def chunks(b):
    pos, out = 12, []
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        out.append((cid, b[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return out

def write(path, parts):
    body = b''.join(cid + struct.pack('<I', len(d)) + d + (b'\0' if len(d) & 1 else b'') for cid, d in parts)
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)

parts = dict(chunks(src))
write('no_data_chunk.wav', [(b'fmt ', parts[b'fmt '])])
write('no_fmt_chunk.wav', [(b'data', parts[b'data'])])
PY
ls -l ./*.wav | awk '{s += $5} END {print NR " files, " s " bytes"}'
