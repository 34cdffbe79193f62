#pragma once
// The running main window with the bulk edit dialogs registered, a music
// track with notes on the live song, and a way to run a dialog modally with
// steps while it is up.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "midiedit/midiedit_windows.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class EditDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    RegisterEditDialogs(harness.windows);
    harness.Show();
    song().CreateTrack(3);
    song().SetTrackChannel(3, 0);
    song().SelectTrack(3, true);
    song().SetEditTarget(0);
    song().SetMidiEditFlag(MidiEditFlag::Selection, 0, true);
    harness.main()->Tick();  // the Do menu follows the selection
  }
  static Song& song() { return LiveSong(); }

  static uint32_t Note(int key, int velocity = 100, int offVelocity = 64, int channel = 0) {
    return static_cast<uint32_t>(0x90 | channel) | static_cast<uint32_t>(key) << 8 |
           static_cast<uint32_t>(velocity) << 16 | static_cast<uint32_t>(offVelocity) << 24;
  }
  static void AddNote(int track, int tick, int key, int gate = 120, int velocity = 100) {
    song().InsertEvent(track, tick, gate, gate, Note(key, velocity), 0, false);
  }
  // The ticks of the events of a track, in song order.
  static std::vector<int> Ticks(int track) {
    std::vector<int> ticks;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack* e = song().GetEvent(i);
      if (e->Track == track) ticks.push_back(e->Tick);
    }
    return ticks;
  }
  // The events of a track, in song order.
  static std::vector<EventPack> Events(int track) {
    std::vector<EventPack> events;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack* e = song().GetEvent(i);
      if (e->Track == track) events.push_back(*e);
    }
    return events;
  }

  // Runs steps once the next modal dialog is up and active.
  template <class Dialog>
  static void WhenUp(std::function<void(Dialog*)> steps) {
    vcl::testkit::WhenModal([steps](vcl::TForm* f) {
      vcl::testkit::RunUntil([f] { return f->Active(); }, 2000);
      auto* d = dynamic_cast<Dialog*>(f);
      ASSERT_NE(d, nullptr);
      steps(d);
    });
  }
  // Opens kind through the registry with target (the scope) and runs steps
  // while it is up; the steps close it.
  template <class Dialog>
  vcl::TModalResult Open(WindowKind kind, int target, std::function<void(Dialog*)> steps) {
    WhenUp<Dialog>(std::move(steps));
    WindowRequest request;
    request.owner = harness.main();
    request.target = target;
    return harness.windows.ShowModal(kind, request);
  }
  static void Type(vcl::TEdit* edit, const std::string& text) {
    edit->SetFocus();
    edit->SelectAll();
    vcl::testkit::TypeText(edit, text);
  }

  TempHome home;
  MainHarness harness;
};

}  // namespace tw::test
