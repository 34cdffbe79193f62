// Keyslide's state block of any content, at any sample rate, through the
// library's module (run without its window): the first three bytes give the
// rate (1 .. 384000, past what the stores were made for), the next 20 the
// block (missing bytes 0), the rest seeds the noise played through it. The
// whole input goes to SetData too, which takes only a block of 20 bytes.
// Every value must come out held to 0 .. 1, the output of one and two
// channels finite and at most twice the loudest input (where two grains
// overlap, each is weighted by at most 1; the weights sum to exactly 1 only
// at the unshifted pitch), and three channels untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/effects/Keyslide/library/keyslide_module.h"

namespace {

using tw::keyslide::TPitchShiftParams;

class Headless : public tw::keyslide::TKeyslideModule {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

bool Unit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int rate = 1 + static_cast<int>((data[0] | data[1] << 8 | data[2] << 16) % 384000);
  TPitchShiftParams block{};
  std::memcpy(&block, data + 3, std::min(size - 3, sizeof block));
  uint32_t seed = 1;
  for (size_t i = 3 + sizeof block; i < size; ++i) seed = seed * 31u + data[i];

  Headless m;
  m.StartUp(nullptr, nullptr);
  const int32_t changed = m.EntryGetPlugChanged();
  std::vector<uint8_t> whole(data, data + size);
  m.EntrySetData(whole.data(), static_cast<int32_t>(whole.size()));
  if (m.EntryGetPlugChanged() != changed + (size == sizeof block ? 1 : 0)) std::abort();
  m.EntrySetData(&block, sizeof block);
  const TPitchShiftParams& s = m.State;
  if (!Unit(s.Key) || !Unit(s.Fine) || !Unit(s.Quality) || !Unit(s.XFade)) std::abort();
  if (s.Power != block.Power) std::abort();

  constexpr int kFrames = 700;
  std::vector<float> buffer(3 * kFrames);
  for (const int channels : {1, 2, 3, 2, 1}) {
    for (float& v : buffer) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    const std::vector<float> in = buffer;
    m.EntryPostWaveData(buffer.data(), rate, channels, kFrames);
    if (channels == 3 && buffer != in) std::abort();
    for (float v : buffer)
      if (!std::isfinite(v) || std::fabs(v) > 2.0f) std::abort();
  }
  m.EntryClear();
  m.EntryDestroy();
  return 0;
}
