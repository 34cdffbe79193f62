// The wavetable voice units one by one: envelopes, the tables, the pitch
// path, the filter's indexes and splits, hard sync and the pan units.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/common/ssynth2/ssynth2.h"

namespace tw {
namespace {

TADSRSettings Envelope(float l0, float l1, float l2, float l3, float l4, int32_t t1, int32_t t2,
                       int32_t t3, int32_t t4, int32_t curve = 0) {
  TADSRSettings s;
  const float levels[5] = {l0, l1, l2, l3, l4};
  const int32_t times[5] = {0, t1, t2, t3, t4};
  for (int k = 0; k < 5; ++k) {
    s.Levels[k] = levels[k];
    s.Times[k] = times[k];
    s.Curves[k] = curve;
  }
  return s;
}

// A flat envelope of one level that never ends by itself.
TADSRSettings Flat(float level) { return Envelope(level, level, level, level, 0, 1, 2, 3, 10); }

void RunEnvelope(TADSRMan& e, int samples) {
  while (samples > 0) {
    const int32_t c = e.SamplesToChange(samples);
    for (int32_t i = 0; i < c; ++i) e.Next();
    samples -= c;
  }
}

// ---- TADSRMan -------------------------------------------------------------------

TEST(Ssynth2Envelope, StagesOf100200300AndRelease50) {
  TADSRMan e;
  e.Create(Envelope(0, 1.0f, 0.6f, 0.4f, 0, 100, 200, 300, 50));
  EXPECT_EQ(e.SamplesToChange(1000), 100);
  for (int i = 0; i < 100; ++i) e.Next();
  EXPECT_EQ(e.SamplesToChange(1000), 100);
  EXPECT_EQ(e.Level, 1.0f);  // the stage ends exactly on its level
  EXPECT_EQ(e.Stage, 2);
  RunEnvelope(e, 200);
  EXPECT_EQ(e.Count, 300);
  EXPECT_EQ(e.SamplesToChange(1000), 1000);  // sustain
  EXPECT_EQ(e.Level, 0.4f);
  EXPECT_EQ(e.Stage, 4);
  e.Release();
  EXPECT_EQ(e.SamplesToChange(1000), 50);
  RunEnvelope(e, 50);
  EXPECT_EQ(e.SamplesToChange(1000), 1000);
  EXPECT_EQ(e.Stage, 5);
  EXPECT_TRUE(e.Finished());
}

TEST(Ssynth2Envelope, ReleaseDuringTheAttackStartsFromTheLevelReached) {
  TADSRMan e;
  e.Create(Envelope(0, 1.0f, 0.5f, 0.5f, 0, 100, 200, 300, 50));
  RunEnvelope(e, 40);
  const float reached = e.Level;
  EXPECT_NEAR(reached, 0.4f, 1e-5f);
  e.Release();
  EXPECT_FALSE(e.Finished());
  e.Next();
  EXPECT_NEAR(e.Level, reached - reached / 50, 1e-6f);
  RunEnvelope(e, 49);
  EXPECT_FALSE(e.Finished());
  EXPECT_EQ(e.SamplesToChange(10), 10);
  EXPECT_EQ(e.Stage, 5);
  EXPECT_TRUE(e.Finished());
}

TEST(Ssynth2Envelope, QuietSustainIsFinishedWithoutRelease) {
  struct Case {
    float sustain;
    bool finished;
  };
  const Case cases[] = {{0.5f, false}, {1.2f / 32767, false}, {1.0f / 32767, true}, {0, true}};
  for (const Case& c : cases) {
    TADSRMan e;
    e.Create(Envelope(0, 1.0f, c.sustain, c.sustain, 0, 10, 20, 30, 10));
    e.SetVelocity(1.0f);
    RunEnvelope(e, 30);
    EXPECT_EQ(e.SamplesToChange(5), 5);
    EXPECT_EQ(e.Finished(), c.finished) << c.sustain;
  }
}

// Exponential segments never take the logarithm of 0: the velocity floor
// lifts both ends, and with no velocity a segment from 0 holds its ratio at 1.
TEST(Ssynth2Envelope, ExponentialSegmentsStayFinite) {
  TADSRMan e;
  e.Create(Envelope(0, 0, 0.5f, 0.25f, 0, 10, 20, 30, 10, 1));
  EXPECT_EQ(e.Ratio, 1.0f);
  e.SetVelocity(2.0f);
  EXPECT_EQ(e.Level, 2.0f / 32768);
  RunEnvelope(e, 30);
  EXPECT_TRUE(std::isfinite(e.Level));
  e.SamplesToChange(1);  // the third stage ends on its level
  EXPECT_EQ(e.Level, 0.5f);
  e.Release();
  RunEnvelope(e, 10);
  EXPECT_TRUE(std::isfinite(e.Level));
  EXPECT_GT(e.Level, 0.0f);
}

// ---- tables --------------------------------------------------------------------

TEST(Ssynth2Tables, SineTableAndWarp) {
  TSynthNoise noise;
  TOscWave w;
  w.Fill(WaveSine01, 0.5f, 0, 1, noise);
  EXPECT_EQ(w.Table[0], 0);
  EXPECT_EQ(w.Table[256], 32767);
  EXPECT_EQ(w.Table[768], -32767);
  // Warp 1 raises the phase to the 16th power: a quarter cycle comes late.
  w.Fill(WaveSine01, 1.0f, 0, 1, noise);
  EXPECT_EQ(w.Table[256], static_cast<int16_t>(std::nearbyint(std::sin(2 * M_PI * std::pow(0.25, 16.0)) * 32767)));
  w.Clear();
  for (int16_t v : w.Table) ASSERT_EQ(v, 0);
}

TEST(Ssynth2Tables, ShapesAtTheirCorners) {
  TSynthNoise noise;
  float held = 0;
  struct Case {
    float phase, triangle;
  };
  const Case cases[] = {{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, -1}, {0.125f, 0.5f}};
  for (const Case& c : cases) EXPECT_EQ(WaveTriangleFull(held, false, c.phase, noise), c.triangle) << c.phase;
  for (int i = 0; i < 10000; ++i) {
    const float v = WaveNoiseFree(held, false, 0, noise);
    ASSERT_GE(v, -1.0f);
    ASSERT_LT(v, 1.0f);
  }
  for (float x : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, -0.5f, -1.25f, 1.9999999f}) {
    EXPECT_EQ(UnitFrac(x), WaveFrac(x)) << x;
  }
  const int selectors[][2] = {{0, 0}, {26, 1}, {51, 2}, {64, 2}, {77, 3}, {102, 4}, {128, 5}, {255, 5}};
  for (const auto& s : selectors) EXPECT_EQ(SelectorIndex(static_cast<uint8_t>(s[0])), s[1]) << s[0];
}

TEST(Ssynth2Tables, LfoShapes) {
  TSynthNoise noise;
  struct Case {
    LfoShapeFunc shape;
    float phase;
    float value;  // the value before
    float want;
  };
  const Case cases[] = {
      {LfoSine, 0.25f, 0, 1},       {ShapeTriangle, 0, 0, 0},         {ShapeTriangle, 1.25f, 0, 1},
      {LfoSawUp, 0.75f, 0, 0.005f}, {LfoSawDown, 0.75f, 1, 0.985f},   {ShapeSquare, 0.25f, 0, 0.01f},
      {ShapeSquare, 1.75f, 0, -0.01f},
  };
  for (const Case& c : cases) {
    TLfoPhase lfo;
    lfo.Phase = c.phase;
    lfo.Value = c.value;
    EXPECT_NEAR(c.shape(lfo, noise), c.want, 1e-6f) << c.phase;
  }
  // The phase wraps once past 2, then stays in (1, 2]; noise picks a new
  // value only then.
  TLfoPhase lfo;
  lfo.Phase = 0.5f;
  int wraps = 0;
  float held = 0;
  for (int i = 0; i < 100; ++i) {
    AdvanceLfo(lfo, 0.125f);
    LfoNoise(lfo, noise);
    if (lfo.NewCycle) {
      ++wraps;
      EXPECT_NE(lfo.Held, held);
      held = lfo.Held;
    } else {
      EXPECT_EQ(lfo.Held, held);
    }
    if (i > 12) {
      ASSERT_TRUE(lfo.Phase > 1.0f && lfo.Phase <= 2.0f) << lfo.Phase;
    }
  }
  EXPECT_EQ(wraps, 11);  // past 2, 3, .. 12 of the 13 cycles run
}

// The increment of a pitch word: entry i + 1 takes the weight 256 - f, so
// step 0 of an octave reads the next entry.
TEST(Ssynth2Tables, PitchToIncrement) {
  struct Case {
    float rate;
    float note;
    uint32_t want;
  };
  const Case cases[] = {
      {44100, 69, 42859536u},
      {44100, 57, 42859536u / 2},
      {44100, 81, 42859536u * 2},
      {48000, 69, static_cast<uint32_t>(std::nearbyint(std::exp2(1 / 4096.0) * 14080.0 / 48000 * 16777216.0) * 8)},
      // below 28160 Hz the products take 64 bits: the same increment as the formula
      {22050, 69, static_cast<uint32_t>(std::nearbyint(std::exp2(1 / 4096.0) * 14080.0 / 22050 * 16777216.0) * 8)},
      {8000, 117, static_cast<uint32_t>(std::nearbyint(std::exp2(1 / 4096.0) * 14080.0 / 8000 * 16777216.0) * 128)},
  };
  for (const Case& c : cases) {
    TPitchTable t;
    t.SetRate(c.rate);
    EXPECT_EQ(PitchToIncrement(t, PitchWord(c.note)), c.want) << c.rate << " " << c.note;
  }
  EXPECT_EQ(PitchWord(69), 1 << 27);
  EXPECT_EQ(PitchWord(81), (1 << 27) + (1 << 24));
  EXPECT_EQ(PitchWord(69.5f), (1 << 27) + 699051);  // 2^24 / 24 = 699050.67
  // Within a cent everywhere the voices play.
  TPitchTable t;
  t.SetRate(48000);
  for (int note = 0; note <= 127; ++note) {
    const double hz = static_cast<double>(PitchToIncrement(t, PitchWord(static_cast<float>(note)))) * 48000 / 4294967296.0;
    const double want = 440 * std::exp2((note - 69) / 12.0);
    ASSERT_LT(std::abs(1200 * std::log2(hz / want)), 1.0) << note;
  }
}

TEST(Ssynth2Tables, FilterTableCorners) {
  TFilterTable t;
  t.SetRate(48000);
  EXPECT_FLOAT_EQ(t.GetCoefs(0, 0).CosW, static_cast<float>(std::cos(2 * M_PI * 200 / 48000)));
  // Q 1 at j = 0, 16 at j = 127.
  const double w = 2 * M_PI * 200 / 48000;
  EXPECT_FLOAT_EQ(t.GetCoefs(0, 0).G, static_cast<float>((1 - std::sin(w) / 2) / (1 + std::sin(w) / 2)));
  EXPECT_NEAR(t.GetCoefs(0, 127).G, (1 - std::sin(w) / 32) / (1 + std::sin(w) / 32), 1e-6);
  const float before = t.Pairs[5][5].G;
  t.Pairs[5][5].G = 0;
  t.SetRate(48000);  // the same rate: nothing is made again
  EXPECT_EQ(t.Pairs[5][5].G, 0);
  t.SetRate(44100);
  t.SetRate(48000);
  EXPECT_EQ(t.Pairs[5][5].G, before);
}

// ---- the filter's indexes and splits ------------------------------------------------

// The filter's output for an impulse against the recursion with the pair at (i, j).
void ExpectPair(TSynth2Filter& f, const TFilterTable& table, int i, int j) {
  std::vector<float> x(64, 0.0f);
  x[0] = 1;
  f.ProcessFrames(x.data(), 64);
  const TFilterTable::CoefPair& p = table.GetCoefs(i, j);
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int k = 0; k < 64; ++k) {
    const float in = k == 0 ? 1.0f : 0.0f;
    const float y = (p.G + 1) * 0.25f * (1 - p.CosW) * (2 * x1 + in + x2) + (p.G + 1) * p.CosW * y1 - p.G * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    ASSERT_EQ(x[static_cast<size_t>(k)], y) << i << " " << j << " at " << k;
  }
}

