/*
 * Tests PluginHost loading libraries into TPlugRec records, binding their entry points by name and
 * unloading them again. With copying on, a load copies the library to plugtemp/plugN.dll, numbered
 * from the host's PlugTempNo counter, and lists the copy so that unloading can delete exactly that
 * file. Further cases pass state blocks through GetPluginData, SetPluginData and VisitPluginData,
 * render the synth library, host a VST library through Plexhost, and check the name helpers and
 * the sizes of the entry and copy tables. The fixture's recording shell and the call log written
 * by the test libraries show what each step did.
 */
#include "audio/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/os/dynlib.h"
#include "tests/audio/plugin_host_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::PluginHostFixture;

// Bytes 0-3 hold the gain, 4-7 the tag, byte 8 the power flag and 9-11 padding; sizeof must come
// to 12 for ReadGain to accept a block.
struct GainState {  // the gain test library's 12-byte block
  float gain;
  int32_t tag;
  uint8_t power;
  uint8_t reserved[3];
};

// Writes the same layout byte by byte, with the power byte set to 1 and the padding zeroed.
std::vector<uint8_t> GainBlock(float gain, int32_t tag) {
  std::vector<uint8_t> b(12, 0);
  std::memcpy(b.data(), &gain, 4);
  std::memcpy(b.data() + 4, &tag, 4);
  b[8] = 1;
  return b;
}

// Copies the block only when its size matches the struct, so a wrong size fails the test and
// returns the zeroed defaults instead of reading past the block.
GainState ReadGain(const TPlugRec& rec) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(GetPluginData(rec, b));
  GainState s{};
  EXPECT_EQ(b.size(), sizeof s);
  if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
  return s;
}

using PluginHostTest = PluginHostFixture;

// Loading with copying on (the third argument) gives the first copy number, 0, and a record that
// keeps both the chosen library and the copy actually loaded.
TEST_F(PluginHostTest, LoadBindsEntriesByNameIntoAPrivateCopy) {
  TPlugRec rec;
  ASSERT_TRUE(host.LoadPlugin(rec, Built("Gain"), true));
  EXPECT_EQ(rec.Loaded, 1);
  EXPECT_NE(rec.Handle, nullptr);
  EXPECT_EQ(rec.Name.Str(), "TstGain|Test Gain");
  EXPECT_EQ(rec.LibraryPath.Str(), Built("Gain"));
  EXPECT_EQ(rec.LoadedPath.Str(), home.File("plugtemp/plug0.dll"));
  EXPECT_TRUE(fs::exists(rec.LoadedPath.Str()));
  EXPECT_EQ(rec.IsSSynth, 0);  // no GetIsSSynth: an effect
  EXPECT_EQ(rec.IsVST, 0);
  // Exported names are bound, the others stay null.
  EXPECT_NE(rec.Start, nullptr);
  EXPECT_NE(rec.PostWave, nullptr);
  EXPECT_NE(rec.GetActivePlug, nullptr);
  EXPECT_EQ(rec.SetPlugPath, nullptr);
  EXPECT_EQ(rec.GetIsSSynth, nullptr);
  EXPECT_EQ(rec.PostMIDIMessage, nullptr);
  EXPECT_EQ(rec.GetActiveChanged, nullptr);
  ASSERT_EQ(host.PluginCopyCount(), 1);
  EXPECT_EQ(host.PluginCopy(0).LoadedPath, rec.LoadedPath);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
  EXPECT_TRUE(reports.empty());
}

// The record's twenty entry fields, in the order of kPlugEntryNames.
std::vector<void*> EntryFields(const TPlugRec& r) {
  // Turns each function-pointer field into void*, so it can be compared with the address
  // LibrarySymbol returns.
  auto p = [](auto entry) { return reinterpret_cast<void*>(entry); };
  return {p(r.Show),
          p(r.Hide),
          p(r.Start),
          p(r.Stop),
          p(r.Clear),
          p(r.Destroy),
          p(r.SetData),
          p(r.GetData),
          p(r.SetText),
          p(r.SetPlugPath),
          p(r.PostWave),
          p(r.PostWaveData),
          p(r.GetPlugName),
          p(r.GetPlugVersion),
          p(r.GetActivePlug),
          p(r.GetActiveChanged),
          p(r.GetIsSSynth),
          p(r.PostMIDIMessage),
          p(r.PostMIDIMessage2),
          p(r.SetCBPostMIDIMessage)};
}

