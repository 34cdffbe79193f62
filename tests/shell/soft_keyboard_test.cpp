// The on-screen keyboard on the running program: what it plays goes in as
// input on MIDI input 0 and, with thru on, comes out of the current track's
// port, the first virtual output, where the test reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/keyboard/soft_keyboard.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/virtual_midi_sent.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

constexpr int kKeysTrack = 3;
constexpr uint32_t NoteOnMsg(int note, int velocity = 100) {
  return 0x90u | static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(velocity) << 16;
}
constexpr uint32_t NoteOffMsg(int note, int velocity = 100) {
  return 0x80u | static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(velocity) << 16;
}

class SoftKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    harness.Show();
    Song& song = LiveSong();
    song.CreateTrack(kKeysTrack);
    song.SetTrackPort(kKeysTrack, 0);
    song.SetTrackChannel(kKeysTrack, 0);
    LiveRecorder().SetCurrentTrack(song, kKeysTrack);
    LiveRecorder().SetMidiThru(song, true);
    keys = vcl::CreateForm<TFo_SoftKey>(vcl::Application);
    keys->Show();
    tk::ProcessEvents();
    Sent();
  }
  void TearDown() override {
    if (keys != nullptr) keys->Free();
    LiveRecorder().SetMidiThru(LiveSong(), false);
  }
  static std::vector<uint32_t> Sent() { return test::TakeShortMessages(0); }
  // The middle of white key i, in its lower half.
  static int WhiteX(int i) { return i * kSoftKeyWhiteWidth + 8; }

  test::TempHome home;
  test::MainHarness harness;
  TFo_SoftKey* keys = nullptr;
};

TEST_F(SoftKeyboard, ComputerKeysPlayByPositionAroundTheCentreOctave) {
  struct Case {
    int octave;
    vcl::WORD key;
    int note;
  };
  const Case cases[] = {{4, 'C', 60},
                        {4, 'A', 56},
                        {4, 'Z', 57},
                        {4, vcl::VK_OEM_COMMA, 69},
                        {4, vcl::VK_OEM_2, 72},
                        {0, 'A', 8},
                        {7, vcl::VK_OEM_1, 109},
                        {7, vcl::VK_OEM_102, 110},
                        {7, vcl::VK_OEM_6, 111}};
  for (const Case& c : cases) {
    keys->Sc_Oct->SetPosition(c.octave);
    tk::KeyDown(keys->Bu_Def, c.key);
    tk::KeyUp(keys->Bu_Def, c.key);
    EXPECT_EQ(Sent(), (std::vector<uint32_t>{NoteOnMsg(c.note), NoteOffMsg(c.note)}))
        << "octave " << c.octave << " key " << c.key;
  }
  // Keys that play nothing pass.
  tk::PressKey(keys->Bu_Def, 'T');
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SoftKeyboard, KeyRepeatSendsOneNoteOnAndPageKeysMoveTheOctave) {
  for (int i = 0; i < 4; ++i) tk::KeyDown(keys->Bu_Def, 'C');
  EXPECT_EQ(Sent(), std::vector<uint32_t>{NoteOnMsg(60)});
  EXPECT_EQ(AppStatus->LastNoteIn, 60);
  tk::KeyUp(keys->Bu_Def, 'C');
  EXPECT_EQ(Sent(), std::vector<uint32_t>{NoteOffMsg(60)});
  EXPECT_EQ(AppStatus->LastNoteIn, -1);

  tk::PressKey(keys->Bu_Def, vcl::VK_PRIOR);
  EXPECT_EQ(keys->Sc_Oct->Position(), 5);
  keys->Sc_Oct->SetPosition(7);
  tk::PressKey(keys->Bu_Def, vcl::VK_PRIOR);
  EXPECT_EQ(keys->Sc_Oct->Position(), 7) << "held to 0..7";
  tk::PressKey(keys->Bu_Def, vcl::VK_NEXT);
  EXPECT_EQ(keys->Sc_Oct->Position(), 6);
  keys->Sc_NoteOnVel->SetPosition(127);
  tk::PressKey(keys->Bu_Def, vcl::VK_ADD);
  EXPECT_EQ(keys->Sc_NoteOnVel->Position(), 127);
  tk::PressKey(keys->Bu_Def, vcl::VK_SUBTRACT);
  tk::KeyDown(keys->Bu_Def, 'C');
  tk::KeyUp(keys->Bu_Def, 'C');
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{NoteOnMsg(84, 126), NoteOffMsg(84, 126)}));
}

