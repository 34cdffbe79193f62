// Built-in effects run offline over takes: block after block they give what
// one run of the effect over the whole range gives, and a system effect on
// three channels runs the last one with a silent partner.

#include "audioedit/wave/wave_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "effects/dsp/effect_slot.h"
#include "effects/dsp/effect_types.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Builds a test signal from a sine of amplitude 12000, whose frequency grows with seed, plus a
// jump of 8000 every 4000 frames. The peak stays within 20000, so the value fits int16 without
// wrapping. For example, i = 0 gives 0 + 8000 = 8000.
std::vector<int16_t> EffectSignal(int n, int seed) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.003 * seed) + (i % 4000 == 0 ? 8000 : 0))));
  }
  return v;
}

// Writes a 44100 Hz, 16-bit take header, then the samples straight after it at two bytes each. A
// failed ASSERT returns from this void helper early.
void WriteEffectTake(const std::string& path, const std::vector<int16_t>& v) {
  SampleFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(WriteTakeHeader(f, 44100, 16));
  ASSERT_TRUE(f.WriteExactAt(kTakeHeaderSize, v.data(), v.size() * 2));
}

// Reads back n 16-bit frames starting at kTakeHeaderSize, the same layout WriteEffectTake writes.
std::vector<int16_t> ReadEffectTake(const std::string& path, size_t n) {
  std::vector<int16_t> v(n);
  SampleFile f;
  f.OpenRead(path);
  f.ReadExactAt(kTakeHeaderSize, v.data(), n * 2);
  return v;
}

// Converts from format 16 to format 33, the float form the effect routines work on; ToInt makes
// the same call in the other direction.
std::vector<float> ToFloat(const std::vector<int16_t>& v) {
  std::vector<float> f(v.size());
  ConvertSamples(16, v.data(), 33, f.data(), static_cast<int32_t>(v.size()));
  return f;
}

// Clips to the 16-bit range before converting back, so the reference rounds and limits the way a
// stored take must.
std::vector<int16_t> ToInt(std::vector<float> f) {
  ClipFloatSamples(f.data(), static_cast<int32_t>(f.size()), 16);
  std::vector<int16_t> v(f.size());
  ConvertSamples(33, f.data(), 16, v.data(), static_cast<int32_t>(f.size()));
  return v;
}

// Makes a switched-on setting of the given type, with its parameters filled from the registry's
// defaults for that side.
EffectSetting SettingFor(EffectSide side, int32_t code) {
  EffectSetting s;
  s.On = 1;
  s.EffectType = code;
  EffectTypes().ApplyDefaults(side, code, false, s.Params);
  return s;
}

// EngineBufSamples is twice the frame count, so one processing call can cover the whole reference
// range.
EffectContext WholeContext(int64_t frames) {
  EffectContext cx;
  cx.SampleRate = 44100;
  cx.EngineBufSamples = 2 * frames;
  return cx;
}

constexpr int kEffectFrames = 20000;  // more than two blocks

