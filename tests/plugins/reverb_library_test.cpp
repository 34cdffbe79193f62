// The five reverb libraries as the program meets them: built into
// plugin/Effects, found by the scan, loaded through the host, and driven
// through their entry points.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/plugin_scan.h"
#include "plugins/common/reverb/reverb_params.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/reverb_test_support.h"

namespace tw::test {
namespace {

using reverb::test::kAllKinds;
using reverb::ReverbName;
using reverb::TReverbKind;
using reverb::TReverbParams;
using reverb::test::Block;

// Loads the built libraries straight from TW_BIN_DIR. The records are kept in a deque, because
// emplace_back on a std::deque leaves references to earlier elements valid, so a TPlugRec&
// returned by LoadReverb stays usable while more are loaded. The destructor unloads every record
// the fixture loaded.
class ReverbLibrary : public PluginFixture {
 protected:
  ~ReverbLibrary() override {
    for (TPlugRec& rec : loaded_) host.UnloadPlugin(rec, true);
  }
  static std::string Built(TReverbKind kind) {
    std::string path = TW_BIN_DIR;
    // For Amberhall, for example, the path is TW_BIN_DIR followed by
    // "/plugin/Effects/Amberhall.tfx".
    path.append("/plugin/Effects/").append(ReverbName(kind)).append(".tfx");
    return path;
  }
  TPlugRec& LoadReverb(TReverbKind kind) {
    TPlugRec& rec = loaded_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, Built(kind), true)) << Reports();
    return rec;
  }
  // Reads the library's current block through GetData, expects it to be exactly one state block
  // long, and decodes it.
  static TReverbParams Params(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    EXPECT_EQ(size, reverb::kReverbBlockSize);
    return TReverbParams::Decode(static_cast<const uint8_t*>(block));
  }
  static void SetParams(const TPlugRec& rec, const TReverbParams& p) {
    uint8_t block[reverb::kReverbBlockSize];
    p.Encode(block);
    rec.SetData(block, sizeof block);
  }
  static void Post(const TPlugRec& rec, Block& b, int rate = 48000) {
    // PostWave takes non-const channel pointers, and the block is processed in place.
    rec.PostWave(const_cast<float**>(b.Data()), rate, b.Channels(), b.Frames());
  }

 private:
  std::deque<TPlugRec> loaded_;
};

TEST_F(ReverbLibrary, TheScanFindsAllFiveInPluginEffects) {
  namespace fs = std::filesystem;
  // Copies each built library into the temporary home's plugin/Effects so that the scan finds them
  // there. The scan must list five effects, none of them a synth, in the order of the names below.
  for (TReverbKind kind : kAllKinds) {
    const fs::path to = home.File(std::string("plugin/Effects/") + ReverbName(kind) + ".tfx");
    fs::create_directories(to.parent_path());
    fs::copy_file(Built(kind), to);
  }
  ScanPlugins(host, "");
  ASSERT_EQ(host.PluginCount(), 5) << Reports();
  std::vector<std::string> names;
  for (int i = 0; i < host.PluginCount(); ++i) {
    names.push_back(host.GetPluginLongName(i));
    EXPECT_EQ(host.PluginIsSynth(i), 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Amberhall", "Ambermote", "Vastbase", "Vastnook", "Vastroom"}));
}

TEST_F(ReverbLibrary, DefaultsAndNames) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    TPlugRec& rec = LoadReverb(kind);
    const TReverbParams p = Params(rec);
    const TReverbParams def = reverb::DefaultReverbParams(kind);
    // A freshly loaded library holds its kind's defaults in every value, has the power on, reports
    // version 101 and is active.
    for (int i = 0; i < reverb::kReverbValueCount; ++i) EXPECT_EQ(p.Value(i), def.Value(i)) << i;
    EXPECT_EQ(p.Power, 1);
    EXPECT_EQ(rec.GetPlugVersion(), 101);
    EXPECT_TRUE(rec.GetActivePlug());
  }
}

