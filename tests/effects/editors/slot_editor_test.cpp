/*
 * Exercises the insert and system effect slot editors against the fixture's own project. A live
 * editor opened on a track or bus slot writes each change straight into that slot and follows
 * changes made there by others on its timer. It closes itself when its track goes or when a
 * plug-in arrives in its slot, and Cancel or Escape write the opening slot back. The modal forms
 * are tested in preview mode, which drives the fixture's transport, and in assignment mode, which
 * writes nowhere. Presets go to section EFX under IE or SE keys.
 */
#include <gtest/gtest.h>

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/editors/effect_slot_editor.h"
#include "platform/os/ini_file.h"
#include "tests/effects/editors/editor_fixture.h"
#include "tests/effects/effect_setting.h"

namespace tw {
namespace {

using test::EditorTest;
using test::kAmp;
using test::kGate;
using test::kReverb;

namespace kit = vcl::testkit;


// A slot of the given type and switch with the listed leading parameters, built by the shared
// Setting helper.
TEffectSlot Slot(int32_t type, uint8_t on, std::initializer_list<int32_t> params = {}) {
  return test::Setting<TEffectSlot>(type, params, on);
}

class SlotEditorTest : public EditorTest {
 protected:
  // The live editor as the events after its opening leave it: nullptr (and
  // a failure) when it has already closed and freed itself.
  template <class Editor>
  static Editor* Opened(Editor* e) {
    if (e == nullptr) return nullptr;
    // The handle is taken before events run, because afterwards e may point to a freed form;
    // looking the handle up tells whether the window still exists without touching e.
    const vcl::HWND handle = e->Handle();
    kit::ProcessEvents();
    if (vcl::FindControl(handle) != nullptr) return e;
    ADD_FAILURE() << "the editor closed itself as it opened";
    return nullptr;
  }
  // Both openers return nullptr for a track, bus or slot out of range, and Opened passes that
  // through.
  TFo_IE* OpenIE(int track, int slot) { return Opened(OpenInsertEffectEditor(nullptr, track, slot, host)); }
  TFo_SE* OpenSE(int bus, int slot) { return Opened(OpenSystemEffectEditor(nullptr, bus, slot, host)); }
  // Reads the slot back from the project, so the tests check what the editor wrote rather than
  // what it shows.
  TEffectSlot TrackSlot(int t, int s) {
    TEffectSlot out;
    host.project.GetATrackEffect(t, s, out);
    return out;
  }
  TEffectSlot BusSlot(int b, int s) {
    TEffectSlot out;
    host.project.GetBusEffect(b, s, out);
    return out;
  }
  static void Choose(TEffectSlotEditor* e, int32_t code) {
    // Insert and system editors list different types; item 0 of the combo is no effect, so a type
    // sits at its index plus one. ASSERT_GE returns only from Choose.
    const int index = e->Side() == EffectSide::kInsert ? InsertEffectCodeToIndex(code) : SysEffectCodeToIndex(code);
    ASSERT_GE(index, 0);
    kit::ChooseComboItem(e->Co_IE, index + 1);
  }
  static void Close(vcl::TForm* f) {
    // Processing events after Close lets the editor finish closing before the test goes on.
    f->Close();
    kit::ProcessEvents();
  }
};

TEST_F(SlotEditorTest, OpensOnTheTracksSlotWithItsRowsCaptionAndSize) {
  host.project.SetATrackEffect(2, 0, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(2, 0);
  ASSERT_NE(e, nullptr);
  // Track 2, slot 0 is captioned Track3-1, with both numbers counted from one.
  EXPECT_EQ(e->Caption(), GetUIText(0x40180F00) + " (Track3-1)");
  EXPECT_EQ(e->RowCount, 3);
  EXPECT_EQ(e->RowLabels[0]->Caption(), GetUIText(0x40180F02));
  EXPECT_EQ(e->RowUnits[0]->Caption(), "db");
  EXPECT_EQ(e->RowEdits[0]->Text(), "-60.0");
  EXPECT_EQ(e->RowEdits[1]->Text(), "10");
  EXPECT_EQ(e->RowEdits[2]->Text(), "300");  // decay in tens
  EXPECT_TRUE(e->RowEdits[2]->Visible());
  EXPECT_FALSE(e->RowEdits[3]->Visible());
  EXPECT_FALSE(e->RowLanes[0]->Visible());
  // 57 for the fixed part, plus 24 for each row and 14 below the last row: three rows give 143.
  EXPECT_EQ(e->ClientHeight(), 57 + 3 * 24 + 14);
  EXPECT_EQ(e->Co_IE->ItemIndex(), InsertEffectCodeToIndex(kGate) + 1);
  EXPECT_EQ(e->Co_IE->Items()->Get(0), GetUIText(0x40180001));
  EXPECT_EQ(e->Co_IE->Items()->Count(), InsertEffectTypeCount() + 1);
  EXPECT_TRUE(e->Ch_Enabled->Visible());
  EXPECT_TRUE(e->Ch_Enabled->Checked());
  EXPECT_FALSE(e->Bu_Preview->Visible());
  EXPECT_TRUE(e->Bu_Store->Enabled());
  EXPECT_FALSE(e->Bu_Delete->Enabled());
  // The knob of -600 on -960..0 sits at 360/960 of the lane.
  EXPECT_EQ(e->RowKnobs[0]->Left(), 96 + 360 * 289 / 960 - 6);
  Close(e);
  EXPECT_TRUE(kit::RunUntil([] { return true; }));
}

TEST_F(SlotEditorTest, ChoosingATypeWritesItsDefaultsAndKeepsTheRest) {
  // No effect with leftover words 1 to 5: choosing the gate overwrites only its three words, and
  // words 3 and 4 keep 4 and 5.
  host.project.SetATrackEffect(0, 1, Slot(EFX_NONE, 0, {1, 2, 3, 4, 5}));
  TFo_IE* e = OpenIE(0, 1);
  EXPECT_EQ(e->RowCount, 0);
  EXPECT_EQ(e->ClientHeight(), 57);
  EXPECT_FALSE(e->Bu_Store->Enabled());
  Choose(e, kGate);
  TEffectSlot s = TrackSlot(0, 1);
  EXPECT_EQ(s.EffectType, kGate);
  EXPECT_EQ(s.On, 0);  // the switch is not the type's
  EXPECT_EQ(s.Params[0], -600);
  EXPECT_EQ(s.Params[1], 10);
  EXPECT_EQ(s.Params[2], 30);
  EXPECT_EQ(s.Params[3], 4);
  EXPECT_EQ(s.Params[4], 5);
  EXPECT_EQ(e->ClientHeight(), 57 + 3 * 24 + 14);
  Choose(e, kAmp);
  s = TrackSlot(0, 1);
  EXPECT_EQ(s.EffectType, kAmp);
  EXPECT_EQ(s.Params[0], 60);
  EXPECT_EQ(s.Params[1], 10);
  EXPECT_EQ(e->RowEdits[0]->Text(), "6.0");
  // Item 0 puts no effect in the slot and removes every row; with nothing to store, Store goes
  // off.
  kit::ChooseComboItem(e->Co_IE, 0);
  EXPECT_EQ(TrackSlot(0, 1).EffectType, EFX_NONE);
  EXPECT_EQ(e->RowCount, 0);
  EXPECT_EQ(e->ClientHeight(), 57);
  EXPECT_FALSE(e->Bu_Store->Enabled());
  // The enabled switch.
  kit::Click(e->Ch_Enabled);
  EXPECT_EQ(TrackSlot(0, 1).On, 1);
  Close(e);
}

TEST_F(SlotEditorTest, TypedValuesApplyToEveryRowAndBadTextShowsTheValueAgain) {
  host.project.SetATrackEffect(1, 0, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(1, 0);
  // All three rows are typed, and one Enter applies them all. Row 0, in tenths, gives -125. The
  // bad text in row 1 keeps 10 and shows it again. 99999 in row 2, shown in tens, clamps to 1000
  // and shows 10000.
  e->RowEdits[0]->SetText("-12.5");
  e->RowEdits[1]->SetText("abc");
  e->RowEdits[2]->SetText("99999");
  e->Bu_EnterClick(e);
  TEffectSlot s = TrackSlot(1, 0);
  EXPECT_EQ(s.Params[0], -125);
  EXPECT_EQ(s.Params[1], 10);
  EXPECT_EQ(s.Params[2], 1000);  // clamped to the row's end
  EXPECT_EQ(e->RowEdits[1]->Text(), "10");
  EXPECT_EQ(e->RowEdits[2]->Text(), "10000");
  // Enter in a value box applies it.
  e->RowEdits[1]->SetFocus();
  kit::ProcessEvents();
  e->RowEdits[1]->SetText("25");
  // Return in a focused value box applies it, as the Enter button does.
  kit::PressKey(e->RowEdits[1], vcl::VK_RETURN);
  kit::ProcessEvents();
  EXPECT_EQ(TrackSlot(1, 0).Params[1], 25);
  Close(e);
}

TEST_F(SlotEditorTest, DraggingAKnobPastTheLaneEndsStoresTheRangeEnds) {
  host.project.SetATrackEffect(1, 0, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(1, 0);
  vcl::TPanel* knob = e->RowKnobs[0];
  // Pressing the knob at (6, 8) starts a drag on row 0; the later moves go to the form, and x far
  // beyond either lane end stores -960 or 0, the ends of the row's range.
  e->Pa_Param0MouseDown(knob, vcl::mbLeft, 0, 6, 8);
  e->FormMouseMove(e, 0, -500, 80);
  EXPECT_EQ(TrackSlot(1, 0).Params[0], -960);
  e->FormMouseMove(e, 0, 2000, 80);
  EXPECT_EQ(TrackSlot(1, 0).Params[0], 0);
  EXPECT_EQ(e->RowEdits[0]->Text(), "0.0");
  e->FormMouseUp(e, vcl::mbLeft, 0, 2000, 80);
  // Mouse up ends the drag; DragRow -1 means that no row is held.
  EXPECT_EQ(e->DragRow, -1);
  e->FormMouseMove(e, 0, 100, 80);  // no drag: nothing changes
  EXPECT_EQ(TrackSlot(1, 0).Params[0], 0);
  // Through the window layer: press on the knob, move the mouse left.
  kit::MouseDown(knob, 6, 8);
  kit::MouseMove(knob, -400, 8);
  kit::MouseUp(knob, -400, 8);
  kit::ProcessEvents();
  EXPECT_EQ(TrackSlot(1, 0).Params[0], -960);
  Close(e);
}

TEST_F(SlotEditorTest, APresetNameThatWouldNotReadBackIsRefusedWithAMessage) {
  host.project.SetATrackEffect(0, 0, Slot(kGate, 1, {-960, 20, 40}));
  TFo_IE* e = OpenIE(0, 0);
  struct Case {
    const char* name;
    bool stored;  // else refused with a message and nothing written
  };
  // The key is "IE" + the name: a leading "[" or ";" or blank stays inside it.
  const Case cases[] = {
      {"a=b", false},     {"Hall ", false}, {"two\nlines", false}, {"tab\tin", false},
      {"[Live]", true},   {";x", true},     {" Room", true},        {"Plate", true},
  };
  // The stored names in order, checked against the preset combo at the end.
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    const std::string before = host.ini.ReadString("EFX", std::string("IE") + c.name, "<none>");
    e->Co_Preset->SetText(c.name);
    // Armed so a refusal's message box gets an answer; TakeMessageBoxes returns the boxes that
    // were shown.
    kit::AnswerNextMessageBox(vcl::IDOK);
    e->Bu_StoreClick(e);
    const auto boxes = kit::TakeMessageBoxes();
    if (c.stored) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      listed.push_back(c.name);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      // The message names the fault CheckIniName finds in the whole key, prefix included, since
      // that key is what goes to the file.
      EXPECT_EQ(boxes[0].text, IniNameFaultText(CheckIniName(std::string("IE") + c.name))) << c.name;
      EXPECT_EQ(boxes[0].caption, GetUIText(0x40180F00));
      EXPECT_EQ(host.ini.ReadString("EFX", std::string("IE") + c.name, "<none>"), before) << c.name;
    }
  }
  // Names such as "[Live]", ";x" and " Room" come back as typed, because the IE prefix keeps their
  // first character away from the start of the key.
  EXPECT_EQ(e->Co_Preset->Items()->ToVector(), listed) << "every stored name reads back as itself";
  // Nothing but these presets is in section EFX.
  EXPECT_EQ(host.ini.ReadSection("EFX").size(), listed.size());
  Close(e);
}

TEST_F(SlotEditorTest, PresetsAreStoredRecalledAndDeletedUnderTheirPrefix) {
  // A system preset in the same section: the insert editor neither lists it nor removes it on
  // delete.
  host.ini.WriteString("EFX", "SEHall", "00001000");
  host.project.SetATrackEffect(0, 0, Slot(kGate, 1, {-960, 20, 40}));
  TFo_IE* e = OpenIE(0, 0);
  EXPECT_EQ(e->Co_Preset->Items()->Count(), 0);  // a system preset is not listed
  // An empty name is refused with a message.
  kit::AnswerNextMessageBox(vcl::IDOK);
  // Storing with an empty name is refused, and the message box has the editor's caption.
  e->Bu_StoreClick(e);
  auto boxes = kit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x40180F31));
  EXPECT_EQ(boxes[0].caption, GetUIText(0x40180F00));
  e->Co_Preset->SetText("Tight");
  e->Bu_StoreClick(e);
  // The first two words: the gate's type 00000100, and -960 as FFFFFC40.
  EXPECT_EQ(host.ini.ReadString("EFX", "IETight", "").substr(0, 16), "00000100FFFFFC40");
  EXPECT_EQ(e->Co_Preset->Items()->ToVector(), (std::vector<std::string>{"Tight"}));
  // Once the combo names a stored preset, Store goes off and Delete on.
  EXPECT_FALSE(e->Bu_Store->Enabled());
  EXPECT_TRUE(e->Bu_Delete->Enabled());
  // Storing again asks; No keeps the file.
  Choose(e, kAmp);
  e->Co_Preset->SetText("Tight");
  // Storing again under an existing name asks first; No keeps the gate's words in the file
  // although the slot now holds the amp.
  kit::AnswerNextMessageBox(vcl::IDNO);
  e->Bu_StoreClick(e);
  boxes = kit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUITextArg(0x40180F32, "Tight"));
  EXPECT_EQ(host.ini.ReadString("EFX", "IETight", "").substr(0, 8), "00000100");
  // Recall brings the gate back into the slot, the switch stays.
  kit::Click(e->Ch_Enabled);
  kit::ChooseComboItem(e->Co_Preset, 0);
  TEffectSlot s = TrackSlot(0, 0);
  EXPECT_EQ(s.EffectType, kGate);
  EXPECT_EQ(s.Params[0], -960);
  EXPECT_EQ(s.Params[1], 20);
  EXPECT_EQ(s.On, 0);
  EXPECT_EQ(e->RowCount, 3);
  EXPECT_EQ(e->Co_Preset->Text(), "Tight");
  EXPECT_TRUE(e->Bu_Delete->Enabled());
  // Delete removes only the IE key and leaves SEHall in place.
  e->Bu_DeleteClick(e);
  EXPECT_EQ(host.ini.ReadString("EFX", "IETight", ""), "");
  EXPECT_EQ(host.ini.ReadString("EFX", "SEHall", ""), "00001000");
  EXPECT_EQ(e->Co_Preset->Items()->Count(), 0);
  EXPECT_TRUE(e->Bu_Store->Enabled());
  EXPECT_FALSE(e->Bu_Delete->Enabled());
  Close(e);
}

