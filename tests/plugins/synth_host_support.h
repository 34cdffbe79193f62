#pragma once
// What the host tests of the synths share: their state block read back and
// set through the library's entries, and PostWaveData checked against what
// PostWave rendered.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/playback/plug_rec.h"
#include "plugins/common/synthground/harness/synth_harness.h"

namespace tw::test {

// A copy of the synth's block; empty (and a failure) when it is not size bytes.
inline std::vector<uint8_t> BlockBytes(TSynthHarness& h, int32_t size) {
  void* block = nullptr;
  int32_t got = 0;
  h.Rec().GetData(&block, &got);
  EXPECT_EQ(got, size);
  if (block == nullptr || got != size) return {};
  const auto* b = static_cast<const uint8_t*>(block);
  return {b, b + got};
}

// Gives the synth the kSize bytes write makes of patch.
template <int32_t kSize, class TPatch, class TWrite>
void SetPatchBlock(TSynthHarness& h, const TPatch& patch, TWrite write) {
  uint8_t bytes[kSize];
  write(patch, bytes);
  h.Rec().SetData(bytes, kSize);
}

// b, in the state a was in before a rendered left and right in one call of
// 1024 frames, adds the same into two interleaved channels through
// PostWaveData, and leaves three channels (filled with fill) as they were.
// Fatal failures: call under ASSERT_NO_FATAL_FAILURE.
inline void CheckPostWaveData(TSynthHarness& b, int32_t rate, const std::vector<float>& left,
                              const std::vector<float>& right, float fill) {
  std::vector<float> stereo(2048, 0.0f);
  CallPlug(b.Rec().PostWaveData, stereo.data(), rate, 2, 1024);
  for (size_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(stereo[2 * i], left[i]) << i;
    ASSERT_EQ(stereo[2 * i + 1], right[i]) << i;
  }
  std::vector<float> three(3 * 256, fill);
  CallPlug(b.Rec().PostWaveData, three.data(), rate, 3, 256);
  for (float v : three) ASSERT_EQ(v, fill);
}

}  // namespace tw::test
