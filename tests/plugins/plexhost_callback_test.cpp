// The host callback's answers to a VST.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::Block;
using vst2::VstIntPtr;
using Strings = std::vector<std::string>;

class PlexhostCallback : public test::PlexhostFixture {
 protected:
  void SetUp() override {
    PlexhostFixture::SetUp();
    host.SetWindow(&window);
    LoadByBlock(host, "FakeEffect");
    effect = host.Effect();
  }
  VstIntPtr Ask(int32_t opcode, int32_t index = 0, void* ptr = nullptr) {
    return TPlexhost::AudioMaster(effect, opcode, index, 0, ptr, 0.0f);
  }

  test::RecordingWindow window;  // outlives the host, which calls it to the end
  TPlexhost host;
  vst2::AEffect* effect = nullptr;
};

TEST_F(PlexhostCallback, AnswersTheTable) {
  Block block(2, 512);
  host.PostWave(block.Channels(), 48000, 2, 512);
  const struct {
    int32_t opcode, index;
    VstIntPtr answer;
  } cases[] = {
      {vst2::audioMasterVersion, 0, 2},
      {vst2::audioMasterCurrentId, 0, 1},
      {vst2::audioMasterPinConnected, 0, 0},
      {vst2::audioMasterPinConnected, 1, 0},
      {vst2::audioMasterPinConnected, 2, 1},
      {vst2::audioMasterPinConnected, 7, 1},
      {vst2::audioMasterTempoAt, 0, 1200000},
      {vst2::audioMasterGetParameterQuantization, 0, 0x40000000},
      {vst2::audioMasterGetSampleRate, 0, 48000},
      {vst2::audioMasterGetBlockSize, 0, 512},
      {vst2::audioMasterGetPreviousPlug, 0, -1},
      {vst2::audioMasterGetNextPlug, 0, -1},
      {vst2::audioMasterGetVendorVersion, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ask(c.opcode, c.index), c.answer) << "opcode " << c.opcode << " index " << c.index;
  }
  // No time information, no automation or MIDI from the VST, no window resizing.
  for (int32_t opcode : {0, 5, 6, 7, 8, 9, 11, 13, 15, 18, 19, 22, 23, 30, 31, 35, 36, 38, 42,
                         100, -1}) {
    EXPECT_EQ(Ask(opcode), 0) << "opcode " << opcode;
  }
}

TEST_F(PlexhostCallback, CopiesItsNamesAndCanDoOnlyTwoThingsExactlyAsSpelt) {
  char text[64];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(Ask(vst2::audioMasterGetVendorString, 0, text), 0);
  EXPECT_STREQ(text, "Osmerk");
  EXPECT_EQ(Ask(vst2::audioMasterGetProductString, 0, text), 0);
  EXPECT_STREQ(text, "Tonwerk");

  const struct {
    const char* what;
    VstIntPtr answer;
  } cases[] = {
      {"receiveVstMidiEvent", 1}, {"sizeWindow", 1},      {"ReceiveVstMidiEvent", 0},
      {"sizewindow", 0},          {"sendVstMidiEvent", 0}, {"receiveVstEvents", 0},
      {"sizeWindow ", 0},         {"", 0},
  };
  for (const auto& c : cases) {
    std::string what = c.what;
    EXPECT_EQ(Ask(vst2::audioMasterCanDo, 0, what.data()), c.answer) << '"' << c.what << '"';
  }
  EXPECT_EQ(Ask(vst2::audioMasterCanDo), 0);
}

TEST_F(PlexhostCallback, IdleRunsWindowWorkOnlyOnTheUserInterfaceThread) {
  // An open editor that was not embedded (no X11 window) gets no idle time.
  host.SetEditorOpen(true);
  ForgetCalls();
  int runs = window.messageRuns;
  EXPECT_EQ(Ask(vst2::audioMasterIdle), 0);
  EXPECT_TRUE(Calls("FakeEffect").empty());
  EXPECT_EQ(window.messageRuns, runs + 1);

  host.EditOpen(0x2A00001);  // an X11 window id, as the window hands it
  ForgetCalls();
  runs = window.messageRuns;
  EXPECT_EQ(Ask(vst2::audioMasterIdle), 0);
  EXPECT_EQ(Calls("FakeEffect"), Strings{"effEditIdle"});
  EXPECT_EQ(window.messageRuns, runs + 1);

  ForgetCalls();
  VstIntPtr answer = -1;
  std::thread([&] { answer = Ask(vst2::audioMasterIdle); }).join();
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Calls("FakeEffect").empty()) << "no editor idle from another thread";
  EXPECT_EQ(window.messageRuns, runs + 1);

  // A block sends no editor idle of its own: drawing belongs to the
  // user-interface thread. (The fake asks for idle time in every block; from
  // the audio thread that asks for nothing.)
  ForgetCalls();
  std::thread([&] {
    Block block(2, 256);
    host.PostWave(block.Channels(), 44100, 2, 256);
  }).join();
  ASSERT_FALSE(Calls("FakeEffect").empty());
  for (const std::string& call : Calls("FakeEffect")) EXPECT_EQ(call.find("effEditIdle"), std::string::npos) << call;
}

TEST_F(PlexhostCallback, NeedIdleIsKeptForTheWindow) {
  EXPECT_FALSE(host.TakeNeedIdle());
  EXPECT_EQ(Ask(vst2::audioMasterNeedIdle), 0);
  EXPECT_TRUE(host.TakeNeedIdle());
  EXPECT_FALSE(host.TakeNeedIdle());
}

}  // namespace
}  // namespace tw
