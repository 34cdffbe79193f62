// The bitmap-faced effects with their audio entries looping on a thread of
// their own against everything the user-interface thread does to them:
// knob drags, the power switch, SetData, a recall as the preset Library makes
// it, Stop, Clear, the meter timers, sample-rate changes met on the audio
// side, and a final Destroy while the audio side still calls. Run under
// ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"
#include "plugins/effects/Echoloom/module/echoloom_module.h"
#include "plugins/effects/Levelward/module/levelward_module.h"
#include "plugins/effects/Triclamp/module/triclamp_module.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

namespace kit = vcl::testkit;

// What one library's soak does on the user-interface side.
struct TSoakPlan {
  vcl::TPoint knobFrom, knobTo;   // a drag
  vcl::TPoint lamp;               // inside the power switch
  std::function<void(void* block)> change;  // a change handed in by SetData
  bool postWave = false;          // the library exports PostWave
};

template <class M>
void Soak(const TSoakPlan& plan) {
  TempHome home;
  TempConfig config(home);
  bfx::InProcess<M> live;
  M& m = live.module;
  m.EntryPostWaveData(nullptr, 48000, 2, 0);  // the slot's priming call
  m.EntryShow();
  kit::ProcessEvents();

  // A preset to recall: the defaults with the library's change.
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  std::vector<uint8_t> preset(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
  plan.change(preset.data());
  const std::string hex = plug::BlockToHex(preset.data(), preset.size());

  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::thread audio([&] {
    std::vector<float> data = bfx::Noise(6 * 256, 5, 0.8f);
    std::vector<float> planar = data;
    long n = 0;
    while (!stop.load()) {
      const int32_t rate = (n / 50) % 2 == 0 ? 48000 : 44100;
      const int channels = n % 7 == 3 ? 1 : 2;
      m.EntryPostWaveData(data.data(), rate, channels, 256);
      if (plan.postWave) {
        float* chans[6];
        for (int c = 0; c < 6; ++c) chans[c] = planar.data() + 256 * c;
        m.EntryPostWave(chans, rate, n % 2 == 0 ? 2 : 6, 256);
      }
      for (float& v : data)
        if (!std::isfinite(v) || std::fabs(v) > 4.0f) v = 0.5f;
      for (float& v : planar)
        if (!std::isfinite(v) || std::fabs(v) > 4.0f) v = 0.5f;
      ++n;
      calls.store(n);
    }
  });

  auto* window = static_cast<plug::TBitmapFaceEditor*>(m.Editor());
  for (int round = 0; round < 12; ++round) {
    kit::Drag(window, plan.knobFrom, plan.knobTo, 0, 3);
    kit::Click(window, plan.lamp.X, plan.lamp.Y);  // off and on again
    kit::Click(window, plan.lamp.X, plan.lamp.Y);
    std::vector<uint8_t> b = preset;
    b[static_cast<size_t>(M::kDescription.PowerByte)] = 1;
    m.EntrySetData(b.data(), static_cast<int32_t>(b.size()));
    // A recall from the Library: what its list's click does, the stored text
    // back to a block, handed to the library's own SetData. (The dialog itself
    // is driven in the Library's tests; its window starts threads of the
    // window system that the sanitizer cannot follow.)
    const std::vector<uint8_t> recalled = plug::HexToBlock(hex);
    m.SetDataProc()(const_cast<uint8_t*>(recalled.data()), static_cast<int32_t>(recalled.size()));
    m.EntryStop();
    m.EntryClear();
    window->TimerTick();
    kit::ProcessEvents();
  }
  const long before = calls.load();
  kit::RunUntil([&] { return calls.load() > before + 20; }, 5000);
  m.EntryDestroy();  // while the audio side still calls
  const long after = calls.load();
  kit::RunUntil([&] { return calls.load() > after + 20; }, 5000);
  stop = true;
  audio.join();
  EXPECT_GT(calls.load(), 40);
  // The block holds the recalled preset's settings (the last SetData).
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size), preset);
}

TEST(BitmapFacePluginThreads, Levelward) {
  TSoakPlan plan;
  plan.knobFrom = vcl::Point(67, 20);
  plan.knobTo = vcl::Point(50, 40);
  plan.lamp = vcl::Point(850, 13);
  plan.change = [](void* b) {
    auto* p = static_cast<levelward::TDynamicsParams*>(b);
    p->CompOn = p->ExpOn = p->GateOn = 1;
    p->K[levelward::kStereoLink] = 0.5f;
  };
  plan.postWave = true;
  Soak<levelward::TLevelwardModule>(plan);
}

TEST(BitmapFacePluginThreads, Triclamp) {
  TSoakPlan plan;
  plan.knobFrom = vcl::Point(22, 50);
  plan.knobTo = vcl::Point(10, 70);
  plan.lamp = vcl::Point(555, 12);
  plan.change = [](void* b) {
    auto* p = static_cast<triclamp::TMultibandCompParams*>(b);
    for (int32_t& t : p->Threshold) t = -300;
    p->Mode[1] = triclamp::kSolo;
  };
  Soak<triclamp::TTriclampModule>(plan);
}

TEST(BitmapFacePluginThreads, Echoloom) {
  TSoakPlan plan;
  plan.knobFrom = vcl::Point(111, 95);
  plan.knobTo = vcl::Point(120, 90);
  plan.lamp = vcl::Point(246, 11);
  plan.change = [](void* b) {
    auto* p = static_cast<echoloom::TTapDelayParams*>(b);
    p->TapCount = 3;
    p->Taps[0] = {1000, 80};
    p->Taps[1] = {30000, -50};
    p->Taps[2] = {65536, 40};
    p->Feedback = 70;
  };
  Soak<echoloom::TEcholoomModule>(plan);
}

TEST(BitmapFacePluginThreads, Crestgrit) {
  TSoakPlan plan;
  plan.knobFrom = vcl::Point(240, 45);
  plan.knobTo = vcl::Point(230, 40);
  plan.lamp = vcl::Point(277, 10);
  plan.change = [](void* b) {
    auto* p = static_cast<crestgrit::TPeakLimiterParams*>(b);
    p->Input = 120;
    p->Speed = 40;
  };
  Soak<crestgrit::TCrestgritModule>(plan);
}

}  // namespace
}  // namespace tw::test
