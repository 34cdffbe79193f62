// The plug-in library shell as the host meets it: the null effect loaded
// through the program's own host, from private copies.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "plugins/common/shell/plug_shell.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

using bfx::Noise;
using bfx::SameBits;
using twtest::NullModule;

constexpr int32_t kShellRate = 48000;

// Runs PostWave on planar channels.
void PostWave(const TPlugRec& rec, std::vector<std::vector<float>>& chans, int32_t rate = kShellRate) {
  std::vector<float*> p;
  for (auto& c : chans) p.push_back(c.data());
  // The frame count comes from the first channel's length, so every channel must be that long. An
  // empty list passes zero channels and zero frames.
  rec.PostWave(p.data(), rate, static_cast<int32_t>(p.size()),
               static_cast<int32_t>(chans.empty() ? 0 : chans[0].size()));
}

using PluginShell = PluginFixture;

TEST_F(PluginShell, TwoInstancesLoadedThroughTheHostKeepSeparateState) {
  TPlugRec& a = Load();
  TPlugRec& b = Load();
  ASSERT_TRUE(a.Loaded && b.Loaded);
  // Two loads of one library must give two handles; the state checks below show that the handles
  // do not share a block.
  EXPECT_NE(a.Handle, b.Handle);
  EXPECT_EQ(a.Name.Str(), "Null|Null Effect");
  TNullState s = State(a);
  s.Gain = 0.5f;
  Set(a, s);
  EXPECT_EQ(State(a).Gain, 0.5f);
  EXPECT_EQ(State(b).Gain, 1.0f);

  std::vector<std::vector<float>> x{{1.0f, -1.0f}}, y{{1.0f, -1.0f}};
  PostWave(a, x);
  PostWave(b, y);
  // Only a's gain of 0.5 applies: 1.0 becomes 0.5 there, while b's default gain of 1.0 leaves its
  // samples unchanged.
  EXPECT_EQ(x[0], (std::vector<float>{0.5f, -0.5f}));
  EXPECT_EQ(y[0], (std::vector<float>{1.0f, -1.0f}));
}

TEST_F(PluginShell, StartUpRunsWhileTheLibraryLoads) {
  const int forms = vcl::Screen->FormCount();
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  // Before any entry was called: the hidden editor window, the defaults
  // (power on) and one recalculation.
  EXPECT_EQ(vcl::Screen->FormCount(), forms + 1);
  // The caption is the name plus two blanks, with empty host text because no text was set yet.
  vcl::TForm* editor = FindForm("Null  ");
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->Visible());
  // A count of 1 is the single recalculation made at load.
  EXPECT_EQ(Changed(rec), 1);
  EXPECT_TRUE(rec.GetActivePlug());
  EXPECT_EQ(State(rec).Gain, 1.0f);
  EXPECT_EQ(Ask(rec, "NullRebuilds"), 0);  // no rate yet: nothing derived
}

TEST_F(PluginShell, SetDataTakesOnlyABlockOfItsOwnSize) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  struct Case {
    const char* what;
    int32_t size;
    bool nullBlock;
    bool applies;
  };
  // Only a size exactly equal to the state's size is accepted; the cases below probe one byte on
  // each side of it and a null pointer.
  const int32_t n = sizeof(TNullState);
  const Case cases[] = {{"one byte short", n - 1, false, false},
                        {"its size", n, false, true},
                        {"one byte long", n + 1, false, false},
                        {"a null block", n, true, false}};
  float gain = 0.25f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is one byte longer than the state, so the "one byte long" case still reads inside
    // it.
    std::vector<uint8_t> block(static_cast<size_t>(n + 1), 0);
    TNullState s = State(rec);
    s.Gain = gain;
    std::memcpy(block.data(), &s, sizeof s);
    const TNullState before = State(rec);
    const int32_t changed = Changed(rec);
    rec.SetData(c.nullBlock ? nullptr : block.data(), c.size);
    const int32_t after = Changed(rec);
    if (c.applies) {
      EXPECT_EQ(State(rec).Gain, gain);
      EXPECT_EQ(after, changed + 1);
    } else {
      const TNullState now = State(rec);
      // A refused block must leave every byte of the state as it was, not just the gain.
      EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);
      EXPECT_EQ(after, changed);
    }
    // Halving gives each case its own gain (0.25, 0.125, …), so a block wrongly applied would show
    // up as a changed value.
    gain *= 0.5f;
  }
}

