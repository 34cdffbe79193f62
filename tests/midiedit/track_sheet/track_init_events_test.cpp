// Track-initialisation events: the dialog's outputs and the events written
// for one track, also through the main window's command.

#include "midiedit/track_sheet/track_init_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ports/midi_scenes.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "midiedit/midiedit_windows.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Each test gets a temporary home, a shown main window, and track 3 on port 0, channel 2, with the
// scene bytes listed in SetUp.
class TrackInitEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    RegisterMidiEditWindows(harness.windows);
    harness.Show();
    song().CreateTrack(3);
    song().SetTrackPort(3, 0);
    song().SetTrackChannel(3, 2);
    // Bank 0/0, program 5; volume 100, pan 64, reverb 40, chorus 0.
    Scene(3, {{0, 0}, {4, 0}, {8, 5}, {12, 100}, {16, 64}, {2, 40}, {3, 0}});
  }
  static Song& song() { return LiveSong(); }
  // Writes each (offset, value) pair into track t's scene bytes; as SetUp's comment shows, offsets
  // 0 and 4 are the bank bytes, 8 the program and 12, 16, 2 and 3 the mixer values.
  static void Scene(int t, std::vector<std::pair<int, int>> bytes) {
    for (auto [offset, value] : bytes) SetTrackSceneByte(song(), t, offset, static_cast<uint8_t>(value));
  }
  // Messages (and values) of the events of track t, in list order.
  static std::vector<uint32_t> Messages(int t, std::vector<int>* values = nullptr) {
    // Walks the whole event list, so messages come in song list order, not insertion order. The
    // Gate field is collected as the value; for the name events it is the SysEx bank entry index.
    std::vector<uint32_t> m;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack* e = song().GetEvent(i);
      if (e->Track != t) continue;
      m.push_back(e->Message);
      if (values != nullptr) values->push_back(e->Gate);
    }
    return m;
  }
  // Instrument on plus mixer switches 0, 1, 3 and 4. Switch 2, the one the dialog's Ch_Exp box
  // sets, stays off, so the four mixer values of SetUp are written.
  static InsertSetupOptions Defaults() {
    InsertSetupOptions o;
    o.instrument = true;
    for (int s : {0, 1, 3, 4}) o.mixer[static_cast<size_t>(s)] = true;
    return o;
  }

  test::TempHome home;
  test::MainHarness harness;
};

TEST_F(TrackInitEvents, TheDefaultBoxesWriteBankProgramAndTheMixerValuesInTheirOrder) {
  // The count returned is the number of events written: two bank bytes, one program and four mixer
  // values make 7.
  EXPECT_EQ(InsertTrackInitEvents(song(), 3, 1920, Defaults()), 7);
  EXPECT_EQ(Messages(3), (std::vector<uint32_t>{0x0000B2, 0x0020B2, 0x0005C2, 0x6407B2, 0x400AB2, 0x285BB2,
                                                0x005DB2}));
  // Every written event sits at the tick passed in and is left selected.
  for (int i = 0; i < song().GetEventCount(); ++i) {
    EXPECT_EQ(song().GetEvent(i)->Tick, 1920);
    EXPECT_EQ(song().GetEvent(i)->Selected, 1);
  }
  // Unset bank bytes give the program change alone; an unset mixer value
  // writes nothing.
  song().CreateTrack(4);
  song().SetTrackPort(4, 0);
  song().SetTrackChannel(4, 0);
  // 255 marks an unset byte, so only the program byte 7 yields an event, and the count is 1.
  Scene(4, {{0, 255}, {4, 255}, {8, 7}, {12, 255}, {16, 255}, {2, 255}, {3, 255}});
  EXPECT_EQ(InsertTrackInitEvents(song(), 4, 0, Defaults()), 1);
  EXPECT_EQ(Messages(4), (std::vector<uint32_t>{0x0007C0}));
}

