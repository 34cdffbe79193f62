// The main window's MIDI input message: MIDI fed into the virtual input
// devices reaches the handler and passes the record filter as its table says,
// on to step recording, the forwarded window and the last note; the song's
// special events play sounds and never run a command.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/edit/recorder.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/mm/one_shot.h"
#include "platform/mm/virtual_midi.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_live_state.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MainHarness;

// The step-recording window as the handler sees it.
class StepRecorder : public vcl::TForm, public StepRecordInput {
 public:
  StepRecorder() : vcl::TForm(vcl::Application) { SetName("Fo_StepRec"); }
  void MessageIn(uint32_t message) override { got.push_back(message); }
  std::vector<uint32_t> got;
};

class MainLiveMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    vcl::testkit::TakeMessageBoxes();
    // Port 0 takes virtual input 1, port 1 virtual input 2, the clock port 1.
    ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"),
                                "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\nInDevice0=0\r\nInDevice1=1\r\n"
                                "ClockInDev=1\r\n"));
    h = std::make_unique<MainHarness>();
    h->StartOffScreen();
    m = h->main();
    roll = new vcl::TForm(vcl::Application);
    roll->SetMessageHandler(kMsgMidiIn, [this](vcl::TMessage& msg) {
      forwarded.push_back(static_cast<uint32_t>(msg.LParam));
    });
    AppStatus->MidiForward = true;
    AppStatus->MidiForwardWindow = reinterpret_cast<WindowHandle>(roll->Handle());
    AppStatus->LastNoteIn = -1;
    for (int i = 0; i < 135; ++i) Recorder().SetInputFilter(i, true);
  }
  void TearDown() override {
    AppStatus->MidiForward = false;
    AppStatus->MidiForwardWindow = 0;
    Recorder().SetBendInBlocked(false);
    for (int i = 0; i < 135; ++i) Recorder().SetInputFilter(i, true);
    roll->Free();
    h.reset();
  }
  static MidiRecorder& Recorder() { return LiveSequencer().recorder; }
  // Feeds bytes to a virtual input and lets the posted messages run.
  void Feed(int input, std::vector<uint8_t> bytes) {
    ASSERT_TRUE(FeedVirtualMidiIn(input, bytes));
    for (int i = 0; i < 20; ++i) vcl::testkit::ProcessEvents();
  }
  static uint32_t Short(std::vector<uint8_t> b) {
    uint32_t v = 0;
    for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return v;
  }

  test::TempHome home;
  std::unique_ptr<MainHarness> h;
  test::RecordingMain* m = nullptr;
  vcl::TForm* roll = nullptr;
  std::vector<uint32_t> forwarded;
};

TEST_F(MainLiveMidi, TheFilterTableDecidesWhatGoesOn) {
  struct Case {
    const char* what;
    std::vector<int> off;  // filter switches off
    int input;
    std::vector<uint8_t> bytes;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"note on", {}, 0, {0x90, 60, 100}, true},
      {"note on, notes off", {0}, 0, {0x91, 62, 100}, false},
      {"note off, notes off", {0}, 0, {0x80, 60, 0}, false},
      {"poly pressure", {}, 0, {0xA0, 60, 5}, true},
      {"poly pressure off", {1}, 0, {0xA0, 60, 5}, false},
      {"controller 7", {}, 0, {0xB0, 7, 100}, true},
      {"controller group off", {2}, 0, {0xB0, 7, 100}, false},
      {"controller 7 off", {7 + 7}, 0, {0xB0, 7, 100}, false},
      {"controller 10, 7 off", {7 + 7}, 0, {0xB0, 10, 64}, true},
      {"program", {}, 0, {0xC0, 5}, true},
      {"program off", {3}, 0, {0xC0, 5}, false},
      {"channel pressure off", {4}, 0, {0xD0, 5}, false},
      {"bend", {}, 0, {0xE0, 0, 64}, true},
      {"bend off", {5}, 0, {0xE0, 0, 64}, false},
      {"clock from another device", {}, 0, {0xF8}, false},
      {"clock from the clock input", {}, 1, {0xF8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 135; ++i) Recorder().SetInputFilter(i, true);
    for (int f : c.off) Recorder().SetInputFilter(f, false);
    forwarded.clear();
    AppStatus->LastNoteIn = -1;
    Feed(c.input, c.bytes);
    const std::vector<uint32_t> expected =
        c.passes ? std::vector<uint32_t>{Short(c.bytes)} : std::vector<uint32_t>{};
    EXPECT_EQ(forwarded, expected);
    const bool noteOn = (c.bytes[0] & 0xF0) == 0x90;
    EXPECT_EQ(AppStatus->LastNoteIn, noteOn && c.passes ? c.bytes[1] : -1);
  }
}

