#pragma once
// The number rules of the audio mixer and the recording dialog: where a
// value sits on a fader or knob, how long a level bar is, where the pointer
// of a knob reads, and the recording meter's scale. Pure functions, so the
// windows and their tests share one statement of each rule.

#include <cstdint>

namespace tw::amixer {

// Fader and knob positions 0..128 of the engine's values: a volume or send
// step (0..256) sits at |v| div 2, a stereo pan (-256..256) at
// (v + 256) div 4, a surround angle (-180..180) at (a * 256 div 180 + 256) div 4.
int VolumeDisplay(int level);
int PanDisplay(int pan);
int SurroundDisplay(int angle);

// The level bar of a strip for a linear level (1.0 full scale): 200 pixels
// over the top six doublings, at most 201; 0 at or below 1/64.
int LevelBarLength(float level);
// The peak mark's offset for a linear peak: the bar length plus one, at
// most 202, down to a multiple of 3; 0 when there is no mark.
int PeakMarkOffset(float peak);

// The knob reads the pointer's angle around its centre (dx, dy from the
// centre, screen y downward): 0 at 20 degrees left of straight down, 64
// straight up, 128 at 20 degrees right of straight down; the gap at the
// bottom snaps to the nearer end.
int KnobValue(int dx, int dy);
// The pointer's angle of a knob at position d, in degrees (340 - 2.5 d),
// measured from straight down towards the right.
double KnobPointerDegrees(int d);

// The value a fader drag or knob gives for position b: 4b - 256 for pan, 2b
// for volume and sends.
int ValueOfPosition(bool pan, int b);
// A grouped fader's new value: the target's value plus the member's offset
// at the press. Volume and sends stop at 0..256; pan stops at -256..256, or
// in surround mode wraps around by 512.
int GroupMemberValue(bool pan, bool surround, int value, int memberStart, int targetStart);

// ---- the recording dialog's meter
// A linear peak on the 24-bit scale: round(peak * 0x800000).
int32_t RecRawPeak(float peak);
// The bar of a raw peak: (ln a - ln 2^17) * 200 / ln 64, rounded; 0 below 1.
int RecBarLength(int32_t raw);
// The peak figure in dB of a held raw maximum (0.0 at full scale), or the
// floor of the word length (-96 for 16 bits, -144 for 24) when it is 0.
double RecPeakDb(int32_t maximum, bool bits24);

}  // namespace tw::amixer
