// The bitmap-faced effect libraries as the program meets them: built into
// plugin/Effects, found by the scan, loaded through the program's host from
// private copies, and driven through their entry points.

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
#include "plugins/common/shell/plug_description.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

using bfx::AllFinite;
using bfx::Noise;
using bfx::SameBits;

// Sample rate passed by every PostData call in these tests.
constexpr int32_t kRate = 48000;

// A field of a block set to a value: offset, and the bytes of an int32 or
// a float.
struct Poke {
  // Byte offset into the library's block; all four bytes at this offset are overwritten.
  int offset;
  // Chooses whether value is narrowed to a float or to an int32 before its four bytes are copied
  // in.
  bool isFloat;
  // A double holds both the float cases (NaN, 1e30) and the int32 extremes such as 2147483647
  // exactly.
  double value;
};

struct Library {
  const char* name;
  // Each inner vector is one block: its pokes are all applied over the defaults together, and
  // SetData must then adjust at least one of them rather than keep the block as given.
  std::vector<std::vector<Poke>> hostile;  // blocks that must be held
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const Library kLibraries[] = {
    {"Levelward",
     {{{0, true, kNaN}, {4, true, kNaN}, {8, true, kNaN}, {12, true, kNaN}, {56, true, kNaN}, {60, true, kNaN}},
      {{0, true, -1e30}, {8, true, 1e30}, {16, true, 1e30}, {52, true, -7}, {56, true, 9}, {60, true, 5}},
      {{44, true, -0.0001}, {52, true, 1.0001}}}},
    {"Triclamp",
     {{{0, false, 0}, {4, false, -5}, {44, false, -5}, {40, false, 0}},
      {{0, false, 1e9}, {8, false, 99}, {20, false, 300}, {32, false, -9}, {56, false, 7}, {60, false, -3}},
      {{52, false, 2147483647}, {48, false, -2147483647}, {36, false, 100000}}}},
    {"Echoloom",
     {{{24, false, 40}, {8, false, 0}, {28, false, 1e6}, {32, false, -50}},
      {{16, false, 0}, {20, false, 0}, {24, false, -1}, {12, false, 1000}},
      {{24, false, 2147483647}, {8, false, 2147483647}, {0, false, -1000}, {4, false, 1000}}}},
    {"Crestgrit",
     {{{4, false, 500}, {0, false, -3}, {8, false, 100000}},
      {{4, false, 0}, {12, false, -2147483647}, {16, false, 50}, {64, false, -99999}},
      {{0, false, 101}, {20, false, 1}, {40, false, -241}}}},
};

class BitmapFxLibrary : public PluginFixture {
 protected:
  // Unloads every library the test loaded. The deque keeps the references handed out by
  // LoadLibrary valid while later ones are emplaced behind them.
  ~BitmapFxLibrary() override {
    for (TPlugRec& rec : loaded_) host.UnloadPlugin(rec, true);
  }
  static std::string Built(const std::string& name) { return std::string(TW_BIN_DIR) + "/plugin/Effects/" + name + ".tfx"; }
  // Uses EXPECT rather than ASSERT so the record is still returned when loading fails. Callers
  // that need a loaded library check rec.Loaded themselves.
  TPlugRec& LoadLibrary(const std::string& name) {
    TPlugRec& rec = loaded_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, Built(name), true)) << Reports();
    return rec;
  }
  // Copies the block that GetData points to. A negative size gives an empty vector, because of the
  // max with 0, and nothing is copied.
  static std::vector<uint8_t> Block(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    std::vector<uint8_t> b(static_cast<size_t>(std::max(size, 0)));
    if (size > 0) std::memcpy(b.data(), block, b.size());
    return b;
  }
  // Interleaved data through PostWaveData.
  static void PostData(const TPlugRec& rec, std::vector<float>& data, int channels) {
    // The frame count is the sample count divided by channels. For example, 2 * 1024 samples on 2
    // channels gives 1024 frames.
    rec.PostWaveData(data.data(), kRate, channels, static_cast<int32_t>(data.size()) / channels);
  }

 private:
  std::deque<TPlugRec> loaded_;
};

