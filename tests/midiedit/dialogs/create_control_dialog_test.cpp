// The create controller data dialog on the running main window: the default
// ramp written at once and taken back by Cancel, equal values, spacing,
// reversed ends, pitch bend, the conductor tracks, the LFO page and the
// inputs a caller gives.

#include <gtest/gtest.h>

#include <vector>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "midiedit/dialogs/create_control_dialog.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using Ints = std::vector<int>;

class CreateControlDialog : public test::EditDialogTest {
 protected:
  void SetUp() override {
    EditDialogTest::SetUp();
    song().SetTrackChannel(3, 5);
    AddNote(3, 0, 60);
  }
  // Opens the dialog on track 3 at tick; prepare sees it before it shows.
  vcl::TModalResult Run(int tick, std::function<void(TFo_CreateC*)> steps,
                        std::function<void(TFo_CreateC&)> prepare = {}) {
    WhenUp<TFo_CreateC>(std::move(steps));
    WindowRequest request;
    request.owner = harness.main();
    request.track = 3;
    request.slot = 0;
    request.position = tick;
    return harness.windows.ShowModal(WindowKind::CreateControlDialog, request, {}, [prepare](vcl::TForm& f) {
      if (prepare) prepare(static_cast<TFo_CreateC&>(f));
    });
  }
  // The events of a track other than its notes: (tick, status, value).
  static std::vector<std::array<int, 3>> Controls(int track) {
    std::vector<std::array<int, 3>> out;
    for (const EventPack& e : Events(track)) {
      if ((e.Message & 0xF0) == 0x90) continue;
      const int status = static_cast<int>(e.Message & 0xFF);
      int value = static_cast<int>(e.Message >> 16 & 0x7F);
      if ((status & 0xF0) == 0xD0) value = static_cast<int>(e.Message >> 8 & 0x7F);
      if ((status & 0xF0) == 0xE0) value = static_cast<int>((e.Message >> 8 & 0x7F) | (e.Message >> 16 & 0x7F) << 7);
      if (status == 0xFF) value = e.Gate;
      out.push_back({e.Tick, status, value});
    }
    return out;
  }
  static void SetEnd(TFo_CreateC* d, int measure, int beat, int tick) {
    Type(d->EndMBT[0].Ed, std::to_string(measure));
    Type(d->EndMBT[1].Ed, std::to_string(beat));
    Type(d->EndMBT[2].Ed, std::to_string(tick));
  }
};

