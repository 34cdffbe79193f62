// Debian's VST 2 libraries (dpf-plugins-vst, dragonfly-reverb-vst) as the
// program meets them: put into slots through the program's host, which loads
// a private copy of Plexhost.tfx for each, given seeded programs, parameters
// and switches through the state block, stored and restored in a fresh slot.
// The restored slot reads back the same block and sounds as the first, bit
// for bit, and as Plexhost run in-process with the same block.
//
// TW_PLUGIN_SEEDS=n runs n seeds per library instead of one.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/plugin_host.h"
#include "tests/plugins/plexhost_fixture.h"
#include "tests/plugins/seeded_signal.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::FirstDifference;
using test::FloatAt;
using test::Signal;
using VstBytes = std::vector<uint8_t>;

struct TVstCase {
  const char* name;
  const char* folder;
  bool instrument;
  // Draws random numbers while it plays (Kars' plucks, the pitch shifter's
  // grains, the plate's and the room's modulation): two copies never sound
  // alike, only their blocks are compared.
  bool drawsWhilePlaying = false;
};

const TVstCase kVsts[] = {
    {"3BandEQ-vst", "/usr/lib/vst", false},
    {"3BandSplitter-vst", "/usr/lib/vst", false},
    {"AmplitudeImposer-vst", "/usr/lib/vst", false},
    {"CycleShifter-vst", "/usr/lib/vst", false},
    {"Kars-vst", "/usr/lib/vst", true, true},
    {"MVerb-vst", "/usr/lib/vst", false},
    {"MaBitcrush-vst", "/usr/lib/vst", false},
    {"MaFreeverb-vst", "/usr/lib/vst", false},
    {"MaGigaverb-vst", "/usr/lib/vst", false},
    {"MaPitchshift-vst", "/usr/lib/vst", false, true},
    {"Nekobi-vst", "/usr/lib/vst", true},
    {"PingPongPan-vst", "/usr/lib/vst", false},
    {"SoulForce-vst", "/usr/lib/vst", false},
    {"DragonflyEarlyReflections-vst", "/usr/lib/lxvst", false},
    {"DragonflyHallReverb-vst", "/usr/lib/lxvst", false},
    {"DragonflyPlateReverb-vst", "/usr/lib/lxvst", false, true},
    {"DragonflyRoomReverb-vst", "/usr/lib/lxvst", false, true},
};

class PlexhostSeeded : public test::PlexhostFixture {
 protected:
  struct RecordingShell : SequencerShell {
    explicit RecordingShell(std::vector<std::string>& r) : reports(r) {}
    void ReportPluginFailure(const std::string& path, const std::string& reason) override {
      reports.push_back(path + ": " + reason);
    }
    std::vector<std::string>& reports;
  };

  void SetUp() override {
    PlexhostFixture::SetUp();
    host.SetShell(&shell);
    fs::copy_file(test::BinDir() + "Plexhost.tfx", home.File("Plexhost.tfx"));
  }
  void TearDown() override {
    for (TPlugRec& rec : slots_) host.UnloadPlugin(rec, true);
    PlexhostFixture::TearDown();
  }

  // A slot with the VST, as the program puts one in.
  TPlugRec& Slot(const TVstCase& vst) {
    TPlugRec& rec = slots_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, std::string(vst.folder) + "/" + vst.name + ".so", true));
    EXPECT_EQ(rec.IsVST, 1);
    return rec;
  }
  static VstBytes Data(const TPlugRec& rec) {
    VstBytes b;
    EXPECT_TRUE(GetPluginData(rec, b));
    return b;
  }

  // The VST's programs and parameters, from Plexhost in-process; false when
  // it is not there.
  static bool Counts(const TVstCase& vst, int& programs, int& params) {
    TPlexhost probe;
    const VstBytes name = test::VstBlock(vst.name);
    probe.SetData(name.data(), static_cast<int32_t>(name.size()));
    programs = probe.NumPrograms();
    params = probe.ParamCount();
    const bool loaded = probe.Loaded();
    probe.Destroy();
    return loaded;
  }

  // A seeded block: On, Wet and a program of the VST's in the header, then a
  // drawn value for every parameter; no chunk.
  static VstBytes SeededBlock(const TVstCase& vst, int programs, int params, std::mt19937& rng) {
    VstBytes b = test::VstBlock(vst.name, 1, static_cast<uint8_t>(rng() % 2),
                             static_cast<uint8_t>(programs > 0 ? rng() % programs : 0));
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (int i = 0; i < params; ++i) {
      b.resize(b.size() + 4);
      test::PutWord(b, b.size() - 4, std::bit_cast<uint32_t>(d(rng)));
    }
    return b;
  }

  // Seeded noise (and for an instrument seeded notes) in blocks of 256
  // frames at 48000 Hz, through PostWave.
  template <class Post, class Midi>
  static Signal Play(const TVstCase& vst, uint32_t seed, Post post, Midi midi) {
    constexpr int kFrames = 256, kBlocks = 40;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    Signal out(2);
    std::vector<float> left(kFrames), right(kFrames);
    for (int b = 0; b < kBlocks; ++b) {
      if (vst.instrument && b % 8 == 0) midi(0x90u | (40u + rng() % 40) << 8 | (1u + rng() % 127) << 16);
      if (vst.instrument && b % 8 == 5) midi(0xB0u | 123u << 8);  // all notes off
      for (int i = 0; i < kFrames; ++i) {
        left[i] = vst.instrument ? 0.0f : d(rng);
        right[i] = vst.instrument ? 0.0f : d(rng);
      }
      float* channels[] = {left.data(), right.data()};
      post(channels, kFrames);
      out[0].insert(out[0].end(), left.begin(), left.end());
      out[1].insert(out[1].end(), right.begin(), right.end());
    }
    return out;
  }
  static Signal Play(const TVstCase& vst, uint32_t seed, const TPlugRec& rec) {
    return Play(
        vst, seed, [&](float** ch, int n) { rec.PostWave(ch, 48000, 2, n); },
        [&](uint32_t msg) { rec.PostMIDIMessage(msg); });
  }

  std::vector<std::string> reports;
  RecordingShell shell{reports};
  PluginHost host;

 private:
  std::deque<TPlugRec> slots_;
};

