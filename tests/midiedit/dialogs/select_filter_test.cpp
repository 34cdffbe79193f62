// Select by filter: the apply step over a song with every kind of event (the
// modes, the inverted ranges, the tracks a window does not show) and the
// dialog driven through its controls (defaults, track stepping and swapping,
// typed note names, Escape).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "midiedit/dialogs/note_field.h"
#include "midiedit/dialogs/select_filter.h"
#include "platform/vcl/testkit/testkit.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using F = SelectFilter;

// Packs a MIDI message into one word: status in the low byte, then d1, d2 and d3 in bits 8, 16 and
// 24. For example, Msg(0x90, 60, 100) gives 0x00643C90.
uint32_t Msg(int status, int d1 = 0, int d2 = 0, int d3 = 0) {
  return static_cast<uint32_t>(status) | static_cast<uint32_t>(d1) << 8 | static_cast<uint32_t>(d2) << 16 |
         static_cast<uint32_t>(d3) << 24;
}

// The filter the dialog gives with its defaults: notes only, every range open.
SelectFilter Defaults() {
  SelectFilter f;
  f.KindFlags[F::kNote] = 1;
  // These two tables line up index by index with the criteria of SelectFilter, kCriteria entries
  // each; the dialog test below checks several of the same bounds against what the dialog itself
  // returns.
  const int lo[F::kCriteria] = {0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, -8192, 5, 0};
  const int hi[F::kCriteria] = {258, 1 << 30, 15, 99, 3839, 127, 30720, 127, 127, 127, 127, 127, 127, 127, 127, 8191, 127, 9};
  for (int c = 0; c < F::kCriteria; ++c) {
    f.FilterLo[static_cast<size_t>(c)] = lo[c];
    f.FilterHi[static_cast<size_t>(c)] = hi[c];
  }
  return f;
}

// Marks each listed track number with 1; the value-initialised array leaves every other track at
// 0, which counts as not shown.
ShownTracks Tracks(std::initializer_list<int> tracks) {
  ShownTracks shown{};
  for (int t : tracks) shown[static_cast<size_t>(t)] = 1;
  return shown;
}

class SelectFilterApply : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tracks 3 and 4 are created before any event is inserted on them; track 0 is used for tempo
    // without being created here.
    for (int t : {3, 4}) song.CreateTrack(t);
    // Track 3: notes 48, 60, 66, 72, 84, a controller, two bends; track 4: a
    // note; tempo track: 90 and 120 BPM.
    for (int key : {48, 60, 66, 72, 84}) Add(3, key * 10, 240, Msg(0x90, key, 100, 64));
    // Status 0xB1 is a control change on channel index 1, with controller 7 and value 100; the
    // "channel 2" case selects it with a channel range of 1..1.
    cc = Add(3, 50, 0, Msg(0xB1, 7, 100));
    bendLow = Add(3, 60, 0, Msg(0xE0, 0, 0));         // -8192
    bendCentre = Add(3, 70, 0, Msg(0xE0, 0, 64));     // 0
    // Bend value = d2*128 + d1 - 8192, so this is 64*128 + 1 - 8192 = 1, the smallest value above
    // centre.
    bendHigh = Add(3, 80, 0, Msg(0xE0, 1, 64));       // 1
    other = Add(4, 100, 240, Msg(0x90, 60, 100));
    // Both tempo events share kTempoMessage and carry the BPM in the gate argument, so only their
    // ticks (0 and 3840) tell their keys apart.
    slow = Add(0, 0, 90, kTempoMessage);
    fast = Add(0, 3840, 120, kTempoMessage);
  }
  // Adds an event; returns a key to find it again (its tick and message).
  std::pair<int, uint32_t> Add(int track, int tick, int gate, uint32_t message) {
    song.InsertEvent(track, tick, gate, 0, message, 0, false);
    return {tick, message};
  }
  // Linear scan that returns the first index whose tick and message match, or -1. Every key in
  // SetUp is unique: notes sit at key*10 ticks, and the note on track 4 differs from note 60 in
  // both tick and d3.
  int Find(std::pair<int, uint32_t> key) const {
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack* e = song.GetEvent(i);
      if (e->Tick == key.first && e->Message == key.second) return i;
    }
    return -1;
  }
  bool Selected(std::pair<int, uint32_t> key) const { return song.IsEventSelected(Find(key)) != 0; }
  void Select(std::pair<int, uint32_t> key) { song.SetEventSelected(Find(key), 1); }
  // Collects the key number (bits 8..15) of each selected note-on on track 3, in the song's event
  // order.
  std::vector<int> SelectedNoteKeys() const {
    std::vector<int> keys;
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack* e = song.GetEvent(i);
      if (e->Selected && (e->Message & 0xF0) == 0x90 && e->Track == 3) keys.push_back(static_cast<int>(e->Message >> 8 & 0xFF));
    }
    return keys;
  }
  // Rebuilds the key SetUp used for a note on track 3: tick key*10 with velocity 100 and d3 64.
  static std::pair<int, uint32_t> Note(int key) { return {key * 10, Msg(0x90, key, 100, 64)}; }

  Song song;
  std::pair<int, uint32_t> cc, bendLow, bendCentre, bendHigh, other, slow, fast;
};

