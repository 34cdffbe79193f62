// The event list window: the rows it lists for its track set and kind
// filter, its title and count, scrolling and auto scroll, sounding rows, the
// texts and picture of its rows, and its life in the main window.

#include <string>
#include <vector>

#include "core/edit/common_helpers.h"
#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"
#include "core/texts/ui_text.h"
#include "midiedit/event_list/event_filter_dialog.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_window.h"
#include "tests/midiedit/event_list/event_list_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using test::EventListCase;

// Uses the shared fixture unchanged: tracks 3 and 4 on output 0.
class EventListRows : public EventListCase {};

TEST_F(EventListRows, ListTheEventsOfTheTrackSetInSongOrder) {
  Add(3, 0, 480, 0x403C90);
  Add(4, 10, 0, 0x5007B1);
  Add(3, 20, 0, 0x0005C0);
  Add(0, 0, 100, 0x351FF);
  // The message's status byte 0x80 is below 0x90.
  Add(4, 30, 0, 0x000080);  // below 0x90: never listed
  LiveSong().CommitSongChanges();
  TFo_Event* all = Open(-2);
  // Track -2 lists every track in the order the song holds: the tempo event sits between the
  // tick-0 note and the later events.
  EXPECT_EQ(ListedMessages(all), (std::vector<uint32_t>{0x403C90, 0x351FF, 0x5007B1, 0x0005C0}));
  EXPECT_EQ(all->Caption(), GetUIText(0x40150F00) + "259" + GetUIText(0x40150F01) + GetUIText(0x40150F02));
  // The Window menu item carries the same text as the title.
  EXPECT_EQ(all->WindowMenuItem->Caption(), all->Caption());

  TFo_Event* one = Open(3);
  EXPECT_EQ(ListedMessages(one), (std::vector<uint32_t>{0x403C90, 0x0005C0}));
  // Track 3 is named "1" in the title.
  EXPECT_EQ(one->Caption(), GetUIText(0x40150F00) + GetUITextArg(0x40150F05, "1"));
  // The count label shows the listed rows, here two.
  EXPECT_EQ(one->La_ENum->Caption(), "2 " + GetUIText(0x40150F06));

  TFo_Event* tempo = Open(0);
  EXPECT_EQ(tempo->Caption(), GetUIText(0x40150F00) + GetUIText(0x40150F02));
  EXPECT_EQ(ListedMessages(tempo), (std::vector<uint32_t>{0x351FF}));

  LiveSong().SelectTrack(4, true);
  // -1 lists the selected tracks; only track 4 is selected.
  TFo_Event* selected = Open(-1);
  EXPECT_EQ(ListedMessages(selected), (std::vector<uint32_t>{0x5007B1}));
  EXPECT_EQ(selected->ShownTrackCount, 1);
}

TEST_F(EventListRows, AnEmptyTrackSetListsNothing) {
  Add(3, 0, 480, 0x403C90);
  // No track is selected, so the set is empty.
  TFo_Event* w = Open(-1);
  EXPECT_EQ(w->EventCount, 0);
  EXPECT_EQ(w->La_ENum->Caption(), "0 " + GetUIText(0x40150F06));
  EXPECT_EQ(w->Caption().find("track(s)"), std::string::npos) << "no count in the title";
  // With no rows there is nothing to scroll, so the bar is off.
  EXPECT_FALSE(w->Sc_Event->Enabled());
}

TEST_F(EventListRows, TheDisplayFilterRemovesAKindAtOnce) {
  Add(3, 0, 480, 0x403C90);
  Add(3, 10, 0, 0x5007B0);
  Add(3, 20, 0, 0x5008B0);
  TFo_Event* w = Open(3);
  ASSERT_EQ(w->EventCount, 3);
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_EFilter*>(f);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Ch_Control->Checked());
    EXPECT_EQ(d->Ch_Control->Caption(), GetUIText(0x7F000012));
    // Unchecks controllers, so both controller events leave the list.
    tk::Click(d->Ch_Control);
    tk::Click(d->Bu_OK);
  });
  tk::Click(w->Bu_EFilter);
  // Index 2 of KindFilter is the controller kind, now off.
  EXPECT_EQ(w->KindFilter[2], 0);
  EXPECT_EQ(ListedMessages(w), (std::vector<uint32_t>{0x403C90}));
  EXPECT_EQ(w->La_ENum->Caption(), "1 " + GetUIText(0x40150F06));
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_EFilter*>(f);
    tk::Click(d->Ch_Note);
    // Escape throws away the toggled note box.
    tk::PressKey(d->Ch_Note, vcl::VK_ESCAPE);
  });
  tk::Click(w->Bu_EFilter);
  EXPECT_EQ(w->EventCount, 1) << "Escape changes nothing";
}

