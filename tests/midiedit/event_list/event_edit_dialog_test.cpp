// The event edit dialog on the running program: what it shows for an event
// of the song or a new one, what it hands back after OK, and what it sounds
// on the track's MIDI output (the first virtual output).

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "shell/main/do_choices.h"
#include "shell/main/window_registry.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/virtual_midi_sent.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

constexpr int kMusic = 5;  // track 3 of the song, on channel 3

class EventEditDialog : public ::testing::Test {
 protected:
  // The music track sits on port 0, the port whose sent short messages these tests inspect. Taking
  // them once here empties that list before each test.
  void SetUp() override {
    tk::EnsureApplication();
    harness.Show();
    Song& song = LiveSong();
    song.CreateTrack(kMusic);
    song.SetTrackPort(kMusic, 0);
    song.SetTrackChannel(kMusic, 2);
    test::TakeShortMessages(0);
  }
  // The dialog from the last Run is freed only here or by the next Run, so its results can still
  // be read after Run returns. The center-C octave goes back to 4 because one test changes it.
  void TearDown() override {
    if (dialog != nullptr) dialog->Free();
    SetCenterCOctave(4);
  }
  // The dialog for event index (or a new event on track at tick), the steps
  // run while it is up; true when it closed with OK.
  bool Run(int index, int focus, int track, int tick, const std::function<void(TFo_EEdit*)>& steps) {
    if (dialog != nullptr) dialog->Free();
    dialog = vcl::CreateForm<TFo_EEdit>(vcl::Application);
    dialog->EventIndex = index;
    dialog->FocusField = focus;
    dialog->NewTrack = track;
    dialog->NewTick = tick;
    // Whatever the steps did, pressing Escape on a still-visible dialog ends the modal loop.
    // Cancelled is then set, and Run returns false.
    tk::WhenModal([this, steps](vcl::TForm*) {
      steps(dialog);
      if (dialog->Visible()) tk::PressKey(dialog->Ed_Meas, vcl::VK_ESCAPE);
    });
    dialog->ShowModal();
    return !dialog->Cancelled;
  }
  static void Ok(TFo_EEdit* d) { tk::Click(d->Bu_OK); }
  // The gate is passed for both length fields. For meter, key, tempo and special events it carries
  // the value instead: a meter code, a key code, a tempo or a bank entry number.
  int Add(int track, int tick, int gate, uint32_t msg) {
    return LiveSong().InsertEvent(track, tick, gate, gate, msg, 0, false);
  }

  // Linear search for the first event with exactly this message. The indexes in
  // AnEventOfTheSongShowsItsValues are looked up only after all four inserts, since an insert at
  // an earlier tick can shift an earlier index.
  static int IndexOf(uint32_t msg) {
    for (int i = 0; i < LiveSong().GetEventCount(); ++i) {
      if (LiveSong().GetEvent(i)->Message == msg) return i;
    }
    return -1;
  }

  test::TempHome home;
  test::MainHarness harness;
  TFo_EEdit* dialog = nullptr;
};

TEST_F(EventEditDialog, ANewTempoEventOpensOnTheTempoPageWithTheKindListDisabled) {
  // A new event on track 0 has only the tempo kind, so the kind list is disabled with no item.
  // Focus on the kind therefore moves to the tempo value.
  ASSERT_TRUE(Run(-1, eefKind, 0, 1920, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepTempo);
    EXPECT_EQ(d->Ed_Tempo->Text(), "120");
    EXPECT_FALSE(d->Co_EventType->Enabled());
    EXPECT_EQ(d->Co_EventType->ItemIndex(), -1);
    EXPECT_EQ(d->Ed_Track->Text(), "Tem");
    EXPECT_EQ(d->Ed_Ch->Text(), "--");
    EXPECT_EQ(d->ActiveControl(), d->Ed_Tempo) << "the kind field moves on to the value";
    EXPECT_EQ(d->Caption(), "Event Edit");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultTrack, 0);
  EXPECT_EQ(dialog->ResultTick, 1920);
  EXPECT_EQ(dialog->ResultMessage, 0x351FFu);
  EXPECT_EQ(dialog->ResultValue, 120);
  EXPECT_EQ(dialog->ResultValue2, 0);
  EXPECT_EQ(dialog->ResultSelected, 1);
  EXPECT_TRUE(test::TakeShortMessages(0).empty());
}