TEST_F(TrackInitEvents, NamesGoToTheBankAndTheOtherSwitchesKeepTheirPlace) {
  song().SetTrackName(3, "Piano");
  // 64 + 5 is a soft-synth port, which is why the device name below is written as "----".
  song().SetTrackPort(3, 64 + 5);
  InsertSetupOptions o;
  // Five switches, each writing one event: two name entries first, then the other three in their
  // fixed order.
  o.trackName = o.deviceName = o.resetControllers = o.aftertouch = o.pitchBend = true;
  std::vector<int> values;
  // The two 0xF0 events carry SysEx bank indices in Gate; kind 3 holds the track name and kind 4
  // the device name.
  EXPECT_EQ(InsertTrackInitEvents(song(), 3, 0, o), 5);
  const std::vector<uint32_t> m = Messages(3, &values);
  ASSERT_EQ(m, (std::vector<uint32_t>{0xF0, 0xF0, 0x79B2, 0xD2, 0x4000E2}));
  int kind = 0;
  std::string name, data;
  ASSERT_TRUE(song().GetSysExEntry(values[0], kind, name, data));
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(data, "Piano");
  ASSERT_TRUE(song().GetSysExEntry(values[1], kind, name, data));
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(data, "----") << "a soft-synth port has no device name";

  // A full bank: the names are left out, the rest is written.
  for (int i = 0; i < 1024; ++i) {
    if (!song().IsSysExEntryUsed(i)) song().SetSysExEntry(i, 3, "", "x");
  }
  song().CreateTrack(5);
  EXPECT_EQ(InsertTrackInitEvents(song(), 5, 0, o), 3);
}

// Track 9 does not exist yet; inserting creates it with an empty name. Track 1, a conductor track,
// and kTrackSlots, out of range, write nothing and return 0.
TEST_F(TrackInitEvents, AMissingTrackIsCreatedAndConductorTracksAreRefused) {
  EXPECT_FALSE(song().TrackExists(9));
  InsertSetupOptions o;
  o.aftertouch = true;
  EXPECT_EQ(InsertTrackInitEvents(song(), 9, 0, o), 1);
  EXPECT_TRUE(song().TrackExists(9));
  EXPECT_EQ(song().GetTrackName(9), "");
  EXPECT_EQ(InsertTrackInitEvents(song(), 1, 0, o), 0);
  EXPECT_EQ(InsertTrackInitEvents(song(), kTrackSlots, 0, o), 0);
}

TEST_F(TrackInitEvents, TheDialogProposesThePositionAndAnswersItsBoxes) {
  auto* d = vcl::CreateForm<TFo_InsIni>(harness.main(), song());
  // InsertTick is set before ShowModal; the dialog shows it split into measure, beat and tick,
  // here 3, 2 and 10.
  d->InsertTick = song().MBTToTick(3, 2, 10);
  // The handler is registered before ShowModal and acts on the modal form it is given.
  tk::WhenModal([](vcl::TForm* f) {
    auto* dialog = dynamic_cast<TFo_InsIni*>(f);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Ed_Meas->Text(), "3");
    EXPECT_EQ(dialog->Ed_Beat->Text(), "2");
    EXPECT_EQ(dialog->Ed_Tick->Text(), "10");
    // Cancelled starts at 1 and only OK clears it.
    EXPECT_EQ(dialog->Cancelled, 1);
    dialog->Ed_Meas->SetText("5");
    dialog->Ed_Pitch->SetText("120");
    dialog->Ch_Exp->SetChecked(true);
    dialog->Ch_Vol->SetChecked(false);
    dialog->Bu_OK->Click();
  });
  EXPECT_EQ(d->ShowModal(), vcl::mrOk);
  EXPECT_EQ(d->Cancelled, 0);
  // Only the measure field changed, so the tick is rebuilt from measure 5 with the untouched beat
  // 2 and tick 10; Ed_Pitch's 120 becomes TrackInterval.
  EXPECT_EQ(d->InsertTick, song().MBTToTick(5, 2, 10));
  EXPECT_EQ(d->TrackInterval, 120);
  const InsertSetupOptions o = d->SetupOptions();
  EXPECT_TRUE(o.instrument);
  EXPECT_FALSE(o.trackName);
  // Unchecking Ch_Vol clears mixer switch 0 and checking Ch_Exp sets switch 2; switch 1 keeps its
  // default.
  EXPECT_FALSE(o.mixer[0]);
  EXPECT_TRUE(o.mixer[1]);
  EXPECT_TRUE(o.mixer[2]);
  d->Release();

  // Escape closes without an answer.
  auto* e = vcl::CreateForm<TFo_InsIni>(harness.main(), song());
  // Escape gives a result other than mrOk and leaves Cancelled at 1.
  tk::WhenModal([](vcl::TForm* f) { tk::PressKey(f, vcl::VK_ESCAPE); });
  EXPECT_NE(e->ShowModal(), vcl::mrOk);
  EXPECT_EQ(e->Cancelled, 1);
  e->Release();
}

