#pragma once
// Piano rolls on the running main window: the program's song with a few
// tracks, a roll opened through the window registry as the main window opens
// it, and the points of the roll's picture where a tick and a key lie.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "midiedit/midiedit_windows.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_case.h"

namespace tw::test {

class PianoRollCase : public MainWindowCase {
 protected:
  void SetUp() override {
    StartMain(Start::Shown);
    RegisterMidiEditWindows(h->windows);
    Song& s = LiveSong();
    s.SetEndMeasure(20);
    for (int t = 0; t < kTrackSlots; ++t) s.SelectTrack(t, false);
    for (int t : {3, 4}) {
      s.CreateTrack(t);
      s.SetTrackChannel(t, t - 2);  // channels 1 and 2
    }
  }
  void TearDown() override { h.reset(); }

  Song& song() { return LiveSong(); }
  Sequencer& seq() { return LiveSequencer(); }

  // Adds a note (note-off velocity = velocity) and commits.
  int Note(int track, int tick, int key, int gate, int velocity = 100) {
    const uint32_t v = static_cast<uint32_t>(velocity);
    const uint32_t msg = 0x90u + static_cast<uint32_t>(song().GetTrackChannelOrZero(track)) +
                         (static_cast<uint32_t>(key) << 8) + (v << 16) + (v << 24);
    const int index = song().InsertEvent(track, tick, gate, gate, msg, 0, false);
    Commit(track);
    return index;
  }
  int Event(int track, int tick, uint32_t msg, int gate = 0) {
    const int index = song().InsertEvent(track, tick, gate, gate, msg, 0, false);
    Commit(track);
    return index;
  }
  void Commit(int track) {
    song().MarkTrackChanged(track);
    song().MarkTrackDataChanged(track);
    song().PublishTrackChanges();
    song().CommitSongChanges();
  }

  // A roll as the main window opens one: set names the tracks (-1 the
  // selected ones, -2 all, n slot n).
  TFo_PRoll* Open(int set) {
    AppStatus->EditorTrackSet = set;
    WindowRequest r;
    r.owner = m;
    auto* roll = dynamic_cast<TFo_PRoll*>(h->windows.Open(WindowKind::PianoRoll, r));
    vcl::testkit::ProcessEvents();
    if (roll != nullptr) roll->Ti_CheckTimer(roll);
    return roll;
  }

  // One tick a pixel, so that every tick has its own x.
  TFo_PRoll* OpenFine(int set) {
    TFo_PRoll* roll = Open(set);
    roll->SetClientSize(4000, 400);
    vcl::testkit::ProcessEvents();
    roll->ZoomIndex = 7;
    roll->FormResize(roll);
    EXPECT_GE(roll->ViewEnd, 3000) << roll->ClientWidth();
    return roll;
  }
  void Press(TFo_PRoll* r, int x, int y, vcl::TShiftState shift = 0) { r->FormMouseDown(r, vcl::mbLeft, shift, x, y); }
  void Move(TFo_PRoll* r, int x, int y, vcl::TShiftState shift = 0) { r->FormMouseMove(r, shift, x, y); }
  void Release(TFo_PRoll* r, int x, int y, vcl::TShiftState shift = 0) {
    r->FormMouseUp(r, vcl::mbLeft, shift, x, y);
  }
  void Click(TFo_PRoll* r, int x, int y, vcl::TShiftState shift = 0) {
    Press(r, x, y, shift);
    Release(r, x, y, shift);
  }
  // Window coordinates of a tick and of the middle of a key's row.
  static int X(TFo_PRoll* r, int tick) { return r->TickX(tick); }
  static int Y(TFo_PRoll* r, int key) {
    const int row = 127 - key - r->Sc_Key->Position();
    return r->ToolbarHeight() + kRollRulerHeight + row * r->RowHeight() + r->RowHeight() / 2;
  }
  // Makes the key visible at the top of the rows.
  static void ShowKey(TFo_PRoll* r, int key) { r->Sc_Key->SetPosition(std::max(0, 127 - key - 4)); }

  std::vector<const EventPack*> Notes() {
    std::vector<const EventPack*> out;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack* e = song().GetEvent(i);
      if ((e->Message & 0xF0) == 0x90) out.push_back(e);
    }
    return out;
  }
  // The slots that hold a track.
  std::vector<int> Tracks() {
    std::vector<int> out;
    for (int t = 0; t < kTrackSlots; ++t) {
      if (song().TrackExists(t)) out.push_back(t);
    }
    return out;
  }
  // How many notes each slot holds, for the slots that hold any.
  std::map<int, int> NotesPerTrack() {
    std::map<int, int> out;
    for (const EventPack* e : Notes()) ++out[e->Track];
    return out;
  }
  int SelectedCount() {
    int n = 0;
    for (int i = 0; i < song().GetEventCount(); ++i) n += song().GetEvent(i)->Selected ? 1 : 0;
    return n;
  }
};

}  // namespace tw::test