TEST(Ssynth2Filter, Indexes) {
  TSynthNoise noise;
  TFilterTable table;
  table.SetRate(48000);
  struct Case {
    float cutoff, reso;
    float cutoffEnv, resoEnv;  // flat envelope levels
    int i, j;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0, 0, 127, 0},        // Round(0.99 * 128)
      {0.0f, 0.0f, 0, 0, 1, 0},          // Round(0.01 * 128)
      {0.5f, -0.5f, 0, 0, 64, 0},        // a negative resonance sum
      {0.25f, 1.0f, 0, 0, 32, 127},      // Round(0.9921875 * 128)
      {0.25f, 0.25f, 0.25f, 0.25f, 64, 64},
  };
  for (const Case& c : cases) {
    TSynth2Filter f;
    f.Create(&table, 48000, Flat(c.cutoffEnv), Flat(c.resoEnv), &noise);
    f.CutoffTarget = c.cutoff;
    f.ResoTarget = c.reso;
    f.SnapSmoothing();
    ExpectPair(f, table, c.i, c.j);
  }
}

// A block is split where either envelope changes stage: each ends exactly on
// its level and goes on with its next segment.
TEST(Ssynth2Filter, SplitsAtEitherEnvelopesStageChange) {
  TSynthNoise noise;
  TFilterTable table;
  table.SetRate(48000);
  const TADSRSettings cutoff = Envelope(0, 0.3f, 0.1f, 0.1f, 0, 70, 140, 210, 20);
  const TADSRSettings reso = Envelope(0, 0.5f, 0.2f, 0.2f, 0, 37, 81, 150, 20);
  TSynth2Filter f;
  f.Create(&table, 48000, cutoff, reso, &noise);
  TADSRMan refCutoff, refReso;
  refCutoff.Create(cutoff);
  refReso.Create(reso);
  std::vector<float> x(256, 0.1f);
  f.ProcessFrames(x.data(), 256);
  for (int i = 0; i < 256; ++i) {
    refCutoff.SamplesToChange(1);
    refReso.SamplesToChange(1);
    refCutoff.Next();
    refReso.Next();
  }
  EXPECT_EQ(f.ResoEnv.Level, refReso.Level);
  EXPECT_EQ(f.CutoffEnv.Level, refCutoff.Level);
  EXPECT_EQ(f.ResoEnv.Stage, 4);
}

