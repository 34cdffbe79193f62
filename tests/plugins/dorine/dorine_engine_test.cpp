// Dorine's engine on a block of its own: the layers' key and velocity zones,
// voices, the controllers and master values, the string voice's settings
// from the block, and the block's defaults, image and check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/synthground/relaxed.h"
#include "tests/plugins/kalvex/kalvex_test_support.h"

namespace tw::layer::dorine_engine_test {
namespace {

using DorineRig = test::LayerRig<DorineEngine>;
using test::Peak;

// Reaches a layer of a live voice through the engine by index; the tests use voice 0 for the first
// note and voice 1 for the second.
TStringVoiceLayer& LayerOf(DorineRig& r, int voice, int layer = 0) { return r.Engine.Voice(voice).Layers[layer]; }

// Serialises the patch into a fresh kStringPatchSize-byte vector, so two patches compare byte for
// byte with EXPECT_EQ, reserved bytes and unread pattern bytes included.
std::vector<uint8_t> BytesOf(const TStringSynthPatch& p) {
  std::vector<uint8_t> b(kStringPatchSize);
  WriteStringPatch(p, b.data());
  return b;
}

// Which layers of a note's voice sound, by zone, one case a row.
TEST(DorineZones, LayersTakePartByKeyAndVelocity) {
  // When patch is set, it edits the default patch before the rig recalculates; layer0 and layer1
  // are the On flags expected on the note's one voice.
  const struct {
    const char* name;
    std::function<void(TStringSynthPatch&)> patch;
    uint32_t key, velocity;
    bool layer0, layer1;
  } cases[] = {
      {"the default zone: key 0 never sounds", nullptr, 0, 100, false, false},
      {"key 1 does", nullptr, 1, 100, true, false},
      {"key 127 does", nullptr, 127, 100, true, false},
      {"velocity 1 does", nullptr, 60, 1, true, false},
      {"Key Lo and Key Hi both at key 60's byte: no key",
       [](TStringSynthPatch& p) { p.Layers[0].KeyLo = p.Layers[0].KeyHi = 60; }, 60, 100, false, false},
      {"Key Lo 59, Key Hi 60: key 60", [](TStringSynthPatch& p) { p.Layers[0].KeyLo = 59; p.Layers[0].KeyHi = 60; },
       60, 100, true, false},
      {"Key Lo 59, Key Hi 60: not key 59", [](TStringSynthPatch& p) { p.Layers[0].KeyLo = 59; p.Layers[0].KeyHi = 60; },
       59, 100, false, false},
      {"Key Lo 59, Key Hi 60: not key 61", [](TStringSynthPatch& p) { p.Layers[0].KeyLo = 59; p.Layers[0].KeyHi = 60; },
       61, 100, false, false},
      {"Vel.Lo 100: not velocity 100", [](TStringSynthPatch& p) { p.Layers[0].VelLo = 100; }, 60, 100, false, false},
      {"Vel.Lo 100: velocity 101", [](TStringSynthPatch& p) { p.Layers[0].VelLo = 100; }, 60, 101, true, false},
      {"Vel.Hi 100: velocity 100", [](TStringSynthPatch& p) { p.Layers[0].VelHi = 100; }, 60, 100, true, false},
      {"Vel.Hi 100: not velocity 101", [](TStringSynthPatch& p) { p.Layers[0].VelHi = 100; }, 60, 101, false, false},
      {"a layer that is off: no zone", [](TStringSynthPatch& p) { p.Layers[0].On = 0; }, 60, 100, false, false},
      {"a split: below 60 layer 0",
       [](TStringSynthPatch& p) {
         // The rows above show Key Lo is exclusive and Key Hi inclusive (Lo 59, Hi 60 takes only
         // key 60), so Hi 59 on layer 0 and Lo 59 on layer 1 split the keyboard with no overlap;
         // On 128 switches layer 1 on.
         p.Layers[0].KeyHi = 59;
         p.Layers[1].On = 128;
         p.Layers[1].KeyLo = 59;
       },
       59, 100, true, false},
      {"a split: from 60 layer 1",
       [](TStringSynthPatch& p) {
         p.Layers[0].KeyHi = 59;
         p.Layers[1].On = 128;
         p.Layers[1].KeyLo = 59;
       },
       60, 100, false, true},
  };
  // A fresh rig for each row, so no voice or patch edit carries over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DorineRig r;
    // Recalculate only after an edit; rows without one test the patch exactly as the rig builds
    // it.
    if (c.patch) {
      c.patch(r.Patch);
      r.Recalculate();
    }
    // 0x90 is a MIDI note-on on the first channel.
    r.Midi(0x90, c.key, c.velocity);
    ASSERT_EQ(r.Engine.VoiceCount(), 1);  // a voice of no layer is still made
    EXPECT_EQ(LayerOf(r, 0, 0).On, c.layer0);
    EXPECT_EQ(LayerOf(r, 0, 1).On, c.layer1);
    // Only the left channel of the 256 rendered samples is measured.
    const float peak = Peak(r.Render(256)[0]);
    if (c.layer0 || c.layer1) {
      EXPECT_GT(peak, 1e-4f);  // velocity 1 excites the string at 1/127
      EXPECT_EQ(r.Engine.VoiceCount(), 1);
    } else {
      EXPECT_EQ(peak, 0.0f);
      EXPECT_EQ(r.Engine.VoiceCount(), 0);  // gone after one block
    }
  }
}

// patch edits the defaults before the rig's one recalculation; play drives the rig and holds every
// expectation of the case, and an ASSERT failing inside it returns from the lambda only.
struct VoiceCase {
  const char* name;
  std::function<void(TStringSynthPatch&)> patch;  // before the first recalculation
  std::function<void(DorineRig&)> play;
};

TEST(DorineVoices, Cases) {
  const VoiceCase cases[] = {
      {"always polyphonic: two note-ons of a key make two voices, one note-off releases both",
       nullptr,
       [](DorineRig& r) {
         r.Midi(0x90, 60, 100);
         r.Midi(0x90, 60, 90);
         ASSERT_EQ(r.Engine.VoiceCount(), 2);
         r.Render(256);
         r.Midi(0x80, 60, 0);
         // Both voices share key 60, so the single note-off must reach each of them: the
         // oscillator is flagged released and the filter's cutoff envelope gets a release end.
         for (int i = 0; i < 2; ++i) {
           EXPECT_TRUE(LayerOf(r, i).Osc.Released) << i;
           EXPECT_NE(LayerOf(r, i).Filter.CutoffEnv.ReleaseEnd, 0) << i;
           EXPECT_EQ(LayerOf(r, i).Osc.PitchEnv.ReleaseEnd, 0) << i;  // the pitch envelope is not released
         }
       }},
      {"a note-on of velocity 0 releases like a note-off; the voice ends with its level envelope",
       nullptr,
       [](DorineRig& r) {
         r.Midi(0x90, 72, 100);
         r.Render(4800);
         // Velocity 0 on status 0x90 takes the note-off path.
         r.Midi(0x90, 72, 0);
         EXPECT_TRUE(LayerOf(r, 0).Osc.Released);
         r.Render(4800);  // the default release: (24/128)^2 s
         // 4800 samples are 0.1 s at 48 kHz, past the 0.1875^2 = 0.035 s release, so the voice is
         // gone.
         EXPECT_EQ(r.Engine.VoiceCount(), 0);
       }},
      {"the voice gets its strings from the block",
       [](TStringSynthPatch& p) {
         TStringLayerParams& l = p.Layers[0];
         // Hit 128 selects the hit form of the excitation, checked below at cell 9.
         l.Hit = 128;
         l.Attack127Gain = 64;
         l.Attack0Gain = 128;
         // At velocity 127 only pattern127 counts: byte 128 at gain 64/128 puts 1 × 0.5 = 0.5 in
         // cell 1.
         l.Patterns[kPatAttack127][1] = 128;
         l.Patterns[kPatAttack0][1] = 0;
         // Threshold and distance both nonzero turn the release mute on; the decay mute's distance
         // of 0 keeps it off despite its threshold of 128.
         l.ReleaseMuteThreshold = 32;
         l.ReleaseMuteDistance = 64;
         l.DecayMuteThreshold = 128;
         l.DecayMuteDistance = 0;
         // Gain 64/128 times byte 128/128 gives 0.5, the factor AverageCentre[3] is built from.
         l.AverageGain = 64;
         l.Patterns[kPatAverage][3] = 128;
         l.PickupGain = 128;
       },
       [](DorineRig& r) {
         r.Midi(0x90, 60, 127);
         const TStringOsc& o = LayerOf(r, 0).Osc;
         EXPECT_EQ(o.Cells[1], 0.5f);   // velocity 1: pattern127 byte 128 at gain 0.5
         EXPECT_EQ(o.Cells[9], -0.5f);  // hit: repeated after half a turn
         EXPECT_EQ(o.ReleaseMuteThreshold[0], 0.875f * 0.875f);  // (1 - 32/128 * 64/128)^2
         EXPECT_TRUE(o.ReleaseMuteOn);
         EXPECT_FALSE(o.DecayMuteOn);  // a distance of 0
         EXPECT_TRUE(o.AverageOn);
         EXPECT_EQ(o.AverageCentre[3], TStringOsc::DecayFactor(0.5f, 48000));
         EXPECT_TRUE(o.LinearDecayOn);  // the default gain 32
         // The default gain 32/128 = 0.25 times the default byte 64/128 gives 0.125.
         EXPECT_EQ(o.LinearDecay[0], TStringOsc::DecayFactor(0.125f, 48000));
         EXPECT_EQ(o.PickupWeights[0], 4.0f * 1024.0f / 513.0f * 0.5f);  // 4 (128/128)^2, eight bytes of 64
         EXPECT_EQ(o.PitchEnvDepth, 2u << 24);
         EXPECT_EQ(o.Position, 0.0f);
       }},
      {"a pickup gain of 0 leaves the layer silent",
       [](TStringSynthPatch& p) { p.Layers[0].PickupGain = 0; },
       [](DorineRig& r) {
         r.Midi(0x90, 60, 127);
         EXPECT_TRUE(LayerOf(r, 0).On);
         EXPECT_EQ(Peak(r.Render(4800)[0]), 0.0f);
       }},
      {"controller 7 writes Master Level; 0 silences and clears byte 0",
       nullptr,
       [](DorineRig& r) {
         r.Midi(0x90, 69, 100);
         r.Midi(0xB0, 7, 96);
         EXPECT_EQ(r.Patch.MasterLevel, 96);
         // 96/128 × 0.25 = 0.1875.
         EXPECT_EQ(r.Engine.MasterGain(), 96.0f / 128 * 0.25f);
         EXPECT_GT(Peak(r.Render(4800)[0]), 0.01f);
         r.Midi(0xB0, 7, 0);
         EXPECT_EQ(r.Patch.MasterLevel, 0);
         // Level 0 also clears the patch's On byte, byte 0 of the block, and the next render is
         // silent.
         EXPECT_EQ(r.Patch.On, 0);
         EXPECT_EQ(Peak(r.Render(256)[0]), 0.0f);
       }},
      {"bend over PB Range, Master Tune, Transpose and Detune move the pitch",
       [](TStringSynthPatch& p) {
         p.MasterTune = 96;             // +0.25 semitone
         p.Layers[0].Transpose = 96;    // Round(0.25 * 24) = +6
         p.Layers[0].Detune = 32;       // -0.25
         p.PBRange = 64;                // Round(6) semitones
       },
       [](DorineRig& r) {
         // 5.75 is Transpose and Detune, 6 − 0.25; with Master Tune's 0.25 added, key 60 sounds at
         // 60 + 5.75 + 0.25 = 66.
         EXPECT_EQ(r.Engine.LayerOffset(0), 5.75f);
         EXPECT_EQ(r.Engine.BendRange(), 6.0f);
         r.Midi(0x90, 60, 100);
         EXPECT_EQ(LayerOf(r, 0).Osc.Pitch, PitchWord(66.0f));
         // Bend bytes 0, 0 are the wheel's lowest value, the whole 6-semitone range down: 66 − 6 =
         // 60.
         r.Midi(0xE0, 0, 0);
         EXPECT_EQ(LayerOf(r, 0).Osc.Pitch, PitchWord(60.0f));
       }},
      {"with Portamento a new voice glides from the previous note",
       [](TStringSynthPatch& p) { p.Layers[0].Portamento = 64; },
       [](DorineRig& r) {
         r.Midi(0x90, 60, 100);
         EXPECT_EQ(LayerOf(r, 0).Osc.Pitch, PitchWord(60));  // the first note starts on its pitch
         EXPECT_EQ(LayerOf(r, 0).Osc.GlideStep, 0);
         r.Render(256);
         r.Midi(0x90, 67, 100);
         // The second note gets voice 1 and starts on the previous note's pitch.
         const TStringOsc& o = LayerOf(r, 1).Osc;
         EXPECT_EQ(o.Pitch, PitchWord(60));
         // Portamento 64 reads as 0.5, and a glide lasts that squared in seconds: 0.25 s × 48000 =
         // 12000 samples.
         EXPECT_EQ(o.GlideLeft, 12000);
         EXPECT_EQ(o.GlideStep, (PitchWord(67) - PitchWord(60)) / 12000);
       }},
      {"the wheel starts the pitch LFO at its phase",
       [](TStringSynthPatch& p) {
         p.Layers[0].PitchLFO.Depth2 = 64;
         p.Layers[0].PitchLFO.Phase = 32;
       },
       [](DorineRig& r) {
         r.Midi(0x90, 60, 100);
         const TStringOsc& o = LayerOf(r, 0).Osc;
         EXPECT_FALSE(o.LfoOn);
         r.Midi(0xB0, 1, 127);
         EXPECT_TRUE(o.LfoOn);
         // Phase byte 32 reads as 32/128 = 0.25 of a turn.
         EXPECT_EQ(o.Lfo.Phase, 0.25f);
         EXPECT_EQ(o.LfoDepth, static_cast<uint32_t>(0.25 * 16777216));
         const test::Channels out = r.Render(4800);
         for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
       }},
      {"controller 121 returns the defaults but keeps the Hit switch and the selector rows",
       [](TStringSynthPatch& p) {
         p.Layers[2].Hit = 128;
         p.Layers[2].SelPickup = 77;
         p.Layers[2].PickupGain = 5;
         p.Layers[3].Patterns[kPatAverage][12] = 9;
         p.MasterLevel = 100;
       },
       [](DorineRig& r) {
         // Controller 121 resets the patch; a fresh rig given the same Hit and SelPickup must then
         // match byte for byte, so PickupGain, the pattern byte and Master Level went back to
         // their defaults.
         r.Midi(0xB0, 121, 0);
         DorineRig fresh;
         fresh.Patch.Layers[2].Hit = 128;
         fresh.Patch.Layers[2].SelPickup = 77;
         // Byte 0 is copied from the reset patch rather than checked; the comparison covers every
         // other byte.
         fresh.Patch.On = r.Patch.On;
         EXPECT_EQ(BytesOf(r.Patch), BytesOf(fresh.Patch));
       }},
  };
  for (const VoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    DorineRig r;
    if (c.patch) {
      c.patch(r.Patch);
      r.Recalculate();
    }
    c.play(r);
  }
}

// The default note: a string of the note's frequency, alike left and right.
TEST(DorineVoices, DefaultNotesAreInTune) {
  // By 440 × 2^((n − 69)/12) these notes are 110, 440 and 1760 Hz.
  for (int note : {45, 69, 93}) {
    DorineRig r;
    r.Midi(0x90, static_cast<uint32_t>(note), 100);
    test::Channels out = r.Render(48000);
    // Left and right must be equal sample for sample.
    EXPECT_EQ(out[0], out[1]);
    // Between its steps the string's wave sits on a level of rounding noise
    // around 0, which is not a crossing.
    for (float& v : out[0]) v = std::abs(v) < 1e-6f ? 0.0f : v;
    const double want = 440.0 * std::exp2((note - 69) / 12.0);
    // Within 0.2% of the equal-tempered frequency.
    EXPECT_NEAR(test::Frequency(out[0], 48000) / want, 1.0, 0.002) << note;
  }
}

// ---- the state block -------------------------------------------------------------------

TEST(DorineBlock, Defaults) {
  TStringSynthPatch p;
  // 0xEE marks what WriteDefaultStringPatch leaves alone: any byte still 0xEE after it was not
  // written.
  std::memset(&p, 0xEE, sizeof p);
  WriteDefaultStringPatch(p);
  const std::vector<uint8_t> b = BytesOf(p);
  EXPECT_EQ(b[0], 0);
  // Bytes 0 to 3 and 1243 read 0 after the defaults.
  for (int i : {1, 2, 3, 1243}) EXPECT_EQ(b[static_cast<size_t>(i)], 0) << i;
  const uint8_t master[3] = {64, 21, 64};
  // 1240 is 4 + 4 × 309, the first byte past four layer records at their 309-byte stride.
  EXPECT_EQ(std::memcmp(b.data() + 1240, master, 3), 0);
  // The effect records off with no type; the rest of them as it was.
  const uint8_t noType[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Each effect record has byte 0 off, byte 1 untouched and bytes 4 to 7 all 0xFF.
  for (int at : {1244, 1920}) {
    EXPECT_EQ(b[static_cast<size_t>(at)], 0);
    EXPECT_EQ(b[static_cast<size_t>(at) + 1], 0xEE);
    EXPECT_EQ(std::memcmp(b.data() + at + 4, noType, 4), 0);
  }
  const uint8_t mix[4] = {1, 0, 0, 0};
  // MixMode is the 32-bit value 1 in the last four bytes, 2596 to 2599.
  EXPECT_EQ(std::memcmp(b.data() + 2596, mix, 4), 0);
  for (int l = 0; l < kLayers; ++l) {
    SCOPED_TRACE(l);
    // Layer records are 309 bytes each from byte 4, so layer l starts at 4 + 309 l.
    const uint8_t* L = b.data() + 4 + 309 * l;
    // Only layer 0 is switched on by default.
    EXPECT_EQ(L[0], l == 0 ? 128 : 0);
    // Hit and the selector rows are left as they were.
    for (int i : {1, 2, 4, 6, 9, 11, 14, 16}) EXPECT_EQ(L[i], 0xEE) << i;
    const struct {
      int offset;
      uint8_t value;
    } values[] = {{3, 128}, {5, 0}, {7, 0}, {8, 0}, {10, 32}, {12, 0}, {13, 0}, {15, 0}, {17, 64},
                  {18, 64}, {19, 64}, {20, 0}, {215, 0}, {216, 128}, {217, 0}, {218, 128}};
    for (const auto& v : values) EXPECT_EQ(L[v.offset], v.value) << v.offset;
    const uint8_t level[16] = {64, 64, 64, 0, 64, 64, 64, 64, 3, 24, 24, 24, 64, 64, 64, 64};
    const uint8_t bipolar[16] = {64, 64, 64, 64, 64, 64, 64, 64, 3, 24, 24, 24, 64, 64, 64, 64};
    EXPECT_EQ(std::memcmp(L + 21, level, 16), 0);
    EXPECT_EQ(std::memcmp(L + 37, bipolar, 16), 0);
    for (int i = 53; i < 58; ++i) EXPECT_EQ(L[i], 0) << i;
    // The pattern area, bytes 58 to 169, is 64 throughout.
    for (int i = 58; i < 170; ++i) EXPECT_EQ(L[i], 64) << i;
    const uint8_t filter[3] = {0, 128, 0};
    EXPECT_EQ(std::memcmp(L + 170, filter, 3), 0);
    EXPECT_EQ(std::memcmp(L + 173, bipolar, 16), 0);
    // The pan records as Kalvex's.
    TPanParams pan;
    SetDefaultPan(pan);
    // memcmp compares the pan struct's raw bytes, so the record must hold SetDefaultPan's result
    // in the same layout.
    EXPECT_EQ(std::memcmp(L + 219, &pan, sizeof pan), 0);
  }
}

// Every byte set: the image reads back as it was written.
TEST(DorineBlock, RoundTripAndWrongSizes) {
  std::vector<uint8_t> bytes(kStringPatchSize);
  // A fixed seed makes the random block, and any failure, repeat run to run.
  std::mt19937 random(7);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  TStringSynthPatch p;
  ASSERT_TRUE(ReadStringPatch(bytes.data(), bytes.size(), p));
  EXPECT_EQ(BytesOf(p), bytes);
  // Layer 3's Vel.Hi sits at offset 218 of its record: 4 + 3 × 309 + 218.
  EXPECT_EQ(p.Layers[3].VelHi, bytes[4 + 3 * 309 + 218]);
  int32_t mix;
  std::memcpy(&mix, bytes.data() + 2596, 4);
  EXPECT_EQ(p.MixMode, mix);
  const std::vector<uint8_t> kept = BytesOf(p);
  // Wrong sizes (0, one short, one over, 2532) are rejected; each buffer is one byte longer than
  // the size given, and the patch must come out unchanged.
  for (size_t size : {size_t{0}, size_t{2599}, size_t{2601}, size_t{2532}}) {
    std::vector<uint8_t> other(size + 1, 5);
    EXPECT_FALSE(ReadStringPatch(other.data(), size, p)) << size;
    EXPECT_EQ(BytesOf(p), kept) << size;
  }
  // A null block is rejected too, leaving the patch as it was.
  EXPECT_FALSE(ReadStringPatch(nullptr, kStringPatchSize, p));
  EXPECT_EQ(BytesOf(p), kept);
}

// The check holds what the voices read to 0..128 and keeps the rest.
TEST(DorineBlock, CheckHoldsSettingsAndKeepsTheRest) {
  // Every byte 255, so each byte the check clamps shows as 128 and each byte it keeps stays 255.
  std::vector<uint8_t> bytes(kStringPatchSize, 255);
  TStringSynthPatch p;
  ASSERT_TRUE(ReadStringPatch(bytes.data(), bytes.size(), p));
  CheckStringPatch(p);
  const std::vector<uint8_t> b = BytesOf(p);
  EXPECT_EQ(p.MixMode, 1);  // -1
  for (int i : {0, 1, 2, 3, 1243}) EXPECT_EQ(b[static_cast<size_t>(i)], 255) << i;
  // The three master bytes are held to 128.
  for (int i : {1240, 1241, 1242}) EXPECT_EQ(b[static_cast<size_t>(i)], 128) << i;
  EXPECT_EQ(b[1250], 255);  // the effect records pass
  for (int l = 0; l < kLayers; ++l) {
    const uint8_t* L = b.data() + 4 + 309 * l;
    for (int i = 0; i < 309; ++i) {
      // Kept: Hit, the selector bytes, and bytes 9 to 15 of each 16-byte pattern row in 58 to 169,
      // past the nine pattern bytes the voice reads.
      const bool kept = i == 1 || i == 2 || i == 4 || i == 6 || i == 9 || i == 11 || i == 14 || i == 16 ||
                        (i >= 58 && i < 170 && (i - 58) % 16 >= 9);
      ASSERT_EQ(L[i], kept ? 255 : 128) << "layer " << l << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace tw::layer::dorine_engine_test
