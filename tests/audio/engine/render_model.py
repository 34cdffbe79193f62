#!/usr/bin/env python3
"""numpy model of the render test's unit of twelve tracks.

Arguments: the test's folder and the width of the render (16 or 24). The
folder holds the takes (A16, BL24, BR24, C16 .WAF), levels.f32 (the 257 gains
of the volume steps), events.txt (the project's events: track, start, offset,
word, next start, next word), meters.txt (the output's left meter readings of
the passes, due ms and level) and render.wav (the engine's mix-down).

The model mixes the same unit in float32, in the engine's order: each
track's take regions with their 3 ms crossfades and hard ends at stop
markers, the test Synth's sine per held note (its PostWave calls split where
events fall), the test Gain's multiplies, the sends into buses and from bus 0
to bus 3, the solos and the mute, the gain ramps of volume and pan
automation frame by frame (main gain times (channel gain times sample) while
a ramp steps, (channel gain times main gain) times sample when none does),
the master's gain, the clip, and the conversion rint(x * 2^(n-1) - 0.5). It
prints "ok" when every sample of the WAV is within one step of its width of
the model's and every meter reading is the model's peak at its due time.
"""
import math
import os
import sys

import numpy as np

F32 = np.float32
RATE = 48000
F = 8192
PASSES = 12                 # whole buffers up to the punch-out at 2 s
NO_NEXT = 2147483647
STOP = 0xFFFFFF
AUTOMATION = 0x1000000
FLOOR = F32(1.0 / 32768.0)  # a ramp glides from or to this, not from 0

folder, bits = sys.argv[1], int(sys.argv[2])
levels = np.fromfile(os.path.join(folder, "levels.f32"), dtype="<f4")


def samples(time):
    return int(np.rint(RATE * float(time) / 10000.0))