TEST_F(ReverbLibrary, HostileBlocksAreHeldAndSoundFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> set;
  };
  // Each case starts from the kind's defaults and replaces only the listed fields, so every
  // failure points to the fields that case set.
  const Case cases[] = {
      {"Curb1X 1", {{reverb::kCurb1X, 1.0f}}},
      {"Curb1Y 1", {{reverb::kCurb1Y, 1.0f}}},
      {"Curb2X 1", {{reverb::kCurb2X, 1.0f}}},
      {"Curb1Y 0, RevTime 0", {{reverb::kCurb1Y, 0.0f}, {reverb::kRevTime, 0.0f}}},
      {"Curb2Y 0, RevTime 0", {{reverb::kCurb2Y, 0.0f}, {reverb::kRevTime, 0.0f}}},
      {"NaN", {{reverb::kDensity, nan}, {reverb::kColor, nan}, {reverb::kDryWet, nan}}},
      {"-1e30", {{reverb::kDensity, -1e30f}, {reverb::kSize, -1e30f}, {reverb::kWetGain, -1e30f}}},
      {"1e30", {{reverb::kDensity, 1e30f}, {reverb::kERDensity, 1e30f}, {reverb::kPreDelay, 1e30f}}},
  };
  for (TReverbKind kind : kAllKinds) {
    TPlugRec& rec = LoadReverb(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ReverbName(kind)) + " " + c.name);
      TReverbParams p = reverb::DefaultReverbParams(kind);
      // After the block is set, every value read back lies in [0, 1], with Curb1X, Curb1Y and
      // Curb2X held at most at 0.99. A 4096-frame noise block must then come out finite.
      for (auto [field, value] : c.set) p.Value(field) = value;
      SetParams(rec, p);
      const TReverbParams held = Params(rec);
      for (int i = 0; i < reverb::kReverbValueCount; ++i) {
        EXPECT_GE(held.Value(i), 0.0f) << i;
        EXPECT_LE(held.Value(i), 1.0f) << i;
      }
      EXPECT_LE(held.Curb1X, 0.99f);
      EXPECT_LE(held.Curb1Y, 0.99f);
      EXPECT_LE(held.Curb2X, 0.99f);
      Block b(reverb::test::MainChannels(kind), 4096, 17);
      Post(rec, b);
      for (const auto& ch : b.ch)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

TEST_F(ReverbLibrary, ABlockOfAnotherSizeChangesNothing) {
  TPlugRec& rec = LoadReverb(TReverbKind::Amberhall);
  TReverbParams p = Params(rec);
  p.Size = 0.9f;
  uint8_t block[reverb::kReverbBlockSize + 1] = {};
  p.Encode(block);
  // Blocks one byte short and one byte long are both ignored, so Size stays at its default of 0.4.
  // Only a block of exactly the right size is taken.
  rec.SetData(block, reverb::kReverbBlockSize - 1);
  rec.SetData(block, reverb::kReverbBlockSize + 1);
  EXPECT_EQ(Params(rec).Size, 0.4f);
  rec.SetData(block, reverb::kReverbBlockSize);
  EXPECT_EQ(Params(rec).Size, 0.9f);
}

TEST_F(ReverbLibrary, OtherChannelCountsPassUntouched) {
  struct Case {
    TReverbKind kind;
    std::vector<int> untouched;
  };
  // Each kind lists channel counts other than its main layout, and a block with any of those
  // counts must come back exactly as it went in.
  const Case cases[] = {{TReverbKind::Amberhall, {3, 6}},
                        {TReverbKind::Ambermote, {3, 6}},
                        {TReverbKind::Vastroom, {1, 2, 5, 7}},
                        {TReverbKind::Vastnook, {2, 5, 8}},
                        {TReverbKind::Vastbase, {1, 2, 5, 7}}};
  for (const Case& c : cases) {
    TPlugRec& rec = LoadReverb(c.kind);
    Block warm(reverb::test::MainChannels(c.kind), 256);
    Post(rec, warm);  // the rate is known, the DSP built
    for (int n : c.untouched) {
      Block b(n, 1000, 3), in = b;
      Post(rec, b);
      EXPECT_EQ(b.ch, in.ch) << ReverbName(c.kind) << " " << n;
    }
    // PostWaveData passes one or two channels on to PostWave.
    for (int n : {1, 2, 3}) {
      std::vector<float> data = reverb::test::Noise(n * 500, 8), in = data;
      rec.PostWaveData(data.data(), 48000, n, 500);
      const bool stereo = c.kind == TReverbKind::Amberhall || c.kind == TReverbKind::Ambermote;
      if (stereo && n <= 2) {
        EXPECT_NE(data, in) << ReverbName(c.kind) << " " << n;
      } else {
        EXPECT_EQ(data, in) << ReverbName(c.kind) << " " << n;
      }
    }
  }
}

