#!/usr/bin/python3
"""A model of Keyslide's pitch shifter in numpy, for the tests beside it.

  keyslide_model.py shift IN OUT RATIO_BITS WINDOW FADE LEN
      runs the shifter over the float32 samples of IN (rings of LEN samples,
      the ratio given as the bits of a float32, the window and crossfade in
      samples) and writes the float32 output to OUT; prints "ok".
  keyslide_model.py peak IN RATE SKIP SEGMENT
      the frequency of the highest bin of the averaged Hann-windowed
      spectrum of IN's samples from SKIP on, in SEGMENT-point pieces, and the
      width of a bin: prints "<peak Hz> <bin Hz>".

The shifter works sample by sample as the library does: the input goes into a
ring, the output is read from another; every Window - Fade samples the
GrainLen = Nearest(Window / Ratio) most recent inputs are cut into a grain
(faded in over Nearest(LastFade / Ratio) and out over Nearest(Fade / Ratio)
samples), resampled to Window samples by linear interpolation at b / Ratio
(indices outside the grain read 0), and laid into the output ring, the first
LastFade samples added, the rest replacing. Single-precision arithmetic
throughout, as in the library.
"""
import struct
import sys

import numpy as np

F = np.float32


def shift(x, ratio, window, fade, length):
    in_ring = np.zeros(length, dtype=F)
    out_ring = np.zeros(length, dtype=F)
    pos = 0
    countdown = 0
    last_fade = 0
    y = np.zeros(len(x), dtype=F)
    step = F(1.0) / ratio
    for i, v in enumerate(x):
        in_ring[pos] = v
        y[i] = out_ring[pos]
        pos = (pos + 1) % length
        if countdown <= 0:
            # Cut.
            grain_len = int(np.rint(window / float(ratio)))
            fin = min(int(np.rint(last_fade / float(ratio))), grain_len)
            fout = min(int(np.rint(fade / float(ratio))), grain_len - fin)
            idx = (pos - grain_len + np.arange(grain_len)) % length
            seg = in_ring[idx].astype(F)
            grain = np.zeros(grain_len + 1, dtype=F)
            grain[:grain_len] = seg
            if fin > 0:
                k = np.arange(1, fin + 1).astype(F)
                grain[:fin] = (seg[:fin] * k) / F(fin)
            if fout > 0:
                k = np.arange(fout)
                w = (fout - k - 1).astype(F)
                grain[grain_len - fout:grain_len] = (seg[grain_len - fout:] * w) / F(fout)
            # Resample.
            b = np.arange(window).astype(F)
            c = (step * b).astype(F)
            j = np.rint((c + F(0.5)).astype(F)).astype(np.int64)
            f = (c - (j - 1).astype(F)).astype(F)

            def at(jj):
                ok = (jj >= 0) & (jj <= grain_len)
                out = np.zeros(len(jj), dtype=F)
                out[ok] = grain[jj[ok]]
                return out

            res = ((F(1.0) - f) * at(j - 1) + f * at(j)).astype(F)
            # Overlap-add.
            p = (pos + np.arange(window)) % length
            n_add = min(last_fade, window)
            out_ring[p[:n_add]] = (out_ring[p[:n_add]] + res[:n_add]).astype(F)
            out_ring[p[n_add:]] = res[n_add:]
            last_fade = fade
            countdown = window - fade
        countdown -= 1
    return y


def peak(x, rate, segment):
    win = np.hanning(segment)
    hop = segment // 2
    acc = np.zeros(segment // 2 + 1)
    count = 0
    for start in range(0, len(x) - segment + 1, hop):
        acc += np.abs(np.fft.rfft(x[start:start + segment] * win))
        count += 1
    if count == 0:
        raise SystemExit("too short")
    k = int(np.argmax(acc[1:])) + 1
    bin_hz = rate / segment
    return k * bin_hz, bin_hz


def main():
    if sys.argv[1] == "shift":
        x = np.fromfile(sys.argv[2], dtype=F)
        ratio = F(struct.unpack("<f", struct.pack("<I", int(sys.argv[4])))[0])
        y = shift(x, ratio, int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7]))
        y.astype(F).tofile(sys.argv[3])
        print("ok")
    elif sys.argv[1] == "peak":
        x = np.fromfile(sys.argv[2], dtype=F).astype(np.float64)
        skip = int(sys.argv[4])
        p, b = peak(x[skip:], float(sys.argv[3]), int(sys.argv[5]))
        print("%.6f %.6f" % (p, b))
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main()
