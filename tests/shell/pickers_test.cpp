// The channel dialog with the channel rewrite it asks for, the device-change
// dialog, and the note-value palette answering with key strokes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/pickers/channel_dialog.h"
#include "shell/pickers/device_change_dialog.h"
#include "shell/pickers/note_value_palette.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// ------------------------------------------------------------ the channel

class ChannelDialog : public ::testing::Test {
 protected:
  // Track 5 is set to channel 2, which the dialog shows as "3". It holds channel messages on
  // channels 2 and 5 plus a SysEx. Track 6 shows that a rewrite touches only track 5.
  void SetUp() override {
    tk::EnsureApplication();
    song.CreateTrack(5);
    song.CreateTrack(6);
    song.SetTrackChannel(5, 2);
    song.InsertEvent(5, 0, 480, 480, 0x403C92, 0, false);   // note on channel 3
    song.InsertEvent(5, 10, 0, 0, 0x0007B5, 0, false);      // controller on channel 6
    song.InsertEvent(5, 20, 0, 0, 0x00000F0, 0, false);     // SysEx: no channel
    song.InsertEvent(6, 30, 480, 480, 0x403C90, 0, false);  // another track
  }
  // Messages of all events in the song's event order, across both tracks, so the rewrite test can
  // compare the whole sequence.
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> m;
    for (int i = 0; i < song.GetEventCount(); ++i) m.push_back(song.GetEvent(i)->Message);
    return m;
  }
  Song song;
};

// Cancelling by button, with the box ticked or not, and then by Escape, each sets Canceled; the
// track's channel stays 2.
TEST_F(ChannelDialog, CancelChangesNothingWhateverTheCheckBoxSays) {
  auto* dlg = vcl::CreateForm<TFo_ChCh>(vcl::Application, song);
  dlg->TrackNo = 5;
  for (bool ticked : {true, false}) {
    tk::WhenModal([dlg, ticked](vcl::TForm*) {
      EXPECT_EQ(dlg->Ed_Ch->Text(), "3");
      EXPECT_EQ(dlg->La_Ch->Caption(), "Channel:");
      dlg->Ch_Change->SetChecked(ticked);
      dlg->Ed_Ch->SetText("9");
      tk::Click(dlg->Bu_Cancel);
    });
    EXPECT_EQ(dlg->ShowModal(), vcl::mrCancel);
    EXPECT_TRUE(dlg->Canceled);
  }
  tk::WhenModal([dlg](vcl::TForm*) { tk::PressKey(dlg->Ed_Ch, vcl::VK_ESCAPE); });
  dlg->ShowModal();
  EXPECT_TRUE(dlg->Canceled);
  EXPECT_EQ(song.GetTrackChannel(5), 2);
  dlg->Free();
}

// Typing "12" replaces the selected "3" and Enter accepts. NewChannel is the 0-based 11, and
// ChangeEvents follows the box that was ticked on load.
TEST_F(ChannelDialog, OkGivesTheChannelAndTheRewriteReplacesTheTracksChannelNibbles) {
  auto* dlg = vcl::CreateForm<TFo_ChCh>(vcl::Application, song);
  dlg->TrackNo = 5;
  tk::WhenModal([dlg](vcl::TForm*) {
    EXPECT_TRUE(dlg->Ch_Change->Checked()) << "ticked when the form loads";
    tk::TypeText(dlg->Ed_Ch, "12");  // the text is selected when shown
    tk::PressKey(dlg->Ed_Ch, vcl::VK_RETURN);
  });
  dlg->ShowModal();
  EXPECT_FALSE(dlg->Canceled);
  EXPECT_EQ(dlg->NewChannel, 11);
  EXPECT_TRUE(dlg->ChangeEvents);
  dlg->Free();

  const int before = song.GetTrackDataCount(5);
  // With the rewrite, each channel message of track 5 gets channel nibble B (11): 0x92 becomes
  // 0x9B and 0xB5 becomes 0xBB. The SysEx 0xF0 and track 6's 0x90 are unchanged.
  ASSERT_TRUE(ChangeTrackChannel(song, 5, 11, true));
  EXPECT_EQ(song.GetTrackChannel(5), 11);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{0x403C9B, 0x0007BB, 0x0000F0, 0x403C90}));
  EXPECT_NE(song.GetTrackDataCount(5), before);
  // With false, only the track's channel changes and its events keep the nibble B.
  ASSERT_TRUE(ChangeTrackChannel(song, 5, 0, false));
  EXPECT_EQ(song.GetTrackChannel(5), 0);
  EXPECT_EQ(Messages()[0], 0x403C9Bu) << "the events keep their channel";
  // Channel 16 and track 40 are rejected, and the track's channel stays 0.
  EXPECT_FALSE(ChangeTrackChannel(song, 5, 16, true));
  EXPECT_FALSE(ChangeTrackChannel(song, 40, 1, true));
  EXPECT_EQ(song.GetTrackChannel(5), 0);
}

// ------------------------------------------------------------- the device