TEST_F(PluginHostTest, EveryEntryIsBoundToTheSymbolOfItsName) {
  // What an effect with PostWave, an effect without it and a soft synth
  // export, besides GetPlugChanged, which every library exports and the host
  // never binds.
  const std::vector<std::string> effect = {
      "Show",         "Hide",        "Start",          "Stop",         "Clear",
      "Destroy",      "SetData",     "GetData",        "SetText",      "PostWave",
      "PostWaveData", "GetPlugName", "GetPlugVersion", "GetActivePlug"};
  // The Blob library exports every effect entry except PostWave.
  std::vector<std::string> noPostWave = effect;
  std::erase(noPostWave, "PostWave");
  std::vector<std::string> synth = effect;
  synth.insert(synth.end(),
               {"SetPlugPath", "GetIsSSynth", "PostMIDIMessage", "SetCBPostMIDIMessage"});
  // Case holds references to the three lists above, which outlive the loop.
  struct Case {
    const char* library;
    const std::vector<std::string>& exported;
  } cases[] = {{"Gain", effect}, {"Blob", noPostWave}, {"Synth", synth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    TPlugRec rec;
    ASSERT_TRUE(host.LoadPlugin(rec, Built(c.library), true));
    std::vector<void*> fields = EntryFields(rec);
    // The field list must match the name table in length, so index i pairs each field with its
    // name.
    ASSERT_EQ(fields.size(), std::size(kPlugEntryNames));
    for (size_t i = 0; i < fields.size(); ++i) {
      const char* name = kPlugEntryNames[i];
      bool exported = std::find(c.exported.begin(), c.exported.end(), name) != c.exported.end();
      // Each field must equal the library's symbol for that name, and be null exactly when the
      // name is not exported.
      EXPECT_EQ(fields[i], LibrarySymbol(rec.Handle, name)) << name;
      EXPECT_EQ(fields[i] != nullptr, exported) << name;
    }
    // GetPlugChanged is exported yet has no field in the record.
    EXPECT_NE(LibrarySymbol(rec.Handle, "GetPlugChanged"), nullptr);
    EXPECT_TRUE(host.UnloadPlugin(rec, true));
  }
}

TEST_F(PluginHostTest, CopiesAreNumberedInTurnAndOverwriteLeftovers) {
  // A copy left from an earlier run is overwritten rather than making the load fail or skip the
  // number.
  fs::create_directories(home.File("plugtemp"));
  ASSERT_TRUE(test::WriteFile(home.File("plugtemp/plug0.dll"), "left over from a crash"));
  TPlugRec a, b, c;
  ASSERT_TRUE(host.LoadPlugin(a, Built("Gain"), true));
  ASSERT_TRUE(host.LoadPlugin(b, Built("Blob"), true));
  ASSERT_TRUE(host.LoadPlugin(c, Built("Gain"), true));
  EXPECT_EQ(a.LoadedPath.Str(), home.File("plugtemp/plug0.dll"));
  EXPECT_EQ(b.LoadedPath.Str(), home.File("plugtemp/plug1.dll"));
  EXPECT_EQ(c.LoadedPath.Str(), home.File("plugtemp/plug2.dll"));
  // PlugTempNo is the next number to use: three loads used 0, 1 and 2.
  EXPECT_EQ(host.PlugTempNo(), 3);
  for (TPlugRec* r : {&a, &b, &c}) EXPECT_TRUE(host.UnloadPlugin(*r, true));
  EXPECT_EQ(host.PluginCopyCount(), 0);
}

TEST_F(PluginHostTest, TwoCopiesOfOneLibraryKeepSeparateStateAndUnloadApart) {
  TPlugRec a, b;
  ASSERT_TRUE(host.LoadPlugin(a, Built("Gain"), true));
  ASSERT_TRUE(host.LoadPlugin(b, Built("Gain"), true));
  // SetText names each instance; the Gain library logs that name when Destroy is called.
  a.SetText("Track 1-1");
  b.SetText("Track 2-1");

  std::vector<uint8_t> half = GainBlock(0.5f, 7);
  ASSERT_TRUE(SetPluginData(a, half.data(), half.size()));
  EXPECT_EQ(ReadGain(a).gain, 0.5f);
  EXPECT_EQ(ReadGain(a).tag, 7);
  // b never received a block, so it still holds the library's defaults, gain 1.0 and tag 0.
  EXPECT_EQ(ReadGain(b).gain, 1.0f);
  EXPECT_EQ(ReadGain(b).tag, 0);

  // The audio side calls through copies of the records.
  TPlugRec slotA = a, slotB = b;
  float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
  float* channels[2] = {left, right};
  // Gain 0.5 scales all eight samples to 0.5; b's gain of 1.0 then leaves them at 0.5, which shows
  // each copy keeps its own gain.
  slotA.PostWave(channels, 48000, 2, 4);
  EXPECT_EQ(left[3], 0.5f);
  slotB.PostWave(channels, 48000, 2, 4);
  EXPECT_EQ(right[0], 0.5f);

  std::string copyA = a.LoadedPath.Str(), copyB = b.LoadedPath.Str();
  ASSERT_EQ(host.PluginCopyCount(), 2);
  EXPECT_TRUE(host.UnloadPlugin(a, true));
  EXPECT_FALSE(fs::exists(copyA));
  EXPECT_TRUE(fs::exists(copyB));
  ASSERT_EQ(host.PluginCopyCount(), 1);
  EXPECT_EQ(host.PluginCopy(0).LoadedPath.Str(), copyB);
  // Unloading a calls only a's Destroy and deletes only a's copy.
  EXPECT_EQ(Calls(), "Gain Destroy Track 1-1\n");
  EXPECT_EQ(ReadGain(b).gain, 1.0f);  // the other instance lives on

  // Ending an instance twice through its record does nothing.
  EXPECT_FALSE(host.UnloadPlugin(a, true));
  EXPECT_TRUE(host.UnloadPlugin(b, true));
  EXPECT_EQ(Calls(), "Gain Destroy Track 1-1\nGain Destroy Track 2-1\n");
  EXPECT_EQ(host.PluginCopyCount(), 0);
}

TEST_F(PluginHostTest, UnloadingNeverDeletesAFileThatIsNotAPrivateCopy) {
  std::string library = Install("Gain", "lib/Gain.tfx");
  TPlugRec rec;
  // Without copying, the library is loaded in place and no copy is listed, so unloading leaves the
  // file alone.
  ASSERT_TRUE(host.LoadPlugin(rec, library, false));
  EXPECT_EQ(rec.LoadedPath.Str(), library);
  EXPECT_EQ(host.PluginCopyCount(), 0);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
  EXPECT_TRUE(fs::exists(library));

  // A record whose stored path names some other file (as a project file may
  // carry) does not make the host delete that file.
  ASSERT_TRUE(host.LoadPlugin(rec, library, true));
  std::string precious = home.File("song.twf");
  ASSERT_TRUE(test::WriteFile(precious, "song"));
  std::string copy = rec.LoadedPath.Str();
  // The stored path no longer matches a listed copy, so neither that file nor the real copy is
  // deleted, though the instance is still unloaded.
  rec.LoadedPath = precious;
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
  EXPECT_TRUE(fs::exists(precious));
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(PluginHostTest, StateBlocksCrossInBothGetDataForms) {
  TPlugRec gain, blob;
  ASSERT_TRUE(host.LoadPlugin(gain, Built("Gain"), true));
  ASSERT_TRUE(host.LoadPlugin(blob, Built("Blob"), true));

  // Fixed form: the library's own live block, which its audio side may write
  // meanwhile, handed over as a copy of it.
  void* live = nullptr;
  int32_t liveSize = 0;
  gain.GetData(&live, &liveSize);
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(liveSize, 12);
  // The pointer GetData returned is kept to check that VisitPluginData hands over a separate
  // buffer rather than the live one.
  ASSERT_TRUE(SetPluginData(gain, GainBlock(0.25f, 77).data(), 12));
  std::vector<uint8_t> seen;
  ASSERT_TRUE(VisitPluginData(gain, [&](const uint8_t* d, size_t n) {
    EXPECT_NE(static_cast<const void*>(d), live);
    seen.assign(d, d + n);
  }));
  EXPECT_EQ(seen, GainBlock(0.25f, 77));

  // Variable form: size first, then a block of that size to fill.
  std::vector<uint8_t> out;
  ASSERT_TRUE(GetPluginData(blob, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{'b', 'l', 'o', 'b'}));
  std::vector<uint8_t> big(1000);
  // The pattern i*7 wraps modulo 256, so the 1000 bytes are not all different but still catch any
  // misplaced byte.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(SetPluginData(blob, big.data(), big.size()));
  ASSERT_TRUE(GetPluginData(blob, out));
  EXPECT_EQ(out, big);
  // A zero-size block empties the variable-size library's state.
  ASSERT_TRUE(SetPluginData(blob, big.data(), 0));
  ASSERT_TRUE(GetPluginData(blob, out));
  EXPECT_TRUE(out.empty());

  EXPECT_TRUE(host.UnloadPlugin(gain, true));
  EXPECT_TRUE(host.UnloadPlugin(blob, true));
  // Not loaded: nothing is called.
  EXPECT_FALSE(GetPluginData(gain, out));
  EXPECT_FALSE(SetPluginData(gain, big.data(), 12));
}

TEST_F(PluginHostTest, AFixedSizeLibraryIgnoresABlockOfAnotherSize) {
  TPlugRec rec;
  ASSERT_TRUE(host.LoadPlugin(rec, Built("Gain"), true));
  std::vector<uint8_t> block = GainBlock(0.25f, 3);
  // Padding to 16 bytes with 0xAA lets one buffer serve every size tried below.
  block.resize(16, 0xAA);
  for (size_t size : {0u, 4u, 11u, 13u, 16u}) {
    SCOPED_TRACE(size);
    SetPluginData(rec, block.data(), size);
    // Every size but 12 leaves the default gain of 1.0 in place.
    EXPECT_EQ(ReadGain(rec).gain, 1.0f);
  }
  SetPluginData(rec, block.data(), 12);
  EXPECT_EQ(ReadGain(rec).gain, 0.25f);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
}

TEST_F(PluginHostTest, SoftSynthRendersASinePerHeldNote) {
  TPlugRec rec;
  ASSERT_TRUE(host.LoadPlugin(rec, Built("Synth"), true));
  EXPECT_EQ(rec.IsSSynth, 2);
  ASSERT_NE(rec.PostMIDIMessage, nullptr);
  ASSERT_NE(rec.PostWave, nullptr);
  // SetPlugPath receives the folder of the chosen file.
  EXPECT_EQ(Calls(), "Synth SetPlugPath " + test::TestPluginDir() + "\n");

  constexpr int kRate = 48000, kFrames = 256;
  std::vector<float> left(kFrames), right(kFrames);
  float* channels[2] = {left.data(), right.data()};
  rec.PostWave(channels, kRate, 2, kFrames);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);  // nothing held yet

  // The message packs status, note and velocity one byte each from the low end: 0x90 is note-on,
  // 69 is A4 at 440 Hz, 127 is velocity.
  rec.PostMIDIMessage(0x90 | 69 << 8 | 127 << 16);  // A4, full velocity
  // Phase per sample for 440 Hz at 48000 Hz, about 0.0576 radians.
  const double step = 2 * std::numbers::pi * 440.0 / kRate;
  for (int block = 0; block < 2; ++block) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    rec.PostWave(channels, kRate, 2, kFrames);
    for (int i = 0; i < kFrames; ++i) {
      // The phase carries across blocks: block 1's frame 0 is sample 256, and the amplitude is
      // 0.25 in both channels.
      double expected = 0.25 * std::sin(step * (block * kFrames + i));
      ASSERT_NEAR(left[i], expected, 1e-5) << "block " << block << " frame " << i;
      ASSERT_EQ(right[i], left[i]);
    }
  }

  // 0x80 is note-off for the same note; the next block must be silent.
  rec.PostMIDIMessage(0x80 | 69 << 8);
  std::fill(left.begin(), left.end(), 0.0f);
  rec.PostWave(channels, kRate, 2, kFrames);
  EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
}