// ---- oscillators -------------------------------------------------------------------

struct OscFixture {
  TSynthNoise noise;
  TPitchTable pitch;
  TOscWave saw, sine;
  OscFixture() {
    pitch.SetRate(48000);
    saw.Fill(WaveSaw01, 0.5f, 0, 1, noise);
    sine.Fill(WaveSine01, 0.5f, 0, 1, noise);
  }
  void Make(Synth2OscBase& o, TOscWave& w, float note) {
    o.Create(&w, 48000, &pitch, Flat(1), Flat(0), &noise);
    o.Level = 1;
    o.ApplyLevels();
    o.SetNote(note);
  }
};

// A slave whose master wraps on sample k starts its own cycle at sample k.
TEST(Ssynth2Osc, HardSyncSlaveRestartsWhereTheMasterWraps) {
  OscFixture fx;
  TSynth2Osc master, slave, fresh;
  fx.Make(master, fx.saw, 60);
  fx.Make(slave, fx.saw, 79.3f);
  fx.Make(fresh, fx.saw, 79.3f);
  std::vector<uint8_t> flags(1024, 7);
  master.SyncMode = 1;
  master.SyncFlags = {flags.data(), 1024};
  slave.SyncMode = 2;
  slave.SyncMaster = &master;
  std::vector<float> m(1024), s(1024), f(2);
  master.ProcessFrames(m.data(), 1024);
  slave.ProcessFrames(s.data(), 1024);
  fresh.ProcessFrames(f.data(), 2);
  TOscWave register_;
  register_.SetIncrement(PitchToIncrement(fx.pitch, PitchWord(60)));
  const uint32_t inc = register_.Increment;
  int wraps = 0;
  for (uint32_t k = 0; k + 1 < 1024; ++k) {
    const bool wrapped = ((k * inc) & 0x3FFFFFF) >= (((k + 1) * inc) & 0x3FFFFFF);
    ASSERT_EQ(flags[k], wrapped ? 1 : 0) << k;
    if (!wrapped) continue;
    ++wraps;
    EXPECT_EQ(s[k], f[0]) << k;
    EXPECT_EQ(s[k + 1], f[1]) << k;
  }
  EXPECT_EQ(wraps, 5);  // 261.6 Hz over 1024 samples at 48 kHz
}

