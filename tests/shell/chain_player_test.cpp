// The chain player and its play lists: ".PLF" files on disk, the edit
// buttons and drops, the switches, and the chain itself playing Standard
// MIDI Files on a sequencer and engine of the test's own, the MIDI clock
// stepped by hand on the test's time.

#include "shell/chain/chain_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "audio/fader_groups.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/app_status.h"
#include "core/texts/ui_text.h"
#include "platform/mm/virtual_wave.h"
#include "platform/os/safe_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/chain/play_list.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(PlayList, LinesAreCodePage932OnDiskAndUtf8InMemory) {
  test::TempHome home;
  const std::vector<std::string> items = {home.File("曲/一.mid"), "/songs/b.twf", "", "c d.rwf"};
  const std::string path = home.File("list.PLF");
  ASSERT_TRUE(SavePlayList(path, items));
  const std::string bytes = test::ReadFile(path);
  EXPECT_NE(bytes.find("\x8B\xC8/\x88\xEA.mid\r\n"), std::string::npos) << "code page 932, CR LF";
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "c d.rwf\r\n");
  std::vector<std::string> back;
  ASSERT_TRUE(LoadPlayList(path, back));
  EXPECT_EQ(back, items);

  ASSERT_TRUE(test::WriteFile(path, "a.mid\rb.mid\nc.mid"));
  ASSERT_TRUE(LoadPlayList(path, back));
  EXPECT_EQ(back, (std::vector<std::string>{"a.mid", "b.mid", "c.mid"}));
  EXPECT_FALSE(LoadPlayList(home.File("none.PLF"), back));
  EXPECT_EQ(back.size(), 3u) << "a failed load keeps the list";
}

