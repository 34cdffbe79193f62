// Plexhost running a VST on the host's audio blocks.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plugins/vsthost/float_control.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::Block;
using Strings = std::vector<std::string>;

class PlexhostAudio : public test::PlexhostFixture {};

std::string ProcessLine(const char* call, int frames, int rate, int block) {
  return std::string(call) + " " + std::to_string(frames) + " rate " + std::to_string(rate) +
         " block " + std::to_string(block) + " idle 0 fpu ok";
}

TEST_F(PlexhostAudio, TheVstIsToldARateOrBlockSizeThatDiffersFromTheLast) {
  const struct {
    int rate, frames;
    Strings before;  // what the VST is told before it processes
  } steps[] = {
      {44100, 256, {}},  // as told when it was opened
      {48000, 512,
       {"effMainsChanged 0", "effSetSampleRate 48000", "effSetBlockSize 512", "effMainsChanged 1"}},
      {48000, 512, {}},
      {48000, 128, {"effMainsChanged 0", "effSetBlockSize 128", "effMainsChanged 1"}},
      {96000, 128, {"effMainsChanged 0", "effSetSampleRate 96000", "effMainsChanged 1"}},
  };
  TPlexhost host;
  for (const char* fake : {"FakeEffect", "FakeSynth"}) {  // the second in the first's place
    SCOPED_TRACE(fake);
    LoadByBlock(host, fake);
    for (const auto& s : steps) {
      SCOPED_TRACE(s.frames);
      ForgetCalls();
      Block block(2, s.frames);
      host.PostWave(block.Channels(), s.rate, 2, s.frames);
      Strings expected = s.before;
      expected.push_back(ProcessLine("processReplacing", s.frames, s.rate, s.frames));
      EXPECT_EQ(Calls(fake), expected);
      EXPECT_EQ(host.LastRate(), s.rate);
      EXPECT_EQ(host.LastBlock(), s.frames);
    }
  }
}

TEST_F(PlexhostAudio, ChannelsAreRunThroughTheVstAsWetAndItsCallsAllow) {
  using Expect = std::function<float(int channel, float input)>;
  const struct {
    const char* fake;
    uint8_t wet;
    int channels;
    bool note;
    const char* call;
    Expect out;
  } cases[] = {
      // Wet on: the VST's outputs replace channels 0 and 1, the rest fall silent.
      {"FakeEffect", 1, 6, false, "processReplacing",
       [](int c, float x) { return c < 2 ? 0.5f * x : 0.0f; }},
      // Wet off: the accumulating call adds onto the input; the rest keep it.
      {"FakeEffect", 0, 6, false, "process",
       [](int c, float x) { return c < 2 ? x + 0.5f * x : x; }},
      // A missing second channel is fed silence; its output goes nowhere.
      {"FakeEffect", 1, 1, false, "processReplacing", [](int, float x) { return 0.5f * x; }},
      // Without replacing, process runs also with Wet on.
      {"FakeNoReplacing", 1, 6, false, "process",
       [](int c, float x) { return c < 2 ? x + 0.5f * x : 0.0f; }},
      // Without process, processReplacing added onto the input makes the same sum.
      {"FakeNoProcess", 0, 4, false, "processReplacing",
       [](int c, float x) { return c < 2 ? x + 0.5f * x : x; }},
      {"FakeNoProcess", 1, 2, false, "processReplacing", [](int, float x) { return 0.5f * x; }},
      // Neither call to make (no process, no replacing): the audio passes.
      {"FakeNoCalls", 1, 4, false, nullptr, [](int, float x) { return x; }},
      // The instrument has no inputs; its outputs start as copies of the channels.
      {"FakeSynth", 1, 2, true, "processReplacing", [](int, float) { return 0.25f; }},
      {"FakeSynth", 0, 2, true, "process", [](int, float x) { return x + 0.25f; }},
      {"FakeSynth", 1, 3, false, "processReplacing", [](int, float) { return 0.0f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fake) + " wet " + std::to_string(c.wet) + " channels " +
                 std::to_string(c.channels));
    TPlexhost host;
    LoadByBlock(host, c.fake, c.wet);
    if (c.note) host.PostMIDIMessage(0x90 | 60 << 8 | 100 << 16);
    ForgetCalls();
    Block block(c.channels, 64);
    host.PostWave(block.Channels(), 44100, c.channels, 64);
    if (c.call != nullptr) {
      EXPECT_EQ(Calls(c.fake).back(), ProcessLine(c.call, 64, 44100, 64));
    } else {
      EXPECT_EQ(Calls(c.fake).back(), "effMainsChanged 1");
    }
    for (int ch = 0; ch < c.channels; ++ch) {
      for (int i = 0; i < 64; i += 21) {
        EXPECT_FLOAT_EQ(block.data[ch][i], c.out(ch, Block::Input(ch, i)))
            << "channel " << ch << " frame " << i;
      }
    }
  }
}

TEST_F(PlexhostAudio, ALongBlockRunsInPiecesOfTheScratchSize) {
  TPlexhost host;
  LoadByBlock(host, "FakeEffect");
  ForgetCalls();
  const int frames = 2 * kPlexScratchFrames + 3616;
  Block block(2, frames);
  host.PostWave(block.Channels(), 48000, 2, frames);
  EXPECT_EQ(Calls("FakeEffect"),
            (Strings{"effMainsChanged 0", "effSetSampleRate 48000", "effSetBlockSize 20000",
                     "effMainsChanged 1", ProcessLine("processReplacing", 8192, 48000, 20000),
                     ProcessLine("processReplacing", 8192, 48000, 20000),
                     ProcessLine("processReplacing", 3616, 48000, 20000)}));
  for (int i : {0, 8191, 8192, 16384, frames - 1}) {
    EXPECT_FLOAT_EQ(block.data[1][i], 0.5f * Block::Input(1, i)) << i;
  }
}

TEST_F(PlexhostAudio, OffOrAnEmptyBlockLeavesTheAudioAlone) {
  TPlexhost host;
  LoadByBlock(host, "FakeEffect");
  ForgetCalls();
  Block block(2, 64);
  host.PostWave(block.Channels(), 48000, 2, 0);
  host.SetOn(false);
  EXPECT_FALSE(host.GetActivePlug());
  host.PostWave(block.Channels(), 48000, 2, 64);
  EXPECT_EQ(block.data, Block(2, 64).data);
  EXPECT_TRUE(Calls("FakeEffect").empty());
}

TEST_F(PlexhostAudio, EveryExceptionIsMaskedAtAttachAndInEveryBlock) {
  test::SavedFloatState saved;
  test::SavedFloatState::Unsettle();
  TPlexhost host;
  EXPECT_EQ(CurrentX87ControlWord() & ~0x40, 0x133F);  // bit 6 is reserved and reads as 1
  EXPECT_EQ(CurrentMxcsr() & kMxcsrExceptionMasks, kMxcsrExceptionMasks);

  LoadByBlock(host, "FakeEffect");
  ForgetCalls();
  Block block(2, 256);
  test::SavedFloatState::Unsettle();
  host.PostWave(block.Channels(), 44100, 2, 256);
  EXPECT_EQ(Calls("FakeEffect"), Strings{ProcessLine("processReplacing", 256, 44100, 256)})
      << "the VST runs with the control word 0x133F";
}

}  // namespace
}  // namespace tw
