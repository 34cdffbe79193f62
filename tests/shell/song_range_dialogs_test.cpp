// The range and position dialog (every mode, both units, the fields' reset
// chain and OK's conversions) and the song dialog (texts edited as UTF-8,
// stored as code page 932 cut at 255 bytes), driven through their controls.

#include <gtest/gtest.h>

#include <string>

#include "core/song/song_model.h"
#include "platform/os/cp932.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/dialogs/song_dialog.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Fixture for the range and position dialog. Each test builds it with Make on its own Song, sets
// the public inputs (Mode, LeftTick, LeftTime, RightTime), then drives it through Run. TearDown
// frees whatever dlg still points at, so a test that frees the dialog itself must also null the
// pointer.
class RangeDialog : public ::testing::Test {
 protected:
  void SetUp() override { tk::EnsureApplication(); }
  void TearDown() override {
    if (dlg != nullptr) dlg->Free();
  }
  // Creates the dialog on the fixture's song and keeps it in dlg, where Run and TearDown look for
  // it.
  TFo_Sel* Make() {
    dlg = vcl::CreateForm<TFo_Sel>(vcl::Application, song);
    return dlg;
  }
  // Replaces a field's text as the user types it.
  static void Type(vcl::TEdit* edit, const std::string& text) {
    // Focus comes first so the field's enter and change handlers run as they do for a user.
    // SelectAll makes the typed text replace the old value instead of being inserted into it.
    edit->SetFocus();
    edit->SelectAll();
    tk::TypeText(edit, text);
  }
  // Shows the dialog, runs the steps while it is up, then presses OK (or
  // Escape).
  void Run(const std::function<void(TFo_Sel*)>& steps, bool ok = true) {
    // The steps are queued before ShowModal because ShowModal blocks until the dialog closes. The
    // callback waits up to 2000 ms for the dialog to become active, so clicks and keys reach a
    // live window.
    tk::WhenModal([steps, ok](vcl::TForm* f) {
      auto* d = static_cast<TFo_Sel*>(f);
      tk::RunUntil([d] { return d->Active(); }, 2000);
      steps(d);
      if (ok) {
        tk::Click(d->Bu_OK);
      } else {
        // Escape is sent to the first measure field. The position test expects this to set
        // Canceled and leave Mode unchanged.
        tk::PressKey(d->MBT[0][0].edit, vcl::VK_ESCAPE);
      }
    });
    dlg->ShowModal();
  }

  Song song;  // 120 BPM, 4/4
  TFo_Sel* dlg = nullptr;
};

// The fields are hours, minutes, seconds and milliseconds. The start is 0:01:30.500 and the end is
// 0:02:00.000.
TEST_F(RangeDialog, ARangeInTimeUnitsReturnsItsTimesAndTicks) {
  Make()->Mode = 1;
  Run([](TFo_Sel* d) {
    EXPECT_TRUE(d->Ra_HMS->Checked());
    EXPECT_TRUE(d->HMS[0][0].edit->Focused());
    // Typing a start field also fills the matching end field. That is why the end fields are typed
    // only after all the start fields.
    for (const auto& [field, text] : {std::pair{0, "0"}, {1, "01"}, {2, "30"}, {3, "500"}}) Type(d->HMS[0][field].edit, text);
    // Each start field was copied into its end field.
    EXPECT_EQ(d->HMS[1][2].edit->Text(), "30");
    for (const auto& [field, text] : {std::pair{0, "0"}, {1, "02"}, {2, "00"}, {3, "000"}}) Type(d->HMS[1][field].edit, text);
  });
  EXPECT_FALSE(dlg->Canceled);
  EXPECT_EQ(dlg->Mode, 1);
  // Time counts in units of 0.1 ms. For the start, 90 s × 10000 + 500 ms × 10 = 905000. For the
  // end, 120 s gives 1200000.
  EXPECT_EQ(dlg->LeftTime, 905000);
  EXPECT_EQ(dlg->RightTime, 1200000);
  // At 120 BPM, one beat of 5000 units is 960 ticks, which gives the factor 120/625. So 905000
  // units convert to 173760 ticks, the same value the song's own TimeToTick returns.
  EXPECT_EQ(dlg->LeftTick, 905000 * 120 / 625);
  EXPECT_EQ(dlg->RightTick, 1200000 * 120 / 625);
  EXPECT_EQ(dlg->LeftTick, song.TimeToTick(905000));
}

