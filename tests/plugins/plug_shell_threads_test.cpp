// The plug-in shell's audio side against its user-interface side. These
// suites run under ThreadSanitizer too.

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "plugins/common/shell/plug_editor.h"
#include "plugins/common/shell/plug_guard.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

using Clock = std::chrono::steady_clock;
using plug::TPlugGuard;

// Waits (bounded) until done() holds.
template <class Done>
bool WaitFor(Done done, int boundMs = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

using PluginShellThreads = PluginFixture;

TEST_F(PluginShellThreads, AnAudioLoopAgainstSetDataRateChangesAndAFinalDestroy) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> rate{44100};
  std::atomic<int> calls{0};
  std::thread audio([&] {
    std::vector<float> left(256, 0.5f), right(256, -0.5f), inter(512, 0.25f);
    float* chans[2] = {left.data(), right.data()};
    while (!stop.load()) {
      rec.PostWave(chans, rate.load(), 2, 256);
      rec.PostWaveData(inter.data(), rate.load(), 2, 256);
      calls.fetch_add(1);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return calls.load() > 10; }));
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> gain(0.0f, 2.0f);
  for (int i = 0; i < 200; ++i) {
    TNullState s = State(rec);
    s.Gain = gain(gen);
    s.Power = (i % 17 == 0) ? 0 : 1;
    Set(rec, s);
    rec.Clear();
    if (i == 100) rate.store(48000);  // a rate change, taken up on the audio side
  }
  ASSERT_TRUE(WaitFor([&] { return calls.load() > 300; }));
  rec.Destroy();
  // Destroy returned: no call is inside the DSP, and none enters it again.
  EXPECT_EQ(Ask(rec, "NullDspInside"), 0);
  const int32_t runs = Ask(rec, "NullDspRuns");
  const int before = calls.load();
  ASSERT_TRUE(WaitFor([&] { return calls.load() > before + 50; }));
  EXPECT_EQ(Ask(rec, "NullDspRuns"), runs);
  stop.store(true);
  audio.join();
}

TEST_F(PluginShellThreads, DestroyReturnsOnlyAfterPostWaveLeftItsDsp) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  TNullState s = State(rec);
  s.LingerMicros = 50000;  // each call stays 50 ms inside the DSP
  Set(rec, s);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> x(64, 1.0f);
    float* chans[1] = {x.data()};
    while (!stop.load()) rec.PostWave(chans, 48000, 1, 64);
  });
  ASSERT_TRUE(WaitFor([&] { return Ask(rec, "NullDspInside") == 1; }));
  rec.Destroy();
  EXPECT_EQ(Ask(rec, "NullDspInside"), 0);
  stop.store(true);
  audio.join();
}

// The power button, whatever the library does besides flipping the byte,
// pressed again and again while the audio side loops: the work (a clear, a
// recalculation) never runs under the DSP, and the switch reaches the audio
// side.
TEST_F(PluginShellThreads, ThePowerButtonAgainstAnAudioLoop) {
  struct Case {
    plug::TPowerWork work;
    int rebuilds, clears, changed;  // each press
  };
  constexpr int kPresses = 200;
  for (const Case& c : {Case{plug::TPowerWork::kNone, 0, 0, 0}, Case{plug::TPowerWork::kClear, 0, 1, 0},
                        Case{plug::TPowerWork::kRecalculate, 1, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.work));
    InProcessNull null;
    null.module.PowerWorkAsked.store(c.work);
    auto* editor = static_cast<plug::TPlugEditor*>(null.Editor());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread audio([&] {
      std::vector<float> x(256, 0.5f), inter(512, 0.25f);
      float* chans[1] = {x.data()};
      while (!stop.load()) {
        null.module.EntryPostWave(chans, 48000, 1, 256);
        null.module.EntryPostWaveData(inter.data(), 48000, 2, 256);
        std::fill(x.begin(), x.end(), 0.5f);
        calls.fetch_add(1);
      }
    });
    ASSERT_TRUE(WaitFor([&] { return calls.load() > 10 && !null.module.PlugHold(); }));
    const int32_t rebuilds = null.module.Rebuilds.load(), clears = null.module.Clears.load();
    const int32_t changed = null.module.EntryGetPlugChanged();
    for (int i = 0; i < kPresses; ++i) editor->TogglePower();
    EXPECT_EQ(null.module.State.Power, 1);
    EXPECT_EQ(null.module.Rebuilds.load(), rebuilds + kPresses * c.rebuilds);
    EXPECT_EQ(null.module.Clears.load(), clears + kPresses * c.clears);
    EXPECT_EQ(null.module.EntryGetPlugChanged(), changed + kPresses * c.changed);
    const int32_t runs = null.module.DspRuns.load();
    EXPECT_TRUE(WaitFor([&] { return null.module.DspRuns.load() > runs + 10; })) << "on again: the DSP runs";
    stop.store(true);
    audio.join();
  }
}