TEST(DeviceChangeDialog, ListsTheOutputPortsAndSoftSynthsWithTheDefaultChosen) {
  // The list holds 320 entries: index 0 is the first virtual output and index 64 starts the "A
  // 1|" entries. The default port 70 preselects index 70, and choosing 65 gives SelectedPort 65.
  // The default is set back to 0 at the end.
  tk::EnsureApplication();
  test::TempHome home;
  test::MainHarness harness;
  harness.Show();
  SetDefaultMidiPort(70);
  auto* dlg = vcl::CreateForm<TFo_DevChang>(vcl::Application);
  tk::WhenModal([dlg](vcl::TForm*) {
    ASSERT_EQ(dlg->Co_Dev->Items()->Count(), 320);
    EXPECT_EQ(dlg->Co_Dev->Items()->Get(0), " 1|Virtual MIDI Out 1");
    EXPECT_EQ(dlg->Co_Dev->Items()->Get(64).substr(0, 5), "A  1|");
    EXPECT_EQ(dlg->Co_Dev->ItemIndex(), 70);
    tk::ChooseComboItem(dlg->Co_Dev, 65);
    tk::Click(dlg->Bu_OK);
  });
  dlg->ShowModal();
  EXPECT_FALSE(dlg->Canceled);
  EXPECT_EQ(dlg->SelectedPort, 65);
  tk::WhenModal([dlg](vcl::TForm*) { tk::PressKey(dlg->Co_Dev, vcl::VK_ESCAPE); });
  dlg->ShowModal();
  EXPECT_TRUE(dlg->Canceled);
  dlg->Free();
  SetDefaultMidiPort(0);
}

// ------------------------------------------------------------ the palette

class NotePalette : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    owner = new vcl::TForm(vcl::Application);
    // The owner records each key down and key up it receives as text, so the test sees the key
    // strokes the palette sends to it.
    owner->OnKeyDown = [this](vcl::TObject*, vcl::WORD& k, vcl::TShiftState) { keys.push_back("down " + Name(k)); };
    owner->OnKeyUp = [this](vcl::TObject*, vcl::WORD& k, vcl::TShiftState) { keys.push_back("up " + Name(k)); };
    owner->Show();
  }
  void TearDown() override {
    if (owner) owner->Free();
  }
  static std::string Name(vcl::WORD k) { return k == vcl::VK_DECIMAL ? "." : std::string(1, static_cast<char>(k)); }
  // Keeps the palette's handle before Popup, so PaletteGone can later check whether any control
  // still owns it. Popup takes the owner's handle, the position, the current cell (-1 for none)
  // and the caption.
  TFo_Onpu* Open(int current) {
    auto* p = vcl::CreateForm<TFo_Onpu>(owner);
    palette = p->Handle();
    p->Popup(owner->Handle(), vcl::Point(40, 50), current, "Note");
    tk::ProcessEvents();
    return p;
  }
  bool PaletteGone() const { return vcl::FindControl(palette) == nullptr; }

  vcl::TForm* owner = nullptr;
  vcl::HWND palette = nullptr;
  std::vector<std::string> keys;
};

TEST_F(NotePalette, AClickSendsTheValuesKeysEachDownThenUpAndCloses) {
  struct Case {
    int column, row;
    std::vector<std::string> keys;
  };
  // Cells are 17 pixels wide and 21 high and are clicked near their middle. Each click sends "0"
  // and then the cell's keys, each one down and then up, and the palette closes.
  const Case cases[] = {
      {4, 0, {"down 0", "up 0", "down 4", "up 4", "down .", "up ."}},  // dotted quarter
      {6, 1, {"down 0", "up 0", "down 1", "up 1"}},                    // whole note
      {0, 2, {"down 0", "up 0", "down 9", "up 9", "down 3", "up 3"}},  // 64th triplet
      {3, 3, {"down 0", "up 0", "down 8", "up 8", "down 5", "up 5"}},  // eighth quintuplet
  };
  for (const Case& c : cases) {
    keys.clear();
    TFo_Onpu* p = Open(-1);
    EXPECT_EQ(p->Caption(), "Note");
    EXPECT_EQ(p->Left(), 40);
    EXPECT_EQ(p->Top(), 50);
    tk::Click(p, 17 * c.column + 8, 21 * c.row + 10);
    EXPECT_TRUE(tk::RunUntil([&] { return PaletteGone() && keys.size() == c.keys.size(); }));
    EXPECT_EQ(keys, c.keys) << c.column << "," << c.row;
  }
  // Cell 17 is column 7 of row 1, one column past the seven glyph columns, and gives '0', '8'.
  // Cell -1 gives no keys.
  EXPECT_EQ(TFo_Onpu::KeysOfCell(17), (std::vector<vcl::WORD>{'0', '8'})) << "a column past the glyphs";
  EXPECT_TRUE(TFo_Onpu::KeysOfCell(-1).empty());
}

