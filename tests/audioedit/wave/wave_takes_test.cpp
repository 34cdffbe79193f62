// The wave editor's edits of takes on disk: the edit commands with their
// clip files and the one-level undo, the processing commands (checked
// against sox where it has the same operation), pitch shift and time
// stretch, zero crossings, and a rewrite that fails on a full disk.

#include "audioedit/wave/wave_takes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "platform/os/safe_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_size.h"

namespace tw {
namespace {

using Samples = std::vector<int32_t>;

void WriteTake(const std::string& path, const Samples& v, int bits = 16, int32_t rate = 44100) {
  SampleFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(WriteTakeHeader(f, rate, bits));
  std::vector<uint8_t> bytes;
  for (int32_t s : v) {
    for (int b = 0; b < bits / 8; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
  }
  ASSERT_TRUE(f.WriteExactAt(kTakeHeaderSize, bytes.data(), bytes.size()));
}

Samples ReadTake(const std::string& path) {
  SampleFile f;
  TakeHeader h;
  if (!f.OpenRead(path) || !ReadTakeHeader(f, h)) return {};
  const int bps = h.Format / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(h.Samples * bps));
  f.ReadExactAt(kTakeHeaderSize, bytes.data(), bytes.size());
  Samples v;
  for (int64_t i = 0; i < h.Samples; ++i) v.push_back(ReadSampleValue(bytes.data(), h.Format, static_cast<int32_t>(i)));
  return v;
}

Samples Ramp(int n, int from = 1) {
  Samples v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

class WaveTakesTest : public ::testing::Test {
 protected:
  // Takes "<stem><c>.WAF" of the given samples, read back into t.
  void Make(const std::vector<Samples>& channels, int bits = 16, const std::string& stem = "ch") {
    t.files.clear();
    for (size_t c = 0; c < channels.size(); ++c) {
      t.files.push_back(home.File(stem + std::to_string(c) + ".WAF"));
      WriteTake(t.files.back(), channels[c], bits);
    }
    ASSERT_TRUE(ReadWaveTakes(t));
  }
  Samples Ch(int c) const { return ReadTake(t.files[static_cast<size_t>(c)]); }

  test::TempHome home;
  WaveTakes t;
  std::string clip() const { return home.File("tmp/"); }
  void SetUp() override { std::system(("mkdir -p '" + home.File("tmp") + "'").c_str()); }
};

TEST_F(WaveTakesTest, CutCopyPasteInsertMergeAndTheClipFiles) {
  Make({Ramp(10), Ramp(10, 101)});
  EXPECT_EQ(WaveCut(t, 0, 10, clip(), 48000, {}), WaveEditResult::Nothing) << "the whole take is never cut";
  ASSERT_EQ(WaveCut(t, 2, 5, clip(), 48000, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 2, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Ch(1), (Samples{101, 102, 106, 107, 108, 109, 110}));
  EXPECT_EQ(ReadTake(WaveClipFiles(clip(), 2)[1]), (Samples{103, 104, 105}));
  EXPECT_EQ(WaveClipFrames(clip(), 2), 3);
  EXPECT_EQ(WaveClipFrames(clip(), 3), -1) << "no third clip file";
  {
    WaveTakes clipTakes;
    clipTakes.files = WaveClipFiles(clip(), 2);
    ASSERT_TRUE(ReadWaveTakes(clipTakes));
    EXPECT_EQ(clipTakes.rate, 48000) << "the clip keeps the project's rate";
  }
  ASSERT_EQ(t.frames, 7);
  // Paste past the end makes the take longer.
  ASSERT_EQ(WavePaste(t, 5, clip(), {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 2, 6, 7, 8, 3, 4, 5}));
  ASSERT_EQ(WaveInsert(t, 1, clip(), {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 3, 4, 5, 2, 6, 7, 8, 3, 4, 5}));
  // Merge mixes, and mixes with silence past the end.
  ASSERT_EQ(WaveMerge(t, 9, clip(), {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 3, 4, 5, 2, 6, 7, 8, 3, 4 + 3, 5 + 4, 5}));
  // Copy changes no take and leaves the undo copies alone.
  const std::vector<std::string> undo = t.undo;
  ASSERT_EQ(WaveCopy(t, 0, 2, clip(), 44100, {}), WaveEditResult::Done);
  EXPECT_EQ(ReadTake(WaveClipFiles(clip(), 2)[0]), (Samples{1, 3}));
  EXPECT_EQ(t.undo, undo);
}

TEST_F(WaveTakesTest, SilenceTimeDeleteAndTimeInsert) {
  Make({Ramp(6)});
  ASSERT_EQ(WaveSilence(t, 1, 3, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 0, 0, 4, 5, 6}));
  EXPECT_EQ(WaveTimeDelete(t, 0, 6, {}), WaveEditResult::Nothing);
  ASSERT_EQ(WaveTimeDelete(t, 4, 6, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 0, 0, 4}));
  // With no selection the range is the whole take: silence as long in front.
  ASSERT_EQ(WaveTimeInsert(t, 0, 4, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{0, 0, 0, 0, 1, 0, 0, 4}));
  EXPECT_EQ(t.frames, 8);
}

TEST_F(WaveTakesTest, UndoExchangesTakeAndCopyBothWays) {
  Make({Ramp(4), Ramp(4, 11)});
  ASSERT_EQ(WaveSilence(t, 0, 4, {}), WaveEditResult::Done);
  ASSERT_EQ(t.undo.size(), 2u);
  EXPECT_EQ(t.undo[0], home.File("UNDO0.WAF"));
  EXPECT_EQ(t.undo[1], home.File("UNDO1.WAF"));
  ASSERT_TRUE(WaveSwapUndo(t));
  EXPECT_EQ(Ch(0), Ramp(4));
  EXPECT_EQ(Ch(1), Ramp(4, 11));
  ASSERT_TRUE(WaveSwapUndo(t));
  EXPECT_EQ(Ch(0), (Samples{0, 0, 0, 0}));
  // A later edit reuses the copies.
  ASSERT_EQ(WaveTimeInsert(t, 0, 1, {}), WaveEditResult::Done);
  EXPECT_EQ(t.undo[0], home.File("UNDO0.WAF"));
  EXPECT_EQ(ReadTake(t.undo[0]), (Samples{0, 0, 0, 0}));
  WaveDeleteUndo(t);
  EXPECT_FALSE(FileExists(home.File("UNDO0.WAF")));
  EXPECT_FALSE(WaveSwapUndo(t)) << "nothing to undo";
  EXPECT_EQ(Ch(0), (Samples{0, 0, 0, 0, 0}));
}

TEST_F(WaveTakesTest, AnUndoThatFailsOnALaterChannelLeavesEveryChannelAsItWas) {
  Make({Ramp(4), Ramp(4, 11)});
  ASSERT_EQ(WaveSilence(t, 0, 4, {}), WaveEditResult::Done);
  // The second channel's take has gone from the disk: its exchange fails.
  const Samples second = ReadTake(t.files[1]);
  ASSERT_EQ(std::remove(t.files[1].c_str()), 0);
  EXPECT_FALSE(WaveSwapUndo(t));
  EXPECT_EQ(Ch(0), (Samples{0, 0, 0, 0})) << "the first channel stays the edited version";
  EXPECT_EQ(ReadTake(t.undo[0]), Ramp(4));
  EXPECT_EQ(ReadTake(t.undo[1]), Ramp(4, 11));
  // With the take back the exchange runs on both channels.
  WriteTake(t.files[1], second);
  ASSERT_TRUE(WaveSwapUndo(t));
  EXPECT_EQ(Ch(0), Ramp(4));
  EXPECT_EQ(Ch(1), Ramp(4, 11));
}

TEST_F(WaveTakesTest, AFailedRewriteKeepsEveryTake) {
  Samples big(200000, 1234);
  Make({big, big});
  {
    test::FileSizeLimit limit(100000);
    EXPECT_EQ(WaveSilence(t, 0, 10, {}), WaveEditResult::DestFailed);
  }
  EXPECT_EQ(Ch(0), big);
  EXPECT_EQ(Ch(1), big);
  EXPECT_FALSE(FileExists(t.files[0] + "~")) << "no work file left behind";
  EXPECT_FALSE(FileExists(home.File("UNDO0.WAF")));
  // Missing takes are a source failure.
  WaveTakes none;
  none.files = {home.File("missing.WAF")};
  EXPECT_FALSE(ReadWaveTakes(none));
  EXPECT_EQ(none.frames, 0);
  EXPECT_EQ(WaveSilence(none, 0, 0, {}), WaveEditResult::SourceFailed);
}

// Irregular samples (seeded), so that a block written in the wrong place or
// left out shows.
Samples Noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> d(-30000, 30000);
  Samples v;
  for (int i = 0; i < n; ++i) v.push_back(d(gen));
  return v;
}

std::set<std::string> FolderFiles(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  }
  return names;
}