TEST_F(SlotEditorTest, CancelWritesTheSlotBackAndAPlugInSlotOpensAsNoEffect) {
  host.project.SetATrackEffect(0, 2, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(0, 2);
  Choose(e, kAmp);
  EXPECT_EQ(TrackSlot(0, 2).EffectType, kAmp);
  // Cancel writes back the slot as it was at opening, which undoes the amp.
  e->Bu_CancelClick(e);
  kit::ProcessEvents();
  EXPECT_EQ(TrackSlot(0, 2).EffectType, kGate);
  EXPECT_EQ(TrackSlot(0, 2).Params[0], -600);

  TEffectSlot plug = Slot(EFX_PLUGIN, 1);
  plug.Plug.Name = "Nothing|Not loaded";
  host.project.SetATrackEffect(0, 3, plug);
  // A plug-in slot opens showing no effect at index 0; Cancel then writes no effect into the slot,
  // not the plug-in.
  e = OpenIE(0, 3);
  EXPECT_EQ(e->Co_IE->ItemIndex(), 0);
  EXPECT_EQ(e->RowCount, 0);
  e->Bu_CancelClick(e);
  kit::ProcessEvents();
  EXPECT_EQ(TrackSlot(0, 3).EffectType, EFX_NONE);
}

// The plug-in a live editor was opened on is shown as "No effect" and stays in
// the slot until the user writes: the follow tick must not take it for a
// plug-in that has just arrived and close the window under the user (nor
// under a caller that still holds the editor, as the test above does).
TEST_F(SlotEditorTest, AnEditorOpenedOnAPlugInSlotStaysOpenUntilAnotherPlugInArrives) {
  TEffectSlot plug = Slot(EFX_PLUGIN, 1);
  plug.Plug.Name = "Nothing|Not loaded";
  TEffectSlot other = plug;
  other.Plug.Name = "Other|Not loaded either";
  // What happens between the two timer ticks: nothing, the user choosing a type, or another writer
  // putting a built-in or a different plug-in into the slot.
  enum class Then { kNothing, kUserChoosesAType, kElsewhereBuiltIn, kElsewhereOtherPlugIn };
  struct Case {
    bool system;
    Then then;
    bool closesOnAPlugIn;  // the slot then gets a plug-in (the one opened on)
  };
  const Case cases[] = {
      {false, Then::kNothing, false},
      {true, Then::kNothing, false},
      {false, Then::kUserChoosesAType, true},
      {true, Then::kUserChoosesAType, true},
      {false, Then::kElsewhereBuiltIn, true},
      {true, Then::kElsewhereBuiltIn, true},
      {false, Then::kElsewhereOtherPlugIn, true},
      {true, Then::kElsewhereOtherPlugIn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "system " << c.system << ", case " << static_cast<int>(c.then));
    // store and read both address the one slot under test: bus 2, slot 1 for the system editor, or
    // track 0, slot 3 for the insert editor.
    auto store = [&](const TEffectSlot& s) {
      if (c.system)
        host.project.SetBusEffect(2, 1, s);
      else
        host.project.SetATrackEffect(0, 3, s);
    };
    auto read = [&] { return c.system ? BusSlot(2, 1) : TrackSlot(0, 3); };
    // A type that the editor's own side lists: reverb for the system editor, gate for the insert
    // editor.
    const int32_t type = c.system ? kReverb : kGate;
    store(plug);
    TEffectSlotEditor* e = c.system ? static_cast<TEffectSlotEditor*>(OpenSE(2, 1)) : OpenIE(0, 3);
    ASSERT_NE(e, nullptr);
    // Taken now, because open() must still work after the editor has freed itself.
    const vcl::HWND handle = e->Handle();
    auto open = [handle] { return vcl::FindControl(handle) != nullptr; };
    // Ticks in the order a slow machine runs them: right after the opening.
    e->Ti_CheckPlayingTimer(e);
    kit::ProcessEvents();
    ASSERT_TRUE(open());
    EXPECT_EQ(e->Co_IE->ItemIndex(), 0);
    EXPECT_EQ(read().EffectType, EFX_PLUGIN);  // nothing written yet
    switch (c.then) {
      case Then::kNothing: break;
      case Then::kUserChoosesAType: Choose(e, type); break;
      case Then::kElsewhereBuiltIn: store(Slot(type, 1)); break;
      case Then::kElsewhereOtherPlugIn: store(other); break;
    }
    e->Ti_CheckPlayingTimer(e);
    kit::ProcessEvents();
    // A different plug-in closes the editor at the next tick; e is not touched after that, since
    // it has been freed.
    if (c.then == Then::kElsewhereOtherPlugIn) {
      EXPECT_FALSE(open());
      continue;
    }
    ASSERT_TRUE(open());
    if (c.then != Then::kNothing) {
      // Types() is the side's own list, so this one check covers both editors.
      EXPECT_EQ(e->Co_IE->ItemIndex(), e->Types().CodeToIndex(type) + 1);
      EXPECT_EQ(read().EffectType, type);
    }
    // The running timer as well.
    EXPECT_FALSE(kit::RunUntil([&] { return !open(); }, 100));
    // With nothing written in the slot, Cancel puts no effect there, as in the plug-in case of the
    // test above.
    if (!c.closesOnAPlugIn) {
      e->Bu_CancelClick(e);
      kit::ProcessEvents();
      EXPECT_FALSE(open());
      EXPECT_EQ(read().EffectType, EFX_NONE);
      continue;
    }
    // The slot has left the plug-in it was opened on, so writing that plug-in back now counts as
    // one arriving, and the running timer closes the window.
    store(plug);
    EXPECT_TRUE(kit::RunUntil([&] { return !open(); }));
  }
}

TEST_F(SlotEditorTest, TheLiveEditorFollowsItsSlotAndClosesWhenTheTrackGoes) {
  host.project.SetATrackEffect(4, 0, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(4, 0);
  const vcl::HWND handle = e->Handle();
  // The change is made in the project, not through the editor; RunUntil lets the editor's timer
  // pick it up.
  host.project.SetATrackEffect(4, 0, Slot(kGate, 0, {-300, 10, 30}));
  ASSERT_TRUE(kit::RunUntil([e] { return e->RowEdits[0]->Text() == "-30.0"; }));
  EXPECT_FALSE(e->Ch_Enabled->Checked());
  host.project.SetATrackEffect(4, 0, Slot(kAmp, 0, {-20}));
  // Amp has one row: the height shrinks to 57 + 24 + 14, and -20 shows as -2.0.
  ASSERT_TRUE(kit::RunUntil([e] { return e->RowCount == 1; }));
  EXPECT_EQ(e->RowEdits[0]->Text(), "-2.0");
  EXPECT_EQ(e->ClientHeight(), 57 + 24 + 14);
  // Removing the track from the live project closes its editor; e is not touched after this.
  host.project.Live().Tracks[4].reset();
  EXPECT_TRUE(kit::RunUntil([handle] { return vcl::FindControl(handle) == nullptr; }));
}

TEST_F(SlotEditorTest, TheLiveEditorClosesWhenItsSlotBecomesAPlugIn) {
  // A live system editor on bus -1, closed by its timer once a plug-in is written into its slot.
  TFo_SE* e = OpenSE(-1, 4);
  const vcl::HWND handle = e->Handle();
  TEffectSlot plug = Slot(EFX_PLUGIN, 1);
  plug.Plug.Name = "Nothing|Not loaded";
  host.project.SetBusEffect(-1, 4, plug);
  EXPECT_TRUE(kit::RunUntil([handle] { return vcl::FindControl(handle) == nullptr; }));
}

TEST_F(SlotEditorTest, SystemEditorCaptionsAndDrylevelFollowTheOutput) {
  TFo_SE* master = OpenSE(-8, 0);
  // Bus -8 is captioned Master1 and bus 2 Bus3, with slots counted from one.
  EXPECT_EQ(master->Caption(), GetUIText(0x40180F46) + " (Master1-1)");
  Choose(master, kReverb);
  TEffectSlot s = BusSlot(-8, 0);
  EXPECT_EQ(s.EffectType, kReverb);
  // Params[7] gets 100 on this master output but 0 on bus 2 below.
  EXPECT_EQ(s.Params[7], 100);
  EXPECT_EQ(master->RowCount, 8);
  EXPECT_EQ(master->RowLabels[7]->Caption(), GetUIText(0x40180F21));
  EXPECT_EQ(master->Co_IE->Items()->Count(), SysEffectTypeCount() + 1);
  Close(master);

  TFo_SE* bus = OpenSE(2, 1);
  EXPECT_EQ(bus->Caption(), GetUIText(0x40180F46) + " (Bus3-2)");
  Choose(bus, kReverb);
  EXPECT_EQ(BusSlot(2, 1).Params[7], 0);
  // Presets here are "SE" keys.
  bus->Co_Preset->SetText("Big");
  bus->Bu_StoreClick(bus);
  EXPECT_EQ(host.ini.ReadString("EFX", "SEBig", "").substr(0, 8), "00001000");
  Close(bus);
  // The live editor of a track that does not exist closes at its first tick:
  // the track is there first, as the windows that open it make sure.
  host.project.SetATrackEffect(0, 0, Slot(EFX_NONE, 0));
  TFo_IE* ie = OpenIE(0, 0);
  ASSERT_NE(ie, nullptr);
  // The new insert editor lists none of the SE presets stored just before.
  EXPECT_EQ(ie->Co_Preset->Items()->Count(), 0);
  Close(ie);
}

TEST_F(SlotEditorTest, PreviewOfTheInsertEditorLocatesFirstTheSystemEditorAfterStopping) {
  // The position at creation, 480, is where the preview locates to, not the later 960.
  host.songPosition = 480;
  auto* ie = vcl::CreateForm<TFo_IE>(nullptr, host);
  ie->TrackNo = 0;
  ie->Mode = 1;
  host.songPosition = 960;
  kit::WhenModal([this, ie](vcl::TForm*) {
    EXPECT_TRUE(ie->Bu_Preview->Visible());
    EXPECT_FALSE(ie->Ch_Enabled->Visible());
    // First press: locate, stand by, start playing, play. The second press only stops.
    ie->Bu_PreviewClick(ie);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Locate(480,0)", "APlayStandby1", "SetPlaying(1)", "APlay"}));
    host.calls.clear();
    ie->Bu_PreviewClick(ie);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetPlaying(0)"}));
    Choose(ie, kAmp);
    ie->Bu_OKClick(ie);
  });
  ie->ShowModal();
  EXPECT_EQ(ie->Mode, 2);
  EXPECT_EQ(ie->Effect.EffectType, kAmp);
  EXPECT_EQ(ie->Effect.On, 1);
  // OK wrote back what the preview slot held: enabled, no effect.
  EXPECT_EQ(TrackSlot(0, 0).EffectType, EFX_NONE);
  ie->Free();

  host.calls.clear();
  host.songPosition = 100;
  host.playing = false;
  auto* se = vcl::CreateForm<TFo_SE>(nullptr, host);
  // An insert editor in preview mode does not write its choice into its track slot: the slot still
  // holds no effect after OK.
  se->BusNo = host.project.GetDefaultAudioOut() - 8;
  se->Mode = 1;
  // The system editor does not locate before playing; after stopping it goes back to 100, the
  // position at its creation.
  host.songPosition = 700;
  kit::WhenModal([this, se](vcl::TForm*) {
    EXPECT_EQ(se->Caption(), GetUIText(0x40180F46));
    se->Bu_PreviewClick(se);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"APlayStandby1", "SetPlaying(1)", "APlay"}));
    host.calls.clear();
    se->Bu_PreviewClick(se);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetPlaying(0)", "Locate(100,0)"}));
    host.calls.clear();
    // While recording, the button only ends the recording with punch-out.
    host.recording = true;
    se->Bu_PreviewClick(se);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"EndRecording(1)"}));
    host.recording = false;
    host.calls.clear();
    // In play mode 0 the button calls SetPlaying(1) alone, with no standby and no APlay.
    host.playMode = 0;
    se->Bu_PreviewClick(se);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetPlaying(1)"}));
    se->Bu_CancelClick(se);
  });
  se->ShowModal();
  EXPECT_EQ(se->Mode, 1);
  se->Free();
}

