// Dorine's string voice against a small model of the string written here from
// its rules: the excitation, each loss stage alone and together, the pickup,
// the read position, the release; and its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugins/common/layersynth/string_model.h"

namespace tw::string_voice_test {
namespace {

constexpr float kRate = 48000;
using Pattern = TStringOsc::Pattern;

// A pattern of one byte everywhere, or of given bytes 0..8 (the rest 0).
Pattern Flat(uint8_t b) {
  Pattern p;
  p.fill(b);
  return p;
}
Pattern Bytes(std::initializer_list<uint8_t> head) {
  Pattern p = {};
  int i = 0;
  for (uint8_t b : head) p[i++] = b;
  return p;
}

// A level envelope that holds 1 until its release of 100 samples.
TADSRSettings Held() {
  TADSRSettings s;
  for (float& l : s.Levels) l = 1;
  s.Levels[4] = 0;
  s.Times[1] = 1;
  s.Times[2] = 2;
  s.Times[3] = 3;
  s.Times[4] = 100;
  return s;
}

// ---- the model ---------------------------------------------------------------------

float F(float d) { return static_cast<float>(std::pow(std::pow(2.0, -16.0), 10.0 * d * d / kRate)); }

void Gains(const Pattern& p, float g1, float g2, float* out) {
  for (int i = 0; i < 9; ++i) out[i] = g1 * static_cast<float>(p[i]) / 128.0f;
  for (int i = 0; i < 7; ++i) out[9 + i] = g2 * static_cast<float>(p[1 + i]) / 128.0f;
}

// What a layer's voice is told at note-on.
struct NoteSetup {
  Pattern Attack0 = Flat(0), Attack127 = Bytes({0, 32, 64, 96, 128, 96, 64, 32, 0});
  float Gain0 = 0, Gain127 = 1, Velocity = 1;
  bool Hit = false;
  Pattern ReleaseMute = Flat(128), LinearDecay = Flat(64), DecayMute = Flat(64), Average = Flat(64),
          Pickup = Bytes({128, 0, 0, 0, 0, 0, 0, 0, 0});
  float RmThreshold = 0, RmDistance = 0, LdGain = 0, DmThreshold = 0, DmDistance = 0, AvGain = 0, Pick = 1;
  float Note = 69;
};

struct Model {
  float Cells[16] = {};
  float Lin[16], RmT[16], DmT[16], AvC[16], AvS[16], Pick[16];
  float RmRate = 1, DmRate = 1;
  bool LinOn, RmOn, DmOn, AvOn, PickOn, Released = false;
  float Position = 0, Increment = 0;

  Model(const NoteSetup& s, const TPitchTable& table) {
    for (int i = 0; i <= 8; ++i) {
      Cells[i] = (1 - s.Velocity) * s.Gain0 * static_cast<float>(s.Attack0[i]) / 128.0f +
                 s.Velocity * s.Gain127 * static_cast<float>(s.Attack127[i]) / 128.0f;
    }
    for (int i = 1; i <= 7; ++i) Cells[s.Hit ? 8 + i : 16 - i] = -Cells[i];
    Gains(s.LinearDecay, s.LdGain, s.LdGain, Lin);
    for (float& e : Lin) e = F(e);
    Gains(s.ReleaseMute, s.RmThreshold, s.RmThreshold, RmT);
    Gains(s.DecayMute, s.DmThreshold, s.DmThreshold, DmT);
    for (int i = 0; i < 16; ++i) {
      RmT[i] = (1 - RmT[i]) * (1 - RmT[i]);
      DmT[i] = (1 - DmT[i]) * (1 - DmT[i]);
    }
    RmRate = F(s.RmDistance);
    DmRate = F(s.DmDistance);
    Gains(s.Average, s.AvGain, s.AvGain, AvC);
    for (int i = 0; i < 16; ++i) {
      AvC[i] = F(AvC[i]);
      AvS[i] = (1 - AvC[i]) * 0.5f;
    }
    int sum = 1;
    for (int i = 0; i < 8; ++i) sum += s.Pickup[i];
    const float g = s.Pick * 1024.0f / static_cast<float>(sum);
    Gains(s.Pickup, g, -g, Pick);
    LinOn = s.LdGain > 0;
    RmOn = s.RmThreshold > 0 && s.RmDistance > 0;
    DmOn = s.DmThreshold > 0 && s.DmDistance > 0;
    AvOn = s.AvGain > 0;
    PickOn = g > 0;
    Increment = static_cast<float>(PitchToIncrement(table, PitchWord(s.Note))) / 268435456.0f;
  }