TEST_F(PluginHostTest, AVstLibraryIsHostedByPlexhostNamedInItsHeader) {
  std::string plexhost = Install("Plexhost", "Plexhost.tfx");
  TPlugRec rec;
  // The VST file itself is never opened here; the Plexhost copy in the program folder is what gets
  // loaded and copied.
  ASSERT_TRUE(host.LoadPlugin(rec, "/opt/vst/Room.so", true));
  EXPECT_EQ(rec.IsVST, 1);
  EXPECT_EQ(rec.LibraryPath.Str(), plexhost);
  EXPECT_EQ(rec.LoadedPath.Str(), home.File("plugtemp/plug0.dll"));
  EXPECT_EQ(rec.Name.Str(), "Room|Room");

  std::vector<uint8_t> header;
  ASSERT_TRUE(GetPluginData(rec, header));
  // The header is 260 bytes: on flag at byte 0, wet flag at byte 1, then the NUL-terminated name
  // from byte 4.
  ASSERT_EQ(header.size(), 260u);
  std::vector<uint8_t> expected(260, 0);
  expected[0] = 1;  // on
  expected[1] = 1;  // wet
  std::memcpy(expected.data() + 4, "Room", 4);
  EXPECT_EQ(header, expected);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));
}

TEST(PluginNames, VstNameDropsFolderAndExtensionWhateverItsLength) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/opt/vst/Room.so", "Room"},   {"Room.dll", "Room"},         {"/a/Hall.x", "Hall"},
      {"/a/b.c/Plate", "Plate"},      {"/a/My.Room.so", "My.Room"}, {"/a/Long.vst3lib", "Long"},
  };
  // Only the folder and the last extension are dropped: "My.Room.so" keeps its inner dot and the
  // dot in "b.c" is ignored.
  for (const Case& c : cases) EXPECT_EQ(VstLibraryName(c.path), c.name) << c.path;

  for (const char* native : {"a/Gain.tfx", "a/Gain.TFX", "Gain.Tfx"}) {
    EXPECT_TRUE(IsNativePluginPath(native)) << native;
  }
  // ".tfx" must be the last extension of the file name itself, in any case; a folder named a.tfx
  // does not count.
  for (const char* vst : {"a/Room.so", "Room.dll", "Gain.tfx.bak", "tfx", "a.tfx/Room"}) {
    EXPECT_FALSE(IsNativePluginPath(vst)) << vst;
  }

  EXPECT_EQ(PluginLongName("Amberhal|Amberhall"), "Amberhall");
  // The long name is everything after the first bar; a name with no bar is kept whole.
  EXPECT_EQ(PluginLongName("Odd|Long|Name"), "Long|Name");
  EXPECT_EQ(PluginLongName("NoBar"), "NoBar");

  // A 300-character name is cut so that byte 258 is its last character and byte 259 stays NUL.
  auto header = MakeVstHeader(std::string(300, 'x'));  // cut, still terminated
  EXPECT_EQ(header[258], 'x');
  EXPECT_EQ(header[259], 0);
}

