// Keyslide and Wobbet as the program meets them: built into plugin/Effects,
// found by the scan, loaded through the host and driven through their entry
// points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/plugin_scan.h"
#include "platform/os/dynlib.h"
#include "plugins/effects/Keyslide/dsp/keyslide_params.h"
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/modulation_test_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::modtest {
namespace {

using namespace tw::test;

using keyslide::TPitchShiftParams;
using wobbet::TTremoloVibratoParams;

// A quiet NaN, written into parameter blocks so that the libraries' own checks must replace it
// with a held value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class ModulationLibrary : public EffectLibraryFixture {
 protected:
  // Stops at the first NaN or infinity. An empty vector counts as finite.
  static bool Finite(const std::vector<float>& v) {
    for (float x : v)
      if (!std::isfinite(x)) return false;
    return true;
  }
};

// Each built library is copied under the temporary home as plugin/Effects/<name>.tfx before the
// scan. The scan then has to find exactly these two, list them in the order Keyslide then Wobbet,
// and report neither as a synth. Reports() is streamed only when the count is wrong.
TEST_F(ModulationLibrary, TheScanFindsBothInPluginEffects) {
  namespace fs = std::filesystem;
  for (const char* name : {"Keyslide", "Wobbet"}) {
    const fs::path to = home.File(std::string("plugin/Effects/") + name + ".tfx");
    fs::create_directories(to.parent_path());
    fs::copy_file(Built(name), to);
  }
  ScanPlugins(host, "");
  ASSERT_EQ(host.PluginCount(), 2) << Reports();
  std::vector<std::string> names;
  for (int i = 0; i < host.PluginCount(); ++i) {
    names.push_back(host.GetPluginLongName(i));
    EXPECT_EQ(host.PluginIsSynth(i), 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Keyslide", "Wobbet"}));
}

// Absent exports are checked by looking the symbol up in the loaded handle. Keyslide must have no
// PostWave entry, and neither library may export the synth-only or MIDI entries named here.
TEST_F(ModulationLibrary, NamesVersionsAndEntryPoints) {
  TPlugRec& k = LoadEffect("Keyslide");
  EXPECT_STREQ(k.GetPlugName(), "Keyslide|Keyslide");
  EXPECT_EQ(k.GetPlugVersion(), 100);
  EXPECT_EQ(k.PostWave, nullptr) << "Keyslide runs its DSP in PostWaveData only";
  EXPECT_NE(k.PostWaveData, nullptr);
  EXPECT_EQ(LibrarySymbol(k.Handle, "GetIsSSynth"), nullptr);
  EXPECT_EQ(LibrarySymbol(k.Handle, "SetPlugPath"), nullptr);
  TPlugRec& w = LoadEffect("Wobbet");
  EXPECT_STREQ(w.GetPlugName(), "Wobbet|Wobbet");
  EXPECT_EQ(w.GetPlugVersion(), 101);
  EXPECT_NE(w.PostWave, nullptr);
  EXPECT_EQ(LibrarySymbol(w.Handle, "PostMIDIMessage"), nullptr);
  // The default blocks are read back through the host record: Quality 0.6 and WowFreq 1.0, with
  // both powered on.
  const TPitchShiftParams kd = Get<TPitchShiftParams>(k);
  EXPECT_EQ(kd.Quality, 0.6f);
  EXPECT_EQ(kd.Power, 1);
  const TTremoloVibratoParams wd = Get<TTremoloVibratoParams>(w);
  EXPECT_EQ(wd.WowFreq, 1.0f);
  EXPECT_EQ(wd.Power, 1);
  EXPECT_TRUE(k.GetActivePlug());
  EXPECT_TRUE(w.GetActivePlug());
}

// Three interleaved channels must come back bit for bit, while two channels must be changed.
// Wobbet's planar entry must leave eight channels alone. With a count of 7 it processes channels 0
// to 6, so channel 6 changes and channel 7 stays as it was.
TEST_F(ModulationLibrary, ChannelCountsTheyDoNotTakePassUnchanged) {
  TPlugRec& k = LoadEffect("Keyslide");
  TPlugRec& w = LoadEffect("Wobbet");
  for (TPlugRec* rec : {&k, &w}) {
    std::vector<float> three = Noise(3 * 600, 1);
    const std::vector<float> in = three;
    rec->PostWaveData(three.data(), 44100, 3, 600);
    EXPECT_EQ(three, in) << rec->GetPlugName();
    std::vector<float> two = Noise(2 * 9000, 2);
    const std::vector<float> twoIn = two;
    rec->PostWaveData(two.data(), 44100, 2, 9000);
    EXPECT_NE(two, twoIn) << rec->GetPlugName();
  }
  std::vector<std::vector<float>> eight;
  std::vector<float*> ptr;
  // Each of the eight channels gets its own seed, 3 to 10, so no two are equal.
  for (int c = 0; c < 8; ++c) eight.push_back(Noise(500, 3u + static_cast<uint32_t>(c)));
  for (auto& c : eight) ptr.push_back(c.data());
  const auto in = eight;
  w.PostWave(ptr.data(), 44100, 8, 500);
  EXPECT_EQ(eight, in);
  w.PostWave(ptr.data(), 44100, 7, 500);
  EXPECT_NE(eight[6], in[6]);
  EXPECT_EQ(eight[7], in[7]);
}

TEST_F(ModulationLibrary, OutOfRangeBlocksAreHeldAndSoundFinite) {
  TPlugRec& k = LoadEffect("Keyslide");
  // The three blocks are over range, all NaN, and below range. After each Set, every float must be
  // held within 0..1, and 30000 stereo frames at 48 kHz must stay finite.
  for (const TPitchShiftParams p : {TPitchShiftParams{1.0f, 1.0f, 5.0f, 1.0f, 1, {0, 0, 0}},
                                    TPitchShiftParams{kNaN, kNaN, kNaN, kNaN, 1, {0, 0, 0}},
                                    TPitchShiftParams{-1.0f, 0.0f, 1.0f, -5.0f, 1, {0, 0, 0}}}) {
    Set(k, p);
    const TPitchShiftParams held = Get<TPitchShiftParams>(k);
    for (float v : {held.Key, held.Fine, held.Quality, held.XFade}) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    std::vector<float> x = Noise(2 * 30000, 4);
    k.PostWaveData(x.data(), 48000, 2, 30000);
    EXPECT_TRUE(Finite(x));
  }
  // The last block's XFade of -5 was held at 0.
  EXPECT_EQ(Get<TPitchShiftParams>(k).XFade, 0.0f);
  TPlugRec& w = LoadEffect("Wobbet");
  Set(w, TTremoloVibratoParams{-2.0f, 3.0f, -2.0f, kNaN, -2.0f, 0.5f, 2.0f, 1, {0, 0, 0}});
  const TTremoloVibratoParams held = Get<TTremoloVibratoParams>(w);
  EXPECT_EQ(held.ChorusSize, 1.0f);
  EXPECT_EQ(held.TremoloDepth, 0.0f);
  EXPECT_EQ(held.ChorusDepth, 0.0f);
  EXPECT_EQ(held.WowDepth, 0.0f);
  // This is the same value as Wobbet's default WowFreq read in NamesVersionsAndEntryPoints.
  EXPECT_EQ(held.WowFreq, 1.0f);
  EXPECT_EQ(held.Gain, 1.0f);
  std::vector<float> l = Noise(20000, 5), r = Noise(20000, 6);
  float* ch[2] = {l.data(), r.data()};
  w.PostWave(ch, 96000, 2, 20000);
  EXPECT_TRUE(Finite(l) && Finite(r));
}

// The audio entries run on a thread of their own, so ThreadAllocations counts only their
// allocations. One call of each entry at 44100 comes before the count is taken. Inside the counted
// loop the rate switches to 48000 at the hundredth round, so even that change must allocate
// nothing.
TEST_F(ModulationLibrary, TheAudioEntriesAllocateNothingOnceTheyHaveTheRate) {
  TPlugRec& k = LoadEffect("Keyslide");
  TPlugRec& w = LoadEffect("Wobbet");
  TPitchShiftParams kp = Get<TPitchShiftParams>(k);
  kp.Key = 1.0f;
  kp.Quality = 0.0f;  // short windows: many grains a call
  Set(k, kp);
  // If the thread never stores a result, the all-ones start makes the expectation fail rather than
  // pass.
  uint64_t allocations = ~0ull;
  std::thread audio([&] {
    std::vector<float> data = Noise(2 * 4096, 7), l = Noise(256, 8), r = Noise(256, 9);
    float* ch[2] = {l.data(), r.data()};
    k.PostWaveData(data.data(), 44100, 2, 256);
    w.PostWave(ch, 44100, 2, 256);
    const uint64_t before = ThreadAllocations();
    for (int i = 0; i < 200; ++i) {
      const int rate = i < 100 ? 44100 : 48000;
      k.PostWaveData(data.data(), rate, 2, 4096);
      k.PostWaveData(data.data(), rate, 1, 256);
      w.PostWave(ch, rate, 2, 256);
      w.PostWaveData(data.data(), rate, 2, 4096);
    }
    allocations = ThreadAllocations() - before;
  });
  // The join comes before allocations is read, so the read never overlaps the thread's store.
  audio.join();
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace tw::modtest