TEST_F(PluginShell, GetDataHandsOutOneLiveBlock) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  void* first = nullptr;
  void* second = nullptr;
  int32_t size1 = -1, size2 = -1;
  rec.GetData(&first, &size1);
  rec.GetData(&second, &size2);
  ASSERT_NE(first, nullptr);
  // Both calls hand out the same pointer: the live block, not a fresh copy each time.
  EXPECT_EQ(first, second);
  EXPECT_EQ(size1, static_cast<int32_t>(sizeof(TNullState)));
  EXPECT_EQ(size2, size1);
  TNullState s = State(rec);
  s.Gain = 2.0f;
  Set(rec, s);
  float held;
  // The first float of the block is read through the old pointer, and the test expects it to hold
  // the gain just set.
  std::memcpy(&held, first, sizeof held);
  EXPECT_EQ(held, 2.0f);
}

TEST_F(PluginShell, PowerOffLeavesTheBuffersBitForBit) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  TNullState s = State(rec);
  s.Gain = 0.5f;
  s.Power = 0;
  Set(rec, s);
  EXPECT_FALSE(rec.GetActivePlug());
  std::vector<std::vector<float>> chans{Noise(300, 1), Noise(300, 2)};
  // NaN and negative zero are planted because only a bit-for-bit compare catches them: NaN never
  // equals itself, and -0.0 equals 0.0 under ==.
  chans[0][5] = std::nanf("");
  chans[1][7] = -0.0f;
  auto before = chans;
  PostWave(rec, chans);
  EXPECT_TRUE(SameBits(chans[0], before[0]));
  EXPECT_TRUE(SameBits(chans[1], before[1]));
  std::vector<float> inter = Noise(600, 3), interBefore = inter;
  rec.PostWaveData(inter.data(), kShellRate, 2, 300);
  EXPECT_TRUE(SameBits(inter, interBefore));
  // Neither entry may reach the DSP while power is off.
  EXPECT_EQ(Ask(rec, "NullDspRuns"), 0);
}

TEST_F(PluginShell, PostWaveDataEqualsPostWaveAndLeavesOtherCountsAlone) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  TNullState s = State(rec);
  s.Gain = 0.7f;
  Set(rec, s);
  for (int frames : {256, 10000}) {  // 10000 frames run in two pieces
    SCOPED_TRACE(frames);
    for (int channels : {1, 2}) {
      SCOPED_TRACE(channels);
      std::vector<std::vector<float>> planar;
      for (int c = 0; c < channels; ++c) planar.push_back(Noise(static_cast<size_t>(frames), 10 + c));
      // The same noise is interleaved, frame by frame, so both entries get equal input.
      std::vector<float> inter(static_cast<size_t>(frames * channels));
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) inter[static_cast<size_t>(i * channels + c)] = planar[c][i];
      PostWave(rec, planar);
      rec.PostWaveData(inter.data(), kShellRate, channels, frames);
      // The expected output is the planar result interleaved, so PostWaveData must match PostWave
      // bit for bit.
      std::vector<float> expected(inter.size());
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) expected[static_cast<size_t>(i * channels + c)] = planar[c][i];
      EXPECT_TRUE(SameBits(inter, expected));
    }
  }
  // Three channels lie outside the counts this library processes, so both entries must leave such
  // buffers as they were.
  std::vector<float> three = Noise(3 * 256, 20), threeBefore = three;
  rec.PostWaveData(three.data(), kShellRate, 3, 256);
  EXPECT_TRUE(SameBits(three, threeBefore));
  std::vector<std::vector<float>> planar3{Noise(64, 1), Noise(64, 2), Noise(64, 3)};
  auto planar3Before = planar3;
  PostWave(rec, planar3);
  EXPECT_EQ(planar3, planar3Before);
}