// A Standard MIDI File of one track: a note of `ticks` ticks at 480 ticks a
// beat and 120 beats a minute.
std::string Smf(int ticks) {
  std::string track = {0, '\xFF', 0x51, 3, 0x07, (char)0xA1, 0x20, 0, (char)0x90, 60, 100};
  std::string delta;
  for (int v = ticks, first = 1; first || v > 0; first = 0, v >>= 7) {
    delta.insert(delta.begin(), static_cast<char>((v & 0x7F) | (first ? 0 : 0x80)));
  }
  track += delta + std::string{(char)0x80, 60, 0, 0, (char)0xFF, 0x2F, 0};
  std::string file = std::string("MThd") + std::string{0, 0, 0, 6, 0, 0, 0, 1, 1, (char)0xE0} + "MTrk";
  const size_t n = track.size();
  file += std::string{0, 0, static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
  return file + track;
}

class ChainPlayer : public ::testing::Test, public test::EngineWorld {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    AppStatus = &status;
    song.SetOwner(&sequencer);
    sequencer.scenes.SetOwner(&sequencer);
    sequencer.SetServices({.engine = &engine});
    shared.PlayModeValue.store(0);  // MIDI only: the songs are MIDI files
    vcl::testkit::TakeMessageBoxes();
  }
  void TearDown() override {
    if (player != nullptr && vcl::IsWindow(handle)) {
      AppStatus->PlayListModified = false;
      player->Close();
      vcl::testkit::ProcessEvents();
    }
    sequencer.transport.SetPlaying(false);
    song.SetOwner(nullptr);
    sequencer.scenes.SetOwner(nullptr);
    AppStatus = nullptr;
  }

  TFo_CPlay& Open() {
    player = new TFo_CPlay(vcl::Application, files);
    handle = player->Handle();
    player->Show();
    player->Check->SetEnabled(false);  // the test runs the chain's timer itself
    player->SetRandomSeed(7);
    return *player;
  }
  // Songs of the given lengths in beats, "s0.mid", "s1.mid" ..., in the list.
  void Songs(std::initializer_list<int> beats) {
    int i = 0;
    for (int b : beats) {
      const std::string path = home.File("s" + std::to_string(i++) + ".mid");
      ASSERT_TRUE(test::WriteFile(path, Smf(b * 480)));
      player->ListBox->Items()->Add(path);
    }
  }
  // The song now loaded, by its list name ("s1").
  std::string Current() const { return fs::path(song.GetSongFileName()).stem().string(); }
  // Runs the clock in 10 ms steps until the transport stops (or ms pass),
  // then the chain's timer once.
  void RunSong(int ms = 60000) {
    sequencer.clock.SetClockStep(10);
    for (int t = 0; t < ms && sequencer.transport.GetPlaying(); t += 10) {
      clock.Advance(10);
      sequencer.clock.MidiClockTick();
      if (player->Bu_Intro->Down() && song.GetSongTime() > kIntroTime) break;
    }
    player->CheckTimer(nullptr);
  }
  // Presses Play and runs songs until the chain ends (at most n); the songs
  // played in order.
  std::vector<std::string> Chain(int n) {
    std::vector<std::string> played;
    player->Bu_Play->SetDown(true);
    player->Bu_PlayClick(nullptr);
    for (int i = 0; i < n && player->Bu_Play->Down(); ++i) {
      played.push_back(Current());
      RunSong();
    }
    return played;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : vcl::testkit::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  TAppStatus status;
  TFaderGroups midiFaders, audioFaders;
  SongProject files{engine, midiFaders, audioFaders};
  TFo_CPlay* player = nullptr;
  vcl::HWND handle{};
};

TEST_F(ChainPlayer, TheWindowAndItsStatus) {
  TFo_CPlay& w = Open();
  EXPECT_TRUE(status.ChainPlayerOpen);
  EXPECT_EQ(w.FormStyle(), vcl::fsMDIChild);
  EXPECT_EQ(w.Tag(), 255);
  EXPECT_TRUE(w.Bu_CPlay->Down());
  // Loop, loop one and random: at most one down.
  w.Bu_Loop->SetDown(true);
  w.Bu_Random->SetDown(true);
  EXPECT_FALSE(w.Bu_Loop->Down());
  w.Bu_Random->SetDown(false);
  EXPECT_FALSE(w.Bu_Loop->Down() || w.Bu_Loop1->Down() || w.Bu_Random->Down());
  w.Bu_Intro->SetDown(true);
  w.Bu_Loop1->SetDown(true);
  EXPECT_TRUE(w.Bu_Intro->Down()) << "independent";
}

TEST_F(ChainPlayer, EditButtonsDropsAndTheListFile) {
  TFo_CPlay& w = Open();
  for (const char* s : {"a.mid", "b.mid", "c.mid", "d.mid"}) w.ListBox->Items()->Add(s);
  w.ListBox->SetSelected(1, true);
  w.ListBox->SetSelected(2, true);
  w.Bu_UpClick(nullptr);
  EXPECT_EQ(w.Items(), (std::vector<std::string>{"b.mid", "c.mid", "a.mid", "d.mid"}));
  EXPECT_TRUE(w.ListBox->Selected(0) && w.ListBox->Selected(1) && !w.ListBox->Selected(2));
  EXPECT_TRUE(status.PlayListModified);
  w.Bu_DownClick(nullptr);
  w.Bu_DownClick(nullptr);
  EXPECT_EQ(w.Items(), (std::vector<std::string>{"a.mid", "d.mid", "b.mid", "c.mid"}));
  w.Bu_DelClick(nullptr);
  EXPECT_EQ(w.Items(), (std::vector<std::string>{"a.mid", "d.mid"}));

  const std::string list = home.File("list.PLF");
  ASSERT_TRUE(w.SavePL(list));
  EXPECT_EQ(status.PlayListFileName, list);
  EXPECT_FALSE(status.PlayListModified);

  // In edit mode a drop appends every file.
  w.Bu_Edit->SetDown(true);
  w.Bu_EditClick(nullptr);
  EXPECT_TRUE(w.Bu_Add->Visible());
  vcl::testkit::DropFiles(&w, {"e.mid", "f.mid"}, {10, 10});
  EXPECT_EQ(w.Items(), (std::vector<std::string>{"a.mid", "d.mid", "e.mid", "f.mid"}));
  EXPECT_TRUE(status.PlayListModified);

  // Outside it a drop asks for the modified list, then loads the first file.
  w.Bu_Edit->SetDown(false);
  w.Bu_EditClick(nullptr);
  EXPECT_FALSE(w.Bu_Add->Visible());
  vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
  vcl::testkit::DropFiles(&w, {list}, {10, 10});
  EXPECT_EQ(w.Items().size(), 4u) << "cancelled";
  const std::vector<vcl::testkit::MessageBoxRecord> asked = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Open");
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  vcl::testkit::DropFiles(&w, {list, "ignored.PLF"}, {10, 10});
  EXPECT_EQ(w.Items(), (std::vector<std::string>{"a.mid", "d.mid"}));
  EXPECT_FALSE(status.PlayListModified);

  w.NewPL();
  EXPECT_TRUE(w.Items().empty());
  EXPECT_TRUE(status.PlayListFileName.empty());
}

TEST_F(ChainPlayer, ClosingAsksForAModifiedList) {
  TFo_CPlay& w = Open();
  w.ListBox->Items()->Add("a.mid");
  status.PlayListModified = true;
  vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
  w.Close();
  vcl::testkit::ProcessEvents();
  ASSERT_TRUE(vcl::IsWindow(handle)) << "Cancel keeps the window";
  vcl::testkit::AnswerNextMessageBox(vcl::IDYES);
  vcl::testkit::AnswerNextFileDialog({home.File("kept.PLF")});
  w.Close();
  vcl::testkit::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(handle));
  EXPECT_EQ(test::ReadFile(home.File("kept.PLF")), "a.mid\r\n");
  EXPECT_FALSE(status.ChainPlayerOpen);
  EXPECT_TRUE(status.PlayListFileName.empty());
  EXPECT_EQ(Boxes().back(), "The play list has been changed. Save it?");
  player = nullptr;
}