TEST_F(EventListRows, EditsOfTheSongShowAtTheNextTick) {
  Add(3, 0, 480, 0x403C90);
  TFo_Event* w = Open(3);
  ASSERT_EQ(w->EventCount, 1);
  Add(3, 100, 480, 0x403E90);
  Add(4, 100, 480, 0x403E91);
  // Each changed track is marked and then committed; the list picks up both at the next tick.
  LiveSong().MarkTrackDataChanged(3);
  LiveSong().MarkTrackDataChanged(4);
  LiveSong().CommitSongChanges();
  Tick(w);
  // Only track 3's new note is added, after the first note.
  EXPECT_EQ(ListedMessages(w), (std::vector<uint32_t>{0x403C90, 0x403E90}));
}

TEST_F(EventListRows, EventsAddedOrDeletedOnAnotherTrackLeaveTheListedEventsAsTheyAre) {
  struct Case {
    int tick;     // where the other track's event goes: before, between, after the listed ones
    bool remove;  // and then deleted again
  };
  // The other track's event goes before, between or after the two listed notes, and in the last
  // case it is deleted again.
  for (const Case& c : {Case{0, false}, Case{150, false}, Case{900, false}, Case{0, true}}) {
    LiveSong().DeleteEventsIf([](const EventPack&) { return true; });
    Add(3, 100, 480, 0x403C90);
    Add(3, 200, 480, 0x403E90);
    LiveSong().CommitSongChanges();
    TFo_Event* w = Open(3);
    ASSERT_EQ(w->EventCount, 2);
    Add(4, c.tick, 480, 0x404091);
    LiveSong().MarkTrackDataChanged(4);
    LiveSong().CommitSongChanges();
    Tick(w);
    if (c.remove) {
      LiveSong().DeleteEventsIf([](const EventPack& e) { return e.Track == 4; });
      LiveSong().MarkTrackDataChanged(4);
      LiveSong().CommitSongChanges();
      Tick(w);
    }
    // The listed rows stay the same two notes in every case.
    EXPECT_EQ(ListedMessages(w), (std::vector<uint32_t>{0x403C90, 0x403E90})) << c.tick << " " << c.remove;
    w->Close();
    tk::ProcessEvents();
  }
}