TEST_F(PluginShell, ARateChangeBetweenCallsRecalculatesOnce) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  auto changed = [&] { return Changed(rec); };
  std::vector<std::vector<float>> chans{Noise(64, 1)};
  PostWave(rec, chans, 44100);
  const int32_t c0 = changed();
  const int32_t r0 = Ask(rec, "NullRebuilds");
  // The same rate again must cause no recalculation.
  PostWave(rec, chans, 44100);
  EXPECT_EQ(changed(), c0);
  // A new rate causes exactly one change and one rebuild.
  PostWave(rec, chans, 48000);
  EXPECT_EQ(changed(), c0 + 1);
  EXPECT_EQ(Ask(rec, "NullRebuilds"), r0 + 1);
  PostWave(rec, chans, 48000);
  rec.PostWaveData(chans[0].data(), 48000, 1, 64);
  // Further calls at 48000, through either entry, add nothing.
  EXPECT_EQ(changed(), c0 + 1);
}

TEST_F(PluginShell, TheZeroFrameCallAnnouncesTheRateAndProcessesNothing) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  auto changed = [&] { return Changed(rec); };
  const int32_t c0 = changed();
  const int32_t rebuilds = Ask(rec, "NullRebuilds");
  // Zero frames with a null buffer returns 0, triggers one recalculation for the rate, and never
  // reaches the DSP.
  EXPECT_EQ(rec.PostWave(nullptr, kShellRate, 2, 0), 0);
  EXPECT_EQ(changed(), c0 + 1);
  EXPECT_EQ(Ask(rec, "NullRebuilds"), rebuilds + 1);
  EXPECT_EQ(Ask(rec, "NullDspRuns"), 0);
  // A second zero-frame call at the same rate neither runs the DSP nor, as the final check shows,
  // raises PlugChanged.
  rec.PostWaveData(nullptr, kShellRate, 2, 0);
  EXPECT_EQ(Ask(rec, "NullDspRuns"), 0);
  // The hold was cleared by that recalculation: the next block runs.
  std::vector<std::vector<float>> chans{Noise(64, 1)};
  PostWave(rec, chans);
  EXPECT_EQ(Ask(rec, "NullDspRuns"), 1);
  EXPECT_EQ(changed(), c0 + 1);
}

TEST_F(PluginShell, AnExceptionInsideAnEntryStaysInside) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  std::vector<std::vector<float>> chans{Noise(64, 1)};
  PostWave(rec, chans);
  const int32_t runs = Ask(rec, "NullDspRuns");
  TNullState s = State(rec);
  s.Gain = 0.5f;
  s.Reserved[0] = 0xEE;  // the rebuild throws
  Set(rec, s);           // returns: the exception ended inside SetData
  EXPECT_EQ(State(rec).Gain, 0.5f);
  // The DSP was left half rebuilt: it sits out until a rebuild succeeds.
  auto before = chans;
  PostWave(rec, chans);
  EXPECT_EQ(chans, before);
  PostWave(rec, chans, 44100);  // and on the audio side too
  EXPECT_EQ(chans, before);
  EXPECT_EQ(Ask(rec, "NullDspRuns"), runs);
  // With the marker cleared the rebuild succeeds, and the DSP runs again: a gain of 0.5 halves the
  // first sample.
  s.Reserved[0] = 0;
  Set(rec, s);
  PostWave(rec, chans, 44100);
  EXPECT_EQ(Ask(rec, "NullDspRuns"), runs + 1);
  EXPECT_EQ(chans[0][0], before[0][0] * 0.5f);
}

TEST_F(PluginShell, TheNullEffectExportsTheFifteenEntriesOfAnEffect) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  int exported = 0;
  for (const char* entry : plug::kLibraryEntryNames) {
    SCOPED_TRACE(entry);
    const bool has = LibrarySymbol(rec.Handle, entry) != nullptr;
    // ExportsEntry decides, for an export count, whether each name belongs to that count.
    EXPECT_EQ(has, plug::ExportsEntry(15, entry));
    exported += has ? 1 : 0;
  }
  EXPECT_EQ(exported, 15);
  EXPECT_EQ(rec.GetPlugVersion(), 100);
  EXPECT_EQ(rec.IsSSynth, 0);
}

// ---- the table of the nineteen libraries ----------------------------------------

