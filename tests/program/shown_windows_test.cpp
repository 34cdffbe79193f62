// What the screen holds after the start-up and after each dialog: the main
// window and the windows the user (or the layout of the last run) opened,
// nothing else; the splash is gone for good once the start-up stands.

#include <gtest/gtest.h>

#include <functional>

#include "shell/property/track_property.h"
#include "tests/program/program_kit.h"

namespace tw {
namespace {

TEST(ProgramShownWindows, AfterTheStartUpAndEachDialogOnlyTheMainWindowAndTheUsersWindowsShow) {
  test::ProgramKit kit;  // a fresh folder: no instrument definitions
  kit.Start();
  TMain& main = kit.Main();
  // The main window and the track property window, which a first run shows.
  auto strangers = [&] {
    std::vector<std::string> others;
    for (const vcl::testkit::ShownWindow& w : kit.ShownWindows()) {
      if (w.form != &main && dynamic_cast<TFo_Property*>(w.form) == nullptr) others.push_back("[" + w.caption + "]");
    }
    return others;
  };
  EXPECT_TRUE(kit.WaitFor([&] { return strangers().empty(); })) << testing::PrintToString(strangers());

  int dialogs = 0;
  const auto cancel = [&](vcl::TForm& dialog) {
    ++dialogs;
    kit.PressKey(dialog, vcl::VK_ESCAPE);
  };
  const auto confirm = [&](vcl::TForm& dialog) {
    ++dialogs;
    kit.PressKey(dialog, vcl::VK_RETURN);
  };
  struct Step {
    const char* name;
    std::function<void()> run;
    int dialogs;  // the modal dialogs it shows
  };
  const Step steps[] = {
      {"Setup > Audio devices, Cancel", [&] { kit.OnNextDialog(cancel); kit.Choose(main.MS_ADevice); }, 1},
      {"Setup > Audio devices, OK", [&] { kit.OnNextDialog(confirm); kit.Choose(main.MS_ADevice); }, 1},
      {"Setup > MIDI devices, Cancel", [&] { kit.OnNextDialog(cancel); kit.Choose(main.MS_Device); }, 1},
      {"Setup > Environment, Cancel", [&] { kit.OnNextDialog(cancel); kit.Choose(main.MS_Config2); }, 1},
      {"Help > About, OK", [&] { kit.OnNextDialog(confirm); kit.Choose(main.MH_About); }, 1},
      {"File > Open of a song",
       [&] {
         kit.AnswerNextFileDialog({kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "song.mid")});
         kit.Choose(main.MF_OpenTWF);
       },
       0},
      {"File > New", [&] { kit.Choose(main.MF_NewTWF); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    dialogs = 0;
    step.run();
    EXPECT_EQ(dialogs, step.dialogs);
    EXPECT_EQ(strangers(), std::vector<std::string>{});
    EXPECT_TRUE(kit.TakeUnexpectedDialogs().empty());
  }
  EXPECT_TRUE(kit.Exit());
}

}  // namespace
}  // namespace tw
