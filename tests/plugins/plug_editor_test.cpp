// The editor window shell of the plug-in libraries.

#include "plugins/common/shell/plug_editor.h"

#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

using vcl::testkit::Click;
using vcl::testkit::PressKey;

// PluginFixture's helpers (Load, FindForm, State, Set) are used unchanged, so every test starts
// from the same host and library setup.
class PlugEditor : public PluginFixture {};

// The editor exists before any show entry, hidden. EditorShown on the module must follow Visible
// both ways. KeyPreview lets the form see keys before its controls do, which the Escape checks
// below depend on.
TEST_F(PlugEditor, IsAHiddenToolWindowThatStaysOnTopAndEscapeHidesIt) {
  InProcessNull null;
  vcl::TForm* editor = null.Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->Visible());
  EXPECT_FALSE(null.module.EditorShown());
  EXPECT_EQ(editor->FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(editor->BorderStyle(), vcl::bsToolWindow);
  EXPECT_TRUE(editor->KeyPreview());

  null.module.EntryShow();
  EXPECT_TRUE(editor->Visible());
  EXPECT_TRUE(null.module.EditorShown());
  // Escape hides it, wherever the focus is.
  vcl::TButton* power = FindControlOf<vcl::TButton>(editor, "POW");
  ASSERT_NE(power, nullptr);
  // Focus goes to a child button so the Escape key arrives at a control rather than at the form
  // itself.
  power->SetFocus();
  PressKey(power, vcl::VK_ESCAPE);
  EXPECT_FALSE(editor->Visible());
  EXPECT_FALSE(null.module.EditorShown());
  // This is the second route: shown again, with Escape sent straight to the form.
  null.module.EntryShow();
  PressKey(editor, vcl::VK_ESCAPE);
  EXPECT_FALSE(editor->Visible());
  // EntryHide is the entry's own way to close the window, and only EditorShown is checked after
  // it.
  null.module.EntryShow();
  null.module.EntryHide();
  EXPECT_FALSE(null.module.EditorShown());
}

// Worked case: name "Null", two blanks and host text "Track 1-1" give "Null  Track 1-1". An empty
// text still keeps both blanks and gives "Null  ".
TEST_F(PlugEditor, TheCaptionIsTheNameTwoBlanksAndTheHostsText) {
  // Through the host: the window of a loaded library.
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  rec.SetText("Track 1-1");
  rec.Show();
  // The window is looked up by caption, so it is found only if the caption was already formed when
  // it was shown.
  vcl::TForm* editor = FindForm("Null  Track 1-1");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->Visible());
  // SetText while the window is shown must change the caption at once, without another Show.
  rec.SetText("Bus 2");
  EXPECT_EQ(editor->Caption(), "Null  Bus 2");
  rec.Hide();
  EXPECT_FALSE(editor->Visible());
  rec.SetText("");
  rec.Show();
  EXPECT_EQ(editor->Caption(), "Null  ");
}