TEST_F(ReverbLibrary, PowerOffPassesTheBuffersAndClearLeavesNoTail) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    TPlugRec& rec = LoadReverb(kind);
    const int channels = reverb::test::MainChannels(kind);
    Block loud(channels, 4000, 23);
    Post(rec, loud);

    TReverbParams p = Params(rec);
    p.Power = 0;
    SetParams(rec, p);
    // With the power off the plug reports itself inactive and passes each buffer through
    // unchanged.
    EXPECT_FALSE(rec.GetActivePlug());
    Block b(channels, 1000, 5), in = b;
    Post(rec, b);
    EXPECT_EQ(b.ch, in.ch);

    p.Power = 1;
    SetParams(rec, p);  // a recalculation: new lines
    Post(rec, loud);
    // After the loud block, Clear must drop every stored sample, so the following silence comes
    // out as exact +0.0.
    rec.Clear();
    Block silence(channels, 8000);
    for (auto& c : silence.ch) std::fill(c.begin(), c.end(), 0.0f);
    Post(rec, silence);
    for (const auto& c : silence.ch)
      for (float v : c) ASSERT_EQ(std::bit_cast<uint32_t>(v), 0u);
  }
}

TEST_F(ReverbLibrary, DryWetZeroReturnsTheInput) {
  for (TReverbKind kind : kAllKinds) {
    SCOPED_TRACE(ReverbName(kind));
    TPlugRec& rec = LoadReverb(kind);
    TReverbParams p = Params(rec);
    p.DryWet = 0.0f;
    p.PreDelay = 0.0f;
    SetParams(rec, p);
    const int channels = reverb::test::MainChannels(kind);
    Block b(channels, 3000, 31), in = b;
    Post(rec, b);
    // With no wet signal and no pre-delay the output is the input, except that Vastroom and
    // Vastbase delay it by 48 samples and put zeros before it. In those two, for example, out[48]
    // equals in[0] and out[0..47] are 0.
    const int shift = kind == TReverbKind::Vastroom || kind == TReverbKind::Vastbase ? 48 : 0;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < 3000; ++i) ASSERT_EQ(b.ch[c][i], i >= shift ? in.ch[c][i - shift] : 0.0f);
  }
}

// A rate the library has no memory for, first seen on the audio side: the
// channels take the dry gain only, until the editor window's timer has
// rebuilt the DSP on the user-interface thread.
TEST_F(ReverbLibrary, ARateBeyondTheReserveWaitsForTheWindowWithTheDryLevel) {
  TPlugRec& rec = LoadReverb(TReverbKind::Amberhall);
  TReverbParams p = Params(rec);
  // DryWet 0.75 gives a dry gain of 0.5, and at 96000 Hz the first block is expected to be the
  // input times that gain exactly.
  p.DryWet = 0.75f;  // dry gain 0.5
  SetParams(rec, p);
  Block b(2, 512, 41), in = b;
  std::thread audio([&] { Post(rec, b, 96000); });
  audio.join();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i) ASSERT_EQ(b.ch[c][i], in.ch[c][i] * 0.5f);

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool wet = false;
  // Handles messages for up to 20 seconds, each time posting a fresh copy of the input from
  // another thread. Because b holds the dry-only result for the same input, the output differs
  // from it only once the DSP has been rebuilt for this rate.
  while (!wet && std::chrono::steady_clock::now() < until) {
    vcl::Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Block next = in;
    std::thread again([&] { Post(rec, next, 96000); });
    again.join();
    wet = next.ch[0] != b.ch[0];
  }
  EXPECT_TRUE(wet) << "the window rebuilt the DSP";
}

TEST_F(ReverbLibrary, ARateWithinTheReserveIsTakenUpOnTheAudioSide) {
  TPlugRec& rec = LoadReverb(TReverbKind::Vastbase);
  // At 44100 Hz the very first block posted from another thread already comes out changed.
  Block b(6, 512, 43), in = b;
  std::thread audio([&] { Post(rec, b, 44100); });
  audio.join();
  EXPECT_NE(b.ch[0], in.ch[0]);
}

TEST_F(ReverbLibrary, MonoThroughPostWaveDataEqualsPostWave) {
  TPlugRec& a = LoadReverb(TReverbKind::Ambermote);
  TPlugRec& b = LoadReverb(TReverbKind::Ambermote);
  // Two instances start alike, so the same mono noise through PostWave and through PostWaveData
  // must give bit-equal channels.
  Block x(1, 5000, 47), y = x;
  Post(a, x);
  b.PostWaveData(y.ch[0].data(), 48000, 1, 5000);
  EXPECT_EQ(x.ch, y.ch);
}

}  // namespace
}  // namespace tw::test
