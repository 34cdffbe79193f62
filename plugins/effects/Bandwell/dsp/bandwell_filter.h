#pragma once
// Bandwell's filter of one band on one channel, TBandwell: a chain of up to
// four one-pole sections (low-pass, high-pass, or band sections of a
// low-pass and a high-pass in turn) whose order blends continuously between
// whole numbers of sections, and the two coefficient tables it looks its
// coefficients up in.
//
// The tables hold 7429 entries each; entry i is for the normalised frequency
// (7430 - i) / 16384, from 0.4535 at entry 0 down to 2/16384 at 7428, and its
// coefficient puts the 3 dB point of one section there (c = cos 2 pi f/fs):
//   low-pass  y <- b x + (1 - b) y:             b = c - 1 + sqrt((2 - c)^2 - 1)
//   high-pass x - y, y <- a x + (1 - a) y:       a = 1 - (sqrt(c^2 - 4c + 3) - c)/(3 - 4c)
//
// Taps t (1 .. 4): n = whole part, r = fraction, except that a whole t above 1
// runs as t - 1 sections fully blended into t (r = 1). With y_k the output of
// section k, the filter gives y_1 for one section, else (1 - r) y_n + r y_(n+1)
// (y_3 and y_4 from three on). Low- and high-pass write the filter output;
// shelves and the peak write x + g * output with g = 2^(gain/6) - 1.
//
// Arithmetic is in double; samples are stored back as floats. A block that
// is silent while every state the filter uses is exactly zero passes
// untouched; after every block a state below 2^-24 is set to zero.

#include "plugins/common/effectlib/effectlib.h"

namespace tw::bandwell {

constexpr int kCoefEntries = 7429;

struct TCoefEntry {
  float Coef;
  float Freq;  // normalised frequency f / fs
};

// The tables, computed from the closed forms on first use.
const TCoefEntry* LowPassCoefTable();
const TCoefEntry* HighPassCoefTable();

// The coefficient of the nearest tabulated frequency at or above
// frequency / rate; entry 0's for a ratio above 0.4535 (or not a number).
float LookupLowPassCoef(float rate, float frequency);
float LookupHighPassCoef(float rate, float frequency);

class TBandwell : public plug::TEffect {
 public:
  // Type -1 (none), 0 dB, one tap, 1000 Hz at 44100 Hz, states zero.
  TBandwell();

  // type: 0 .. 4, -1 none. States are not touched.
  void Setup(int type, float gainDb, float taps, float frequency, float rate);
  void Clear() override;
  void Process(plug::TWavBuffer& buf) override;
  void Process(float* x, int frames);
  // This filter over x and other over y, two channels of one band (set up
  // alike) in step: the same samples as Process on each.
  void ProcessPair(TBandwell& other, float* x, float* y, int frames);

  // The sections a block runs (1 .. 4).
  int Sections() const { return sections_; }

  double A = 0.0, OneMinusA = 1.0;  // high-pass coefficient and complement
  double B = 0.0, OneMinusB = 1.0;  // low-pass coefficient and complement
  double S[4] = {};                 // states of the first chain
  double T[4] = {};                 // states of the second (peak only)
  int Type = -1;
  float Rate = 44100.0f;
  float Frequency = 1000.0f;
  float R = 0.0f;  // blend: fraction of taps
  float G = 0.0f;  // 2^(gain/6) - 1
  int N = 1;       // whole sections

 private:
  bool StatesZero() const;
  bool Skips(const float* x, int frames) const;
  void Flush();
  int sections_ = 1;
};

}  // namespace tw::bandwell
