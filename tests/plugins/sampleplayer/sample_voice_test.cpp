// The sample player's voices against a reference computed here: linear
// interpolation at the note's pitch, the decay, the release, the sustain
// pedal and the end of a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/common/sampleplayer/sample_player.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"

namespace tw::sampler::test {
namespace {

// A sample value as the player reads it.
double ValueOf(int32_t v, int bits) {
  if (bits == 8) return v / 128.0 - 1.0;
  return bits == 16 ? v / 32768.0 : v / 8388608.0;
}

// 440 Hz x 2^((x - 69) / 12).
double Hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// What a voice of steady level adds at step frames a sample: channel of
// each frame, interpolated, until the position reaches frames - 2.
std::vector<float> Reference(const std::vector<int32_t>& values, int bits, int channels, int channel, double step,
                             double level, int n) {
  std::vector<float> out(static_cast<size_t>(n), 0.0f);
  const int frames = static_cast<int>(values.size()) / channels;
  auto at = [&](int i) { return ValueOf(values[static_cast<size_t>(i * channels + channel)], bits); };
  double pos = 0;
  for (int k = 0; k < n; ++k) {
    if (pos < frames - 2) {
      const int i = static_cast<int>(pos);
      const double t = pos - i;
      out[static_cast<size_t>(k)] = static_cast<float>((at(i) * (1 - t) + at(i + 1) * t) * level);
    }
    pos += step;
  }
  return out;
}

// A player with one sample on every key (the key records' defaults).
struct Player {
  TSamplePlayer p;
  int32_t rate;
  explicit Player(std::unique_ptr<TSampleData> s, int32_t r = 44100) : rate(r) {
    if (s != nullptr) {
      EXPECT_TRUE(p.AddSample(std::move(s)));
    }
  }
  void Midi(uint32_t status, uint32_t d1, uint32_t d2) { p.Midi(status | d1 << 8 | d2 << 16, rate); }
  TKeyParams& Key(int k) { return p.State().Keys[static_cast<size_t>(k)]; }
  // n samples of mono (channels 1) or stereo output, 256 a block.
  std::vector<std::vector<float>> Render(int n, int channels = 1) {
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n)));
    for (int done = 0; done < n; done += 256) {
      const int m = std::min(256, n - done);
      plug::TWavBuffer l, r;
      l.Attach(out[0].data() + done, m);
      if (channels == 1) {
        p.RenderMono(l);
      } else {
        r.Attach(out[1].data() + done, m);
        p.RenderStereo(l, r);
      }
    }
    return out;
  }
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) ASSERT_NEAR(got[k], want[k], 2e-6) << what << " at " << k;
}

struct TPitchCase {
  const char* name;
  int bits, channels;
  int32_t sampleRate, rate, rootKey, fineTune;
  int key;
};

