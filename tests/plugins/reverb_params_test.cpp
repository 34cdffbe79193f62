// The reverbs' state block, its check, the factory presets, the readouts, and
// the generator against the reference draws of reverb_random_ref.py.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/reverb_params.h"
#include "plugins/common/reverb/reverb_random.h"
#include "tests/support/temp_home.h"

namespace tw::reverb {
namespace {

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> out;
  // Reads pairs of hexadecimal digits into bytes, ignoring a trailing odd character. std::stoi
  // throws on a pair that is not hexadecimal.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* p, int n) {
  std::string out;
  char two[3];
  for (int i = 0; i < n; ++i) {
    // The buffer of 3 holds two upper-case digits and the terminator.
    std::snprintf(two, sizeof two, "%02X", p[i]);
    out += two;
  }
  return out;
}

TEST(ReverbParams, BlockIsWrittenFieldByFieldWithThePowerAt88) {
  TReverbParams p;
  for (int i = 0; i < kReverbValueCount; ++i) p.Value(i) = static_cast<float>(i) / 64.0f;
  p.Power = 0;
  uint8_t block[kReverbBlockSize];
  // The block is filled with 0xEE first, so any byte that Encode leaves unwritten would show.
  std::fill(block, block + kReverbBlockSize, 0xEE);
  p.Encode(block);
  // Value i takes bytes 4i to 4i+3 with the low byte first. The 22 values fill bytes 0 to 87, so
  // the power byte lands at 88, and bytes 89 and 91 read zero.
  for (int i = 0; i < kReverbValueCount; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(i) / 64.0f);
    EXPECT_EQ(block[4 * i], bits & 0xFF) << i;
    EXPECT_EQ(block[4 * i + 3], bits >> 24) << i;
  }
  EXPECT_EQ(block[88], 0);
  EXPECT_EQ(block[89], 0);
  EXPECT_EQ(block[91], 0);
  const TReverbParams back = TReverbParams::Decode(block);
  for (int i = 0; i < kReverbValueCount; ++i) EXPECT_EQ(back.Value(i), p.Value(i));
  EXPECT_EQ(back.Power, 0);
  // Field names and numbers agree.
  EXPECT_EQ(&p.Value(kCurb1Y), &p.Curb1Y);
  EXPECT_EQ(&p.Value(kHiRatio), &p.HiRatio);
  EXPECT_EQ(&p.Value(kDensity), &p.Density);
}

TEST(ReverbParams, DefaultsOfTheFiveLibraries) {
  const TReverbParams hall = DefaultReverbParams(TReverbKind::Amberhall);
  EXPECT_EQ(hall.HPF, 0.1f);
  EXPECT_EQ(hall.LPF, 0.4f);
  EXPECT_EQ(hall.ERDensity, 0.2f);
  EXPECT_EQ(hall.Power, 1);
  for (TReverbKind light : {TReverbKind::Ambermote, TReverbKind::Vastnook}) {
    const TReverbParams p = DefaultReverbParams(light);
    EXPECT_EQ(p.HPF, 0.2f);
    EXPECT_EQ(p.LPF, 0.6f);
    EXPECT_EQ(p.MidRatio, 1.0f);
    EXPECT_EQ(p.HiRatio, 0.6f);
    EXPECT_EQ(p.ERDensity, 0.2f);
  }
  for (TReverbKind room : {TReverbKind::Vastroom, TReverbKind::Vastbase}) {
    const TReverbParams p = DefaultReverbParams(room);
    EXPECT_EQ(p.ERDensity, 0.5f);
    EXPECT_EQ(p.HPF, 0.1f);
  }
  // The Default preset is Amberhall's defaults.
  const TReverbParams preset = TReverbParams::Decode(FromHex(ReverbFactoryPresets()[0].text).data());
  for (int i = 0; i < kReverbValueCount; ++i) EXPECT_EQ(preset.Value(i), hall.Value(i)) << i;
}