TEST_F(PluginHostTest, ALibraryThatCannotBeBoundIsRefusedAndReported) {
  fs::create_directories(home.File("plugin"));
  ASSERT_TRUE(test::WriteFile(home.File("plugin/Junk.tfx"), "not a library"));
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {Built("Incomplete"), "\"SetText\""},  // a required entry point is missing
      {Built("Throw"), "no name today"},     // a C++ exception from GetPlugName
      {home.File("plugin/Junk.tfx"), "cannot be loaded"},
      {home.File("plugin/Missing.tfx"), "cannot be copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TPlugRec rec;
    rec.Name = "Kept|Kept";
    // A failed load leaves the record as it was, including the stored name, and lists no copy.
    EXPECT_FALSE(host.LoadPlugin(rec, c.path, true));
    EXPECT_TRUE(Reported(c.path, c.reason));
    EXPECT_EQ(rec.Loaded, 0);
    EXPECT_EQ(rec.Handle, nullptr);
    EXPECT_EQ(rec.Show, nullptr);
    EXPECT_EQ(rec.GetPlugName, nullptr);
    EXPECT_EQ(rec.Name.Str(), "Kept|Kept");
    EXPECT_FALSE(host.UnloadPlugin(rec, true));
  }
  EXPECT_EQ(host.PluginCopyCount(), 0);
}

