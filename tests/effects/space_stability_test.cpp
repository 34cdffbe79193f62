// The loops of the space family at the ends of their ranges: every type with
// a feedback, ratio, cross feedback or resonance row, each such row at either
// end of its range (every combination, the other rows at their defaults),
// runs a minute of noise and then silence; its output stays finite and dies
// away: the last second's peak lies below the first second's, and below the
// peak of the first second after the input stopped. The cross forms' loop gain and the phasers' resonance are held
// in the set-up values only: a stable setting sets up exactly as it is stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "effects/dsp/effect_codes.h"
#include "tests/effects/space_test_support.h"
#include "tests/support/test_size.h"

namespace tw::spacetest {
namespace stability {

constexpr int32_t kFeedbackText = 0x40180F35;
constexpr int32_t kRatioText = 0x40180F07;  // the system forms' feedback
constexpr int32_t kCrossFbText = 0x40180F3D;
constexpr int32_t kResonanceText = 0x40180F22;

bool InSpaceFamily(int32_t code) {
  switch (FamilyOfCode(code)) {
    case EffectFamily::kReverb:
    case EffectFamily::kEarlyEcho:
    case EffectFamily::kDelay:
    case EffectFamily::kModulation:
      return true;
    default:
      return false;
  }
}

// One run: a type with its loop rows set to one end each.
struct Extreme {
  EffectSide side;
  int32_t code;
  std::vector<std::pair<int, int32_t>> rows;  // parameter, value
};

std::string Name(const Extreme& e) {
  std::string name = e.side == EffectSide::kInsert ? "IE_" : "SE_";
  char code[8];
  std::snprintf(code, sizeof code, "%04X", e.code);
  name += code;
  for (const auto& [param, value] : e.rows)
    name += "_P" + std::to_string(param) + (value < 0 ? "m" : "p") + std::to_string(std::abs(value));
  return name;
}

void PrintTo(const Extreme& e, std::ostream* out) { *out << Name(e); }

// Every combination of the loop rows' ends of one type.
void AddExtremes(EffectSide side, int32_t code, std::span<const EffectRow> rows, std::vector<Extreme>& out) {
  std::vector<const EffectRow*> loop;
  for (const EffectRow& r : rows)
    if (r.LabelId == kFeedbackText || r.LabelId == kRatioText || r.LabelId == kCrossFbText ||
        r.LabelId == kResonanceText)
      loop.push_back(&r);
  if (loop.empty()) return;
  for (unsigned mask = 0; mask < (1u << loop.size()); ++mask) {
    Extreme e{side, code, {}};
    for (size_t k = 0; k < loop.size(); ++k)
      e.rows.emplace_back(loop[k]->Param, (mask >> k) & 1 ? loop[k]->Max : loop[k]->Min);
    out.push_back(e);
  }
}

std::vector<Extreme> Extremes() {
  std::vector<Extreme> out;
  for (const IEType& t : EffectTypes().IETypes())
    if (InSpaceFamily(t.Code) && t.Process != nullptr) AddExtremes(EffectSide::kInsert, t.Code, t.Rows, out);
  for (const SEType& t : EffectTypes().SETypes())
    if (InSpaceFamily(t.Code) && t.Process != nullptr) AddExtremes(EffectSide::kSystem, t.Code, t.Rows, out);
  return out;
}

// Seven insertion types (early echo, delay, three-tap delay, both flangers,
// both phasers) and ten system types (early echo and its cross form, delay and
// its cross form, the left-right-centre delay, both flangers and the cross
// flanger, both phasers): one loop row each, two for the three cross forms.
TEST(SpaceStability, EveryTypeWithALoopIsRunAtTheEndsOfItsRows) {
  const std::vector<Extreme> all = Extremes();
  EXPECT_EQ(all.size(), 7u * 2 + 7u * 2 + 3u * 4);
}

constexpr int32_t kRate = 48000;
// Ten seconds show a loop that grows (the unstable settings grew fourfold
// every two seconds); the full minute runs outside the sanitizers.
const int64_t kInputSeconds = tw::test::RepeatCount<int64_t>(60, 10);
constexpr int64_t kSilentSeconds = 20;
constexpr int64_t kBlock = 8192;

class AtTheEnds : public ::testing::TestWithParam<Extreme> {};

TEST_P(AtTheEnds, StaysFiniteAndDiesAwayAfterAMinuteOfNoise) {
  const Extreme& e = GetParam();
  EffectSetting s = Setting(e.side, e.code);
  for (const auto& [param, value] : e.rows) s.Params[param] = value;
  const EffectContext cx = Context(kRate, static_cast<int32_t>(kBlock));
  TIEState ie;
  TSEState se;
  if (e.side == EffectSide::kInsert)
    SetupIE(s, ie, cx);
  else
    SetupSE(s, se, 0, cx);

  const int64_t total = (kInputSeconds + kSilentSeconds) * kRate;
  std::vector<float> peaks(static_cast<size_t>(kInputSeconds + kSilentSeconds), 0.0f);
  Signal a(kBlock), b(kBlock);
  uint32_t seed = 7;
  int64_t firstBad = -1;
  for (int64_t at = 0; at < total; at += kBlock) {
    const int64_t n = std::min(kBlock, total - at);
    for (int64_t i = 0; i < n; ++i) {
      float va = 0.0f, vb = 0.0f;
      if (at + i < kInputSeconds * kRate) {  // noise within +-0.5, the two channels apart
        seed = seed * 1664525u + 1013904223u;
        va = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
        seed = seed * 1664525u + 1013904223u;
        vb = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
      }
      a[static_cast<size_t>(i)] = va;
      b[static_cast<size_t>(i)] = vb;
    }
    bool running = true, produced = true;
    if (e.side == EffectSide::kInsert) {
      ProcessIEBlock(a.data(), ie, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    } else {
      float* chans[2] = {a.data(), b.data()};
      ProcessSEBlock(chans, se, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
    }
    for (int64_t i = 0; i < n; ++i) {
      const float va = a[static_cast<size_t>(i)], vb = e.side == EffectSide::kInsert ? 0.0f : b[static_cast<size_t>(i)];
      if (!std::isfinite(va) || !std::isfinite(vb)) {
        if (firstBad < 0) firstBad = at + i;
        continue;
      }
      float& peak = peaks[static_cast<size_t>((at + i) / kRate)];
      peak = std::max({peak, std::fabs(va), std::fabs(vb)});
    }
  }
  FreeIE(ie);
  FreeSE(se);
  EXPECT_LT(firstBad, 0) << "not finite from sample " << firstBad << " (" << firstBad / kRate << " s) on";
  const float first = peaks.front(), silent = peaks[static_cast<size_t>(kInputSeconds)], last = peaks.back();
  EXPECT_GT(silent, 0.0f) << "a tail rings on after the input stops";
  EXPECT_LT(last, first) << "the last second's peak against the first second's";
  EXPECT_LT(last, silent) << "the last second's peak against the first second's of silence";
}

INSTANTIATE_TEST_SUITE_P(SpaceStability, AtTheEnds, ::testing::ValuesIn(Extremes()),
                         [](const ::testing::TestParamInfo<Extreme>& info) { return Name(info.param); });

// The cells of the cross forms' feedback (first) and cross feedback: as
// stored while |fb| + |cfb| stays within 99 %, else both scaled by 0.99 /
// (|fb| + |cfb|) with their signs.
TEST(SpaceStability, TheCrossFormsHoldTheirLoopGainInTheSetUpOnly) {
  struct Form {
    int32_t code;
    int fbParam, crossParam;  // parameters
    int fbCell, crossCell;    // cells
  };
  const Form forms[] = {{0x1510, 2, 3, 2, 5}, {0x1810, 1, 2, 1, 5}, {0x2210, 2, 3, 4, 5}};
  struct Case {
    int32_t fb, cross;
  };
  const Case cases[] = {{60, 39}, {-99, 0}, {0, 99}, {-50, -49}, {40, 40},  // as stored
                        {60, 60}, {70, 40}, {-99, 99}, {99, -1}, {-10, -95}, {1, 99}};
  const EffectContext cx = Context(44100);
  for (const Form& f : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << f.code << std::dec << " " << c.fb << "/" << c.cross);
      EffectSetting s = SESetting(f.code);
      s.Params[f.fbParam] = c.fb;
      s.Params[f.crossParam] = c.cross;
      TSEState st;
      SetupSE(s, st, 0, cx);
      const int sum = std::abs(c.fb) + std::abs(c.cross);
      if (sum <= 99) {
        EXPECT_EQ(st.CoefF(f.fbCell), static_cast<float>(c.fb / 100.0));
        EXPECT_EQ(st.CoefF(f.crossCell), static_cast<float>(c.cross / 100.0));
      } else {
        const double scale = 0.99 / (sum / 100.0);
        EXPECT_FLOAT_EQ(st.CoefF(f.fbCell), static_cast<float>(c.fb / 100.0 * scale));
        EXPECT_FLOAT_EQ(st.CoefF(f.crossCell), static_cast<float>(c.cross / 100.0 * scale));
        EXPECT_LE(std::fabs(st.CoefF(f.fbCell)) + std::fabs(st.CoefF(f.crossCell)), 0.99f + 1e-6f);
      }
      EXPECT_EQ(s.Params[f.fbParam], c.fb) << "the setting keeps what it holds";
      FreeSE(st);
    }
  }
}

// The phasers' resonance cell: as stored within +-99, held there beyond.
TEST(SpaceStability, ThePhasersResonanceIsHeldToNinetyNine) {
  const EffectContext cx = Context(44100);
  struct Case {
    int32_t stored;
    float cell;
  };
  const Case cases[] = {{100, 0.99f}, {-100, -0.99f}, {99, 0.99f}, {-99, -0.99f}, {-60, -0.6f}, {0, 0.0f}};
  for (int32_t code : {0x2400, 0x2440}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " " << c.stored);
      TIEState ie;
      SetupIE(IESetting(code, {10, 90, c.stored}), ie, cx);
      EXPECT_EQ(ie.CoefF(4), c.cell);
      FreeIE(ie);
      TSEState se;
      SetupSE(SESetting(code, {10, 90, c.stored}), se, 0, cx);
      EXPECT_EQ(se.CoefF(4), c.cell);
      FreeSE(se);
    }
  }
}

}  // namespace stability
}  // namespace tw::spacetest