// Every edit reads the takes (and the clip) in blocks. A read that fails
// anywhere in it, at the first block read or in the middle of the range,
// fails the whole edit: stopping at the failed block would write a shorter
// take. The sweep fails the n-th read of the edit, for n = 0, 1, ... until
// the edit gets through, and checks that each failed edit left the takes,
// the undo copies and the folder as they were.
TEST_F(WaveTakesTest, AReadErrorAnywhereFailsTheEditAndKeepsTakesAndUndo) {
  constexpr int kFrames = 3 * 8192 + 500;
  constexpr int32_t s = 3000, e = 2 * 8192 + 700;
  struct Case {
    const char* name;
    std::function<WaveEditResult()> edit;
  };
  const std::vector<Case> cases = {
      {"delete", [this] { return WaveSilence(t, s, e, {}); }},
      {"cut", [this] { return WaveCut(t, s, e, clip(), 44100, {}); }},
      {"time delete", [this] { return WaveTimeDelete(t, s, e, {}); }},
      {"time insert", [this] { return WaveTimeInsert(t, s, e, {}); }},
      {"paste", [this] { return WavePaste(t, s, clip(), {}); }},
      {"merge", [this] { return WaveMerge(t, s, clip(), {}); }},
      {"insert", [this] { return WaveInsert(t, s, clip(), {}); }},
      {"reverse", [this] { return WaveReverse(t, s, e, {}); }},
      {"invert", [this] { return WaveInvert(t, s, e, {}); }},
      {"normalize", [this] { return WaveNormalize(t, s, e, {}); }},
      {"pitch", [this] { return WavePitchTime(t, s, e, PitchTimeParams{300, 100, 1024, 50}, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make({Noise(kFrames, 1), Noise(kFrames, 2)});
    // A first edit makes the undo copies; a clip for the clip commands.
    ASSERT_EQ(WaveInvert(t, 0, 10, {}), WaveEditResult::Done);
    ASSERT_EQ(WaveCopy(t, 100, 100 + 9000, clip(), 44100, {}), WaveEditResult::Done);
    const Samples take0 = Ch(0), take1 = Ch(1);
    const Samples undo0 = ReadTake(t.undo[0]), undo1 = ReadTake(t.undo[1]);
    const std::vector<std::string> undoNames = t.undo;
    const std::set<std::string> files = FolderFiles(home.Path()), clipFiles = FolderFiles(clip());
    const Samples clip1 = ReadTake(WaveClipFiles(clip(), 2)[1]);
    int readErrors = 0;
    WaveEditResult r = WaveEditResult::ReadFailed;
    for (int n = 0; n < 200 && r != WaveEditResult::Done; ++n) {
      {
        SafeFileFault disk(SafeFileStep::kRead, EIO, n, 1);
        r = c.edit();
      }
      if (r == WaveEditResult::Done) break;
      SCOPED_TRACE("read " + std::to_string(n) + " failed");
      // A failed header read is a take (or clip) that cannot be opened;
      // past that, a read error.
      ASSERT_TRUE(r == WaveEditResult::ReadFailed || r == WaveEditResult::SourceFailed) << static_cast<int>(r);
      if (r == WaveEditResult::ReadFailed) ++readErrors;
      ASSERT_EQ(Ch(0), take0);
      ASSERT_EQ(Ch(1), take1);
      ASSERT_EQ(t.undo, undoNames);
      ASSERT_EQ(ReadTake(t.undo[0]), undo0);
      ASSERT_EQ(ReadTake(t.undo[1]), undo1);
      ASSERT_EQ(t.frames, kFrames);
      ASSERT_EQ(FolderFiles(home.Path()), files) << "no work file left, none lost";
      ASSERT_EQ(FolderFiles(clip()), clipFiles);
      ASSERT_EQ(ReadTake(WaveClipFiles(clip(), 2)[1]), clip1) << "the clip of the copy before";
    }
    EXPECT_EQ(r, WaveEditResult::Done);
    EXPECT_GE(readErrors, 4) << "the reads of the head, the range and the tail were all failed once";
    EXPECT_EQ(ReadTake(t.undo[0]), take0) << "the edit that got through made the take before it the undo copy";
  }
}

TEST_F(WaveTakesTest, AReadErrorFailsCopyAndNewTakesWithoutShortResults) {
  constexpr int kFrames = 2 * 8192 + 300;
  Make({Noise(kFrames, 3), Noise(kFrames, 4)});
  const std::set<std::string> files = FolderFiles(home.Path());
  {
    // The second block of the range fails: the new takes are not left short.
    SafeFileFault disk(SafeFileStep::kRead, EIO, 4, 1);
    std::vector<std::string> out;
    EXPECT_EQ(WaveMakeTakes(t, 0, kFrames, 0, out, {}), WaveEditResult::ReadFailed);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(FolderFiles(home.Path()), files) << "no new take left behind";
  ASSERT_EQ(WaveCopy(t, 10, 20, clip(), 44100, {}), WaveEditResult::Done);
  {
    SafeFileFault disk(SafeFileStep::kRead, EIO, 4, 1);
    EXPECT_EQ(WaveCopy(t, 0, kFrames, clip(), 44100, {}), WaveEditResult::ReadFailed);
  }
  EXPECT_EQ(WaveClipFrames(clip(), 2), 10) << "the clip of the copy before stays";
  EXPECT_EQ(FolderFiles(clip()), (std::set<std::string>{"Clip1.wa~", "Clip2.wa~"}));
  // Without the fault both get the whole range.
  std::vector<std::string> out;
  ASSERT_EQ(WaveMakeTakes(t, 0, kFrames, 0, out, {}), WaveEditResult::Done);
  EXPECT_EQ(ReadTake(out[1]), Ch(1));
  ASSERT_EQ(WaveCopy(t, 0, kFrames, clip(), 44100, {}), WaveEditResult::Done);
  EXPECT_EQ(WaveClipFrames(clip(), 2), kFrames);
}

// A take that is shorter on disk than the window believes (it was cut short
// after the window read it) is no read error: the edit reads it to its end,
// as reads past the end give nothing, and every frame it holds outside the
// range survives.
TEST_F(WaveTakesTest, ATakeShorterThanTheWindowBelievesIsEditedToItsEnd) {
  const Samples a = Noise(30000, 5);
  const Samples present(a.begin(), a.begin() + 20000);
  auto shorten = [&] {
    Make({a});
    std::filesystem::resize_file(t.files[0], kTakeHeaderSize + 20000 * 2);
    ASSERT_EQ(t.frames, 30000) << "the window's length is the old one";
  };
  auto slice = [](const Samples& v, int from, int to) { return Samples(v.begin() + from, v.begin() + to); };

  shorten();
  ASSERT_EQ(WaveSilence(t, 15000, 30000, {}), WaveEditResult::Done);
  Samples want = slice(present, 0, 15000);
  want.resize(30000, 0);
  EXPECT_EQ(Ch(0), want) << "the deleted range is silent, as long as it was asked";
  EXPECT_EQ(ReadTake(t.undo[0]), present);

  shorten();
  ASSERT_EQ(WaveTimeDelete(t, 5000, 10000, {}), WaveEditResult::Done);
  want = slice(present, 0, 5000);
  const Samples rest = slice(present, 10000, 20000);
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(Ch(0), want);

  shorten();
  ASSERT_EQ(WaveInvert(t, 15000, 30000, {}), WaveEditResult::Done);
  const Samples inverted = Ch(0);
  ASSERT_EQ(inverted.size(), 20000u) << "the take keeps what it held";
  EXPECT_EQ(slice(inverted, 0, 15000), slice(present, 0, 15000));
  EXPECT_EQ(inverted[19999], -present[19999]);

  shorten();
  ASSERT_EQ(WaveCut(t, 15000, 30000, clip(), 44100, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), slice(present, 0, 15000));
  EXPECT_EQ(ReadTake(WaveClipFiles(clip(), 1)[0]), slice(present, 15000, 20000)) << "the clip holds what was there";
}

// The new versions replace the takes in renames, channel after channel; the
// takes before become the undo copies. A rename that fails on the way puts
// everything back as it was before the edit: the takes, and the undo copies
// of the edit before (the previous level of undo is not lost). The sweep
// fails the n-th rename of the edit; a rename that fails because the files
// lie on different file systems is done by a copy where that is possible.
TEST_F(WaveTakesTest, ARenameThatFailsDuringTheCommitLeavesTakesAndPreviousUndo) {
  for (const int error : {EIO, EXDEV}) {
    SCOPED_TRACE(error == EIO ? "EIO" : "EXDEV");
    Make({Noise(5000, 6), Noise(5000, 7), Noise(5000, 8)});
    const Samples first0 = Ch(0), first2 = Ch(2);
    // The first edit has no undo copy before it: a failure leaves none.
    {
      SafeFileFault fault(SafeFileStep::kRename, EIO, 3, 1);
      ASSERT_EQ(WaveSilence(t, 0, 100, {}), WaveEditResult::DestFailed);
    }
    EXPECT_EQ(t.undo, std::vector<std::string>(3)) << "nothing to undo yet";
    EXPECT_EQ(Ch(0), first0);
    EXPECT_FALSE(FileExists(home.File("UNDO0.WAF")));
    ASSERT_EQ(WaveSilence(t, 0, 100, {}), WaveEditResult::Done);
    const Samples take0 = Ch(0), take2 = Ch(2);
    const std::vector<std::string> undoNames = t.undo;
    const std::set<std::string> files = FolderFiles(home.Path());
    WaveEditResult r = WaveEditResult::DestFailed;
    int failed = 0;
    for (int n = 0; n < 40 && r != WaveEditResult::Done; ++n) {
      {
        SafeFileFault fault(SafeFileStep::kRename, error, n, 1);
        r = WaveInvert(t, 0, 5000, {});
      }
      if (r == WaveEditResult::Done) break;
      ++failed;
      SCOPED_TRACE("rename " + std::to_string(n) + " failed");
      ASSERT_EQ(r, WaveEditResult::DestFailed);
      ASSERT_EQ(Ch(0), take0);
      ASSERT_EQ(Ch(2), take2);
      ASSERT_EQ(t.undo, undoNames);
      ASSERT_EQ(ReadTake(t.undo[0]), first0) << "the previous undo copy is still there";
      ASSERT_EQ(ReadTake(t.undo[2]), first2);
      ASSERT_EQ(FolderFiles(home.Path()), files) << "no work file left, none lost";
    }
    ASSERT_EQ(r, WaveEditResult::Done);
    EXPECT_GE(failed, error == EIO ? 9 : 3) << "3 undo copies kept aside, then 2 renames per channel";
    EXPECT_EQ(ReadTake(t.undo[0]), take0);
    EXPECT_EQ(Ch(0)[1000], -take0[1000]);
    EXPECT_EQ(FolderFiles(home.Path()), files);
    // Undo still exchanges both ways, and a failed exchange changes nothing.
    for (int n = 0; n < 12; ++n) {
      SafeFileFault fault(SafeFileStep::kRename, EIO, n, 1);
      if (WaveSwapUndo(t)) break;
      ASSERT_EQ(ReadTake(t.undo[2]), take2);
      ASSERT_EQ(Ch(2)[1000], -take2[1000]);
    }
    EXPECT_EQ(Ch(2), take2);
    WaveDeleteUndo(t);
  }
}

// The clip holds the channels of the last Cut or Copy and no others: after
// a clip of more channels, the clip files above go, so that a Paste, Merge
// or Insert into takes of the earlier count never pairs the new channels
// with the old ones (the ranges are equally long, so nothing else would
// tell them apart). A clip of another count than the takes' is refused and
// the takes stay as they were.
TEST_F(WaveTakesTest, TheClipHoldsOnlyTheChannelsOfTheLastCutOrCopy) {
  constexpr int kFrames = 3000;
  constexpr int32_t s = 500, e = 1500;
  struct Case {
    const char* name;
    int firstChannels;
    int channels;  // of the second command, the one the clip holds
    bool cut;
  };
  const std::vector<Case> cases = {
      {"stereo cut, then mono cut", 2, 1, true},
      {"stereo copy, then mono copy", 2, 1, false},
      {"three channels, then mono", 3, 1, true},
      {"mono cut, then stereo cut", 1, 2, true},
      {"stereo, then stereo", 2, 2, true},
      {"mono, then mono", 1, 1, false},
  };
  auto takes = [&](int channels, unsigned seed) {
    std::vector<Samples> v;
    for (int c = 0; c < channels; ++c) v.push_back(Noise(kFrames, seed + static_cast<unsigned>(c)));
    return v;
  };
  auto command = [&](bool cut) {
    return cut ? WaveCut(t, s, e, clip(), 44100, {}) : WaveCopy(t, s, e, clip(), 44100, {});
  };
  using Op = WaveEditResult (*)(WaveTakes&, int32_t, const std::string&, const WaveProgress&);
  const std::vector<std::pair<const char*, Op>> ops = {
      {"paste", WavePaste}, {"merge", WaveMerge}, {"insert", WaveInsert}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(clip());
    std::filesystem::create_directories(clip());
    Make(takes(c.firstChannels, 10));
    ASSERT_EQ(command(c.cut), WaveEditResult::Done);
    Make(takes(c.channels, 20));
    std::vector<Samples> cut;
    for (int ch = 0; ch < c.channels; ++ch) {
      const Samples whole = Ch(ch);
      cut.push_back(Samples(whole.begin() + s, whole.begin() + e));
    }
    ASSERT_EQ(command(c.cut), WaveEditResult::Done);
    std::set<std::string> want;
    for (int ch = 1; ch <= c.channels; ++ch) want.insert("Clip" + std::to_string(ch) + ".wa~");
    EXPECT_EQ(FolderFiles(clip()), want) << "only the channels of the last command";
    for (int count = 1; count <= 3; ++count) {
      EXPECT_EQ(WaveClipFrames(clip(), count), count == c.channels ? e - s : -1) << count << " channels";
    }
    for (int into = 1; into <= 2; ++into) {
      for (const auto& [opName, op] : ops) {
        SCOPED_TRACE(std::string(opName) + " into " + std::to_string(into) + " channels");
        t = WaveTakes();
        Make(takes(into, 30));
        const std::vector<Samples> before = [&] {
          std::vector<Samples> v;
          for (int ch = 0; ch < into; ++ch) v.push_back(Ch(ch));
          return v;
        }();
        const WaveEditResult r = op(t, 100, clip(), {});
        if (into != c.channels) {
          EXPECT_EQ(r, WaveEditResult::SourceFailed) << "a clip of another channel count";
          for (int ch = 0; ch < into; ++ch) EXPECT_EQ(Ch(ch), before[static_cast<size_t>(ch)]);
          EXPECT_EQ(t.undo, std::vector<std::string>(static_cast<size_t>(into))) << "no edit made";
          continue;
        }
        ASSERT_EQ(r, WaveEditResult::Done);
        if (op == WavePaste || op == WaveInsert) {
          for (int ch = 0; ch < into; ++ch) {
            const Samples now = Ch(ch);
            EXPECT_EQ(Samples(now.begin() + 100, now.begin() + 100 + (e - s)), cut[static_cast<size_t>(ch)]);
          }
        }
        WaveDeleteUndo(t);
      }
    }
  }
}

// Cut and Copy exchange the clip whole or not at all. The sweep fails the
// n-th rename of the command, n = 0, 1, ... until it gets through: putting
// the clip before aside (with the files of channels above the command's
// when the clip before had more), putting a channel of the new clip in
// place, or (Cut) exchanging the takes once the clip is in place. Each
// failed command leaves every channel of the clip before (none when there
// was none), and a Cut leaves the takes and their undo copies.
TEST_F(WaveTakesTest, ARenameThatFailsAnywhereLeavesTheClipBeforeWhole) {
  constexpr int kFrames = 6000;
  constexpr int32_t s = 1000, e = 3000;
  struct Case {
    const char* name;
    bool cut;
    int channels;        // of the takes cut or copied
    int clipBefore;      // channels of the clip before, 0 none
    int renames;         // the renames of the command, each failed once
  };
  // A copy: each clip file before aside, each new one in place; a cut adds
  // its undo copies aside and two renames per channel.
  const std::vector<Case> cases = {
      {"copy over a clip", false, 2, 2, 4},
      {"copy, no clip before", false, 2, 0, 2},
      {"cut over a clip", true, 2, 2, 10},
      {"cut, no clip before", true, 2, 0, 8},
      {"mono copy over a stereo clip", false, 1, 2, 3},
      {"mono cut over a stereo clip", true, 1, 2, 6},
      {"mono cut over a clip of three", true, 1, 3, 7},
      {"stereo copy over a mono clip", false, 2, 1, 3},
      {"stereo cut over a mono clip", true, 2, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(clip());
    std::filesystem::create_directories(clip());
    if (c.clipBefore > 0) {
      WaveTakes before;
      for (int ch = 0; ch < c.clipBefore; ++ch) {
        before.files.push_back(home.File("before" + std::to_string(ch) + ".WAF"));
        WriteTake(before.files.back(), Noise(kFrames, 20 + static_cast<unsigned>(ch)));
      }
      ASSERT_TRUE(ReadWaveTakes(before));
      ASSERT_EQ(WaveCopy(before, 100, 600, clip(), 44100, {}), WaveEditResult::Done);
    }
    t = WaveTakes();
    std::vector<Samples> channels;
    for (int ch = 0; ch < c.channels; ++ch) channels.push_back(Noise(kFrames, 11 + static_cast<unsigned>(ch)));
    Make(channels);
    ASSERT_EQ(WaveInvert(t, 0, 10, {}), WaveEditResult::Done) << "undo copies to keep";
    std::vector<Samples> takes, undo, clipBefore;
    for (int ch = 0; ch < c.channels; ++ch) {
      takes.push_back(Ch(ch));
      undo.push_back(ReadTake(t.undo[static_cast<size_t>(ch)]));
    }
    const std::vector<std::string> clipNamesBefore = WaveClipFiles(clip(), c.clipBefore);
    for (const std::string& name : clipNamesBefore) clipBefore.push_back(ReadTake(name));
    const std::vector<std::string> undoNames = t.undo;
    const std::set<std::string> files = FolderFiles(home.Path()), clipFiles = FolderFiles(clip());
    auto command = [&] {
      return c.cut ? WaveCut(t, s, e, clip(), 44100, {}) : WaveCopy(t, s, e, clip(), 44100, {});
    };
    WaveEditResult r = WaveEditResult::DestFailed;
    int failed = 0;
    for (int n = 0; n < 40; ++n) {
      {
        SafeFileFault fault(SafeFileStep::kRename, EIO, n, 1);
        r = command();
      }
      if (r == WaveEditResult::Done) break;
      ++failed;
      SCOPED_TRACE("rename " + std::to_string(n) + " failed");
      ASSERT_EQ(r, WaveEditResult::DestFailed);
      ASSERT_EQ(FolderFiles(clip()), clipFiles) << "no work file left, none lost";
      for (size_t ch = 0; ch < clipNamesBefore.size(); ++ch) {
        ASSERT_EQ(ReadTake(clipNamesBefore[ch]), clipBefore[ch]) << "every channel of the clip before";
      }
      if (c.clipBefore > 0) {
        ASSERT_EQ(WaveClipFrames(clip(), c.clipBefore), 500);
      }
      ASSERT_EQ(t.frames, kFrames);
      ASSERT_EQ(t.undo, undoNames);
      for (int ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(Ch(ch), takes[static_cast<size_t>(ch)]);
        ASSERT_EQ(ReadTake(t.undo[static_cast<size_t>(ch)]), undo[static_cast<size_t>(ch)]);
      }
      ASSERT_EQ(FolderFiles(home.Path()), files);
    }
    ASSERT_EQ(r, WaveEditResult::Done);
    EXPECT_EQ(failed, c.renames);
    const std::vector<std::string> clipNames = WaveClipFiles(clip(), c.channels);
    std::set<std::string> want;
    for (int ch = 0; ch < c.channels; ++ch) {
      const Samples& take = takes[static_cast<size_t>(ch)];
      EXPECT_EQ(ReadTake(clipNames[static_cast<size_t>(ch)]), Samples(take.begin() + s, take.begin() + e));
      want.insert("Clip" + std::to_string(ch + 1) + ".wa~");
    }
    EXPECT_EQ(FolderFiles(clip()), want) << "the clip before is gone, every channel of it";
    EXPECT_EQ(WaveClipFrames(clip(), c.channels), e - s);
    EXPECT_EQ(t.frames, c.cut ? kFrames - (e - s) : kFrames);
    WaveDeleteUndo(t);
  }
}

TEST_F(WaveTakesTest, SwapReverseInvertAcrossBlocks) {
  Samples a = Ramp(20000, -10000), b = Ramp(20000, 5);
  Make({a, b});
  ASSERT_EQ(WaveSwapChannels(t, 0, 3, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0)[2], b[2]);
  EXPECT_EQ(Ch(0)[3], a[3]);
  Make({a, b});
  // Longer than one block: the whole range turns round, not each block.
  ASSERT_EQ(WaveReverse(t, 100, 19000, {}), WaveEditResult::Done);
  const Samples r = Ch(0);
  EXPECT_EQ(r[99], a[99]);
  EXPECT_EQ(r[100], a[18999]);
  EXPECT_EQ(r[18999], a[100]);
  EXPECT_EQ(r[19000], a[19000]);
  Make({{100, -100, 32767, -32768}});
  ASSERT_EQ(WaveInvert(t, 0, 4, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{-100, 100, -32767, 32767})) << "full negative scale clips";
}

// sox on the raw samples of a take: the same operation from the peer.
Samples SoxOn(const test::TempHome& home, const Samples& in, const std::string& effect) {
  const std::string raw = home.File("in.raw"), out = home.File("out.raw");
  {
    std::ofstream f(raw, std::ios::binary);
    for (int32_t s : in) {
      const int16_t v = static_cast<int16_t>(s);
      f.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  const std::string cmd = "sox -t raw -r 44100 -e signed -b 16 -c 1 '" + raw + "' -t raw '" + out + "' " + effect +
                          " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  Samples v;
  int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), 2)) v.push_back(s);
  return v;
}

TEST_F(WaveTakesTest, ReverseAndNormalizeMatchSox) {
  Samples a;
  for (int i = 0; i < 30000; ++i) a.push_back(static_cast<int32_t>(std::lround(9000 * std::sin(i * 0.01))));
  Make({a});
  ASSERT_EQ(WaveReverse(t, 0, 30000, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), SoxOn(home, a, "reverse"));
  Make({a});
  ASSERT_EQ(WaveNormalize(t, 0, 30000, {}), WaveEditResult::Done);
  const Samples mine = Ch(0), peer = SoxOn(home, a, "gain -n");
  ASSERT_EQ(mine.size(), peer.size());
  int worst = 0;
  for (size_t i = 0; i < mine.size(); ++i) worst = std::max(worst, std::abs(mine[i] - peer[i]));
  EXPECT_LE(worst, 2) << "sox normalises to 0 dBFS too";
}

TEST_F(WaveTakesTest, NormalizeGivesEveryChannelTheLouderChannelsGain) {
  Make({{1000, -2000}, {8192, -16384}});
  ASSERT_EQ(WaveNormalize(t, 0, 2, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(1), (Samples{16384, -32768}));
  EXPECT_EQ(Ch(0), (Samples{2000, -4000}));
  Make({{0, 0, 0}});
  ASSERT_EQ(WaveNormalize(t, 0, 3, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{0, 0, 0})) << "silence keeps gain 1";
}

TEST_F(WaveTakesTest, FadesLinearAndCurved) {
  const int L = 8;
  Make({Samples(L + 2, 10000)});
  ASSERT_EQ(WaveFade(t, 1, 1 + L, true, false, 1.0, 44100, {}), WaveEditResult::Done);
  Samples v = Ch(0);
  EXPECT_EQ(v[0], 10000);
  for (int k = 0; k < L; ++k) EXPECT_NEAR(v[1 + k], 10000.0 * (k + 1) / (L + 2), 1.0) << k;
  EXPECT_EQ(v[L + 1], 10000);
  Make({Samples(L, 10000)});
  ASSERT_EQ(WaveFade(t, 0, L, false, false, 1.0, 44100, {}), WaveEditResult::Done);
  v = Ch(0);
  for (int k = 0; k < L; ++k) EXPECT_NEAR(v[k], 10000.0 * (L - 1 - k) / (L - 2), 1.0) << k;
  EXPECT_EQ(v[L - 1], 0);
  // Two frames: no slope fits; the range becomes silent instead of dividing by 0.
  Make({Samples(2, 10000)});
  ASSERT_EQ(WaveFade(t, 0, 2, false, false, 1.0, 44100, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{0, 0}));
  // A curve with factor 1 (text that was no number) leaves the range as it was.
  Make({Ramp(100, 100)});
  ASSERT_EQ(WaveFade(t, 0, 100, true, true, 1.0, 44100, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), Ramp(100, 100));
  // -6 dB a second at 10 Hz: each frame a tenth of a second apart.
  Make({Samples(11, 16000)});
  ASSERT_EQ(WaveFade(t, 0, 11, false, true, 0.5, 10, {}), WaveEditResult::Done);
  v = Ch(0);
  EXPECT_NEAR(v[9], 16000 * 0.5, 2) << "ten frames at 10 Hz fall by half";
  Make({Samples(11, 16000)});
  ASSERT_EQ(WaveFade(t, 0, 11, true, true, 2.0, 10, {}), WaveEditResult::Done);
  v = Ch(0);
  EXPECT_NEAR(v[10], 16000 * std::pow(2.0, 0.1), 2) << "the fade in ends one frame's step above full level";
  EXPECT_NEAR(v[0], 16000 * std::pow(2.0, 0.1 * (2 - 11)), 2);
}

// Fades over ranges from 8 frames to 10 minutes (to one minute when the tests
// run small), at 44.1 and 96 kHz, on a take of a constant 20000: the frames
// at chosen indexes hold the level the fade's definition gives in double,
// 20000 x g(k) rounded (and held to full scale), for a range of L frames:
// straight in g = (k + 1)/(L + 2), straight out g = (L - 1 - k)/(L - 2);
// curved with m = exp(ln(factor)/rate), in g = m^(2 - L + k), out
// g = m^(k + 1). A gain stepped frame by frame in single precision ends a
// 60-second curve 4.8 % too loud and a 10-second straight fade out at 21,
// and a long curve in sinks to silence.
class WaveFadeLengths : public ::testing::TestWithParam<int32_t> {
 protected:
  test::TempHome home;
};

TEST_P(WaveFadeLengths, EveryFrameGetsTheGainOfItsIndex) {
  const int32_t rate = GetParam();
  constexpr int32_t kLevel = 20000;
  struct Fade {
    const char* name;
    bool in, curve;
    double factor;
  };
  const Fade fades[] = {{"straight in", true, false, 1.0},
                        {"straight out", false, false, 1.0},
                        {"curve in at 6 dB a second", true, true, 2.0},
                        {"curve out at -6 dB a second", false, true, 0.5}};
  const int64_t lengths[] = {8, 9, 8193, 10 * int64_t{rate}, test::RepeatCount(150, 30) * int64_t{rate},
                             test::RepeatCount(600, 60) * int64_t{rate}};
  for (const int64_t L : lengths) {
    SCOPED_TRACE(std::to_string(L) + " frames at " + std::to_string(rate) + " Hz");
    WaveTakes t;
    t.files = {home.File("fade.WAF")};
    {
      SampleFile f;
      ASSERT_TRUE(f.Create(t.files[0]));
      ASSERT_TRUE(WriteTakeHeader(f, rate, 16));
      std::vector<uint8_t> bytes(size_t{1} << 21);
      for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = kLevel & 0xFF;
        bytes[i + 1] = kLevel >> 8;
      }
      for (int64_t at = 0; at < L;) {
        const int64_t n = std::min<int64_t>(L - at, static_cast<int64_t>(bytes.size() / 2));
        ASSERT_TRUE(f.WriteExactAt(kTakeHeaderSize + at * 2, bytes.data(), static_cast<size_t>(n * 2)));
        at += n;
      }
    }
    ASSERT_TRUE(ReadWaveTakes(t));
    ASSERT_EQ(t.frames, L);
    // The ends, both sides of the first block boundary, the middle, and
    // one, five and ten seconds before the end.
    std::set<int64_t> frames = {0, 1, 2, 8191, 8192, L / 3, L / 2, L - 3, L - 2, L - 1};
    for (int64_t sec : {1, 5, 10}) frames.insert(L - 1 - sec * rate);
    for (const Fade& fade : fades) {
      SCOPED_TRACE(fade.name);
      ASSERT_EQ(WaveFade(t, 0, static_cast<int32_t>(L), fade.in, fade.curve, fade.factor, rate, {}),
                WaveEditResult::Done);
      const double m = std::exp(std::log(fade.factor) / rate);
      SampleFile f;
      ASSERT_TRUE(f.OpenRead(t.files[0]));
      for (const int64_t k : frames) {
        if (k < 0 || k >= L) continue;
        double g;
        if (fade.curve) {
          g = std::pow(m, fade.in ? static_cast<double>(2 - L + k) : static_cast<double>(k + 1));
        } else {
          g = fade.in ? static_cast<double>(k + 1) / static_cast<double>(L + 2)
                      : static_cast<double>(L - 1 - k) / static_cast<double>(L - 2);
        }
        const double want = std::min(std::nearbyint(kLevel * g), 32767.0);
        uint8_t b[2];
        ASSERT_TRUE(f.ReadExactAt(kTakeHeaderSize + k * 2, b, 2));
        EXPECT_NEAR(ReadSampleValue(b, 16, 0), want, 1.0) << "frame " << k << ", gain " << g;
      }
      // The take as it was for the next fade; the faded one is the undo copy.
      ASSERT_TRUE(WaveSwapUndo(t));
    }
    WaveDeleteUndo(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, WaveFadeLengths, ::testing::Values(44100, 96000));

TEST_F(WaveTakesTest, NewTakesStereoAndMono) {
  Make({{100, 200, 300, 400}});
  std::vector<std::string> out;
  ASSERT_EQ(WaveMakeTakes(t, 1, 3, 1, out, {}), WaveEditResult::Done);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], home.File("EDIT0.WAF"));
  EXPECT_EQ(out[1], home.File("EDIT1.WAF"));
  EXPECT_EQ(ReadTake(out[1]), (Samples{200, 300}));
  Make({{100, -200}, {301, 200}});
  ASSERT_EQ(WaveMakeTakes(t, 0, 2, 2, out, {}), WaveEditResult::Done);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], home.File("EDIT2.WAF")) << "counts on past existing files";
  EXPECT_EQ(ReadTake(out[0]), (Samples{200, 0}));
  EXPECT_EQ(WaveMakeTakes(t, 0, 2, 1, out, {}), WaveEditResult::Nothing) << "stereo from one channel only";
}

// A project's folder may hold symbolic links under the names the editor
// works with (a take's "~" work file, the next free "EDIT<n>.WAF"). An edit
// never writes through one into the folder the link leads to, whether the
// link's target exists or not; takes named in Japanese work the same.
TEST_F(WaveTakesTest, ALinkUnderAWorkOrNewTakeNameLeadsNoWriteOutside) {
  namespace fs = std::filesystem;
  const std::string outside = home.File("outside/");
  fs::create_directories(outside);
  const std::string victim = outside + "victim.WAF";
  struct Edit {
    const char* what;
    std::string linkName;  // beside the take, from the take's stem
    std::function<void()> run;
  };
  std::vector<std::string> out;
  const Edit edits[] = {
      {"silence", "0.WAF~",
       [&] {
         ASSERT_EQ(WaveSilence(t, 0, 2, {}), WaveEditResult::Done);
         EXPECT_EQ(Ch(0), (Samples{0, 0, 3, 4}));
       }},
      {"pitch", "0.WAF~",
       [&] {
         ASSERT_EQ(WavePitchTime(t, 0, 4, {}, {}), WaveEditResult::Done);
         EXPECT_EQ(Ch(0), (Samples{1, 2, 3, 4}));
       }},
      {"new take", "",
       [&] {
         ASSERT_EQ(WaveMakeTakes(t, 0, 4, 0, out, {}), WaveEditResult::Done);
         ASSERT_EQ(out.size(), 1u);
         EXPECT_EQ(out[0], home.File("EDIT1.WAF")) << "a link holds its name as a file does";
         EXPECT_EQ(ReadTake(out[0]), (Samples{1, 2, 3, 4}));
       }},
  };
  for (const Edit& e : edits) {
    for (const std::string stem : {"ch", "テイク"}) {
      for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(std::string(e.what) + " " + stem + (targetExists ? ", link to a file" : ", dangling link"));
        fs::remove(victim);
        if (targetExists) std::ofstream(victim) << "keep";
        Make({Ramp(4)}, 16, stem);
        const std::string link = e.linkName.empty() ? home.File("EDIT0.WAF") : home.File(stem + e.linkName);
        fs::remove(link);
        fs::create_symlink(victim, link);
        e.run();
        if (targetExists) {
          std::ifstream in(victim);
          std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          EXPECT_EQ(text, "keep");
        } else {
          EXPECT_FALSE(fs::exists(victim));
        }
        EXPECT_FALSE(fs::is_symlink(t.files[0])) << "the take is a file of its own";
        for (const std::string& f : out) fs::remove(f);
        out.clear();
        fs::remove(link);
        WaveDeleteUndo(t);
      }
    }
  }
}

TEST_F(WaveTakesTest, ZeroCrossings) {
  Samples v(100, 5);
  for (int i = 40; i < 100; ++i) v[static_cast<size_t>(i)] = -5;
  Make({v});
  EXPECT_EQ(NearestZeroCross(t, 30, 0), 40);
  EXPECT_EQ(NearestZeroCross(t, 45, 0), 39) << "backward: the last frame of the other class";
  Make({Samples(50, 3)});
  EXPECT_EQ(NearestZeroCross(t, 10, 0), 0) << "no change: the window's first frame, nearer than the end";
  EXPECT_EQ(NearestZeroCross(t, 40, 0), 50);
  // Equally far both ways: forward.
  Make({{1, 1, -1, -1, -1, 1, 1}});
  EXPECT_EQ(NearestZeroCross(t, 3, 0), 5);
  uint8_t b24[] = {0x01, 0x00, 0x80};
  EXPECT_EQ(ReadSampleValue(b24, 24, 0), -8388607);
  uint8_t b8[] = {0};
  EXPECT_EQ(ReadSampleValue(b8, 8, 0), -128);
}

TEST_F(WaveTakesTest, PitchTimeIdentityOctaveAndStretch) {
  Samples a;
  for (int i = 0; i < 40000; ++i) a.push_back(static_cast<int32_t>(std::lround(8000 * std::sin(i * 0.05))));
  Make({a});
  ASSERT_EQ(WavePitchTime(t, 0, 40000, {}, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), a) << "pitch 0 and 100 %: unchanged";
  // One octave up at half the time: resampling alone.
  Make({a});
  ASSERT_EQ(WavePitchTime(t, 100, 40100 - 100, {1200, 50, 4096, 10}, {}), WaveEditResult::Done);
  Samples v = Ch(0);
  ASSERT_EQ(v.size(), 100 + 19950u);
  EXPECT_EQ(v[99], a[99]);
  EXPECT_EQ(v[100 + 10], a[100 + 20]);
  // Twice as long: 2L, the samples left in the window at the end written too.
  Make({a});
  ASSERT_EQ(WavePitchTime(t, 0, 40000, {0, 200, 1024, 10}, {}), WaveEditResult::Done);
  v = Ch(0);
  EXPECT_EQ(v.size(), 80000u);
  EXPECT_EQ(v[0], 0) << "the first half-window fades in from silence";
}

// The pitch shift and time stretch as its definition gives it, written
// apart from the code under test: each block of the range (32768 frames, or
// q x 32768 when q < 1) resampled on its own by q with linear interpolation
// (a block's last sample held, or faded by (1 - f) in 24-bit takes), then
// the resampled stream appended to a window of W samples; each full window
// writes its first half, cross-faded with the half saved before, while the
// output count d is below the input count a (a grows by r = r0 x q a
// sample), saves its second half and moves it to the front. The definition
// leaves out the samples still in the window at the end; this build goes on
// over silence after the range and cuts the result at round(L x r0).
Samples ModelPitchTime(const Samples& in, const PitchTimeParams& p, int bits) {
  const double q = std::pow(2.0, p.pitchCents / 1200.0);
  const double r0 = p.timePercent / 100.0;
  const double r = r0 * q;
  const int W = p.windowSize / 2 * 2, D = W / 2;
  const double pw = (110 - p.curve) / 100.0;
  const double top = bits == 24 ? 8388607.0 : 32767.0;
  auto store = [&](double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -top - 1, top)); };
  Samples resampled;
  const size_t K = q >= 1 ? 32768 : static_cast<size_t>(q * 32768);
  for (size_t at = 0; at < in.size(); at += K) {
    const Samples B(in.begin() + static_cast<std::ptrdiff_t>(at),
                    in.begin() + static_cast<std::ptrdiff_t>(std::min(in.size(), at + K)));
    const int u = static_cast<int>(B.size());
    if (q == 1) {
      resampled.insert(resampled.end(), B.begin(), B.end());
      continue;
    }
    const int H = static_cast<int>(std::nearbyint(u / q));
    for (int g = 0; g < H; ++g) {
      const double J = g * q;
      const int k = static_cast<int>(J);
      const double f = J - k;
      const double v = k + 1 < u ? (1 - f) * B[k] + f * B[k + 1] : (bits == 24 ? (1 - f) * B[k] : B[k]);
      resampled.push_back(store(v));
    }
  }
  const size_t target = static_cast<size_t>(std::nearbyint(static_cast<double>(in.size()) * p.timePercent / 100.0));
  Samples out;
  if (r == 1) {
    out = resampled;
  } else {
    std::vector<int32_t> X(static_cast<size_t>(W)), Y(static_cast<size_t>(D), 0);
    double a = 0, d = 0;
    int e = 0;
    auto append = [&](int32_t sample) {
      X[static_cast<size_t>(e++)] = sample;
      a += r;
      if (e < W) return;
      while (d < a) {
        for (int n = 0; n < D; ++n) {
          const double t = static_cast<double>(n) / D;
          X[n] = store(std::pow(t, pw) * X[n] + std::pow(1 - t, pw) * Y[n]);
        }
        out.insert(out.end(), X.begin(), X.begin() + D);
        d += D;
        for (int n = 0; n < D; ++n) Y[n] = X[D + n];
      }
      for (int n = 0; n < D; ++n) X[n] = X[D + n];
      e = D;
    };
    for (int32_t v : resampled) append(v);
    while (out.size() < target) append(0);
  }
  out.resize(target, 0);
  return out;
}