TEST_F(CreateControlDialog, TheDefaultRampIsWrittenAtOnceAndCancelTakesItBack) {
  const int undoBefore = GetUndoCount(song());
  Run(1920, [](TFo_CreateC* d) {
    EXPECT_EQ(d->Ed_Track->Text(), "1");
    EXPECT_EQ(d->Ch.Ed->Text(), "6");  // the track's own channel
    EXPECT_EQ(d->Co_Event->Items()->Count(), 131);
    EXPECT_FALSE(d->Ed_PATTNoteNO->Enabled());
    EXPECT_EQ(Controls(3), (std::vector<std::array<int, 3>>{{1920, 0xB5, 0}, {1920, 0xB5, 127}}));
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_TRUE(Controls(3).empty());
  EXPECT_EQ(GetUndoCount(song()), undoBefore);
  Run(1920, [](TFo_CreateC* d) { tk::PressKey(d->Bu_OK, vcl::VK_ESCAPE); });
  EXPECT_EQ(Controls(3).size(), 2u);
  EXPECT_EQ(GetLastUndoCode(song()), 4);
}

// The window kind takes the range's end and the kind to offer first from the
// request, as the piano roll's controller lane asks for them; without them
// the range is one tick wide and the first kind is offered.
TEST_F(CreateControlDialog, TheRequestsEndAndKindReachTheDialog) {
  struct Case {
    int endPosition, preset;
    int wantEnd, wantKind;
  };
  for (const Case& c : {Case{3840, 7, 3840, 7}, Case{-1, -1, 960, 0}}) {
    SCOPED_TRACE(c.endPosition);
    WhenUp<TFo_CreateC>([&c](TFo_CreateC* d) {
      EXPECT_EQ(d->StartTick, 960);
      EXPECT_EQ(d->EndTick, c.wantEnd);
      EXPECT_EQ(d->Co_Event->ItemIndex(), c.wantKind);
      tk::Click(d->Bu_Cancel);
    });
    WindowRequest request;
    request.owner = harness.main();
    request.track = 3;
    request.slot = 0;
    request.position = 960;
    request.endPosition = c.endPosition;
    request.preset = c.preset;
    harness.windows.ShowModal(WindowKind::CreateControlDialog, request);
  }
}

TEST_F(CreateControlDialog, EqualValuesCreateNothingAndTheSpacingHolds) {
  Run(0, [](TFo_CreateC* d) {
    Type(d->ValueR.Ed, "0");
    EXPECT_TRUE(Controls(3).empty());
    EXPECT_FALSE(d->Trial.Applied);
    Type(d->ValueR.Ed, "127");
    SetEnd(d, 2, 1, 0);  // 3840 ticks
    Type(d->NPitch.Ed, "0");
    EXPECT_EQ(Controls(3).size(), 128u);
    Type(d->NPitch.Ed, "120");
    const auto spaced = Controls(3);
    ASSERT_GE(spaced.size(), 2u);
    for (size_t i = 1; i + 1 < spaced.size(); ++i) EXPECT_GE(spaced[i][0] - spaced[i - 1][0], 120);
    EXPECT_EQ(spaced.back(), (std::array<int, 3>{3840, 0xB5, 127}));
    // Numbers beyond int's range are held at its end: one event at each end
    // of the ramp, on channel 16.
    Type(d->NPitch.Ed, "99999999999");
    Type(d->Ch.Ed, "99999999999");
    EXPECT_EQ(Controls(3), (std::vector<std::array<int, 3>>{{0, 0xBF, 0}, {3840, 0xBF, 127}}));
    Type(d->Ch.Ed, "6");
    // Reversed ends: still in tick order, now falling.
    Type(d->StartMBT[0].Ed, "3");
    EXPECT_EQ(Controls(3).front()[0], 3840);
    EXPECT_EQ(Controls(3).front()[2], 127);
    EXPECT_EQ(Controls(3).back()[2], 0);
    tk::Click(d->Bu_OK);
  });
  EXPECT_FALSE(Controls(3).empty());
}

TEST_F(CreateControlDialog, PitchBendTempoAndTheMeterTrack) {
  Run(0, [](TFo_CreateC* d) {
    tk::ChooseComboItem(d->Co_Event, kKindPitchBend);
    d->ValueL.Ed->SetText("-8192");
    Type(d->ValueR.Ed, "8191");
    SetEnd(d, 2, 1, 0);
    Type(d->NPitch.Ed, "0");
    const auto bends = Controls(3);
    ASSERT_EQ(bends.size(), 129u);  // 128-value steps plus the end value
    EXPECT_EQ(bends.front()[2], 0);
    EXPECT_EQ(bends.back()[2], 16383);
    EXPECT_EQ(bends.front()[1], 0xE5);

    // The tempo track: only "Tempo", values held to 5..500, tempo events.
    Type(d->Ed_Track, "Tem");
    EXPECT_EQ(d->Co_Event->Items()->Count(), 1);
    EXPECT_EQ(d->Ch.Ed->Text(), "--");
    EXPECT_FALSE(d->Ch.Ed->Enabled());
    EXPECT_TRUE(Controls(3).empty());
    const auto tempi = Controls(0);
    ASSERT_FALSE(tempi.empty());
    EXPECT_EQ(tempi.front()[2], 5);
    EXPECT_EQ(tempi.back()[2], 500);  // 8191 held to 500
    // The meter track creates nothing.
    d->Sc_Track->Step(vcl::btNext);
    EXPECT_EQ(d->Ed_Track->Text(), "Met");
    EXPECT_TRUE(Controls(0).empty());
    EXPECT_FALSE(d->Trial.Applied);
    // Back on a music track the whole list returns.
    Type(d->Ed_Track, "1");
    EXPECT_EQ(d->Co_Event->Items()->Count(), 131);
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_TRUE(Controls(3).empty());
}

TEST_F(CreateControlDialog, LfoPageAndTheCallersInputs) {
  Run(
      0,
      [](TFo_CreateC* d) {
        EXPECT_EQ(d->Co_Event->ItemIndex(), kKindChannelPressure);
        tk::ClickTab(d->PC_CControl, 1);
        Type(d->Width.Ed, "0");
        // Amplitude 0: the centre once, equal values are skipped.
        EXPECT_EQ(Controls(3), (std::vector<std::array<int, 3>>{{0, 0xD5, 64}}));
        Type(d->Width.Ed, "128");
        EXPECT_GT(Controls(3).size(), 1u);
        // The random wave holds its value for a period.
        tk::ChooseComboItem(d->Co_Wave, 5);
        EXPECT_EQ(Controls(3).size(), 1u);  // one period in the range: one value
        // Poly aftertouch enables the note field.
        tk::ChooseComboItem(d->Co_Event, kKindKeyPressure);
        EXPECT_TRUE(d->Ed_PATTNoteNO->Enabled());
        tk::Click(d->Bu_OK);
      },
      [](TFo_CreateC& d) {
        d.StartTick = 0;
        d.EndTick = 3839;
        d.KindPreset = kKindChannelPressure;
        d.Scope = 2;
      });
}

TEST_F(CreateControlDialog, TheDoMenuOpensItOnTheCurrentTrackAtTheSongPosition) {
  LiveRecorder().SetCurrentTrack(song(), 3);
  harness.main()->Tick();
  WhenUp<TFo_CreateC>([](TFo_CreateC* d) {
    EXPECT_EQ(d->Track, 3);
    tk::Click(d->Bu_OK);
  });
  tk::ChooseMenuItem(harness.main()->MD_CreateC);
  EXPECT_EQ(Controls(3).size(), 2u);
}

}  // namespace
}  // namespace tw