TEST(ReverbParams, FactoryPresetsDecodeToTheirTable) {
  const float table[kReverbPresetCount][kReverbValueCount] = {
      {0.5f, 0.4f, 0.5f, 0.7f, 0.2f, 0.2f, 0.6f, 1.0f, 0.1f, 0.3f, 0.4f, 0.2f, 0.4f, 0.5f, 0.15f, 0.1f, 0.4f,
       0.3f, 0.7f, 1.0f, 0.9f, 0.5f},
      {0.12f, 0.17f, 1.0f, 0.25f, 0.2f, 0.2f, 0.6f, 1.0f, 0.06875f, 0.7375f, 0.1212f, 0.2f, 0.4f, 0.5f, 0.15f,
       0.04167f, 0.8417f, 0.3f, 0.7f, 1.0f, 0.8375f, 0.6875f},
      {0.65f, 0.71f, 0.23f, 0.83f, 0.2f, 0.2f, 0.6f, 1.0f, 0.1f, 0.3f, 0.5673f, 0.2f, 0.5042f, 0.5f, 0.2333f, 0.1f,
       0.4f, 0.3f, 0.7f, 1.0f, 0.775f, 0.2292f},
      {1.0f, 0.14f, 0.1f, 0.27f, 0.2f, 0.0f, 0.6f, 1.0f, 0.1f, 0.0f, 0.3798f, 0.1407f, 0.3375f, 0.3814f, 0.1083f,
       0.225f, 0.7917f, 0.3f, 0.7f, 0.8542f, 0.9167f, 1.0f},
  };
  const char* names[kReverbPresetCount] = {"00_Default", "01_Ambience", "02_Long", "03_Plate"};
  for (int k = 0; k < kReverbPresetCount; ++k) {
    const TReverbPreset& preset = ReverbFactoryPresets()[k];
    EXPECT_STREQ(preset.name, names[k]);
    const std::string text = preset.text;
    // Each preset's text is two hexadecimal characters per block byte. The round trip through
    // ToHex shows the text is upper case, and each preset decodes to its row within 1e-4, with the
    // power on and the padding zero.
    ASSERT_EQ(text.size(), 2u * kReverbBlockSize) << names[k];
    const std::vector<uint8_t> block = FromHex(text);
    EXPECT_EQ(ToHex(block.data(), kReverbBlockSize), text) << "upper-case hexadecimal";
    const TReverbParams p = TReverbParams::Decode(block.data());
    for (int i = 0; i < kReverbValueCount; ++i) EXPECT_NEAR(p.Value(i), table[k][i], 1e-4) << names[k] << " " << i;
    EXPECT_EQ(p.Power, 1);
    EXPECT_EQ(p.Padding, (std::array<uint8_t, 3>{0, 0, 0}));
  }
}

TEST(ReverbParams, CheckHoldsEveryValueAndTakesTheDefaultForNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int field;
    float in, out;
  };
  // Values are held in [0, 1], Curb1X, Curb1Y and Curb2X are capped at 0.99 while Curb2Y may reach
  // 1, infinity becomes 1, and NaN takes the default. Curb1X 0.995, for example, becomes 0.99.
  const Case cases[] = {
      {kDensity, 1e30f, 1.0f},   {kDensity, -1e30f, 0.0f}, {kDensity, nan, 0.2f},   {kSize, 1.5f, 1.0f},
      {kColor, -0.1f, 0.0f},     {kHiRatio, 0.25f, 0.25f}, {kCurb1X, 1.0f, 0.99f},  {kCurb1Y, 1.0f, 0.99f},
      {kCurb2X, 1.0f, 0.99f},    {kCurb2Y, 1.0f, 1.0f},    {kCurb1X, 0.995f, 0.99f}, {kCurb1X, nan, 0.2f},
      {kERDensity, nan, 0.2f},   {kRevTime, std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : cases) {
    TReverbParams p = DefaultReverbParams(TReverbKind::Amberhall);
    p.Value(c.field) = c.in;
    const bool changed = CheckReverbParams(p, TReverbKind::Amberhall);
    EXPECT_EQ(p.Value(c.field), c.out) << c.field << " " << c.in;
    // The check reports a change exactly when the value's bits changed. Comparing bit patterns
    // keeps a NaN input counted as changed.
    EXPECT_EQ(changed, std::bit_cast<uint32_t>(c.in) != std::bit_cast<uint32_t>(c.out)) << c.field;
  }
  // A NaN takes the library's own default.
  TReverbParams room = DefaultReverbParams(TReverbKind::Vastroom);
  room.ERDensity = nan;
  CheckReverbParams(room, TReverbKind::Vastroom);
  EXPECT_EQ(room.ERDensity, 0.5f);
  TReverbParams light = DefaultReverbParams(TReverbKind::Ambermote);
  light.HPF = nan;
  CheckReverbParams(light, TReverbKind::Ambermote);
  EXPECT_EQ(light.HPF, 0.2f);
  // A sane block is left as it is.
  for (const TReverbPreset& preset : ReverbFactoryPresets()) {
    TReverbParams p = TReverbParams::Decode(FromHex(preset.text).data());
    EXPECT_FALSE(CheckReverbParams(p, TReverbKind::Amberhall)) << preset.name;
  }
}