TEST_F(EventEditDialog, ANewMusicEventIsANoteOnTheTracksChannelWithTheKindFocused) {
  // The focus is asked for the value, yet a new music event focuses the kind list. 0x40403C92
  // reads, from the low byte, as status 0x92 (channel index 2, shown "3"), note 0x3C = 60 = "C 4",
  // on-velocity 0x40 = 64 and off-velocity 0x40 = 64.
  ASSERT_TRUE(Run(-1, eefValue, kMusic, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepNote);
    EXPECT_EQ(d->Co_EventType->ItemIndex(), 0);
    EXPECT_EQ(d->ActiveControl(), d->Co_EventType);
    EXPECT_EQ(d->Ed_NoteNO->Text(), "C 4");
    EXPECT_EQ(d->Ed_NoteOnVel->Text(), "64");
    EXPECT_EQ(d->Ed_Duration->Text(), "960");
    EXPECT_EQ(d->Ed_NoteOffVel->Text(), "64");
    EXPECT_EQ(d->Ed_Ch->Text(), "3");
    EXPECT_EQ(d->Ed_Track->Text(), "3");
    EXPECT_EQ(d->Ed_Meas->Text() + ":" + d->Ed_Beat->Text() + ":" + d->Ed_Tick->Text(), "1:1:0");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultTrack, kMusic);
  EXPECT_EQ(dialog->ResultMessage, 0x40403C92u);
  EXPECT_EQ(dialog->ResultValue, 960);
  EXPECT_EQ(dialog->ResultValue2, 960);
  EXPECT_TRUE(test::TakeShortMessages(0).empty()) << "a note is not sounded by OK";
}

// A note keeps its end within the ticks an int holds when it is moved: a very
// long one moved to the last measure is shortened to end there, an ordinary
// one keeps its length.
TEST_F(EventEditDialog, ANoteMovedLaterEndsWithinTheTicksAnIntHolds) {
  // Each gate starts from an empty song, so Add's index is the only event and the default meter
  // holds. At 3840 ticks a measure, measure 9999 starts at tick 9998 × 3840 = 38,392,320.
  // INT32_MAX minus that is 2,109,091,327, which shortens the long note, while 960 is kept.
  for (int gate : {INT32_MAX - 480, 960}) {
    SCOPED_TRACE(gate);
    LiveSong().DeleteEventsIf([](const EventPack&) { return true; });
    const int index = Add(3, 480, gate, 0x403C90);
    ASSERT_TRUE(Run(index, eefPosition, 3, 0, [](TFo_EEdit* d) {
      d->Ed_Meas->SetText("9999");
      Ok(d);
    }));
    const int tick = LiveSong().MBTToTick(9999, 1, 0);
    EXPECT_EQ(dialog->ResultTick, tick);
    EXPECT_EQ(dialog->ResultValue, std::min(gate, INT32_MAX - tick));
    // Both length results must agree after the shortening.
    EXPECT_EQ(dialog->ResultValue2, dialog->ResultValue);
  }
}

TEST_F(EventEditDialog, MeterValuesGoBothWays) {
  ASSERT_TRUE(Run(-1, eefValue, 1, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepMeter);
    EXPECT_EQ(d->Co_MetB->Text(), "4");
    // Combo item 3 gives the denominator 8, so 6/8 comes back as 6 << 8 | 8 = 0x608.
    d->Ed_MetT->SetText("6");
    tk::ChooseComboItem(d->Co_MetB, 3);
    EXPECT_EQ(d->PageIndex(), eepMeter) << "choosing a denominator stays on the page";
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultMessage, 0x458FFu);
  EXPECT_EQ(dialog->ResultValue, 0x608);
  EXPECT_EQ(dialog->ResultTrack, 1);

  // A stored meter of 7/16 must be shown back split into numerator and denominator, with the track
  // labelled "Met".
  const int index = Add(1, 3840, 7 << 8 | 16, 0x458FF);
  ASSERT_TRUE(Run(index, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Ed_MetT->Text(), "7");
    EXPECT_EQ(d->Co_MetB->Text(), "16");
    EXPECT_EQ(d->Ed_Track->Text(), "Met");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultValue, 7 << 8 | 16);
  EXPECT_EQ(dialog->ResultTick, 3840);
}

