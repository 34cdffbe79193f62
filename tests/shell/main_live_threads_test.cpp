// The main window's MIDI input message under load: notes fed into a virtual
// input from its own thread and clock bytes posted from another reach the
// handler in order while the check timer runs and the song is edited on the
// user-interface thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "platform/mm/virtual_midi.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// The notes and clock counts are only touched by the handler while this thread processes events,
// so they need no lock.
TEST(MainLiveThreads, MidiInputAndClockMessagesWhileTheTimerRunsAndEditsGoOn) {
  vcl::testkit::EnsureApplication();
  vcl::testkit::TakeMessageBoxes();
  test::TempHome home;
  // The settings file is written before the harness is built, so the main window reads these
  // device entries when it starts.
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"),
                              "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\nInDevice0=0\r\nInDevice1=1\r\n"
                              "ClockInDev=1\r\n"));
  test::MainHarness h;
  h.StartOffScreen();
  test::RecordingMain* m = h.main();
  std::vector<uint32_t> notes;
  int clocks = 0;
  auto* roll = new vcl::TForm(vcl::Application);
  roll->SetMessageHandler(kMsgMidiIn, [&](vcl::TMessage& msg) {
    const auto v = static_cast<uint32_t>(msg.LParam);
    // A note-on status has 0x9 in its high nibble. For example, 0x643C90 & 0xF0 gives 0x90, so the
    // message is kept; a clock byte gives exactly 0xF8.
    if ((v & 0xF0) == 0x90) notes.push_back(v);
    if (v == 0xF8) ++clocks;
  });
  AppStatus->MidiForward = true;
  // The main window passes each MIDI input message on to this form's handle.
  AppStatus->MidiForwardWindow = reinterpret_cast<WindowHandle>(roll->Handle());
  for (int i = 0; i < 135; ++i) LiveSequencer().recorder.SetInputFilter(i, true);

  constexpr int kNotes = 300;
  constexpr int kClocks = 300;
  // Both threads spin until the edit loop is about to begin, so feeding and posting overlap with
  // the edits and the check timer.
  std::atomic<bool> go{false};
  std::thread input([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kNotes; ++i) {
      const uint8_t bytes[] = {0x90, static_cast<uint8_t>(i % 128), 100};
      while (!FeedVirtualMidiIn(0, bytes)) std::this_thread::yield();
    }
  });
  // The handle and window are read here before the thread starts, so the clock thread only uses
  // these copies.
  const auto clockHandle = reinterpret_cast<vcl::WPARAM>(GetClockInHandle());
  const vcl::HWND window = m->PostHandle();
  std::thread clock([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kClocks; ++i) ASSERT_TRUE(vcl::PostMessage(window, kMsgMidiIn, clockHandle, 0xF8));
  });

  Song& song = LiveSong();
  Transport& transport = LiveSequencer().transport;
  go.store(true);
  // The loop ends after 200 rounds, or earlier once every note and clock has been seen.
  for (int round = 0; round < 200 && (notes.size() < kNotes || clocks < kClocks); ++round) {
    song.SetEditTarget(round % 3);
    song.SetMidiEditFlag(MidiEditFlag::Selection, round % 3, round % 2 == 0);
    SaveUndo(song, 1);
    if (round % 4 == 0) UndoRedo(song, false);
    transport.Locate(round * 480, false);
    // Runs the check timer's work by hand between the edits.
    m->Tick();
    vcl::testkit::ProcessEvents();
  }
  input.join();
  clock.join();
  // After the joins every note has been fed and every clock posted, so up to 100 more passes empty
  // the queues.
  for (int i = 0; i < 100 && (notes.size() < kNotes || clocks < kClocks); ++i) vcl::testkit::ProcessEvents();

  ASSERT_EQ(notes.size(), static_cast<size_t>(kNotes));
  // The velocity 100 (0x64) is in byte 2, the key in byte 1 and the status in byte 0. For i = 130
  // the key is 2, which gives 0x640290.
  for (int i = 0; i < kNotes; ++i) EXPECT_EQ(notes[static_cast<size_t>(i)], 0x640090u | ((i % 128) << 8)) << i;
  EXPECT_EQ(clocks, kClocks);
  // The last note is i = 299, and 299 % 128 = 43.
  EXPECT_EQ(AppStatus->LastNoteIn, (kNotes - 1) % 128);
  // Resets the shared settings and song state so later tests start clean.
  AppStatus->MidiForward = false;
  AppStatus->MidiForwardWindow = 0;
  roll->Free();
  ResetUndoRing(song);
  song.SetEditTarget(0);
}

}  // namespace
}  // namespace tw
