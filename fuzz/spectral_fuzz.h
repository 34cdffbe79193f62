#pragma once
// The driver of the spectral libraries' state fuzz targets: a library's
// module run headless (no window) takes any bytes through SetData, is held
// by its check, and then runs blocks at rates and channel counts taken from
// the input, with Clear and a channel-count change between them.
//
// Input: byte 0 and 1 seed the calls, then the state block (missing bytes
// 0), then noise seeds. The whole input at its own size goes in first (it
// applies only when it is exactly a block), then the block. The module is
// kept from one input to the next (kept_module.h).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "fuzz/kept_module.h"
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

// The audio of one call: exactly n floats at the end of memory kept for the
// run, the memory before them poisoned, so that the sanitizer reports a read
// or write outside them as it would for memory of their own, without fresh
// memory for every call.
class TCallBuffer {
 public:
  static constexpr size_t kMost = 8 * 2000;
  float* Take(size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(store_.get(), sizeof(float) * kMost);
    ASAN_POISON_MEMORY_REGION(store_.get(), sizeof(float) * (kMost - n));
    return store_.get() + (kMost - n);
  }

 private:
  std::unique_ptr<float[]> store_{new float[kMost]};
};

template <class M>
void Drive(const uint8_t* data, size_t size, const TRun& run) {
  fuzzkeep::RunInput<Headless<M>>(false, [&](Headless<M>& m, fuzzkeep::Digest& digest) {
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
    digest.Add(live, static_cast<size_t>(liveSize));

    uint32_t seed = (size > 0 ? data[0] : 0) | (size > 1 ? data[1] << 8 : 0);
    for (size_t i = 2 + block.size(); i < size; ++i) seed = seed * 31u + data[i];
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    const int32_t rates[] = {44100, 48000, 96000, 192000, 8000, 0, -5, 1 << 30};
    static TCallBuffer calls;
    std::vector<float*> chans;
    for (int round = 0; round < 6; ++round) {
      const int32_t rate = next() % 3 == 0 ? static_cast<int32_t>(1 + next() % 192000) : rates[next() % 8];
      const int channels = static_cast<int>(next() % 9);
      const int frames = static_cast<int>(next() % 2000);
      const std::span<float> buffer(calls.Take(static_cast<size_t>(std::max(channels, 1)) * std::max(frames, 1)),
                                    static_cast<size_t>(std::max(channels, 1)) * std::max(frames, 1));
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
      digest.Add(buffer.data(), buffer.size_bytes());
      if (round == 3) m.EntryClear();
    }
  });
}

}  // namespace spectral_fuzz