def read_take(name):
    raw = open(os.path.join(folder, name), "rb").read()
    word = int.from_bytes(raw[4:8], "little", signed=True)
    data = np.frombuffer(raw[8:], dtype=np.uint8)
    if word == 24:
        b = data[: len(data) // 3 * 3].reshape(-1, 3).astype(np.int32)
        s = (b[:, 0] << 8) | (b[:, 1] << 16) | (b[:, 2] << 24)
        return s.astype(F32) * F32(1.0 / 2147483648.0)
    s = data[: len(data) // 2 * 2].view("<i2").astype(np.int32)
    return s.astype(F32) * F32(1.0 / 32768.0)


takes = [read_take(n) for n in ("A16.WAF", "BL24.WAF", "BR24.WAF", "C16.WAF")]
events = [tuple(int(v) for v in line.split()) for line in open(os.path.join(folder, "events.txt")) if line.strip()]
TOTAL = PASSES * F


# ---------------------------------------------------------------- streams

def stream(track):
    """The samples the read-ahead gives a track: its regions' windows."""
    h3 = int(np.rint(RATE * 30 / 10000.0))
    h = h3 // 2
    windows = []
    sides = [None, None]
    current = 0
    last = 0
    for (t, start, offset, word, nxt, nxt_word) in events:
        if t != track or word >= AUTOMATION:
            continue
        region = word != STOP
        s, o = samples(start), samples(offset)
        n = samples(nxt) if nxt != NO_NEXT else 1 << 40
        w = {"entry": word if region else None}
        other = sides[1 - current]
        fade_in = region and s - last >= h3 and n - s >= h3
        if fade_in:
            if o < h:
                w.update(rs=s - o, fe=s + o, to=0)
            else:
                w.update(rs=s - h, fe=s + h, to=o - h)
        else:
            w.update(rs=s, fe=s, to=o)
            if region and other is not None:
                other["re"] = other["fos"] = s
                other["fo"] = False
        if not region or nxt_word == STOP:
            w.update(re=n, fos=n, fo=False)
        else:
            w.update(re=n + h, fos=n - h, fo=True)
        sides[current] = w
        windows.append(w)
        last = s
        current = 1 - current
    out = np.zeros(TOTAL, F32)
    for w in windows:
        if w["entry"] is None:
            continue
        take = takes[w["entry"]]
        a, b = max(w["rs"], 0), min(w["re"], TOTAL)
        if a >= b:
            continue
        x = np.arange(a, b)
        idx = w["to"] + (x - w["rs"])
        src = np.where(idx < len(take), take[np.minimum(idx, len(take) - 1)], F32(0))
        v = src.copy()
        fin = x < w["fe"]
        if fin.any():
            span = float(w["fe"] - w["rs"])
            v[fin] = src[fin] * ((x[fin] - w["rs"]) / span).astype(F32)
        if w["fo"]:
            fout = x >= max(w["fos"], w["fe"])
            span = float(w["re"] - w["fos"])
            v[fout] = src[fout] * (1.0 - (x[fout] - w["fos"]) / span).astype(F32)
        out[a:b] = out[a:b] + v
    return out


# ---------------------------------------------------------------- ramps

class Ramp:
    def __init__(self, gain, chans):
        self.gain = F32(gain)
        self.target = F32(gain)
        self.step = F32(1)
        self.steps = 0
        self.chan = [F32(c) for c in chans]
        self.chan_target = list(self.chan)
        self.chan_step = [F32(1)] * len(chans)
        self.chan_steps = 0


def negative(g):
    return g < 0


def factor(frm, to, steps):
    """RampFactor: (from as replaced, the factor)."""
    if frm == 0:
        frm = -FLOOR if negative(to) else FLOOR
    elif to == 0:
        to = -FLOOR if negative(frm) else FLOOR
    return frm, F32(math.exp(math.log(float(to) / float(frm)) / steps))


def setup_main(r, target, ramp):
    target = F32(target)
    r.target = target
    if negative(target) != negative(r.gain):
        r.gain, r.steps = target, 0
        return
    r.steps = max(ramp, 1)
    if r.gain == target:
        r.step, r.steps = F32(1), 0
        return
    r.gain, r.step = factor(r.gain, target, r.steps)


def setup_chan(r, targets, ramp):
    targets = [F32(t) for t in targets]
    r.chan_target = list(targets)
    if any(negative(t) != negative(g) for t, g in zip(targets, r.chan)):
        r.chan, r.chan_steps = list(targets), 0
        return
    r.chan_steps = max(ramp, 1)
    for c, t in enumerate(targets):
        if r.chan[c] == t:
            r.chan_step[c] = F32(1)
            r.chan_steps = 1
        else:
            r.chan[c], r.chan_step[c] = factor(r.chan[c], t, r.chan_steps)


def pan_gains(pan):
    if pan <= 0:
        return [F32(1), F32(pan + 256) / F32(256)]
    return [F32(256 - pan) / F32(256), F32(1)]


def mix_ramp(srcs, dsts, a, b, r):
    """MixRampFloat over frames a..b."""
    if b < a:
        return
    n = len(dsts)
    if r.steps > 0 or r.chan_steps > 0:
        i = a
        while i <= b and (r.steps > 0 or r.chan_steps > 0):
            if r.chan_steps > 0:
                r.chan = [F32(g * s) for g, s in zip(r.chan, r.chan_step)]
                r.chan_steps -= 1
                if r.chan_steps == 0:
                    r.chan = list(r.chan_target)
            if r.steps > 0:
                r.gain = F32(r.gain * r.step)
                r.steps -= 1
                if r.steps == 0:
                    r.gain = r.target
            for c in range(n):
                dsts[c][i] = F32(dsts[c][i] + F32(r.gain * F32(r.chan[c] * srcs[c][i])))
            i += 1
        if i <= b:
            for c in range(n):
                dsts[c][i:b + 1] += r.gain * (r.chan[c] * srcs[c][i:b + 1])
        return
    for c in range(n):
        g = F32(r.chan[c] * r.gain)
        if g != 0:
            dsts[c][a:b + 1] += g * srcs[c][a:b + 1]


# ---------------------------------------------------------------- the unit

def level(step):
    return F32(levels[step])


# Tracks: pan, volume, output (0, or 1: nowhere), sends {bus: level}, the
# Gain in slot 1, soloed, muted.
tracks = {
    0: dict(pan=-100, vol=192, out=0, sends={}, gain=0.5, solo=True),
    1: dict(pan=-256, vol=192, out=0, sends={0: 150}, gain=0.7, solo=True),
    2: dict(pan=256, vol=192, out=0, sends={0: 150}, gain=None, solo=True),
    3: dict(pan=256, vol=170, out=0, sends={1: 192}, gain=None, solo=True),
    4: dict(pan=-256, vol=180, out=0, sends={}, gain=None, solo=True),
    5: dict(pan=256, vol=180, out=0, sends={}, gain=None, solo=True),
    6: dict(pan=0, vol=192, out=0, sends={}, gain=None, solo=False),
    7: dict(pan=256, vol=192, out=0, sends={2: 192}, gain=None, solo=False),
    8: dict(pan=60, vol=192, out=0, sends={}, gain=None, solo=True),
    9: dict(pan=-30, vol=150, out=0, sends={}, gain=None, solo=True),
    10: dict(pan=200, vol=192, out=0, sends={}, gain=None, solo=True),
    11: dict(pan=0, vol=192, out=0, sends={}, gain=None, solo=True),
}
SYNTH = (4, 5)
sources = {t: stream(t) for t in tracks if t not in SYNTH}
main = {t: Ramp(level(p["vol"]), pan_gains(p["pan"])) for t, p in tracks.items()}
sends = {(t, b): Ramp(level(lv), pan_gains(p["pan"])) for t, p in tracks.items() for b, lv in p["sends"].items()}
bus0_to3 = Ramp(level(192), [1, 1])
bus0_out = Ramp(level(160), [1, 1])
bus3_out = Ramp(level(192), pan_gains(100))
master = Ramp(level(186), [1, 1])

# The Synth: one voice per key, phase from 0 at its note-on; the step of key
# k is 2 pi 440 2^((k - 69) / 12) / rate.
notes = []  # (sample, key, velocity) and note-offs (velocity 0)
for (key, vel, on_tick, gate) in ((69, 100, 0, 480), (76, 80, 960, 960)):
    on_time = on_tick * 625 // 120
    off_time = (on_tick + gate) * 625 // 120 - 1
    notes.append((samples(on_time), key, vel))
    notes.append((samples(off_time), key, 0))
notes.sort()
voices = {}
synth_on = False


def synth_call(chans, first, last):
    frames = last - first + 1
    if frames <= 0:
        return
    for key, v in voices.items():
        if not v["on"]:
            continue
        step = 2.0 * math.pi * 440.0 * math.pow(2.0, (key - 69) / 12.0) / RATE
        i = np.arange(frames)
        s = (v["amp"] * np.sin(v["phase"] + step * i)).astype(F32)
        for c in chans:
            c[first:last + 1] += s
        v["phase"] = math.fmod(v["phase"] + step * frames, 2.0 * math.pi)


def synth_pass(p):
    """The pair's buffers for pass p (0-based)."""
    global synth_on
    start = p * F
    bufs = [np.zeros(F, F32), np.zeros(F, F32)]
    due = [(n - start, key, vel) for (n, key, vel) in notes if start <= n < start + F]
    first = 0
    for k in range(len(due) + 1):
        last = F - 1 if k == len(due) else min(max(due[k][0] - 1, first - 1), F - 1)
        if synth_on:
            synth_call(bufs, first, last)
        if k == len(due):
            break
        synth_on = True
        _, key, vel = due[k]
        if vel > 0:
            voices[key] = {"on": True, "phase": 0.0, "amp": vel / 127.0 / 4.0}
        elif key in voices:
            voices[key]["on"] = False
        first = last + 1
    return bufs


# Automation points of each track, with their next word and next start.
points = [(t, start, word, nxt, nw) for (t, start, offset, word, nxt, nw) in events if word >= AUTOMATION]


def apply(t, word, ramp, only):
    param = (word >> 16) & 0xFF
    e = (word & 0xFFFF) - 256
    if param == 0 and only == 8:
        sign = -1 if e < 0 else 1
        setup_main(main[t], F32(sign) * level(abs(e)), ramp)
    elif param == 1:
        r = main[t] if only == 8 else sends[(t, only)]
        setup_chan(r, pan_gains(e), 1)


def mix_track(t, r, only, buf, dsts, pass_points, pos):
    first = 0
    for (pt, start, word, nxt, nw) in pass_points:
        if pt != t:
            continue
        at = max(int(np.rint((start - pos) / 10000.0 * RATE)), 0)
        last = F - 1 if at >= F else at - 1
        mix_ramp([buf] * 2, dsts, first, last, r)
        first = max(first, last + 1)
        ramp = 1 if nxt == NO_NEXT else max(1, int(np.rint((nxt - start) / 10000.0 * RATE)))
        apply(t, nw, ramp, only)
    mix_ramp([buf] * 2, dsts, first, F - 1, r)


out_l, out_r = np.zeros(TOTAL, F32), np.zeros(TOTAL, F32)
peaks = []
pos = 0.0
bus0_signal = bus3_signal = False
for p in range(PASSES):
    horizon = pos + F * 10000.0 / RATE
    pass_points = [pt for pt in points if pos <= pt[1] < horizon or (p == 0 and 0 < pt[1] < horizon)]
    window = slice(p * F, (p + 1) * F)
    bufs = {t: src[window].copy() for t, src in sources.items()}
    synth = synth_pass(p)
    bufs[4], bufs[5] = synth
    for t in (0, 1):
        g = F32(tracks[t]["gain"])
        bufs[t] *= g
        if t == 1:
            bufs[2] *= g
    audible = {t: tracks[t]["solo"] for t in tracks}
    audible[6] = False  # muted, and not soloed
    signal = {t: audible[t] and (t not in SYNTH or synth_on) for t in tracks}
    # Buses 0 and 3 (1 is not soloed, 2 is muted).
    bus0 = [np.zeros(F, F32), np.zeros(F, F32)]
    mixed0 = False
    for t in tracks:
        if (t, 0) in sends and signal[t]:
            mix_track(t, sends[(t, 0)], 0, bufs[t], bus0, pass_points, pos)
            mixed0 = True
    bus0_signal = bus0_signal or mixed0
    bus3 = [np.zeros(F, F32), np.zeros(F, F32)]
    if bus0_signal:
        mix_ramp(bus0, bus3, 0, F - 1, bus0_to3)
        bus3_signal = True
    if bus3_signal:
        bus3 = [b * F32(0.8) for b in bus3]
    # Output 0: the tracks, then the buses.
    out = [np.zeros(F, F32), np.zeros(F, F32)]
    for t in sorted(tracks):
        if signal[t] and tracks[t]["out"] == 0:
            mix_track(t, main[t], 8, bufs[t], out, pass_points, pos)
    if bus0_signal:
        mix_ramp(bus0, out, 0, F - 1, bus0_out)
    if bus3_signal:
        mix_ramp(bus3, out, 0, F - 1, bus3_out)
    for c in range(2):
        g = F32(master.chan[c] * master.gain)
        if g != 1:
            out[c] *= g
    peaks.append(min(float(np.max(np.abs(out[0]))), 1.0))
    for c in range(2):
        out[c] = np.where(out[c] >= 1, F32(0.99999994), np.where(out[c] < -1, F32(-1), out[c]))
    out_l[window], out_r[window] = out
    pos = horizon

scale = 8388608.0 if bits == 24 else 32768.0
top = scale - 1


def convert(x):
    q = np.rint(x.astype(np.float64) * scale - 0.5)
    return np.clip(q, -scale, top).astype(np.int64)


model = np.stack([convert(out_l), convert(out_r)], axis=1)


def read_wav(path):
    raw = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], int.from_bytes(raw[pos + 4:pos + 8], "little")
        if tag == b"data":
            data = np.frombuffer(raw[pos + 8:pos + 8 + size], dtype=np.uint8)
            if bits == 24:
                b = data.reshape(-1, 3).astype(np.int64)
                v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
                v = np.where(v >= 1 << 23, v - (1 << 24), v)
            else:
                v = data.view("<i2").astype(np.int64)
            return v.reshape(-1, 2)
        pos += 8 + size + (size & 1)
    return None


engine = read_wav(os.path.join(folder, "render.wav"))
if engine is None or engine.shape != model.shape:
    print("shape: engine %s, model %s" % (None if engine is None else engine.shape, model.shape))
    sys.exit(1)
diff = np.abs(engine - model)
if diff.max() > 1:
    i = int(np.argmax(np.max(diff, axis=1) > 1))
    print("sample %d: engine %s model %s (max diff %d, %d samples off)"
          % (i, engine[i].tolist(), model[i].tolist(), diff.max(), int((diff > 1).sum())))
    sys.exit(1)
if np.count_nonzero(model) < model.size // 2:
    print("the model is mostly silent")
    sys.exit(1)

for k, line in enumerate(open(os.path.join(folder, "meters.txt"))):
    due, value = line.split()
    want_due = int(np.rint(np.rint((k + 1) * F * 1000 / RATE) + 0.0))
    if int(due) != want_due or abs(float(value) - peaks[k]) > 1e-6 * max(1.0, peaks[k]):
        print("meter %d: engine %s %s, model %d %.9g" % (k, due, value, want_due, peaks[k]))
        sys.exit(1)
print("ok")