// Typed position and interval fields are held to their ranges; a number too
// large for an int is held at the top, not read as no number (the bottom).
TEST_F(TrackInitEvents, TypedFieldsAreHeldToTheirRanges) {
  struct Case {
    const char* meas;
    const char* tick;
    const char* interval;
    int measure, inBeat, spacing;  // what the fields are held to
  };
  // Traces: 12000 is held to measure 9999, and 4000 and 5000 to 3839. 0 becomes measure 1, and -1
  // and -5 become 0. "abc", empty and blank read as no number and give the bottom. " 7" with a
  // leading space still reads as 7. 99999999999 does not fit an int, yet is held at the top.
  const Case cases[] = {
      {"99999999999", "99999999999", "99999999999", 9999, 3839, 3839},
      {"-99999999999", "-99999999999", "-99999999999", 1, 0, 0},
      {"12000", "4000", "5000", 9999, 3839, 3839},
      {"0", "-1", "-5", 1, 0, 0},
      {"abc", "", " ", 1, 0, 0},
      {" 7", "100", "240", 7, 100, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meas);
    auto* d = vcl::CreateForm<TFo_InsIni>(harness.main(), song());
    tk::WhenModal([&c](vcl::TForm* f) {
      auto* dialog = dynamic_cast<TFo_InsIni*>(f);
      ASSERT_NE(dialog, nullptr);
      dialog->Ed_Meas->SetText(c.meas);
      // The beat stays 1, so InsertTick depends only on the measure and tick fields.
      dialog->Ed_Beat->SetText("1");
      dialog->Ed_Tick->SetText(c.tick);
      dialog->Ed_Pitch->SetText(c.interval);
      dialog->Bu_OK->Click();
    });
    EXPECT_EQ(d->ShowModal(), vcl::mrOk);
    EXPECT_EQ(d->InsertTick, song().MBTToTick(c.measure, 1, c.inBeat));
    EXPECT_EQ(d->TrackInterval, c.spacing);
    d->Release();
  }
}

// Both tracks take the one dialog's answer: interval 240 and every mixer box off. Track 3 gets
// bank and program (3 events); track 4, with only program byte 9 set, gets one.
TEST_F(TrackInitEvents, TheMainWindowsCommandUsesTheDialogForEverySelectedTrack) {
  song().CreateTrack(4);
  song().SetTrackPort(4, 0);
  song().SetTrackChannel(4, 0);
  Scene(4, {{8, 9}});
  song().SelectTrack(3, true);
  song().SelectTrack(4, true);
  tk::WhenModal([](vcl::TForm* f) {
    auto* dialog = dynamic_cast<TFo_InsIni*>(f);
    ASSERT_NE(dialog, nullptr);
    dialog->Ed_Pitch->SetText("240");
    for (vcl::TCheckBox* b : dialog->Mixer) b->SetChecked(false);
    dialog->Bu_OK->Click();
  });
  harness.main()->MD_InsIniA->Click();
  // Lets the command and its modal dialog run to the end before the song is read.
  tk::ProcessEvents();
  EXPECT_EQ(Messages(3), (std::vector<uint32_t>{0x0000B2, 0x0020B2, 0x0005C2}));
  ASSERT_EQ(Messages(4).size(), 1u);
  int last = -1;
  for (int i = 0; i < song().GetEventCount(); ++i) {
    if (song().GetEvent(i)->Track == 4) last = song().GetEvent(i)->Tick;
  }
  // Track 4, the second selected track, gets its event at tick 240, the interval typed in the
  // dialog.
  EXPECT_EQ(last, 240);
}

}  // namespace
}  // namespace tw