// ---- the order of the flags ------------------------------------------------------

// The flags in the order the shell was first designed with: the audio side
// tests the hold and then sets busy; a rebuild waits for busy to clear, then
// sets the hold. Kept here to show what goes wrong with it.
class FirstDesignGuard {
 public:
  bool EnterAudio() {
    if (hold_.load()) return false;
    if (pause_) pause_(context_);
    busy_.store(true);
    return true;
  }
  void LeaveAudio() { busy_.store(false); }
  void BeginRebuild() {
    while (busy_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold_.store(true);
  }
  void EndRebuild() { hold_.store(false); }
  void SetPause(TPlugGuard::TPause pause, void* context) {
    pause_ = pause;
    context_ = context;
  }

 private:
  std::atomic<bool> busy_{false};
  std::atomic<bool> hold_{false};
  TPlugGuard::TPause pause_ = nullptr;
  void* context_ = nullptr;
};

// The shell's guard in the same shape.
class ShellGuard {
 public:
  bool EnterAudio() { return guard_.EnterAudio(); }
  void LeaveAudio() { guard_.LeaveAudio(); }
  void BeginRebuild() {
    TPlugGuard::THold previous;
    bool taken = false;
    ASSERT_EQ(guard_.TakeHold(previous, taken), TPlugGuard::TTake::kTaken);
  }
  void EndRebuild() { guard_.ReleaseHold(TPlugGuard::kFree); }
  void SetPause(TPlugGuard::TPause pause, void* context) { guard_.SetPauseForTest(pause, context); }

