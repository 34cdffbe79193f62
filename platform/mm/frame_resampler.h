#pragma once
// Converts a stream of interleaved float frames (one or two channels) from
// one rate to another, a frame at a time, by cubic (Catmull-Rom)
// interpolation over the last four input frames: for a sound device that
// runs only at a rate other than the one the program plays or records at (a
// JACK server runs at its own rate). The output lags the input by two input
// frames. No allocation, no lock: it runs in a device's callback.

namespace tw {

class FrameResampler {
 public:
  static constexpr int kMaxChannels = 2;

  // A fresh stream from fromRate to toRate (both above 0).
  void Reset(int channels, double fromRate, double toRate) {
    channels_ = channels < 1 ? 1 : channels > kMaxChannels ? kMaxChannels : channels;
    step_ = fromRate / toRate;
    pos_ = 0.0;
    for (auto& frame : history_) frame[0] = frame[1] = 0.0f;
  }

  // Pull: writes the next output frame to out, calling next(float* frame)
  // for each input frame it needs first (next fills channels() values).
  template <class Next>
  void Pull(float* out, Next&& next) {
    while (pos_ >= 1.0) {
      float frame[kMaxChannels] = {0.0f, 0.0f};
      next(frame);
      Shift(frame);
      pos_ -= 1.0;
    }
    for (int c = 0; c < channels_; ++c) out[c] = Interpolate(c);
    pos_ += step_;
  }

  // Push: takes one input frame and calls emit(const float* frame) for every
  // output frame that is due before the next input frame.
  template <class Emit>
  void Push(const float* in, Emit&& emit) {
    Shift(in);
    while (pos_ < 1.0) {
      float frame[kMaxChannels] = {0.0f, 0.0f};
      for (int c = 0; c < channels_; ++c) frame[c] = Interpolate(c);
      emit(static_cast<const float*>(frame));
      pos_ += step_;
    }
    pos_ -= 1.0;
  }

  int channels() const { return channels_; }

 private:
  void Shift(const float* frame) {
    for (int i = 0; i < 3; ++i) {
      history_[i][0] = history_[i + 1][0];
      history_[i][1] = history_[i + 1][1];
    }
    for (int c = 0; c < channels_; ++c) history_[3][c] = frame[c];
  }

  // Between history_[1] (t = 0) and history_[2] (t = 1).
  float Interpolate(int c) const {
    const double t = pos_;
    const double y0 = history_[0][c], y1 = history_[1][c], y2 = history_[2][c], y3 = history_[3][c];
    return static_cast<float>(
        y1 + 0.5 * t * (y2 - y0 + t * (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3 + t * (3.0 * (y1 - y2) + y3 - y0))));
  }

  int channels_ = 2;
  double step_ = 1.0;  // input frames per output frame
  double pos_ = 0.0;   // where the next output frame lies after history_[1], in input frames
  float history_[4][kMaxChannels] = {};
};

}  // namespace tw