TEST_F(RangeDialog, ARangeInMeasuresConvertsBothEndsAndEnteringAFieldChoosesItsUnits) {
  Make();
  // The start is given as ticks and the end only as a time. The dialog must turn the end time back
  // into measure, beat and tick to fill the end fields.
  dlg->LeftTick = song.MBTToTick(3, 2, 100);
  dlg->RightTime = static_cast<int32_t>(song.TickToTime(song.MBTToTick(9, 1, 0)));  // given as time
  Run([](TFo_Sel* d) {
    EXPECT_TRUE(d->Ra_MBT->Checked());
    EXPECT_EQ(d->MBT[0][0].edit->Text(), "3");
    EXPECT_EQ(d->MBT[0][1].edit->Text(), "2");
    EXPECT_EQ(d->MBT[0][2].edit->Text(), "100");
    EXPECT_EQ(d->MBT[1][0].edit->Text(), "9");
    EXPECT_EQ(d->MBT[1][1].edit->Text(), "1");
    EXPECT_TRUE(d->MBT[1][0].edit->Visible());
    // The tick field is clamped to 3839, as the LeftTick check below shows. The end field receives
    // the raw "9999" text and is then typed over with 0.
    Type(d->MBT[0][2].edit, "9999");  // held to 0..3839, and copied into the end
    EXPECT_EQ(d->MBT[1][2].edit->Text(), "9999");
    Type(d->MBT[1][0].edit, "10");
    Type(d->MBT[1][2].edit, "0");
  });
  // OK in measure units reports Mode 0 and fills all four values. Each time is derived from its
  // tick through the song.
  EXPECT_EQ(dlg->Mode, 0);
  EXPECT_EQ(dlg->LeftTick, song.MBTToTick(3, 2, 3839));
  EXPECT_EQ(dlg->RightTick, song.MBTToTick(10, 1, 0));
  EXPECT_EQ(dlg->RightTime, song.TickToTime(dlg->RightTick));
  EXPECT_EQ(dlg->LeftTime, song.TickToTime(dlg->LeftTick));

  // Clicking into a time field chooses time units.
  Run([](TFo_Sel* d) {
    tk::Click(d->HMS[0][1].edit);
    tk::ProcessEvents();
    EXPECT_TRUE(d->Ra_HMS->Checked());
    EXPECT_FALSE(d->Ra_MBT->Checked());
  });
  EXPECT_EQ(dlg->Mode, 1);
  // Back in time units, RightTime is cut down to a multiple of 10 units (whole milliseconds). The
  // tick-derived time alone may carry sub-millisecond units.
  EXPECT_EQ(dlg->RightTime, song.TickToTime(song.MBTToTick(10, 1, 0)) / 10 * 10) << "time is kept to milliseconds";
}

TEST_F(RangeDialog, OnePositionResetsTheFinerFieldsAndHidesTheEnd) {
  struct Case {
    int mode;
    int field;  // the focused start field
    bool time;
  };
  // Modes 100 to 102 set one position in measure units and focus start field mode − 100. Modes 200
  // to 203 do the same in time units with field mode − 200. For example, 201 focuses the minutes
  // field and checks the time button.
  for (const Case& c : {Case{100, 0, false}, Case{101, 1, false}, Case{102, 2, false}, Case{200, 0, true},
                        Case{201, 1, true}, Case{202, 2, true}, Case{203, 3, true}}) {
    Make()->Mode = c.mode;
    dlg->LeftTick = song.MBTToTick(5, 3, 100);
    Run(
        [c](TFo_Sel* d) {
          EXPECT_EQ(d->Caption(), "Set Position");
          EXPECT_FALSE(d->MBT[1][0].edit->Visible());
          EXPECT_FALSE(d->HMS[1][3].edit->Visible());
          EXPECT_FALSE(d->La_MBTSep->Visible());
          EXPECT_LT(d->ClientWidth(), 260) << "the window is narrowed to the start fields";
          EXPECT_LE(d->Bu_Cancel->Left() + d->Bu_Cancel->Width(), d->ClientWidth());
          vcl::TEdit* focused = c.time ? d->HMS[0][static_cast<size_t>(c.field)].edit : d->MBT[0][static_cast<size_t>(c.field)].edit;
          EXPECT_TRUE(focused->Focused()) << c.mode;
          EXPECT_EQ((c.time ? d->Ra_HMS : d->Ra_MBT)->Checked(), true) << c.mode;
        },
        false);
    EXPECT_TRUE(dlg->Canceled);
    EXPECT_EQ(dlg->Mode, c.mode) << "Escape leaves the fields";
    // The dialog is freed and nulled on each pass so the next Make starts fresh and TearDown does
    // not free it twice.
    dlg->Free();
    dlg = nullptr;
  }

  // Typing measure 12 resets the beat to 1 and so the tick to 0.
  Make()->Mode = 100;
  dlg->LeftTick = song.MBTToTick(5, 3, 100);
  Run([](TFo_Sel* d) {
    Type(d->MBT[0][0].edit, "12");
    EXPECT_EQ(d->MBT[0][1].edit->Text(), "1");
    EXPECT_EQ(d->MBT[0][2].edit->Text(), "0");
  });
  // A position confirmed in measure units comes back as Mode 0, just as a range does.
  EXPECT_EQ(dlg->Mode, 0);
  EXPECT_EQ(dlg->LeftTick, song.MBTToTick(12, 1, 0));

  // Hours reset minutes, which reset seconds, which reset milliseconds.
  dlg->Mode = 200;
  dlg->LeftTick = 0;
  dlg->LeftTime = 1 * 600000 + 2 * 10000 + 300 * 10;
  Run([](TFo_Sel* d) {
    EXPECT_EQ(d->HMS[0][1].edit->Text(), "1");
    // Typing seconds clears milliseconds but leaves minutes alone. Typing hours then clears both
    // minutes and seconds.
    Type(d->HMS[0][2].edit, "7");
    EXPECT_EQ(d->HMS[0][1].edit->Text(), "1") << "a finer field resets nothing coarser";
    EXPECT_EQ(d->HMS[0][3].edit->Text(), "0");
    Type(d->HMS[0][0].edit, "2");
    EXPECT_EQ(d->HMS[0][1].edit->Text(), "0");
    EXPECT_EQ(d->HMS[0][2].edit->Text(), "0");
  });
  EXPECT_EQ(dlg->Mode, 1);
  // 2 hours × 3600 s × 10000 units gives 72000000. The cleared finer fields add nothing.
  EXPECT_EQ(dlg->LeftTime, 2 * 36000000);
}