TEST_F(ChainPlayer, TheSwitchesChooseTheNextSong) {
  Open();
  Songs({2, 3, 2});
  EXPECT_EQ(Chain(10), (std::vector<std::string>{"s0", "s1", "s2"})) << "in list order, then the end";
  EXPECT_EQ(player->PlayIndex, 0);
  EXPECT_FALSE(player->Bu_Play->Down());

  player->Bu_CPlay->SetDown(false);
  EXPECT_EQ(Chain(10), std::vector<std::string>{"s0"}) << "continuous off";

  player->Bu_CPlay->SetDown(true);
  player->Bu_Loop->SetDown(true);
  EXPECT_EQ(Chain(5), (std::vector<std::string>{"s0", "s1", "s2", "s0", "s1"})) << "loop";

  player->Bu_Play->SetDown(false);
  player->Bu_PlayClick(nullptr);
  player->PlayIndex = 1;
  player->Bu_Loop1->SetDown(true);
  EXPECT_EQ(Chain(4), (std::vector<std::string>{"s1", "s1", "s1", "s1"})) << "loop one";

  player->Bu_Play->SetDown(false);
  player->Bu_PlayClick(nullptr);
  player->Bu_Random->SetDown(true);
  const std::vector<std::string> first = Chain(12);
  player->Bu_Play->SetDown(false);
  player->Bu_PlayClick(nullptr);
  player->SetRandomSeed(7);
  EXPECT_EQ(Chain(12), first) << "the same seed, the same choice";
  for (const char* s : {"s0", "s1", "s2"}) EXPECT_NE(std::find(first.begin(), first.end(), s), first.end()) << s;
}

TEST_F(ChainPlayer, IntroPlaysTheFirstTwentySecondsOfEach) {
  Open();
  Songs({60, 60});  // 30 s each at 120 beats a minute
  player->Bu_Intro->SetDown(true);
  player->Bu_Play->SetDown(true);
  player->Bu_PlayClick(nullptr);
  RunSong();
  EXPECT_EQ(Current(), "s1") << "the next song after 20 s";
  EXPECT_TRUE(sequencer.transport.GetPlaying());
  RunSong();
  EXPECT_FALSE(player->Bu_Play->Down());
  EXPECT_LT(song.GetSongTime(), 210000);
}

