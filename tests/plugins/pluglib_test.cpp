// The registry preset Library: the hexadecimal text, the factory presets and
// the dialog "Library", driven as a user does.

#include "plugins/common/preset/pluglib.h"

#include <filesystem>

#include "platform/os/registry.h"
#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::test {
namespace {

using plug::BlockToHex;
using plug::HexToBlock;
using plug::TFo_PlugLib;
using vcl::testkit::Click;
using vcl::testkit::PressKey;
using vcl::testkit::TypeText;
using vcl::testkit::WhenModal;

TEST(PresetHex, BlocksBecomeUpperCaseDigitsAndBack) {
  const uint8_t block[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(BlockToHex(block, 4), "000FA5FF");
  EXPECT_EQ(HexToBlock("000FA5FF"), std::vector<uint8_t>(block, block + 4));
  struct Case {
    const char* text;
    std::vector<uint8_t> block;
  };
  const Case cases[] = {
      {"", {}},
      {"a5", {0xA5}},
      {"A5F", {0xA5}},           // an odd last digit is dropped
      {"G1ff 0x12", {0, 0xFF, 0, 0}},  // pairs that are not two digits give 0
      {"-1+F", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToBlock(c.text), c.block) << c.text;
  EXPECT_EQ(HexToBlock(std::string(185, '7')).size(), 92u);
}

// Fixture for the registry-backed Library dialog; its helpers build null-effect states, turn them
// into the stored hex text, and click list rows as a user would.
class PlugLibrary : public PluginFixture {
 protected:
  // The dialog's preset store.
  TRegIniFile Store() { return TRegIniFile("Software\\Osmerk\\Null"); }
  // Only the gain varies between the states built here, so the tests tell presets apart by gain
  // alone; the other fields stay fixed.
  static twtest::TNullState WithGain(float gain) { return twtest::TNullState{gain, 0, 1, {0, 0, 0}}; }
  // The expected registry value for a state is its raw sizeof s bytes in the hex form the dialog
  // writes.
  static std::string Hex(const twtest::TNullState& s) { return BlockToHex(&s, sizeof s); }
  // Opens the Library of the in-process null effect and runs steps in it.
  void Run(InProcessNull& null, const std::function<void(TFo_PlugLib*)>& steps) {
    // ran proves the modal hook fired; without it, a dialog that never opened would skip every
    // step and still pass.
    bool ran = false;
    // The hook is set before ShowPlugLibrary is called, because that call opens the dialog modally
    // and the steps must run while it is open.
    WhenModal([&](vcl::TForm* form) {
      ran = true;
      auto* dialog = dynamic_cast<TFo_PlugLib*>(form);
      ASSERT_NE(dialog, nullptr);
      steps(dialog);
      // If the steps left the dialog open, closing it with OK ends the modal loop so the test
      // cannot hang; a Cancel or OK the steps already chose is kept.
      if (dialog->ModalResult() == vcl::mrNone) dialog->SetModalResult(vcl::mrOk);
    });
    // The dialog reaches the plug-in's state only through the two static entry points passed here.
    plug::ShowPlugLibrary("Null", &InProcessNull::SetDataEntry, &InProcessNull::GetDataEntry, 10, 20);
    EXPECT_TRUE(ran);
    (void)null;
  }
  // The click goes 4 pixels in from the item's left edge at its vertical middle, so it lands
  // inside that row whatever the row height.
  static void ClickItem(TFo_PlugLib* d, int index) {
    const vcl::TRect r = d->Li_Recall->ItemRect(index);
    Click(d->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
  }
  static std::vector<std::string> Items(TFo_PlugLib* d) { return d->Li_Recall->Items()->ToVector(); }
};

// With no presets stored, Store stays disabled until the edit holds text, and Enter on an empty
// edit neither stores nor closes the dialog.
TEST_F(PlugLibrary, WithNoPresetsTheListIsEmptyAndStoreNeedsText) {
  InProcessNull null;
  Run(null, [](TFo_PlugLib* d) {
    EXPECT_TRUE(Items(d).empty());
    EXPECT_FALSE(d->Bu_Delete->Enabled());
    EXPECT_FALSE(d->Bu_Store->Enabled());
    // While the edit is unfocused, OK is the default button, so Enter would close the dialog.
    EXPECT_TRUE(d->Bu_OK->Default());
    Click(d->Ed_Store);
    // Processing events lets the focus change from the click take effect before any text is typed.
    vcl::testkit::ProcessEvents();
    TypeText(d->Ed_Store, "X");
    EXPECT_TRUE(d->Bu_Store->Enabled());
    PressKey(d->Ed_Store, vcl::VK_BACK);
    EXPECT_FALSE(d->Bu_Store->Enabled());
    PressKey(d->Ed_Store, vcl::VK_RETURN);  // nothing to store, and the dialog stays
    EXPECT_TRUE(Items(d).empty());
    EXPECT_EQ(d->ModalResult(), vcl::mrNone);
  });
  // The ini file under the fixture's config folder stays absent, which shows that opening and
  // closing the dialog writes nothing.
  EXPECT_FALSE(std::filesystem::exists(config.Osmerk() + "Null.ini"));
}

TEST_F(PlugLibrary, EnterInTheEditStoresUnderTheTypedNameAndTheSameNameReplaces) {
  InProcessNull null;
  null.Set(WithGain(0.5f));
  Run(null, [&](TFo_PlugLib* d) {
    Click(d->Ed_Store);
    vcl::testkit::ProcessEvents();
    TypeText(d->Ed_Store, " Warm = Room ");  // stored exactly as typed
    // While the edit has focus, Store becomes the default button, so Enter stores the preset
    // instead of closing the dialog.
    EXPECT_TRUE(d->Bu_Store->Default());
    EXPECT_FALSE(d->Bu_OK->Default());
    PressKey(d->Ed_Store, vcl::VK_RETURN);
    EXPECT_EQ(d->ModalResult(), vcl::mrNone);
    EXPECT_EQ(Items(d), std::vector<std::string>{" Warm = Room "});
    // Storing a changed state under the same name overwrites the one value, so the list still
    // holds a single entry.
    null.Set(WithGain(0.75f));
    Click(d->Bu_Store);
    EXPECT_EQ(Items(d), std::vector<std::string>{" Warm = Room "});
    d->Li_Recall->SetFocus();
    vcl::testkit::ProcessEvents();
    EXPECT_TRUE(d->Bu_OK->Default());  // Enter elsewhere is OK again
  });
  // The registry holds the hex of the later state, gain 0.75, not the first one stored.
  EXPECT_EQ(Store().ReadString("Null", " Warm = Room ", ""), Hex(WithGain(0.75f)));
}

TEST_F(PlugLibrary, AClickRecallsAtOnceAndCancelRestoresTheSettingsItOpenedWith) {
  ASSERT_TRUE(Store().WriteString("Null", "Quiet", Hex(WithGain(0.25f))));
  ASSERT_TRUE(Store().WriteString("Null", "loud", Hex(WithGain(2.0f))));
  // This value is 10 hex digits, so it decodes to 5 bytes, which the plug-in does not take as a
  // state.
  ASSERT_TRUE(Store().WriteString("Null", "Odd size", "0000803F01"));
  // The same recall sequence runs twice, ending once with the Cancel button and once with Escape;
  // both must give back the gain the dialog opened with.
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    InProcessNull null;
    null.Set(WithGain(1.5f));
    Run(null, [&](TFo_PlugLib* d) {
      // The list is sorted without regard to case: "loud" comes before "Odd size", which comes
      // before "Quiet".
      ASSERT_EQ(Items(d), (std::vector<std::string>{"loud", "Odd size", "Quiet"}));
      ClickItem(d, 2);
      EXPECT_EQ(null.module.State.Gain, 0.25f);  // at once, the dialog open
      EXPECT_TRUE(d->Bu_Delete->Enabled());
      ClickItem(d, 0);
      EXPECT_EQ(null.module.State.Gain, 2.0f);
      // This value must be the same after the odd-size click, which shows that click left the
      // plug-in untouched and did not merely keep the same gain.
      const int32_t changed = null.module.EntryGetPlugChanged();
      ClickItem(d, 1);  // another size: the plug-in takes nothing
      EXPECT_EQ(null.module.State.Gain, 2.0f);
      EXPECT_EQ(null.module.EntryGetPlugChanged(), changed);
      EXPECT_TRUE(d->Bu_Delete->Enabled());
      if (escape) {
        PressKey(d->Li_Recall, vcl::VK_ESCAPE);
      } else {
        Click(d->Bu_Cancel);
      }
      EXPECT_EQ(d->ModalResult(), vcl::mrCancel);
    });
    // After Cancel the gain is 1.5, the value from before any recall, not the 2.0 of the last
    // accepted click.
    EXPECT_EQ(null.module.State.Gain, 1.5f);
  }
}

TEST_F(PlugLibrary, OkKeepsTheLastRecallAndADoubleClickClosesWithOk) {
  ASSERT_TRUE(Store().WriteString("Null", "A", Hex(WithGain(0.25f))));
  ASSERT_TRUE(Store().WriteString("Null", "B", Hex(WithGain(2.0f))));
  InProcessNull null;
  Run(null, [&](TFo_PlugLib* d) {
    // The items sort as A then B, so these two clicks recall gain 0.25 and then 2.0, and OK keeps
    // the last one.
    ClickItem(d, 0);
    ClickItem(d, 1);
    Click(d->Bu_OK);
  });
  EXPECT_EQ(null.module.State.Gain, 2.0f);
  // The same null object is reused, so this opening starts from gain 2.0; the double click on item
  // 0 (A) both recalls it and closes with OK, leaving 0.25.
  Run(null, [&](TFo_PlugLib* d) {
    const vcl::TRect r = d->Li_Recall->ItemRect(0);
    vcl::testkit::DoubleClick(d->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(d->ModalResult(), vcl::mrOk);
  });
  EXPECT_EQ(null.module.State.Gain, 0.25f);
}

TEST_F(PlugLibrary, DeleteRemovesTheRecalledPreset) {
  ASSERT_TRUE(Store().WriteString("Null", "A", Hex(WithGain(0.25f))));
  ASSERT_TRUE(Store().WriteString("Null", "B", Hex(WithGain(2.0f))));
  ASSERT_TRUE(Store().WriteString("Null", "Empty", ""));
  InProcessNull null;
  Run(null, [&](TFo_PlugLib* d) {
    // "Empty" sorts after A and B, so it is index 2; because nothing was recalled, Delete stays
    // disabled.
    ClickItem(d, 2);  // an empty text recalls nothing
    EXPECT_FALSE(d->Bu_Delete->Enabled());
    ClickItem(d, 0);
    // Delete acts on the preset recalled last, A, and then disables itself because nothing is
    // recalled any more.
    Click(d->Bu_Delete);
    EXPECT_EQ(Items(d), (std::vector<std::string>{"B", "Empty"}));
    EXPECT_FALSE(d->Bu_Delete->Enabled());
  });
  EXPECT_FALSE(Store().ValueExists("Null", "A"));
  EXPECT_TRUE(Store().ValueExists("Null", "B"));
}

TEST_F(PlugLibrary, NamesOutsideAsciiAreStoredInCodePage932) {
  InProcessNull null;
  Run(null, [&](TFo_PlugLib* d) {
    d->Ed_Store->SetText("\xE3\x81\x82 Hall");  // "a" in hiragana
    Click(d->Bu_Store);
    EXPECT_EQ(Items(d), std::vector<std::string>{"\xE3\x81\x82 Hall"});
  });
  // The registry section holds the name converted to code page 932 bytes, while the list shows the
  // text as it was entered.
  EXPECT_EQ(Store().ReadSection("Null"), std::vector<std::string>{"\x82\xA0 Hall"});
}

TEST_F(PlugLibrary, FactoryPresetsAreWrittenOnceOnTheFirstShow) {
  {
    InProcessNull null;
    EXPECT_FALSE(plug::FactoryPresetsWritten("Null"));
    // Showing the editor for the first time writes the factory presets and sets the flag that
    // records it.
    null.module.EntryShow();
    EXPECT_TRUE(plug::FactoryPresetsWritten("Null"));
    EXPECT_EQ(Store().ReadString("Null", "Half", ""), Hex(WithGain(0.5f)));
    // The flag lives in the same store, as the value "Exists" = "1" under the "Preset" section.
    EXPECT_EQ(Store().ReadString("Preset", "Exists", ""), "1");
    // A user who deletes them does not get them back.
    ASSERT_TRUE(Store().DeleteKey("Null", "Half"));
  }
  // A second instance finds the flag and writes nothing, so the deleted "Half" stays gone.
  InProcessNull again;
  again.module.EntryShow();
  EXPECT_FALSE(Store().ValueExists("Null", "Half"));
  // No presets: only the flag.
  EXPECT_TRUE(plug::WriteFactoryPresets("Flagged", {}));
  EXPECT_TRUE(plug::FactoryPresetsWritten("Flagged"));
  EXPECT_TRUE(TRegIniFile("Software\\Osmerk\\Flagged").ReadSection("Flagged").empty());
  // A second call returns false because the flag is already set; this is what keeps deleted
  // presets from returning.
  EXPECT_FALSE(plug::WriteFactoryPresets("Flagged", {}));
}

// Two loaded copies of a library, each with its own registry object, store
// in turn through their own windows: both presets stay.
TEST_F(PlugLibrary, TwoCopiesStoringInTurnKeepBoth) {
  TPlugRec& a = Load();
  TPlugRec& b = Load();
  ASSERT_TRUE(a.Loaded && b.Loaded);
  a.SetText("A");
  b.SetText("B");
  for (TPlugRec* rec : {&a, &b}) {
    rec->Show();
    const std::string place = rec == &a ? "A" : "B";
    // The editor window is found by the text "Null", two spaces, and then the text set on its
    // record.
    vcl::TForm* editor = FindForm("Null  " + place);
    ASSERT_NE(editor, nullptr);
    // The hook is set before LIB is clicked, since that click opens the Library modally.
    WhenModal([&](vcl::TForm* dialog) {
      auto* edit = FindControlOf<vcl::TEdit>(dialog);
      ASSERT_NE(edit, nullptr);
      edit->SetText("From " + place);
      // The dialog is reached only as a form here, so its controls are found by type and caption
      // rather than through the dialog class.
      Click(FindControlOf<vcl::TButton>(dialog, "Store"));
      Click(FindControlOf<vcl::TButton>(dialog, "OK"));
    });
    Click(FindControlOf<vcl::TButton>(editor, "LIB"));
    rec->Hide();
  }
  // Both names in the section show that neither copy's store overwrote the other's.
  const std::vector<std::string> names = Store().ReadSection("Null");
  EXPECT_NE(std::find(names.begin(), names.end(), "From A"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "From B"), names.end());
  // Nothing was written outside the registry folder of this test.
  for (const auto& e : std::filesystem::recursive_directory_iterator(config.Path())) {
    if (e.is_regular_file()) {
      // Each file's folder, given a trailing slash, must equal the registry folder the fixture
      // names, whose path ends in a slash.
      EXPECT_EQ(e.path().parent_path().string() + "/", config.Osmerk());
    }
  }
}

}  // namespace
}  // namespace tw::test
