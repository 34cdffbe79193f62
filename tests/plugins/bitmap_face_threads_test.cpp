// The bitmap-faced effects with their audio entries looping on a thread of
// their own against everything the user-interface thread does to them:
// knob drags, SetData, a recall from the preset Library, Stop, Clear, the
// meter timers, sample-rate changes met on the audio side, and a final
// Destroy while the audio side still calls. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/vcl/testkit.h"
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
  vcl::TPoint library;            // a press on the LIB area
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
  const plug::TFactoryPreset presets[] = {{"Soak", hex.c_str()}};
  plug::WriteFactoryPresets(M::kDescription.RegistrySection, presets);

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
  int recalls = 0;
  for (int round = 0; round < 12; ++round) {
    kit::Drag(window, plan.knobFrom, plan.knobTo, 0, 3);
    std::vector<uint8_t> b = preset;
    b[static_cast<size_t>(M::kDescription.PowerByte)] = 1;
    m.EntrySetData(b.data(), static_cast<int32_t>(b.size()));
    // A recall from the Library, kept with OK.
    kit::WhenModal([&recalls](vcl::TForm* dialog) {
      if (auto* lib = dynamic_cast<plug::TFo_PlugLib*>(dialog)) {
        ++recalls;
        const vcl::TRect r = lib->Li_Recall->ItemRect(0);
        kit::Click(lib->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
      }
      dialog->SetModalResult(vcl::mrOk);
    });
    kit::Click(window, plan.library.X, plan.library.Y);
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
  EXPECT_EQ(recalls, 12);
}

TEST(BitmapFacePluginThreads, Levelward) {
  TSoakPlan plan;
  plan.knobFrom = vcl::Point(67, 20);
  plan.knobTo = vcl::Point(50, 40);
  plan.library = vcl::Point(800, 95);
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
  plan.library = vcl::Point(490, 12);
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
  plan.library = vcl::Point(200, 10);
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
  plan.library = vcl::Point(235, 10);
  plan.change = [](void* b) {
    auto* p = static_cast<crestgrit::TPeakLimiterParams*>(b);
    p->Input = 120;
    p->Speed = 40;
  };
  Soak<crestgrit::TCrestgritModule>(plan);
}

}  // namespace
}  // namespace tw::test