TEST(ReverbParams, Gains) {
  struct Case {
    float wetGain, dryWet, wet, dry;
  };
  // The cases fit a full wet gain of 2^(6 * (WetGain - 0.5)) / 3. That gives 1/3 at WetGain 0.5,
  // 2^0.6 / 3 at 0.6 and 8/3 at 1.0.
  const float full = static_cast<float>(std::pow(2.0, 0.6) / 3.0);  // WetGain 0.6: +3.6 dB
  // Dry stays at 1 up to DryWet 0.5 and falls to 0.5 at 0.75 and 0 at 1. Wet is full from 0.5 up,
  // half at 0.25 and 0 at 0. Dry is compared exactly, wet to float precision.
  const Case cases[] = {
      {0.6f, 1.0f, full, 0.0f}, {0.6f, 0.5f, full, 1.0f},  {0.6f, 0.0f, 0.0f, 1.0f},
      {0.6f, 0.25f, full * 0.5f, 1.0f}, {0.5f, 0.75f, 1.0f / 3.0f, 0.5f}, {1.0f, 1.0f, 8.0f / 3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    TReverbParams p;
    p.WetGain = c.wetGain;
    p.DryWet = c.dryWet;
    const TReverbGains g = ReverbGains(p);
    EXPECT_FLOAT_EQ(g.wet, c.wet) << c.wetGain << " " << c.dryWet;
    EXPECT_EQ(g.dry, c.dry) << c.dryWet;
  }
}

TEST(ReverbParams, ReadoutsAndLabels) {
  struct Case {
    TReverbKind kind;
    int field;
    float v;
    const char* text;
  };
  const Case cases[] = {
      {TReverbKind::Amberhall, kDiffusion, 0.5f, "Diffusion 50%"},
      {TReverbKind::Amberhall, kSize, 0.4f, "Size 52m"},
      {TReverbKind::Amberhall, kSpread, 0.5f, "Spread 50%"},
      {TReverbKind::Vastroom, kSpread, 0.5f, "Shape 50"},
      {TReverbKind::Amberhall, kColor, 0.7f, "Color 70"},
      {TReverbKind::Amberhall, kDensity, 0.2f, "Density 36"},
      {TReverbKind::Ambermote, kDensity, 0.2f, "Density 15"},
      {TReverbKind::Vastnook, kDensity, 0.2f, "Density 15"},
      {TReverbKind::Vastbase, kDensity, 0.2f, "Density 10"},
      {TReverbKind::Amberhall, kERDensity, 0.2f, "E.R. Density 7"},
      {TReverbKind::Vastroom, kERDensity, 0.5f, "Center Level 50%"},
      {TReverbKind::Amberhall, kWetGain, 0.6f, "Wet Gain 4db"},
      {TReverbKind::Amberhall, kDryWet, 1.0f, "Dry-Wet 0% : 100%"},
      {TReverbKind::Amberhall, kDryWet, 0.75f, "Dry-Wet 50% : 100%"},
      {TReverbKind::Amberhall, kDryWet, 0.25f, "Dry-Wet 100% : 50%"},
      {TReverbKind::Amberhall, kPreDelay, 0.1f, "PreDelay 21ms"},
      {TReverbKind::Amberhall, kERLevel, 0.3f, "E.R.Level 30%"},
      {TReverbKind::Amberhall, kRevTime, 0.4f, "Rev.Time 4.0s"},
      {TReverbKind::Amberhall, kRevTime, 0.0f, "Rev.Time 0.1s"},
      {TReverbKind::Amberhall, kCurb1X, 0.2f, "Curb 1"},
      {TReverbKind::Amberhall, kHPF, 0.1f, "HPF 198Hz"},
      {TReverbKind::Ambermote, kHPF, 0.2f, "HPF 896Hz"},
      {TReverbKind::Vastroom, kLPF, 1.0f, "LPF 9900Hz"},
      {TReverbKind::Vastnook, kLPF, 1.0f, "LPF 20000Hz"},
      {TReverbKind::Amberhall, kHiFreq, 0.7f, "Hi Freq 4902Hz"},
      {TReverbKind::Amberhall, kHiRatio, 0.5f, "Hi Ratio 50%"},
  };
  // Each readout is compared as a whole string, so units, spacing and rounding all count.
  for (const Case& c : cases) EXPECT_EQ(ReverbReadout(c.kind, c.field, c.v), c.text) << c.text;
  EXPECT_EQ(ReverbLabel(TReverbKind::Vastbase, kSpread), "Shape");
  EXPECT_EQ(ReverbLabel(TReverbKind::Vastbase, kERDensity), "Center Level");
  EXPECT_EQ(ReverbLabel(TReverbKind::Vastnook, kERDensity), "E.R.Density");
  EXPECT_EQ(ReverbLabel(TReverbKind::Amberhall, kDryWet), "Dry-Wet");
}

// ---- the generator

std::vector<std::vector<uint32_t>> ReferenceDraws(const std::vector<std::string>& sources) {
  // The reference script is run through /usr/bin/python3 from the plugins folder beside the test
  // data, with one argument per source.
  std::string command = "/usr/bin/python3 '" + ::tw::test::DataDir() + "../plugins/reverb_random_ref.py'";
  for (const std::string& s : sources) command += " " + s;
  std::vector<std::vector<uint32_t>> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // If the pipe cannot be opened, no lines come back, and the size check in the test then fails.
  if (pipe == nullptr) return lines;
  std::string out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<uint32_t> values;
    uint64_t v;
    while (fields >> v) values.push_back(static_cast<uint32_t>(v));
    lines.push_back(values);
  }
  return lines;
}