TEST_F(SelectFilterApply, DefaultsSelectTheShownNotesAndDeselectEverythingElse) {
  Select(cc);
  Select(other);
  Select(slow);
  // The change count taken here shows that applying the filter marks the song as changed.
  const int before = song.GetSongChangeCount();
  ApplySelectFilter(song, Defaults(), Tracks({3}));
  EXPECT_EQ(SelectedNoteKeys(), (std::vector<int>{48, 60, 66, 72, 84}));
  EXPECT_FALSE(Selected(cc));
  EXPECT_FALSE(Selected(other));  // a track the window does not show
  EXPECT_FALSE(Selected(slow));
  EXPECT_GT(song.GetSongChangeCount(), before);
}

// SelectMode 2 is "And": an event stays selected only if it was selected already and also matches.
// NotFlags flips the 60..72 key range, so 48 and 84 match. 60 and 66 were selected but lie inside
// the range, and 72 matches no test.
TEST_F(SelectFilterApply, AndWithAnInvertedNoteRangeKeepsOnlySelectedNotesOutsideIt) {
  for (int key : {48, 60, 66, 84}) Select(Note(key));
  Select(other);
  SelectFilter f = Defaults();
  f.SelectMode = 2;
  f.FilterLo[F::kNoteNumber] = 60;
  f.FilterHi[F::kNoteNumber] = 72;
  f.NotFlags[F::kNoteNumber] = 1;
  ApplySelectFilter(song, f, Tracks({3}));
  // 72 lay outside the selection, so "And" never selects it.
  EXPECT_EQ(SelectedNoteKeys(), (std::vector<int>{48, 84}));
  // Unlike "Or", "And" also drops the selection on a track that is not shown.
  EXPECT_FALSE(Selected(other));
}

// SelectMode 1 is "Or": matches are added and the existing selection is kept. With only tempo
// enabled in 100..127, fast (120 BPM) qualifies and slow (90 BPM) does not.
TEST_F(SelectFilterApply, OrWithTempoAddsTheTempoEventsInRangeAndKeepsTheRest) {
  Select(Note(48));
  Select(other);
  SelectFilter f = Defaults();
  f.SelectMode = 1;
  f.KindFlags = {};
  f.KindFlags[F::kTempo] = 1;
  f.FilterLo[F::kTempoValue] = 100;
  f.FilterHi[F::kTempoValue] = 127;
  ApplySelectFilter(song, f, Tracks({0, 3}));
  EXPECT_TRUE(Selected(fast));
  EXPECT_FALSE(Selected(slow));
  EXPECT_TRUE(Selected(Note(48)));
  EXPECT_TRUE(Selected(other));  // not shown: kept in mode "Or"
  EXPECT_EQ(SelectedNoteKeys(), (std::vector<int>{48}));
}

