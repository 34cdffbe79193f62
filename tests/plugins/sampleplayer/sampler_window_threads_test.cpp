// Noramb's window edits the key records, the samples and the masters while
// the audio side plays notes and sends the masters' controllers: every edit
// goes through the module's section or a relaxed store, and the window's timer
// follows what the controllers changed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/sampleplayer/sampler_window.h"
#include "plugins/common/shell/plug_description.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::sampler::test {
namespace {

class EditedWhilePlaying final : public TSamplerModule {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Noramb");
  EditedWhilePlaying() : TSamplerModule(kDescription) { StartUp(nullptr, nullptr); }
  ~EditedWhilePlaying() override { EntryDestroy(); }
};

TEST(SamplerWindowThreads, EditsWhileTheAudioSidePlays) {
  vcl::testkit::EnsureApplication();
  tw::test::TempHome home;
  WriteWav(home.File("tone.wav"), Sine(4000, 1, 50, 12000), 16, 1, 44100);
  EditedWhilePlaying m;
  m.EntryPostWave(nullptr, 44100, 2, 0);
  auto* w = dynamic_cast<TFo_VeskDisp*>(m.Editor());
  ASSERT_NE(w, nullptr);
  w->Show();
  vcl::testkit::ProcessEvents();
  ASSERT_TRUE(m.LoadSample(home.File("tone.wav")));

  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    std::vector<float> l(128), r(128);
    float* ch[2] = {l.data(), r.data()};
    for (uint32_t i = 0; !stop.load(); ++i) {
      const uint32_t key = 40 + i % 40;
      m.EntryPostMIDIMessage(0x90u | key << 8 | 100u << 16);
      m.EntryPostMIDIMessage(0xB0u | (i % 2 ? 7u : 10u) << 8 | (i % 128) << 16);
      m.EntryPostWave(ch, 44100, 2, 128);
      m.EntryPostMIDIMessage(0x80u | (key - 5) << 8);
      for (float v : l) finite = finite && std::isfinite(v);
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
    }
  });
  for (int i = 0; i < 60; ++i) {
    // A range of keys, a drag of each key slider and of the master tune.
    w->FirstKey = 30 + i % 20;
    w->LastKey = 60 + i % 30;
    w->UpdateSummary();
    for (int s : {0, 1, 2, 3, 4, 5, 8}) w->WriteSlider(s, static_cast<float>((i * 7 + s) % 10) / 10.0f);
    w->WriteSlider(6, 0.8f);
    if (i % 15 == 14) {
      w->ClearClick();
      ASSERT_TRUE(m.LoadSample(home.File("tone.wav")));
    }
    vcl::testkit::ProcessEvents();
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  // The last controllers' values reach the window's summary. The last one
  // sent may be either master, so the wait is for both.
  vcl::testkit::RunUntil([&] {
    return w->Summary[6] == m.Player().MasterLevel() && w->Summary[7] == m.Player().MasterBalance();
  });
  EXPECT_EQ(w->Summary[6], m.Player().MasterLevel());
  EXPECT_EQ(w->Summary[7], m.Player().MasterBalance());
}

}  // namespace
}  // namespace tw::sampler::test