// Every voice against the reference: at the root key (a plain copy), an
// octave up (every second frame), with fine tune, a recording at half the
// output rate an octave up, fixed pitch on low and high keys; mono samples
// into one and two outputs, two-channel ones left and right.
TEST(SampleVoice, FollowsTheReferenceAtEveryPitch) {
  const TPitchCase cases[] = {
      {"16-bit mono at the root", 16, 1, 44100, 44100, 60, 0, 60},
      {"16-bit mono an octave up", 16, 1, 44100, 44100, 60, 0, 72},
      {"16-bit mono with fine tune", 16, 1, 44100, 44100, 60, 37, 60},
      {"16-bit mono a fifth down", 16, 1, 44100, 48000, 64, -20, 57},
      {"24-bit stereo at the root", 24, 2, 48000, 48000, 69, 0, 69},
      {"24-bit stereo an octave up", 24, 2, 48000, 48000, 69, 0, 81},
      {"24-bit stereo with fine tune", 24, 2, 48000, 44100, 69, 50, 69},
      {"8-bit mono at the root", 8, 1, 22050, 22050, 60, 0, 60},
      {"22050 Hz an octave up at 44100", 16, 1, 22050, 44100, 60, 0, 72},
      {"fixed pitch, a low key", 16, 1, 32000, 48000, -1, 0, 30},
      {"fixed pitch, a high key", 16, 2, 32000, 48000, -1, 0, 100},
  };
  for (const TPitchCase& c : cases) {
    const double amp = c.bits == 8 ? 100 : c.bits == 16 ? 20000 : 5000000;
    std::vector<int32_t> values = Sine(1500, c.channels, 37.3, amp);
    if (c.bits == 8) {
      for (int32_t& v : values) v += 128;
    }
    const double root = (c.rootKey < 0 ? 60 : c.rootKey) - c.fineTune / 100.0;
    const double note = c.rootKey < 0 ? 60 : c.key;
    const double step = Hz(note) / Hz(root) * c.sampleRate / c.rate;
    const int n = static_cast<int>(1500 / step) + 300;
    for (int outputs : {1, 2}) {
      Player pl(MakeSample(values, c.bits, c.channels, c.sampleRate, c.rootKey, c.fineTune), c.rate);
      pl.Midi(0x90, static_cast<uint32_t>(c.key), 127);
      const auto out = pl.Render(n, outputs);
      const std::string what = std::string(c.name) + (outputs == 1 ? ", mono out" : ", stereo out");
      ExpectNear(out[0], Reference(values, c.bits, c.channels, 0, step, 1.0, n), what + " left");
      if (outputs == 2) {
        ExpectNear(out[1], Reference(values, c.bits, c.channels, c.channels - 1, step, 1.0, n), what + " right");
      }
      // The last two frames are never heard, and the voice goes once the
      // position reaches the end.
      EXPECT_EQ(pl.p.VoiceCount(), 0) << what;
    }
  }
}

TEST(SampleVoice, ReadsEightSixteenAndTwentyFourBitValues) {
  const struct {
    std::vector<uint8_t> bytes;
    int bits;
    float value;
  } cases[] = {
      {{0}, 8, -1.0f},           {{128}, 8, 0.0f},          {{255}, 8, 127.0f / 128},
      {{0x00, 0x80}, 16, -1.0f}, {{0xFF, 0x7F}, 16, 32767.0f / 32768}, {{0xFF, 0xFF}, 16, -1.0f / 32768},
      {{0, 0, 0x80}, 24, -1.0f}, {{0xFF, 0xFF, 0x7F}, 24, 8388607.0f / 8388608}, {{0xFF, 0xFF, 0xFF}, 24, -1.0f / 8388608},
      {{1, 0, 0}, 24, 1.0f / 8388608},
  };
  for (const auto& c : cases) EXPECT_EQ(SampleValue(c.bytes.data(), c.bits), c.value) << c.bits;
}

// Level^2, velocity^2 and MasterLevel^2 scale the voice; pan and
// MasterBalance share it out; Transpose, Detune and MasterTune move the pitch.
TEST(SampleVoice, KeyRecordAndMasterValuesSetLevelPanAndPitch) {
  std::vector<int32_t> values(4000, 16384);  // 0.5 throughout
  Player pl(MakeSample(values, 16, 1, 44100, 60));
  TKeyParams& k = pl.Key(60);
  k.Level = 0.5f;
  k.Pan = 0.25f;
  pl.p.State().MasterBalance = 0.625f;  // pan 0.375 in all
  pl.Midi(0xB0, 7, 127);
  pl.Midi(0x90, 60, 64);
  const TSynthOneShotSample& v = pl.p.Voice(0).Voice;
  const float level = 0.25f * (64.0f / 127) * (64.0f / 127);
  EXPECT_FLOAT_EQ(v.Level, level);
  EXPECT_FLOAT_EQ(v.GainL, level);
  EXPECT_FLOAT_EQ(v.GainR, level * 0.75f);
  const auto out = pl.Render(100, 2);
  EXPECT_FLOAT_EQ(out[0][10], 0.5f * level);
  EXPECT_FLOAT_EQ(out[1][10], 0.5f * level * 0.75f);

  k.Transpose = 0.75f;  // +6 semitones
  k.Detune = 0.25f;     // -0.25
  pl.p.State().MasterTune = 1.0f;  // +0.5
  pl.Midi(0x90, 60, 127);
  EXPECT_NEAR(pl.p.Voice(pl.p.VoiceCount() - 1).Voice.Step, std::exp2(6.25 / 12), 1e-6);
}