// Each case starts from Defaults and changes it; selected lists the non-note events expected to
// match. Default mode 0 replaces the whole selection, so nothing carries over from one case to the
// next. Keeping all ranges but the changed ones open means the track 3 notes must end up
// deselected, since each case turns the note kind off.
TEST_F(SelectFilterApply, CriteriaOfOtherKindsAndTheirInversions) {
  struct Case {
    const char* what;
    std::function<void(SelectFilter&)> set;
    std::vector<std::pair<int, uint32_t>*> selected;
  };
  std::vector<Case> cases = {
      {"bends at or below the centre",
       [](SelectFilter& f) {
         f.KindFlags = {};
         f.KindFlags[F::kPitchBend] = 1;
         // A high bound of 0 lets -8192 and 0 through and stops bendHigh at 1.
         f.FilterHi[F::kBend] = 0;
       },
       {&bendLow, &bendCentre}},
      {"controller 7 on channel 2",
       [](SelectFilter& f) {
         f.KindFlags = {};
         f.KindFlags[F::kControl] = 1;
         // Bends are enabled too, but they are on channel index 0, so the 1..1 channel range keeps
         // them out.
         f.KindFlags[F::kPitchBend] = 1;
         f.FilterLo[F::kControlNumber] = f.FilterHi[F::kControlNumber] = 7;
         f.FilterLo[F::kChannel] = f.FilterHi[F::kChannel] = 1;
       },
       {&cc}},
      {"music tracks only: conductor range inverted",
       [](SelectFilter& f) {
         f.KindFlags = {};
         f.KindFlags[F::kTempo] = 1;
         f.KindFlags[F::kControl] = 1;
         f.FilterLo[F::kTrack] = 0;
         f.FilterHi[F::kTrack] = 2;
         // The inverted 0..2 track range leaves the tempo events on track 0 out, while the
         // controller on track 3 passes.
         f.NotFlags[F::kTrack] = 1;
       },
       {&cc}},
      {"positions from tick 55 on, inverted: the early ones",
       [](SelectFilter& f) {
         f.KindFlags = {};
         f.KindFlags[F::kControl] = 1;
         f.KindFlags[F::kPitchBend] = 1;
         f.KindFlags[F::kTempo] = 1;
         f.FilterLo[F::kPosition] = 55;
         // Only the low bound is set to 55, and the range is inverted, so only events before tick
         // 55 match: cc at 50 and slow at 0. The bends at 60..80 and fast at 3840 fall inside the
         // range and are excluded.
         f.NotFlags[F::kPosition] = 1;
       },
       {&cc, &slow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectFilter f = Defaults();
    c.set(f);
    ApplySelectFilter(song, f, Tracks({0, 3, 4}));
    for (auto* key : {&cc, &bendLow, &bendCentre, &bendHigh, &other, &slow, &fast}) {
      const bool expected = std::find(c.selected.begin(), c.selected.end(), key) != c.selected.end();
      EXPECT_EQ(Selected(*key), expected) << "event at tick " << key->first;
    }
    EXPECT_TRUE(SelectedNoteKeys().empty());
  }
}

// With no events, applying the filter must not bump the change count.
TEST(SelectFilterEmptySong, IsLeftAlone) {
  Song song;
  const int before = song.GetSongChangeCount();
  ApplySelectFilter(song, Defaults(), ShownTracks{});
  EXPECT_EQ(song.GetSongChangeCount(), before);
}

// The expected values follow one pattern. A letter sets the pitch class in the current octave. '#'
// and '+' add 1 and '-' subtracts 1. A digit d moves to octave C = 12*(d - centre + 5), keeping
// the pitch class, so 68 with '5' and centre 4 goes to 72+8 = 80. Results are clamped to 0..127,
// and any other key leaves the note unchanged.
TEST(NoteFieldKeys, LettersSignsAndOctaveDigits) {
  struct Case {
    int note;
    char key;
    int centre;
    int expected;
  } cases[] = {
      {60, 'G', 4, 67}, {67, '#', 4, 68}, {68, '5', 4, 80},   // G#5 with the default centre
      {60, 'g', 4, 67}, {61, 'c', 4, 60}, {60, '+', 4, 61},
      {0, '-', 4, 0},   {127, '+', 4, 127}, {127, 'B', 4, 127},  // held to 0..127
      {60, '4', 3, 72}, {67, '9', 4, 127}, {60, '0', 4, 12},
      {60, 'X', 4, 60}, {60, '\r', 4, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteFieldKey(c.note, c.key, c.centre), c.expected) << c.note << " " << c.key;
  }
}

// A new form is built on the fixture's song before each test and freed after it.
class SelectFilterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    dlg = vcl::CreateForm<TFo_SeFilter>(vcl::Application, song);
  }
  void TearDown() override { dlg->Free(); }
  // WhenModal registers the steps to run once the dialog is shown modally. They wait up to 2000
  // for the form to become active, then act on it, and finally close it with OK or with Escape in
  // the low track field. ShowModal blocks until that close.
  void Run(const std::function<void(TFo_SeFilter*)>& steps, bool ok = true) {
    tk::WhenModal([steps, ok](vcl::TForm* f) {
      auto* d = static_cast<TFo_SeFilter*>(f);
      tk::RunUntil([d] { return d->Active(); }, 2000);
      steps(d);
      if (ok) {
        tk::Click(d->Bu_OK);
      } else {
        tk::PressKey(d->Ed_TrackL, vcl::VK_ESCAPE);
      }
    });
    dlg->ShowModal();
  }
  // Selecting everything first makes the typed text replace the field's contents instead of being
  // inserted into them.
  static void Type(vcl::TEdit* edit, const std::string& text) {
    edit->SetFocus();
    edit->SelectAll();
    tk::TypeText(edit, text);
  }

  Song song;
  TFo_SeFilter* dlg = nullptr;
};