// A range of any length, shorter than one window too, becomes round(L x r0)
// frames: the samples the window still holds at the end of the range are
// written (the definition drops them, so that a range shorter than a window
// vanished and a whole take of it became a bare header). Head and tail stay;
// the range's result is the model's.
TEST_F(WaveTakesTest, PitchTimeGivesTheRangeItsLengthAndKeepsTheSamplesTheWindowHolds) {
  struct Case {
    int head, length, tail;
    PitchTimeParams p;
    int bits;
  };
  const Case cases[] = {
      {0, 1000, 0, {0, 200, 4096, 10}, 16},      // a one-shot, twice as long
      {0, 1000, 0, {300, 100, 4096, 10}, 16},    // pitched up, same length
      {0, 1000, 0, {-500, 75, 4096, 50}, 24},    // pitched down, shorter
      {0, 1000, 0, {1200, 150, 4096, 10}, 16},   // r = 3
      {0, 1001, 0, {0, 50, 4096, 10}, 16},       // half, an odd length
      {0, 37, 0, {700, 130, 128, 100}, 16},      // shorter than the smallest window
      {0, 4095, 0, {0, 110, 4096, 10}, 16},
      {0, 4096, 0, {0, 55, 4096, 10}, 16},       // the definition writes two half-windows: too long
      {0, 4097, 0, {200, 100, 4096, 10}, 24},
      {300, 2000, 500, {0, 180, 4096, 10}, 16},  // a range in a take
      {10, 70001, 7, {-700, 123, 1000, 30}, 16},  // several blocks of a q below 1
      {0, 100000, 0, {400, 64, 16384, 10}, 16},
      {5, 65536, 5, {1200, 50, 4096, 10}, 16},   // r = 1: resampling alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " frames, " + std::to_string(c.p.pitchCents) + " cents, " +
                 std::to_string(c.p.timePercent) + " %");
    Samples whole;
    const double scale = c.bits == 24 ? 256.0 : 1.0;
    for (int i = 0; i < c.head + c.length + c.tail; ++i) {
      whole.push_back(static_cast<int32_t>(std::lround(scale * 9000 * std::sin(i * 0.031) * std::exp(-i / 3000.0))));
    }
    Make({whole}, c.bits);
    const Samples range(whole.begin() + c.head, whole.begin() + c.head + c.length);
    ASSERT_EQ(WavePitchTime(t, c.head, c.head + c.length, c.p, {}), WaveEditResult::Done);
    const Samples now = Ch(0);
    const double wanted = static_cast<double>(c.length) * c.p.timePercent / 100.0;
    const long newLength = static_cast<long>(now.size()) - c.head - c.tail;
    ASSERT_NEAR(static_cast<double>(newLength), wanted, 1.0);
    EXPECT_EQ(Samples(now.begin(), now.begin() + c.head), Samples(whole.begin(), whole.begin() + c.head));
    EXPECT_EQ(Samples(now.end() - c.tail, now.end()), Samples(whole.end() - c.tail, whole.end()));
    const Samples result(now.begin() + c.head, now.end() - c.tail);
    EXPECT_EQ(result, ModelPitchTime(range, c.p, c.bits));
    int32_t peak = 0;
    for (int32_t v : result) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0) << "the audio is kept, not silence";
    EXPECT_EQ(ReadTake(t.undo[0]), whole) << "the take before is the undo copy";
    WaveDeleteUndo(t);
  }
}

