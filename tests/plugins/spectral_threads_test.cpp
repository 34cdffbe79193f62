// The spectral libraries' audio side against their user-interface side: the
// audio entries loop on an audio thread while the window is dragged, blocks
// come in through SetData, the preset Library recalls and cancels, Clear
// runs, Specsieve meets changing channel counts, and Destroy ends it all.
// Nothing may race (ThreadSanitizer runs this suite), no output may turn
// non-finite, and Destroy returns only once the audio side has left the DSP.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "platform/vcl/stdctrls.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Bandwell/library/bandwell_editor.h"
#include "plugins/effects/Panwise/library/panwise_editor.h"
#include "plugins/effects/Specsieve/library/specsieve_editor.h"
#include "tests/plugins/spectral_live.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::test {
namespace {

using vcl::testkit::Click;
using vcl::testkit::Drag;

// An audio thread that calls a library's audio entry with interleaved noise
// until stopped, counting the calls and watching the output.
class AudioLoop {
 public:
  // call(data, channels, frames); channels(i): the count of call i.
  AudioLoop(std::function<void(float*, int, int)> call, std::function<int(int)> channels)
      : thread_([this, call = std::move(call), channels = std::move(channels)] {
          const std::vector<float> source = SeededNoise(2 * 256, 5);
          std::vector<float> data = source;
          for (int i = 0; !stop_.load(); ++i) {
            data = source;
            call(data.data(), channels(i), 256);
            for (float v : data)
              if (!std::isfinite(v)) finite_.store(false);
            calls_.fetch_add(1);
          }
        }) {}
  ~AudioLoop() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Waits for more calls without running the message loop (at most 20 s: a
  // safety net).
  void Ran(int more) {
    const int until = calls_.load() + more;
    for (int ms = 0; ms < 20000 && calls_.load() < until; ++ms)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool Finite() const { return finite_.load(); }
  int Calls() const { return calls_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> finite_{true};
  std::atomic<int> calls_{0};
  std::thread thread_;
};

// Two presets of a library's block (as its check leaves them) in the
// registry, recalled through the Library's dialog (driven without being
// shown, so that no drawing threads of the toolkit's own run beside the
// test), then cancelled.
template <class M>
void RecallAndCancel(LiveModule<M>& live, AudioLoop& audio, const std::vector<std::vector<uint8_t>>& blocks) {
  const char* section = live.module.Description().RegistrySection;
  TRegIniFile registry(plug::PresetKey(section));
  ASSERT_TRUE(registry.WriteString(section, "A", plug::BlockToHex(blocks[0].data(), blocks[0].size())));
  ASSERT_TRUE(registry.WriteString(section, "B", plug::BlockToHex(blocks[1].data(), blocks[1].size())));
  const std::vector<uint8_t> before(live.module.Block(), live.module.Block() + live.module.BlockSize());
  auto* lib = vcl::CreateForm<plug::TFo_PlugLib>(nullptr);
  lib->Init(section, LiveModule<M>::SetDataEntry, LiveModule<M>::GetDataEntry);
  lib->RefreshList();
  ASSERT_EQ(lib->Li_Recall->Count(), 2);
  for (int item : {0, 1, 0}) {
    lib->Li_Recall->SetItemIndex(item);
    lib->Li_Recall->OnClick(lib->Li_Recall);
    EXPECT_EQ(std::memcmp(live.module.Block(), blocks[item].data(), blocks[item].size()), 0) << item;
    audio.Ran(2);
  }
  lib->RestoreSnapshot();
  lib->Free();
  EXPECT_EQ(std::memcmp(live.module.Block(), before.data(), before.size()), 0) << "Cancel";
}

template <class B>
std::vector<uint8_t> Bytes(const B& b) {
  const auto* p = reinterpret_cast<const uint8_t*>(&b);
  return std::vector<uint8_t>(p, p + sizeof b);
}

// Clear a few times, then Destroy while the audio side runs.
template <class M>
void ClearAndDestroy(LiveModule<M>& live, AudioLoop& audio) {
  for (int i = 0; i < 4; ++i) {
    live.module.EntryClear();
    audio.Ran(2);
  }
  live.module.EntryDestroy();
  audio.Ran(2);
  audio.Stop();
  EXPECT_TRUE(audio.Finite());
  EXPECT_GT(audio.Calls(), 20);
}

class SpectralPluginThreads : public ::testing::Test {
 protected:
  SpectralPluginThreads() : config(home) { vcl::testkit::EnsureApplication(); }

  TempHome home;
  TempConfig config;
};

TEST_F(SpectralPluginThreads, BandwellRunsThroughEveryChangeOfTheWindowSide) {
  LiveModule<bandwell::TBandwellModule> live;
  live.Show();
  auto& e = *static_cast<bandwell::TFo_VeskDisp*>(live.module.Editor());
  AudioLoop audio([&](float* data, int channels, int frames) { live.module.EntryPostWaveData(data, 48000, channels, frames); },
                  [](int i) { return 1 + i % 2; });
  // Bands placed and moved, taps and the range dragged, types changed.
  for (int round = 0; round < 3; ++round) {
    const int x = 100 + 120 * round;
    Drag(&e, vcl::Point(x, 120), vcl::Point(x + 40, 90), 0, 6);
    Click(&e, 324 + 30 * round, 312);
    Drag(&e, vcl::Point(200, 310), vcl::Point(260, 310), 0, 4);
    Drag(&e, vcl::Point(520, 310), vcl::Point(560, 310), 0, 4);
    audio.Ran(3);
  }
  Click(&e, 110, 312);  // POW off and on
  audio.Ran(2);
  Click(&e, 110, 312);
  bandwell::TEqualizerParams a = live.module.State, b = a;
  a.BandOn[5] = 1;
  a.Bands[5] = {2.0f, 300.0f, 0.0f, 3.5f};
  b.BandOn[0] = 0;
  bandwell::CheckEqualizerParams(a);
  bandwell::CheckEqualizerParams(b);
  for (const auto& p : {a, b}) {
    live.Set(p);
    audio.Ran(2);
  }
  RecallAndCancel(live, audio, {Bytes(a), Bytes(b)});
  ClearAndDestroy(live, audio);
}

TEST_F(SpectralPluginThreads, PanwiseRunsThroughEveryChangeOfTheWindowSide) {
  LiveModule<panwise::TPanwiseModule> live;
  live.Show();
  auto& e = *static_cast<panwise::TFo_VeskDisp*>(live.module.Editor());
  AudioLoop audio([&](float* data, int channels, int frames) { live.module.EntryPostWaveData(data, 48000, channels, frames); },
                  [](int) { return 2; });
  audio.Ran(2);
  for (int round = 0; round < 2; ++round) {
    for (const int row : panwise::TFo_VeskDisp::kRows)
      Drag(&e, vcl::Point(150, row + 8), vcl::Point(100 + 60 * round, row + 8), 0, 4);
    Click(&e, 20, 110);   // Split
    Click(&e, 20, 255);   // Stereo
    Click(&e, 340, 12);   // ON
    audio.Ran(3);
  }
  panwise::TStereoImageParams a = live.module.State, b = a;
  a.Value[panwise::kQuality] = 0.0f;
  b.Value[panwise::kQuality] = 1.0f;
  b.Value[panwise::kCenter] = 0.0f;
  for (const auto& p : {a, b}) {
    live.Set(p);
    audio.Ran(2);
  }
  RecallAndCancel(live, audio, {Bytes(a), Bytes(b)});
  ClearAndDestroy(live, audio);
}

TEST_F(SpectralPluginThreads, SpecsieveRunsThroughEveryChangeAndChannelCount) {
  LiveModule<specsieve::TSpecsieveModule> live;
  live.Show();
  auto& e = *static_cast<specsieve::TFo_SpecsieveD*>(live.module.Editor());
  // The channel count changes every seventh call.
  AudioLoop audio([&](float* data, int channels, int frames) { live.module.EntryPostWaveData(data, 48000, channels, frames); },
                  [](int i) { return 1 + (i / 7) % 2; });
  audio.Ran(2);
  for (int round = 0; round < 3; ++round) {
    Drag(&e, vcl::Point(100, 60), vcl::Point(300, 120), 0, 8);  // the curve
    Drag(&e, vcl::Point(340, 40), vcl::Point(360 + 40 * round, 40), 0, 3);  // the size
    Drag(&e, vcl::Point(30, 100), vcl::Point(30, 70 + 10 * round), 0, 3);  // the range
    Drag(&e, vcl::Point(430, 100), vcl::Point(400 + 20 * round, 130), 0, 3);  // the output
    Click(&e, 450, 10);  // power
    audio.Ran(3);
  }
  specsieve::TSpectrumFilterParams a = live.module.State, b = a;
  a.Exponent = 3;
  a.Curve[100] = 64;
  b.Exponent = 0;
  b.Range = 0;
  for (const auto& p : {a, b}) {
    live.Set(p);
    audio.Ran(2);
  }
  RecallAndCancel(live, audio, {Bytes(a), Bytes(b)});
  ClearAndDestroy(live, audio);
}

}  // namespace
}  // namespace tw::test