TEST_F(SelectFilterDialog, OpensWithNotesOnlyAndDefaultRanges) {
  Run([](TFo_SeFilter* d) {
    EXPECT_TRUE(d->Ra_All->Checked());
    EXPECT_EQ(d->PC_->ActivePage(), d->Pages[TFo_SeFilter::kNotePage]);
    EXPECT_EQ(d->Ed_TrackL->Text(), "Tem");
    EXPECT_EQ(d->Ed_TrackR->Text(), "256");
    EXPECT_EQ(d->NoteNO.editL->Text(), NoteName(0));
    EXPECT_EQ(d->Dur.editL->Text(), "1");  // a low of 0 shows the minimum
    EXPECT_EQ(d->Tempo.editL->Text(), "5");
    EXPECT_EQ(d->Tempo.editR->Text(), "127");
  });
  ASSERT_EQ(dlg->Cancelled, 0);
  const SelectFilter& f = dlg->Filter;
  // Of the ten kind flags, only the note kind is on.
  EXPECT_EQ(f.KindFlags, (std::array<uint8_t, 10>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f.NotFlags, (std::array<uint8_t, 18>{}));
  EXPECT_EQ(f.SelectMode, 0);
  EXPECT_EQ(f.FilterLo[F::kTrack], 0);
  EXPECT_EQ(f.FilterHi[F::kTrack], 258);
  EXPECT_EQ(f.FilterLo[F::kPosition], 0);
  // The top of the position range is the tick of measure 9999, beat 99, tick 3839 in this song.
  EXPECT_EQ(f.FilterHi[F::kPosition], song.MBTToTick(9999, 99, 3839));
  EXPECT_EQ(f.FilterLo[F::kChannel], 0);
  EXPECT_EQ(f.FilterHi[F::kChannel], 15);
  EXPECT_EQ(f.FilterLo[F::kDuration], 1);
  EXPECT_EQ(f.FilterHi[F::kDuration], 30720);
  EXPECT_EQ(f.FilterLo[F::kBend], -8192);
  EXPECT_EQ(f.FilterHi[F::kBend], 8191);
  EXPECT_EQ(f.FilterHi[F::kControlNumber], 127);
  EXPECT_EQ(f.FilterHi[F::kSpecialKind], 9);
}

TEST_F(SelectFilterDialog, AllOnTypedTracksSwappedAndTheModeAreTaken) {
  Run([](TFo_SeFilter* d) {
    tk::Click(d->Bu_AllON);
    Type(d->Ed_TrackL, "Key");
    Type(d->Ed_TrackR, "Tem");
    // The track range is entered reversed (low "Key", high "Tem"); on OK it is stored ascending as
    // 0..2 and inverted by this check box.
    tk::Click(d->NotBoxes[F::kTrack]);
    // "Only" maps to SelectMode 2, the "And" mode of the apply tests.
    tk::Click(d->Ra_Only);
    // The track field steps through the conductor names and stops at the ends.
    d->Sc_TrackR->Step(vcl::btPrev);
    EXPECT_EQ(d->Ed_TrackR->Text(), "Tem");
    d->Sc_TrackR->Step(vcl::btNext);
    EXPECT_EQ(d->Ed_TrackR->Text(), "Met");
    d->Sc_TrackR->Step(vcl::btPrev);
  });
  ASSERT_EQ(dlg->Cancelled, 0);
  EXPECT_EQ(dlg->Filter.KindFlags, (std::array<uint8_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(dlg->Filter.FilterLo[F::kTrack], 0);
  EXPECT_EQ(dlg->Filter.FilterHi[F::kTrack], 2);
  EXPECT_EQ(dlg->Filter.NotFlags[F::kTrack], 1);
  EXPECT_EQ(dlg->Filter.SelectMode, 2);
  EXPECT_EQ(dlg->Filter.FilterHi[F::kTempoValue], 127);  // "All on" keeps tempo at 5..127
}

TEST_F(SelectFilterDialog, TypedNoteNamesAndControllerListsInStep) {
  const int centre = GetCenterCOctave();
  // The octave typed into note fields depends on this global setting, so it is pinned to 4 here
  // and restored after the dialog closes.
  SetCenterCOctave(4);
  Run([](TFo_SeFilter* d) {
    d->NoteNO.editL->SetFocus();
    tk::TypeText(d->NoteNO.editL, "G");
    char sharp = '#';  // a key the layout may not have: handed to the field as typed
    d->Notes.KeyPress(0, sharp);
    // 'G', then '#', then '5' steps the note to 67, 68 and then 80, as in the NoteFieldKey cases.
    tk::TypeText(d->NoteNO.editL, "5");
    EXPECT_EQ(d->NoteNO.editL->Text(), NoteName(80));
    d->PC_->SetActivePage(d->Pages[TFo_SeFilter::kCtrlPage]);
    // Events are processed so the page switch takes effect before the combo box is driven.
    tk::ProcessEvents();
    tk::ChooseComboItem(d->Co_CNOL, 10);
    EXPECT_EQ(d->CNO.editL->Text(), "10");
    Type(d->CNO.editR, "7");
    // The combo box and the edit field follow each other in both directions: choosing item 10
    // fills the edit, and typing 7 moves the combo.
    EXPECT_EQ(d->Co_CNOR->ItemIndex(), 7);
  });
  SetCenterCOctave(centre);
  EXPECT_EQ(dlg->Filter.FilterLo[F::kNoteNumber], 80);
  EXPECT_EQ(dlg->Filter.FilterHi[F::kNoteNumber], 127);
  EXPECT_EQ(dlg->Filter.FilterLo[F::kControlNumber], 7);  // swapped
  EXPECT_EQ(dlg->Filter.FilterHi[F::kControlNumber], 10);
}

TEST_F(SelectFilterDialog, EscapeLeavesItCancelledAndRunSelectsNothing) {
  Run([](TFo_SeFilter* d) { tk::Click(d->Bu_AllON); }, false);
  // Escape closes the dialog with Cancelled set to 1, so the "All on" click before it counts for
  // nothing.
  EXPECT_EQ(dlg->Cancelled, 1);

  song.CreateTrack(3);
  // The note is inserted already selected, as the check after Cancel confirms.
  song.InsertEvent(3, 0, 10, 0, Msg(0x90, 60, 100), 1, false);
  tk::WhenModal([](vcl::TForm* f) {
    tk::RunUntil([f] { return f->Active(); }, 2000);
    tk::Click(static_cast<TFo_SeFilter*>(f)->Bu_Cancel);
  });
  // When the dialog is cancelled, RunSelectByFilter returns false and leaves the selection alone.
  EXPECT_FALSE(RunSelectByFilter(vcl::Application, Tracks({3}), song));
  EXPECT_EQ(song.IsEventSelected(0), 1);
  tk::WhenModal([](vcl::TForm* f) {
    tk::RunUntil([f] { return f->Active(); }, 2000);
    auto* d = static_cast<TFo_SeFilter*>(f);
    // With every kind off nothing matches, so the default mode clears the one selected note and
    // the call returns true.
    tk::Click(d->Bu_AllOff);
    tk::Click(d->Bu_OK);
  });
  EXPECT_TRUE(RunSelectByFilter(vcl::Application, Tracks({3}), song));
  EXPECT_EQ(song.IsEventSelected(0), 0);
}

}  // namespace
}  // namespace tw
