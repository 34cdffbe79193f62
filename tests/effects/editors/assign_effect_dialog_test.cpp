/*
 * Drives the effect-assignment dialog modally through the shared editor fixture and checks its
 * opening state, the way its two check boxes exclude each other, choosing no effect or a
 * registered plug-in from its popup menu, and a built-in effect picked through the insert editor
 * shown in assignment mode. Each test hands a body to Run, and the test kit calls that body once
 * the dialog is modal. The body works the controls and closes the dialog. After ShowModal returns,
 * the test reads the dialog's result and chosen effect, and TearDown frees the dialog.
 */
#include "effects/editors/assign_effect_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/editors/effect_slot_editor.h"
#include "tests/effects/editors/editor_fixture.h"

namespace tw {
namespace {

using test::EditorTest;
using test::kGate;

namespace kit = vcl::testkit;


class AssignEffectDialogTest : public EditorTest {
 protected:
  // Shows the dialog modally, runs body while it is up; its modal result.
  vcl::TModalResult Run(const std::function<void(TFo_AssignEFX*)>& body) {
    // The dialog is kept in the fixture, not freed here, so the tests can still read its Effect
    // and ModalResult after ShowModal has returned.
    dialog = vcl::CreateForm<TFo_AssignEFX>(nullptr, host);
    // Registered before ShowModal so the body runs inside the modal loop; every body ends by
    // closing the dialog with OK or Escape.
    kit::WhenModal([this, body](vcl::TForm*) { body(dialog); });
    return dialog->ShowModal();
  }
  void TearDown() override {
    if (dialog != nullptr) dialog->Free();
  }
  TFo_AssignEFX* dialog = nullptr;
};

TEST_F(AssignEffectDialogTest, OpensWithNothingChosenOnTheFirstPosition) {
  const vcl::TModalResult r = Run([](TFo_AssignEFX* d) {
    EXPECT_EQ(d->Caption(), GetUIText(0x403A0000));
    EXPECT_EQ(d->Co_AssignPos->Items()->ToVector(),
              (std::vector<std::string>{"EFX1", "EFX2", "EFX3", "EFX4", "EFX5"}));
    EXPECT_EQ(d->Co_AssignPos->ItemIndex(), 0);
    EXPECT_TRUE(d->Ch_Overwrite->Checked());
    EXPECT_FALSE(d->Ch_AssigntoEmpty->Enabled());
    EXPECT_EQ(d->Bu_SelectEFX->Caption(), GetUIText(0x403A0005));
    EXPECT_FALSE(d->PP_Sep0->Visible());  // no plug-in registered
    // With no plug-in registered the popup holds three items; the plug-in test below registers two
    // entries and then expects five, with the separator shown.
    EXPECT_EQ(d->Po_PlugIn->Items()->Count(), 3);
    kit::Click(d->Bu_OK);
  });
  EXPECT_EQ(r, vcl::mrOk);
  EXPECT_EQ(dialog->Effect.EffectType, kNothingChosenEffect);
}

TEST_F(AssignEffectDialogTest, OverwriteAndAssignToEmptyExcludeEachOther) {
  Run([](TFo_AssignEFX* d) {
    // The click lands at (6, 8) inside the box; clearing Overwrite is what enables the
    // assign-to-empty box.
    kit::Click(d->Ch_Overwrite, 6, 8);
    EXPECT_FALSE(d->Overwrite());
    EXPECT_TRUE(d->Ch_AssigntoEmpty->Enabled());
    kit::Click(d->Ch_AssigntoEmpty, 6, 8);
    EXPECT_TRUE(d->AssignToEmpty());
    // Checking Overwrite again clears and disables assign-to-empty, so the two are never on
    // together.
    kit::Click(d->Ch_Overwrite, 6, 8);
    EXPECT_TRUE(d->Overwrite());
    EXPECT_FALSE(d->AssignToEmpty());
    EXPECT_FALSE(d->Ch_AssigntoEmpty->Enabled());
    // Combo index 2 is the third position, EFX3, and Position reports that index itself.
    kit::ChooseComboItem(d->Co_AssignPos, 2);
    EXPECT_EQ(d->Position(), 2);
    kit::PressKey(d, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(dialog->ModalResult(), vcl::mrCancel);
}

TEST_F(AssignEffectDialogTest, ChoosingNoEffectOrAPlugInFromTheMenu) {
  host.plugins.AddPluginEntry("/p/plugin/Effects/Echo.tfx", "Echo|Echo Loom", 0);
  host.plugins.AddPluginEntry("/p/plugin/Synth.tfx", "Syn|Synth One", 1);
  const vcl::TModalResult r = Run([](TFo_AssignEFX* d) {
    ASSERT_TRUE(d->PP_Sep0->Visible());
    ASSERT_EQ(d->Po_PlugIn->Items()->Count(), 5);
    // The popup choice is armed before the click that pops the menu up; the button's caption then
    // names what was chosen.
    kit::ChooseInNextPopup(d->PP_NoEffect);
    kit::Click(d->Bu_SelectEFX);
    EXPECT_EQ(d->Effect.EffectType, EFX_NONE);
    EXPECT_EQ(d->Effect.On, 0);
    EXPECT_EQ(d->Bu_SelectEFX->Caption(), "No Assign");
    // Item 3 is the echo entry, captioned with the part of its name after the bar.
    vcl::TMenuItem* echo = d->Po_PlugIn->Items()->Items(3);
    EXPECT_EQ(echo->Caption(), "Echo Loom");
    kit::ChooseInNextPopup(echo);
    kit::Click(d->Bu_SelectEFX);
    EXPECT_EQ(d->Effect.EffectType, EFX_PLUGIN);
    EXPECT_EQ(d->Effect.On, 1);
    EXPECT_EQ(d->Effect.Plug.Name.Str(), "Echo Loom");
    EXPECT_EQ(d->Bu_SelectEFX->Caption(), "Echo Loom");
    kit::Click(d->Bu_OK);
  });
  EXPECT_EQ(r, vcl::mrOk);
  EXPECT_EQ(dialog->Effect.EffectType, EFX_PLUGIN);
}

TEST_F(AssignEffectDialogTest, ABuiltInEffectComesFromTheInsertEditorInAssignmentMode) {
  Run([](TFo_AssignEFX* d) {
    // Cancelled: nothing changes.
    kit::WhenModal([](vcl::TForm* f) {
      // The form passed in is the nested insert editor; mode 3 with track -1 is assignment mode,
      // which writes into no track.
      auto* ie = dynamic_cast<TFo_IE*>(f);
      ASSERT_NE(ie, nullptr);
      EXPECT_EQ(ie->Mode, 3);
      EXPECT_EQ(ie->TrackNo, -1);
      ie->Bu_CancelClick(ie);
    });
    // Cancelling the nested editor leaves Effect at the nothing-chosen type the dialog opened
    // with.
    d->PP_TWXEffectClick(d);
    EXPECT_EQ(d->Effect.EffectType, kNothingChosenEffect);
    kit::WhenModal([](vcl::TForm* f) {
      auto* ie = dynamic_cast<TFo_IE*>(f);
      ASSERT_NE(ie, nullptr);
      // Plus one because item 0 of the type list is the no-effect entry.
      kit::ChooseComboItem(ie->Co_IE, InsertEffectCodeToIndex(kGate) + 1);
      // -20 in the first row becomes -200 once Enter applies it, because that row shows tenths; OK
      // then hands the type, the switch on and the parameters to the dialog.
      ie->RowEdits[0]->SetText("-20");
      ie->Bu_EnterClick(ie);
      ie->Bu_OKClick(ie);
    });
    d->PP_TWXEffectClick(d);
    EXPECT_EQ(d->Effect.EffectType, kGate);
    EXPECT_EQ(d->Effect.On, 1);
    EXPECT_EQ(d->Effect.Params[0], -200);
    EXPECT_EQ(d->Effect.Params[1], 10);
    EXPECT_EQ(d->Bu_SelectEFX->Caption(), GetIEffectName(kGate));
    kit::Click(d->Bu_OK);
  });
  // The nested editor in assignment mode created no audio track.
  for (int t = 0; t < kAudioTrackCount; ++t) EXPECT_FALSE(host.project.ATrackExists(t));
}

}  // namespace
}  // namespace tw
