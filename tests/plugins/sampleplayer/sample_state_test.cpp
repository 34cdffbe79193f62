// The sample player's store: samples read from WAV files, and the state
// block that carries the settings and the samples, written and read back,
// damaged blocks refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "plugins/common/sampleplayer/sample_player.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::sampler::test {
namespace {

using tw::test::TempHome;

// Two samples (16-bit mono, 24-bit stereo), edited key records and masters.
TSamplePlayerState TwoSamples() {
  TSamplePlayerState s;
  s.MasterLevel = 0.75f;
  s.MasterBalance = 0.25f;
  s.MasterTune = 0.625f;
  s.Samples[0] = MakeSample(Sine(101, 1, 20, 30000), 16, 1, 22050, 48, 12, "kick.wav");
  s.Samples[1] = MakeSample(Sine(77, 2, 13, 8000000), 24, 2, 96000, -1, -30, "a name of twenty b.w");
  for (int k = 0; k < kKeys; ++k) {
    TKeyParams& r = s.Keys[static_cast<size_t>(k)];
    r.Wave = k % 2;
    r.Level = static_cast<float>(k) / 127;
    r.Pan = 0.125f;
    r.Transpose = 0.25f;
    r.Detune = 0.875f;
    r.Decay = 0.5f;
    r.Release = 1.0f;
  }
  return s;
}

void ExpectSameSample(const TSampleData& a, const TSampleData& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Data, b.Data);
  EXPECT_EQ(a.Frames, b.Frames);
  EXPECT_EQ(a.Bits, b.Bits);
  EXPECT_EQ(a.Channels, b.Channels);
  EXPECT_EQ(a.Rate, b.Rate);
  EXPECT_EQ(a.RootKey, b.RootKey);
  EXPECT_EQ(a.FineTune, b.FineTune);
}

TEST(SampleState, EmptyPlayerIsTheFixedPartWithTheDefaults) {
  const TSamplePlayerState s;
  ASSERT_EQ(s.StateSize(), 3596);
  const std::vector<uint8_t> block = SavedBlock(s);
  EXPECT_EQ(PeekF32(block, 0), 1.0f);
  EXPECT_EQ(PeekF32(block, 4), 0.5f);
  EXPECT_EQ(PeekF32(block, 8), 0.5f);
  for (int k : {0, 127}) {
    EXPECT_EQ(PeekI32(block, KeyField(k, 0)), 0);
    const float want[] = {1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.1f};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(PeekF32(block, KeyField(k, f + 1)), want[f]) << k << " " << f;
  }
}

TEST(SampleState, RoundTripKeepsSettingsAndSamples) {
  const TSamplePlayerState s = TwoSamples();
  const std::vector<uint8_t> block = SavedBlock(s);
  ASSERT_EQ(block.size(), 3596u + 44 + 101 * 2 + 44 + 77 * 6);
  // The name: its bytes, then a zero when shorter than 20; 20 bytes without one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 3596), 9), std::string("kick.wav\0", 9));
  EXPECT_EQ(PeekI32(block, 3596 + kFrames), 101);
  TSamplePlayerState t;
  ASSERT_TRUE(t.LoadState(block.data(), block.size()));
  EXPECT_EQ(t.MasterLevel, 0.75f);
  EXPECT_EQ(t.MasterBalance, 0.25f);
  EXPECT_EQ(t.MasterTune, 0.625f);
  EXPECT_EQ(t.SampleCount(), 2);
  for (int j = 0; j < 2; ++j) ExpectSameSample(*t.Samples[static_cast<size_t>(j)], *s.Samples[static_cast<size_t>(j)]);
  EXPECT_EQ(t.Samples[1]->Name.size(), 20u);
  EXPECT_EQ(t.Keys[77].Wave, 1);
  EXPECT_EQ(t.Keys[77].Level, 77.0f / 127);
  EXPECT_EQ(SavedBlock(t), block);
}