// An edit that would leave the take without a frame (one frame at half the
// length rounds to none) is refused, and nothing changes: no undo copy, no
// work file. One frame at its own length stays one frame.
TEST_F(WaveTakesTest, APitchTimeThatWouldLeaveNoFrameIsRefused) {
  Make({{1234}});
  const std::set<std::string> files = FolderFiles(home.Path());
  EXPECT_EQ(WavePitchTime(t, 0, 1, {0, 50, 4096, 10}, {}), WaveEditResult::NothingLeft);
  EXPECT_EQ(Ch(0), (Samples{1234}));
  EXPECT_EQ(t.frames, 1);
  EXPECT_EQ(t.undo, std::vector<std::string>(1)) << "no undo copy";
  EXPECT_EQ(FolderFiles(home.Path()), files);
  // The same range in a longer take leaves the rest.
  Make({{1, 2, 3}});
  ASSERT_EQ(WavePitchTime(t, 1, 2, {0, 50, 4096, 10}, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0), (Samples{1, 3}));
  Make({{1234}});
  ASSERT_EQ(WavePitchTime(t, 0, 1, {300, 100, 4096, 10}, {}), WaveEditResult::Done);
  EXPECT_EQ(Ch(0).size(), 1u);
}

// The undo copies go when the window closes, but never the copy of a take
// that holds no frame or cannot be read: that copy holds the channel's audio.
TEST_F(WaveTakesTest, TheUndoCopyOfATakeLeftWithoutAudioIsKept) {
  Make({Ramp(10), Ramp(10, 50), Ramp(10, 90)});
  ASSERT_EQ(WaveInvert(t, 0, 10, {}), WaveEditResult::Done);
  const std::vector<std::string> undo = t.undo;
  // Channel 0 is emptied to its header, channel 1 is gone, channel 2 holds frames.
  std::filesystem::resize_file(t.files[0], kTakeHeaderSize);
  std::filesystem::remove(t.files[1]);
  EXPECT_EQ(WaveDeleteUndo(t), (std::vector<std::string>{undo[0], undo[1]}));
  EXPECT_EQ(ReadTake(undo[0]), Ramp(10));
  EXPECT_EQ(ReadTake(undo[1]), Ramp(10, 50));
  EXPECT_FALSE(FileExists(undo[2]));
  EXPECT_EQ(t.undo, std::vector<std::string>(3));
}

