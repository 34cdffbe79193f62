// Kalvex's window driven with the mouse while an audio thread plays: every
// control of every layer edited, layers switched, the Mix Mode changed, the
// defaults restored, with notes and renders running all the while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/library/layer_editor.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"

namespace tw::layer::test {
namespace {

using LayerWindowThreads = KalvexModuleTest;

TEST_F(LayerWindowThreads, MouseEditsWhileTheAudioSidePlays) {
  synth.EntryShow();
  vcl::testkit::ProcessEvents();
  TFo_VeskDisp& w = *synth.Window();
  std::vector<float> left(256), right(256);
  float* chans[2] = {left.data(), right.data()};
  synth.EntryPostWave(chans, 48000, 2, 256);  // the rate

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      const uint32_t key = 36 + i % 48;
      synth.EntryPostMIDIMessage(0x90 | key << 8 | (1 + i % 127) << 16);
      synth.EntryPostWave(chans, 48000, 2, 256);
      synth.EntryPostMIDIMessage(0x80 | key << 8);
      std::this_thread::sleep_for(std::chrono::microseconds(500));  // a device's pace, roughly
    }
  });
  const TPlugGUI& p = w.Panel();
  for (int round = 0; round < 2; ++round) {
    for (int layer = 0; layer < kLayers; ++layer) {
      vcl::testkit::Click(&w, kToneLeft + kLayerStep * layer + 30, 14);
      vcl::testkit::Click(&w, kLayerSwitchLeft + 3 + kLayerStep * layer + 5, 16);
      for (int i = (layer + round) % 4; i <= p.LastParam; i += 4) {
        const TGUIParam& c = p.Params[i];
        if (c.Kind == kKindSwitch) {
          vcl::testkit::Click(&w, c.X + 50, c.Y + 4);
        } else if (c.Kind == kKindWave) {
          vcl::testkit::Click(&w, c.X + 46 + 14 * ((i + round) % 6) + 5, c.Y + 4);
        } else if (c.Kind == kKindSlider) {
          const int x = TPlugGUI::KnobLeft(c, w.GetParamByte(i)) + 5;
          vcl::testkit::Drag(&w, vcl::Point(x, c.Y + 4), vcl::Point(x + (i % 2 ? 37 : -37), c.Y + 4), 0, 3);
        } else if (c.Kind >= kKindEditor && EditorOf(c.Kind) != kEditorEffect) {
          vcl::testkit::Click(&w, c.X + 60, c.Y + 3);
        }
      }
      w.Po_MixModeClick(w.PM_MixMode->Items()->Items((layer + round) % kMixModes));
    }
    vcl::testkit::Click(&w, kHeaderLeft[3] + 30, 14);  // Clear
  }
  stop = true;
  audio.join();
  EXPECT_EQ(LoadRelaxed(synth.State.MixMode), 1);  // the defaults' Stereo after Clear
}

}  // namespace
}  // namespace tw::layer::test