// Damaged blocks are refused whole and the state stays as it was: cut at
// every field, counts that would run past the end or overflow, negative
// counts, bytes after the last sample, more than 128 samples.
TEST(SampleState, DamagedBlocksAreRefusedAndTheOldStateKept) {
  const std::vector<uint8_t> good = SavedBlock(TwoSamples());
  const size_t second = 3596 + 44 + 202;
  struct TDamage {
    std::string what;
    std::vector<uint8_t> block;
  };
  std::vector<TDamage> damaged;
  for (size_t cut : {size_t{0}, size_t{4}, size_t{100}, size_t{3595}, size_t{3597}, size_t{3596 + 19},
                     size_t{3596 + kFrames + 2}, size_t{3596 + kBits}, size_t{3596 + kChannels},
                     size_t{3596 + kRate}, size_t{3596 + kRootKey}, size_t{3596 + kFineTune}, size_t{3596 + 43},
                     size_t{3596 + 44 + 100}, second - 1, second + 1, second + 44, good.size() - 1}) {
    damaged.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)}});
  }
  const struct {
    int field;
    int32_t value;
  } counts[] = {{kFrames, 102},
                {kFrames, std::numeric_limits<int32_t>::max()},
                {kFrames, -1},
                {kBits, 32},
                {kBits, std::numeric_limits<int32_t>::max()},
                {kBits, -8},
                {kChannels, 3},
                {kChannels, std::numeric_limits<int32_t>::max()},
                {kChannels, -1},
                {kChannels, std::numeric_limits<int32_t>::min()}};
  for (const auto& c : counts) {
    for (size_t at : {size_t{3596}, second}) {
      std::vector<uint8_t> b = good;
      PokeI32(b, at + static_cast<size_t>(c.field), c.value);
      damaged.push_back({"field " + std::to_string(c.field) + " of " + std::to_string(at) + " = " +
                             std::to_string(c.value),
                         b});
    }
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  damaged.push_back({"a byte after the last sample", longer});
  TSamplePlayerState many;
  for (int j = 0; j < kMaxSamples; ++j) many.Samples[static_cast<size_t>(j)] = MakeSample({}, 16, 1, 44100);
  std::vector<uint8_t> tooMany = SavedBlock(many);
  tooMany.resize(tooMany.size() + 44, 0);  // a 129th, empty sample
  damaged.push_back({"129 samples", tooMany});

  for (const TDamage& d : damaged) {
    TSamplePlayerState s = TwoSamples();
    EXPECT_FALSE(s.LoadState(d.block.data(), d.block.size())) << d.what;
    EXPECT_EQ(SavedBlock(s), good) << d.what;
  }
  // 128 samples are taken.
  TSamplePlayerState s;
  const std::vector<uint8_t> full = SavedBlock(many);
  EXPECT_TRUE(s.LoadState(full.data(), full.size()));
  EXPECT_EQ(s.SampleCount(), 128);
}

// Settings that are no number or lie outside 0..1 are kept within 0..1; a
// Wave outside the table is kept as it is (it plays nothing).
TEST(SampleState, SettingsFromElsewhereAreClamped) {
  std::vector<uint8_t> b = SavedBlock(TSamplePlayerState());
  PokeF32(b, 0, std::numeric_limits<float>::quiet_NaN());
  PokeF32(b, 4, 2.0f);
  PokeF32(b, 8, -std::numeric_limits<float>::infinity());
  PokeI32(b, KeyField(5, 0), -7);
  PokeF32(b, KeyField(5, 1), std::numeric_limits<float>::quiet_NaN());
  PokeF32(b, KeyField(5, 6), 1e30f);
  TSamplePlayerState s;
  ASSERT_TRUE(s.LoadState(b.data(), b.size()));
  EXPECT_EQ(s.MasterLevel, 1.0f);
  EXPECT_EQ(s.MasterBalance, 1.0f);
  EXPECT_EQ(s.MasterTune, 0.0f);
  EXPECT_EQ(s.Keys[5].Wave, -7);
  EXPECT_EQ(s.Keys[5].Level, 1.0f);
  EXPECT_EQ(s.Keys[5].Release, 1.0f);
}

// WAV files of 8, 16 and 24 bits, mono and stereo, as the user picks them.
TEST(SampleFromWav, ReadsIntegerPcmFiles) {
  TempHome home;
  const struct {
    int bits, channels;
    int32_t rate;
  } cases[] = {{8, 1, 11025}, {16, 1, 44100}, {16, 2, 48000}, {24, 2, 96000}, {24, 1, 44100}};
  for (const auto& c : cases) {
    std::vector<int32_t> values = Sine(500, c.channels, 31, c.bits == 8 ? 100 : c.bits == 16 ? 30000 : 8000000);
    if (c.bits == 8) {
      for (int32_t& v : values) v += 128;
    }
    const std::string path = home.File("take " + std::to_string(c.bits) + ".wav");
    WriteWav(path, values, c.bits, c.channels, c.rate);
    const auto s = TSampleData::Create(path);
    EXPECT_EQ(s->Name, "take " + std::to_string(c.bits) + ".wav");
    EXPECT_EQ(s->Frames, 500);
    EXPECT_EQ(s->Bits, c.bits);
    EXPECT_EQ(s->Channels, c.channels);
    EXPECT_EQ(s->Rate, c.rate);
    EXPECT_EQ(s->RootKey, 60);
    EXPECT_EQ(s->FineTune, 0);
    EXPECT_EQ(s->Data, Pcm(values, c.bits));
  }
}

