#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/common/ssynth/ssynth.h"

namespace tw {
namespace {

// An envelope channel 0 with the given points, enabled.
void SetEnvelope(TSynthUnit& u, float l0, float l1, float l2, float l3, float t0, float t1,
                 float t2, float t3) {
  const float levels[4] = {l0, l1, l2, l3};
  const float times[4] = {t0, t1, t2, t3};
  for (int k = 0; k < 4; ++k) {
    u.Level[0][k] = levels[k];
    u.PointTime[0][k] = times[k];
  }
  u.Enabled[0] = true;
}

void Ticks(TSynthUnit& u, int n) {
  for (int i = 0; i < n; ++i) u.Tick();
}

TEST(SsynthEnvelope, NewAmplifierIsFinishedAndSilentFilterIsEndedAtHalf) {
  TSynthAmp amp;
  EXPECT_TRUE(amp.FinishedSilent());
  EXPECT_EQ(amp.Rate, 48000);
  TSynthFilter filter;
  EXPECT_TRUE(filter.Finished());
  EXPECT_FALSE(filter.FinishedSilent());
  EXPECT_EQ(filter.Value[0], 0.5f);
}

struct EnvelopeCase {
  const char* name;
  float l0, l1, l2, l3, t0, t1, t2, t3;
  float start;      // the value before NoteOn
  int ticks;        // after NoteOn
  bool noteOff;     // then NoteOff and ticks again
  int offTicks;
  float want;
  bool finished;
  bool silent;
};

TEST(SsynthEnvelope, Segments) {
  const EnvelopeCase cases[] = {
      // a segment time of 0 jumps straight to L1
      {"zero attack", 0, 0.8f, 0.5f, 0, 0, 0.01f, 0.01f, 0.02f, 0.3f, 0, false, 0, 0.8f, false, false},
      {"attack midway", 0, 1.0f, 0.5f, 0, 0.01f, 0.02f, 0.02f, 0.03f, 0.3f, 240, false, 0, 0.5f, false, false},
      {"sustain holds", 0, 1.0f, 0.5f, 0, 0.001f, 0.002f, 0.002f, 0.003f, 0, 1000, false, 0, 0.5f, false, false},
      // L0 of -1 continues from the present value, 0 restarts from 0
      {"legato start", -1, 1.0f, 0.5f, 0, 0.01f, 0.02f, 0.02f, 0.03f, 0.6f, 0, false, 0, 0.6f, false, false},
      {"restart from 0", 0, 1.0f, 0.5f, 0, 0.01f, 0.02f, 0.02f, 0.03f, 0.6f, 0, false, 0, 0.0f, false, false},
      // a release of 0 ends at once at L3
      {"zero release to 0", 0, 1.0f, 0.5f, 0, 0.001f, 0.002f, 0.002f, 0.002f, 0, 200, true, 0, 0.0f, true, true},
      {"zero release to 0.25", 0, 1.0f, 0.5f, 0.25f, 0.001f, 0.002f, 0.002f, 0.002f, 0, 200, true, 0, 0.25f, true, false},
      {"release runs", 0, 1.0f, 0.5f, 0, 0.001f, 0.002f, 0.002f, 0.012f, 0, 200, true, 240, 0.25f, false, false},
      {"release ends", 0, 1.0f, 0.5f, 0, 0.001f, 0.002f, 0.002f, 0.012f, 0, 200, true, 481, 0.0f, true, true},
  };
  for (const EnvelopeCase& c : cases) {
    TSynthAmp amp;
    SetEnvelope(amp, c.l0, c.l1, c.l2, c.l3, c.t0, c.t1, c.t2, c.t3);
    amp.Value[0] = c.start;
    amp.NoteOn(48000, 1);
    Ticks(amp, c.ticks);
    if (c.noteOff) {
      amp.NoteOff();
      Ticks(amp, c.offTicks);
    }
    EXPECT_NEAR(amp.Value[0], c.want, 2e-3) << c.name;
    EXPECT_EQ(amp.Finished(), c.finished) << c.name;
    EXPECT_EQ(amp.FinishedSilent(), c.silent) << c.name;
  }
}

TEST(SsynthEnvelope, SecondNoteOffRestartsTheReleaseFromThePresentValue) {
  TSynthAmp amp;
  SetEnvelope(amp, 0, 1.0f, 1.0f, 0, 0.001f, 0.002f, 0.002f, 0.012f);  // 10 ms release
  amp.NoteOn(48000, 1);
  Ticks(amp, 200);
  amp.NoteOff();
  Ticks(amp, 240);  // half way: 0.5
  EXPECT_NEAR(amp.Value[0], 0.5f, 2e-3);
  amp.NoteOff();  // again: the full 10 ms from 0.5
  Ticks(amp, 240);
  EXPECT_NEAR(amp.Value[0], 0.25f, 2e-3);
  EXPECT_FALSE(amp.Finished());
  Ticks(amp, 241);
  EXPECT_TRUE(amp.FinishedSilent());
}

TEST(SsynthEnvelope, DisabledChannelsStandStill) {
  TSynthAmp amp;
  SetEnvelope(amp, 0, 1.0f, 0.5f, 0, 0.01f, 0.02f, 0.02f, 0.03f);
  amp.Enabled[0] = false;
  amp.NoteOn(48000, 1);
  Ticks(amp, 100);
  EXPECT_EQ(amp.Value[0], 0.0f);
  amp.NoteOff();
  EXPECT_EQ(amp.Stage[0], 0);
}

// A note held for ten minutes still ends its release.
TEST(SsynthEnvelope, LongNotesStillRelease) {
  TSynthAmp amp;
  SetEnvelope(amp, 0, 1.0f, 1.0f, 0, 0.001f, 0.002f, 0.002f, 0.102f);
  amp.NoteOn(48000, 1);
  Ticks(amp, 48000 * 600);
  amp.NoteOff();
  Ticks(amp, 4801);
  EXPECT_TRUE(amp.FinishedSilent());
}

TEST(SsynthAmp, ScalesByTheEnvelope) {
  TSynthAmp amp;
  SetEnvelope(amp, 0.5f, 0.5f, 0.5f, 0, 0, 0.01f, 0.01f, 0.02f);
  amp.NoteOn(44100, 1);
  std::vector<float> x(64, 0.8f);
  amp.ProcessFrames(x.data(), 64);
  EXPECT_FLOAT_EQ(x[10], 0.4f);
}

// Mean length of the high part of one cycle of an oscillator's output.
double HighFraction(TSynthOscillator3& osc, int frames) {
  std::vector<float> x(static_cast<size_t>(frames));
  osc.ProcessFrames(x.data(), frames);
  int high = 0;
  for (float v : x) high += v > 0 ? 1 : 0;
  return static_cast<double>(high) / frames;
}

TEST(SsynthOscillator, SquareDutyFollowsThePulseWidth) {
  const float pws[] = {-1.0f, 0.0f, 1.0f};
  for (float pw : pws) {
    TSynthOscillator3 osc;
    osc.Wave = WaveSquare01;
    osc.Level = 1;
    osc.NoteOn(48000, 0);
    osc.Increment = 1.0f / 480.0f;  // 100 Hz
    osc.PulseWidth = (pw + 1.0f) / 2.0f;
    osc.PwmActive = true;
    const double want = std::pow(0.5, 1.0 / std::pow(8.0, pw));
    EXPECT_NEAR(HighFraction(osc, 48000), want, 2.5e-3) << "pw " << pw;
  }
}

TEST(SsynthOscillator, SetNoteOnASilentUnitIsImmediateElseItGlides) {
  TSynthOscillator3 osc;
  osc.GlideTime = 0.5f;  // 0.25 s
  osc.SetNote(69);
  EXPECT_EQ(osc.GlideCount, 0u);
  EXPECT_NEAR(osc.Increment, 440.0f / 48000.0f, 1e-9);
  osc.SetNote(81);
  EXPECT_EQ(osc.GlideCount, 12000u);
  std::vector<float> x(12000);
  osc.ProcessFrames(x.data(), 12000);
  // 12000 steps of a float ratio land within two cents of the octave
  EXPECT_NEAR(osc.Increment / (880.0f / 48000.0f), 1.0, 1.2e-3);
  osc.SetNoteBend(69);
  EXPECT_EQ(osc.GlideCount, 1920u);  // 40 ms
}

TEST(SsynthOscillator, RampsTakeFortyMilliseconds) {
  TSynthOscillator3 osc;
  osc.SetPulseWidth(0.8f);
  EXPECT_EQ(osc.PwCount, 1920u);
  EXPECT_NEAR(osc.PwStep * 1920, 0.8f, 1e-5);
  osc.SetPulseWidth(7.0f);  // clamped
  EXPECT_NEAR(osc.PwStep * 1920, 1.0f, 1e-5);
  osc.SetPwmLfoDepth(0.5f);
  EXPECT_EQ(osc.PwmDepthCount, 1920u);
  TSynthRingMod am;
  am.NoteOn(44100, 0);
  am.SetWarp(0.3f);
  EXPECT_EQ(am.WarpCount, 1764u);
}

// A noise LFO stepped from phase 0 by a quarter cycle a sample draws its first
// value once its phase passes 2, then once a cycle.
TEST(SsynthOscillator, NoiseLfoFirstChangesPastPhaseTwo) {
  TSynthOscillator3 osc;
  osc.Wave = WaveSaw01;
  osc.Level = 1;
  osc.Increment = 0.001f;
  osc.PitchLfoWave = WaveNoise;
  osc.PitchLfoOn = true;
  osc.PitchLfoIncrement = 0.25f;
  osc.PitchLfoDepth = 1.0f;
  std::vector<float> held;
  for (int i = 0; i < 16; ++i) {
    float x = 0;
    osc.ProcessFrames(&x, 1);
    held.push_back(osc.PitchLfoHeld);
  }
  // phases 0.25 .. 2.0 hold 0; 2.25 wraps to 1.25 and draws
  for (int i = 0; i < 8; ++i) EXPECT_EQ(held[static_cast<size_t>(i)], 0.0f) << i;
  EXPECT_NE(held[8], 0.0f);
  for (int i = 9; i < 12; ++i) EXPECT_EQ(held[static_cast<size_t>(i)], held[8]) << i;
  EXPECT_NE(held[12], held[8]);
}

// Quillet's oscillator with WaveNoise draws one value per cycle.
TEST(SsynthOscillator, NoiseOscillatorChangesOncePerCycle) {
  TSynthOscillator osc;
  osc.Wave = WaveNoise;
  osc.Level = 1;
  osc.NoteOn(48000, 5);
  osc.Increment = 0.01f;
  std::vector<float> x(10000);
  osc.ProcessFrames(x.data(), 10000);
  int changes = 0;
  for (size_t i = 1; i < x.size(); ++i) changes += x[i] != x[i - 1] ? 1 : 0;
  EXPECT_NEAR(changes, 98, 2);  // one per 100 samples after the first two cycles
}

// A note above the rate (more than a cycle a sample) keeps the phase of
// Quillet's oscillator and of the AM unit bounded and the output finite.
TEST(SsynthOscillator, IncrementsAboveOneCycleStayBounded) {
  TSynthOscillator osc;
  osc.Wave = WaveSquare;
  osc.Level = 1;
  osc.Increment = 1.3f;
  osc.PulseWidth = 1.0f;
  osc.PwmActive = true;
  TSynthRingMod am;
  am.Wave = WaveSaw;
  am.Gain = 1;
  am.Mix = 1;
  am.Increment = 2.7f;
  am.Warp = 1.0f;
  am.WarpActive = true;
  std::vector<float> x(4096);
  for (int block = 0; block < 200; ++block) {
    osc.ProcessFrames(x.data(), 4096);
    am.ProcessFrames(x.data(), 4096);
    ASSERT_LE(osc.Phase, 2.0f);
    ASSERT_LE(am.Phase, 2.0f);
    for (float v : x) ASSERT_TRUE(std::isfinite(v)) << block;
  }
}

// The sine LFO is a cosine of the phase: a quarter cycle ahead of WaveSine.
TEST(SsynthOscillator, SinePitchLfoFollowsTheToneAndKeepsItsPhase) {
  TSynthOscillator3 osc;
  osc.Wave = WaveSaw01;
  osc.Level = 1;
  osc.Increment = 0.01f;
  osc.PitchLfoOn = true;
  osc.PitchLfoDepth = 1.0f;  // +-1 octave
  osc.PitchLfoIncrement = 0.001f;
  float x = 0;
  osc.ProcessFrames(&x, 1);
  EXPECT_NEAR(osc.Phase, 0.02f, 1e-6);  // cos(0) = 1: one octave up
  std::vector<float> block(999);
  osc.ProcessFrames(block.data(), 999);
  EXPECT_NEAR(osc.PitchLfoPhase, 0.0f, 1e-4);  // a whole cycle later
}

TEST(SsynthRingMod, MixesItsWaveIntoTheInput) {
  TSynthRingMod am;
  am.Wave = WaveSquare;
  am.Gain = 1;
  am.Mix = 0.5f;
  am.Increment = 0.1f;
  std::vector<float> x(4, 1.0f);
  am.ProcessFrames(x.data(), 4);
  EXPECT_FLOAT_EQ(x[0], 1.0f);  // square +1 at 0.1
  EXPECT_FLOAT_EQ(x[3], 1.0f);
  std::vector<float> y(4, 1.0f);
  am.ProcessFrames(y.data(), 4);  // phases 0.5 .. 0.8: square -1
  EXPECT_FLOAT_EQ(y[1], 0.0f);
}

TEST(SsynthFreqMod, InputBecomesThePhase) {
  TSynthFreqMod fm;
  fm.Wave = WaveSaw;
  fm.Scale = 1;
  fm.Gain = 2;
  fm.Mix = 1;
  float x[2] = {0.25f, 0.5f};
  fm.ProcessFrames(x, 2);
  EXPECT_NEAR(x[0], -1.0f, 1e-5);  // saw(100.25) * 2
  EXPECT_NEAR(x[1], 0.0f, 1e-5);
  TSynthFreqMod noise;
  noise.Wave = WaveNoise;
  noise.Gain = 1;
  noise.Mix = 1;
  float y = 0.7f;
  noise.ProcessFrames(&y, 1);
  EXPECT_EQ(y, 0.0f);  // never wrapped: the held value stays 0
}

TEST(SsynthFilter, ClampsTheCutoff) {
  // A cutoff far above 0.99 filters exactly as 0.99, far below as 0.01.
  const float settings[][2] = {{5.0f, 0.99f}, {-3.0f, 0.01f}};
  for (const auto& s : settings) {
    TSynthFilter a, b;
    a.Cutoff = a.CutoffTarget = s[0];
    b.Cutoff = b.CutoffTarget = s[1];
    std::vector<float> xa(256), xb(256);
    for (size_t i = 0; i < xa.size(); ++i) xa[i] = xb[i] = std::sin(0.3f * i);
    a.ProcessFrames(xa.data(), 256);
    b.ProcessFrames(xb.data(), 256);
    EXPECT_EQ(xa, xb) << s[0];
  }
}

TEST(SsynthFilter, NotANumberStateIsFlushed) {
  TSynthFilter f;
  f.Cutoff = f.CutoffTarget = 0.5f;
  float x[4] = {NAN, 0, 0, 0};
  f.ProcessFrames(x, 4);
  EXPECT_EQ(f.X1, 0.0f);
  EXPECT_EQ(f.Y1, 0.0f);
  float y[4] = {0.5f, 0, 0, 0};
  f.ProcessFrames(y, 4);
  EXPECT_TRUE(std::isfinite(y[3]));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// As TEffects the units work on whole buffers: Process in place, ProcessAdd
// adding their output into another buffer (an oscillator ignores its input).
TEST(SsynthEffect, ProcessAndProcessAddOnBuffers) {
  std::vector<float> host(8, 0.25f);
  plug::TWavBuffer buf;
  buf.Attach(host.data(), 8);
  TSynthOscillator3 a, b;
  for (TSynthOscillator3* o : {&a, &b}) {
    o->Wave = WaveSaw01;
    o->Level = 1;
    o->Increment = 0.125f;
  }
  a.Process(buf);
  EXPECT_FLOAT_EQ(host[0], -0.75f);  // saw at 0.125
  plug::TWavBuffer dst;
  dst.SetLength(8);
  dst.Zero();
  for (int i = 0; i < 8; ++i) dst[i] = 1.0f;
  b.ProcessAdd(buf, dst);
  EXPECT_FLOAT_EQ(dst[0], 0.25f);
  EXPECT_EQ(host[0], -0.75f);  // src stays
  TSynthAmp amp;  // ended and silent: the base's envelope at 0
  amp.ProcessAdd(buf, dst);
  EXPECT_FLOAT_EQ(dst[0], 0.25f);
  EXPECT_EQ(amp.Threshold, 0.0f);
}

}  // namespace
}  // namespace tw