// Hard sync through ProcessAdd, which works in pieces: each piece reads the
// master's flags at its own place in the block (the phase is only carried
// from piece to piece as a Single, as at the end of every block).
TEST(Ssynth2Osc, ProcessAddKeepsTheSyncFlagsInPlace) {
  OscFixture fx;
  TSynth2Osc m1, s1, m2, s2;
  std::vector<uint8_t> f1(3000), f2(3000);
  for (auto* pair : {&m1, &m2}) fx.Make(*pair, fx.saw, 50);
  for (auto* pair : {&s1, &s2}) fx.Make(*pair, fx.sine, 70);
  m1.SyncMode = m2.SyncMode = 1;
  m1.SyncFlags = {f1.data(), 3000};
  m2.SyncFlags = {f2.data(), 3000};
  s1.SyncMode = s2.SyncMode = 2;
  s1.SyncMaster = &m1;
  s2.SyncMaster = &m2;
  std::vector<float> a(3000), b(3000), add(3000, 0.0f);
  m1.ProcessFrames(a.data(), 3000);
  s1.ProcessFrames(b.data(), 3000);
  plug::TWavBuffer src, dst;
  std::vector<float> scratch(3000);
  m2.ProcessFrames(scratch.data(), 3000);
  src.Attach(scratch.data(), 3000);
  dst.Attach(add.data(), 3000);
  s2.ProcessAdd(src, dst);
  ASSERT_EQ(f1, f2);
  for (size_t i = 0; i < 3000; ++i) ASSERT_NEAR(add[i], b[i], 1e-3) << i;
}

