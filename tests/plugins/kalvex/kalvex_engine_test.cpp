// Kalvex's engine on a block of its own: notes, voices and controllers, the
// Mix Mode outputs, the recalculation, the envelope converters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_test_support.h"

namespace tw::layer {
namespace {

using test::Channels;
using test::KalvexRig;
using test::Peak;
using test::Released;

// Returns the first layer of the voice at that index in the rig's engine.
TVoiceLayer& Layer0(KalvexRig& r, int voice) { return r.Engine.Voice(voice).Layers[0]; }

// patch may be null. When it is set, the loop applies it to a fresh rig and recalculates before
// play runs.
struct VoiceCase {
  const char* name;
  std::function<void(TLayerSynthPatch&)> patch;  // before the first recalculation
  std::function<void(KalvexRig&)> play;
};

// The voice cases of the engine, one scenario a row.
TEST(KalvexVoices, Cases) {
  const VoiceCase cases[] = {
      {"poly: three note-ons of a key make three voices, one note-off releases them",
       nullptr,
       [](KalvexRig& r) {
         // Three note-ons of one key make three separate voices instead of retriggering one.
         for (int i = 0; i < 3; ++i) r.Midi(0x90, 60, 100);
         ASSERT_EQ(r.Engine.VoiceCount(), 3);
         r.Render(256);
         r.Midi(0x80, 60, 0);
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(Released(Layer0(r, i))) << i;
       }},
      {"mono: a second key retunes the voice with portamento; only its own note-off releases",
       [](TLayerSynthPatch& p) {
         p.Poly = 0;
         p.Layers[0].Osc1.PrtmntTime = 64;
       },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         r.Render(256);
         r.Midi(0x90, 64, 100);
         ASSERT_EQ(r.Engine.VoiceCount(), 1);
         EXPECT_EQ(r.Engine.Voice(0).Note, 64);
         EXPECT_GT(Layer0(r, 0).Osc1.GlideLeft, 0);
         EXPECT_GT(Layer0(r, 0).Osc1.GlideStep, 0);
         // Count equals the 256 samples rendered since note-on, so the second key did not restart
         // the envelope.
         EXPECT_EQ(Layer0(r, 0).Osc1.LevelEnv.Count, 256);  // no new attack
         r.Midi(0x80, 60, 0);
         // Key 60 no longer sounds after the retune, so its note-off leaves the voice playing.
         EXPECT_FALSE(Released(Layer0(r, 0)));
         r.Midi(0x80, 64, 0);
         EXPECT_TRUE(Released(Layer0(r, 0)));
       }},
      {"poly with portamento: a new voice glides from the last block's note to its key",
       [](TLayerSynthPatch& p) { p.Layers[0].Osc1.PrtmntTime = 64; },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         EXPECT_EQ(Layer0(r, 0).Osc1.Pitch, PitchWord(60));  // the first note starts on its pitch
         EXPECT_EQ(Layer0(r, 0).Osc1.GlideStep, 0);
         r.Render(256);
         r.Midi(0x90, 67, 100);
         ASSERT_EQ(r.Engine.VoiceCount(), 2);
         const TSynth2Osc& osc = Layer0(r, 1).Osc1;
         EXPECT_EQ(osc.Pitch, PitchWord(60));
         // (64 / 128)^2 = 0.25 s, and 0.25 * 48000 = 12000 samples.
         EXPECT_EQ(osc.GlideLeft, 12000);  // (64 / 128)^2 s at 48 kHz
         // The step is the pitch-word distance from 60 to 67, divided as integers over 12000
         // samples.
         EXPECT_EQ(osc.GlideStep, (PitchWord(67) - PitchWord(60)) / 12000);
         EXPECT_EQ(r.Engine.Voice(1).Key, 67);
       }},
      {"a note-on of velocity 0 releases like a note-off",
       nullptr,
       [](KalvexRig& r) {
         r.Midi(0x90, 72, 100);
         r.Midi(0x90, 72, 0);
         EXPECT_TRUE(Released(Layer0(r, 0)));
       }},
      {"controller 121 returns every setting to its default; 120 silences at once",
       [](TLayerSynthPatch& p) {
         // These settings differ from the defaults so that controller 121 has something to reset.
         p.Layers[2].On = 128;
         p.Layers[1].Osc2.Wave = 77;
         p.MasterLevel = 100;
         p.MixMode = 4;
       },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         r.Midi(0xB0, 1, 100);
         r.Midi(0xB0, 121, 0);
         // A fresh rig's patch is the default reference, and it is compared byte for byte through
         // WriteLayerPatch.
         KalvexRig fresh;
         uint8_t want[kLayerPatchSize], got[kLayerPatchSize];
         WriteLayerPatch(fresh.Patch, want);
         WriteLayerPatch(r.Patch, got);
         EXPECT_EQ(std::memcmp(want, got, kLayerPatchSize), 0);
         EXPECT_EQ(r.Engine.ModWheel(), 0.0f);
         EXPECT_EQ(r.Engine.ActiveMixMode(), 1);
         // Controller 121 leaves the sounding voice in place. Only controller 120 below removes
         // it.
         EXPECT_EQ(r.Engine.VoiceCount(), 1);  // voices go on
         r.Midi(0xB0, 120, 0);
         EXPECT_EQ(r.Engine.VoiceCount(), 0);
         for (const auto& c : r.Render(256)) EXPECT_EQ(Peak(c), 0.0f);
       }},
      {"5.1 with two channels renders left and right; with eight, 6 and 7 get nothing",
       [](TLayerSynthPatch& p) { p.MixMode = 4; },
       [](KalvexRig& r) {
         r.Midi(0x90, 69, 127);
         const Channels two = r.Render(4800, 2);
         EXPECT_GT(Peak(two[0]), 0.001f);
         EXPECT_GT(Peak(two[1]), 0.001f);
         const Channels eight = r.Render(4800, 8);
         EXPECT_GT(Peak(eight[0]), 0.001f);
         // Channels 6 and 7 stay at exactly zero.
         EXPECT_EQ(Peak(eight[6]), 0.0f);
         EXPECT_EQ(Peak(eight[7]), 0.0f);
       }},
      {"master level 0 freezes every voice; raising it resumes them where they were",
       nullptr,
       [](KalvexRig& r) {
         r.Midi(0x90, 69, 100);
         r.Render(1000);
         const int64_t count = Layer0(r, 0).Osc1.LevelEnv.Count;
         // Controller 7 at 0 sets the patch's On to 0.
         r.Midi(0xB0, 7, 0);
         EXPECT_EQ(r.Patch.On, 0);
         for (const auto& c : r.Render(48000)) EXPECT_EQ(Peak(c), 0.0f);
         r.Midi(0x80, 69, 0);
         r.Render(48000);  // the release does not run either
         EXPECT_EQ(r.Engine.VoiceCount(), 1);
         EXPECT_EQ(Layer0(r, 0).Osc1.LevelEnv.Count, count);
         r.Midi(0xB0, 7, 64);
         EXPECT_GT(Peak(r.Render(256)[0]), 0.0f);
         // After resuming, the envelope has advanced by exactly the 256 rendered samples.
         EXPECT_EQ(Layer0(r, 0).Osc1.LevelEnv.Count, count + 256);
       }},
      {"with its filter off a layer ends with its oscillators",
       [](TLayerSynthPatch& p) { p.Layers[0].Filter.CutoffADSR.T[3] = 128; },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         r.Render(4800);
         r.Midi(0x80, 60, 0);
         // 4800 samples at 48 kHz is 0.1 s, more than the 0.035 s release.
         r.Render(4800);  // the level's release: 0.035 s
         EXPECT_EQ(r.Engine.VoiceCount(), 0);
       }},
      {"with its filter on a layer also waits for the cutoff envelope's release",
       [](TLayerSynthPatch& p) {
         p.Layers[0].Filter.On = 128;
         p.Layers[0].Filter.CutoffADSR.T[3] = 128;  // 1 s
       },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         r.Render(4800);
         r.Midi(0x80, 60, 0);
         r.Render(4800);
         ASSERT_EQ(r.Engine.VoiceCount(), 1);
         // The oscillator is done, but the voice stays for the cutoff release of 1 s, which is
         // 48000 samples.
         EXPECT_TRUE(Layer0(r, 0).Osc1.Finished());
         r.Render(48000);
         EXPECT_EQ(r.Engine.VoiceCount(), 0);
       }},
      {"a voice of no layer goes after one block",
       [](TLayerSynthPatch& p) { p.Layers[0].On = 0; },
       [](KalvexRig& r) {
         r.Midi(0x90, 60, 100);
         EXPECT_EQ(r.Engine.VoiceCount(), 1);
         r.Render(16);
         EXPECT_EQ(r.Engine.VoiceCount(), 0);
       }},
      {"the pool's voices in use: a further note is dropped whole",
       nullptr,
       [](KalvexRig& r) {
         // Keys 30 to 93 fill the pool of 64 voices. Voice 63 still holding 93 shows key 100 took
         // no voice.
         for (uint32_t k = 0; k < 64; ++k) r.Midi(0x90, 30 + k, 100);
         ASSERT_EQ(r.Engine.VoiceCount(), 64);
         r.Midi(0x90, 100, 100);
         EXPECT_EQ(r.Engine.VoiceCount(), 64);
         EXPECT_EQ(r.Engine.Voice(63).Note, 93);  // no voice was retuned to it
         r.Midi(0x80, 100, 0);
         for (int i = 0; i < 64; ++i) EXPECT_FALSE(Released(Layer0(r, i)));
       }},
  };
  // Each case gets a new rig, so no state carries over from the case before.
  for (const VoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    KalvexRig r;
    if (c.patch) {
      c.patch(r.Patch);
      r.Recalculate();
    }
    c.play(r);
  }
}

