#!/usr/bin/env bash
# Makes the WAV corpus of this folder with sox, then adds extra chunks to a
# few files with the inline Python below. Each file holds a few hundred
# frames so the folder stays small. Run from anywhere; it rewrites the files.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.wav

tone() {  # tone <file> <rate> <channels> <sox encoding options...>
  local file="$1" rate="$2" channels="$3"; shift 3
  local voices=()
  for ((c = 0; c < channels; c++)); do voices+=(sine $((220 + 110 * c))); done
  sox -R -n -r "$rate" -c "$channels" "$@" "$file" synth 0.01 "${voices[@]}" gain -1 trim 0 300s
}

# Plain headers (format tag 1 or 3) of every sample encoding.
tone pcm8_mono_22050.wav       22050 1 -b 8  -e unsigned-integer -t wavpcm
tone pcm16_stereo_44100.wav    44100 2 -b 16 -e signed-integer   -t wavpcm
tone pcm24_stereo_48000.wav    48000 2 -b 24 -e signed-integer   -t wavpcm
tone pcm32_mono_96000.wav      96000 1 -b 32 -e signed-integer   -t wavpcm
tone float32_stereo_48000.wav  48000 2 -b 32 -e floating-point   -t wavpcm
tone float64_mono_32000.wav    32000 1 -b 64 -e floating-point   -t wavpcm
# sox writes the extensible header above 16 bits or 2 channels.
tone ext_pcm16_8ch_48000.wav   48000 8 -b 16 -e signed-integer
tone ext_pcm24_6ch_44100.wav   44100 6 -b 24 -e signed-integer
tone ext_pcm32_quad_88200.wav  88200 4 -b 32 -e signed-integer
tone ext_float32_3ch_96000.wav 96000 3 -b 32 -e floating-point
tone ext_float64_stereo_22050.wav 22050 2 -b 64 -e floating-point
tone ext_pcm8_quad_32000.wav   32000 4 -b 8  -e unsigned-integer

# Files with other chunks around the data: LIST before and after, an
# odd-sized chunk with its pad byte, a chunk whose payload holds the bytes
# "data", a "fact" chunk, an 18-byte fmt chunk, and an empty data chunk with
# a LIST chunk after it.
/usr/bin/python3 - <<'PY'
import struct

def chunks(path):
    b = open(path, 'rb').read()
    assert b[:4] == b'RIFF' and b[8:12] == b'WAVE'
    pos, out = 12, []
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        out.append((cid, b[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return out

def write(path, parts):
    body = b''
    for cid, data in parts:
        body += cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body)

def info(text):
    t = text.encode() + b'\0'
    return b'LIST', b'INFO' + b'ICMT' + struct.pack('<I', len(t)) + t + (b'\0' if len(t) & 1 else b'')

src = dict(chunks('pcm16_stereo_44100.wav'))
fmt, data = src[b'fmt '], src[b'data']
write('chunks_list_around_data.wav',
      [(b'fmt ', fmt), info('before the data'), (b'data', data), info('after the data, odd')])
write('chunks_odd_pad_before_data.wav',
      [(b'fmt ', fmt), (b'junk', b'odd'), (b'bext', b'x' * 7), (b'data', data)])
write('chunks_data_word_inside.wav',
      [(b'fmt ', fmt), (b'note', b'a data chunk follows: data\x10\0\0\0'), (b'data', data)])
fmt18 = fmt + b'\0\0'
write('chunks_fmt18_fact.wav',
      [(b'fmt ', fmt18), (b'fact', struct.pack('<I', len(data) // 4)), (b'data', data)])
write('chunks_empty_data_then_list.wav', [(b'fmt ', fmt), (b'data', b''), info('no frames before me')])

src = dict(chunks('pcm24_stereo_48000.wav'))
# Odd-sized data: 24-bit mono frames, 301 of them, then a LIST chunk.
mono = b''.join(src[b'data'][i:i + 3] for i in range(0, len(src[b'data']), 6))
mono += mono[:3]
fmt = struct.pack('<HHIIHH', 1, 1, 48000, 48000 * 3, 3, 24)
write('chunks_odd_data_24bit_mono.wav', [(b'fmt ', fmt), (b'data', mono), info('odd data before me')])
PY
ls -l ./*.wav | awk '{s += $5} END {print NR " files, " s " bytes"}'
