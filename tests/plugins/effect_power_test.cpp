// The power switch of every effect library, pressed in its window as a user
// does, on the libraries as built, loaded through the program's host: the
// switch flips the power byte, and what else happens is the library's own.
// A library whose switch leaves its DSP alone sounds, after off and on, bit
// for bit as a twin that was never switched (an echo tail goes on, a carried
// excess lands, a compressor's gain goes on recovering); the reverbs clear
// every DSP object and Specsieve recalculates, so they start again silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/shell/plug_description.h"
#include "plugins/effects/Bandwell/dsp/bandwell_params.h"
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"
#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"
#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::test::effect_power {
namespace {

constexpr int32_t kPowerRate = 48000;
constexpr int kPrimeFrames = 4096;   // loud noise that leaves a state behind
constexpr int kOffFrames = 512;      // passed while the power is off
constexpr int kSilentFrames = 1024;  // then silence ...
constexpr int kQuietFrames = 2048;   // ... and quiet noise

enum class TAfter {
  kKeeps,           // the DSP keeps its state: as a twin never switched
  kRestartsSilent,  // no tail survives: silence in gives exact zeros
};

// Settings that leave a state behind (the defaults where they do).
using TSetUp = void (*)(std::vector<uint8_t>& block);

template <class T, class F>
void Change(std::vector<uint8_t>& block, F change) {
  ASSERT_EQ(block.size(), sizeof(T));
  T p;
  std::memcpy(&p, block.data(), sizeof p);
  change(p);
  std::memcpy(block.data(), &p, sizeof p);
}

void LowPassBand(std::vector<uint8_t>& block) {
  Change<bandwell::TEqualizerParams>(block, [](bandwell::TEqualizerParams& p) {
    p.Bands[0] = {1.0f, 300.0f, 0.0f, 2.0f};  // a low-pass, two sections
    p.BandOn[0] = 1;
  });
}

void TwoTaps(std::vector<uint8_t>& block) {
  Change<echoloom::TTapDelayParams>(block, [](echoloom::TTapDelayParams& p) {
    p.LoopTime = 50;
    p.Feedback = 60;
    p.TapCount = 2;
    p.Taps[0] = {16384, 80};
    p.Taps[1] = {49152, -60};
  });
}

// A hard compressor with a slow release.
void Compressor(std::vector<uint8_t>& block) {
  Change<levelward::TDynamicsParams>(block, [](levelward::TDynamicsParams& p) {
    p.K[levelward::kCompAttack] = 0.0f;
    p.K[levelward::kCompThreshold] = 0.5f;  // -30 dB
    p.K[levelward::kCompRelease] = 0.5f;
    p.K[levelward::kCompRatio] = 1.0f;
    p.K[levelward::kCompKnee] = 0.0f;
    p.CompOn = 1;
  });
}

void LowThresholds(std::vector<uint8_t>& block) {
  Change<triclamp::TMultibandCompParams>(block, [](triclamp::TMultibandCompParams& p) {
    for (int32_t& t : p.Threshold) t = -240;
    for (int32_t& r : p.Ratio) r = 96;
    p.Release = 2000;
  });
}

// No random movement (every depth 0), the wet signal alone: the chorus line
// is a plain delay, so that two loaded copies sound alike.
void StillChorus(std::vector<uint8_t>& block) {
  Change<wobbet::TTremoloVibratoParams>(block, [](wobbet::TTremoloVibratoParams& p) {
    p.TremoloDepth = 0.0f;
    p.ChorusSize = 1.0f;
    p.ChorusDepth = 0.0f;
    p.WowDepth = 0.0f;
    p.DryWet = 1.0f;
    p.Gain = 0.5f;
  });
}

struct Row {
  const char* name;
  int channels;
  int switchAt;           // the byte the switch flips
  vcl::TPoint power;      // a client point inside the switch
  TAfter after;
  int changedPerPress;    // GetPlugChanged per press: a recalculation raises it
  TSetUp setUp;           // null: the defaults
};

const Row kRows[] = {
    {"Amberhall", 2, 88, {484, 24}, TAfter::kRestartsSilent, 0, nullptr},
    {"Ambermote", 1, 88, {484, 24}, TAfter::kRestartsSilent, 0, nullptr},
    {"Vastroom", 6, 88, {484, 24}, TAfter::kRestartsSilent, 0, nullptr},
    {"Vastnook", 7, 88, {484, 24}, TAfter::kRestartsSilent, 0, nullptr},
    {"Vastbase", 6, 88, {484, 24}, TAfter::kRestartsSilent, 0, nullptr},
    // Its window recalculates after every change, the power's too; the
    // filters' states stay.
    {"Bandwell", 2, 174, {110, 312}, TAfter::kKeeps, 1, LowPassBand},
    {"Wobbet", 2, 28, {360, 12}, TAfter::kKeeps, 0, StillChorus},
    {"Panwise", 2, 24, {340, 12}, TAfter::kKeeps, 0, nullptr},
    {"Keyslide", 2, 16, {340, 12}, TAfter::kKeeps, 0, nullptr},
    {"Levelward", 2, 71, {850, 13}, TAfter::kKeeps, 0, Compressor},
    {"Triclamp", 2, 68, {555, 12}, TAfter::kKeeps, 0, LowThresholds},
    // The block's own switch, which the DSP follows through a recalculation.
    {"Specsieve", 2, 0, {450, 10}, TAfter::kRestartsSilent, 1, nullptr},
    {"Echoloom", 2, 284, {246, 11}, TAfter::kKeeps, 0, TwoTaps},
    {"Crestgrit", 2, 68, {277, 10}, TAfter::kKeeps, 0, nullptr},
};

class EffectPower : public EffectLibraryFixture {
 protected:
  static std::vector<uint8_t> Bytes(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    std::vector<uint8_t> b(static_cast<size_t>(std::max(size, 0)));
    if (!b.empty()) std::memcpy(b.data(), block, b.size());
    return b;
  }
  // Interleaved frames through PostWave (separate channels) where the
  // library exports it, else through PostWaveData.
  static void Post(const TPlugRec& rec, std::vector<float>& data, int channels) {
    const int frames = static_cast<int>(data.size()) / channels;
    if (rec.PostWave == nullptr) {
      rec.PostWaveData(data.data(), kPowerRate, channels, frames);
      return;
    }
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float*> pointers;
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) planes[c][i] = data[static_cast<size_t>(i * channels + c)];
      pointers.push_back(planes[c].data());
    }
    rec.PostWave(pointers.data(), kPowerRate, channels, frames);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < frames; ++i) data[static_cast<size_t>(i * channels + c)] = planes[c][i];
  }
  // A copy of the library with the row's settings.
  TPlugRec& Prepared(const Row& row) {
    TPlugRec& rec = LoadEffect(row.name);
    if (row.setUp != nullptr) {
      std::vector<uint8_t> b = Bytes(rec);
      row.setUp(b);
      rec.SetData(b.data(), static_cast<int32_t>(b.size()));
    }
    return rec;
  }
};