// Portamento: the first note never glides; the next one glides for
// GlideTime^2 seconds in equal steps and lands on its pitch.
TEST(Ssynth2Osc, Portamento) {
  OscFixture fx;
  TSynth2Osc o;
  fx.Make(o, fx.sine, 60);
  EXPECT_EQ(o.Pitch, PitchWord(60));
  o.GlideTime = 0.1f;
  o.SetNote(72);
  EXPECT_EQ(o.GlideLeft, 480);
  EXPECT_EQ(o.GlideStep, (PitchWord(72) - PitchWord(60)) / 480);
  std::vector<float> x(480);
  o.ProcessFrames(x.data(), 480);
  EXPECT_EQ(o.GlideLeft, 0);
  EXPECT_EQ(o.Pitch, PitchWord(60) + 480 * o.GlideStep);
  EXPECT_LE(PitchWord(72) - o.Pitch, 480);
}

// The amplitude modulator multiplies the input by its wave and envelope; the
// FM unit plays the wave at the point each input sample picks.
TEST(Ssynth2Osc, ModulatorsWorkOnTheirInput) {
  OscFixture fx;
  TSynth2Osc osc;
  TSynth2AM am;
  fx.Make(osc, fx.sine, 64);
  fx.Make(am, fx.sine, 64);
  std::vector<float> alone(256), modulated(256, 0.5f);
  osc.ProcessFrames(alone.data(), 256);
  am.ProcessFrames(modulated.data(), 256);
  for (int i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(modulated[static_cast<size_t>(i)], alone[static_cast<size_t>(i)] * 0.5f);

  TSynth2FM fm;
  fm.Create(&fx.sine, Flat(1));
  fm.Level = 1;
  fm.ApplyLevel();
  fm.Depth = 0.5f;
  fm.Offset = 0.25f;
  std::vector<float> in = {0.0f, 0.5f, -0.5f, 1.0f};
  fm.ProcessFrames(in.data(), 4);
  // Phases 0.25, 0.5, 0 and 0.75: the entry after each (the next entry takes
  // the full weight at a fraction of 0).
  const int entries[4] = {257, 513, 1, 769};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(in[static_cast<size_t>(i)], static_cast<float>(fx.sine.Table[entries[i]]) * 65536.0f / 2147483647.0f) << i;
  }
}