TEST_F(EventEditDialog, KeysGoBothWaysThroughTheMajorAndMinorLists) {
  ASSERT_TRUE(Run(-1, eefValue, 2, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepKey);
    EXPECT_TRUE(d->Co_Key->Visible());
    EXPECT_FALSE(d->Co_Keym->Visible());
    EXPECT_EQ(d->Co_Key->Text(), "(C)");
    tk::Click(d->Ra_Keym);
    EXPECT_TRUE(d->Co_Keym->Visible());
    EXPECT_FALSE(d->Co_Key->Visible());
    // The minor and major lists share indexes, so choosing minor item 4 also moves the major list.
    // The result keeps the index in the high byte and 1 for minor in the low byte.
    tk::ChooseComboItem(d->Co_Keym, 4);
    EXPECT_EQ(d->Co_Key->ItemIndex(), 4) << "the lists keep in step";
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultMessage, 0x259FFu);
  EXPECT_EQ(dialog->ResultValue, (4 << 8) + 1);

  const int index = Add(2, 0, (4 << 8) + 1, 0x259FF);
  ASSERT_TRUE(Run(index, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_TRUE(d->Ra_Keym->Checked());
    EXPECT_TRUE(d->Co_Keym->Visible());
    EXPECT_EQ(d->Co_Keym->Text(), "3 Flats(Cm)");
    EXPECT_EQ(d->ActiveControl(), d->Co_Keym);
    // Switching the same entry to major keeps the index and clears the minor flag.
    tk::Click(d->Ra_Key);
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultValue, 4 << 8) << "major now";
}

TEST_F(EventEditDialog, ChannelValuesAreBuiltOnTheChosenChannelAndSoundedOnce) {
  struct Case {
    int kind;
    std::function<void(TFo_EEdit*)> set;
    uint32_t message;
  };
  // Every message is on channel 5, whose index 4 is the status low nibble. Pitch bend stores value
  // + 8192 as a 7-bit low and a 7-bit high byte. For -1, that is 8191 = 0x3F × 128 + 0x7F, giving
  // 7F then 3F; -8192 gives 0.
  const std::vector<Case> cases = {
      {eepPitchBend, [](TFo_EEdit* d) { d->Ed_PBend->SetText("-1"); }, 0x3F7FE4},
      {eepPitchBend, [](TFo_EEdit* d) { d->Ed_PBend->SetText("-8192"); }, 0x0000E4},
      {eepControl, [](TFo_EEdit* d) { d->Ed_CNO->SetText("7"); d->Ed_Control->SetText("100"); }, 0x6407B4},
      {eepProgram, [](TFo_EEdit* d) { d->Ed_Program->SetText("19"); }, 0x0013C4},
      {eepChannelPressure, [](TFo_EEdit* d) { d->Ed_ATT->SetText("99"); }, 0x0063D4},
      {eepPolyPressure, [](TFo_EEdit* d) { d->Ed_PATT->SetText("33"); }, 0x213CA4},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(-1, eefKind, kMusic, 0, [&c](TFo_EEdit* d) {
      tk::ChooseComboItem(d->Co_EventType, c.kind);
      EXPECT_EQ(d->PageIndex(), c.kind);
      d->Ed_Ch->SetText("5");
      c.set(d);
      Ok(d);
    }));
    EXPECT_EQ(dialog->ResultMessage, c.message) << c.kind;
    // OK sends each channel message exactly once on the track's port.
    EXPECT_EQ(test::TakeShortMessages(0), std::vector<uint32_t>{c.message}) << c.kind;
  }
}