  float& Cell(int c0, int k) { return Cells[(c0 + k + 16) % 16]; }

  void Mute(int c0, const float* t, float r) {
    for (int k = 0; k < 16; ++k) {
      float& x = Cell(c0, k);
      if (x < -t[k]) x = (x + t[k]) * r - t[k];
      else if (x > t[k]) x = (x - t[k]) * r + t[k];
    }
  }

  float Step() {
    const int c0 = static_cast<int>(std::nearbyint(Position)) % 16;
    if (LinOn) {
      for (int i = 0; i < 16; ++i) Cells[i] *= Lin[i];
    }
    if (Released && RmOn) Mute(c0, RmT, RmRate);
    if (DmOn) Mute(c0, DmT, DmRate);
    if (AvOn) {
      float copy[16];
      std::memcpy(copy, Cells, sizeof copy);
      for (int k = 0; k < 16; ++k) {
        const int c = (c0 + k) % 16;
        Cells[c] = copy[c] * AvC[k] + copy[(c + 1) % 16] * AvS[k] + copy[(c + 15) % 16] * AvS[k];
      }
    }
    float s = 0;
    if (PickOn) {
      for (int k = 0; k < 16; ++k) s += Cell(c0, k) * Pick[k];
    }
    Position += Increment;
    if (Position >= 16) Position -= 16;
    return s;
  }
};

// ---- the voice ---------------------------------------------------------------------

struct Rig {
  TPitchTable Table;
  TSynthNoise Noise;
  TStringOsc Osc;