std::vector<float> Prime(int channels) {
  std::vector<float> x = SeededNoise(static_cast<size_t>(kPrimeFrames * channels), 11, 1.5f);
  // The last frame well above full scale (Crestgrit carries what it takes off).
  std::fill(x.end() - channels, x.end(), 1.9f);
  return x;
}

std::vector<float> Continuation(int channels) {
  std::vector<float> x(static_cast<size_t>(kSilentFrames * channels), 0.0f);
  const std::vector<float> quiet = SeededNoise(static_cast<size_t>(kQuietFrames * channels), 12, 0.05f);
  x.insert(x.end(), quiet.begin(), quiet.end());
  return x;
}

bool AllZero(const std::vector<float>& x, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (std::bit_cast<uint32_t>(x[i]) != 0u) return false;
  return true;
}

TEST_F(EffectPower, OffAndOnKeepsTheStateWhereTheLibraryKeepsItAndTheReverbsRestartSilent) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const plug::TPlugDescription* d = plug::FindPlugLibrary(row.name);
    ASSERT_NE(d, nullptr);
    // The switched copy, a twin never switched, and a fresh one never primed.
    TPlugRec& switched = Prepared(row);
    TPlugRec& twin = Prepared(row);
    TPlugRec& fresh = Prepared(row);
    ASSERT_TRUE(switched.Loaded && twin.Loaded && fresh.Loaded);
    // All three windows shown, as a window may settle values of the block
    // when it paints.
    switched.SetText("switched");
    twin.SetText("twin");
    fresh.SetText("fresh");
    for (TPlugRec* rec : {&switched, &twin, &fresh}) rec->Show();
    vcl::testkit::ProcessEvents();
    vcl::TForm* window = FindForm(std::string(row.name) + "  switched");
    ASSERT_NE(window, nullptr);

    std::vector<float> a = Prime(row.channels), b = a;
    Post(switched, a, row.channels);
    Post(twin, b, row.channels);
    ASSERT_EQ(a, b) << "the copies sound alike";

    const int32_t changed = Changed(switched);
    vcl::testkit::Click(window, row.power.X, row.power.Y);
    ASSERT_EQ(Bytes(switched)[static_cast<size_t>(row.switchAt)], 0) << "the press switches off";
    EXPECT_EQ(switched.GetActivePlug(), d->PowerByte < 0);
    EXPECT_EQ(Changed(switched), changed + row.changedPerPress);
    std::vector<float> off = SeededNoise(static_cast<size_t>(kOffFrames * row.channels), 13), in = off;
    Post(switched, off, row.channels);
    EXPECT_EQ(off, in) << "off: the blocks pass bit for bit";
    vcl::testkit::Click(window, row.power.X, row.power.Y);
    ASSERT_EQ(Bytes(switched)[static_cast<size_t>(row.switchAt)], 1);
    EXPECT_TRUE(switched.GetActivePlug());
    EXPECT_EQ(Changed(switched), changed + 2 * row.changedPerPress);

    std::vector<float> after = Continuation(row.channels), kept = after, anew = after;
    Post(switched, after, row.channels);
    Post(twin, kept, row.channels);
    Post(fresh, anew, row.channels);
    const size_t silent = static_cast<size_t>(kSilentFrames * row.channels);
    ASSERT_NE(kept, anew) << "the primed twin sounds otherwise than a fresh copy: there was a state";
    if (row.after == TAfter::kKeeps) {
      EXPECT_EQ(after, kept) << "as the twin that was never switched";
    } else {
      EXPECT_TRUE(AllZero(after, silent)) << "silence in gives exact zeros";
      EXPECT_FALSE(AllZero(kept, silent)) << "the twin's tail goes on";
      EXPECT_EQ(after, anew) << "as a fresh copy";
    }
    for (TPlugRec* rec : {&switched, &twin, &fresh}) rec->Hide();
  }
}

}  // namespace
}  // namespace tw::test::effect_power
