#pragma once
// The shapes several families share: the frequency warp that turns a corner
// frequency into a filter coefficient, and the LFO shapes.

#include <cstdint>

namespace tw {

// The warp of a corner frequency freq (Hz) at sampleRate: with
// w = (sampleRate div 2 - freq) / sampleRate x pi/2 as a single float,
// r = (tan w + 1) / (1 - tan w) as a single float; 1.0 when r < 1 (a
// frequency at or above half the rate). A frequency of 0 gives an infinite
// (or, at an odd rate, a huge) ratio: the rows that feed it are guarded.
float WarpRatio(float freq, int32_t sampleRate);

// The LFO shapes of a phase in radians, brought into [0, 2pi] first (one
// remainder step; a phase that is not finite gives 0):
//   triangle  0 -> 1 -> 0 -> -1 -> 0 over the four quarters
//   saw       0 -> 1 over the first half, -1 -> 0 over the second
//   square    1 over the first half, -1 over the second
double LFOTriangle(double phase);
double LFOSaw(double phase);
double LFOSquare(double phase);

}  // namespace tw