TEST_F(EventEditDialog, AnEventOfTheSongShowsItsValues) {
  // Note 0x56 = 86 is D 6 when 60 is C 4. Tick 3840 + 1920 + 45 is measure 2, beat 3, tick 45.
  Add(kMusic, 3840 + 960 * 2 + 45, 480, 0x50405692);  // D 6, velocity 64, off 80
  Add(kMusic, 0, 0, 0x203EA2);
  Add(kMusic, 0, 0, 0x3F7FE2);
  Add(kMusic, 0, 0, 0x5A0BB2);
  const int note = IndexOf(0x50405692);
  const int poly = IndexOf(0x203EA2);
  const int bend = IndexOf(0x3F7FE2);
  const int cc = IndexOf(0x5A0BB2);
  // The event's own index decides what is shown, so the track and tick arguments are ignored here.
  ASSERT_TRUE(Run(note, eefPosition, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Ed_NoteNO->Text(), "D 6");
    EXPECT_EQ(d->Ed_NoteOnVel->Text(), "64");
    EXPECT_EQ(d->Ed_Duration->Text(), "480");
    EXPECT_EQ(d->Ed_NoteOffVel->Text(), "80");
    EXPECT_EQ(d->Ed_Meas->Text() + ":" + d->Ed_Beat->Text() + ":" + d->Ed_Tick->Text(), "2:3:45");
    EXPECT_EQ(d->ActiveControl(), d->Ed_Meas);
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultMessage, 0x50405692u);
  EXPECT_EQ(dialog->ResultTick, 3840 + 960 * 2 + 45);
  // The later runs press no OK, so the Escape in Run cancels them and they answer false.
  EXPECT_FALSE(Run(poly, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepPolyPressure);
    // Poly pressure 0x203EA2 names its own note 0x3E = 62, "D 4", with pressure 0x20 = 32.
    EXPECT_EQ(d->Ed_PATTNoteNO->Text(), "D 4") << "its own note's name";
    EXPECT_EQ(d->Ed_PATT->Text(), "32");
  }));
  EXPECT_FALSE(Run(bend, eefValue, 3, 0, [](TFo_EEdit* d) { EXPECT_EQ(d->Ed_PBend->Text(), "-1"); }));
  EXPECT_FALSE(Run(cc, eefChannel, 3, 0, [](TFo_EEdit* d) {
    // Controller 0x0B = 11 with value 0x5A = 90. The control combo's item index matches the
    // controller number.
    EXPECT_EQ(d->Ed_CNO->Text(), "11");
    EXPECT_EQ(d->Co_Control->ItemIndex(), 11);
    EXPECT_EQ(d->Ed_Control->Text(), "90");
    EXPECT_EQ(d->ActiveControl(), d->Ed_Ch);
  }));
  EXPECT_TRUE(dialog->Cancelled) << "Escape";
}

TEST_F(EventEditDialog, ALongNoteKeepsItsLength) {
  const int note = Add(kMusic, 0, 50000, 0x40403C92);
  // Reopening an existing 50000-tick note keeps its length even though the duration scroll of a
  // new note stops at 32767.
  ASSERT_TRUE(Run(note, eefValue, 3, 0, Ok));
  EXPECT_EQ(dialog->ResultValue, 50000);
  ASSERT_TRUE(Run(-1, eefValue, kMusic, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Sc_Duration->Max(), 32767) << "a new note has the usual range again";
    // 40000 is clamped to the 32767 maximum.
    d->Ed_Duration->SetText("40000");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultValue, 32767);
}

TEST_F(EventEditDialog, ChangingTheMeasureStartsAtItsFirstBeat) {
  // Tick 3840 + 960 + 10 opens at measure 2, beat 2, tick 10. A new measure resets the beat and
  // tick, and a new beat resets the tick. Measure 3 beat 4 gives 2 × 3840 + 3 × 960 = 10560.
  ASSERT_TRUE(Run(-1, eefKind, kMusic, 3840 + 960 + 10, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Ed_Beat->Text(), "2");
    EXPECT_EQ(d->Ed_Tick->Text(), "10");
    d->Ed_Meas->SetText("3");
    EXPECT_EQ(d->Ed_Beat->Text(), "1");
    EXPECT_EQ(d->Ed_Tick->Text(), "0");
    d->Ed_Tick->SetText("5");
    d->Ed_Beat->SetText("4");
    EXPECT_EQ(d->Ed_Tick->Text(), "0");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultTick, 2 * 3840 + 3 * 960);
}