TEST(WaveEffects, InsertEffectInBlocksEqualsOneRunOverTheRange) {
  test::TempHome home;
  const int32_t code = 0x1800;  // a delay: its state runs on from block to block
  ASSERT_NE(EffectTypes().FindIE(code), nullptr);
  const std::vector<int16_t> in = EffectSignal(kEffectFrames, 1);
  WaveTakes t;
  t.files = {home.File("fx.WAF")};
  WriteEffectTake(t.files[0], in);
  ASSERT_TRUE(ReadWaveTakes(t));
  const EffectSetting setting = SettingFor(EffectSide::kInsert, code);
  // The range [100, 19000) holds 18900 frames, so the edit processes it over several blocks.
  ASSERT_EQ(WaveApplyEffect(t, 100, 19000, setting, false, WholeContext(0), {}), WaveEditResult::Done);

  std::vector<float> ref = ToFloat(std::vector<int16_t>(in.begin() + 100, in.begin() + 19000));
  auto state = std::make_unique<TIEState>();
  const EffectContext cx = WholeContext(static_cast<int64_t>(ref.size()));
  SetupIE(setting, *state, cx);
  bool running = true, produced = true;
  // Runs one call from frame 0 to the last index (the bound is inclusive), so the delay's state
  // never breaks at a block edge. The blocked edit must match this single run frame for frame.
  ProcessIEBlock(ref.data(), *state, 0, static_cast<int32_t>(ref.size()) - 1, running, produced, true, cx);
  FreeIE(*state);
  const std::vector<int16_t> expect = ToInt(ref);
  const std::vector<int16_t> out = ReadEffectTake(t.files[0], kEffectFrames);
  // The frames just before and just after the range must be left as they were.
  EXPECT_EQ(out[99], in[99]);
  EXPECT_EQ(out[19000], in[19000]);
  int differ = 0;
  for (size_t i = 0; i < expect.size(); ++i) differ += out[100 + i] != expect[i] ? 1 : 0;
  EXPECT_EQ(differ, 0);
  // Without this check, an effect that did nothing would also pass the comparison above.
  EXPECT_NE(std::vector<int16_t>(out.begin() + 100, out.begin() + 19000),
            std::vector<int16_t>(in.begin() + 100, in.begin() + 19000))
      << "the effect changed the range";
  // One channel only for an insertion effect; 2..8 for a system effect.
  t.files.push_back(t.files[0]);
  // Two files make a second channel, which an insertion effect refuses.
  EXPECT_EQ(WaveApplyEffect(t, 0, 10, setting, false, WholeContext(0), {}), WaveEditResult::Nothing);
}

TEST(WaveEffects, SystemEffectOnThreeChannelsGivesTheLastASilentPartner) {
  test::TempHome home;
  // If 0x1800 is not a system effect, the test uses code 0x0000 instead.
  const int32_t code = EffectTypes().FindSE(0x1800) != nullptr ? 0x1800 : 0x0000;
  ASSERT_NE(EffectTypes().FindSE(code), nullptr);
  std::vector<std::vector<int16_t>> in;
  WaveTakes t;
  for (int c = 0; c < 3; ++c) {
    in.push_back(EffectSignal(kEffectFrames, c + 1));
    t.files.push_back(home.File("ch" + std::to_string(c) + ".WAF"));
    WriteEffectTake(t.files.back(), in.back());
  }
  ASSERT_TRUE(ReadWaveTakes(t));
  const EffectSetting setting = SettingFor(EffectSide::kSystem, code);
  ASSERT_EQ(WaveApplyEffect(t, 0, kEffectFrames, setting, true, WholeContext(0), {}), WaveEditResult::Done);

  const EffectContext cx = WholeContext(kEffectFrames);
  // The fourth, all-zero buffer is the silent partner for the third channel.
  std::vector<std::vector<float>> ref = {ToFloat(in[0]), ToFloat(in[1]), ToFloat(in[2]),
                                         std::vector<float>(kEffectFrames, 0.0f)};
  // Channels are processed in pairs: pair 0 is channels 0 and 1, and pair 1 is channel 2 with the
  // silent buffer. The silent buffer's output is never compared.
  for (int p = 0; p < 2; ++p) {
    auto state = std::make_unique<TSEState>();
    SetupSE(setting, *state, p, cx);
    bool running = true, produced = true;
    float* chans[2] = {ref[static_cast<size_t>(2 * p)].data(), ref[static_cast<size_t>(2 * p + 1)].data()};
    ProcessSEBlock(chans, *state, 0, kEffectFrames - 1, running, produced, true, cx);
    FreeSE(*state);
  }
  // All three takes must match the paired reference, including channel 2, which was processed
  // beside silence.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(ReadEffectTake(t.files[static_cast<size_t>(c)], kEffectFrames), ToInt(ref[static_cast<size_t>(c)]))
        << "channel " << c;
  }
}

}  // namespace
}  // namespace tw