// A constant sample shows the gain: Decay 0 falls 90 dB in 1 ms, Decay 1
// not at all; a release ends the voice after its time, Release 1 does
// nothing; the pedal holds note-offs back.
TEST(SampleVoice, DecayAndReleaseFollowTheirTimes) {
  const int32_t rate = 48000;
  std::vector<int32_t> values(48000, 16384);
  {
    Player pl(MakeSample(values, 16, 1, rate), rate);
    pl.Key(60).Decay = 0.0f;
    pl.Midi(0x90, 60, 127);
    const auto out = pl.Render(4096);
    // Round(48000 x 0.001) = 48 samples to 2^-15; the gain is stepped before each sample.
    EXPECT_NEAR(out[0][47] / 0.5, 1.0 / 32768, 1e-8);
    EXPECT_NEAR(out[0][23] / 0.5, std::pow(1.0 / 32768, 24.0 / 48), 1e-6);
    EXPECT_EQ(out[0][4000], 0.0f);
    EXPECT_EQ(pl.p.VoiceCount(), 0);  // gone once its level fell below the threshold
  }
  {
    Player pl(MakeSample(values, 16, 1, rate), rate);
    pl.Key(60).Decay = 1.0f;
    pl.Midi(0x90, 60, 127);
    const auto block1 = pl.Render(20000);
    for (float x : block1[0]) ASSERT_EQ(x, 0.5f);
    // Release 0.1: (0.99 x 0.1 + 0.01)^2 x 10 s = 0.11881 s, 5703 samples.
    pl.Midi(0x80, 60, 0);
    EXPECT_EQ(pl.p.Voice(0).Voice.ReleaseLeft, 5703);
    const auto out = pl.Render(6000, 2);
    EXPECT_NEAR(out[0][5701] / 0.5, 1.0 / 32768, 1e-7);
    EXPECT_EQ(out[0][5702], 0.0f);
    EXPECT_EQ(out[1][5702], 0.0f);
    EXPECT_EQ(pl.p.VoiceCount(), 0);
  }
  {
    Player pl(MakeSample(values, 16, 1, rate), rate);
    pl.Key(60).Release = 1.0f;
    pl.Midi(0x90, 60, 127);
    pl.Render(100);
    pl.Midi(0x80, 60, 0);  // does nothing: the sample plays to its end
    const auto out = pl.Render(47900);
    EXPECT_EQ(out[0][47897], 0.5f);
    EXPECT_EQ(out[0][47898], 0.0f);  // the last two frames are never heard
    EXPECT_EQ(pl.p.VoiceCount(), 0);
  }
}