TEST_F(EventEditDialog, ConductorEventsKeepTheirTrackAndMusicEventsMayMove) {
  const int tempo = Add(0, 0, 90, 0x351FF);
  // A tempo event's track field is read-only and stepping it changes nothing. Focus on the channel
  // moves to the position because a tempo event has no channel.
  ASSERT_TRUE(Run(tempo, eefChannel, 3, 0, [](TFo_EEdit* d) {
    EXPECT_TRUE(d->Ed_Track->ReadOnly());
    EXPECT_EQ(d->ActiveControl(), d->Ed_Meas) << "the channel field moves on to the position";
    d->Sc_Track->Step(vcl::btNext);
    EXPECT_EQ(d->Ed_Track->Text(), "Tem");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultTrack, 0);
  EXPECT_EQ(dialog->ResultValue, 90);

  ASSERT_TRUE(Run(-1, eefKind, kMusic, 0, [](TFo_EEdit* d) {
    // A music event steps to the next track, so track index 5, shown as 3, becomes index 6, shown
    // as 4.
    d->Sc_Track->Step(vcl::btNext);
    EXPECT_EQ(d->Ed_Track->Text(), "4");
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultTrack, kMusic + 1);
}

TEST_F(EventEditDialog, NoteNamesTakeKeysAndPlayedNotesAndSoundBriefly) {
  // With octave 3 as center, note 62 is named "D 3". Typed letters pick the note name, and '#'
  // raises it to 63.
  SetCenterCOctave(3);
  ASSERT_TRUE(Run(-1, eefValue, kMusic, 0, [](TFo_EEdit* d) {
    d->Ed_NoteNO->SetFocus();
    tk::TypeText(d->Ed_NoteNO, "D");
    EXPECT_EQ(d->Ed_NoteNO->Text(), "D 3");
    tk::TypeText(d->Ed_NoteNO, "#");
    EXPECT_EQ(d->Sc_NoteNO->Position(), 63);
    tk::TypeText(d->Ed_NoteNO, "-3");
    EXPECT_EQ(d->Sc_NoteNO->Position(), 62) << "the digit keeps the name's octave at 3";
    EXPECT_EQ(d->Ed_NoteNO->Text(), "D 3");
    tk::TypeText(d->Ed_NoteNO, "x");
    EXPECT_EQ(d->Sc_NoteNO->Position(), 62) << "other keys do nothing";
    // Every step sounded the note and ended the one before.
    const std::vector<uint32_t> sent = test::TakeShortMessages(0);
    ASSERT_GE(sent.size(), 2u);
    // Each change sends note-on 0x92 for the note with velocity 0x40, so the first and last sent
    // are both note 62 = 0x3E.
    EXPECT_EQ(sent.front(), 0x403E92u);
    EXPECT_EQ(sent.back(), 0x403E92u);
    // This waits up to 1000 for the messages sent after a delay and drains them, so the
    // played-note checks start with an empty list.
    tk::RunUntil([] { return !test::TakeShortMessages(0).empty(); }, 1000);

    // A played note: another one only shows, the same one sounds.
    AppStatus->LastNoteIn = 70;
    tk::RunUntil([] { return AppStatus->LastNoteIn == -1; }, 1000);
    EXPECT_EQ(d->Sc_NoteNO->Position(), 70);
    EXPECT_TRUE(test::TakeShortMessages(0).empty());
    AppStatus->LastNoteIn = 70;
    tk::RunUntil([] { return AppStatus->LastNoteIn == -1; }, 1000);
    EXPECT_EQ(test::TakeShortMessages(0), std::vector<uint32_t>{0x404692u});
    Ok(d);
  }));
  EXPECT_EQ(dialog->ResultMessage & 0xFF00, 70u << 8);
  // Closing sends note-off 0x82 for the last sounded note 70.
  EXPECT_EQ(test::TakeShortMessages(0), std::vector<uint32_t>{0x404682u}) << "closing ends the note";
}

TEST_F(EventEditDialog, SpecialEventsShowTheirBankEntry) {
  Song& song = LiveSong();
  // Entry 12 holds raw bytes in which F7 01 and F7 02 are shown as V1 and V2. The event's message
  // bytes 1 and 2, 0x03 and 0x04, fill the two value fields.
  song.SetSysExEntry(12, 0, "GS Reset", std::string("\xF0\x41\xF7\x01\xF7\x02", 6));
  song.SetSysExEntry(13, 6, "Verse", "A");
  const int sysex = Add(kMusic, 0, 12, 0x0403F0);
  const int marker = Add(kMusic, 0, 13, 0xF0);
  ASSERT_TRUE(Run(sysex, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->PageIndex(), eepSpecial);
    EXPECT_EQ(d->Co_EventType->ItemIndex(), eepSpecial);
    EXPECT_EQ(d->Ed_SpName->Text(), "GS Reset");
    EXPECT_EQ(d->Ed_SpData->Text(), "F0 41 V1 V2 F7");
    EXPECT_EQ(d->Ed_Sp1->Text(), "3");
    EXPECT_EQ(d->Ed_Sp2->Text(), "4");
    EXPECT_EQ(d->ActiveControl(), d->Ed_Sp1);
    d->Ed_Sp2->SetText("9");
    Ok(d);
  }));
  // Only message byte 2 changes, to 9, and the gate still names entry 12.
  EXPECT_EQ(dialog->ResultMessage, 0x0903F0u);
  EXPECT_EQ(dialog->ResultValue, 12);
  EXPECT_TRUE(test::TakeShortMessages(0).empty());
  EXPECT_FALSE(Run(marker, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Ed_SpName->Text(), "Verse");
    EXPECT_EQ(d->Ed_SpData->Text(), "A");
    // The registry has no special-events window in this test, so the button leaves the fields as
    // they are.
    tk::Click(d->Bu_SpEdit);  // the special editor is not registered: nothing opens
    EXPECT_EQ(d->Ed_SpName->Text(), "Verse");
  }));
}