TEST(ReverbRandom, DrawsEqualTheReferenceScript) {
  const uint32_t ranges[] = {20000, 20001, 65537, 2, 65537, 13469, 500, 5000, 101, 10000, 7, 2147483647};
  std::vector<std::string> sources = {"seed:0"};
  std::vector<uint32_t> seeds = {0};
  // Besides seed 0, each factory preset's Color field is passed to the script as the eight
  // upper-case hex digits of its float bits. The expected seed for that source is ColorSeed of the
  // decoded preset.
  for (const TReverbPreset& preset : ReverbFactoryPresets()) {
    const std::string colorHex = std::string(preset.text).substr(8 * kColor, 8);
    const std::vector<uint8_t> bytes = FromHex(colorHex);
    // The four bytes are joined low byte first. The top byte is cast to unsigned before the 24-bit
    // shift, so that a byte of 0x80 or more does not shift into the sign bit of an int.
    const uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    char arg[32];
    std::snprintf(arg, sizeof arg, "color:%08X", bits);
    sources.push_back(arg);
    seeds.push_back(ColorSeed(TReverbParams::Decode(FromHex(preset.text).data())));
  }
  const auto reference = ReferenceDraws(sources);
  ASSERT_EQ(reference.size(), sources.size()) << "python3 reverb_random_ref.py";
  for (size_t k = 0; k < sources.size(); ++k) {
    ASSERT_GT(reference[k].size(), 1u);
    // The first number on each line is the seed. The rest are successive draws, with the ranges
    // taken in a repeating cycle.
    EXPECT_EQ(reference[k][0], seeds[k]) << sources[k];
    TReverbRandom rng(seeds[k]);
    for (size_t i = 1; i < reference[k].size(); ++i)
      EXPECT_EQ(rng.Random(ranges[(i - 1) % std::size(ranges)]), reference[k][i]) << sources[k] << " draw " << i;
  }
}

TEST(ReverbRandom, ColorSeedOfTheEnds) {
  TReverbParams p;
  p.Color = 0.5f;
  // The seed is 0 at Color 0.5, and the two ends give seeds that are the negatives of each other.
  EXPECT_EQ(ColorSeed(p), 0u);
  p.Color = 1.0f;
  EXPECT_EQ(ColorSeed(p), 2147450880u);
  p.Color = 0.0f;
  EXPECT_EQ(ColorSeed(p), static_cast<uint32_t>(-2147450880));
}

}  // namespace
}  // namespace tw::reverb
