/*
 * Checks the pitch/time dialog the wave editor shows: its four rows and defaults, typed values
 * converted by each row's scale and clamped, dragging the window-size knob to both ends, and
 * presets kept in section PT. Run creates the dialog in mode 1, and the body acts on it while it
 * is modal. After ShowModal the test reads Mode, which OK turns to 2 and which Cancel or Escape
 * leave at 1. Each test frees the dialog itself.
 */
#include "effects/editors/pitch_time_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/texts/ui_text.h"
#include "effects/editors/kit/effect_values.h"
#include "tests/effects/editors/editor_fixture.h"

namespace tw {
namespace {

using test::EditorTest;
namespace kit = vcl::testkit;

class PitchTimeDialogTest : public EditorTest {
 protected:
  // Shows the dialog as the wave editor does and runs body while it is up.
  TFo_PSTS* Run(const std::function<void(TFo_PSTS*)>& body) {
    auto* d = vcl::CreateForm<TFo_PSTS>(nullptr, host);
    // Mode 1 is what the wave editor sets; OK changes it to 2, and that is how the caller tells OK
    // from Cancel.
    d->Mode = 1;
    kit::WhenModal([d, body](vcl::TForm*) { body(d); });
    d->ShowModal();
    return d;
  }
};

TEST_F(PitchTimeDialogTest, OpensWithItsDefaultsAndFourRows) {
  TFo_PSTS* d = Run([](TFo_PSTS* d) {
    EXPECT_EQ(d->Caption(), GetUIText(0x40180F47));
    EXPECT_EQ(d->RowCount, 4);
    EXPECT_EQ(d->RowLabels[0]->Caption(), GetUIText(0x40180F48));
    EXPECT_EQ(d->RowEdits[0]->Text(), "0.00");
    EXPECT_EQ(d->RowEdits[1]->Text(), "100");
    EXPECT_EQ(d->RowEdits[2]->Text(), "4096");
    EXPECT_EQ(d->RowEdits[3]->Text(), "1.0");
    EXPECT_EQ(d->RowUnits[3]->Caption(), "^X");
    EXPECT_TRUE(d->RowLanes[0]->Visible());
    EXPECT_FALSE(d->RowEdits[4]->Visible());
    EXPECT_EQ(d->ClientWidth(), 313);
    EXPECT_EQ(d->ClientHeight(), 175);
    d->Bu_OKClick(d);
  });
  EXPECT_EQ(d->Mode, 2);
  EXPECT_EQ(d->PitchCents, 0);
  EXPECT_EQ(d->TimePercent, 100);
  EXPECT_EQ(d->WindowSize, 4096);
  // The curve is stored as 10 and shown in the fourth row as 1.0, one decimal; FadeValue turns it
  // back into 1.0.
  EXPECT_EQ(d->Curve, 10);
  EXPECT_DOUBLE_EQ(d->FadeValue(), 1.0);
  EXPECT_DOUBLE_EQ(d->TimeFactor(), 1.0);
  d->Free();
}

TEST_F(PitchTimeDialogTest, TypedValuesAreConvertedAndClamped) {
  struct Case {
    int row;
    const char* text;
    int32_t expected;
  };
  // Row 0 takes semitones and stores cents, so 3.5 gives 350 and 13 clamps to 1200. Row 1 clamps
  // 300 to 200 and 10 to 50. Row 2 rounds 1000.5 half-even to 1000. Row 3 stores tenths: 2.5 gives
  // 25, and 0 is held at 10.
  const Case cases[] = {{0, "3.5", 350}, {0, "13", 1200}, {1, "300", 200}, {1, "10", 50},
                        {2, "1000.5", 1000}, {3, "2.5", 25}, {3, "0", 10}};
  for (const Case& c : cases) {
    TFo_PSTS* d = Run([&c](TFo_PSTS* d) {
      d->RowEdits[static_cast<size_t>(c.row)]->SetText(c.text);
      // Enter applies the typed text at once, so Param shows the stored value before OK.
      d->Bu_EnterClick(d);
      EXPECT_EQ(d->Param(c.row), c.expected) << c.text;
      d->Bu_OKClick(d);
    });
    EXPECT_EQ(d->Mode, 2);
    d->Free();
  }
  TFo_PSTS* d = Run([](TFo_PSTS* d) {
    d->RowEdits[0]->SetText("350");
    d->Bu_EnterClick(d);
    d->Bu_CancelClick(d);
  });
  // Even a value already applied with Enter leaves Mode at 1 when the dialog is cancelled.
  EXPECT_EQ(d->Mode, 1);  // Cancel: the wave editor processes nothing
  d->Free();
}

TEST_F(PitchTimeDialogTest, DraggingTheWindowRowReachesBothEnds) {
  TFo_PSTS* d = Run([](TFo_PSTS* d) {
    // The press on the window row's knob starts the drag; moves far to the left and right of the
    // lane are held to 128 and 16384.
    d->Pa_Param0MouseDown(d->RowKnobs[2], vcl::mbLeft, 0, 4, 8);
    d->FormMouseMove(d, 0, -300, 100);
    EXPECT_EQ(d->WindowSize, 128);
    d->FormMouseMove(d, 0, 900, 100);
    EXPECT_EQ(d->WindowSize, 16384);
    EXPECT_EQ(d->RowEdits[2]->Text(), "16384");
    d->FormMouseUp(d, vcl::mbLeft, 0, 900, 100);
    kit::PressKey(d, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(d->Mode, 1);
  d->Free();
}

TEST_F(PitchTimeDialogTest, PresetsLiveInSectionPTAndIgnoreTheTrailingWords) {
  PresetWords w;
  w.Type = 0;
  w.Params[0] = -700;
  w.Params[1] = 150;
  w.Params[2] = 2048;
  w.Params[3] = 40;
  w.Params[4] = -30;
  std::string noisy = EncodePreset(w);
  // Offset 48 is word 6, counting the type as word 0; the dialog reads only the first five
  // parameters, so this noise changes nothing.
  noisy.replace(48, 8, "DEADBEEF");  // word 6, one of the eleven unused
  host.ini.WriteString("PT", "PTDown", noisy);
  // A short, damaged value: missing words decode to zero, and the words that are read get clamped
  // to the rows' ranges.
  host.ini.WriteString("PT", "PTWild", "00000000FFFF0000000FFFFF00000000");
  // An insert-effect key in section EFX, which the pitch dialog does not list.
  host.ini.WriteString("EFX", "IEOther", EncodePreset(w));
  TFo_PSTS* d = Run([](TFo_PSTS* d) {
    EXPECT_EQ(d->Co_Preset->Items()->ToVector(), (std::vector<std::string>{"Down", "Wild"}));
    kit::ChooseComboItem(d->Co_Preset, 0);
    EXPECT_EQ(d->PitchCents, -700);
    EXPECT_EQ(d->TimePercent, 150);
    EXPECT_EQ(d->WindowSize, 2048);
    EXPECT_EQ(d->Curve, 40);
    EXPECT_EQ(d->Level, -30);
    EXPECT_EQ(d->RowEdits[0]->Text(), "-7.00");
    // A damaged value is held to the rows' ranges.
    kit::ChooseComboItem(d->Co_Preset, 1);
    EXPECT_EQ(d->PitchCents, -1200);
    EXPECT_EQ(d->TimePercent, 200);
    EXPECT_EQ(d->WindowSize, 128);
    d->Co_Preset->SetText("Kept");
    d->Bu_StoreClick(d);
    d->Bu_OKClick(d);
  });
  const std::string stored = host.ini.ReadString("PT", "PTKept", "");
  ASSERT_EQ(stored.size(), 136u);
  // Kept holds Wild's words after clamping: type 0, pitch -1200 as FFFFFB50, time 200 as C8,
  // window 128 as 80, curve raised from 0 to 10 as 0A, and level 0; the unused words are written
  // as zeros.
  EXPECT_EQ(stored.substr(0, 48), "00000000FFFFFB50000000C8000000800000000A00000000");
  EXPECT_EQ(stored.substr(48), std::string(88, '0'));
  d->Free();
}

}  // namespace
}  // namespace tw