 private:
  TPlugGuard guard_;
};

// The audio side is paused between its two steps while a rebuild starts;
// true when its DSP then ran while the rebuild was under way.
template <class Guard>
bool DspRunsDuringARebuild(bool& dspRan) {
  Guard guard;
  struct Pause {
    std::atomic<bool> reached{false};
    std::atomic<bool> go{false};
  } pause;
  guard.SetPause(
      [](void* p) {
        auto* s = static_cast<Pause*>(p);
        s->reached.store(true);
        while (!s->go.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      },
      &pause);
  std::atomic<bool> rebuilding{false};
  std::atomic<bool> overlap{false};
  std::atomic<bool> audioDone{false};
  std::thread audio([&] {
    if (guard.EnterAudio()) {
      dspRan = true;
      if (rebuilding.load()) overlap.store(true);
      guard.LeaveAudio();
    }
    audioDone.store(true);
  });
  EXPECT_TRUE(WaitFor([&] { return pause.reached.load(); }));
  std::thread ui([&] {
    guard.BeginRebuild();
    rebuilding.store(true);
    WaitFor([&] { return audioDone.load(); }, 20000);  // the rebuild takes its time
    rebuilding.store(false);
    guard.EndRebuild();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pause.go.store(true);
  audio.join();
  ui.join();
  return overlap.load();
}

TEST(PluginShellGuardThreads, TheFirstDesignsOrderRunsTheDspDuringARebuildAndOursDoesNot) {
  bool ran = false;
  EXPECT_TRUE(DspRunsDuringARebuild<FirstDesignGuard>(ran));
  EXPECT_TRUE(ran);
  ran = false;
  EXPECT_FALSE(DspRunsDuringARebuild<ShellGuard>(ran));
  EXPECT_FALSE(ran);  // it saw the hold and backed out
}

TEST(PluginShellGuardThreads, TheHoldIsTakenByOneSideAtATime) {
  TPlugGuard guard;
  TPlugGuard::THold previous;
  ASSERT_TRUE(guard.TryTakeHold(previous));
  EXPECT_EQ(previous, TPlugGuard::kFree);
  TPlugGuard::THold again;
  EXPECT_FALSE(guard.TryTakeHold(again));  // a second rebuild cannot end the first one's hold
  std::atomic<bool> taken{false};
  std::thread ui([&] {
    TPlugGuard::THold p;
    bool t = false;
    EXPECT_EQ(guard.TakeHold(p, t), TPlugGuard::TTake::kTaken);  // waits for the audio side's rebuild
    EXPECT_EQ(p, TPlugGuard::kStale);
    taken.store(true);
    guard.ReleaseHold(TPlugGuard::kFree);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load());
  guard.ReleaseHold(TPlugGuard::kStale);
  ui.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(guard.State(), TPlugGuard::kFree);
  EXPECT_EQ(guard.TakeHoldForGood(), TPlugGuard::TTake::kTaken);
  EXPECT_FALSE(guard.TryTakeHold(again));
  guard.ReleaseHold(TPlugGuard::kFree);  // a destroyed hold stays
  EXPECT_EQ(guard.State(), TPlugGuard::kDestroyed);
  EXPECT_FALSE(guard.EnterAudio());
  EXPECT_EQ(guard.TakeHoldForGood(), TPlugGuard::TTake::kDestroyed);
}

// ---- rebuilds on the audio side -----------------------------------------------------

TEST_F(PluginShellThreads, ARebuildTheAudioSideCannotDoWaitsForTheWindowsTimer) {
  InProcessNull null;
  null.module.RefuseAudioRebuild.store(true);
  std::vector<float> x(64, 1.0f);
  float* chans[1] = {x.data()};
  const int32_t changed = null.module.EntryGetPlugChanged();
  auto onAudio = [&] {
    std::thread audio([&] { null.module.EntryPostWave(chans, 48000, 1, 64); });
    audio.join();
  };
  TNullState s = null.module.State;
  s.Gain = 0.5f;
  null.Set(s);  // no rate yet: nothing derived, the hold stays
  EXPECT_TRUE(null.module.PlugHold());
  onAudio();  // the rate arrives; the audio side cannot rebuild
  EXPECT_EQ(null.module.AudioRebuildsRefused.load(), 1);
  EXPECT_EQ(null.module.EntryGetPlugChanged(), changed + 2);
  EXPECT_EQ(null.module.PlugRate(), 48000);
  EXPECT_TRUE(null.module.PlugHold());
  onAudio();  // skipped as under the hold
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(null.module.DspRuns.load(), 0);
  // The window's timer rebuilds on this (the user-interface) thread.
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return !null.module.PlugHold(); }, 3000));
  EXPECT_EQ(null.module.EntryGetPlugChanged(), changed + 2);  // a rebuild, not a change
  onAudio();
  EXPECT_EQ(x[0], 0.5f);
  EXPECT_EQ(null.module.DspRuns.load(), 1);
}

TEST_F(PluginShellThreads, TheAudioSideAllocatesNothingOnceTheRateIsKnown) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  TNullState s = State(rec);
  s.Gain = 0.9f;
  Set(rec, s);
  uint64_t allocations = ~0ull;
  std::thread audio([&] {
    std::vector<float> left(20000, 0.5f), right(20000, -0.5f), inter(40000, 0.25f);
    float* chans[2] = {left.data(), right.data()};
    rec.PostWave(chans, 44100, 2, 256);  // the rate
    const uint64_t before = ThreadAllocations();
    for (int i = 0; i < 200; ++i) {
      const int32_t rate = i < 100 ? 44100 : 48000;  // and a change of it
      rec.PostWave(chans, rate, 2, 256);
      rec.PostWave(chans, rate, 1, 256);
      rec.PostWaveData(inter.data(), rate, 2, 256);
      rec.PostWaveData(inter.data(), rate, 1, 512);
      rec.PostWaveData(inter.data(), rate, 2, 20000);  // in pieces
      rec.PostWave(chans, rate, 2, 0);
    }
    allocations = ThreadAllocations() - before;
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);
  // The counter counts: a copy of the block allocates.
  const uint64_t before = ThreadAllocations();
  std::vector<uint8_t> copy;
  GetPluginData(rec, copy);
  EXPECT_GT(ThreadAllocations(), before);
}

}  // namespace
}  // namespace tw::test