TEST_F(PluginHostTest, LoadByNameTakesTheFirstEntryWithThatLongName) {
  ASSERT_TRUE(host.AddPluginEntry(Built("Blob"), "TstBlob|Test Blob", 0));
  ASSERT_TRUE(host.AddPluginEntry(Built("Gain"), "TstGain|Test Gain", 0));
  // A later entry may share a long name; only the first match is loaded.
  ASSERT_TRUE(host.AddPluginEntry(Built("Blob"), "Other|Test Gain", 0));

  TPlugRec rec;
  rec.Name = "Stored|Test Gain";  // only the long name counts
  EXPECT_TRUE(host.LoadPluginByName(rec));
  EXPECT_EQ(rec.Loaded, 1);
  EXPECT_EQ(rec.LibraryPath.Str(), Built("Gain"));
  EXPECT_EQ(host.PluginCopyCount(), 1);
  EXPECT_TRUE(host.UnloadPlugin(rec, true));

  // The long name is compared case by case, and an empty name matches nothing.
  for (const char* name : {"TstGain|test gain", "Unknown|Unknown", ""}) {
    TPlugRec none;
    none.Name = name;
    EXPECT_FALSE(host.LoadPluginByName(none)) << name;
    EXPECT_EQ(none.Loaded, 0);
  }
  // Failed lookups use no copy number; only the one successful load did.
  EXPECT_EQ(host.PlugTempNo(), 1);
}

