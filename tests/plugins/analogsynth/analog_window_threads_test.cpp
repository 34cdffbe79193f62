// The analog synth window while the audio side plays: an audio thread plays
// notes, sends the controllers that move the window's knobs (7, 71 to 74, and
// Quillet's 5) and renders, while the user-interface thread shows the window,
// drags knobs, saves, loads, clears and uses the Library. Once the audio side
// has stopped and the message loop has run, every control shows its value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "tests/plugins/analogsynth/analog_live.h"

namespace tw::analog {
namespace {

using test::LiveAnalog;

void PlayWhileTheWindowWorks(TAnalogKind kind) {
  LiveAnalog live(kind);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  const std::string file = live.home.File("patch.ov0");

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> l(256), r(256);
    float* chans[2] = {l.data(), r.data()};
    const uint32_t controllers[] = {7, 71, 72, 73, 74, 5};
    for (uint32_t i = 0; !stop.load(); ++i) {
      // A short note every eighth block, a controller every block, at about
      // the pace of a host (a call that finds the synth held returns at once).
      const uint32_t key = 40 + i / 8 % 24;
      if (i % 8 == 0) live.module->EntryPostMIDIMessage(Msg(0x90, key, 90));
      live.module->EntryPostMIDIMessage(Msg(0xB0, controllers[i % 6], (i * 37) % 128));
      live.module->EntryPostWave(chans, 48000, 2, 256);
      if (i % 8 == 1) live.module->EntryPostMIDIMessage(Msg(0x80, key, 0));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last word: controllers the window must show.
    for (const uint32_t cc : controllers) live.module->EntryPostMIDIMessage(Msg(0xB0, cc, 99));
    live.module->EntryPostWave(chans, 48000, 2, 256);
  });

  for (int round = 0; round < 12; ++round) {
    for (const int item : {int{kMasterLevel}, int{kCutoff}, 16, int{kMasterTune}}) {
      const TSynthControl& c = w.Control(item);
      const int x = TFo_VeskDisp::KnobLeft(c, live.Value(item)) + 6;
      vcl::testkit::Drag(&w, vcl::Point(x, c.Y + 6), vcl::Point(x + (round % 2 ? 20 : -20), c.Y + 6));
    }
    vcl::testkit::Click(&w, w.Control(kOsc2On).X + 9, w.Control(kOsc2On).Y + 9);
    vcl::testkit::AnswerNextFileDialog({file});
    vcl::testkit::Click(&w, TFo_VeskDisp::kHeaderLeft[TFo_VeskDisp::kSave] + 32, 16);
    vcl::testkit::AnswerNextFileDialog({file});
    vcl::testkit::Click(&w, TFo_VeskDisp::kHeaderLeft[TFo_VeskDisp::kLoad] + 32, 16);
    if (round % 4 == 3) vcl::testkit::Click(&w, TFo_VeskDisp::kHeaderLeft[TFo_VeskDisp::kClear] + 32, 16);
    if (round % 4 == 1) {
      // The Library copies the patch through the window's GetData when it
      // opens and when it stores; then a recall, and Cancel. Its dialog is
      // driven without being shown, so that no drawing threads of the
      // toolkit's own run beside the test (their locks are invisible to the
      // sanitizer); the button's opening of the shown dialog is the button
      // tests'.
      auto* lib = vcl::CreateForm<plug::TFo_PlugLib>(nullptr);
      lib->Init(SectionName(kind), live.module->SetDataProc(), live.module->LibraryGetDataProc());
      lib->RefreshList();
      lib->Ed_Store->SetText("Take");
      lib->Bu_Store->OnClick(lib->Bu_Store);
      lib->Li_Recall->SetItemIndex(round % lib->Li_Recall->Count());
      lib->Li_Recall->OnClick(lib->Li_Recall);
      lib->RestoreSnapshot();
      lib->Free();
    }
    vcl::testkit::ProcessEvents();
  }
  stop = true;
  audio.join();

  const auto shown = [&] {
    for (int i = 0; i < w.ControlCount(); ++i) {
      if (w.Control(i).LastDrawn != live.Value(i)) return false;
    }
    return true;
  };
  EXPECT_TRUE(vcl::testkit::RunUntil(shown));
  for (const int item : {kMasterLevel, kResonance, kReleaseTime, kAttackTime, kCutoff}) {
    EXPECT_EQ(w.Control(item).LastDrawn, 99.0f / 127.0f) << item;
  }
  if (kind == TAnalogKind::Quillet) {
    EXPECT_EQ(w.Control(kGlide).LastDrawn, 99.0f / 127.0f);
  }
}

TEST(AnalogWindowThreads, PelmorPlaysWhileTheWindowWorks) { PlayWhileTheWindowWorks(TAnalogKind::Pelmor); }

TEST(AnalogWindowThreads, QuilletPlaysWhileTheWindowWorks) { PlayWhileTheWindowWorks(TAnalogKind::Quillet); }

}  // namespace
}  // namespace tw::analog
