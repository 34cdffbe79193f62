// The slot engine's frame: the state records and their cells, set-up,
// processing and release of insertion and system effects over every
// catalogued code, the tail case, the guard of the rows, work memory, and
// the outside library's path.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/dsp/effect_codes.h"
#include "effects/dsp/effect_slot.h"
#include "effects/dsp/outside_effects.h"
#include "effects/effect_catalogue.h"
#include "tests/effects/effect_setting.h"
#include "tests/effects/effect_test_types.h"
#include "tests/effects/signal_bits.h"

namespace tw {
namespace {

using test::kTestGain;
using test::kTestHuge;
using test::kTestProcessOnly;
using test::kTestSetupOnly;
using test::TestTypes;

// Context passes this to test::Context, so EngineBufSamples is 2 x 64 = 128.
constexpr int32_t kFrames = 64;

EffectContext Context(int32_t rate = 48000) { return test::Context(rate, kFrames); }

EffectContext TestContext() {
  EffectContext cx = Context();
  // Only this context carries TestTypes; the kTest codes below are set up against it.
  cx.Types = &TestTypes();
  return cx;
}

using test::Setting;

// A ramp with a sign change and a few odd values, so that bit-for-bit
// comparisons see every kind of sample.
std::vector<float> Signal(int32_t n = kFrames, float scale = 1.0f) {
  std::vector<float> x(static_cast<size_t>(n));
  // This gives a ramp from -scale/2 to just under scale/2; with n=64 and scale 1, x[0] is -0.5 and
  // x[63] is 31/64 = 0.484375.
  for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] = scale * (static_cast<float>(i) - n / 2.0f) / n;
  if (n > 3) {
    // Samples 1 to 3 are overwritten with negative zero, the smallest denormal, and a value
    // outside -1..1.
    x[1] = -0.0f;
    x[2] = std::numeric_limits<float>::denorm_min();
    x[3] = 1.5f;
  }
  return x;
}

using test::SameBits;

// The codes the slot engine meets: every catalogued one, and one nobody knows.
std::vector<int32_t> EveryCode() {
  std::vector<int32_t> codes;
  for (const EffectCode& c : EffectCatalogue()) codes.push_back(c.Code);
  // 0x7777 is not catalogued and is treated as an unknown code below.
  codes.push_back(0x7777);
  return codes;
}

// These codes are expected to set up active and to pass samples bit for bit.
constexpr int32_t kNameOnlyCodes[] = {0x1010, 0x1100, 0x2800, 0x2E10, 0x3100, 0x3110, 0x3900, 0x5000, 0x5800, 0x0900};

// ------------------------------------------------------------------ cells

TEST(EffectCells, HoldFloatsAndIntegersByTheirBits) {
  TIEState s;
  s.SetCoefF(0, 1.5f);
  // A cell holds 32 bits that can be read as either int or float; the integer 1 read as a float is
  // the smallest denormal.
  s.SetCoefI(1, 0x3F800000);  // 1.0f's pattern
  s.SetCoefI(2, 1);
  s.SetCoefI(3, static_cast<int32_t>(0x7FC00001));  // a NaN's pattern
  EXPECT_EQ(s.CoefF(0), 1.5f);
  EXPECT_EQ(s.Coef[0], std::bit_cast<uint32_t>(1.5f));
  EXPECT_EQ(s.CoefI(1), 0x3F800000);
  EXPECT_EQ(s.CoefF(1), 1.0f);
  EXPECT_EQ(s.CoefF(2), std::numeric_limits<float>::denorm_min());
  // FillCoefD widens each cell's float view to double, so cell 3's NaN pattern stays a NaN.
  FillCoefD(s);
  EXPECT_EQ(s.CoefD[0], 1.5);
  EXPECT_EQ(s.CoefD[1], 1.0);
  EXPECT_EQ(s.CoefD[2], static_cast<double>(std::numeric_limits<float>::denorm_min()));
  EXPECT_TRUE(std::isnan(s.CoefD[3]));
  // Outside 0..63 nothing is written and 0 is read.
  TSEState e;
  const auto before = e.Coef;
  // Indices 64, -1 and 1000 lie outside 0..63; they leave Coef unchanged and read as 0.
  e.SetCoefF(64, 1.0f);
  e.SetCoefI(-1, 5);
  e.SetCoefI(1000, 5);
  EXPECT_EQ(e.Coef, before);
  EXPECT_EQ(e.CoefI(64), 0);
  EXPECT_EQ(e.CoefF(-1), 0.0f);
}

// ------------------------------------------------------- every code, both sides

// A plug-in slot is its holder's (the engine calls the plug-in itself).
TEST(EffectSlot, DisabledEmptyAndPluginSlotsStayInactive) {
  const EffectContext cx = Context();
  for (int32_t code : EveryCode()) {
    // There are three settings per code: the code switched off, kEfxNone and kEfxPlugin. None of
    // them activates, allocates, counts a block or alters a sample.
    for (const EffectSetting& s : {Setting(code, {}, 0), Setting(kEfxNone), Setting(kEfxPlugin)}) {
      TIEState ie;
      TSEState se;
      SetupIE(s, ie, cx);
      SetupSE(s, se, 0, cx);
      EXPECT_FALSE(ie.Active) << std::hex << code;
      EXPECT_FALSE(se.Active) << std::hex << code;
      EXPECT_EQ(ie.Buffer, nullptr);
      EXPECT_EQ(se.Buffer, nullptr);
      std::vector<float> a = Signal(), b = Signal(kFrames, 0.5f);
      const std::vector<float> a0 = a, b0 = b;
      bool running = true, produced = true;
      ProcessIEBlock(a.data(), ie, 0, kFrames - 1, running, produced, false, cx);
      float* pair[2] = {a.data(), b.data()};
      ProcessSEBlock(pair, se, 0, kFrames - 1, running, produced, false, cx);
      EXPECT_EQ(ie.Processed, 0);
      EXPECT_EQ(se.Processed, 0);
      EXPECT_TRUE(SameBits(a, a0) && SameBits(b, b0)) << std::hex << code;
    }
  }
}

TEST(EffectSlot, NameOnlyAndUnknownCodesAreActiveAndPassBitForBit) {
  const EffectContext cx = Context();
  std::vector<int32_t> codes(std::begin(kNameOnlyCodes), std::end(kNameOnlyCodes));
  codes.push_back(0x7777);
  // 0x12345 goes past 16 bits and is still accepted as an unknown code.
  codes.push_back(0x12345);
  for (int32_t code : codes) {
    TIEState ie;
    TSEState se;
    SetupIE(Setting(code, {1, 2, 3}), ie, cx);
    SetupSE(Setting(code, {1, 2, 3}), se, 1, cx);
    ASSERT_TRUE(ie.Active) << std::hex << code;
    ASSERT_TRUE(se.Active) << std::hex << code;
    EXPECT_EQ(ie.EffectType, code);
    std::vector<float> a = Signal(), b = Signal(kFrames, -2.0f);
    const std::vector<float> a0 = a, b0 = b;
    bool running = true, produced = true;
    ProcessIEBlock(a.data(), ie, 0, kFrames - 1, running, produced, false, cx);
    float* pair[2] = {a.data(), b.data()};
    ProcessSEBlock(pair, se, 0, kFrames - 1, running, produced, false, cx);
    EXPECT_EQ(ie.Processed, 1);
    EXPECT_EQ(se.Processed, 1);
    EXPECT_TRUE(SameBits(a, a0) && SameBits(b, b0)) << std::hex << code;
    // Release resets Active and EffectType to kEfxNone on both sides.
    FreeIE(ie);
    FreeSE(se);
    EXPECT_FALSE(ie.Active);
    EXPECT_EQ(ie.EffectType, kEfxNone);
    EXPECT_EQ(se.EffectType, kEfxNone);
  }
}

TEST(EffectSlot, FirstAfterLastChangesNothing) {
  for (const EffectContext& cx : {Context(), TestContext()}) {
    for (int32_t code : {0x0000, 0x1000, 0x2800, kTestGain, kTestProcessOnly}) {
      TIEState ie;
      TSEState se;
      SetupIE(Setting(code, {50, 10}), ie, cx);
      SetupSE(Setting(code, {50, 10}), se, 0, cx);
      std::vector<float> a = Signal(), b = Signal();
      const std::vector<float> a0 = a;
      bool running = false, produced = false;
      // A first index past the last one is an empty range. Processed stays 0 and running and
      // produced keep their false values, even with the silent argument true.
      ProcessIEBlock(a.data(), ie, 10, 9, running, produced, true, cx);
      float* pair[2] = {a.data(), b.data()};
      ProcessSEBlock(pair, se, 10, 9, running, produced, true, cx);
      EXPECT_EQ(ie.Processed, 0) << std::hex << code;
      EXPECT_EQ(se.Processed, 0) << std::hex << code;
      EXPECT_FALSE(running);
      EXPECT_FALSE(produced);
      EXPECT_TRUE(SameBits(a, a0) && SameBits(b, a0));
      FreeIE(ie);
      FreeSE(se);
    }
  }
}

// ------------------------------------------------------------------ tail case

TEST(EffectSlot, ASilentTrackRingsOnInATailTypeOnly) {
  const EffectContext cx = Context();
  struct Case {
    int32_t code;
    bool tail;
  };
  for (const Case c : {Case{0x1000, true}, Case{0x1800, true}, Case{0x3900, true}, Case{0x0100, false},
                       Case{0x0000, false}, Case{0x2800, false}}) {
    EXPECT_EQ(IsIETailCode(c.code), c.tail);
    TIEState ie;
    // All parameters are zero and the silent argument is true, so IsIETailCode alone decides the
    // outcome.
    SetupIE(Setting(c.code, {0, 0, 0}), ie, cx);
    std::vector<float> buf(kFrames, 0.25f);  // what the buffer held before
    bool running = false, produced = false;
    // Processing starts at frame 8, yet a tail type clears from frame 0, as the loop below checks;
    // a non-tail type leaves the 0.25 fill.
    ProcessIEBlock(buf.data(), ie, 8, kFrames - 1, running, produced, true, cx);
    EXPECT_EQ(running, c.tail) << std::hex << c.code;
    EXPECT_EQ(produced, c.tail) << std::hex << c.code;
    EXPECT_EQ(ie.Processed, 1);
    // The whole buffer, from its first sample, is cleared for a tail.
    for (float v : buf) EXPECT_EQ(v, c.tail ? 0.0f : 0.25f) << std::hex << c.code;
    // Not silent: nothing runs either way.
    std::vector<float> again(kFrames, 0.25f);
    running = produced = false;
    ProcessIEBlock(again.data(), ie, 0, kFrames - 1, running, produced, false, cx);
    EXPECT_FALSE(running);
    for (float v : again) EXPECT_EQ(v, 0.25f);
    FreeIE(ie);
  }
}

TEST(EffectSlot, TheSystemSideHasNoTail) {
  const EffectContext cx = TestContext();
  TSEState se;
  SetupSE(Setting(kTestGain, {200, 4}), se, 0, cx);
  std::vector<float> a(kFrames, 0.25f), b(kFrames, 0.5f);
  bool running = false, produced = false;
  float* pair[2] = {a.data(), b.data()};
  // The block is counted in Processed, but silence leaves running and produced false and a[0]
  // untouched.
  ProcessSEBlock(pair, se, 0, kFrames - 1, running, produced, true, cx);
  EXPECT_FALSE(running);
  EXPECT_FALSE(produced);
  EXPECT_EQ(se.Processed, 1);
  EXPECT_EQ(a[0], 0.25f);
  FreeSE(se);
}

// ------------------------------------------------------- arms, guard, memory

TEST(EffectSlot, ArmsRunOnFirstToLastOnly) {
  const EffectContext cx = TestContext();
  TIEState ie;
  // P0 200 gives a factor of 200/100 = 2 (compare P0 50 giving 0.5 below), so x[5] becomes 2*x0[5]
  // while x[4] and x[21] keep their values.
  SetupIE(Setting(kTestGain, {200, 8}), ie, cx);
  std::vector<float> x = Signal();
  const std::vector<float> x0 = x;
  bool running = true, produced = true;
  ProcessIEBlock(x.data(), ie, 5, 20, running, produced, false, cx);
  for (int32_t i = 0; i < kFrames; ++i) EXPECT_EQ(x[i], (i >= 5 && i <= 20 ? 2.0f : 1.0f) * x0[i]) << i;
  FreeIE(ie);

  TSEState se;
  SetupSE(Setting(kTestProcessOnly), se, 2, cx);
  std::vector<float> a = Signal(), b = Signal(kFrames, 3.0f);
  const std::vector<float> a0 = a, b0 = b;
  float* pair[2] = {a.data(), b.data()};
  // The process-only type negates both channels, and only frames 0 to 3.
  ProcessSEBlock(pair, se, 0, 3, running, produced, false, cx);
  for (int32_t i = 0; i < kFrames; ++i) {
    EXPECT_EQ(a[i], i <= 3 ? -a0[i] : a0[i]);
    EXPECT_EQ(b[i], i <= 3 ? -b0[i] : b0[i]);
  }
  FreeSE(se);
}

TEST(EffectSlot, SetupHandsTheArmItsPairAndFillsCoefD) {
  const EffectContext cx = TestContext();
  for (int32_t pair : {0, 1, 2, 3}) {
    TSEState se;
    SetupSE(Setting(kTestGain, {50, 4}), se, pair, cx);
    // The pair passed to SetupSE is stored in cell 4.
    EXPECT_EQ(se.CoefI(4), pair);
    EXPECT_EQ(se.CoefD[0], 0.5);
    // Cell 1 holds the integer 4, so its double is the float with bit pattern 4, not 4.0.
    EXPECT_EQ(se.CoefD[1], static_cast<double>(std::bit_cast<float>(4)));
    FreeSE(se);
  }
  TIEState ie;
  // The setup-only type writes cell 0 and leaves Process null, and such a state passes its input.
  SetupIE(Setting(kTestSetupOnly), ie, cx);
  EXPECT_EQ(ie.CoefI(0), 1);
  EXPECT_EQ(ie.Process, nullptr);  // passes
  FreeIE(ie);
}

TEST(EffectSlot, GuardedRowsAreClampedInThePrivateCopyOnly) {
  const EffectContext cx = TestContext();
  struct Case {
    int32_t p1, p2, p3;
    int32_t seen1, seen2, seen3;
  };
  // As the cases show, P1 is clamped to 1..1000 (0 and -5 become 1, 5000 becomes 1000), P2 to
  // -100..100, and P3 is left alone.
  const Case cases[] = {
      {0, 0, 50, 1, 0, 50},                         // a zero length becomes 1; P3 is not guarded
      {-5, 500, -3, 1, 100, -3},                    // the reversed row clamps to -100..100
      {5000, -500, 99999, 1000, -100, 99999},
      {INT32_MIN, INT32_MAX, INT32_MIN, 1, 100, INT32_MIN},
      {37, 7, 4, 37, 7, 4},
  };
  for (const Case& c : cases) {
    const EffectSetting stored = Setting(kTestGain, {100, c.p1, c.p2, c.p3});
    TIEState ie;
    TSEState se;
    SetupIE(stored, ie, cx);
    SetupSE(stored, se, 0, cx);
    for (const EffectCells* cells : {static_cast<const EffectCells*>(&ie), static_cast<const EffectCells*>(&se)}) {
      EXPECT_EQ(cells->CoefI(1), c.seen1) << c.p1;
      EXPECT_EQ(cells->CoefI(2), c.seen2) << c.p2;
      EXPECT_EQ(cells->CoefI(3), c.seen3) << c.p3;
    }
    // The line holds one float per guarded step; for example, 37 gives 148 bytes.
    EXPECT_EQ(ie.BufferBytes, int64_t{c.seen1} * 4);
    EXPECT_EQ(stored.Params[1], c.p1);  // the slot keeps what it holds
    // The arm's line is as long as its guarded length: a block runs round it.
    std::vector<float> x = Signal(3000);
    bool running = true, produced = true;
    ProcessIEBlock(x.data(), ie, 0, 2999, running, produced, false, cx);
    FreeIE(ie);
    FreeSE(se);
  }
}

TEST(EffectSlot, SettingUpTwiceFreesTheFirstMemoryAndReleasingTwiceIsHarmless) {
  const EffectContext cx = TestContext();
  TIEState ie;
  TSEState se;
  SetupIE(Setting(kTestGain, {100, 100}), ie, cx);
  SetupSE(Setting(kTestGain, {100, 100}), se, 0, cx);
  EXPECT_NE(ie.Buffer, nullptr);
  EXPECT_NE(se.Buffer2, nullptr);
  // A second set-up replaces the first memory, so the new sizes follow the new P1: 200*4 = 800
  // bytes and 300*4 = 1200 bytes.
  SetupIE(Setting(kTestGain, {100, 200}), ie, cx);  // the first line is freed (the leak check sees it)
  SetupSE(Setting(kTestGain, {100, 300}), se, 0, cx);
  EXPECT_EQ(ie.BufferBytes, 800);
  EXPECT_EQ(se.Buffer2Bytes, 1200);
  // Setting up with on=0 releases memory and deactivates rather than keeping the old state.
  SetupIE(Setting(kTestGain, {100, 200}, 0), ie, cx);  // switched off: released
  EXPECT_FALSE(ie.Active);
  EXPECT_EQ(ie.Buffer, nullptr);
  // Each Free repeats on an already released state and still leaves null buffers and kEfxNone.
  FreeIE(ie);
  FreeIE(ie);
  FreeSE(se);
  FreeSE(se);
  EXPECT_EQ(se.Buffer, nullptr);
  EXPECT_EQ(se.Buffer2, nullptr);
  EXPECT_EQ(se.EffectType, kEfxNone);
}

TEST(EffectSlot, WorkMemoryThatCannotBeHadLeavesAStateThatPasses) {
  const EffectContext cx = TestContext();
  TIEState ie;
  TSEState se;
  // The state stays active with null buffers and WorkMissing 1, and the process calls below must
  // pass bit for bit.
  SetupIE(Setting(kTestHuge), ie, cx);
  SetupSE(Setting(kTestHuge), se, 0, cx);
  EXPECT_TRUE(ie.Active);
  EXPECT_TRUE(se.Active);
  EXPECT_EQ(ie.Buffer, nullptr);
  EXPECT_EQ(se.Buffer2, nullptr);
  EXPECT_EQ(ie.WorkMissing, 1);
  std::vector<float> a = Signal(), b = Signal();
  const std::vector<float> a0 = a;
  bool running = true, produced = true;
  ProcessIEBlock(a.data(), ie, 0, kFrames - 1, running, produced, false, cx);
  float* pair[2] = {a.data(), b.data()};
  ProcessSEBlock(pair, se, 0, kFrames - 1, running, produced, false, cx);
  EXPECT_TRUE(SameBits(a, a0) && SameBits(b, a0));
  FreeIE(ie);
  FreeSE(se);
  // The next set-up starts afresh.
  SetupIE(Setting(kTestProcessOnly), ie, cx);
  EXPECT_EQ(ie.WorkMissing, 0);
  EXPECT_NE(ie.Process, nullptr);
  FreeIE(ie);
}

// ---------------------------------------------------------- outside library

std::string FakeOutside(const char* kind) { return test::TestPluginDir() + "libfake_outside_" + kind + ".so"; }

TEST(OutsideEffects, TheProgramsLibraryIsNotHere) {
  // A default-constructed library loads nothing, and both entry points are null.
  OutsideEffectsLibrary none;
  EXPECT_FALSE(none.Loaded());
  EXPECT_EQ(none.Entries().ProcessIE, nullptr);
  EXPECT_EQ(none.Entries().ProcessSE, nullptr);
}

TEST(OutsideEffects, RunOnlyWhenBoundAndHiResEfxIsOn) {
  OutsideEffectsLibrary whole(FakeOutside("whole"));
  OutsideEffectsLibrary ieOnly(FakeOutside("ieonly"));
  OutsideEffectsLibrary missing(FakeOutside("missing"));
  ASSERT_TRUE(whole.Loaded());
  ASSERT_TRUE(ieOnly.Loaded());
  EXPECT_EQ(ieOnly.Entries().ProcessSE, nullptr);
  EXPECT_FALSE(missing.Loaded());
  struct Case {
    const OutsideEffectsLibrary* library;
    bool hiRes;
    bool ieOutside, seOutside;
  };
  // The outside path is taken only when the library loaded, exports the side's entry and HiResEFX
  // is on; whole with HiResEFX off uses the arm on both sides, and ieOnly uses it on the system
  // side.
  const Case cases[] = {
      {&whole, true, true, true},      {&whole, false, false, false}, {&ieOnly, true, true, false},
      {&missing, true, false, false},  {nullptr, true, false, false},
  };
  for (const Case& c : cases) {
    EffectContext cx = TestContext();
    cx.HiResEFX = c.hiRes;
    // An unloaded library is treated like no library: both leave Outside null.
    cx.Outside = c.library != nullptr && c.library->Loaded() ? &c.library->Entries() : nullptr;
    TIEState ie;
    TSEState se;
    SetupIE(Setting(kTestGain, {200, 4}), ie, cx);
    SetupSE(Setting(kTestGain, {200, 4}), se, 0, cx);
    std::vector<float> x(kFrames, 0.5f), a(kFrames, 0.5f), b(kFrames, 0.25f);
    bool running = true, produced = true;
    ProcessIEBlock(x.data(), ie, 0, kFrames - 1, running, produced, false, cx);
    float* pair[2] = {a.data(), b.data()};
    ProcessSEBlock(pair, se, 0, kFrames - 1, running, produced, false, cx);
    // The stand-in negates; the arm doubles.
    EXPECT_EQ(x[7], c.ieOutside ? -0.5f : 1.0f);
    EXPECT_EQ(a[7], c.seOutside ? -0.5f : 1.25f);
    if (c.ieOutside) {  // handed the state's own cells
      EXPECT_GT(ie.CoefI(63), 0);
    }
    if (c.seOutside) {  // cells 0 and 1
      // On the system side, cell 62 reads 1 after the outside call.
      EXPECT_EQ(se.CoefI(62), 1);
    }
    FreeIE(ie);
    FreeSE(se);
  }
}

TEST(OutsideEffects, TheSynthsHandCellZeroTwice) {
  OutsideEffectsLibrary whole(FakeOutside("whole"));
  ASSERT_TRUE(whole.Loaded());
  EffectContext cx = Context();
  cx.HiResEFX = true;
  // With OutsideCoefTwice, cell 62 reads 2 instead of 1, and the plain Context suffices for code
  // 0x1800.
  cx.OutsideCoefTwice = true;
  cx.Outside = &whole.Entries();
  TSEState se;
  SetupSE(Setting(0x1800), se, 0, cx);
  std::vector<float> a(8, 1.0f), b(8, 1.0f);
  float* pair[2] = {a.data(), b.data()};
  bool running = true, produced = true;
  ProcessSEBlock(pair, se, 0, 7, running, produced, false, cx);
  EXPECT_EQ(se.CoefI(62), 2);
  EXPECT_EQ(a[0], -1.0f);
  FreeSE(se);
}

}  // namespace
}  // namespace tw