TEST_F(PluginHostTest, TablesStopAtTheirSize) {
  for (int i = 0; i < kMaxPlugins; ++i) {
    ASSERT_TRUE(host.AddPluginEntry("p" + std::to_string(i) + ".tfx", "P|P", i & 1));
  }
  EXPECT_FALSE(host.AddPluginEntry("one-too-many.tfx", "P|P", 0));
  EXPECT_EQ(host.PluginCount(), kMaxPlugins);
  // The last index, kMaxPlugins - 1, is 8191, so the table holds 8192 entries.
  EXPECT_EQ(host.GetPluginPath(kMaxPlugins - 1), "p8191.tfx");
  // The flag passed for index i is i & 1, so the last, odd index registered 1.
  EXPECT_EQ(host.PluginIsSynth(kMaxPlugins - 1), 1);
  std::string longName = "unchanged";
  EXPECT_FALSE(host.RegisterPlugin(Built("Gain"), longName));
  // When the table is full, RegisterPlugin clears longName and reports the table as full.
  EXPECT_EQ(longName, "");
  EXPECT_TRUE(Reported(Built("Gain"), "full"));

  TPlugRec rec;
  for (int i = 0; i <= kMaxPlugins; ++i) {
    rec.LoadedPath = "c" + std::to_string(i);
    host.AddPluginCopy(rec);
    // Adding the same path twice leaves one entry, so the list stops at kMaxPlugins although
    // kMaxPlugins + 1 paths are offered.
    host.AddPluginCopy(rec);  // one entry per path
  }
  EXPECT_EQ(host.PluginCopyCount(), kMaxPlugins);
  // With the list full no further instance is loaded from a copy.
  EXPECT_FALSE(host.LoadPlugin(rec, Built("Gain"), true));
  // The full copy list refuses the load before any copy number is taken.
  EXPECT_EQ(host.PlugTempNo(), 0);

  rec.LoadedPath = "c1";
  // Removal keeps the remaining copies in order, so c2 moves up to index 1.
  host.RemovePluginCopy(rec);
  EXPECT_EQ(host.PluginCopyCount(), kMaxPlugins - 1);
  EXPECT_EQ(host.PluginCopy(0).LoadedPath.Str(), "c0");
  EXPECT_EQ(host.PluginCopy(1).LoadedPath.Str(), "c2");

  host.ClearPluginRegistry();
  EXPECT_EQ(host.PluginCount(), 0);
  EXPECT_EQ(host.PluginCopyCount(), 0);
  EXPECT_EQ(host.PlugTempNo(), 0);
  // After clearing, out-of-range indexes, including -1, give an empty path or name and a synth
  // flag of 0.
  EXPECT_EQ(host.GetPluginPath(0), "");
  EXPECT_EQ(host.GetPluginLongName(-1), "");
  EXPECT_EQ(host.PluginIsSynth(kMaxPlugins), 0);
}

}  // namespace
}  // namespace tw
