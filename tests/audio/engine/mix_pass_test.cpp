// The mix pass over real plug-ins (the test Dc synth adds a constant while a
// note is held, the test Synth a sine, the test Gain scales), offline, read
// back from the output's ring slot: mute, solo, sends between buses, the
// soft synth's wake and tail, the surround outputs, the integer conversion,
// one plug-in call for a linked pair, and the system slots' interleaving for
// a plug-in without PostWave.

#include <gtest/gtest.h>

#include <cmath>

#include "core/playback/level_table.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

constexpr int kFrames = 8192;

class MixPass : public EngineTest {
 protected:
  void SetUp() override {
    shared.ASampleRate.store(48000);
    Register("Dc", "TstDc|Test Dc", 1);
    Register("Synth", "TstSynth|Test Synth", 2);
    Register("Gain", "TstGain|Test Gain");
    Register("Thrower", "TstThrow|Test Thrower", 1);
  }
  // Audio track t with the Dc synth at value, pan and output (1 has no
  // device: nowhere); music track 3 + t plays one note from tick on for gate
  // ticks.
  void Dc(int t, float value, int pan, int output, int tick = 0, int gate = 96000) {
    PluginTrack(t, "Test Dc");
    SetPluginValue(t, 0, value);
    project.SetATrackPan(t, pan, 0);
    project.SetATrackOutput(t, output);
    SynthTrack(3 + t, t);
    Note(3 + t, tick, 60, 100, gate);
  }
  // Passes on until the song's sample (from the start) has been mixed;
  // channel c of output k there.
  int32_t SampleAt(int64_t sample, int k, int c) {
    while (mixed_ * kFrames <= sample) {
      Pass();
      ++mixed_;
    }
    return OutSample(k, static_cast<int>(sample - (mixed_ - 1) * kFrames), c);
  }
  int64_t mixed_ = 0;
  float Peak(int meter) const {
    const TLevel& m = engine.Meters().Meter(meter);
    return m.Pending() > 0 ? m.PendingAt(m.Pending() - 1).Level : -1.0f;
  }
};