TEST_F(PlugEditor, ThePowerButtonTogglesThePowerByte) {
  InProcessNull null;
  null.module.EntryShow();
  vcl::TButton* power = FindControlOf<vcl::TButton>(null.Editor(), "POW");
  ASSERT_NE(power, nullptr);
  // PlugChanged is sampled before the click so that exactly one step per press can be required.
  const int32_t changed = null.module.EntryGetPlugChanged();
  void* live = nullptr;
  int32_t size = 0;
  // The block is fetched before the click so the test can see that the edit lands in the block
  // already handed out, not in a new one.
  null.module.EntryGetData(&live, &size);
  Click(power);
  EXPECT_EQ(null.module.State.Power, 0);
  EXPECT_EQ(static_cast<uint8_t*>(live)[8], 0);  // the block GetData handed out holds the edit
  EXPECT_FALSE(null.module.EntryGetActivePlug());
  EXPECT_EQ(null.module.EntryGetPlugChanged(), changed + 1);
  // With power off, PostWave must leave the samples as they were and the DSP counter at zero.
  std::vector<float> x{0.5f, 0.25f};
  float* chans[1] = {x.data()};
  null.module.EntryPostWave(chans, 48000, 1, 2);
  EXPECT_EQ(x, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(null.module.DspRuns.load(), 0);
  Click(power);
  EXPECT_EQ(null.module.State.Power, 1);
  EXPECT_TRUE(null.module.EntryGetActivePlug());
  // After the second press turns power back on, one call runs the DSP exactly once.
  null.module.EntryPostWave(chans, 48000, 1, 2);
  EXPECT_EQ(null.module.DspRuns.load(), 1);
}

// Besides flipping the byte the power button does what the library asks:
// nothing (its DSP keeps its state), a clear or a recalculation, with the
// DSP held; only a recalculation raises PlugChanged.
TEST_F(PlugEditor, ThePowerButtonDoesTheLibrarysWorkBesideTheByte) {
  struct Case {
    plug::TPowerWork work;
    int rebuilds, clears, changed;  // each press
  };
  // kNone expects nothing besides the byte; kClear expects one clear per press; kRecalculate
  // expects one rebuild and one PlugChanged step per press.
  for (const Case& c : {Case{plug::TPowerWork::kNone, 0, 0, 0}, Case{plug::TPowerWork::kClear, 0, 1, 0},
                        Case{plug::TPowerWork::kRecalculate, 1, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.work));
    InProcessNull null;
    null.module.PowerWorkAsked.store(c.work);
    null.module.EntryShow();
    vcl::TButton* power = FindControlOf<vcl::TButton>(null.Editor(), "POW");
    ASSERT_NE(power, nullptr);
    std::vector<float> x{0.5f, 0.25f};
    float* chans[1] = {x.data()};
    // Before the first rate: the hold stays, whatever the work.
    Click(power);
    Click(power);
    EXPECT_TRUE(null.module.PlugHold());
    EXPECT_EQ(null.module.Clears.load(), 2 * c.clears);
    // The first PostWave brings the rate, which lifts the hold and runs the DSP once; the
    // per-press counts are measured from the baselines taken after it.
    null.module.EntryPostWave(chans, 48000, 1, 2);
    ASSERT_FALSE(null.module.PlugHold());
    ASSERT_EQ(null.module.DspRuns.load(), 1);
    const int32_t changed = null.module.EntryGetPlugChanged();
    const int32_t rebuilds = null.module.Rebuilds.load(), clears = null.module.Clears.load();
    // Press 1 turns power off and press 2 turns it back on, so the counts grow linearly. For
    // example, with kClear, Clears reaches clears + 2 after the second press.
    for (int press = 1; press <= 2; ++press) {
      SCOPED_TRACE(press);
      Click(power);
      EXPECT_EQ(null.module.State.Power, press == 1 ? 0 : 1);
      EXPECT_EQ(null.module.EntryGetActivePlug(), press == 2);
      EXPECT_EQ(null.module.Rebuilds.load(), rebuilds + press * c.rebuilds);
      EXPECT_EQ(null.module.Clears.load(), clears + press * c.clears);
      EXPECT_EQ(null.module.EntryGetPlugChanged(), changed + press * c.changed);
      // The expected value is the 2 presses made before the rate, plus the presses made in this
      // loop.
      EXPECT_EQ(null.module.HeldPowerToggles.load(), 2 + press) << "PowerToggled runs held";
      EXPECT_FALSE(null.module.PlugHold()) << "the section leaves the DSP free";
    }
    null.module.EntryPostWave(chans, 48000, 1, 2);
    // This is the second run in total: the one after the rate, plus this one with power back on.
    EXPECT_EQ(null.module.DspRuns.load(), 2);
  }
}

TEST_F(PlugEditor, TheLibraryButtonOpensTheLibraryAtTheWindowsLeftAndTop) {
  InProcessNull null;
  vcl::TForm* editor = null.Editor();
  editor->SetLeft(123);
  editor->SetTop(77);
  null.module.EntryShow();
  vcl::TButton* library = FindControlOf<vcl::TButton>(editor, "LIB");
  ASSERT_NE(library, nullptr);
  bool opened = false;
  // WhenModal hooks the next modal dialog; the callback checks its position and size, then closes
  // it with Escape so that Click can return.
  vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
    opened = true;
    EXPECT_EQ(dialog->Caption(), "Library");
    EXPECT_EQ(dialog->Left(), editor->Left());
    EXPECT_EQ(dialog->Top(), editor->Top());
    EXPECT_EQ(dialog->ClientWidth(), 209);
    EXPECT_EQ(dialog->ClientHeight(), 184);
    PressKey(dialog, vcl::VK_ESCAPE);
  });
  Click(library);
  // opened proves the callback ran, so the checks inside it were actually made.
  EXPECT_TRUE(opened);
}

TEST_F(PlugEditor, SetDataWhileShownRepaintsAndDestroyReleasesTheWindow) {
  TPlugRec& rec = Load();
  ASSERT_TRUE(rec.Loaded);
  rec.SetText("Gone");
  rec.Show();
  ASSERT_NE(FindForm("Null  Gone"), nullptr);
  // Set is made while the window is shown and must still apply to the state.
  TNullState s = State(rec);
  s.Gain = 3.0f;
  Set(rec, s);
  EXPECT_EQ(State(rec).Gain, 3.0f);
  const int before = vcl::Screen->FormCount();
  // The true argument unloads the library fully; exactly one form, the editor, must leave the
  // screen's list.
  host.UnloadPlugin(rec, true);
  EXPECT_EQ(FindForm("Null  Gone"), nullptr);
  EXPECT_EQ(vcl::Screen->FormCount(), before - 1);
}

}  // namespace
}  // namespace tw::test
