/*
 * Tests the synth effect editor form, which edits a raw synth effect record in place through a
 * byte pointer and reports each change by raising an atomic pending flag. Record lays out the on
 * byte at offset 0, the type at offset 4 and parameter j at 8+4j. It fills every other byte with a
 * known pattern so a test can check that bytes past the head were left alone. The fixture's Run
 * opens the form with the program's system-effect list, attaches the record and the flag, and runs
 * each test body while the form is modal.
 */
#include "effects/editors/kit/synth_effect_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/dsp/effect_state.h"
#include "effects/editors/effect_slot_editor.h"
#include "tests/effects/editors/editor_fixture.h"

namespace tw {
namespace {

using test::EditorTest;
using test::kReverb;
using test::kEcho;

namespace kit = vcl::testkit;


// The synth's copy of the system-effect list: here the program's.
EffectTypeList SystemTypes() {
  // Codes and Names are filled from the same index, so entry i of Names is always the name of
  // entry i of Codes.
  EffectTypeList list;
  for (int i = 0; i < SysEffectTypeCount(); ++i) {
    list.Codes.push_back(SysEffectIndexToCode(i));
    list.Names.push_back(GetSEffectName(SysEffectIndexToCode(i)));
  }
  return list;
}

struct Record {
  alignas(4) std::array<uint8_t, kSynthEffectRecordSize> bytes{};  // aligned as a synth's record is
  Record(uint8_t on, int32_t type, std::initializer_list<int32_t> params) {
    // Byte i starts as (i*7+3) mod 256; for example, byte 10 holds 73. TailAsMade recomputes the
    // same formula.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);  // the tail pattern
    bytes[0] = on;
    std::memcpy(&bytes[4], &type, 4);
    int j = 0;
    // Parameter j takes bytes 8+4j to 11+4j, so the eighth value (j=7) lands at bytes 36 to 39.
    for (int32_t p : params) std::memcpy(&bytes[8 + 4 * j++], &p, 4);
  }
  int32_t Type() const {
    int32_t t;
    std::memcpy(&t, &bytes[4], 4);
    return t;
  }
  int32_t Param(int j) const {
    int32_t p;
    std::memcpy(&p, &bytes[static_cast<size_t>(8 + 4 * j)], 4);
    return p;
  }
  // Only bytes from kSynthEffectHeadSize on are checked, so the editor may rewrite the head while
  // the rest must keep the constructor's pattern.
  bool TailAsMade() const {
    for (size_t i = kSynthEffectHeadSize; i < bytes.size(); ++i)
      if (bytes[i] != static_cast<uint8_t>(i * 7 + 3)) return false;
    return true;
  }
};

class SynthEffectEditorTest : public EditorTest {
 protected:
  // The hook is registered before ShowModal because ShowModal blocks until the form closes; each
  // body below closes it with OK, Cancel or Escape, and only then is the form freed.
  void Run(Record& record, const std::function<void(TFo_SynthSE*)>& body) {
    auto* e = vcl::CreateForm<TFo_SynthSE>(nullptr, SystemTypes());
    e->SynthEffect = record.bytes.data();
    e->SynthPending = &pending;
    kit::WhenModal([e, body](vcl::TForm*) { body(e); });
    e->ShowModal();
    e->Free();
  }
  // Tests read this with exchange(0), so each edit's raise is seen on its own.
  std::atomic<uint8_t> pending{0};
};

TEST_F(SynthEffectEditorTest, EditsTheRecordInPlaceAndRaisesItsFlag) {
  Record record(1, kReverb, {10, 20, 130, 140, 8, 0, 30, 55});
  Run(record, [this, &record](TFo_SynthSE* e) {
    EXPECT_EQ(e->Caption(), GetUIText(0x40180F4B));
    EXPECT_EQ(e->ClientWidth(), 392);
    EXPECT_TRUE(e->Ch_Enabled->Visible());
    EXPECT_FALSE(e->Bu_Preview->Visible());
    EXPECT_EQ(e->RowCount, 8);
    EXPECT_EQ(e->RowEdits[7]->Text(), "55");
    EXPECT_EQ(pending.load(), 0);
    // A new type: its defaults, "Drylevel" at 100 as on a master output.
    kit::ChooseComboItem(e->Co_IE, SysEffectCodeToIndex(kEcho) + 1);
    EXPECT_EQ(record.Type(), kEcho);
    EXPECT_EQ(record.Param(5), 100);
    EXPECT_EQ(record.Param(6), 30);  // beyond the type's defaults: kept
    EXPECT_EQ(record.bytes[0], 1);
    EXPECT_TRUE(record.TailAsMade());
    EXPECT_EQ(pending.exchange(0), 1);
    kit::Click(e->Ch_Enabled, 6, 8);
    EXPECT_EQ(record.bytes[0], 0);
    EXPECT_EQ(pending.exchange(0), 1);
    e->RowEdits[1]->SetText("120");
    // The typed text reaches the record only through Bu_EnterClick.
    e->Bu_EnterClick(e);
    EXPECT_EQ(record.Param(1), 120);
    EXPECT_EQ(pending.exchange(0), 1);
    e->Bu_OKClick(e);
  });
  EXPECT_EQ(record.Type(), kEcho);
  EXPECT_EQ(record.Param(1), 120);
  // The flag was reset after each edit, so 0 here shows that OK raises nothing itself.
  EXPECT_EQ(pending.load(), 0);  // OK only closes
}

TEST_F(SynthEffectEditorTest, CancelPutsTheRecordBackAndAPlugInCodeOpensAsNoEffect) {
  Record record(1, kReverb, {10, 20, 130, 140, 8, 0, 30, 55});
  const Record before = record;
  Run(record, [](TFo_SynthSE* e) {
    kit::ChooseComboItem(e->Co_IE, 0);
    kit::PressKey(e, vcl::VK_ESCAPE);
  });
  // Escape restores every byte, head and tail, to its state before the dialog opened, yet the flag
  // still reads 1 afterwards.
  EXPECT_EQ(record.bytes, before.bytes);
  EXPECT_EQ(pending.exchange(0), 1);

  // A plug-in record opens as item 0 with no rows. After Cancel its type is kEfxNone rather than
  // the plug-in code, while parameter 2 and the tail are kept.
  Record plugged(1, kEfxPlugin, {1, 2, 3});
  Run(plugged, [](TFo_SynthSE* e) {
    EXPECT_EQ(e->Co_IE->ItemIndex(), 0);
    EXPECT_EQ(e->RowCount, 0);
    e->Bu_CancelClick(e);
  });
  EXPECT_EQ(plugged.Type(), kEfxNone);
  EXPECT_EQ(plugged.Param(2), 3);
  EXPECT_TRUE(plugged.TailAsMade());
}

TEST_F(SynthEffectEditorTest, ItsPresetsAreTheProgramsSystemEffectPresets) {
  Record record(1, kReverb, {10, 20, 130, 140, 8, 0, 30, 55});
  host.ini.WriteString("EFX", "IEWarm", "00000000");
  Run(record, [](TFo_SynthSE* e) {
    // The insert preset written above is not offered here.
    EXPECT_EQ(e->Co_Preset->Items()->Count(), 0);
    e->Co_Preset->SetText("Hall");
    e->Bu_StoreClick(e);
    e->Bu_OKClick(e);
  });
  EXPECT_EQ(host.ini.ReadString("EFX", "SEHall", "").substr(0, 16), "000010000000000A");
  // The program's system-effect editor lists it; the insert editor does not.
  TFo_SE* se = OpenSystemEffectEditor(nullptr, 0, 0, host);
  kit::ProcessEvents();
  EXPECT_EQ(se->Co_Preset->Items()->ToVector(), (std::vector<std::string>{"Hall"}));
  se->Close();
  kit::ProcessEvents();
}

TEST_F(SynthEffectEditorTest, TheFrontPanelPlacesItAtItsRightEdgeAThirdDown) {
  auto* panel = new vcl::TForm(nullptr);
  // The right edge is 100+600 = 700 and a third down is 50 + 300/3 = 150, which the hook checks
  // below.
  panel->SetBounds(100, 50, 600, 300);
  Record record(0, kEfxNone, {});
  kit::WhenModal([panel](vcl::TForm* f) {
    EXPECT_EQ(f->Owner(), panel);
    EXPECT_EQ(f->Left() + f->Width(), 700);
    EXPECT_EQ(f->Top(), 150);
    f->Close();
  });
  ShowSynthEffectEditor(panel, record.bytes.data(), &pending, SystemTypes());
  panel->Free();
}

}  // namespace
}  // namespace tw