// A linked group of ten tracks, every one hard left on output 1: a soft synth
// on its tenth track hears its notes and sounds, and one on the lead runs
// with the group's ten channels (the Dc synth adds its value to each).
TEST_F(MixPass, ASoftSynthAnywhereInALinkedGroupOfTenSounds) {
  struct Case {
    const char* what;
    int synthTrack;
    float value;
    int32_t want;  // the left sample at 16 bits
  };
  const Case cases[] = {
      {"on the tenth track", 9, 0.25f, 8192},
      {"on the lead, ten channels", 0, 0.05f, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineWorld w;
    w.shared.ASampleRate.store(48000);
    w.host.AddPluginEntry(TestPluginDir() + "Dc.tfx", "TstDc|Test Dc", 1);
    for (int t = 0; t < 10; ++t) {
      w.project.CreateATrack(t);
      if (t > 0) w.project.SetATrackLinked(t, true);
    }
    for (int t = 0; t < 10; ++t) w.project.SetATrackPan(t, -256, 0);
    w.PluginTrack(c.synthTrack, "Test Dc");
    w.SetPluginValue(c.synthTrack, 0, c.value);
    w.SynthTrack(3, c.synthTrack);
    w.Note(3, 0, 60, 100, 96000);
    w.PlayOffline();
    w.Pass(2);
    EXPECT_NEAR(w.OutSample(0, 100, 0), c.want, 2);
    EXPECT_EQ(w.OutSample(0, 100, 1), 0);
    for (int t = 1; t < 10; ++t) EXPECT_TRUE(w.project.IsATrackLinked(t)) << "the group stays";
  }
}

TEST_F(MixPass, OutputsConvertToTheDevicesIntegersAndSaturateWhereNothingClamps) {
  struct Case {
    float value;
    int bits;
    bool antiClip;
    int32_t want;
  };
  const Case cases[] = {
      {0.5f, 16, true, 16384},       {0.25f, 16, true, 8192},      {-1.0f, 24, true, -8388608},
      {1.0f, 16, false, 32767},      {1.0f, 16, true, 32767},      {1.5f, 24, false, 8388607},
      {-1.5f, 16, false, -32768},    {0.5f, 24, true, 4194304},    {-0.25f, 16, true, -8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.bits << " bits, anti-clip " << c.antiClip);
    EngineWorld w;
    w.shared.ASampleRate.store(48000);
    w.host.AddPluginEntry(TestPluginDir() + "Dc.tfx", "TstDc|Test Dc", 1);
    w.PluginTrack(0, "Test Dc");
    w.SetPluginValue(0, 0, c.value);
    w.SynthTrack(3, 0);
    w.Note(3, 0, 60, 100, 96000);
    w.project.SetWaveOutSlotBits(0, c.bits);
    w.engine.SetAntiClip(c.antiClip);
    w.PlayOffline();
    w.Pass();
    EXPECT_EQ(w.OutSample(0, 0, 0), c.want);
    EXPECT_EQ(w.OutSample(0, kFrames - 1, 0), c.want);
    EXPECT_EQ(w.OutSample(0, 100, 1), 0) << "track 0 is panned left";
  }
}

// (A mute hands every soft synth its note-offs, so the notes below come
// again after each change.)
TEST_F(MixPass, AMutedTrackReachesNothingAndStopsAtOnce) {
  Dc(0, 0.25f, -256, 0, 0, 480);
  Dc(1, 0.5f, 256, 0, 0, 480);
  for (int t : {0, 1})
    for (int tick : {1920, 3840}) Note(3 + t, tick, 60, 100, 480);
  project.SetBusEnabled(0, true);
  project.SetATrackSend(1, 0, 192, 0);
  project.SetATrackMute(1, true);
  engine.SetLevelMeterUser(0, true);
  PlayOffline();
  Pass();
  EXPECT_FALSE(engine.TrackHasSignal(1));
  EXPECT_EQ(OutSample(0, 10, 0), 8192);
  EXPECT_EQ(OutSample(0, 10, 1), 0) << "neither straight nor through the bus";
  EXPECT_LE(Peak(16 + 1), 0.0f) << "the bus gets nothing";
  project.SetATrackMute(1, false);
  Pass(5);  // the notes at 1 s: samples 48000.. (frame 7040 of the sixth buffer)
  EXPECT_EQ(OutSample(0, 8000, 0), 8192);
  EXPECT_EQ(OutSample(0, 8000, 1), 32767) << "0.5 straight and 0.5 through the bus";
  EXPECT_FLOAT_EQ(Peak(16 + 1), 0.5f) << "bus 0, right";
  project.SetATrackMute(1, true);
  Pass();
  EXPECT_FALSE(engine.TrackHasSignal(1)) << "its sound stops at once";
  Pass(5);  // the notes at 2 s
  EXPECT_EQ(OutSample(0, 8191, 0), 8192);
  EXPECT_EQ(OutSample(0, 8191, 1), 0);
}

TEST_F(MixPass, ASynthTrackIsSilentUntilItsFirstEventThenRingsForAFifthOfASecond) {
  Dc(0, 0.5f, -256, 0, 960, 480);  // 0.5 s in, for 0.25 s: samples 24000..35999
  PlayOffline();
  const int64_t before = engine.Plugins().Calls();
  Pass(2);
  EXPECT_FALSE(engine.TrackHasSignal(0));
  EXPECT_EQ(engine.Plugins().Calls(), before) << "nothing processed before the note";
  EXPECT_EQ(OutSample(0, kFrames - 1, 0), 0);
  Pass();  // samples 16384..24575: the note starts at frame 7616
  EXPECT_TRUE(engine.TrackHasSignal(0));
  EXPECT_EQ(OutSample(0, 7615, 0), 0);
  EXPECT_EQ(OutSample(0, 7616, 0), 16384);
  Pass(2);  // the note-off 0.1 ms before the note's end: 35995, frame 3227 of the fifth buffer
  EXPECT_EQ(OutSample(0, 3226, 0), 16384);
  EXPECT_EQ(OutSample(0, 3227, 0), 0);
  Pass();  // one silent buffer: 0.17 s
  EXPECT_TRUE(engine.TrackHasSignal(0));
  Pass();  // 0.34 s of silence
  EXPECT_FALSE(engine.TrackHasSignal(0));
  const int64_t calls = engine.Plugins().Calls();
  Pass();
  EXPECT_EQ(engine.Plugins().Calls(), calls) << "a silent track is not processed";
}

// (A solo hands every soft synth its note-offs: each step's notes come after it.)
TEST_F(MixPass, ASoloedBusSilencesTheTracksRoutedStraightOutUnlessSoloed) {
  Dc(0, 0.25f, -256, 0, 0, 480);  // straight to output 0
  Dc(1, 0.5f, -256, 1, 0, 480);   // only through bus 0
  for (int t : {0, 1})
    for (int k = 1; k < 4; ++k) Note(3 + t, 1920 * k, 60, 100, 480);
  project.SetBusEnabled(0, true);
  project.SetATrackSend(1, 0, 192, 0);
  struct Step {
    bool busSolo;
    bool trackSolo;
    int32_t want;
  };
  const Step steps[] = {{false, false, 24576}, {true, false, 16384}, {true, true, 8192}, {false, false, 24576}};
  PlayOffline();
  for (int k = 0; k < 4; ++k) {
    const Step& s = steps[k];
    project.SetBusSolo(0, s.busSolo);
    project.SetATrackSolo(0, s.trackSolo);
    EXPECT_EQ(SampleAt(48000 * k + 100, 0, 0), s.want) << s.busSolo << s.trackSolo;
  }
}

TEST_F(MixPass, ABusSendsOnlyToHigherBuses) {
  Dc(0, 0.5f, -256, 1);
  Dc(1, 0.25f, -256, 1);
  for (int b : {2, 5}) project.SetBusEnabled(b, true);
  project.SetATrackSend(0, 2, 192, 0);
  project.SetATrackSend(1, 5, 192, 0);
  project.SetBusSend(5, 2, 192, 0);
  engine.SetLevelMeterUser(1, true);
  PlayOffline();
  Pass();
  EXPECT_FLOAT_EQ(Peak(16 + 2 * 2), 0.5f) << "5 -> 2 is ignored";
  EXPECT_FLOAT_EQ(Peak(16 + 2 * 5), 0.25f);
  project.SetBusSend(2, 5, 192, 1);
  Pass();
  EXPECT_FLOAT_EQ(Peak(16 + 2 * 2), 0.5f);
  EXPECT_FLOAT_EQ(Peak(16 + 2 * 5), 0.75f) << "2 -> 5 is mixed";
}

TEST_F(MixPass, InFivePointOneOutputTwoCarriesTheRearPairUnderItsOwnMaster) {
  project.SetSurroundMode(1);
  project.SetWaveOutSlot(2, 1);
  engine.SetWaveOutSlotActive(2, true);
  Dc(0, 0.5f, 0, 0);
  project.SetATrackParam(0, kParamAngle, 180, 0);
  project.SetATrackParam(0, kParamRadius, 256, 0);
  project.SetBusVolume(-6, 160, 0);
  project.SetBusVolume(-8, 0, 0);
  PlayOffline();
  ASSERT_EQ(shared.OutChannelCount.load(), 6);
  ASSERT_TRUE(engine.OutputActive(2));
  Pass();
  const float gain = GetLevelTableValue(160);
  const int32_t want = static_cast<int32_t>(std::nearbyint(static_cast<double>(0.5f * gain) * 32768 - 0.5));
  EXPECT_EQ(OutSample(2, 10, 0), want) << "rear left under master -6";
  EXPECT_EQ(OutSample(2, 10, 1), want) << "rear right";
  EXPECT_EQ(OutSample(0, 10, 0), 0);
  EXPECT_EQ(OutSample(0, 10, 1), 0);
}

// The test Weave exports PostWaveData alone and adds (c + 1) / 16 to channel
// c of what it is handed. In a bus's or a master's slot it is handed every
// channel of the output at once, interleaved, in stereo and in 5.1, 6.1 and
// eight channels alike (a silent track keeps the output running).
TEST_F(MixPass, ASystemSlotHandsAPluginWithoutPostWaveEveryChannelInterleaved) {
  struct Case {
    int mode, channels;
    bool bus;  // in bus 0's slot, else the master's
  };
  const Case cases[] = {{0, 2, false}, {1, 6, false}, {2, 7, false}, {3, 8, false},
                        {0, 2, true},  {1, 6, true},  {3, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << (c.bus ? "bus" : "master"));
    EngineWorld w;
    w.shared.ASampleRate.store(48000);
    w.Register("Dc", "TstDc|Test Dc", 1);
    w.Register("Weave", "TstWeave|Test Weave");
    w.project.SetSurroundMode(c.mode);
    for (int k = 1; k < 4; ++k) {
      w.project.SetWaveOutSlot(k, 1);
      w.engine.SetWaveOutSlotActive(k, true);
    }
    w.PluginTrack(0, "Test Dc");
    w.SetPluginValue(0, 0, 0.0f);
    w.SynthTrack(3, 0);
    w.Note(3, 0, 60, 100, 96000);
    if (c.bus) {
      w.project.SetBusEnabled(0, true);
      w.project.SetATrackOutput(0, 1);
      w.project.SetATrackSend(0, 0, 192, 0);
      w.project.SetBusEffect(0, 0, PluginSlot("Test Weave"));
    } else {
      w.project.SetBusEffect(-kMasterCount, 0, PluginSlot("Test Weave"));
    }
    w.PlayOffline();
    ASSERT_EQ(w.shared.OutChannelCount.load(), c.channels);
    w.Pass(2);
    for (int ch = 0; ch < 8; ++ch) {
      const int k = ch / 2;
      if (k > 0 && c.channels == 2) break;  // stereo: output 0 alone
      ASSERT_TRUE(w.engine.OutputActive(k)) << k;
      EXPECT_EQ(w.OutSample(k, 100, ch % 2), ch < c.channels ? 2048 * (ch + 1) : 0) << "channel " << ch;
    }
    const std::string calls = ReadFile(w.home.File("calls.txt"));
    EXPECT_NE(calls.find("Weave " + std::to_string(c.channels) + " 8192\n"), std::string::npos) << calls;
  }
}

TEST_F(MixPass, AStereoPluginOnALinkedPairRunsOnceUnlessTheSecondSlotRuns) {
  project.SetATrackEffect(0, 0, PluginSlot("Test Synth"));  // makes track 1, linked
  ASSERT_TRUE(project.IsATrackLinked(1));
  project.SetATrackEffect(0, 1, PluginSlot("Test Gain"));
  SynthTrack(3, 0);
  Note(3, 0, 69, 127, 96000);
  PlayOffline();
  Pass();  // wakes the synth
  int64_t calls = engine.Plugins().Calls();
  Pass();
  EXPECT_EQ(engine.Plugins().Calls() - calls, 2) << "the synth and the gain, once each for both tracks";
  project.SetATrackEffect(1, 1, PluginSlot("Test Gain"));
  calls = engine.Plugins().Calls();
  Pass();
  EXPECT_EQ(engine.Plugins().Calls() - calls, 3) << "the gains of the two tracks apart";
  EXPECT_NE(OutSample(0, 100, 0), 0);
  EXPECT_NE(OutSample(0, 100, 1), 0);
}

TEST_F(MixPass, APluginThatThrowsLeavesThePassRunning) {
  Dc(0, 0.25f, -256, 0);
  PluginTrack(1, "Test Thrower");
  SynthTrack(4, 1);
  Note(4, 0, 60, 100, 96000);
  PlayOffline();
  Pass(3);
  EXPECT_DOUBLE_EQ(shared.APlayPos.load(), 3 * kFrames * 10000.0 / 48000) << "three buffers played";
  EXPECT_EQ(OutSample(0, 10, 0), 8192);
}

}  // namespace
}  // namespace tw::test