TEST(PlugLibraryTable, HoldsTheNineteenLibrariesAsTheyNameThemselves) {
  ASSERT_EQ(plug::kPlugLibraryCount, 19);
  int synths = 0;
  for (const plug::TPlugDescription& d : plug::kPlugLibraries) {
    SCOPED_TRACE(d.Name);
    // PlugName is a short name, a bar, then the long name. The bar sits at index 9 at most:
    // "Echoloom |Echoloom" puts it at 9, "Levelwrd|Levelward" at 8.
    const std::string name = d.PlugName;
    const size_t bar = name.find('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(name.substr(bar + 1), d.Name);  // the long name is the library's name
    EXPECT_LE(bar, 9u);
    // Only four export counts exist. 14 means no PostWave channels, and 18 or more means a synth,
    // which lives in "plugin/" rather than "plugin/Effects/".
    EXPECT_TRUE(d.Exports == 19 || d.Exports == 18 || d.Exports == 15 || d.Exports == 14);
    EXPECT_EQ(d.Exports == 14, d.PostWaveChannels.None());
    EXPECT_EQ(d.IsSSynth != 0, d.Exports >= 18);
    EXPECT_EQ(std::string(d.Folder), d.IsSSynth != 0 ? "plugin/" : "plugin/Effects/");
    // The power byte must lie inside the parameter block.
    EXPECT_LT(d.PowerByte, d.BlockSize);
    if (d.IsSSynth != 0) ++synths;
  }
  EXPECT_EQ(synths, 5);
  EXPECT_STREQ(plug::LibraryDescription("Panwise").PlugName, "Panwise |Panwise");
  EXPECT_STREQ(plug::LibraryDescription("Echoloom").PlugName, "Echoloom |Echoloom");
  EXPECT_STREQ(plug::LibraryDescription("Levelward").PlugName, "Levelwrd|Levelward");
  EXPECT_EQ(plug::LibraryDescription("Bandwell").StartRate, 44100);
  EXPECT_FALSE(plug::LibraryDescription("Specsieve").HoldAtLoad);
  EXPECT_EQ(plug::FindPlugLibrary("Nothing"), nullptr);
  struct Set {
    int exports;
    int count;
  };
  // Each valid count selects exactly that many entry names, while 16 is not a valid count and
  // selects none.
  for (Set s : {Set{19, 19}, Set{18, 18}, Set{15, 15}, Set{14, 14}, Set{16, 0}}) {
    int n = 0;
    for (const char* e : plug::kLibraryEntryNames) n += plug::ExportsEntry(s.exports, e) ? 1 : 0;
    EXPECT_EQ(n, s.count) << s.exports;
  }
}

// Every library the build made answers as the table says.
TEST_F(PluginShell, EveryLibraryBuiltAnswersAsTheTableSays) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(BinDir()) / "plugin";
  std::error_code ec;
  int checked = 0;
  // Any filesystem error ends the walk instead of throwing, so a missing folder checks nothing.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files with the .TFX extension are treated as libraries.
    if (!it->is_regular_file() || !ExtensionIs(it->path().string(), ".TFX")) continue;
    const std::string file = it->path().string();
    SCOPED_TRACE(file);
    const plug::TPlugDescription* d = plug::FindPlugLibrary(it->path().stem().string());
    ASSERT_NE(d, nullptr) << "a library the table does not know";
    // The folder is taken relative to the binaries' directory with a trailing "/" added, so it can
    // be compared with the table's Folder text.
    EXPECT_EQ(fs::relative(it->path().parent_path(), fs::path(BinDir())).string() + "/", d->Folder);
    TPlugRec rec;
    ASSERT_TRUE(host.LoadPlugin(rec, file, true)) << Reports();
    EXPECT_EQ(rec.Name.Str(), d->PlugName);
    EXPECT_EQ(rec.IsSSynth, d->IsSSynth);
    EXPECT_EQ(rec.GetPlugVersion(), d->Version);
    for (const char* entry : plug::kLibraryEntryNames)
      EXPECT_EQ(LibrarySymbol(rec.Handle, entry) != nullptr, plug::ExportsEntry(d->Exports, entry))
          << entry;
    // Only libraries with a parameter block have one to hand out and check.
    if (d->BlockSize > 0) {
      void* block = nullptr;
      int32_t size = 0;
      rec.GetData(&block, &size);
      EXPECT_NE(block, nullptr);
      EXPECT_EQ(size, d->BlockSize);
    }
    EXPECT_TRUE(rec.GetActivePlug());
    host.UnloadPlugin(rec, true);
    ++checked;
  }
  // The number of libraries checked is recorded, since an empty folder would otherwise pass
  // silently.
  RecordProperty("libraries", checked);
}

}  // namespace
}  // namespace tw::test