TEST_F(NotePalette, EscapeOrAnOwnerThatIsGoneSendsNothing) {
  TFo_Onpu* p = Open(14);
  tk::PressKey(p, vcl::VK_ESCAPE);
  EXPECT_TRUE(tk::RunUntil([&] { return PaletteGone(); }));
  tk::ProcessEvents();
  EXPECT_TRUE(keys.empty());

  // A form freed at once leaves a handle with no window. A palette popped up for it still closes
  // on a click but sends nothing.
  auto* gone = new vcl::TForm(vcl::Application);
  const vcl::HWND goneHandle = gone->Handle();
  gone->Free();
  p = vcl::CreateForm<TFo_Onpu>(owner);
  palette = p->Handle();
  p->Popup(goneHandle, vcl::Point(0, 0), -1, "");
  tk::Click(p, 17 * 4 + 8, 21 + 10);
  EXPECT_TRUE(tk::RunUntil([&] { return PaletteGone(); }));
  EXPECT_TRUE(keys.empty());
}

TEST_F(NotePalette, MovingToAnotherCellRepaintsTheOldCellPlainAndFramesTheNew) {
  TFo_Onpu* p = Open(14);  // plain quarter framed
  vcl::TBitmap shot;
  ASSERT_TRUE(tk::Grab(p, shot));
  // Reads a grabbed pixel as 0xRRGGBB. rgb turns a system colour into the same layout so the two
  // can be compared.
  auto at = [&](int x, int y) { return shot.ScanLine(y)[x] & 0xFFFFFFu; };
  auto rgb = [](vcl::TColor c) {
    c = vcl::ColorToRGB(c);
    return static_cast<uint32_t>(vcl::GetRValue(c) << 16 | vcl::GetGValue(c) << 8 | vcl::GetBValue(c));
  };
  const uint32_t shadow = rgb(vcl::clBtnShadow), light = rgb(vcl::clBtnHighlight);
  // A cell is row * 10 + column, and 14 sits at x 68, y 21. Framed means shadow on its left and
  // top edges and highlight on its right and bottom, each sampled mid-edge.
  auto framed = [&](int cell) {
    const int x = 17 * (cell % 10), y = 21 * (cell / 10);
    return at(x, y + 5) == shadow && at(x + 8, y) == shadow && at(x + 17, y + 5) == light &&
           at(x + 8, y + 21) == light;
  };
  EXPECT_TRUE(framed(14));
  // Column 5 of row 2 is cell 25. Moving there makes it current and records 14 as PrevCell.
  tk::MouseMove(p, 17 * 5 + 8, 21 * 2 + 8);  // to the half-note triplet
  tk::ProcessEvents();
  EXPECT_EQ(p->Current, 25);
  EXPECT_EQ(p->PrevCell, 14);
  ASSERT_TRUE(tk::Grab(p, shot));
  EXPECT_TRUE(framed(25));
  EXPECT_FALSE(framed(14));
  // The face colour is sampled just inside the old cell; the pixels of the old frame must now
  // equal it.
  const uint32_t face = at(17 * 4 + 1, 21 + 1);
  EXPECT_EQ(at(17 * 4, 21 + 5), face) << "the old frame is gone";
  EXPECT_EQ(at(17 * 4 + 8, 21), face);
  p->Close();
}

TEST_F(NotePalette, AMessageBoxAfterThePaletteWentWithItsOwnerRuns) {
  // Shown and gone again before the loop ran: the palette may still be the
  // active window.
  auto* p = vcl::CreateForm<TFo_Onpu>(owner);
  p->Popup(owner->Handle(), vcl::Point(40, 50), 14, "");
  p->Close();
  owner->Free();  // takes the palette along; their windows are deleted later
  owner = nullptr;
  tk::ProcessEvents();  // the window system's news of them
  tk::TakeMessageBoxes();
  // The box runs its own loop, which deletes those windows: it must not be
  // one of their children.
  tk::AnswerNextMessageBox(vcl::IDNO);
  // The box must run and return the canned IDNO rather than fail or hang.
  EXPECT_EQ(vcl::Application->MessageBox("after the palette", "", vcl::MB_YESNO), vcl::IDNO);
  EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u);
}

TEST_F(NotePalette, TheGlyphsAreBlackOnATransparentBackground) {
  vcl::TBitmap glyphs;
  DrawNoteValueGlyphs(glyphs);
  // The sheet is 7 columns of 17 pixels (119) by 4 rows of 21 pixels (84).
  ASSERT_EQ(glyphs.Width(), 119);
  ASSERT_EQ(glyphs.Height(), 84);
  EXPECT_TRUE(glyphs.Transparent());
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 7; ++column) {
      int ink = 0;
      // Counts pure black pixels in each of the 28 cells; each cell needs more than 10.
      for (int y = 21 * row; y < 21 * row + 21; ++y) {
        for (int x = 17 * column; x < 17 * column + 17; ++x) ink += (glyphs.ScanLine(y)[x] & 0xFFFFFF) == 0;
      }
      EXPECT_GT(ink, 10) << column << "," << row;
    }
  }
  // The bottom-left pixel keeps the background fill 0xFF00FF.
  EXPECT_EQ(glyphs.ScanLine(83)[0] & 0xFFFFFFu, 0xFF00FFu);
}

}  // namespace
}  // namespace tw
