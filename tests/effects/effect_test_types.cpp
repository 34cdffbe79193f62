/*
 * Builds, once, a type table of test arms that drive the slot engine without any real effect
 * family. Each set-up arm copies what it needs from the setting into the state's cells and may ask
 * for work memory. Each process arm reads those cells and buffers and writes the line position it
 * reached back into cell 5, so a line continues across blocks. The gain arms keep parameters 1 to
 * 3 and the pair, the huge arms ask for 2^40 elements, and two codes carry only one arm each.
 */
#include "tests/effects/effect_test_types.h"

namespace tw::test {

namespace {

// Row 2's range runs backwards (100 to -100), so the guard is tested in either order. Rows 0 and 3
// are not guarded and keep any value.
constexpr EffectRow kGainRows[] = {
    {.Param = 0, .LabelId = 0x40180F01, .Unit = "%", .Min = 0, .Max = 200},
    {.Param = 1, .Label = "Line", .Min = 1, .Max = 1000, .Guarded = true},
    {.Param = 2, .Label = "Curve", .Min = 100, .Max = -100, .Scale = 30, .Guarded = true},
    {.Param = 3, .Label = "Free", .Min = 0, .Max = 10},
    {.Param = 4, .LabelId = kDrylevelText, .Unit = "%", .Min = -100, .Max = 100},
};
// Five defaults, so parameters from index 5 on are left as they are.
constexpr int32_t kGainDefaults[] = {100, 10, 0, 5, 50};

void KeepSeen(EffectCells& s, const EffectSetting& p) {
  // Parameter 0 is a percentage: 50 gives a factor of 0.5 and 200 a factor of 2.
  s.SetCoefF(0, static_cast<float>(p.Params[0]) / 100.0f);
  s.SetCoefI(1, p.Params[1]);
  s.SetCoefI(2, p.Params[2]);
  s.SetCoefI(3, p.Params[3]);
  s.SetCoefI(5, 0);  // the line position
}

void GainSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) {
  KeepSeen(s, p);
  // The line holds P1 floats, the same length GainProcessIE reads back from cell 1, so its wrap
  // stays inside the line.
  AllocateWork<float>(s, p.Params[1]);
}

void GainProcessIE(float* x, int32_t count, TIEState& s) {
  const float g = s.CoefF(0);
  float* line = static_cast<float*>(s.Buffer);
  const int32_t len = s.CoefI(1);
  int32_t at = s.CoefI(5);
  for (int32_t i = 0; i < count; ++i) {
    x[i] *= g;
    line[at] = x[i];
    // A line of 4 and a block of 6 write slots 0, 1, 2, 3, 0, 1 and store 2 for the next block.
    if (++at >= len) at = 0;
  }
  s.SetCoefI(5, at);
}

void GainSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext&) {
  KeepSeen(s, p);
  s.SetCoefI(4, pair);
  AllocateWork<float>(s, p.Params[1]);
  AllocateWork2<float>(s, p.Params[1]);
}

void GainProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  const float g = s.CoefF(0);
  float* line = static_cast<float*>(s.Buffer);
  float* line2 = static_cast<float*>(s.Buffer2);
  const int32_t len = s.CoefI(1);
  int32_t at = s.CoefI(5);
  for (int32_t i = 0; i < count; ++i) {
    // a is updated from b's value before b changes: g = 2, a = 1, b = 3 give a = 5 and b = 7.
    a[i] = a[i] * g + b[i];
    b[i] = b[i] * g + 1.0f;
    line[at] = a[i];
    line2[at] = b[i];
    if (++at >= len) at = 0;
  }
  s.SetCoefI(5, at);
}

void HugeSetupIE(const EffectSetting&, TIEState& s, const EffectContext&) {
  // 2^40 doubles is 8 TiB.
  AllocateWork<double>(s, int64_t{1} << 40);
}
void HugeSetupSE(const EffectSetting&, TSEState& s, int32_t, const EffectContext&) {
  AllocateWork<float>(s, 16);
  // The first request is small and the second huge, so a failure comes after one block of work
  // memory was already given.
  AllocateWork2<double>(s, int64_t{1} << 40);
}

void MarkSetupIE(const EffectSetting&, TIEState& s, const EffectContext&) { s.SetCoefI(0, 1); }
void MarkSetupSE(const EffectSetting&, TSEState& s, int32_t, const EffectContext&) { s.SetCoefI(0, 1); }

void NegateIE(float* x, int32_t count, TIEState&) {
  for (int32_t i = 0; i < count; ++i) x[i] = -x[i];
}
void NegateSE(float* a, float* b, int32_t count, TSEState&) {
  for (int32_t i = 0; i < count; ++i) {
    a[i] = -a[i];
    b[i] = -b[i];
  }
}

}  // namespace

const EffectTypeTable& TestTypes() {
  // A function-local static, built on the first call, once even if threads call it together, and
  // shared by every test.
  static const EffectTypeTable table = [] {
    EffectTypeTable t;
    t.Add(IEType{kTestGain, GainSetupIE, GainProcessIE, kGainRows, kGainDefaults});
    t.Add(SEType{kTestGain, GainSetupSE, GainProcessSE, kGainRows, kGainDefaults});
    t.Add(IEType{kTestHuge, HugeSetupIE, NegateIE, {}, {}});
    t.Add(SEType{kTestHuge, HugeSetupSE, NegateSE, {}, {}});
    t.Add(IEType{kTestSetupOnly, MarkSetupIE, nullptr, {}, {}});
    t.Add(SEType{kTestSetupOnly, MarkSetupSE, nullptr, {}, {}});
    t.Add(IEType{kTestProcessOnly, nullptr, NegateIE, {}, {}});
    t.Add(SEType{kTestProcessOnly, nullptr, NegateSE, {}, {}});
    return t;
  }();
  return table;
}

}  // namespace tw::test
