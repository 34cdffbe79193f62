// The spectral effect libraries as the program meets them: built into
// plugin/Effects, found by the scan, loaded through the host and driven
// through their entry points.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "audio/plugin_scan.h"
#include "plugins/effects/Bandwell/dsp/bandwell_params.h"
#include "plugins/effects/Panwise/dsp/panwise_params.h"
#include "plugins/effects/Specsieve/dsp/specsieve_params.h"
#include "plugins/effects/Specsieve/library/specsieve_module.h"
#include "tests/plugins/spectral_live.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/reverb_test_support.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::test {
namespace {

using reverb::test::Block;
// A quiet NaN written into parameter fields, to show that a stored block never keeps it and that
// the sound stays finite.
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

// Helpers over EffectLibraryFixture: running a Block through PostWave, making seeded interleaved
// noise, and checking that every output sample is finite.
class SpectralLibrary : public EffectLibraryFixture {
 protected:
  static void Post(const TPlugRec& rec, Block& b, int rate = 48000) {
    // The plug-in writes its output back over b's channels, so tests compare b with a copy taken
    // before the call.
    rec.PostWave(const_cast<float**>(b.Data()), rate, b.Channels(), b.Frames());
  }
  // Interleaved frames of seeded noise.
  static std::vector<float> Frames(int channels, int frames, uint32_t seed) {
    // The count is widened to size_t before the multiply; callers read sample i of channel c at
    // index i * channels + c, so 2 channels of 5000 frames give 10000 samples.
    return SeededNoise(static_cast<size_t>(channels) * frames, seed);
  }
  // Returns false at the first NaN or infinity; an empty vector counts as finite.
  static bool Finite(const std::vector<float>& v) {
    for (float x : v)
      if (!std::isfinite(x)) return false;
    return true;
  }
  static bool Finite(const Block& b) {
    for (const auto& c : b.ch)
      for (float v : c)
        if (!std::isfinite(v)) return false;
    return true;
  }
};

// ------------------------------------------------------------ Bandwell

using bandwell::TEqualizerParams;

// Defaults with only band 0 switched on: type 0, 1000 Hz, gain 12, taps 2. That is enough change
// that a processed block never equals its input, unlike the defaults, which leave every band off.
TEqualizerParams OnePeak() {
  TEqualizerParams p = bandwell::DefaultEqualizerParams();
  p.BandOn[0] = 1;
  p.Bands[0] = {0.0f, 1000.0f, 12.0f, 2.0f};
  return p;
}

TEST_F(SpectralLibrary, BandwellNamesItselfAndRunsAtOnceAt44100) {
  TPlugRec& rec = LoadEffect("Bandwell");
  EXPECT_STREQ(rec.GetPlugName(), "Bandwell|Bandwell");
  EXPECT_EQ(rec.GetPlugVersion(), 101);
  EXPECT_TRUE(rec.GetActivePlug());
  const TEqualizerParams def = Get<TEqualizerParams>(rec);
  EXPECT_EQ(def.Power, 1);
  for (uint8_t on : def.BandOn) EXPECT_EQ(on, 0);
  Set(rec, OnePeak());
  // The recalculation count after Set; the posts below are measured against it.
  const int32_t changed = Changed(rec);
  // The hold is clear from the start and the rate is 44100: the first block
  // at 44100 is processed and recalculates nothing.
  Block b(2, 512, 3), in = b;
  Post(rec, b, 44100);
  EXPECT_NE(b.ch[0], in.ch[0]);
  EXPECT_EQ(Changed(rec), changed);
  // A different rate costs exactly one recalculation, taken up on that same call.
  Post(rec, b, 48000);
  EXPECT_EQ(Changed(rec), changed + 1);
}

TEST_F(SpectralLibrary, BandwellTakesOneToSevenChannelsAndPassesEight) {
  TPlugRec& rec = LoadEffect("Bandwell");
  Set(rec, OnePeak());
  for (int n = 1; n <= 8; ++n) {
    // Each channel count gets its own seed, 5 + n, so no two blocks share content.
    Block b(n, 700, 5 + n), in = b;
    Post(rec, b);
    for (int c = 0; c < n; ++c) {
      if (n < 8) {
        EXPECT_NE(b.ch[c], in.ch[c]) << n << " channels, " << c;
      } else {
        EXPECT_EQ(b.ch[c], in.ch[c]) << c;
      }
    }
  }
  // PostWaveData: one and two channels, as PostWave does them.
  TPlugRec& other = LoadEffect("Bandwell");
  Set(other, OnePeak());
  for (int n : {1, 2, 3}) {
    Block a(n, 600, 40 + n);
    std::vector<float> data(static_cast<size_t>(n) * 600);
    // Interleaves a's channels, so that data and a carry the same signal.
    for (int i = 0; i < 600; ++i)
      for (int c = 0; c < n; ++c) data[i * n + c] = a.ch[c][i];
    const std::vector<float> in = data;
    other.PostWaveData(data.data(), 48000, n, 600);
    // PostWaveData leaves three channels untouched, although PostWave processes them. The
    // interleaved entry only takes one and two.
    if (n == 3) {
      EXPECT_EQ(data, in);
      continue;
    }
    // A fresh instance processes the same signal through PostWave; ASSERT_EQ on floats demands the
    // interleaved output be bit-identical to it.
    TPlugRec& fresh = LoadEffect("Bandwell");
    Set(fresh, OnePeak());
    Post(fresh, a);
    for (int i = 0; i < 600; ++i)
      for (int c = 0; c < n; ++c) ASSERT_EQ(data[i * n + c], a.ch[c][i]) << n << " " << i;
    // Clearing drops the previous count's tail, so the next run starts without history, like the
    // fresh reference.
    other.Clear();
  }
}

TEST_F(SpectralLibrary, BandwellHoldsHostileBlocksAndSoundsFinite) {
  TPlugRec& rec = LoadEffect("Bandwell");
  TEqualizerParams p = OnePeak();
  p.BandOn[1] = p.BandOn[2] = 1;
  // Type 9 is expected to come back as 4 and gain 1e9 as 96.
  p.Bands[1] = {9.0f, 500.0f, 1e9f, 2.0f};
  // An all-NaN band is expected back as type 0, 20 Hz, gain 0, taps 1.
  p.Bands[2] = {kFloatNaN, kFloatNaN, kFloatNaN, kFloatNaN};
  // Frequency 1e30 is expected back as 20000 Hz and taps 100 as 4; type and gain of this band are
  // not checked.
  p.Bands[3] = {-7.0f, 1e30f, -1e30f, 100.0f};
  // Reserved is kept as written, not cleared.
  p.Reserved = 0x12345678u;
  Set(rec, p);
  const TEqualizerParams held = Get<TEqualizerParams>(rec);
  EXPECT_EQ(held.Bands[1].Type, 4.0f);
  EXPECT_EQ(held.Bands[1].Gain, 96.0f);
  EXPECT_EQ(held.Bands[2].Type, 0.0f);
  EXPECT_EQ(held.Bands[2].Frequency, 20.0f);
  EXPECT_EQ(held.Bands[2].Gain, 0.0f);
  EXPECT_EQ(held.Bands[2].Taps, 1.0f);
  EXPECT_EQ(held.Bands[3].Frequency, 20000.0f);
  EXPECT_EQ(held.Bands[3].Taps, 4.0f);
  EXPECT_EQ(held.Reserved, 0x12345678u);
  Block b(2, 4096, 9);
  Post(rec, b);
  EXPECT_TRUE(Finite(b));
  // A block of another size changes nothing.
  const std::vector<uint8_t> longer(177, 0);
  // Both zero blocks, one byte too long and one byte too short around 176, are ignored. If either
  // were taken, band 1's gain would read back as 0, not the clamped 96.
  rec.SetData(const_cast<uint8_t*>(longer.data()), 177);
  rec.SetData(const_cast<uint8_t*>(longer.data()), 175);
  EXPECT_EQ(Get<TEqualizerParams>(rec).Bands[1].Gain, 96.0f);
}

TEST_F(SpectralLibrary, BandwellPowerOffPassesAndClearLeavesNoTail) {
  TPlugRec& rec = LoadEffect("Bandwell");
  TEqualizerParams p = OnePeak();
  Set(rec, p);
  Block loud(2, 2048, 13);
  // A loud block fills the filter's state, so that Clear below has a tail to drop.
  Post(rec, loud);
  p.Power = 0;
  Set(rec, p);
  EXPECT_FALSE(rec.GetActivePlug());
  Block b(2, 1000, 5), in = b;
  Post(rec, b);
  // With power off the block passes bit for bit.
  EXPECT_EQ(b.ch, in.ch);
  p.Power = 1;
  Set(rec, p);
  rec.Clear();
  Block silence(2, 512);
  for (auto& c : silence.ch) std::fill(c.begin(), c.end(), 0.0f);
  Post(rec, silence);
  for (const auto& c : silence.ch)
    for (float v : c) ASSERT_EQ(std::bit_cast<uint32_t>(v), 0u);
}

// ------------------------------------------------------------ Panwise

using panwise::TStereoImageParams;

// Panwise has no PostWave export and only processes through PostWaveData. Mono and three-channel
// input come back unchanged, while stereo is changed.
TEST_F(SpectralLibrary, PanwiseTakesTwoChannelsAndPassesOneAndThree) {
  TPlugRec& rec = LoadEffect("Panwise");
  EXPECT_STREQ(rec.GetPlugName(), "Panwise |Panwise");
  EXPECT_EQ(rec.GetPlugVersion(), 100);
  EXPECT_EQ(rec.PostWave, nullptr) << "no PostWave export";
  const TStereoImageParams def = Get<TStereoImageParams>(rec);
  EXPECT_FLOAT_EQ(def.Value[panwise::kThreshold], 0.2f);
  EXPECT_FLOAT_EQ(def.Value[panwise::kImageWidth], 0.75f);
  EXPECT_EQ(def.Power, 1);
  for (int n : {1, 3}) {
    std::vector<float> data = Frames(n, 5000, 3 + n);
    const std::vector<float> in = data;
    rec.PostWaveData(data.data(), 48000, n, 5000);
    EXPECT_EQ(data, in) << n;
  }
  std::vector<float> data = Frames(2, 5000, 9);
  const std::vector<float> in = data;
  rec.PostWaveData(data.data(), 48000, 2, 5000);
  EXPECT_NE(data, in);
}

TEST_F(SpectralLibrary, PanwiseWithBothStagesOffPassesBitForBit) {
  TPlugRec& rec = LoadEffect("Panwise");
  TStereoImageParams p = Get<TStereoImageParams>(rec);
  p.Split = 0;
  p.Stereo = 0;
  Set(rec, p);
  std::vector<float> data = Frames(2, 9000, 4);
  // A negative zero at index 17 (frame 8, right channel): memcmp catches a lost sign that float
  // equality would miss.
  data[17] = -0.0f;
  const std::vector<float> in = data;
  rec.PostWaveData(data.data(), 44100, 2, 9000);
  EXPECT_EQ(std::memcmp(data.data(), in.data(), in.size() * sizeof(float)), 0);
  // "Stereo" alone at width 1: the same.
  p.Stereo = 1;
  p.Value[panwise::kImageWidth] = 0.75f;
  Set(rec, p);
  // The buffer is already the output of the first pass, which equals in, so the input is the same
  // noise again.
  rec.PostWaveData(data.data(), 44100, 2, 9000);
  EXPECT_EQ(std::memcmp(data.data(), in.data(), in.size() * sizeof(float)), 0);
}

TEST_F(SpectralLibrary, PanwiseHoldsHostileBlocksAndSoundsFinite) {
  TPlugRec& rec = LoadEffect("Panwise");
  TStereoImageParams p = Get<TStereoImageParams>(rec);
  p.Value[panwise::kQuality] = 40.0f;
  p.Value[panwise::kThreshold] = kFloatNaN;
  p.Value[panwise::kFade] = -1e30f;
  p.Value[panwise::kCenter] = 1e30f;
  Set(rec, p);
  const TStereoImageParams held = Get<TStereoImageParams>(rec);
  // Quality 40 is expected back as 1, threshold NaN as its default 0.2, fade -1e30 as 0 and centre
  // 1e30 as 1.
  EXPECT_EQ(held.Value[panwise::kQuality], 1.0f);
  EXPECT_FLOAT_EQ(held.Value[panwise::kThreshold], 0.2f);
  EXPECT_EQ(held.Value[panwise::kFade], 0.0f);
  EXPECT_EQ(held.Value[panwise::kCenter], 1.0f);
  std::vector<float> data = Frames(2, 40000, 5);
  rec.PostWaveData(data.data(), 48000, 2, 40000);
  EXPECT_TRUE(Finite(data));
  const std::vector<uint8_t> other(29, 0);
  // A 29-byte block is ignored; the clamped quality stays.
  rec.SetData(const_cast<uint8_t*>(other.data()), 29);
  EXPECT_EQ(Get<TStereoImageParams>(rec).Value[panwise::kQuality], 1.0f);
}

// ------------------------------------------------------------ Specsieve

using specsieve::TSpectrumFilterParams;

TEST_F(SpectralLibrary, SpecsieveIsAlwaysActiveAndItsFlatCurveDelaysStereoByThreeQuartersOfN) {
  TPlugRec& rec = LoadEffect("Specsieve");
  EXPECT_STREQ(rec.GetPlugName(), "Specsiev|Specsieve");
  EXPECT_EQ(rec.GetPlugVersion(), 100);
  EXPECT_EQ(rec.PostWave, nullptr);
  TSpectrumFilterParams p = Get<TSpectrumFilterParams>(rec);
  EXPECT_EQ(p.Power, 1);
  EXPECT_EQ(p.Range, 18);
  for (const int e : {0, 2}) {
    SCOPED_TRACE(e);
    p.Exponent = e;
    Set(rec, p);
    // FrameOf gives the frame size N for the exponent; four frames of signal are fed, in 256-frame
    // calls.
    const int n = specsieve::FrameOf(e), frames = 4 * n;
    std::vector<float> data(2 * static_cast<size_t>(frames)), in;
    for (int i = 0; i < frames; ++i) {
      data[2 * i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
      data[2 * i + 1] = 0.3f * static_cast<float>(std::cos(0.011 * i));
    }
    in = data;
    for (int i = 0; i < frames; i += 256) rec.PostWaveData(data.data() + 2 * i, 48000, 2, 256);
    // With a flat curve the output is the input delayed by three quarters of N: for N = 1024, 768
    // frames. Frames before the delay are not checked.
    const int delay = 3 * n / 4;
    for (int i = delay; i < frames; ++i) {
      ASSERT_NEAR(data[2 * i], in[2 * (i - delay)], 1e-3) << i;
      ASSERT_NEAR(data[2 * i + 1], in[2 * (i - delay) + 1], 1e-3) << i;
    }
  }
  // Power 0 is stored, yet Specsieve still reports itself active.
  p.Power = 0;
  Set(rec, p);
  EXPECT_TRUE(rec.GetActivePlug());
}

TEST_F(SpectralLibrary, SpecsieveRestartsASilentRingOnANewChannelCountAndOnClear) {
  TPlugRec& rec = LoadEffect("Specsieve");
  std::vector<float> loud = Frames(2, 5000, 3);
  rec.PostWaveData(loud.data(), 48000, 2, 5000);
  struct Step {
    int channels;
    bool clear;
  };
  // Mono after stereo, stereo again, then Clear at stereo and at mono: both a new count and Clear
  // must restart the ring.
  for (const Step s : {Step{1, false}, Step{2, false}, Step{2, true}, Step{1, true}}) {
    SCOPED_TRACE(std::to_string(s.channels) + (s.clear ? " after Clear" : ""));
    if (s.clear) {
      // More audio at this count first, so the ring holds sound when Clear runs.
      std::vector<float> more = Frames(s.channels, 3000, 5);
      rec.PostWaveData(more.data(), 48000, s.channels, 3000);
      rec.Clear();
    }
    // N = 1024: silence until the first block's result is due.
    std::vector<float> next = Frames(s.channels, 1024, 4);
    rec.PostWaveData(next.data(), 48000, s.channels, 1024);
    // In both cases the first 1024 interleaved samples must be exactly zero: 1024 mono frames, or
    // 512 stereo frames.
    const int quiet = s.channels == 1 ? 1024 : 512;
    for (int i = 0; i < quiet * s.channels; ++i) ASSERT_EQ(next[i], 0.0f) << i;
  }
}

TEST_F(SpectralLibrary, SpecsieveHoldsHostileBlocksAndSoundsFinite) {
  TPlugRec& rec = LoadEffect("Specsieve");
  for (const int e : {7, -1}) {
    TSpectrumFilterParams p = specsieve::DefaultSpectrumFilterParams();
    p.Exponent = e;
    p.Range = 1000;
    p.Output = 1 << 30;
    for (int i = 0; i < specsieve::kPoints; ++i) p.Curve[i] = static_cast<int16_t>(i % 2 != 0 ? 32767 : -32768);
    Set(rec, p);
    const TSpectrumFilterParams held = Get<TSpectrumFilterParams>(rec);
    EXPECT_EQ(held.Exponent, e < 0 ? 0 : 3);
    EXPECT_EQ(held.Range, 36);
    EXPECT_EQ(held.Output, 180);
    EXPECT_EQ(held.Curve[1], 64);
    EXPECT_EQ(held.Curve[2], -64);
    std::vector<float> data = Frames(2, 20000, 6);
    rec.PostWaveData(data.data(), 48000, 2, 20000);
    EXPECT_TRUE(Finite(data));
  }
  const std::vector<uint8_t> other(4111, 0);
  rec.SetData(const_cast<uint8_t*>(other.data()), 4111);
  EXPECT_EQ(Get<TSpectrumFilterParams>(rec).Range, 36);
}

// A new channel count met while the user-interface side holds the DSP: that
// block passes as it is and the count stays; the next block plans anew.
TEST_F(SpectralLibrary, SpecsieveMeetsANewChannelCountDuringAHeldRecalculation) {
  LiveModule<specsieve::TSpecsieveModule> live;
  plug::TPlugGuard& guard = live.module.Guard();
  std::vector<float> stereo = Frames(2, 512, 1);
  live.module.EntryPostWaveData(stereo.data(), 48000, 2, 512);
  ASSERT_EQ(live.module.PlannedChannels(), 2);
  plug::TPlugGuard::THold previous;
  bool taken = false;
  // Taking the hold as the user-interface side does; previous keeps what ReleaseHold restores.
  ASSERT_EQ(guard.TakeHold(previous, taken), plug::TPlugGuard::TTake::kTaken);
  std::vector<float> mono = Frames(1, 512, 2), in = mono;
  live.module.EntryPostWaveData(mono.data(), 48000, 1, 512);
  EXPECT_EQ(mono, in);
  EXPECT_EQ(live.module.PlannedChannels(), 2);
  guard.ReleaseHold(previous);
  // The unchanged mono buffer again: now the ring is planned for one channel and starts silent.
  live.module.EntryPostWaveData(mono.data(), 48000, 1, 512);
  EXPECT_EQ(live.module.PlannedChannels(), 1);
  for (float v : std::vector<float>(mono.begin(), mono.begin() + 512)) ASSERT_EQ(v, 0.0f) << "a silent ring";
}

TEST_F(SpectralLibrary, TheAudioEntriesAllocateNothingOncePrimed) {
  struct Case {
    const char* name;
    int channels;
  };
  for (const Case& c : {Case{"Bandwell", 2}, Case{"Bandwell", 1}, Case{"Panwise", 2}, Case{"Specsieve", 2},
                        Case{"Specsieve", 1}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels));
    TPlugRec& rec = LoadEffect(c.name);
    // Bandwell gets a band switched on so that it does work; its defaults leave every band off.
    if (std::string(c.name) == "Bandwell") Set(rec, OnePeak());
    std::vector<float> data = Frames(c.channels, 256, 7);
    Block b(c.channels, 256, 8);
    // One untimed block first, so the rate is taken up before counting starts.
    rec.PostWaveData(data.data(), 48000, c.channels, 256);  // primed: the rate taken up
    // The thread's allocation count. The steady blocks, the change to 96000, the PostWave blocks
    // and Specsieve's channel switches must all leave it unchanged.
    const uint64_t before = ThreadAllocations();
    for (int i = 0; i < 200; ++i) rec.PostWaveData(data.data(), 48000, c.channels, 256);
    // A new rate is taken up on the audio side, without allocating.
    rec.PostWaveData(data.data(), 96000, c.channels, 256);
    // Only Bandwell exports PostWave; the other two leave it null.
    if (rec.PostWave != nullptr)
      for (int i = 0; i < 50; ++i) Post(rec, b, 96000);
    // Specsieve plans its ring again for another channel count on the audio side.
    if (std::string(c.name) == "Specsieve")
      for (int i = 0; i < 20; ++i) rec.PostWaveData(data.data(), 96000, 1 + i % 2, 128);
    EXPECT_EQ(ThreadAllocations(), before);
  }
}

TEST_F(SpectralLibrary, TheScanFindsAllThreeInPluginEffects) {
  namespace fs = std::filesystem;
  for (const char* name : {"Bandwell", "Panwise", "Specsieve"}) {
    const fs::path to = home.File(std::string("plugin/Effects/") + name + ".tfx");
    fs::create_directories(to.parent_path());
    // Each built library is copied into the temporary home's plugin/Effects as a .tfx file for the
    // scan to find.
    fs::copy_file(Built(name), to);
  }
  ScanPlugins(host, "");
  // On failure, the scan's reports are printed to show why a library was skipped.
  ASSERT_EQ(host.PluginCount(), 3) << Reports();
  std::vector<std::string> names;
  for (int i = 0; i < host.PluginCount(); ++i) {
    names.push_back(host.GetPluginLongName(i));
    EXPECT_EQ(host.PluginIsSynth(i), 0);
  }
  // The long names must come back in this order, and none may count as a synth.
  EXPECT_EQ(names, (std::vector<std::string>{"Bandwell", "Panwise", "Specsieve"}));
}

}  // namespace
}  // namespace tw::test
