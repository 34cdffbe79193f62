// Every window and dialog the program has, swept: each caption it shows
// fits its control at the dialog font, and no hint shows a text id.

#include <gtest/gtest.h>

#include "tests/program/program_kit.h"
#include "tests/program/window_sweep.h"

namespace tw {
namespace {

// Sweeps every registered window, page by page, gathering captions that do not fit their control
// and tool tips that begin with "$", then fails with both lists, any kind that opened nothing and
// any unexpected dialog, and closes the program. Named labels a control in those lists by its
// name, falling back to its type name when the name is empty and "?" for null.
std::string Named(const vcl::TControl* control) {
  if (control == nullptr) return "?";
  return control->Name().empty() ? std::string(typeid(*control).name()) : control->Name();
}

TEST(ProgramWindowSweep, EveryCaptionFitsItsControlAndNoToolTipShowsATextId) {
  test::ProgramKit kit;
  kit.Start();
  std::vector<std::string> clipped;
  std::vector<std::string> rawTips;
  const std::vector<std::string> unopened = test::SweepWindows(kit, [&](const test::SweptWindow& w) {
    for (const vcl::testkit::ShownCaption& c : vcl::testkit::ShownCaptions(w.form)) {
      if (!c.Fits()) {
        clipped.push_back(w.Where() + ": " + Named(c.control) + " " + c.part + " \"" + c.text + "\" needs " +
                          std::to_string(c.needed) + ", has " + std::to_string(c.room));
      }
    }
    // Each control at any depth under the form is checked, not only its direct children.
    for (vcl::TControl* c : test::ControlsOf<vcl::TControl>(*w.form)) {
      const std::string tip = vcl::testkit::ToolTip(c);
      if (!tip.empty() && tip[0] == '$') rawTips.push_back(w.Where() + ": " + Named(c) + " \"" + tip + "\"");
    }
  });
  // Puts each entry on its own indented line below the failure message.
  auto lines = [](const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& line : v) out += "\n  " + line;
    return out;
  };
  EXPECT_TRUE(clipped.empty()) << clipped.size() << " captions do not fit:" << lines(clipped);
  EXPECT_TRUE(rawTips.empty()) << "tool tips that show a text id:" << lines(rawTips);
  EXPECT_EQ(unopened, std::vector<std::string>{});
  EXPECT_TRUE(kit.TakeUnexpectedDialogs().empty());
  // Clears the message boxes the sweep raised, so what follows concerns only the exit.
  kit.TakeMessageBoxes();
  // Answers the exit's question No; a cancelled question would leave the program running and make
  // Exit return false.
  kit.AnswerNextMessageBox(vcl::IDNO);
  EXPECT_TRUE(kit.Exit());
}

}  // namespace
}  // namespace tw