TEST(PitchTimeChannel, CrossFadeStartsFromTheSavedHalfWindowAnd24BitTailFades) {
  // Window 128 (half 64), stretch 2: every half-window is written twice.
  PitchTimeChannel c({0, 200, 128, 10}, 16, 128);
  Samples out;
  const Samples in(128, 6400);
  c.Process(in.data(), 128, out);
  ASSERT_EQ(out.size(), 4 * 64u);
  // The first half-window fades in from the cleared Y, linearly (curve 10).
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[32], 3200);
  EXPECT_EQ(out[64], 6400) << "the next written half-window starts with the saved Y[0]";
  // 24-bit: the last resampled sample of a block fades by (1 - f).
  PitchTimeChannel up({-1200, 200, 128, 10}, 24, 2);  // q = 0.5, r = 1: no windowing
  Samples o24;
  const Samples two = {1000, 1000};
  up.Process(two.data(), 2, o24);
  EXPECT_EQ(o24, (Samples{1000, 1000, 1000, 500}));
  PitchTimeChannel up16({-1200, 200, 128, 10}, 16, 2);
  Samples o16;
  up16.Process(two.data(), 2, o16);
  EXPECT_EQ(o16, (Samples{1000, 1000, 1000, 1000}));
}

}  // namespace
}  // namespace tw
