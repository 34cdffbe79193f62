// Any bytes, at any size, into a plug-in's SetData: the null effect (the
// smallest library on the plug-in shell, run here without its window) must
// take only a block of its own size, hold every field its check clamps in
// range, and then process audio to finite samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/audio/plugins/null_effect.h"

namespace {

class Headless : public twtest::NullModule {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

twtest::TNullState Live(Headless& m) {
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  if (block == nullptr || size != static_cast<int32_t>(sizeof(twtest::TNullState))) std::abort();
  twtest::TNullState s;
  std::memcpy(&s, block, sizeof s);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Headless m;
  m.StartUp(nullptr, nullptr);
  const twtest::TNullState defaults = Live(m);
  const int32_t changed = m.EntryGetPlugChanged();
  std::vector<uint8_t> bytes(data, data + size);
  // The whole input at its own size: only a block of 12 bytes applies.
  m.EntrySetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  const bool applies = bytes.size() == sizeof(twtest::TNullState);
  if (m.EntryGetPlugChanged() != changed + (applies ? 1 : 0)) std::abort();
  const twtest::TNullState now = Live(m);
  if (!applies && std::memcmp(&defaults, &now, sizeof defaults) != 0) std::abort();
  // Its first 12 bytes as a block.
  if (bytes.size() >= sizeof(twtest::TNullState)) {
    m.EntrySetData(bytes.data(), sizeof(twtest::TNullState));
  }
  twtest::TNullState s = Live(m);
  if (!(s.Gain >= 0.0f && s.Gain <= 4.0f)) std::abort();
  if (s.LingerMicros < 0 || s.LingerMicros > 200000) std::abort();
  if (s.Power > 1) std::abort();
  s.LingerMicros = 0;  // the DSP may linger; not here
  m.EntrySetData(&s, sizeof s);
  // Audio through both entries, at a rate taken from the input.
  const int32_t rates[] = {44100, 48000, 96000, 0, -1, 1 << 30};
  const int32_t rate = rates[size % 6];
  std::vector<float> left(64, 0.75f), right(64, -1.0f), inter(128, 0.5f);
  float* chans[2] = {left.data(), right.data()};
  for (int channels : {0, 1, 2, 3}) {
    m.EntryPostWave(chans, rate, channels, 64);
    m.EntryPostWaveData(inter.data(), rate, channels, 32);
  }
  for (const std::vector<float>* v : {&left, &right, &inter})
    for (float x : *v)
      if (!std::isfinite(x) || std::fabs(x) > 16.0f) std::abort();
  m.EntryClear();
  m.EntryDestroy();
  return 0;
}