TEST_F(SlotEditorTest, TheAssignmentModeWritesNowhere) {
  auto* ie = vcl::CreateForm<TFo_IE>(nullptr, host);
  // Track and slot -1 in mode 3: the choice comes back in Effect with the type's defaults, and no
  // track is created.
  ie->TrackNo = -1;
  ie->SlotNo = -1;
  ie->Mode = 3;
  kit::WhenModal([ie](vcl::TForm*) {
    EXPECT_EQ(ie->Caption(), GetUIText(0x40180F00));
    EXPECT_FALSE(ie->Ch_Enabled->Visible());
    EXPECT_FALSE(ie->Bu_Preview->Visible());
    Choose(ie, kGate);
    ie->Bu_OKClick(ie);
  });
  ie->ShowModal();
  EXPECT_EQ(ie->Mode, 2);
  EXPECT_EQ(ie->Effect.EffectType, kGate);
  EXPECT_EQ(ie->Effect.Params[0], -600);
  for (int t = 0; t < kAudioTrackCount; ++t) EXPECT_FALSE(host.project.ATrackExists(t));
  ie->Free();
}

TEST_F(SlotEditorTest, OpeningRefusesTracksBusesAndSlotsOutOfRange) {
  // Track -1 and 256, insert slot 5, bus -9 and 8, and system slot -1 each give nullptr.
  EXPECT_EQ(OpenInsertEffectEditor(nullptr, -1, 0, host), nullptr);
  EXPECT_EQ(OpenInsertEffectEditor(nullptr, 256, 0, host), nullptr);
  EXPECT_EQ(OpenInsertEffectEditor(nullptr, 0, 5, host), nullptr);
  EXPECT_EQ(OpenSystemEffectEditor(nullptr, -9, 0, host), nullptr);
  EXPECT_EQ(OpenSystemEffectEditor(nullptr, 8, 0, host), nullptr);
  EXPECT_EQ(OpenSystemEffectEditor(nullptr, 0, -1, host), nullptr);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(SlotEditorTest, EscapeWhileTypingWritesTheOldSlotBackAndNothingElse) {
  host.project.SetATrackEffect(3, 1, Slot(kGate, 1, {-600, 10, 30}));
  TFo_IE* e = OpenIE(3, 1);
  const vcl::HWND handle = e->Handle();
  // Return applies -30 as -300 at once; the 99 typed later is never applied.
  e->RowEdits[0]->SetText("-30");
  kit::PressKey(e->RowEdits[0], vcl::VK_RETURN);
  EXPECT_EQ(TrackSlot(3, 1).Params[0], -300);
  e->RowEdits[1]->SetFocus();
  kit::ProcessEvents();
  e->RowEdits[1]->SetText("99");
  // The window goes with the key press: no key release follows it.
  kit::KeyDown(e->RowEdits[1], vcl::VK_ESCAPE);
  // Escape closes the editor and writes back the slot as it was at opening, so the -300 applied
  // earlier is undone as well.
  EXPECT_TRUE(kit::RunUntil([handle] { return vcl::FindControl(handle) == nullptr; }));
  const TEffectSlot s = TrackSlot(3, 1);
  EXPECT_EQ(s.Params[0], -600);
  EXPECT_EQ(s.Params[1], 10);
}

}  // namespace
}  // namespace tw