  explicit Rig(const NoteSetup& s, const TADSRSettings& level = Held()) {
    Table.SetRate(kRate);
    Osc.Create(&Table, kRate, s.Velocity, level, TADSRSettings{}, &Noise);
    Osc.Excite(s.Attack0, s.Attack127, s.Gain0, s.Gain127, s.Velocity, s.Hit);
    Osc.SetReleaseMute(s.ReleaseMute, s.RmThreshold, s.RmDistance);
    Osc.SetLinearDecay(s.LinearDecay, s.LdGain);
    Osc.SetDecayMute(s.DecayMute, s.DmThreshold, s.DmDistance);
    Osc.SetAveraging(s.Average, s.AvGain);
    Osc.SetPickup(s.Pickup, s.Pick);
    Osc.SetPitchEnvDepth(2);
    Osc.Start();
    Osc.SetNote(s.Note);
  }
  std::vector<float> Render(int n, int block = 64) {
    std::vector<float> out(static_cast<size_t>(n), 123.0f);  // overwritten, never read
    for (int done = 0; done < n; done += block) Osc.ProcessFrames(out.data() + done, std::min(block, n - done));
    return out;
  }
};

// The voice and the model side by side over n samples, the model scaled by
// the level of its own copy of the envelope; release: the note-off's sample
// (a multiple of 32, the blocks the voice is given).
void Compare(const NoteSetup& s, int n, int release = -1) {
  Rig rig(s);
  Model model(s, rig.Table);
  std::vector<float> got;
  for (int done = 0; done < n; done += 32) {
    if (done == release) rig.Osc.Release();
    const std::vector<float> part = rig.Render(32);
    got.insert(got.end(), part.begin(), part.end());
  }
  // The model, with the envelope split at its stage changes as the voice does.
  TADSRMan e2;
  e2.Create(Held());
  e2.SetVelocity(1);
  float peak = 0;
  for (int i = 0; i < n; ++i) {
    if (i == release) {
      e2.Release();
      model.Released = true;
    }
    e2.SamplesToChange(1);
    const float want = e2.Next() * model.Step();
    peak = std::max(peak, std::abs(want));
    ASSERT_NEAR(got[static_cast<size_t>(i)], want, 1e-5f * std::max(1.0f, std::abs(want))) << "sample " << i;
    // The flush after each block of 32.
    if (i % 32 == 31) {
      for (float& c : model.Cells) {
        if (std::abs(c) < 0x1p-32f) c = 0;
      }
    }
  }
  EXPECT_GT(peak, 0.01f);
}

TEST(StringOsc, ExcitationShapes) {
  const struct {
    const char* name;
    float velocity;
    bool hit;
    float want[16];
  } cases[] = {
      // pattern127 0,32,..128,..32,0 at gain 1; pattern0 all 64 at gain 0.5.
      {"velocity 1, mirrored", 1, false,
       {0, .25f, .5f, .75f, 1, .75f, .5f, .25f, 0, -.25f, -.5f, -.75f, -1, -.75f, -.5f, -.25f}},
      {"velocity 1, hit", 1, true,
       {0, .25f, .5f, .75f, 1, .75f, .5f, .25f, 0, -.25f, -.5f, -.75f, -1, -.75f, -.5f, -.25f}},
      {"velocity 0: pattern0 and gain0 alone", 0, false,
       {.25f, .25f, .25f, .25f, .25f, .25f, .25f, .25f, .25f, -.25f, -.25f, -.25f, -.25f, -.25f, -.25f, -.25f}},
      {"velocity 0.5, hit", .5f, true,
       {.125f, .25f, .375f, .5f, .625f, .5f, .375f, .25f, .125f, -.25f, -.375f, -.5f, -.625f, -.5f, -.375f,
        -.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoteSetup s;
    s.Attack0 = Flat(64);
    s.Gain0 = .5f;
    s.Velocity = c.velocity;
    s.Hit = c.hit;
    Rig rig(s);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(rig.Osc.Cells[i], c.want[i]) << i;
  }
  // An asymmetric shape tells the two forms apart: cell 15 is -E[1] mirrored,
  // cell 9 is -E[1] hit.
  NoteSetup s;
  s.Attack127 = Bytes({0, 128, 0, 0, 0, 0, 0, 0, 0});
  Rig mirrored(s);
  EXPECT_EQ(mirrored.Osc.Cells[15], -1.0f);
  EXPECT_EQ(mirrored.Osc.Cells[9], 0.0f);
  s.Hit = true;
  Rig hit(s);
  EXPECT_EQ(hit.Osc.Cells[9], -1.0f);
  EXPECT_EQ(hit.Osc.Cells[15], 0.0f);
}

// The voice follows the model sample by sample: each loss stage alone, all of
// them, at two pitches and with a read position that moves a fraction of a
// cell a sample.
TEST(StringOsc, FollowsTheModel) {
  const struct {
    const char* name;
    std::function<void(NoteSetup&)> set;
    int release;
  } cases[] = {
      {"no loss stage", [](NoteSetup&) {}, -1},
      {"linear decay", [](NoteSetup& s) { s.LdGain = .5f; s.LinearDecay = Bytes({128, 64, 0, 32, 96, 128, 8, 16, 64}); },
       -1},
      {"decay mute", [](NoteSetup& s) { s.DmThreshold = .6f; s.DmDistance = .7f; }, -1},
      {"averaging", [](NoteSetup& s) { s.AvGain = .8f; s.Average = Bytes({128, 100, 80, 60, 40, 20, 10, 5, 0}); }, -1},
      {"release mute before and after the note-off",
       [](NoteSetup& s) {
         s.RmThreshold = .9f;
         s.RmDistance = .5f;
       },
       512},
      {"every stage, a note of 100, hit, a wide pickup",
       [](NoteSetup& s) {
         s.Note = 100;
         s.Hit = true;
         s.LdGain = .3f;
         s.DmThreshold = .4f;
         s.DmDistance = .3f;
         s.AvGain = .5f;
         s.RmThreshold = .5f;
         s.RmDistance = 1;
         s.Pickup = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
         s.Pick = 2.5f;
       },
       320},
      {"a low note, velocity 0.3", [](NoteSetup& s) {
         s.Note = 30.5f;
         s.Velocity = .3f;
         s.Attack0 = Bytes({128, 0, 128, 0, 128, 0, 128, 0, 128});
         s.Gain0 = .8f;
         s.AvGain = .2f;
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoteSetup s;
    c.set(s);
    Compare(s, 2048, c.release);
  }
}

// With no loss stage the ring never changes: the output repeats every
// period, 16 steps of the cells as the pickup sees them.
TEST(StringOsc, LosslessStringIsASteadyWaveOfTheNote) {
  NoteSetup s;
  s.Note = 57;  // 220 Hz: 218.18 samples a period at 48 kHz
  Rig rig(s);
  const std::vector<float> out = rig.Render(48000);
  int crossings = 0;
  for (size_t i = 1; i < out.size(); ++i) crossings += out[i - 1] < 0 && out[i] >= 0 ? 1 : 0;
  EXPECT_NEAR(crossings, 220, 1);
  std::vector<float> levels(out.begin(), out.end());
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  EXPECT_LE(levels.size(), 16u);  // sixteen steps at most
  const float before[16] = {0, .25f, .5f, .75f, 1, .75f, .5f, .25f, 0, -.25f, -.5f, -.75f, -1, -.75f, -.5f, -.25f};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.Osc.Cells[i], before[i]);
}

TEST(StringOsc, EdgeCases) {
  {
    SCOPED_TRACE("a pickup gain of 0 is silence whatever the excitation");
    NoteSetup s;
    s.Pick = 0;
    s.Attack127 = Flat(128);
    Rig rig(s);
    EXPECT_FALSE(rig.Osc.PickupOn);
    for (float v : rig.Render(4096)) ASSERT_EQ(v, 0.0f);
  }
  {
    SCOPED_TRACE("a pickup pattern of eight zeros divides by 1");
    NoteSetup s;
    s.Pickup = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 128});
    s.Pick = .5f;
    Rig rig(s);
    EXPECT_EQ(rig.Osc.PickupWeights[8], 512.0f);
    EXPECT_EQ(rig.Osc.PickupWeights[0], 0.0f);
  }
  {
    SCOPED_TRACE("a linear decay of gain 1 and bytes 128 falls by 96 dB in 0.1 s");
    NoteSetup s;
    s.LdGain = 1;
    s.LinearDecay = Flat(128);
    Rig rig(s);
    rig.Render(4800);
    EXPECT_NEAR(rig.Osc.Cells[4], 0x1p-16f, 0x1p-16f * 1e-3f);
  }
  {
    SCOPED_TRACE("a mute threshold scale of 0 or a distance of 0 is off; scale 1 with bytes 128 damps all");
    NoteSetup s;
    Rig rig(s);
    rig.Osc.SetDecayMute(Flat(128), 0, 1);
    EXPECT_FALSE(rig.Osc.DecayMuteOn);
    rig.Osc.SetDecayMute(Flat(128), 1, 0);
    EXPECT_FALSE(rig.Osc.DecayMuteOn);
    rig.Osc.SetDecayMute(Flat(128), 1, 1);
    EXPECT_TRUE(rig.Osc.DecayMuteOn);
    for (float t : rig.Osc.DecayMuteThreshold) EXPECT_EQ(t, 0.0f);
    rig.Render(4800);
    for (float c : rig.Osc.Cells) EXPECT_LT(std::abs(c), 2e-5f);
  }
  {
    SCOPED_TRACE("the release mute waits for the note-off; the voice ends with its level envelope");
    NoteSetup s;
    s.RmThreshold = 1;
    s.RmDistance = 1;
    s.ReleaseMute = Flat(128);
    Rig rig(s);
    NoteSetup plain;
    Rig lossless(plain);
    EXPECT_EQ(rig.Render(4800), lossless.Render(4800));
    rig.Osc.Release();
    EXPECT_TRUE(rig.Osc.Released);
    EXPECT_FALSE(rig.Osc.Finished());
    rig.Render(99);
    EXPECT_FALSE(rig.Osc.Finished());
    rig.Render(1);
    EXPECT_TRUE(rig.Osc.Finished());
    // 100 samples of the mute at F(1), thresholds 0: 2^(-160 * 100 / 48000).
    EXPECT_NEAR(rig.Osc.Cells[4], std::exp2(-1.0f / 3.0f), 1e-4f);
  }
  {
    SCOPED_TRACE("the first note never glides; the next does, over GlideTime^2 seconds");
    NoteSetup s;
    Rig rig(s);
    rig.Osc.GlideTime = .5f;
    rig.Osc.SetNote(60);  // Pitch was already set by the rig's first note
    EXPECT_EQ(rig.Osc.GlideLeft, 12000);
    TStringOsc fresh;
    fresh.Create(&rig.Table, kRate, 1, Held(), TADSRSettings{}, &rig.Noise);
    fresh.GlideTime = .5f;
    fresh.SetNote(60);
    EXPECT_EQ(fresh.GlideLeft, 0);
    EXPECT_EQ(fresh.Pitch, PitchWord(60));
  }
  {
    SCOPED_TRACE("a note above a sixteenth of the rate keeps the read position on the ring");
    NoteSetup s;
    s.Note = 150;  // about 21 kHz: 7 cells a sample
    Rig rig(s);
    rig.Osc.SetNote(170);  // about 67 kHz: more than a turn a sample
    for (float v : rig.Render(4800)) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GE(rig.Osc.Position, 0.0f);
    EXPECT_LT(rig.Osc.Position, 16.0f);
  }
  {
    SCOPED_TRACE("the flush: cells below 2^-32 become 0 after a block");
    NoteSetup s;
    s.Attack127 = Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0});
    s.Gain127 = 0x1p-27f;  // cell 4 at 2^-34
    Rig rig(s);
    EXPECT_NE(rig.Osc.Cells[4], 0.0f);
    rig.Render(1);
    EXPECT_EQ(rig.Osc.Cells[4], 0.0f);
  }
}

}  // namespace
}  // namespace tw::string_voice_test
