/*
 * Drives the shell's wait window through the free functions ShowWaitMessage, SetWaitProgress and
 * CloseWaitMessage, and checks the form the window owns: its size, style, font, text, progress bar
 * and the screen cursor. The fixture registers a ProgramShell with the live sequencer before each
 * test and removes it afterwards, after closing any message still up. A second show reuses the
 * same form. A show without progress hides the bar for the rest of that form's life, and a close
 * frees the form. The last test checks the dialog and fixed font helpers.
 */
#include "shell/wait_window.h"

#include <gtest/gtest.h>

#include "core/sequencer.h"
#include "core/texts/wait_message.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/fonts.h"
#include "shell/program_shell.h"

namespace tw {
namespace {

class WaitWindow : public ::testing::Test {
 protected:
  // The sequencer reaches the wait window through its services, so the shell must be registered
  // before any ShowWaitMessage call can land on this fixture's window.
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    LiveSequencer().SetServices({.shell = &shell});
  }
  void TearDown() override {
    // Closes any form a failed assertion left up, so the next test begins with none, then detaches
    // the shell from the live sequencer.
    CloseWaitMessage();
    LiveSequencer().SetServices({});
  }
  ProgramShell shell;
  // A reference into shell; it is declared after shell so that it binds to an already constructed
  // object.
  ShellWaitWindow& window = shell.WaitWindow();
};

TEST_F(WaitWindow, ShowsTextAndProgress) {
  ShowWaitMessage("Loading... song.twf", true);
  TFo_WaitMsg* form = window.Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(window.IsUp());
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->ClientWidth(), 489);
  EXPECT_EQ(form->ClientHeight(), 57);
  EXPECT_EQ(form->BorderStyle(), vcl::bsNone);
  EXPECT_EQ(form->FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(form->Font()->Height(), -13);
  EXPECT_EQ(form->Font()->Name(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(form->Pa_MSG->Caption(), "Loading... song.twf");
  EXPECT_TRUE(form->Pr_Progress->Visible());
  EXPECT_EQ(form->Pr_Progress->Position(), 0);
  // The hourglass cursor comes with showing the message, and the close below must put the default
  // cursor back.
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);

  SetWaitProgress(40);
  EXPECT_EQ(form->Pr_Progress->Position(), 40);

  // The window shows its text: the message panel is not one flat colour.
  vcl::TBitmap picture;
  ASSERT_TRUE(vcl::testkit::Grab(form->Pa_MSG, picture));
  bool varied = false;
  // Reference colour: the pixel four columns in on the middle row, masked to its low 24 bits so
  // that only the colour channels are compared.
  const uint32_t first = picture.ScanLine(picture.Height() / 2)[4] & 0xFFFFFF;
  // Scans inside a two-pixel margin so the panel's border does not count, and stops at the first
  // pixel of another colour.
  for (int y = 2; y < picture.Height() - 2 && !varied; ++y) {
    for (int x = 2; x < picture.Width() - 2 && !varied; ++x) {
      varied = (picture.ScanLine(y)[x] & 0xFFFFFF) != first;
    }
  }
  EXPECT_TRUE(varied);

  // A second call only changes the text.
  ShowWaitMessage("Saving... other.twf", true);
  // Same form pointer means the window was not rebuilt; the new call still resets the progress
  // position to 0.
  EXPECT_EQ(window.Form(), form);
  EXPECT_EQ(form->Pa_MSG->Caption(), "Saving... other.twf");
  EXPECT_EQ(form->Pr_Progress->Position(), 0);

  CloseWaitMessage();
  EXPECT_FALSE(window.IsUp());
  EXPECT_EQ(window.Form(), nullptr);
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

TEST_F(WaitWindow, WithoutProgressOnlyTheMessageFrameRemains) {
  ShowWaitMessage("working", true);
  SetWaitProgress(70);
  ShowWaitMessage("still working", false);
  TFo_WaitMsg* form = window.Form();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Pr_Progress->Visible());
  // With the bar hidden the client height is 2 * 8 + 17 = 33 pixels, against 57 with the bar.
  EXPECT_EQ(form->ClientHeight(), 2 * 8 + 17);
  // Progress asked again before closing: the bar is reset but stays hidden.
  ShowWaitMessage("again", true);
  EXPECT_EQ(form->Pr_Progress->Position(), 0);
  EXPECT_FALSE(form->Pr_Progress->Visible());
  CloseWaitMessage();

  // A fresh window has its bar again.
  ShowWaitMessage("new", true);
  ASSERT_NE(window.Form(), nullptr);
  EXPECT_TRUE(window.Form()->Pr_Progress->Visible());
  // After a close the next show builds a new form, so the hidden bar of the old form is not
  // carried over.
  EXPECT_EQ(window.Form()->ClientHeight(), 57);
}

TEST_F(WaitWindow, NothingUp) {
  // Progress and close with no window up do nothing and must not create one.
  SetWaitProgress(50);
  EXPECT_FALSE(window.IsUp());
  CloseWaitMessage();
  EXPECT_FALSE(window.IsUp());
  // Long texts are cut to 255 characters.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "ア";
  ShowWaitMessage(text, false);
  ASSERT_NE(window.Form(), nullptr);
  // Each ア is three bytes in UTF-8, so 255 characters give 765 bytes: the cut counts characters,
  // not bytes.
  EXPECT_EQ(window.Form()->Pa_MSG->Caption().size(), 255u * 3);
}

TEST(Fonts, DialogAndFixed) {
  vcl::testkit::EnsureApplication();
  vcl::TFont font;
  // Bold is set beforehand to show that SetDialogFont replaces the style too, along with height,
  // face, charset and pitch.
  font.SetStyle(vcl::fsBold);
  SetDialogFont(font);
  EXPECT_EQ(font.Height(), -13);
  EXPECT_EQ(font.Name(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(font.Charset(), vcl::SHIFTJIS_CHARSET);
  EXPECT_EQ(font.Pitch(), vcl::fpFixed);
  EXPECT_EQ(font.Style(), 0u);
  vcl::TFont fixed;
  // The ANSI charset is set beforehand to check that SetFixedFont leaves the charset as it was.
  fixed.SetCharset(vcl::ANSI_CHARSET);
  SetFixedFont(fixed);
  EXPECT_EQ(fixed.Height(), -13);
  EXPECT_EQ(fixed.Name(), "ＭＳ ゴシック");
  EXPECT_EQ(fixed.Charset(), vcl::ANSI_CHARSET) << "only height and face change";
}

}  // namespace
}  // namespace tw
