// The effect runtime's states changed on the user-interface side while a
// thread runs them as the mix pass does: every change under the slot busy
// counter, every pass inside a ReadPass that skips while it is up. Bounded;
// ThreadSanitizer and AddressSanitizer see every access to the states and
// their work memory.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/effect_states.h"
#include "platform/rt/busy_gate.h"
#include "tests/effects/effect_test_types.h"

namespace tw {
namespace {

TEST(EffectStatesThreads, SlotChangesAgainstAThreadRunningTheStates) {
  constexpr int32_t kFrames = 256;
  constexpr int kTracks = 4;
  constexpr int kBus = -8;
  EngineShared engine;
  engine.ASampleRate.store(48000);
  engine.EngineBufSamples.store(2 * kFrames);
  engine.OutChannelCount.store(7);
  EffectStates states(engine);
  states.UseTypes(&test::TestTypes());
  BusyGate& gate = engine.Busy(kBusySlot);

  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::atomic<bool> finite{true};
  std::thread mixer([&] {
    std::vector<std::vector<float>> bufs(8, std::vector<float>(kFrames));
    std::vector<float*> chans;
    for (auto& b : bufs) chans.push_back(b.data());
    while (!stop.load()) {
      ReadPass pass(gate);
      if (!pass) {
        std::this_thread::yield();
        continue;
      }
      for (int t = 0; t < kTracks; ++t) {
        for (int s = 0; s < 2; ++s) {
          for (int i = 0; i < kFrames; ++i) bufs[0][i] = std::sin(0.01f * static_cast<float>(i + t));
          bool running = (t & 1) != 0, produced = true;
          if (states.IEActive(t, s))
            states.ProcessIEBlock(t, s, bufs[0].data(), 0, kFrames - 1, running, produced, true);
        }
      }
      for (int s = 0; s < 2; ++s)
        if (states.SEActive(kBus, s)) states.ProcessSESlot(kBus, s, chans.data(), 7, 0, kFrames - 1);
      for (float v : bufs[6])
        if (!std::isfinite(v)) finite.store(false);
      for (auto& b : bufs) std::fill(b.begin(), b.end(), 0.25f);
      passes.fetch_add(1);
    }
  });

  const int32_t codes[] = {test::kTestGain, 0x1000, test::kTestHuge, test::kTestProcessOnly, EFX_NONE, EFX_PLUGIN};
  for (int round = 0; round < 400; ++round) {
    const int t = round % kTracks, s = round % 2;
    TEffectSlot rec;
    rec.On = round % 7 != 0;
    rec.EffectType = codes[round % 6];
    rec.Params[0] = 50 + round % 100;
    rec.Params[1] = 1 + (round * 37) % 900;  // another line length every time
    {
      EditGuard hold(gate, "Timeout in the test");
      states.FreeIE(t, s);
      if (rec.On) states.SetupIE(t, s, rec);
      for (int p = 0; p < EffectStates::kPairs; ++p) states.FreeSE(kBus, s, p);
      if (rec.On)
        for (int p = 0; p < EffectStates::kPairs; ++p) states.SetupSE(kBus, s, rec, p);
    }
    if (round % 50 == 0) {
      EditGuard hold(gate, "Timeout in the test");
      states.FreeAll();
    }
    std::this_thread::yield();
  }
  // Let the mixer run a few passes over the last states (at most 20 s: a
  // safety net; a busy machine may keep the mixer waiting for seconds).
  const int seen = passes.load();
  for (int wait = 0; wait < 20000 && passes.load() < seen + 3; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop.store(true);
  mixer.join();
  EXPECT_GT(passes.load(), seen);
  EXPECT_TRUE(finite.load());
  EXPECT_EQ(gate.Count(), 0);
  states.FreeAll();
}

}  // namespace
}  // namespace tw
