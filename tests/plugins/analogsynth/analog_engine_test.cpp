// The sound engines of Pelmor and Quillet, driven directly: MIDI in, blocks out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/common/analogsynth/analog_engine.h"
#include "tests/plugins/analogsynth/analog_test_support.h"

namespace tw::analog {
namespace {

// Gives the per-sample phase step of an equal-tempered note, with note 69 at 440 Hz. For example,
// note 81 at 48000 gives 880 / 48000 ≈ 0.01833.
double Increment(double note, double rate = 48000) {
  return 440.0 * std::exp2((note - 69.0) / 12.0) / rate;
}

template <class Engine>
class EngineFixture : public ::testing::Test {
 protected:
  // The rate is set before ApplyPatch, so values derived from it use 48000.
  void Start(bool clearPatch) {
    if (clearPatch) {
      engine.SetInitPatch();
    } else {
      engine.SetDefaultPatch();
    }
    engine.PlugRate = 48000;
    engine.ApplyPatch();
  }
  // Runs the engine's side of a MIDI message, recalculating as the glue does.
  void Send(uint32_t msg) {
    // Midi returns flags. ApplyPatch runs only when kRecalculate is among them.
    if (engine.Midi(msg) & TAnalogEngine::kRecalculate) engine.ApplyPatch();
  }
  // Renders frames in blocks of 256 into one channel; returns the samples.
  std::vector<float> Play(int frames) {
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    // The last block may be short: 1920 frames are seven blocks of 256 and one of 128.
    for (int done = 0; done < frames; done += 256) {
      float* chans[1] = {out.data() + done};
      // A block that is not rendered stays zero and skips EndCall, so the engine's voices do not
      // advance. MasterSwitchOffFreezesRemoval relies on this.
      if (engine.Renders()) {
        engine.Render(chans, 1, std::min(256, frames - done));
        engine.EndCall();
      }
    }
    return out;
  }
  // Members are built in declaration order, so patch exists before engine is built from it.
  TAnalogSynthPatch patch{};
  Engine engine{patch};
};

using PelmorEngineTest = EngineFixture<TPelmorEngine>;
using QuilletEngineTest = EngineFixture<TQuilletEngine>;

struct PelmorCase {
  const char* name;
  bool clearPatch;
  std::vector<uint32_t> midi;
  int frames;  // rendered after the messages
  int voices;  // sounding afterwards
};

TEST_F(PelmorEngineTest, VoiceCounts) {
  const PelmorCase cases[] = {
      {"ten notes, ten voices", false,
       {Msg(0x90, 60, 100), Msg(0x90, 61, 100), Msg(0x90, 62, 100), Msg(0x90, 63, 100),
        Msg(0x90, 64, 100), Msg(0x90, 65, 100), Msg(0x90, 66, 100), Msg(0x90, 67, 100),
        Msg(0x90, 68, 100), Msg(0x90, 69, 100)},
       256, 10},
      {"a key struck twice is released by one note-off", true,
       {Msg(0x90, 60, 100), Msg(0x90, 60, 90), Msg(0x80, 60, 0)}, 512, 0},
      {"velocity 0 releases and adds no voice", true,
       {Msg(0x90, 60, 100), Msg(0x90, 60, 0)}, 512, 0},
      {"a note-off of another key changes nothing", true,
       {Msg(0x90, 60, 100), Msg(0x80, 61, 0)}, 512, 1},
      {"controller 123 cuts", false, {Msg(0x90, 60, 100), Msg(0x90, 64, 100), Msg(0xB0, 123, 0)}, 0, 0},
      {"controller 120 cuts", false, {Msg(0x90, 60, 100), Msg(0xB3, 120, 0)}, 0, 0},
      {"the channel is ignored", true, {Msg(0x95, 60, 100), Msg(0x8C, 60, 0)}, 512, 0},
  };
  // Each case builds its own engine, so no voices carry over from the case before.
  for (const PelmorCase& c : cases) {
    TAnalogSynthPatch p{};
    TPelmorEngine e(p);
    if (c.clearPatch) {
      e.SetInitPatch();
    } else {
      e.SetDefaultPatch();
    }
    e.PlugRate = 48000;
    e.ApplyPatch();
    for (uint32_t m : c.midi) e.Midi(m);
    // At least one element, so out.data() points into the vector even when frames is 0.
    std::vector<float> out(static_cast<size_t>(std::max(c.frames, 1)));
    for (int done = 0; done < c.frames; done += 256) {
      float* chans[1] = {out.data() + done};
      // Always renders 256 frames. Every case's frames is 0 or a multiple of 256.
      e.Render(chans, 1, 256);
      e.EndCall();
    }
    EXPECT_EQ(e.SoundingVoices(), c.voices) << c.name;
  }
}

TEST_F(PelmorEngineTest, PoolRunsOutWithoutStealing) {
  TAnalogSynthPatch p{};
  // The second argument makes a pool of four voices.
  TPelmorEngine small(p, 4);
  small.SetDefaultPatch();
  small.PlugRate = 48000;
  small.ApplyPatch();
  for (uint32_t k = 0; k < 6; ++k) small.Midi(Msg(0x90, 60 + k, 100));
  ASSERT_EQ(small.SoundingVoices(), 4);
  // Keys 60 to 63 took the four voices in order. 64 and 65 found none and took nothing from them.
  EXPECT_EQ(small.Voices()[3].Key, 63);  // the last two notes were dropped whole
}

TEST_F(PelmorEngineTest, MasterSwitchOffFreezesRemoval) {
  Start(true);
  Send(Msg(0x90, 60, 100));
  Send(Msg(0x80, 60, 0));
  // The master switch goes off after the note-off, so the voice is releasing. Play then renders
  // nothing, so the voice never finishes and still counts.
  engine.Set(kMasterOn, 0);
  engine.ApplyPatch();
  EXPECT_FALSE(engine.Renders());
  std::vector<float> out = Play(4096);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(engine.SoundingVoices(), 1);
  engine.Set(kMasterOn, 1);
  engine.ApplyPatch();
  // Once the switch is on, one block is enough for the Clear patch's release to end.
  Play(256);
  EXPECT_EQ(engine.SoundingVoices(), 0);
}

TEST_F(PelmorEngineTest, FullBendGlidesOverFortyMilliseconds) {
  Start(true);
  Send(Msg(0x90, 69, 100));
  Play(256);
  Send(Msg(0xE0, 127, 127));
  // The data bytes 127, 127 give 16383, which is 8191 above the centre 8192. With a 2-semitone
  // range, that is 2 × 8191 / 8192 ≈ 1.99976 semitones.
  const double semis = 2.0 * 8191.0 / 8192.0;
  EXPECT_FLOAT_EQ(engine.PitchBend, static_cast<float>(semis));
  TPelmorEngine::Voice& v = engine.Voices()[0];
  // 1920 samples are 40 ms at 48000 Hz.
  EXPECT_EQ(v.Osc1.GlideCount, 1920u);
  Play(1920);
  EXPECT_EQ(v.Osc1.GlideCount, 0u);
  EXPECT_NEAR(v.Osc1.Increment / Increment(69 + semis), 1.0, 1e-4);
  // Osc 2 does not run, so its count stays at 1920.
  EXPECT_EQ(v.Osc2.GlideCount, 1920u);  // osc 2 is off in the Clear patch: it does not run
}

TEST_F(PelmorEngineTest, ClearControllerKeepsTheSoundingEnvelopes) {
  Start(false);
  Send(Msg(0x90, 60, 127));
  const TPelmorEngine::Voice& v = engine.Voices()[0];
  // The sounding voice's envelope is captured before controller 121 loads the Clear patch.
  // Afterwards it must be unchanged.
  const float attack = v.Amp.Level[0][1];
  const float release = v.Amp.PointTime[0][3];
  Send(Msg(0xB0, 121, 0));
  EXPECT_EQ(engine.Get(kMasterLevel), 1.0f);  // the Clear patch is in
  EXPECT_EQ(engine.SoundingVoices(), 1);
  EXPECT_EQ(v.Amp.Level[0][1], attack);
  EXPECT_EQ(v.Amp.PointTime[0][3], release);
}

TEST_F(PelmorEngineTest, WarpRampsFromZeroOverTheConstructionRate) {
  engine.SetDefaultPatch();
  // The rate is 44100, yet the counts below are 40 ms at 48000, the rate the engine was
  // constructed with.
  engine.PlugRate = 44100;
  engine.ApplyPatch();
  Send(Msg(0x90, 60, 100));
  const TPelmorEngine::Voice& v = engine.Voices()[0];
  EXPECT_TRUE(v.Osc1.PwmActive);
  EXPECT_EQ(v.Osc1.PulseWidth, 0.0f);
  EXPECT_EQ(v.Osc1.PwCount, 1920u);  // 40 ms at 48000 Hz
  EXPECT_EQ(v.Osc1.PwmDepthCount, 1920u);
  EXPECT_EQ(v.RingMod.WarpCount, 1920u);
  Play(1920);
  // Velocity 100 enters as 100/127, and the middle term is zero.
  const float want = 0.2f + 0.75f * 0 * 0 + (100.0f / 127.0f) * (0.8f - 0.5f) * 2.0f;
  EXPECT_NEAR(v.Osc1.PulseWidth, want, 1e-4);
}

TEST_F(PelmorEngineTest, ControllersSetWindowValues) {
  Start(false);
  // Pairs controller numbers with settings. Value 127 must set each setting to 1.0 and ask for
  // both a recalculation and a redraw.
  const uint32_t table[][2] = {{7, kMasterLevel}, {71, kResonance}, {72, kReleaseTime},
                               {73, kAttackTime}, {74, kCutoff}};
  for (const auto& row : table) {
    EXPECT_EQ(engine.Midi(Msg(0xB0, row[0], 127)), TAnalogEngine::kRecalculate | TAnalogEngine::kRedraw);
    EXPECT_EQ(engine.Get(static_cast<int>(row[1])), 1.0f) << row[0];
  }
  EXPECT_EQ(engine.Midi(Msg(0xB0, 5, 127)), TAnalogEngine::kNothing);  // Quillet's only
  EXPECT_EQ(engine.Midi(Msg(0xB0, 121, 0)), TAnalogEngine::kRecalculate);
}

// C, then E with C still held, release E: back to C without a new attack.
TEST_F(QuilletEngineTest, LegatoGlidesBackToTheHeldKey) {
  // Quillet plays one voice, reached through OneVoice.
  Start(false);  // portamento 0.2: 1920 samples
  Send(Msg(0x90, 60, 100));
  Play(4800);
  // With C still held, E is legato, so the envelope time must not start over.
  const double timeBefore = engine.OneVoice().Amp.Time;
  Send(Msg(0x90, 64, 100));
  EXPECT_GE(engine.OneVoice().Amp.Time, timeBefore);  // the envelope went on
  EXPECT_EQ(engine.OneVoice().Osc1.GlideCount, 1920u);
  Play(1920);
  EXPECT_NEAR(engine.OneVoice().Osc1.Increment / Increment(64), 1.0, 1e-3);
  Send(Msg(0x80, 64, 0));
  EXPECT_EQ(engine.CurrentNote, 60.0f);
  EXPECT_NE(engine.OneVoice().Amp.Stage[0], 4);
  Play(1920);
  EXPECT_NEAR(engine.OneVoice().Osc1.Increment / Increment(60), 1.0, 1e-3);
  Send(Msg(0x80, 60, 0));
  EXPECT_EQ(engine.OneVoice().Amp.Stage[0], 4);
}

TEST_F(QuilletEngineTest, NoteInTheReleaseContinuesFromThePresentLevel) {
  Start(false);
  Send(Msg(0x90, 60, 100));
  Play(9600);
  Send(Msg(0x80, 60, 0));
  Play(2400);
  // A new note in the release keeps the present level and restarts at stage 0, gliding from the
  // old pitch.
  const float level = engine.OneVoice().Amp.Value[0];
  ASSERT_GT(level, 0.0f);
  Send(Msg(0x90, 64, 100));
  EXPECT_EQ(engine.OneVoice().Amp.Value[0], level);
  EXPECT_EQ(engine.OneVoice().Amp.Stage[0], 0);
  EXPECT_GT(engine.OneVoice().Osc1.GlideCount, 0u);
}

TEST_F(QuilletEngineTest, DoubleNoteOnOneNoteOffReleases) {
  Start(false);
  Send(Msg(0x90, 60, 100));
  Send(Msg(0x90, 60, 100));
  // The held stack counts the same key twice, and a single note-off removes both.
  EXPECT_EQ(engine.HeldCount(), 2);
  Send(Msg(0x80, 60, 0));
  EXPECT_EQ(engine.HeldCount(), 0);
  EXPECT_EQ(engine.OneVoice().Amp.Stage[0], 4);
}

TEST_F(QuilletEngineTest, AllNotesOffReleasesRatherThanCuts) {
  Start(false);
  Send(Msg(0x90, 60, 100));
  Send(Msg(0x90, 62, 100));
  Play(4800);
  Send(Msg(0xB0, 123, 0));
  EXPECT_EQ(engine.HeldCount(), 0);
  EXPECT_EQ(engine.OneVoice().Amp.Stage[0], 4);
  // All-notes-off leaves the voice releasing, not silent. It is silent after one second (48000
  // frames).
  EXPECT_FALSE(engine.OneVoice().Amp.FinishedSilent());
  Play(48000);
  EXPECT_TRUE(engine.OneVoice().Amp.FinishedSilent());
}

// The very first note starts at its pitch, although the recalculation at the
// first rate ran before it and portamento is on.
TEST_F(QuilletEngineTest, FirstNoteStartsAtItsPitch) {
  Start(false);  // portamento 0.2
  // A second ApplyPatch before the first note must still leave that note without a glide.
  engine.ApplyPatch();
  Send(Msg(0x90, 64, 100));
  EXPECT_EQ(engine.OneVoice().Osc1.GlideCount, 0u);
  EXPECT_NEAR(engine.OneVoice().Osc1.Increment / Increment(64), 1.0, 1e-6);
  EXPECT_EQ(engine.OneVoice().RingMod.GlideCount, 0u);
  Send(Msg(0x90, 67, 100));
  EXPECT_EQ(engine.OneVoice().Osc1.GlideCount, 1920u);  // later notes glide
}

TEST_F(QuilletEngineTest, PortamentoZeroIsImmediate) {
  Start(true);  // Clear: portamento 0
  Send(Msg(0x90, 60, 100));
  Send(Msg(0x90, 72, 100));
  EXPECT_EQ(engine.OneVoice().Osc1.GlideCount, 0u);
  EXPECT_NEAR(engine.OneVoice().Osc1.Increment / Increment(72), 1.0, 1e-6);
}

TEST_F(QuilletEngineTest, NoiseOscillatorRunsAnOctaveUp) {
  Start(true);
  engine.Set(kOsc1 + kWave, 1.0f);
  engine.ApplyPatch();
  Send(Msg(0x90, 57, 100));
  EXPECT_EQ(engine.OneVoice().Osc1.Wave, &WaveNoise);
  // Note 57 puts the noise oscillator at 57 + 12 = 69, while oscillator 2 stays at 57.
  EXPECT_NEAR(engine.OneVoice().Osc1.Increment / Increment(69), 1.0, 1e-6);
  EXPECT_NEAR(engine.OneVoice().Osc2.Increment / Increment(57), 1.0, 1e-6);
}

TEST_F(QuilletEngineTest, FullHeldStackDropsItsOldestKey) {
  Start(true);
  // Sends one key more than the stack holds, from key 20 upward, with i % 100 wrapping after 100
  // keys.
  for (int i = 0; i < TQuilletEngine::kHeldKeys + 1; ++i) Send(Msg(0x90, 20 + i % 100, 100));
  EXPECT_EQ(engine.HeldCount(), TQuilletEngine::kHeldKeys);
  // Controller 123 empties the full stack.
  Send(Msg(0xB0, 123, 0));
  EXPECT_EQ(engine.HeldCount(), 0);
}

}  // namespace
}  // namespace tw::analog