TEST_F(EventListRows, TheWheelScrollsARowPerFortyAndTheScrollBarKeepsAPageOfOne) {
  AddNotes(100);
  TFo_Event* w = Open(3);
  ASSERT_EQ(w->EventCount, 100);
  // One row per 40 of wheel delta: -40 scrolls one row down.
  w->FormMouseWheel(-40);
  EXPECT_EQ(w->ScrollPos(), 1);
  w->FormMouseWheel(-120);
  EXPECT_EQ(w->ScrollPos(), 4);
  // 39 is less than one row's worth and moves nothing.
  w->FormMouseWheel(39);
  EXPECT_EQ(w->ScrollPos(), 4);
  w->FormMouseWheel(120);
  EXPECT_EQ(w->ScrollPos(), 1);
  // The raw wheel message carries its delta in the high word of WPARAM.
  w->Perform(vcl::WM_MOUSEWHEEL, static_cast<vcl::WPARAM>(static_cast<uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(w->ScrollPos(), 4);
  // A positive 80 scrolls two rows back up, from 4 to 2.
  w->Perform(WheelRollMsg, static_cast<uint16_t>(80), 0);
  EXPECT_EQ(w->ScrollPos(), 2);
  // 1200 would be 30 rows up; the scroll stops at the top.
  w->FormMouseWheel(1200);
  EXPECT_EQ(w->ScrollPos(), 0);

  // A window sized to zero rows still keeps two row slots and a page of one.
  TFo_Event* tiny = Open(3, 0);
  EXPECT_EQ(tiny->Sc_Event->LargeChange(), 1);
  EXPECT_EQ(tiny->RowSlots, 2);
}

TEST_F(EventListRows, AutoScrollFollowsThePlayRowByPagesOrFromTheTop) {
  AddNotes(100);
  TFo_Event* w = Open(3, 12);
  const int page = w->Sc_Event->LargeChange();
  ASSERT_EQ(page, 12);
  struct Case {
    int scrollType;
    int playRow;
    int from;
    int position;
  };
  // Type 1 pages from the current position. From 0, row 30 lands on page 24; from 40, row 30 lands
  // on 28 (40 - 12). Row 99 is held at 88, the last full page of 100. Type 0 puts the play row at
  // the top, again held at 88.
  const Case cases[] = {
      {1, 5, 0, 0},   {1, 12, 0, 12}, {1, 30, 0, 24}, {1, 95, 0, 84}, {1, 99, 0, 88}, {1, 3, 40, 0}, {1, 30, 40, 28},
      {0, 5, 0, 5},   {0, 60, 0, 60}, {0, 95, 0, 88}, {0, 0, 50, 0},
  };
  for (const Case& c : cases) {
    SetScrollType(c.scrollType);
    w->Sc_Event->SetPosition(c.from);
    w->PlayRow = c.playRow;
    // CheckScroll acts on PlayRow as set here.
    w->CheckScroll();
    EXPECT_EQ(w->ScrollPos(), c.position) << c.scrollType << " " << c.playRow << " " << c.from;
  }
  SetScrollType(1);
  // The play row follows the player's next event.
  LiveSong().SetPlayEventIndex(w->RowIndex(30));
  // The tick maps the play event index back to its row.
  Tick(w);
  EXPECT_EQ(w->PlayRow, 30);
  LiveSong().SetPlayEventIndex(w->RowIndex(7));
  Tick(w);
  EXPECT_EQ(w->PlayRow, 7);
}

TEST_F(EventListRows, AScrolledPictureEqualsOneDrawnWhole) {
  AddNotes(100);
  TFo_Event* w = Open(3, 10);
  const auto picture = [w] {
    std::vector<uint32_t> pixels;
    // Row by row over the window's bitmap.
    for (int y = 0; y < w->Bitmap->Height(); ++y) {
      const uint32_t* row = w->Bitmap->ScanLine(y);
      // Only the 24 colour bits are compared.
      for (int x = 0; x < w->Bitmap->Width(); ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return pixels;
  };
  for (int delta : {-40, -120, 80, -1200, 400}) {
    w->FormMouseWheel(delta);
    const std::vector<uint32_t> scrolled = picture();
    // After each wheel step, the whole list is drawn again to compare with the scrolled picture.
    w->PaintMode = 1;
    w->PB_EventPaint();
    EXPECT_TRUE(scrolled == picture()) << "after a wheel step of " << delta << " to " << w->ScrollPos();
  }
}

TEST_F(EventListRows, RowsSoundWhileTheSongPlays) {
  // A note 100000 ticks long, still sounding anywhere near the start.
  Add(3, 0, 100000, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Sounding has one flag per listed row.
  EXPECT_EQ(w->Sounding[0], 0);
  Transport& transport = LiveSequencer().transport;
  transport.SetPlaying(true);
  ASSERT_TRUE(transport.GetPlaying());
  Tick(w);
  EXPECT_EQ(w->Sounding[0], 1);
  w->Ch_AutoScroll->SetChecked(true);
  int pos = 0;
  // A line step of the scroll bar while playing turns auto scroll off.
  w->Sc_Event->OnScroll(w->Sc_Event, vcl::scLineDown, pos);
  EXPECT_FALSE(w->Ch_AutoScroll->Checked()) << "scrolling by hand while playing";
  transport.SetPlaying(false);
  Tick(w);
  // Stopping clears the row's sounding flag.
  EXPECT_EQ(w->Sounding[0], 0);
}

TEST(EventListSounding, ANoteForItsLengthOtherEventsForAQuarterSecond) {
  struct Case {
    uint32_t msg;
    int gate;
    int position;
    bool sounds;
  };
  // A note at tick 1000 with gate 2000 sounds from 1000 to 2999. Gate 10 still sounds up to 1479,
  // a 480-tick window. A controller with gate 5000 sounds for the same 480 ticks.
  const Case cases[] = {
      {0x403C90, 2000, 1000, true}, {0x403C90, 2000, 2999, true}, {0x403C90, 2000, 3000, false},
      {0x403C90, 10, 1479, true},   {0x403C90, 10, 1480, false},  {0x5007B0, 5000, 1479, true},
      {0x5007B0, 5000, 1480, false}, {0x403C90, 2000, 999, false},
  };
  for (const Case& c : cases) {
    EventPack e{};
    e.Tick = 1000;
    e.Gate = c.gate;
    e.Message = c.msg;
    EXPECT_EQ(EventSoundingAt(e, c.position, 120), c.sounds) << std::hex << c.msg << std::dec << " " << c.position;
  }
}

class EventListTexts : public EventListCase {
 protected:
  // Builds an event on track 3; colour chooses whether row colours are used.
  EventRowText Texts(uint32_t msg, int gate = 0, bool colour = false) {
    EventPack e{};
    e.Track = 3;
    e.Gate = gate;
    e.Message = msg;
    return EventRowTexts(LiveSong(), e, colour);
  }
};

TEST_F(EventListTexts, KindsValuesAndBars) {
  // Note C 4, velocity 64, length 480. Its bar reaches 480/3840 of a measure, and the top byte
  // 0x50 shows as "80".
  EventRowText t = Texts(0x50403C90, 480);
  EXPECT_EQ(t.kind, GetUIText(0x7F000010));
  EXPECT_EQ(t.cells[0].text, "C 4");
  EXPECT_EQ(t.cells[1].text, "64");
  EXPECT_EQ(t.cells[2].text, "480");
  EXPECT_DOUBLE_EQ(t.cells[2].to, 480.0 / 3840.0);
  EXPECT_EQ(t.cells[3].text, "80");
  EXPECT_EQ(t.colour, vcl::clBlack);

  t = Texts(0x5A0BB2, 0, true);
  EXPECT_EQ(t.cells[0].text, ControllerName(11));
  // A controller's name cell draws no bar.
  EXPECT_FALSE(t.cells[0].bar);
  EXPECT_EQ(t.cells[3].text, "90");
  EXPECT_EQ(t.colour, TrackColor(5));
  EXPECT_EQ(Texts(0x2040A0, 0, true).cells[0].text, NoteName(0x40));
  EXPECT_EQ(Texts(0x2040A0, 0, true).colour, TrackColor(4));
  EXPECT_EQ(Texts(0x13C0).cells[0].text, "19");
  EXPECT_EQ(Texts(0x40D0, 0, true).colour, TrackColor(8));

  struct Bend {
    uint32_t msg;
    std::string text;
    double to;
  };
  // Bend bars start at the middle, 0.5. -8192 reaches 0, 0 stays at 0.5, and 8191 reaches
  // 16383/16384.
  for (const Bend& b : {Bend{0x4000E0, "0", 0.5}, Bend{0x0000E0, "-8192", 0.0}, Bend{0x7F7FE0, "8191", 16383 / 16384.0}}) {
    t = Texts(b.msg);
    EXPECT_EQ(t.cells[0].text, b.text);
    EXPECT_DOUBLE_EQ(t.cells[0].from, 0.5);
    EXPECT_DOUBLE_EQ(t.cells[0].to, b.to);
  }
  // The tempo bar may pass either end of its cell.
  EXPECT_LE(Texts(0x351FF, 30).cells[0].to, 0.0);
  EXPECT_GE(Texts(0x351FF, 480).cells[0].to, 1.0);
  EXPECT_EQ(Texts(0x351FF, 120).kind, GetUIText(0x7F000018));
  // A meter keeps its numerator in Gate's high byte and its denominator in the low byte.
  EXPECT_EQ(Texts(0x458FF, 7 << 8 | 16).cells[0].text, "7/16");
  // The key keeps its signature in the high byte, counted from 7 as C, with 1 in the low byte for
  // minor; 15 is out of range and shows "?".
  EXPECT_EQ(Texts(0x259FF, 7 << 8).cells[0].text, "C");
  EXPECT_EQ(Texts(0x259FF, 7 << 8 | 1).cells[0].text, "A minor");
  EXPECT_EQ(Texts(0x259FF, 15 << 8).cells[0].text, "?");
  EXPECT_EQ(Texts(0x259FF, 0).cells[0].text, "C Flat");
  EXPECT_EQ(Texts(0x259FF, 14 << 8 | 1).cells[0].text, "A Sharp minor");
  EXPECT_EQ(Texts(0x259FF, 0, true).colour, vcl::clGray);
}

TEST_F(EventListTexts, SpecialEventsShowTheirBankEntry) {
  Song& song = LiveSong();
  song.SetSysExEntry(3, 0, "N", std::string("\xF0\x41\xF7\x01\xF7\x02", 6));
  song.SetSysExEntry(4, 6, "Verse", "A");
  // A special event's Gate picks the bank entry; entry 3 holds the name "N".
  EventRowText t = Texts(0xF0, 3);
  EXPECT_EQ(t.kind, GetUIText(0x7F00001B));
  EXPECT_EQ(t.cells[0].text, "N(F0 41 V1 V2 F7)0 0");
  // The message's second and third bytes fill the entry's two values, "1 2".
  EXPECT_EQ(Texts(0x0201F0, 3).cells[0].text, "N(F0 41 V1 V2 F7)1 2");
  t = Texts(0xF0, 4);
  EXPECT_EQ(t.kind, GetUIText(0x7F000021));
  EXPECT_EQ(t.cells[0].text, "Verse(A)");
  // Entry 5 was never set, so the kind is in parentheses and the name is dashes.
  t = Texts(0xF0, 5);
  EXPECT_EQ(t.kind, "(" + GetUIText(0x7F000016) + ")");
  EXPECT_EQ(t.cells[0].text, "----()");
}

TEST_F(EventListTexts, PositionsCutToTheirDigits) {
  Song& song = LiveSong();
  // Measure, beat and tick are padded to 4, 2 and 3 digits.
  EXPECT_EQ(EventPositionText(song, song.MBTToTick(12, 3, 45)), "0012:03:045");
  song.SetMeter(2, 2);
  // In 2/2, tick 1500 still falls in beat 1.
  EXPECT_EQ(EventPositionText(song, 1500), "0001:01:500");
  // The meter is put back for the other tests.
  song.SetMeter(4, 4);
}

TEST_F(EventListTexts, ThePictureMarksSelectedRowsAndTheCursorRow) {
  Add(3, 0, 480, 0x403C90, 1);
  Add(3, 10, 480, 0x403E90, 0);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  vcl::TBitmap& b = *w->Bitmap;
  const auto rgb = [&b](int x, int y) { return b.ScanLine(y)[x] & 0xFFFFFFu; };
  // Row 1 is the selected note, and its mark is drawn black near the row's left.
  EXPECT_EQ(rgb(9, kEventRowHeight + 9), 0u) << "the selected row's mark";
  EXPECT_NE(rgb(9, 2 * kEventRowHeight + 9), 0u);
  // The cursor, on row 0, leaves its row the window colour at x 300.
  EXPECT_EQ(rgb(300, kEventRowHeight + 15), vcl::ColorToRGB(vcl::clWindow) & 0xFFFFFFu) << "the cursor row";
  EXPECT_NE(rgb(300, 2 * kEventRowHeight + 15), vcl::ColorToRGB(vcl::clWindow) & 0xFFFFFFu);
}

class EventListLife : public EventListCase {};

TEST_F(EventListLife, TheWindowMenuItemGoesWithTheWindow) {
  ASSERT_NE(WindowMenu, nullptr);
  const int before = WindowMenu->Count();
  TFo_Event* w = Open(3);
  EXPECT_EQ(WindowMenu->Count(), before + 1);
  // A second list becomes the one Fo_Event points at.
  EXPECT_EQ(TFo_Event::NewEventList(), Fo_Event);
  TFo_Event* second = Fo_Event;
  EXPECT_EQ(WindowMenu->Count(), before + 2);
  second->Close();
  Tick(second);  // a tick due while closing draws nothing
  tk::ProcessEvents();
  EXPECT_EQ(WindowMenu->Count(), before + 1);
  // Closing the newest list clears Fo_Event and removes its menu item.
  EXPECT_EQ(Fo_Event, nullptr);
  w->Close();
  tk::ProcessEvents();
  EXPECT_EQ(WindowMenu->Count(), before);
}

TEST_F(EventListLife, TheMainWindowOpensListsOfTheConductorTracks) {
  harness.main()->La_KeyClick(nullptr);
  ASSERT_NE(Fo_Event, nullptr);
  EXPECT_EQ(Fo_Event->CurrentTrack, 2);
  EXPECT_EQ(Fo_Event->Caption(), GetUIText(0x40150F00) + GetUIText(0x40150F04));
}

TEST_F(EventListLife, TheWindowMenuOpensListsOfTheSelectedOrAllTracks) {
  Add(3, 0, 480, 0x403C90);
  Add(4, 0, 480, 0x403C91);
  LiveSong().CommitSongChanges();
  LiveSong().SelectTrack(4, true);
  // The lists as MDI children of the main window, as in the program.
  struct MainForm {
    // The guard sets the main form for this test and clears it when the test ends.
    explicit MainForm(vcl::TForm* f) { vcl::Application->SetMainForm(f); }
    ~MainForm() { vcl::Application->SetMainForm(nullptr); }
  } mainForm(harness.main());
  harness.main()->Tick();  // the Window menu's items follow the track selection
  ASSERT_TRUE(harness.main()->MWN_EventList->Enabled());
  tk::ChooseMenuItem(harness.main()->MWN_EventList);
  ASSERT_NE(Fo_Event, nullptr);
  Tick(Fo_Event);
  EXPECT_EQ(ListedMessages(Fo_Event), std::vector<uint32_t>{0x403C91});
  // The same window now lists all track slots.
  tk::ChooseMenuItem(harness.main()->MWA_EventList);
  Tick(Fo_Event);
  EXPECT_EQ(Fo_Event->ShownTrackCount, kTrackSlots);
  EXPECT_EQ(Fo_Event->EventCount, 2);
  // The main window's Edit menu reaches the active list through its Tag.
  tk::ProcessEvents();
  ASSERT_EQ(harness.main()->MDIChildCount(), 2);
  ASSERT_EQ(harness.main()->ActiveMDIChild(), Fo_Event);
  {
    tk::ChooseMenuItem(harness.main()->ME_SelAll);
    // The command is only written into Tag; it runs at the list's next tick.
    EXPECT_EQ(Fo_Event->Tag(), cmdSelectAll);
    Tick(Fo_Event);
    EXPECT_EQ(SelectedRows(Fo_Event), (std::vector<int>{0, 1}));
  }
}

TEST_F(EventListLife, SelectionCommandsWrittenIntoTagRunAtTheNextTick) {
  Add(3, 0, 480, 0x403C90);
  Add(3, 10, 480, 0x403E90, 1);
  Add(4, 20, 480, 0x403E91, 1);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  w->SetTag(cmdToggleSelection);
  // The tick runs the command and resets Tag to 0.
  Tick(w);
  EXPECT_EQ(w->Tag(), 0);
  // Toggle flips only listed rows: row 0 becomes selected and row 1 is cleared.
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{0}));
  EXPECT_EQ(LiveSong().IsEventSelected(2), 1) << "not listed: kept";
  w->SetTag(cmdSelectAll);
  Tick(w);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{0, 1}));
  // Select all also clears the selection of events the window does not list.
  EXPECT_EQ(LiveSong().IsEventSelected(2), 0) << "not listed: cleared";
  w->SetTag(cmdClearSelection);
  Tick(w);
  EXPECT_TRUE(SelectedRows(w).empty());
}

}  // namespace
}  // namespace tw