TEST(SampleVoice, SustainPedalAndNoteOffsReleaseTheRightVoices) {
  std::vector<int32_t> values(48000, 16384);
  Player pl(MakeSample(values, 16, 1, 48000), 48000);
  pl.Midi(0x90, 60, 127);
  pl.Midi(0x91, 60, 127);  // any channel; a second voice on the same key
  pl.Midi(0x90, 62, 127);
  ASSERT_EQ(pl.p.VoiceCount(), 3);
  // A note-off releases only the older voice of its key.
  pl.Midi(0x80, 60, 0);
  EXPECT_GT(pl.p.Voice(0).Voice.ReleaseLeft, 0);
  EXPECT_EQ(pl.p.Voice(1).Voice.ReleaseLeft, 0);
  // With the pedal down a note-off only marks its voice.
  pl.Midi(0xB0, 64, 127);
  pl.Midi(0x90, 60, 0);
  EXPECT_TRUE(pl.p.Voice(1).PedalHeld);
  EXPECT_EQ(pl.p.Voice(1).Voice.ReleaseLeft, 0);
  pl.Midi(0x80, 62, 0);
  EXPECT_TRUE(pl.p.Voice(2).PedalHeld);
  pl.Render(1000);
  EXPECT_EQ(pl.p.VoiceCount(), 3);
  // The pedal's release releases them.
  pl.Midi(0xB0, 64, 0);
  EXPECT_GT(pl.p.Voice(1).Voice.ReleaseLeft, 0);
  EXPECT_GT(pl.p.Voice(2).Voice.ReleaseLeft, 0);
  pl.Render(6000);
  EXPECT_EQ(pl.p.VoiceCount(), 0);

  // Controller 121 releases the held voices; 120 and 123 end every voice.
  pl.Midi(0xB0, 64, 100);
  pl.Midi(0x90, 60, 127);
  pl.Midi(0x80, 60, 0);
  pl.Midi(0xB0, 121, 0);
  EXPECT_GT(pl.p.Voice(0).Voice.ReleaseLeft, 0);
  EXPECT_EQ(pl.p.Sustain(), 0);
  for (uint32_t controller : {120u, 123u}) {
    pl.Midi(0x90, 60, 127);
    pl.Midi(0xB0, controller, 0);
    EXPECT_EQ(pl.p.VoiceCount(), 0) << controller;
  }
}

// Voices that cannot sound go: a key whose Wave names no sample after one
// block; a sample of 32-bit values plays nothing but still ends.
TEST(SampleVoice, SilentVoicesEndAsOthersDo) {
  Player pl(MakeSample(std::vector<int32_t>(300, 1000), 16, 1, 44100));
  pl.Key(61).Wave = 5;    // an empty table entry
  pl.Key(62).Wave = 999;  // outside the table
  pl.Midi(0x90, 61, 127);
  pl.Midi(0x90, 62, 127);
  EXPECT_EQ(pl.p.VoiceCount(), 2);
  const auto block2 = pl.Render(256);
  for (float x : block2[0]) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(pl.p.VoiceCount(), 0);

  auto wide = MakeSample(std::vector<int32_t>(600, 1 << 20), 16, 1, 44100);
  wide->Bits = 32;  // 300 frames of four bytes
  wide->Frames = 300;
  Player odd(std::move(wide));
  odd.Midi(0x90, 60, 127);
  const auto block3 = odd.Render(512, 2);
  for (float x : block3[0]) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(odd.p.VoiceCount(), 0);
}

// Controllers 7 and 10 set the master values; 10 maps 1..127 to 0..1 and 0 to 0.
TEST(SampleVoice, ControllersSetMasterLevelAndBalance) {
  Player pl(nullptr);
  const struct {
    uint32_t controller, value;
    float level, balance;
  } cases[] = {{7, 0, 0.0f, 0.5f}, {7, 127, 1.0f, 0.5f}, {10, 0, 1.0f, 0.0f}, {10, 127, 1.0f, 1.0f},
               {10, 1, 1.0f, 0.0f}, {10, 64, 1.0f, 63.0f / 126}};
  for (const auto& c : cases) {
    pl.Midi(0xB0, 7, 127);
    pl.Midi(0xB0, 10, 64);
    pl.p.State().MasterBalance = 0.5f;
    pl.Midi(0xB0, c.controller, c.value);
    EXPECT_FLOAT_EQ(pl.p.MasterLevel(), c.level) << c.controller << " " << c.value;
    EXPECT_FLOAT_EQ(pl.p.MasterBalance(), c.balance) << c.controller << " " << c.value;
  }
}

}  // namespace
}  // namespace tw::sampler::test
