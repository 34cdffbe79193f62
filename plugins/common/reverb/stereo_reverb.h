#pragma once
// The reverb cores: multi-tap delay lines whose lengths, tap positions and tap
// signs are drawn from the generator, so that one parameter set always yields
// the same reverb.
//
//   TStereoReverb32          two cross-fed lines with damping (Amberhall)
//   TStereoReverb32_Diff     the same with an all-pass in each line's feedback
//                            path (Ambermote, Vastnook)
//   TStereoReverb32_Diff_f1  the all-pass fed from a slowly wandering read
//                            position (Vastroom); draws from its own generator
//                            while it runs
//   TStereoReverb32M         one line feeding back on itself (Vastbase)
//
// A tap with offset k reads the sample written Len − k samples earlier (k = 0
// reads the sample just written). A channel whose tap gains sum to 0 (a decay
// so short that every gain underflows) gets Norm 0: the core falls silent
// instead of scaling its silence by infinity.

#include <cstdint>
#include <vector>

#include "plugins/common/reverb/reverb_blocks.h"
#include "plugins/common/reverb/reverb_random.h"

namespace tw::reverb {

inline constexpr int kMaxTaps = 128;

// N^d by repeated squaring.
double IntPower(double base, int exponent);

// The arguments of a core's configuration.
struct TCoreSetup {
  float rate = 48000.0f;
  bool unitTap = false;  // the first tap of a channel is (d 0, gain 1), without draws
  float scale = 1.0f;    // output scale (Setup only)
  float F = 1000.0f;     // damping frequency, Hz
  float k = 1.0f;        // undamped share
  float o = 0.5f;        // spread: left/right length offset
  float u = 10.0f;       // size: nominal length rate·u/360
  float v = 1.0f;        // decay time to −60 dB, seconds
  float t = 0.0f;        // feedback weight from the same line
  float r = 1.0f;        // feedback weight from the other line
  float m = 2.0f;        // taps per channel (rounded)
  float h = 0.0f;        // stereo taps: pan range (SetupStereo only)
  float g = 0.0f;        // stereo taps: pan offset scale (SetupStereo only)
  float diffGain = 0.5f; // all-pass gain (TStereoReverb32_Diff::Setup only)
  bool mayAllocate = true;  // false: lines only in the memory they have
};

class TStereoReverb32 : public TEffect {
 public:
  // Per channel (0 left, 1 right).
  int Len[2] = {0, 0};
  int Pos[2] = {0, 0};
  int TapPos[2][kMaxTaps] = {};
  float TapGain[2][kMaxTaps] = {};
  int TapCount[2] = {0, 0};
  float Lp[2] = {0.0f, 0.0f};
  float Norm[2] = {1.0f, 1.0f};
  float DampA = 0.0f;
  float DampB = 1.0f;
  float DampMix = 0.0f;
  float Scale = 1.0f;
  float FeedSelf = 0.0f;
  float FeedCross = 0.0f;

  // A silent line of n samples; empties the tap lists of both channels.
  void SetLine(int ch, int n) { FitLine(ch, n, true); }
  // The same in the line's own memory when it suffices; false (nothing
  // changed) when it would need more and mayAllocate is false.
  bool FitLine(int ch, int n, bool mayAllocate);
  // Memory for lines of n samples.
  void ReserveLines(int n);
  void FreeLine(int ch);
  void Clear() override;
  void AddTap(int ch, int d, float gain, const TPrimeTable& table);
  void AddStereoTap(int d, int w, float pan, float gain, const TPrimeTable& table);
  // Both answer false when a line did not fit (s.mayAllocate false).
  bool Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng);
  bool SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng);
  // Two equally long runs in place; nothing when either line is missing.
  void Process2(float* bufL, float* bufR, int n);

  const float* Line(int ch) const { return line_[ch].data(); }

 protected:
  // Steps common to both configurations: lines, decay factor N and the
  // nominal length E; false when a line did not fit.
  bool SetupLines(const TCoreSetup& s, const TPrimeTable& table, int& E, double& N);
  void SetupFeedback(const TCoreSetup& s, double N, int E);
  void SetupTaps(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng, double N);
  void SetupStereoTaps(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng, double N, int E);
  void SetupPlainDamping(const TCoreSetup& s);
  void UpdateNorm(int ch);
  // Damping of a line sample just written, flushed below the threshold.
  inline float Damp(float x, float& lp) const;

  std::vector<float> line_[2];
};

class TStereoReverb32_Diff : public TStereoReverb32 {
 public:
  int LenA = 0;  // == LenB
  int PosA = 0;
  float DiffGain = 0.5f;

  // ch 0, 1: the main lines; 2, 3: the all-pass lines A and B.
  void SetLine(int ch, int n) { FitLine(ch, n, true); }
  bool FitLine(int ch, int n, bool mayAllocate);
  // Memory for main lines of n and all-pass lines of allPass samples.
  void ReserveLines(int n, int allPass);
  void FreeLine(int ch);
  void Clear() override;
  // The all-pass lines get NextPrime(Nearest(rate·u·0.1/360)) samples and
  // DiffGain := s.diffGain.
  bool Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng);
  // The all-pass lines get NextPrime(Nearest(rate·u·DiffGain/360)) samples with
  // the DiffGain of before the call, then DiffGain := 0.
  bool SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng);
  void Process2(float* bufL, float* bufR, int n);
  void ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR, int n);

 protected:
  bool Complete() const { return Len[0] > 0 && Len[1] > 0 && LenA > 0; }
  void SetupDamping(const TCoreSetup& s);
  // The processing of both forms; Read gives the value each line feeds into
  // its all-pass.
  template <class Out, class Read>
  void Run(const float* inL, const float* inR, float* outL, float* outR, int n, Read& read);
  std::vector<float> lineA_, lineB_;
};

class TStereoReverb32_Diff_f1 : public TStereoReverb32_Diff {
 public:
  float ModValue = 0.5f;
  float ModMin = 0.5f;
  float ModMax = 0.501f;
  int ModDepth = 0;
  TReverbRandom Rng;  // the modulation's own generator

  void ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR, int n);
};

class TStereoReverb32M : public TEffect {
 public:
  int Len = 0;
  int Pos = 0;
  int TapPos[kMaxTaps] = {};
  float TapGain[kMaxTaps] = {};
  int TapCount = 0;
  float Norm = 1.0f;
  float Scale = 1.0f;
  float Feed = 1.0f;
  float Lp = 0.0f;
  float DampA = 0.0f;
  float DampB = 1.0f;
  float DampMix = 0.0f;

  void SetLine(int n) { FitLine(n, true); }
  bool FitLine(int n, bool mayAllocate);
  void ReserveLine(int n);
  void FreeLine();
  void Clear() override;
  void AddTap(int d, float gain, const TPrimeTable& table);
  // Size s.u (the caller folds in the distance), decay s.v, output scale
  // s.scale, s.m taps, a unit first tap when s.unitTap; false when the line
  // did not fit.
  bool Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng);
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override;
  void ProcessAdd(const float* src, float* dst, int n);

 private:
  std::vector<float> line_;
};

}  // namespace tw::reverb
