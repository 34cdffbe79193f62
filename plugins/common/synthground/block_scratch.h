#pragma once
// Working buffers of a synth's audio side, made at start-up: a call of more
// frames than one buffer holds is rendered in pieces.

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tw {

class TBlockScratch {
 public:
  static constexpr int32_t kFrames = 8192;

  explicit TBlockScratch(int buffers)
      : buffers_(buffers), data_(new float[static_cast<size_t>(buffers) * kFrames]()) {}

  int Buffers() const { return buffers_; }
  float* Buffer(int index) { return data_.get() + static_cast<size_t>(index) * kFrames; }

  // Calls piece(offset, count) for consecutive pieces of at most kFrames.
  template <class Piece>
  static void InPieces(int32_t frames, Piece&& piece) {
    for (int32_t done = 0; done < frames; done += kFrames) {
      piece(done, std::min(kFrames, frames - done));
    }
  }

 private:
  int buffers_;
  std::unique_ptr<float[]> data_;
};

}  // namespace tw