// The special-event editor as the registry would make it: it answers the
// chosen bank entry.
class FakeSpecialEvents : public vcl::TForm, public SpecialEventChoice {
 public:
  explicit FakeSpecialEvents(vcl::TComponent* owner) : vcl::TForm(owner) {}
  // The registry hands the selection over through this reference, both the entry to open on and
  // the entry chosen.
  int32_t& SelectedIndex() override { return selected; }
  int32_t selected = -1;
};

TEST_F(EventEditDialog, TheSpecialEventEditorChoosesTheBankEntry) {
  Song& song = LiveSong();
  song.SetSysExEntry(12, 1, "One", "a");
  song.SetSysExEntry(13, 5, "Two", "b");
  int32_t preset = -1;
  // The factory records the entry the dialog set before showing the editor, then answers entry 13
  // with OK. The dialog must then reload entry 13's name and data.
  harness.windows.Register(WindowKind::SpecialEventsDialog, [&preset](const WindowRequest& r) -> vcl::TForm* {
    auto* f = new FakeSpecialEvents(r.owner);
    tk::WhenModal([f, &preset](vcl::TForm*) {
      preset = f->selected;
      f->selected = 13;
      f->SetModalResult(vcl::mrOk);
    });
    return f;
  });
  const int index = Add(kMusic, 0, 12, 0xF0);
  ASSERT_TRUE(Run(index, eefValue, 3, 0, [](TFo_EEdit* d) {
    EXPECT_EQ(d->Ed_SpName->Text(), "One");
    tk::Click(d->Bu_SpEdit);
    EXPECT_EQ(d->Ed_SpName->Text(), "Two");
    EXPECT_EQ(d->Ed_SpData->Text(), "b");
    Ok(d);
  }));
  EXPECT_EQ(preset, 12) << "the editor opens on the event's entry";
  EXPECT_EQ(dialog->ResultValue, 13);
}

TEST_F(EventEditDialog, AnIndexThatNamesNoEventComposesANewOne) {
  // An index five past the last event names no event, so the dialog composes a new note on the
  // given track and tick.
  ASSERT_TRUE(Run(LiveSong().GetEventCount() + 5, eefValue, kMusic, 960, Ok));
  EXPECT_EQ(dialog->ResultTrack, kMusic);
  EXPECT_EQ(dialog->ResultTick, 960);
  EXPECT_EQ(dialog->ResultMessage & 0xF0, 0x90u);
}

TEST_F(EventEditDialog, ThePositionIsKeptFromOneOpeningToTheNext) {
  EventEditResult result;
  tk::WhenModal([](vcl::TForm* f) { tk::PressKey(f, vcl::VK_ESCAPE); });
  // Even a cancelled run stores the window position in EEditLeft and EEditTop.
  EXPECT_FALSE(RunEventEditDialog(vcl::Application, -1, eefKind, kMusic, 0, result));
  const int left = EEditLeft;
  const int top = EEditTop;
  EXPECT_GE(left, 0);
  ASSERT_TRUE(Run(-1, eefKind, kMusic, 0, [left, top](TFo_EEdit* d) {
    EXPECT_EQ(d->Left(), left);
    EXPECT_EQ(d->Top(), top);
    // The window is moved before OK, and closing saves the new position for the next opening.
    d->SetBounds(left + 10, top + 20, d->Width(), d->Height());
    Ok(d);
  }));
  EXPECT_EQ(EEditLeft, left + 10);
  EXPECT_EQ(EEditTop, top + 20);
}

TEST(EventEditText, SysExBytes) {
  // An F7 03 pair is shown as Ch, and the text always ends with one F7, even for no bytes at all.
  EXPECT_EQ(FormatSysExBytes(std::string("\xF0\x41\x10\xF7\x03\x7F", 6)), "F0 41 10 Ch 7F F7");
  EXPECT_EQ(FormatSysExBytes(std::string("\xF0\xF7\x09\x01\xF7", 5)), "F0 01 F7");
  EXPECT_EQ(FormatSysExBytes(""), "F7");
}

}  // namespace
}  // namespace tw
