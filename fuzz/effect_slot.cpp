// One effect slot of any setting through the effect runtime, as the engine
// runs it: the input gives the side, the On byte, the pair, the channel
// count, the rate (8000 .. 192000), the type code and P0..P15; the rest are
// the samples (16-bit, scaled to +-4) played through it. An insertion slot
// runs on a track of that many linked channels (a state each), a system
// slot on a bus of that many channels (every pair set up, as the engine
// does) and, on a state of its own, on the pair the input names; each runs
// two whole blocks and one part of a block, the insertion slot then a silent
// block that is not running (the tail case); then all are released. Nothing may crash or touch memory outside its own; the states
// hold no memory after their release.
//
// Layout: byte 0 bit 0 system side, bit 1 On; byte 1 pair (low two bits);
// byte 2 channels - 1 (low three bits); bytes 3..6 rate; 7..10 type; 11..74
// P0..P15, all little-endian; then the samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/effect_states.h"

namespace {

constexpr int32_t kFrames = 256;
constexpr size_t kHead = 75;

int32_t Word(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int32_t>(v);
}

tw::EngineShared& Engine() {
  static tw::EngineShared engine;
  return engine;
}

tw::EffectStates& States() {
  static tw::EffectStates states(Engine());
  return states;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const bool system = (data[0] & 1) != 0;
  tw::TEffectSlot slot;
  slot.On = (data[0] & 2) != 0 ? 1 : 0;
  const int pair = data[1] & 3;
  const int channels = (data[2] & 7) + 1;
  const int32_t rate = 8000 + static_cast<int32_t>(static_cast<uint32_t>(Word(data + 3)) % (192000 - 8000 + 1));
  slot.EffectType = Word(data + 7);
  for (int i = 0; i < 16; ++i) slot.Params[i] = Word(data + 11 + 4 * i);

  tw::EngineShared& engine = Engine();
  engine.ASampleRate.store(rate);
  engine.EngineBufSamples.store(2 * kFrames);
  engine.OutChannelCount.store(channels);
  tw::EffectStates& states = States();

  std::vector<std::vector<float>> bufs(8, std::vector<float>(kFrames));
  size_t at = kHead;
  auto fill = [&] {
    for (auto& b : bufs)
      for (float& x : b) {
        int16_t s = 0;
        if (at + 1 < size) {
          s = static_cast<int16_t>(data[at] | data[at + 1] << 8);
          at += 2;
        } else {
          at = kHead;
        }
        x = static_cast<float>(s) / 8192.0f;
      }
  };
  float* chans[8];
  for (int c = 0; c < 8; ++c) chans[c] = bufs[c].data();

  auto run = [&](auto block) {
    fill();
    block(0, kFrames - 1);
    fill();
    block(0, kFrames - 1);
    fill();
    block(17, 200);
  };

  if (!system) {
    // A track of that many linked channels: a state each.
    for (int c = 0; c < channels; ++c) states.SetupIE(c, 0, slot);
    run([&](int32_t first, int32_t last) {
      for (int c = 0; c < channels; ++c) {
        bool running = true, produced = true;
        states.ProcessIEBlock(c, 0, chans[c], first, last, running, produced, false);
      }
    });
    bool running = false, produced = false;
    states.ProcessIEBlock(0, 0, chans[0], 0, kFrames - 1, running, produced, true);
    for (int c = 0; c < channels; ++c) {
      states.FreeIE(c, 0);
      if (states.Track(c, 0)->Buffer != nullptr) std::abort();
    }
  } else {
    const int pairs = (channels + 1) / 2;
    for (int p = 0; p < pairs; ++p) states.SetupSE(-8, 0, slot, p);
    tw::TSEState own;
    const tw::EffectContext cx = states.Context();
    tw::SetupSE(tw::SettingOf(slot), own, pair, cx);
    run([&](int32_t first, int32_t last) {
      states.ProcessSESlot(-8, 0, chans, channels, first, last);
      bool running = true, produced = true;
      float* two[2] = {chans[0], chans[1]};
      tw::ProcessSEBlock(two, own, first, last, running, produced, false, cx);
    });
    for (int p = 0; p < pairs; ++p) states.FreeSE(-8, 0, p);
    tw::FreeSE(own);
    for (int p = 0; p < tw::EffectStates::kPairs; ++p)
      if (states.Bus(-8, 0, p)->Buffer != nullptr || states.Bus(-8, 0, p)->Buffer2 != nullptr) std::abort();
    if (own.Buffer != nullptr || own.Buffer2 != nullptr) std::abort();
  }
  return 0;
}