// ---- pan units ----------------------------------------------------------------------

TEST(Ssynth2Pan, StaticEnvelopeLfoAndLinkedPositions) {
  TSynthNoise noise;
  std::vector<float> positions(64);
  const UnitScratch<float> scratch{positions.data(), 64};
  std::vector<float> src(64, 1.0f), a(64), b(64);

  TSynth2Pan fixed;
  fixed.Create(48000, scratch, &noise);
  fixed.Position = 0.25f;
  fixed.PanMix(src.data(), a.data(), b.data(), 64);
  EXPECT_EQ(a[10], 0.25f);
  EXPECT_EQ(b[10], 0.75f);
  // ApplyAmp at position 0 leaves its output alone.
  std::vector<float> kept(64, 9.0f);
  fixed.Position = 0;
  fixed.ApplyAmp(src.data(), kept.data(), 64);
  EXPECT_EQ(kept[3], 9.0f);

  // One envelope: the position; a second: the amount.
  TSynth2Pan env;
  env.Create(48000, scratch, &noise);
  env.AddEnvelope(Flat(0.75f));
  env.AddEnvelope(Flat(0.5f));
  env.AddEnvelope(Flat(0.1f));  // a third is ignored
  EXPECT_EQ(env.EnvCount, 2);
  env.PanMix(src.data(), a.data(), b.data(), 64);
  EXPECT_EQ(a[20], 0.375f);
  EXPECT_EQ(b[20], 0.125f);

  // The LFO moves the position; a linked unit follows it sample by sample.
  TSynth2Pan lr, rear;
  lr.Create(48000, scratch, &noise);
  rear.Create(48000, scratch, &noise);
  lr.SetLfo(ShapeTriangle, 0, 1.0f, 1.0f);
  rear.LinkTo(&lr);
  EXPECT_TRUE(lr.ExportPositions);
  std::vector<float> ra(64), rb(64);
  lr.PanMix(src.data(), a.data(), b.data(), 64);
  rear.PanMix(src.data(), ra.data(), rb.data(), 64);
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rb, b);
  TLfoPhase lfo;
  const float inc = LfoIncrement(1.0f, 1.0f / 48000);
  for (int i = 0; i < 64; ++i) {
    AdvanceLfo(lfo, inc);
    ASSERT_FLOAT_EQ(a[static_cast<size_t>(i)], ShapeTriangle(lfo, noise) * 0.5f + 0.5f) << i;
  }
}

}  // namespace
}  // namespace tw
