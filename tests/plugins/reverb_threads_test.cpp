// A reverb's audio side against its user-interface side: PostWave loops on an
// audio thread while the window is dragged, blocks come in through SetData,
// the preset Library recalls and cancels, POW and Clear run, and Destroy ends
// it all. Nothing may race (ThreadSanitizer runs this suite), no output may
// turn non-finite, and Destroy returns only once the audio side has left the
// DSP.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/vcl/stdctrls.h"
#include "plugins/common/preset/pluglib.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/reverb_live.h"

namespace tw::reverb {
namespace {

using test::Block;
using test::LiveReverb;
using test::MainChannels;

class ReverbThreads : public ::testing::TestWithParam<TReverbKind> {
 protected:
  ReverbThreads() : config(home) { vcl::testkit::EnsureApplication(); }

  tw::test::TempHome home;
  tw::test::TempConfig config;
};

TEST_P(ReverbThreads, TheAudioSideRunsThroughEveryChangeOfTheWindowSide) {
  const TReverbKind kind = GetParam();
  LiveReverb live(kind);
  live.Show();  // also writes the factory presets the Library recalls
  TReverbEditor& e = live.Editor();

  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    Block b(MainChannels(kind), 256, 5);
    const Block source = b;
    while (!stop.load()) {
      b = source;
      live.module.EntryPostWave(const_cast<float**>(b.Data()), 48000, b.Channels(), b.Frames());
      for (const auto& ch : b.ch)
        for (float v : ch)
          if (!std::isfinite(v)) finite.store(false);
      calls.fetch_add(1);
    }
  });
  // Waits for more audio calls without running the message loop (no window
  // work of the toolkit's own threads runs meanwhile), at most 20 s: a safety
  // net.
  auto audioRan = [&](int more) {
    const int until = calls.load() + more;
    for (int ms = 0; ms < 20000 && calls.load() < until; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };

  // Drags of a slider, the pre-delay point and the HiFreq line.
  for (int round = 0; round < 3; ++round) {
    const vcl::TPoint k = e.KnobAt(kSize);
    vcl::testkit::Drag(&e, vcl::Point(k.X + 5, k.Y + 5), vcl::Point(k.X + 25, k.Y + 5), 0, 8);
    const vcl::TPoint pre = e.PreDelayPoint();
    vcl::testkit::Drag(&e, pre, vcl::Point(pre.X + 6, pre.Y), 0, 6);
    const int hf = e.LineX(kHiFreq);
    vcl::testkit::Drag(&e, vcl::Point(hf, 130), vcl::Point(hf - 20, 130), 0, 5);
    audioRan(3);
  }

  // Blocks from the host.
  for (float size : {0.1f, 0.9f, 0.5f}) {
    TReverbParams p = live.State();
    p.Size = size;
    p.Color = size;
    live.Set(p);
    audioRan(2);
  }

  // The Library: recall the first two presets, then Cancel. Its dialog is
  // driven without being shown, so that no drawing threads of the toolkit's
  // own run beside the test (their locks are invisible to the sanitizer); the
  // LIB button's opening of the shown dialog is the editor tests'.
  const TReverbParams before = live.State();
  auto* lib = vcl::CreateForm<plug::TFo_PlugLib>(nullptr);
  lib->Init(ReverbName(kind), test::LiveSetData, test::LiveGetData);
  lib->RefreshList();
  ASSERT_GE(lib->Li_Recall->Count(), 2);
  auto recall = [&](int item) {
    lib->Li_Recall->SetItemIndex(item);
    lib->Li_Recall->OnClick(lib->Li_Recall);
  };
  recall(0);
  EXPECT_EQ(live.State().Size, 0.4f) << "00_Default recalled";
  audioRan(2);
  recall(1);
  EXPECT_NEAR(live.State().Size, 0.17f, 1e-6) << "01_Ambience recalled";
  audioRan(2);
  lib->RestoreSnapshot();
  lib->Free();
  EXPECT_EQ(live.State().Size, before.Size) << "Cancel brought the block back";

  // POW off and on, Clear.
  const int pow = TReverbEditor::kPowButton.Left + 14;
  for (int i = 0; i < 4; ++i) {
    vcl::testkit::Click(&e, pow, TReverbEditor::kPowButton.Top + 14);
    audioRan(2);
    live.module.EntryClear();
    audioRan(1);
  }
  EXPECT_EQ(live.State().Power, 1);

  // Destroy while the audio side runs.
  live.module.EntryDestroy();
  audioRan(2);
  stop.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GT(calls.load(), 20);
}

INSTANTIATE_TEST_SUITE_P(Reverbs, ReverbThreads, ::testing::ValuesIn(test::kAllKinds),
                         [](const ::testing::TestParamInfo<TReverbKind>& info) { return ReverbName(info.param); });

}  // namespace
}  // namespace tw::reverb