TEST_F(RangeDialog, StartTickAndTimeZeroShowTheFirstBeat) {
  Make();
  Run(
      [](TFo_Sel* d) {
        EXPECT_EQ(d->MBT[0][0].edit->Text(), "1");
        EXPECT_EQ(d->MBT[0][1].edit->Text(), "1");
        EXPECT_EQ(d->MBT[0][2].edit->Text(), "0");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d->HMS[0][static_cast<size_t>(i)].edit->Text(), "0");
        EXPECT_EQ(d->Caption(), "Select Range");
        EXPECT_EQ(d->Ra_MBT->Caption(), "By measure");
        EXPECT_EQ(d->Bu_Cancel->Caption(), "Cancel");
        // Text that is not a number keeps the last position.
        Type(d->MBT[0][1].edit, "x");
      },
      true);
  EXPECT_EQ(dlg->LeftTick, 0);
  EXPECT_EQ(dlg->LeftTime, 0);
}

// ---------------------------------------------------------------- the song

class SongDialog : public ::testing::Test {
 protected:
  void SetUp() override { tk::EnsureApplication(); }
  Song song;
};

TEST_F(SongDialog, OkStoresTheTextsAsCodePage932CutAt255AndCancelKeepsThem) {
  // The song stores its texts already converted to code page 932. The dialog must convert them to
  // UTF-8 for display, turning "\r\n" into "\n".
  song.SetSongTitle(Utf8ToCp932("春の歌"));
  song.SetSongComment(Utf8ToCp932("一行目\r\n二行目"));
  auto* dlg = vcl::CreateForm<TFo_Song>(vcl::Application, song);
  std::string longText;
  // The text is 200 copies of one character: 600 bytes of UTF-8, and 2 bytes each once converted.
  // That is far over the 255-byte limit.
  for (int i = 0; i < 200; ++i) longText += "音";
  tk::WhenModal([&](vcl::TForm*) {
    EXPECT_EQ(dlg->Caption(), "Song");
    EXPECT_EQ(dlg->Ed_Name->Text(), "春の歌");
    EXPECT_EQ(dlg->Me_Comment->Text(), "一行目\n二行目");
    dlg->Ed_Name->SelectAll();
    tk::CommitText(dlg->Ed_Name, longText);
    dlg->Me_Copyright->SetFocus();
    tk::CommitText(dlg->Me_Copyright, "a" + longText);
    dlg->Me_Comment->SetText("上\n下");
    tk::Click(dlg->Bu_OK);
  });
  dlg->ShowModal();
  // 127 characters of two bytes: 254 bytes, the 128th would split.
  EXPECT_EQ(song.GetSongTitle(), Utf8ToCp932(longText.substr(0, 127 * 3)));
  EXPECT_EQ(song.GetSongCopyright(), Utf8ToCp932("a" + longText.substr(0, 127 * 3)));
  // The comment entered with "\n" is stored with "\r\n".
  EXPECT_EQ(song.GetSongComment(), Utf8ToCp932("上\r\n下"));

  const std::string before = song.GetSongTitle();
  // The same dialog is opened a second time. Escape after an edit must return mrCancel and leave
  // the stored title untouched.
  tk::WhenModal([&](vcl::TForm*) {
    dlg->Ed_Name->SetText("changed");
    tk::PressKey(dlg->Ed_Name, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(dlg->ShowModal(), vcl::mrCancel);
  EXPECT_EQ(song.GetSongTitle(), before);
  dlg->Free();
}

}  // namespace
}  // namespace tw
