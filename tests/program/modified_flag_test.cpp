// The song's modified flag as the user meets it: the start-up, the set-up
// a dialog runs, New and Open leave the song unmodified, so that nothing
// asks to save what the user never touched; a change of the user's does.

#include <gtest/gtest.h>

#include "tests/program/program_kit.h"

namespace tw {
namespace {

TEST(ProgramModifiedFlag, OnlyAChangeOfTheUsersMakesTheProgramAskToSave) {
  test::ProgramKit kit;
  kit.Start();
  TMain& main = kit.Main();

  // Setup > Audio Devices, cancelled: the engine is set up again.
  kit.OnNextDialog([&](vcl::TForm& dialog) { kit.PressKey(dialog, vcl::VK_ESCAPE); });
  kit.Choose(main.MS_ADevice);
  kit.Choose(main.MF_NewTWF);
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u) << "New after the device dialog asks nothing";

  // File > Open of a Standard MIDI File, then File > New.
  kit.AnswerNextFileDialog({kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "song.mid")});
  kit.Choose(main.MF_OpenTWF);
  kit.Choose(main.MF_NewTWF);
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u) << "Open and New after an opened song ask nothing";

  // The user sets a tempo: now the exit asks, and No ends the program.
  kit.Click(main.Sc_Tempo);
  kit.AnswerNextMessageBox(vcl::IDNO);
  EXPECT_TRUE(kit.Exit());
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 1u) << "the exit asked to save the changed song";
}

}  // namespace
}  // namespace tw