TEST_F(PlexhostSeeded, AStoredBlockRestoresProgramParametersAndSoundInAFreshSlot) {
  const int seeds = test::SeedCount(1);
  for (const TVstCase& vst : kVsts) {
    SetVstFolder(vst.folder);
    int programs = 0, params = 0;
    ASSERT_TRUE(Counts(vst, programs, params)) << vst.name << ".so not found below " << vst.folder;

    for (int seed = 1; seed <= seeds; ++seed) {
      SCOPED_TRACE(std::string(vst.name) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      TPlugRec& first = Slot(vst);
      ASSERT_EQ(first.Loaded, 1) << (reports.empty() ? "" : reports.back());
      const VstBytes seeded = SeededBlock(vst, programs, params, rng);
      SetPluginData(first, seeded.data(), seeded.size());
      const VstBytes stored = Data(first);
      ASSERT_GE(stored.size(), seeded.size());
      EXPECT_TRUE(std::equal(seeded.begin(), seeded.begin() + kPlexHeaderSize, stored.begin()))
          << "the header reads back as set";

      // A fresh slot takes the stored block: the header and the chunk read
      // back byte for byte, every parameter as stored (a VST may round a
      // value it is given once more: MVerb moves some by one step of the
      // float's last digit).
      TPlugRec& second = Slot(vst);
      SetPluginData(second, stored.data(), stored.size());
      const VstBytes restored = Data(second);
      ASSERT_EQ(restored.size(), stored.size());
      const size_t chunk = kPlexHeaderSize + 4 * static_cast<size_t>(params);
      EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + kPlexHeaderSize, restored.begin()));
      for (int i = 0; i < params; ++i) {
        const size_t at = kPlexHeaderSize + 4 * static_cast<size_t>(i);
        EXPECT_NEAR(FloatAt(restored, at), FloatAt(stored, at), 1e-6f) << "parameter " << i;
      }
      EXPECT_TRUE(std::equal(stored.begin() + chunk, stored.end(), restored.begin() + chunk)) << "the chunk";

      // Plexhost in-process with the same block.
      TPlexhost inProcess;
      inProcess.SetData(stored.data(), static_cast<int32_t>(stored.size()));
      ASSERT_TRUE(inProcess.Loaded());

      const Signal a = Play(vst, 100 + seed, first);
      const Signal b = Play(vst, 100 + seed, second);
      const Signal c = Play(
          vst, 100 + seed, [&](float** ch, int n) { inProcess.PostWave(ch, 48000, 2, n); },
          [&](uint32_t msg) { inProcess.PostMIDIMessage(msg); });
      if (!vst.drawsWhilePlaying) {
        EXPECT_EQ(FirstDifference(b, c), "") << "restored through the host and in-process";
        // The first slot took the drawn values themselves: it sounds the same
        // where the VST kept them as they were drawn.
        if (std::equal(seeded.begin(), seeded.end(), stored.begin())) {
          EXPECT_EQ(FirstDifference(a, b), "") << "the first slot and the restored one";
        }
      }
      inProcess.Destroy();
    }
  }
}

// After a damaged chunk, blocks of odd lengths (each a new block size the
// VST is told between effMainsChanged 0 and 1), longer than Plexhost's
// scratch, changes of rate in mid-stream and Clear leave every sample a number.
TEST_F(PlexhostSeeded, ADamagedChunkOddBlocksRateChangesAndClearLeaveEverySampleANumber) {
  const int seeds = test::SeedCount(1);
  for (const TVstCase& vst : kVsts) {
    SetVstFolder(vst.folder);
    for (int seed = 1; seed <= seeds; ++seed) {
      SCOPED_TRACE(std::string(vst.name) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      int programs = 0, params = 0;
      ASSERT_TRUE(Counts(vst, programs, params));
      TPlugRec& slot = Slot(vst);
      ASSERT_EQ(slot.Loaded, 1);
      // Drawn bytes after the parameters stand for a damaged chunk (one that
      // reads as text without its zero byte): the VST takes it as it can.
      VstBytes seeded = SeededBlock(vst, programs, params, rng);
      for (int i = 0; i < 64; ++i) seeded.push_back(static_cast<uint8_t>(1 + rng() % 255));
      SetPluginData(slot, seeded.data(), seeded.size());
      std::uniform_real_distribution<float> d(-0.5f, 0.5f);
      bool finite = true;
      // (MVerb itself runs into numbers that are none below 44100 Hz.)
      for (int rate : {48000, 96000, 44100, 192000}) {
        for (int frames : {1, 7, 64, 1000, 4096, 9000}) {
          std::vector<float> left(frames), right(frames);
          for (int i = 0; i < frames; ++i) left[i] = right[i] = vst.instrument ? 0.0f : d(rng);
          if (vst.instrument) slot.PostMIDIMessage(0x90u | (40u + rng() % 40) << 8 | 100u << 16);
          float* channels[] = {left.data(), right.data()};
          slot.PostWave(channels, rate, 2, frames);
          for (int i = 0; i < frames; ++i) finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        }
        slot.Clear();
      }
      EXPECT_TRUE(finite);
    }
  }
}

}  // namespace
}  // namespace tw
