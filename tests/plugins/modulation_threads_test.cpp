// Keyslide's and Wobbet's audio side against their window side: the audio
// entries loop on a thread of their own while the editor is dragged, blocks
// come in through SetData, the preset Library stores, recalls and cancels,
// the power button and Clear run, and Destroy ends it all. Nothing may race
// (ThreadSanitizer runs this suite), no output may turn non-finite, and the
// audio side keeps running after Destroy without touching the DSP.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Keyslide/library/keyslide_editor.h"
#include "plugins/effects/Wobbet/library/wobbet_editor.h"
#include "tests/plugins/modulation_test_support.h"
#include "tests/plugins/spectral_live.h"

namespace tw::modtest {
namespace {

using namespace tw::test;

using keyslide::TKeyslideEditor;
using keyslide::TKeyslideModule;
using keyslide::TPitchShiftParams;
using vcl::testkit::Drag;
using wobbet::TTremoloVibratoParams;
using wobbet::TWobbetEditor;
using wobbet::TWobbetModule;

class ModulationPluginThreads : public ::testing::Test {
 protected:
  ModulationPluginThreads() : config(home) { vcl::testkit::EnsureApplication(); }

  TempHome home;
  TempConfig config;
};

// The audio thread: calls `pass` until stopped, counting the calls and
// watching the output.
class AudioLoop {
 public:
  explicit AudioLoop(std::function<void(std::vector<float>&)> pass)
      : thread_([this, pass] {
          std::vector<float> buffer(2 * 512);
          while (!stop_.load()) {
            buffer = source_;
            pass(buffer);
            for (float v : buffer)
              if (!std::isfinite(v)) finite_.store(false);
            calls_.fetch_add(1);
          }
        }) {}
  ~AudioLoop() { Stop(); }
  // Lets the audio side run at least `more` further calls.
  void Ran(int more) {
    const int until = calls_.load() + more;
    vcl::testkit::RunUntil([&] { return calls_.load() >= until; });
  }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  int Calls() const { return calls_.load(); }
  bool Finite() const { return finite_.load(); }