TEST_F(ChainPlayer, ASongThatFailsToLoadStopsTheChain) {
  Open();
  Songs({2});
  ASSERT_TRUE(test::WriteFile(home.File("broken.mid"), "MThd broken"));
  player->ListBox->Items()->Add(home.File("broken.mid"));
  const std::vector<std::string> played = Chain(5);
  EXPECT_EQ(played, std::vector<std::string>{"s0"});
  EXPECT_FALSE(player->Bu_Play->Down());
  EXPECT_EQ(Boxes().size(), 1u) << "the load error";
  EXPECT_EQ(Current(), "s0") << "the song loaded before stays";
}

TEST_F(ChainPlayer, StoppingTheTransportStopsTheChain) {
  Open();
  Songs({8, 2});
  player->Bu_Play->SetDown(true);
  player->Bu_PlayClick(nullptr);
  RunSong(500);
  ASSERT_TRUE(player->Bu_Play->Down());
  EXPECT_FALSE(player->Bu_Edit->Enabled());
  sequencer.transport.SetPlaying(false);
  player->CheckTimer(nullptr);
  EXPECT_FALSE(player->Bu_Play->Down());
  EXPECT_EQ(Current(), "s0");
  player->CheckTimer(nullptr);
  EXPECT_TRUE(player->Bu_Edit->Enabled());
  EXPECT_TRUE(player->Bu_Play->Enabled());
}

// Chain recording: a MIDI-only song played through the first virtual input,
// which captures a 1 kHz tone on the program's time, onto the armed pair.
class ChainRecording : public ChainPlayer {
 protected:
  void SetUp() override {
    ChainPlayer::SetUp();
    shared.ASampleRate.store(48000);
    engine.SetPlayBufSize(4096);
    VirtualWaveInSource tone;
    tone.kind = VirtualWaveSource::kTone;
    tone.frequency = 1000;
    tone.amplitude = 0.5;
    SetVirtualWaveInSource(0, tone);
    project.SetWaveInSlot(0, 0);
    // A take file of the folder from before: the chain leaves it alone.
    std::string old = {'\x80', '\xBB', 0, 0, 0, 0, 0, 0};
    old += std::string(2 * 4800, '\x11');
    ASSERT_TRUE(test::WriteFile(home.File("OLD.WAF"), old));
  }
  void TearDown() override {
    SetVirtualWaveInSource(0, {});
    ChainPlayer::TearDown();
  }
  // Presses Play with Rec down on a list of one song of `beats` beats, and
  // runs the program every millisecond (the devices, the MIDI clock, the
  // engine's services and hand-off) up to the song's end.
  void RecordSong(int beats) {
    Songs({beats});
    player->Bu_Rec->SetDown(true);
    player->Bu_Play->SetDown(true);
    player->Bu_PlayClick(nullptr);
    ASSERT_TRUE(player->ChainRecording());
    sequencer.clock.SetClockStep(1);
    for (int t = 0; t < 60000 && sequencer.transport.GetPlaying() && song.GetSongPosition() < song.GetSongEnd(); ++t)
      RunMillisecond();
  }
  // The take files in the song's folder.
  std::vector<std::string> TakeFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.Path())) {
      if (e.path().extension() == ".WAF") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> EntryNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < project.GetAudioEntryCount(); ++i) names.emplace_back(project.GetAudioEntry(i).FileName.View());
    return names;
  }
};

// The shell's message boxes, as caption and text.
class MessageShell : public SequencerShell {
 public:
  int ShowMessage(const std::string& text, const std::string& caption, int) override {
    shown.push_back(caption + "|" + text);
    return 1;
  }
  std::vector<std::string> shown;
};

