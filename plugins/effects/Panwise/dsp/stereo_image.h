#pragma once
// Panwise's two stages.
//
// TStereoWindowFFT: a stereo short-time FFT frame processor with
// overlap-add. Every sample pair goes into the input rings at the ring
// position and takes the output rings' values there, so the output is the
// input delayed by N samples, processed. Every N/2 samples a frame of the
// last N input samples of each channel, under a triangle window (ramps of
// W = N/2), is transformed: both channels packed into one complex FFT,
// separated into their spectra, handed to ProcessSpectrum, recombined and
// transformed back; the frame is added into the output rings over the
// previous frame's falling half, where the two ramps sum to 1.
//
// TStereoControl2 gives every bin a gain by how far apart the phases of
// left and right are: the centre gain below the threshold g - h, the side
// gain from g + h on, a straight blend between.
//
// TStereoControl moves both channels towards or away from their mid signal.
//
// Memory: Reserve makes the rings, the frame, the three complex arrays and
// the FFT tables for frames up to its length; SetSize re-plans within them
// and allocates nothing, so the audio side may set a new size. Clear zeroes
// the rings, the position and the countdown. The memory is not zero-filled
// when made: the rings are zeroed over the size in use when a size is set
// (skipped while they are known silent there), and the frame and the
// complex arrays are written before they are read.

#include <cstdint>
#include <memory>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/common/fft/fft.h"

namespace tw::panwise {

class TStereoWindowFFT : public plug::TEffect {
 public:
  TStereoWindowFFT();
  ~TStereoWindowFFT() override;

  // Room for frames of up to n points (allocates).
  void Reserve(int n);
  int Room() const { return room_; }
  // Frames of n points (a power of two from 4 to the room), rings zeroed,
  // position and countdown 0; false (nothing changed) beyond the room.
  bool SetSize(int n);
  // Frees everything (N becomes 0).
  void FreeBuffers();
  int Size() const { return n_; }
  int Ramp() const { return w_; }

  void Clear() override;
  // Does nothing while no size is set.
  void ProcessStereo(float* left, float* right, int frames);

  // Frames transformed since the size was set (the tests count them).
  int64_t Frames() const { return frames_; }
  int Position() const { return position_; }
  int Countdown() const { return countdown_; }

 protected:
  // The spectra of left and right, bins 0 .. F/2, changed in place.
  virtual void ProcessSpectrum(plug::TSComplex* l, plug::TSComplex* r, int f) {
    (void)l;
    (void)r;
    (void)f;
  }

 private:
  void LoadFrame();
  void Transform();
  int OverlapAdd();

  int room_ = 0;
  int n_ = 0;  // ring and frame length
  int w_ = 0;  // ramp length
  // Each ring pair laid out as left ring, then right ring, of n_ samples each.
  std::unique_ptr<float[]> in_;
  std::unique_ptr<float[]> out_;
  std::unique_ptr<float[]> frame_;  // left frame, then right frame
  std::unique_ptr<plug::TSComplex[]> a_, l_, r_;
  int silent_ = 0;  // both ring pairs hold zeros over their first silent_ samples
  plug::TSFftTables tables_;
  int position_ = 0;
  int countdown_ = 0;
  int64_t frames_ = 0;
};

class TStereoControl2 : public TStereoWindowFFT {
 public:
  // g: threshold (radians), h: half-width of the transition (radians).
  void SetGains(double g, double h, double center, double side) {
    g_ = g;
    h_ = h;
    center_ = center;
    side_ = side;
  }
  // The gain of a bin whose phases differ by d (0 .. pi).
  double Gain(double d) const;

 protected:
  void ProcessSpectrum(plug::TSComplex* l, plug::TSComplex* r, int f) override;

 private:
  double g_ = 0.0, h_ = 0.0, center_ = 1.0, side_ = 1.0;
};

// The difference of the phases of two bins, 0 .. pi.
double PhaseDifference(const plug::TSComplex& l, const plug::TSComplex& r);

class TStereoControl : public plug::TEffect {
 public:
  void SetWidth(double w) { w_ = w; }
  double Width() const { return w_; }
  // l := w l + (1 - w) m, r := w r + (1 - w) m with m = (l + r)/2.
  void ProcessStereo(float* left, float* right, int frames) const;

 private:
  double w_ = 1.0;
};

}  // namespace tw::panwise