 private:
  const std::vector<float> source_ = Noise(2 * 512, 3);
  std::atomic<bool> stop_{false};
  std::atomic<int> calls_{0};
  std::atomic<bool> finite_{true};
  std::thread thread_;
};

// The preset Library of a library's section, driven without being shown, so
// that no drawing threads of the toolkit's own run beside the test (their
// locks are invisible to the sanitizer); the LIB buttons' opening of the
// shown dialog is the editor tests'. Stores the live block as "A", then
// (after `between`) recalls it, lets the audio side run, checks (`recalled`)
// and cancels.
template <class M>
void StoreRecallAndCancel(const char* section, AudioLoop& audio, const std::function<void()>& between,
                          const std::function<void()>& recalled) {
  auto* store = vcl::CreateForm<plug::TFo_PlugLib>(nullptr);
  store->Init(section, LiveModule<M>::SetDataEntry, LiveModule<M>::GetDataEntry);
  store->Ed_Store->SetText("A");
  store->Bu_Store->OnClick(store->Bu_Store);
  store->Free();
  between();
  auto* lib = vcl::CreateForm<plug::TFo_PlugLib>(nullptr);
  lib->Init(section, LiveModule<M>::SetDataEntry, LiveModule<M>::GetDataEntry);
  lib->RefreshList();
  ASSERT_EQ(lib->Li_Recall->Count(), 1);
  lib->Li_Recall->SetItemIndex(0);
  lib->Li_Recall->OnClick(lib->Li_Recall);
  audio.Ran(2);
  recalled();
  lib->RestoreSnapshot();
  lib->Free();
}

TEST_F(ModulationPluginThreads, KeyslidesAudioSideRunsThroughEveryChangeOfTheWindowSide) {
  LiveModule<TKeyslideModule> live;
  live.Show();
  auto& e = *static_cast<TKeyslideEditor*>(live.module.Editor());
  std::atomic<int> round{0};
  AudioLoop audio([&](std::vector<float>& b) {
    const bool mono = round.fetch_add(1) % 3 == 0;
    live.module.EntryPostWaveData(b.data(), 44100, mono ? 1 : 2, mono ? 1024 : 512);
  });

  for (int i = 0; i < 3; ++i) {
    Drag(&e, vcl::Point(60, 40), vcl::Point(200, 40), 0, 8);                     // Key
    Drag(&e, vcl::Point(TKeyslideEditor::TickX(-5), 16), vcl::Point(TKeyslideEditor::TickX(9), 16), 0, 6);
    Drag(&e, vcl::Point(306, 35), vcl::Point(290, 60), 0, 6);                    // Quality: clears
    Drag(&e, vcl::Point(354, 60), vcl::Point(370, 80), 0, 6);                    // XFade
    audio.Ran(3);
  }
  for (const float q : {0.1f, 0.9f, 0.5f}) {
    TPitchShiftParams p = live.module.State;
    p.Quality = q;
    p.Key = 1.0f - q;
    live.Set(p);
    audio.Ran(2);
  }
  const float stored = live.module.State.Quality;
  StoreRecallAndCancel<TKeyslideModule>(
      "Keyslide", audio,
      [&] {
        TPitchShiftParams b = live.module.State;
        b.Quality = 0.2f;
        live.Set(b);
      },
      [&] { EXPECT_EQ(live.module.State.Quality, stored); });
  EXPECT_NE(stored, 0.2f);
  EXPECT_EQ(live.module.State.Quality, 0.2f) << "Cancel brought the block back";
  const vcl::TPoint on{TKeyslideEditor::kOnButton.Left + 5, TKeyslideEditor::kOnButton.Top + 5};
  for (int i = 0; i < 4; ++i) {
    vcl::testkit::Click(&e, on.X, on.Y);
    audio.Ran(2);
    live.module.EntryClear();
    audio.Ran(2);
  }
  EXPECT_EQ(live.module.State.Power, 1);

  live.module.EntryDestroy();
  const int after = audio.Calls();
  audio.Ran(5);
  audio.Stop();
  EXPECT_TRUE(audio.Finite());
  EXPECT_GT(audio.Calls(), after);
  EXPECT_EQ(live.module.Shifter(0).Pos(), 0) << "Destroy cleared the shifters, and nothing ran since";
}

TEST_F(ModulationPluginThreads, WobbetsAudioSideRunsThroughEveryChangeOfTheWindowSide) {
  LiveModule<TWobbetModule> live;
  live.Show();
  auto& e = *static_cast<TWobbetEditor*>(live.module.Editor());
  std::atomic<int> round{0};
  AudioLoop audio([&](std::vector<float>& b) {
    if (round.fetch_add(1) % 2 == 0) {
      float* ch[2] = {b.data(), b.data() + 512};
      live.module.EntryPostWave(ch, 48000, 2, 512);
    } else {
      live.module.EntryPostWaveData(b.data(), 48000, 2, 512);
    }
  });

  for (int i = 0; i < 3; ++i) {
    for (const TWobbetEditor::TKnob& k : TWobbetEditor::kKnobs)  // Chorus Size among them: new lines
      Drag(&e, vcl::Point(k.X + 5, k.Y - 5), vcl::Point(k.X - 15 + 10 * i, k.Y + 10), 0, 5);
    audio.Ran(3);
  }
  for (const float size : {0.0f, 1.0f, 0.4f}) {
    TTremoloVibratoParams p = live.module.State;
    p.ChorusSize = size;
    p.DryWet = size;
    live.Set(p);
    audio.Ran(2);
  }
  const float size = live.module.State.ChorusSize;
  StoreRecallAndCancel<TWobbetModule>(
      "Wobbet", audio,
      [&] {
        TTremoloVibratoParams b = live.module.State;
        b.ChorusSize = 0.9f;
        live.Set(b);
      },
      [&] { EXPECT_EQ(live.module.State.ChorusSize, size); });
  EXPECT_NE(size, 0.9f);
  EXPECT_EQ(live.module.State.ChorusSize, 0.9f) << "Cancel brought the block back";
  for (int i = 0; i < 4; ++i) {
    vcl::testkit::Click(&e, 360, 15);  // POWER
    audio.Ran(2);
    live.module.EntryClear();
    audio.Ran(1);
  }
  EXPECT_EQ(live.module.State.Power, 1);

  live.module.EntryDestroy();
  audio.Ran(5);
  audio.Stop();
  EXPECT_TRUE(audio.Finite());
  EXPECT_GT(audio.Calls(), 20);
}

}  // namespace
}  // namespace tw::modtest