TEST_F(SoftKeyboard, ShiftBuildsChordsOfAtMostSixteenNotes) {
  ASSERT_EQ(keys->FirstOctave, 1);
  // Octave 4 with the first octave 1: the leftmost key is C 2 (36), the
  // centre C the white key 14.
  for (int i : {14, 16, 18}) {
    tk::MouseDown(keys, WhiteX(i), 70, vcl::mbLeft, vcl::ssShift);
    tk::MouseUp(keys, WhiteX(i), 70, vcl::mbLeft, vcl::ssShift);
  }
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{NoteOnMsg(60), NoteOnMsg(64), NoteOnMsg(67)}));
  EXPECT_EQ(keys->HeldCount, 3);
  // A plain release ends the chord.
  tk::MouseDown(keys, WhiteX(18), 70, vcl::mbLeft, vcl::ssShift);
  tk::MouseUp(keys, WhiteX(18), 70);
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{NoteOffMsg(60), NoteOffMsg(64), NoteOffMsg(67)}));

  // A black key is found in the upper half first.
  tk::MouseDown(keys, 14 * kSoftKeyWhiteWidth + 14, 10);
  tk::MouseUp(keys, 14 * kSoftKeyWhiteWidth + 14, 10);
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{NoteOnMsg(61), NoteOffMsg(61)}));

  // Seventeen keys: the seventeenth plays nothing.
  for (int i = 0; i < 17; ++i) {
    tk::MouseDown(keys, WhiteX(i), 70, vcl::mbLeft, vcl::ssShift);
    tk::MouseUp(keys, WhiteX(i), 70, vcl::mbLeft, vcl::ssShift);
  }
  const std::vector<uint32_t> ons = Sent();
  ASSERT_EQ(ons.size(), 16u);
  EXPECT_EQ(ons.back(), NoteOnMsg(36 + 26)) << "the sixteenth white key from C 2";
  EXPECT_EQ(keys->HeldCount, kSoftKeyMaxHeld);
  keys->ReleaseNotes();
  EXPECT_EQ(Sent().size(), 16u);
}

TEST_F(SoftKeyboard, TheSliderBendsAndSpringsBackAndSpansTheTempos) {
  tk::ChooseComboItem(keys->Co_Slider, 1);
  EXPECT_EQ(keys->SliderPos, 64);
  tk::MouseDown(keys->Im_Slider, 64 + 8, 8);
  for (int x : {80, 100, 120}) tk::MouseMove(keys->Im_Slider, x, 8);
  tk::MouseUp(keys->Im_Slider, 120, 8);
  const std::vector<uint32_t> bends = Sent();
  ASSERT_FALSE(bends.empty());
  EXPECT_EQ(bends.front(), 0xE0u | (80u - 8u) << 16);
  EXPECT_EQ(bends.back(), 0xE0u | 64u << 16);
  EXPECT_EQ(std::count(bends.begin(), bends.end(), 0xE0u | 64u << 16), 1) << "the centre once, on release";
  EXPECT_EQ(keys->SliderPos, 64);

  // A press beside the thumb grabs nothing.
  tk::MouseDown(keys->Im_Slider, 10, 8);
  tk::MouseMove(keys->Im_Slider, 40, 8);
  tk::MouseUp(keys->Im_Slider, 40, 8);
  EXPECT_TRUE(Sent().empty());

  // Tempo: the song's tempo, set while its track is muted, 56 to 183.
  Song& song = LiveSong();
  song.SetTrackMute(0, true);
  song.SetTempo(120);
  tk::ChooseComboItem(keys->Co_Slider, 2);
  EXPECT_EQ(keys->SliderPos, 64);
  tk::MouseDown(keys->Im_Slider, 64 + 8, 8);
  tk::MouseMove(keys->Im_Slider, -300, 8);
  EXPECT_EQ(song.GetTempo(), 56);
  tk::MouseMove(keys->Im_Slider, 500, 8);
  EXPECT_EQ(song.GetTempo(), 183);
  tk::MouseUp(keys->Im_Slider, 500, 8);
  EXPECT_EQ(keys->SliderPos, 127) << "the tempo stays";
  song.SetTempo(100);
  keys->Ti_CheckTimer(keys->Ti_Check);
  EXPECT_EQ(keys->SliderPos, 44) << "the slider follows the song's tempo";
  song.SetTrackMute(0, false);
}

