// The user-interface thread changes levels, pan, mute, solo, routing and
// effect slots while a second thread reads them the way the mix pass does.
// Run under ThreadSanitizer (suite name ends in "Threads").

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "audio/audio_project.h"
#include "tests/audio/mix_fakes.h"

namespace tw {
namespace {

constexpr int kTracks = 8;

TEST(MixModelThreads, SettersRaceTheMixPassCleanly) {
  test::MixFixture f;
  AudioProject& p = f.project;
  f.seam.closeOnSuspend = false;  // the pass keeps running through routing changes
  for (int t = 0; t < kTracks; ++t) p.CreateATrack(t);
  p.SetATrackLinked(1, true);
  p.CreateABuses();
  f.Open();
  // Runtime state is cleared and every ramp is snapped to its target before the mixer thread
  // starts, so the first pass begins from settled gains.
  p.ClearMixRuntime();
  p.SnapAllGainRamps();

  // Built once from the project's mix model, and used only by the mixer thread until it is joined.
  auto rt = std::make_unique<MixRuntime>(p.Mix());
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread mixer([&] {
    int pass = 0;
    while (!stop.load()) {
      // When EnterPass fails the pass is skipped and retried, so passes counts only the passes
      // that ran.
      if (!f.engine.Busy(kBusySlot).EnterPass()) {
        std::this_thread::yield();
        continue;
      }
      rt->BeginPass();
      float sum = 0;
      for (int t = 0; t < kTracks; ++t) {
        MixTrackRuntime& tr = rt->Track(t);
        // A track is audible when no track is soloed and it is unmuted, or when it is soloed
        // itself.
        const bool audible = (rt->TrackSoloCount() == 0 && !tr.View.Mute) || tr.View.Solo;
        const TATrackData* rec = p.EngineLayer().Track(t);
        // Slot 1 counts as on only while the engine layer holds the track and no change to that
        // slot is pending.
        const bool slotOn = rec && rec->Slots[1].On && !rt->SlotPending(t, 1);
        for (int i = 0; i < 64; ++i) {
          StepMainRamp(tr.Ramps[kMainRamp]);
          StepChanRamp(tr.Ramps[kMainRamp], 2);
          StepMainRamp(tr.Ramps[0]);
        }
        if (audible && tr.View.Output >= 0 && !slotOn) sum += tr.Ramps[kMainRamp].Gain * tr.Ramps[kMainRamp].ChanGain[0];
        // Every seventh pass writes automation to track 2, with its low bits running from 128 to
        // 384 as pass grows.
        if (pass % 7 == 0 && t == 2)
          rt->ApplyAutomation(t, kAutomationWord | 5 << 16 | (pass % 257 + 256 - 128), 32, -1);
      }
      for (int b = -kMasterCount; b < kBusCount; ++b) {
        MixBusRuntime& br = rt->Bus(b);
        sum += br.View.Mute ? 0.0f : static_cast<float>(br.View.Output);
        StepMainRamp(br.Ramps[kMainRamp]);
      }
      EXPECT_TRUE(std::isfinite(sum));
      // Every entered pass is left here; after the join the busy count must be back at 0.
      f.engine.Busy(kBusySlot).LeavePass();
      ++pass;
      passes.store(pass);
    }
  });

  TEffectSlot eq;
  eq.EffectType = 0x0B00;
  for (int i = 0; i < 600; ++i) {
    const int t = i % kTracks;
    p.SetATrackVolume(t, i % 257, 0);
    // (i * 37) % 513 - 256 spans the whole pan range from -256 to 256. The bus mutes go to indexes
    // -1 to -8.
    p.SetATrackPan(t, (i * 37) % 513 - 256, 0);
    p.SetATrackMute(t, i & 1);
    // Solo is set only when i % 8 is 0 or 1.
    p.SetATrackSolo(t, (i & 6) == 0);
    p.SetATrackOutput(t, i % 8);
    p.SetATrackSend(t, 0, i % 200, 100);
    p.SetBusOutput(i % 8, (i + 3) % 8);
    p.SetBusMute(-1 - i % 8, i & 2);
    if (i % 40 == 0) {
      eq.On = (i / 40) & 1;
      p.SetATrackEffect(t, 1, eq);
    }
    p.StoreMixerValues();
  }
  // Let the pass see the last changes at least once before it stops.
  const int seen = passes.load();
  while (passes.load() < seen + 2) std::this_thread::yield();
  stop.store(true);
  mixer.join();

  // With no writer left, the views read at this pass start must match the getters exactly.
  rt->BeginPass();
  for (int t = 0; t < kTracks; ++t) {
    EXPECT_EQ(rt->Track(t).View.Output, p.GetATrackOutput(t)) << t;
    EXPECT_EQ(rt->Track(t).View.Mute != 0, p.GetATrackMute(t)) << t;
    EXPECT_EQ(rt->Track(t).View.Pan, p.GetATrackPan(t)) << t;
  }
  EXPECT_EQ(rt->Bus(3).View.Output, p.GetBusOutput(3));
  EXPECT_EQ(f.engine.AEngineBusy[kBusySlot].Count(), 0);
}

}  // namespace
}  // namespace tw