// A long name is cut to 20 bytes of code page 932 without splitting a
// two-byte character.
TEST(SampleFromWav, NameIsCutToTwentyBytes) {
  TempHome home;
  const std::string name = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"
                           "\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE3\x81\x95.wav";
  const std::string path = home.File("x" + name);
  WriteWav(path, {1, 2, 3, 4}, 16, 1, 44100);
  const auto s = TSampleData::Create(path);
  EXPECT_EQ(s->Frames, 4);
  // "x" and nine two-byte characters; the tenth would pass 20 bytes.
  EXPECT_EQ(s->Name.size(), 19u);
  EXPECT_EQ(s->Name[0], 'x');
}

// Files that give no samples: the empty sample, never a crash.
TEST(SampleFromWav, UnreadableFilesGiveTheEmptySample) {
  TempHome home;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(home.File(name), std::ios::binary) << bytes;
    return home.File(name);
  };
  // A float file, written by the program's own writer.
  const std::string floatPath = home.File("float.wav");
  {
    SampleFile f;
    ASSERT_TRUE(f.Create(floatPath));
    ASSERT_TRUE(WriteWaveHeader(f, 2, 44100, kSampleFormatFloat, 1));
    const float v[2] = {0.5f, -0.5f};
    ASSERT_TRUE(f.WriteExactAt(kFloatWaveHeaderSize, v, sizeof v));
    ASSERT_TRUE(FinishWaveWrite(f, kSampleFormatFloat, 1, 2));
  }
  std::string badAlign(44, '\0');
  {
    const std::string wav = home.File("align.wav");
    WriteWav(wav, {1, 2, 3, 4}, 16, 2, 44100);
    std::ifstream in(wav, std::ios::binary);
    badAlign.assign(std::istreambuf_iterator<char>(in), {});
    badAlign[32] = 1;  // block align 1 for 16-bit stereo
  }
  const std::string paths[] = {home.File("missing.wav"), write("empty.wav", ""), write("text.wav", "RIFF....WAVEjunk"),
                               write("nofmt.wav", std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0\1\2\3\4", 24)),
                               floatPath, write("align.wav", badAlign)};
  for (const std::string& p : paths) {
    const auto s = TSampleData::Create(p);
    EXPECT_TRUE(s->Empty()) << p;
    EXPECT_EQ(s->Name, "") << p;
    EXPECT_EQ(s->Bits, 16) << p;
    EXPECT_EQ(s->Channels, 1) << p;
    EXPECT_EQ(s->Rate, 44100) << p;
    EXPECT_EQ(s->RootKey, 69) << p;
  }
}

// A data chunk that says more than the file holds gives the frames the file has.
TEST(SampleFromWav, DataChunkLongerThanTheFileGivesWhatTheFileHolds) {
  TempHome home;
  const std::string path = home.File("short.wav");
  WriteWav(path, {1, 2, 3, 4, 5, 6, 7}, 16, 1, 44100);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  const uint32_t said = 1000;
  f.seekp(40);
  f.write(reinterpret_cast<const char*>(&said), 4);
  f.close();
  const auto s = TSampleData::Create(path);
  EXPECT_EQ(s->Frames, 7);
  EXPECT_EQ(s->Data.size(), 14u);
}

// The table takes samples in order while there is room.
TEST(SampleStore, AddSampleFillsTheTableInOrder) {
  TSamplePlayer p;
  for (int j = 0; j < kMaxSamples; ++j) ASSERT_TRUE(p.AddSample(MakeSample({j}, 16, 1, 44100)));
  EXPECT_FALSE(p.AddSample(MakeSample({0}, 16, 1, 44100)));
  EXPECT_EQ(p.State().SampleCount(), 128);
  EXPECT_EQ(p.State().Samples[77]->Data, Pcm({77}, 16));
  EXPECT_EQ(p.State().StateSize(), 3596 + 128 * 46);
}

}  // namespace
}  // namespace tw::sampler::test