// Every output of a Mix Mode gets the layer when the pan envelopes feed them
// all: the host channels that get it are the first min(outputs, channels);
// channels past the eighth get nothing.
TEST(KalvexMixMode, OutputsByModeAndChannels) {
  for (int32_t mode = 0; mode < kMixModes; ++mode) {
    for (int channels : {2, 6, 8, 10}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(channels) + " channels");
      KalvexRig r;
      TPanParams& pan = r.Patch.Layers[0].Pan;
      // Level 64 at every point of all five pan envelopes.
      for (TEnvParams* e : {&pan.LR, &pan.FR, &pan.C, &pan.SC, &pan.SW}) std::fill_n(e->L, 4, uint8_t{64});
      r.Patch.MixMode = mode;
      r.Recalculate();
      r.Midi(0x90, 69, 100);
      const Channels out = r.Render(9600, channels);
      // For example, an outputs count of 6 on 10 channels gives fed = 6, so channels 6 to 9 must
      // be silent.
      const int fed = std::min(kMixOutputs[mode], channels);
      for (int k = 0; k < channels; ++k) {
        if (k < fed) {
          EXPECT_GT(Peak(out[static_cast<size_t>(k)]), 1e-4f) << k;
        } else {
          EXPECT_EQ(Peak(out[static_cast<size_t>(k)]), 0.0f) << k;
        }
      }
    }
  }
}