TEST_F(ChainRecording, TheTwoTakesBecomeOneStereoWaveBesideTheSongAndAreDeleted) {
  MessageShell messages;
  sequencer.SetServices({.engine = &engine, .shell = &messages});
  Open();
  RecordSong(4);  // 2 s
  EXPECT_EQ(TakeFiles().size(), 3u) << "the pair is being recorded";
  EXPECT_FALSE(song.IsModified()) << "the play mode and the armed pair are the chain's";
  player->CheckTimer(nullptr);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(song.IsModified()) << "so are the takes that came and went";
  sequencer.SetServices({.engine = &engine});
  EXPECT_FALSE(player->Bu_Play->Down()) << "the end of the list";
  EXPECT_TRUE(player->Bu_Rec->Enabled());
  EXPECT_TRUE(EntryNames().empty()) << "the added takes go";
  EXPECT_EQ(TakeFiles(), std::vector<std::string>{"OLD.WAF"}) << "with their files, and only theirs";

  const std::string wav = home.File("s0.wav");
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, project.GetSampleRate());
  std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
  EXPECT_EQ(sf_readf_float(f, frames.data(), info.frames), info.frames);
  sf_close(f);
  // The song from its start to its end (a whole bar at least: 4 s at 120
  // beats a minute), less the ring's latency; not the count-in.
  const double seconds = song.GetSongEnd() / 1920.0;
  EXPECT_GE(seconds, 2.0);
  EXPECT_NEAR(static_cast<double>(info.frames), seconds * info.samplerate, 3 * 2048);
  ASSERT_GT(info.frames, info.samplerate);
  for (int c = 0; c < 2; ++c) {
    // The tone on both channels: its level, and 1000 rising zero crossings a
    // second.
    float peak = 0;
    int rising = 0;
    for (sf_count_t i = 1; i < info.frames; ++i) {
      const float a = frames[static_cast<size_t>(i - 1) * 2 + c];
      const float b = frames[static_cast<size_t>(i) * 2 + c];
      peak = std::max(peak, std::fabs(b));
      if (a < 0 && b >= 0) ++rising;
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f) << "channel " << c;
    EXPECT_NEAR(rising, 1000.0 * static_cast<double>(info.frames) / info.samplerate, 3) << "channel " << c;
  }
}

TEST_F(ChainRecording, AFailedExportKeepsTheTakesAndSaysSo) {
  MessageShell messages;
  sequencer.SetServices({.engine = &engine, .shell = &messages});
  // A fault of the save (error 0: none), or a file-size limit (0: none)
  // that stops the WAV short as a full disk would, for root too.
  struct Case {
    const char* name;
    SafeFileStep step;
    int error;
    size_t sizeLimit;
  };
  const Case cases[] = {
      {"read-only", SafeFileStep::kCreate, EROFS, 0},
      {"full", SafeFileStep::kWrite, 0, 64 * 1024},
      {"not renamed", SafeFileStep::kRename, EACCES, 0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->ListBox->Items()->Clear();
    player->PlayIndex = 0;
    const size_t takesBefore = TakeFiles().size();
    RecordSong(2);
    {
      SafeFileFault fault(c.step, c.error);
      std::optional<test::FileSizeLimit> limit;
      if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
      player->CheckTimer(nullptr);
    }
    EXPECT_FALSE(player->Bu_Play->Down());
    EXPECT_TRUE(player->Bu_Rec->Enabled());
    EXPECT_FALSE(fs::exists(home.File("s0.wav")));
    EXPECT_EQ(messages.shown, std::vector<std::string>{GetUIText(0x40000F22) + "|" + home.File("s0.wav") + "\n" +
                                                        GetUIText(0x7F000027)});
    messages.shown.clear();
    const std::vector<std::string> kept = EntryNames();
    EXPECT_EQ(kept.size(), 2u) << "the pair's entries stay";
    EXPECT_TRUE(song.IsModified()) << "and the song holds them for the user to save";
    for (const std::string& take : kept) EXPECT_TRUE(fs::exists(home.File(take))) << take;
    EXPECT_EQ(TakeFiles().size(), takesBefore + 2);
    for (const auto& e : fs::directory_iterator(home.Path())) {
      const std::string ext = e.path().extension().string();
      EXPECT_TRUE(ext == ".WAF" || ext == ".mid" || ext == ".txt" || ext == ".WVD") << e.path() << " left behind";
    }
  }
  sequencer.SetServices({.engine = &engine});
}

}  // namespace
}  // namespace tw