TEST_F(BitmapFxLibrary, TheScanFindsThemInPluginEffects) {
  namespace fs = std::filesystem;
  for (const Library& l : kLibraries) {
    // Copies each built library into the temporary home's plugin/Effects, where the scan looks for
    // effects.
    const fs::path to = home.File(std::string("plugin/Effects/") + l.name + ".tfx");
    fs::create_directories(to.parent_path());
    fs::copy_file(Built(l.name), to);
  }
  ScanPlugins(host, "");
  ASSERT_EQ(host.PluginCount(), static_cast<int>(std::size(kLibraries))) << Reports();
  std::vector<std::string> names;
  for (int i = 0; i < host.PluginCount(); ++i) {
    names.push_back(host.GetPluginLongName(i));
    EXPECT_EQ(host.PluginIsSynth(i), 0);
  }
  std::vector<std::string> want;
  for (const Library& l : kLibraries) want.emplace_back(l.name);
  // Both lists are sorted so the check does not depend on the order in which the scan registers
  // the libraries.
  std::sort(names.begin(), names.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

TEST_F(BitmapFxLibrary, EachAnswersAsTheTableSays) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(l.name);
    const plug::TPlugDescription* d = plug::FindPlugLibrary(l.name);
    ASSERT_NE(d, nullptr);
    TPlugRec& rec = LoadLibrary(l.name);
    ASSERT_TRUE(rec.Loaded);
    EXPECT_EQ(rec.Name.Str(), d->PlugName);
    EXPECT_EQ(rec.GetPlugVersion(), d->Version);
    EXPECT_TRUE(rec.GetActivePlug());
    // A PostWave entry is expected exactly when the description's Exports is 15.
    EXPECT_EQ(rec.PostWave != nullptr, d->Exports == 15);
    const std::vector<uint8_t> b = Block(rec);
    ASSERT_EQ(static_cast<int>(b.size()), d->BlockSize);
    EXPECT_EQ(b[static_cast<size_t>(d->PowerByte)], 1);
  }
}

// The block is tried one byte too long and one byte too short; both must be ignored. Only the
// exact BlockSize is taken, and it switches the power off.
TEST_F(BitmapFxLibrary, ABlockOfAnotherSizeChangesNothingAndPowerOffPassesBitForBit) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(l.name);
    const plug::TPlugDescription* d = plug::FindPlugLibrary(l.name);
    TPlugRec& rec = LoadLibrary(l.name);
    std::vector<uint8_t> b = Block(rec);
    const std::vector<uint8_t> before = b;
    b[static_cast<size_t>(d->PowerByte)] = 0;
    b.push_back(0);
    rec.SetData(b.data(), static_cast<int32_t>(b.size()));
    // b is BlockSize + 1 bytes long at this point, so subtracting 2 gives BlockSize - 1.
    rec.SetData(b.data(), static_cast<int32_t>(b.size()) - 2);
    EXPECT_EQ(Block(rec), before);
    EXPECT_TRUE(rec.GetActivePlug());
    // The first BlockSize bytes of b are the defaults with the power byte set to 0.
    rec.SetData(b.data(), d->BlockSize);
    EXPECT_FALSE(rec.GetActivePlug());
    std::vector<float> data = Noise(2 * 1024, 9), in = data;
    PostData(rec, data, 2);
    // With the power off, PostWaveData must leave every sample bit for bit as it was.
    EXPECT_TRUE(SameBits(data, in));
  }
}