// The default pan: Stereo halves the layer into left and right alike.
TEST(KalvexMixMode, StereoDefaultIsCentred) {
  KalvexRig r;
  r.Midi(0x90, 69, 100);
  const Channels out = r.Render(4800, 2);
  // Exact equality of the two sample vectors.
  EXPECT_EQ(out[0], out[1]);
  EXPECT_GT(Peak(out[0]), 0.005f);
}

// A recalculation reaches the sounding voices only through their pitch and
// LFO depths; a wave table is filled again only when its bytes changed.
TEST(KalvexRecalculation, VoicesAndTables) {
  KalvexRig r;
  r.Midi(0x90, 60, 100);
  // The reference stays bound, so refills made by later recalculations show through it. Index 256
  // of the default wave holds 32767.
  const TOscWave& table = r.Engine.WaveTable(0, kUnitOsc1);
  const int16_t quarter = table.Table[256];
  EXPECT_EQ(quarter, 32767);
  r.Patch.Layers[0].Osc1.Transpose = 128;  // +12 semitones
  r.Patch.Layers[0].Osc1.Level = 128;
  r.Recalculate();
  // Pitch reaches the sounding voice, but its level does not.
  EXPECT_EQ(Layer0(r, 0).Osc1.Pitch, PitchWord(72));
  EXPECT_EQ(Layer0(r, 0).Osc1.Level, 0.5f);  // fixed at note-on
  r.Patch.Layers[0].Osc1.Wave = 26;          // saw up
  r.Recalculate();
  EXPECT_EQ(table.Table[0], -32767);
  // The noise table stays as it was while its bytes stay.
  r.Patch.Layers[0].Osc2.Wave = 128;
  r.Recalculate();
  int16_t noise[TOscWave::kSize];
  std::copy(std::begin(r.Engine.WaveTable(0, kUnitOsc2).Table), std::end(r.Engine.WaveTable(0, kUnitOsc2).Table),
            noise);
  r.Recalculate();
  EXPECT_TRUE(std::equal(std::begin(noise), std::end(noise), std::begin(r.Engine.WaveTable(0, kUnitOsc2).Table)));
  r.Patch.Layers[0].Osc2.PWM = 80;
  r.Recalculate();
  EXPECT_FALSE(std::equal(std::begin(noise), std::end(noise), std::begin(r.Engine.WaveTable(0, kUnitOsc2).Table)));
  // The offsets: Round((b/128 - 0.5) * 24) semitones plus the detune.
  r.Patch.Layers[0].Osc2.Transpose = 0;
  r.Patch.Layers[0].Osc2.Detune = 96;
  r.Recalculate();
  // Transpose 0 gives -12, and detune 96 adds 0.25.
  EXPECT_EQ(r.Engine.OscOffset(kUnitOsc2, 0), -12.0f + 0.25f);
  // Bend over the range of the block: 21 is Round(21/128 * 12) = 2 semitones.
  r.Midi(0xE0, 0, 0);
  EXPECT_EQ(r.Engine.BendSemitones(), -2.0f);
  EXPECT_EQ(Layer0(r, 0).Osc1.Pitch, PitchWord(70));
}

