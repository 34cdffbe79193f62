#pragma once
// The driver of the spectral libraries' state fuzz targets: a library's
// module run headless (no window) takes any bytes through SetData, is held
// by its check, and then runs blocks at rates and channel counts taken from
// the input, with Clear and a channel-count change between them.
//
// Input: byte 0 and 1 seed the calls, then the state block (missing bytes
// 0), then noise seeds. The whole input at its own size goes in first (it
// applies only when it is exactly a block), then the block.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "plugins/common/shell/plug_module.h"

namespace spectral_fuzz {

// A library's module without its window.
template <class M>
class Headless : public M {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

struct TRun {
  // The block after the check; abort on a field out of range.
  std::function<void(const uint8_t* block)> checkHeld;
  // Whether the output of the last block must be finite (a library whose
  // gains can multiply past the float range says when it need not).
  std::function<bool(const uint8_t* block)> mustBeFinite = [](const uint8_t*) { return true; };
};

template <class M>
void Drive(const uint8_t* data, size_t size, const TRun& run) {
  Headless<M> m;
  m.StartUp(nullptr, nullptr);
  const int32_t blockSize = m.BlockSize();
  std::vector<uint8_t> bytes(data, data + size);
  m.EntrySetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  std::vector<uint8_t> block(static_cast<size_t>(blockSize), 0);
  if (size > 2) std::memcpy(block.data(), data + 2, std::min<size_t>(size - 2, block.size()));
  m.EntrySetData(block.data(), blockSize);
  void* live = nullptr;
  int32_t liveSize = 0;
  m.EntryGetData(&live, &liveSize);
  if (live == nullptr || liveSize != blockSize) std::abort();
  run.checkHeld(static_cast<const uint8_t*>(live));
  const bool finite = run.mustBeFinite(static_cast<const uint8_t*>(live));

  uint32_t seed = (size > 0 ? data[0] : 0) | (size > 1 ? data[1] << 8 : 0);
  for (size_t i = 2 + block.size(); i < size; ++i) seed = seed * 31u + data[i];
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int32_t rates[] = {44100, 48000, 96000, 192000, 8000, 0, -5, 1 << 30};
  std::vector<float> buffer;
  std::vector<float*> chans;
  for (int round = 0; round < 6; ++round) {
    const int32_t rate = next() % 3 == 0 ? static_cast<int32_t>(1 + next() % 192000) : rates[next() % 8];
    const int channels = static_cast<int>(next() % 9);
    const int frames = static_cast<int>(next() % 2000);
    buffer.assign(static_cast<size_t>(std::max(channels, 1)) * std::max(frames, 1), 0.0f);
    for (float& v : buffer) v = static_cast<float>(static_cast<int32_t>(next() << 8)) / 2147483648.0f;
    if (round % 2 == 0) {
      m.EntryPostWaveData(buffer.data(), rate, channels, frames);
    } else {
      chans.clear();
      for (int c = 0; c < channels; ++c) chans.push_back(buffer.data() + static_cast<size_t>(c) * frames);
      m.EntryPostWave(chans.empty() ? nullptr : chans.data(), rate, channels, frames);
    }
    if (finite)
      for (float v : buffer)
        if (!std::isfinite(v)) std::abort();
    if (round == 3) m.EntryClear();
  }
  m.EntryDestroy();
}

}  // namespace spectral_fuzz