TEST_F(SoftKeyboard, StepKeysAndButtonsGoToTheWindowActiveLast) {
  auto* target = vcl::CreateForm<vcl::TForm>(vcl::Application);
  std::vector<vcl::WPARAM> got;
  target->SetMessageHandler(vcl::WM_KEYDOWN, [&got](vcl::TMessage& m) { got.push_back(m.WParam); });
  AppStatus->MidiForwardWindow = reinterpret_cast<WindowHandle>(target->Handle());
  tk::PressKey(keys->Bu_Def, vcl::VK_SPACE);
  tk::PressKey(keys->Bu_Def, vcl::VK_NUMPAD4);
  tk::Click(keys->Bu_BackMeas);
  tk::Click(keys->Bu_Adva);
  tk::ProcessEvents();
  EXPECT_EQ(got, (std::vector<vcl::WPARAM>{vcl::VK_SPACE, vcl::VK_NUMPAD4, 'Q', vcl::VK_RIGHT}));
  // Typing into the octave's edit keeps its digits.
  got.clear();
  keys->Ed_Oct->SetFocus();
  tk::PressKey(keys->Ed_Oct, '5');
  tk::ProcessEvents();
  EXPECT_TRUE(got.empty());
  // A window that is gone receives nothing, and nothing breaks.
  target->Free();
  tk::PressKey(keys->Bu_Def, vcl::VK_SPACE);
  tk::ProcessEvents();
  AppStatus->MidiForwardWindow = 0;
}

TEST_F(SoftKeyboard, OnlyTheWidthChangesAndHeldNotesAreMarked) {
  keys->SetBounds(keys->Left(), keys->Top(), 100, 400);
  EXPECT_EQ(keys->ClientHeight(), kSoftKeyHeight);
  EXPECT_EQ(keys->ClientWidth(), kSoftKeyPanelWidth + 441);
  keys->SetClientSize(kSoftKeyPanelWidth + 7 * kSoftKeyOctaveWidth, 200);
  EXPECT_EQ(keys->ClientHeight(), kSoftKeyHeight);
  EXPECT_EQ(keys->ClientWidth(), kSoftKeyPanelWidth + 7 * kSoftKeyOctaveWidth);

  // A held note gets a mark in its track's light colour on the next tick,
  // and loses it when released.
  keys->Sc_Oct->SetPosition(4);
  const vcl::TColor light = static_cast<vcl::TColor>(TrackColorLight(kKeysTrack) & 0xFFFFFF);
  tk::KeyDown(keys->Bu_Def, 'C');
  keys->Ti_CheckTimer(keys->Ti_Check);
  EXPECT_EQ(keys->LastDrawn[60], kKeysTrack);
  EXPECT_EQ(keys->LastDrawn[61], -1);
  // Note 60, the centre C, is white key 7 * (FirstOctave + 1) (the window
  // is wider now: 21); its mark lies in its lower half.
  ASSERT_EQ(keys->FirstOctave, 2);
  const int x = 21 * kSoftKeyWhiteWidth + 6;
  vcl::TBitmap shot;
  ASSERT_TRUE(tk::Grab(keys, shot));
  EXPECT_EQ(shot.Canvas()->Pixels(x, 60), light);
  tk::KeyUp(keys->Bu_Def, 'C');
  keys->Ti_CheckTimer(keys->Ti_Check);
  EXPECT_EQ(keys->LastDrawn[60], -1);
  EXPECT_NE(keys->Canvas()->Pixels(x, 60), light);
}

}  // namespace
}  // namespace tw