// The wheel starts a pitch LFO at its phase byte; controller 2 the filter's.
TEST(KalvexRecalculation, ControllersDriveTheLfos) {
  KalvexRig r;
  TSynthLayerParams& l = r.Patch.Layers[0];
  l.Osc1.PitchLFO.Depth2 = 64;
  // Phase 32 gives 0.25 and 64 gives 0.5.
  l.Osc1.PitchLFO.Phase = 32;
  l.Filter.CutoffLFO.Depth2 = 128;
  l.Filter.CutoffLFO.Phase = 64;
  r.Recalculate();
  r.Midi(0x90, 60, 100);
  const TSynth2Osc& osc = Layer0(r, 0).Osc1;
  const TSynth2Filter& filter = Layer0(r, 0).Filter;
  EXPECT_FALSE(osc.LfoOn);
  EXPECT_TRUE(filter.CutoffLfoOn);  // the breath controller starts at 1
  EXPECT_EQ(filter.CutoffLfo.Phase, 0.5f);
  EXPECT_EQ(filter.CutoffLfoDepth, 1.0f);
  r.Midi(0xB0, 1, 127);
  EXPECT_TRUE(osc.LfoOn);
  EXPECT_EQ(osc.Lfo.Phase, 0.25f);
  // Depth2 64 gives (64/128)^2 = 0.25 octaves, scaled by 2^24.
  EXPECT_EQ(osc.LfoDepth, static_cast<uint32_t>(0.25 * 16777216));  // 0.5^2 octaves
  r.Midi(0xB0, 2, 0);
  EXPECT_FALSE(filter.CutoffLfoOn);
}

// ---- envelope converters -------------------------------------------------------------

TEST(KalvexEnvelopes, Converters) {
  const float rate = 48000;
  TEnvParams rec = DefaultEnvelope(EnvForm::Level);
  TADSRSettings s;
  EnvLevelsSquared(rec, 100.0f / 127, rate, s);
  // t = 0.1875, and t * t * 48000 = 1687.5, which nearbyint takes to the even 1688.
  const float t = 24.0f / 128;
  EXPECT_EQ(s.Times[1], static_cast<int32_t>(std::nearbyint(t * t * rate)));
  // (0.03515625 + 31 * 0.00123596) * 48000 is about 3526.6, giving 3527.
  EXPECT_EQ(s.Times[2], static_cast<int32_t>(std::nearbyint((t * t + 31 * std::pow(t, 4.0f)) * rate)));
  EXPECT_EQ(s.Times[4], s.Times[1]);
  EXPECT_EQ(s.Levels[1], 0.25f);
  EXPECT_EQ(s.Levels[4], 0.0f);
  EXPECT_EQ(s.Curves[2], 1);
  EXPECT_EQ(s.Curves[4], 0);
  // A time sensitivity: louder notes, shorter attacks.
  rec.TimeSens[0] = 0;
  EnvLevelsSquared(rec, 1.0f, rate, s);
  // 0.0001 * 48000 = 4.8, which rounds to 5.
  EXPECT_EQ(s.Times[1], static_cast<int32_t>(std::nearbyint(0.01 * 0.01 * rate)));  // raised to 0.01 s
  // Bipolar: 64 is 0, 0 is -1, 128 is +1.
  TEnvParams bi = DefaultEnvelope(EnvForm::Bipolar);
  bi.L[0] = 0;
  bi.L[1] = 128;
  EnvLevelsBipolar(bi, 0.5f, rate, s);
  EXPECT_EQ(s.Levels[1], -1.0f);
  EXPECT_EQ(s.Levels[2], 1.0f);
  EXPECT_EQ(s.Levels[3], 0.0f);
  EXPECT_TRUE(EnvIsActive(bi));
  EXPECT_FALSE(EnvIsActive(DefaultEnvelope(EnvForm::Bipolar)));
  EXPECT_FALSE(EnvLevels01(DefaultEnvelope(EnvForm::LR), 0.5f, 0.5f, rate, s));
  EXPECT_TRUE(EnvLevels01(DefaultEnvelope(EnvForm::FR), 0.5f, 0.5f, rate, s));
  // Inverting turns the 1 at Levels[1] into 0.
  InvertEnvLevels(s);
  EXPECT_EQ(s.Levels[1], 0.0f);
  EXPECT_EQ(LfoShapeFor(77), ShapeTriangle);
  EXPECT_EQ(LfoShapeFor(128), LfoNoise);
}

}  // namespace
}  // namespace tw::layer