TEST_F(BitmapFxLibrary, HostileBlocksAreHeldAndSoundFinite) {
  for (const Library& l : kLibraries) {
    const plug::TPlugDescription* d = plug::FindPlugLibrary(l.name);
    TPlugRec& rec = LoadLibrary(l.name);
    const std::vector<uint8_t> defaults = Block(rec);
    int n = 0;
    for (const auto& pokes : l.hostile) {
      SCOPED_TRACE(std::string(l.name) + " block " + std::to_string(n++));
      std::vector<uint8_t> b = defaults;
      for (const Poke& p : pokes) {
        if (p.isFloat) {
          // The narrowing keeps NaN a NaN, and 1e30 still fits in a float.
          const float f = static_cast<float>(p.value);
          std::memcpy(&b[static_cast<size_t>(p.offset)], &f, 4);
        } else {
          const int32_t i = static_cast<int32_t>(p.value);
          std::memcpy(&b[static_cast<size_t>(p.offset)], &i, 4);
        }
      }
      rec.SetData(b.data(), d->BlockSize);
      EXPECT_NE(Block(rec), b) << "the block was taken as it came";
      for (int channels : {1, 2}) {
        std::vector<float> data = Noise(static_cast<size_t>(channels) * 4096, 11);
        // Four passes over the same buffer let state carried from one call to the next work on the
        // hostile settings.
        for (int k = 0; k < 4; ++k) PostData(rec, data, channels);
        EXPECT_TRUE(AllFinite(data)) << channels;
      }
      // What the library holds it takes back unchanged.
      const std::vector<uint8_t> held = Block(rec);
      // The adjusted block is handed back and must come out unchanged, so the check settles and
      // does not keep changing values.
      rec.SetData(const_cast<uint8_t*>(held.data()), d->BlockSize);
      EXPECT_EQ(Block(rec), held);
    }
  }
}

// Echoloom: 1 to 16 channels are processed, 17 left alone; a count first
// met on the audio side passes unchanged until the window's timer has laid
// the loop out, and the priming call of the loading thread lays it out at once.
TEST_F(BitmapFxLibrary, EcholoomProcessesSixteenChannelsAndLaysItsLoopOutOffTheAudioSide) {
  TPlugRec& rec = LoadLibrary("Echoloom");
  std::vector<uint8_t> b = Block(rec);
  // Writes the three ints at offsets 24, 28 and 32. SetData then takes them only because the size
  // passed is 288.
  const int32_t taps[] = {1, 0, 100};  // one tap of delay 0
  std::memcpy(&b[24], &taps[0], 4);
  std::memcpy(&b[28], &taps[1], 4);
  std::memcpy(&b[32], &taps[2], 4);
  rec.SetData(b.data(), 288);
  // A priming call from the loading thread lays out the loop for two channels straight away.
  rec.PostWaveData(nullptr, kRate, 2, 0);  // the slot's priming call
  // A larger count first met on the audio side passes until the timer.
  std::vector<float> data = Noise(8 * 512, 13), in = data;
  // The call runs on a thread of its own, so the eight-channel layout is first met off the loading
  // thread and the data must pass unchanged.
  std::thread audio([&] { PostData(rec, data, 8); });
  audio.join();
  EXPECT_TRUE(SameBits(data, in));
  // RunUntil processes events, so the window's timer can run. Each try sends a fresh copy of in
  // from another thread until the output differs, meaning eight channels are now laid out.
  ASSERT_TRUE(vcl::testkit::RunUntil([&] {
    std::vector<float> probe = in;
    std::thread again([&] { PostData(rec, probe, 8); });
    again.join();
    return !SameBits(probe, in);
  }));
  for (int channels : {1, 16, 17}) {
    SCOPED_TRACE(channels);
    // A priming call with zero frames lays out this channel count at once. Then 1 and 16 channels
    // are changed, and 17 is left as it was.
    rec.PostWaveData(nullptr, kRate, channels, 0);
    std::vector<float> d = Noise(static_cast<size_t>(channels) * 512, 12), before = d;
    PostData(rec, d, channels);
    EXPECT_EQ(SameBits(d, before), channels == 17);
  }
}

}  // namespace
}  // namespace tw::test