TEST_F(MainLiveMidi, StepRecordingGetsTheHeldBendButNoSystemMessages) {
  auto* stepRec = new StepRecorder();
  Recorder().SetBendInBlocked(true);
  Recorder().SetInputFilter(5, false);  // bend filtered
  Recorder().SetInputFilter(0, false);  // notes filtered
  Feed(0, {0xE0, 0, 70});
  Feed(0, {0x90, 64, 90});
  Feed(1, {0xF8});
  EXPECT_EQ(stepRec->got, (std::vector<uint32_t>{0x4600E0}));
  // The forward is handled before the handler returns: the copy is there
  // once the direct call comes back.
  forwarded.clear();
  m->MidiIn(0, 0x4000E0);
  EXPECT_EQ(forwarded, (std::vector<uint32_t>{0x4000E0}));
  EXPECT_EQ(stepRec->got.back(), 0x4000E0u);
  // A note-on with velocity 0 is still a note-on for the last note.
  Recorder().SetInputFilter(0, true);
  m->MidiIn(0, 0x003090);
  EXPECT_EQ(AppStatus->LastNoteIn, 0x30);
  stepRec->Free();
}

TEST_F(MainLiveMidi, SpecialEventsPlaySoundsAndRunNoCommands) {
  Song& song = LiveSong();
  const int64_t before = OneShotStarts();
  // A missing file plays nothing, silently.
  ASSERT_TRUE(song.SetSysExEntry(3, 8, "cue", home.File("missing.wav")));
  m->MidiIn(3, 0xF0);
  EXPECT_EQ(OneShotStarts(), before);
  // A file that is there plays.
  const std::string wav = home.File("cue.wav");
  std::string bytes = "RIFF";
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i) & 0xFF); };
  auto le16 = [&](uint16_t v) { bytes += static_cast<char>(v & 0xFF); bytes += static_cast<char>(v >> 8); };
  le32(36 + 400);
  bytes += "WAVEfmt ";
  le32(16); le16(1); le16(1); le32(8000); le32(16000); le16(2); le16(16);
  bytes += "data";
  le32(400);
  for (int i = 0; i < 200; ++i) le16(static_cast<uint16_t>((i % 20) * 1000));
  ASSERT_TRUE(test::WriteFile(wav, bytes));
  ASSERT_TRUE(song.SetSysExEntry(4, 8, "cue", wav));
  m->MidiIn(4, 0xF0);
  EXPECT_EQ(OneShotStarts(), before + 1);
  // Media commands: play drives the same player; save and the like run
  // nothing and leave no file behind.
  const std::string saved = home.File("saved.wav");
  struct Command {
    std::string text;
    bool runs;
  };
  const Command commands[] = {
      {"play " + wav, true},
      {"play \"" + wav + "\"", true},
      {"stop", true},
      {"save cue " + saved, false},
      {"open new type waveaudio alias x", false},
      {"record x", false},
      {"play " + wav + " & touch " + saved, false},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunMediaCommand(c.text), c.runs);
    ASSERT_TRUE(song.SetSysExEntry(5, 9, "mci", c.text));
    m->MidiIn(5, 0xF0);
  }
  EXPECT_FALSE(std::filesystem::exists(saved));
  // Special events are neither forwarded nor the last note.
  EXPECT_TRUE(forwarded.empty());
  EXPECT_EQ(AppStatus->LastNoteIn, -1);
  StopOneShot();
}

}  // namespace
}  // namespace tw
