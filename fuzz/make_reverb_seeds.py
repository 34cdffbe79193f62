#!/usr/bin/python3
"""Writes the seed corpus of the reverb state fuzz target (fuzz/corpus/
reverb_state/): each factory preset for each of the five libraries at 44100
and 48000 Hz, and blocks with the values that once broke a core.
Run from the fuzz folder: /usr/bin/python3 make_reverb_seeds.py"""
import os
import struct

PRESETS = {
    "00_Default": "0000003FCDCCCC3E0000003F3333333FCDCC4C3ECDCC4C3E9A99193F0000803FCDCCCC3D9A99993ECDCCCC3E"
                  "CDCC4C3ECDCCCC3E0000003F9A99193ECDCCCC3DCDCCCC3E9A99993E3333333F0000803F6666663F0000003F01000000",
    "01_Ambience": "8FC2F53D7C142E3E0000803FFFFF7F3ECDCC4C3ECDCC4C3E9A99193F0000803FCDCC8C3DCDCC3C3F831FF83D"
                   "CDCC4C3ECDCCCC3E0000003F9A99193EABAA2A3D7877573F9A99993E3333333F0000803F6666563F0000303F01000000",
    "02_Long": "6666263F8FC2353F1F856B3EE17A543FCDCC4C3ECDCC4C3E9A99193F0000803FCDCCCC3D9A99993E133B113F"
               "CDCC4C3E1111013F0000003FEFEE6E3ECDCCCC3DCDCCCC3E9A99993E3333333F0000803F6666463FABAA6A3E01000000",
    "03_Plate": "0000803F275C0F3ECECCCC3D703D8A3ECDCC4C3E000000009A99193F0000803FCDCCCC3D000000002676C23E"
                "E20D103ECDCCAC3E1541C33EDEDDDD3D6666663EABAA4A3F9A99993E3333333FABAA5A3FABAA6A3F0000803F01000000",
}
NAMES = ["amberhall", "ambermote", "vastroom", "vastnook", "vastbase"]
CURB1X, CURB1Y, CURB2X, CURB2Y, REVTIME, DENSITY = 11, 12, 13, 14, 10, 4


def seed(kind, rate, block):
    return bytes([kind]) + struct.pack("<I", rate)[:3] + block


def with_values(block, values):
    b = bytearray(block)
    for field, v in values.items():
        b[4 * field:4 * field + 4] = struct.pack("<f", v)
    return bytes(b)


def main():
    out = "corpus/reverb_state"
    os.makedirs(out, exist_ok=True)
    default = bytes.fromhex(PRESETS["00_Default"])
    hostile = {
        "curb1x_1": {CURB1X: 1.0}, "curb1y_1": {CURB1Y: 1.0}, "curb2x_1": {CURB2X: 1.0},
        "curb1y_0_short": {CURB1Y: 0.0, REVTIME: 0.0}, "curb2y_0_short": {CURB2Y: 0.0, REVTIME: 0.0},
        "nan": {DENSITY: float("nan")}, "huge": {DENSITY: 1e30}, "negative": {DENSITY: -1e30},
    }
    for kind, name in enumerate(NAMES):
        for preset, text in PRESETS.items():
            for rate in (44100, 48000):
                with open(f"{out}/{name}_{preset}_{rate}", "wb") as f:
                    f.write(seed(kind, rate, bytes.fromhex(text)))
        for label, values in hostile.items():
            with open(f"{out}/{name}_{label}", "wb") as f:
                f.write(seed(kind, 48000, with_values(default, values)))


if __name__ == "__main__":
    main()
