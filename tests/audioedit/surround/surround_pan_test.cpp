// The surround pan window on an engine of the test's own: the speaker gains
// it shows, the field and fader drags with their automation touches, double
// clicks, the reload on a track change, the close on a layout change, and the
// track list and audio mixer opening it.

#include "audioedit/surround/surround_pan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audioedit/amixer/audio_mixer.h"
#include "audio/fader_groups.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// ------------------------------------------------------------------ gains

TEST(SurroundPanGains, PositionsOnAndInsideTheCircle) {
  // Radius runs from 0 (the room's centre) to 256 (on the circle); front and rear are the speaker
  // pair angles and the divergences are percentages; speakers are indexed 0 L, 1 R, 2 C, 3 SW, 4
  // SL, 5 SR, 6 rear centre.
  struct Case {
    const char* what;
    int channels, angle, radius, front, rear, centreDiv, rearDiv;
    std::vector<std::pair<int, float>> expected;  // speaker, gain
  };
  // At the room's centre each speaker gets k5 scaled by its own factor over 144.
  const float k5 = 1.0f / std::sqrt(5.0f);
  const Case cases[] = {
      {"front centre", 6, 0, 256, 30, 60, 100, 100, {{0, 0.0f}, {1, 0.0f}, {2, 1.0f}, {4, 0.0f}, {5, 0.0f}}},
      {"straight behind, rear speakers at the sides", 6, 180, 256, 30, 90, 100, 100, {{4, 0.5f}, {5, 0.5f}, {2, 0.0f}}},
      {"the same from the other side", 6, -180, 256, 30, 90, 100, 100, {{4, 0.5f}, {5, 0.5f}}},
      {"the centre of the room", 6, 0, 0, 30, 60, 100, 100,
       {{0, k5 * 120 / 144}, {1, k5 * 120 / 144}, {2, k5 * 60 / 144}, {4, k5 * 210 / 144}, {5, k5 * 210 / 144}}},
      {"on the right speaker", 6, 30, 256, 30, 60, 100, 100, {{1, 1.0f}, {5, 0.0f}, {2, 0.0f}}},
      {"half way between R and SR", 6, 75, 256, 30, 60, 100, 100,
       {{1, SineLawGain(45, 45)}, {5, SineLawGain(45, 45)}}},
      {"no centre divergence: the phantom pair", 6, 0, 256, 30, 60, 0, 100,
       {{2, 0.0f}, {0, SineLawGain(30, 30)}, {1, SineLawGain(30, 30)}}},
      {"6.1 straight behind", 7, 180, 256, 30, 60, 100, 100, {{6, 1.0f}, {4, 0.0f}, {5, 0.0f}}},
      {"6.1 behind, no rear-centre divergence", 7, 180, 256, 30, 60, 100, 0,
       {{6, 0.0f}, {4, SineLawGain(60, 60)}, {5, SineLawGain(60, 60)}}},
  };
  // With a rear angle of 60, SR stands at 120 degrees, so angle 75 lies 45 degrees from both R at
  // 30 and SR; the sine-law gain is given the two distances.
  for (const Case& c : cases) {
    const SpeakerGains g = ComputeSpeakerGains(c.channels, c.angle, c.radius, c.front, c.rear, c.centreDiv, c.rearDiv);
    for (const auto& [speaker, gain] : c.expected) {
      EXPECT_NEAR(g.Gains[static_cast<size_t>(speaker)], gain, 1e-4) << c.what << ", speaker " << speaker;
    }
    EXPECT_EQ(g.Gains[3], 0.0f) << "SW is never computed";
  }
  // Worked: 1 / sqrt 5 = 0.4472, times 120 / 144 gives L's 0.3727 at the room's centre.
  EXPECT_NEAR(ComputeSpeakerGains(6, 0, 0, 30, 60, 100, 100).Gains[0], 0.3727f, 1e-4);
  // Stereo and the eight-channel layout have no speaker layout here.
  for (int channels : {0, 2, 8}) {
    for (float gain : ComputeSpeakerGains(channels, 45, 128, 30, 60, 50, 50).Gains) EXPECT_EQ(gain, 0.0f);
  }
}

// ------------------------------------------------------------------ the window

class SurroundPan : public ::testing::Test, public test::EngineWorld {
 protected:
  // The fixture's own status, settings and ini file are installed as globals for the windows;
  // surround mode 1 is the 5.1 layout and track 2 exists.
  void SetUp() override {
    tk::EnsureApplication();
    AppStatus = &status;
    AppSetting = &setting;
    IniFile = &ini;
    song.SetOwner(&sequencer);
    project.SetSurroundMode(1);
    project.CreateATrack(2);
  }
  // Windows are closed by handle and only if still alive, since a layout change may already have
  // destroyed them; the globals are cleared after the closes that may use them.
  void TearDown() override {
    for (vcl::HWND h : handles) {
      if (vcl::IsWindow(h)) {
        if (auto* f = dynamic_cast<vcl::TForm*>(vcl::FindControl(h))) f->Close();
      }
    }
    tk::ProcessEvents();
    song.SetOwner(nullptr);
    IniFile = nullptr;
    AppSetting = nullptr;
    AppStatus = nullptr;
  }
  // The timer is switched off so a window reloads only when the test calls its timer handler
  // itself.
  TFo_SPan& Open(int track) {
    TFo_SPan* w = OpenSurroundPan(track, engine);
    handles.push_back(w->Handle());
    w->Ti_Check->SetEnabled(false);  // the test runs the timer itself
    tk::ProcessEvents();
    return *w;
  }
  // The vertical middle of fader i.
  static int FaderY(int i) { return 21 * i + 24 + (i >= 7 ? 10 : 0) + 9; }

  // These outlive every window: they are installed in SetUp and cleared only after the windows
  // close in TearDown.
  TAppStatus status;
  TAppSetting setting;
  TIniFileB ini{home.File("tonwerk.ini")};
  std::vector<vcl::HWND> handles;
};

TEST_F(SurroundPan, ShowsTheTrackInItsLayout) {
  // Column 0 is the angle, 1 the radius, 2 the front angle and 9 the R trim.
  project.SetATrackParam(2, 0, 45, 0);
  project.SetATrackParam(2, 1, 128, 0);
  project.SetATrackParam(2, 2, 45, 0);
  project.SetATrackParam(2, 9, 100, 0);
  TFo_SPan& w = Open(2);
  EXPECT_EQ(w.Caption(), "Surround Pan (5.1ch) Track 3");
  EXPECT_EQ(w.ChannelCount, 6);
  EXPECT_EQ(w.ClientWidth(), 552);
  EXPECT_EQ(w.ClientHeight(), 307);
  EXPECT_EQ(w.FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(w.Values[0], 45);
  EXPECT_EQ(w.Values[1], 128);
  EXPECT_EQ(w.Values[3], 100) << "the R trim";
  // The window's values are ordered apart from the columns: column 9 shows at index 3, and the
  // front angle at index 9 on a 0 .. 256 scale, so 45 of 90 degrees is 128.
  EXPECT_EQ(w.Values[9], 128) << "45 degrees of 90";
  EXPECT_EQ(w.FaderLabel(0), "    L");
  // Labels are five characters, right-aligned; fader 6 (the rear centre's trim) and fader 10 are
  // blank in 5.1.
  EXPECT_EQ(w.FaderLabel(6), "     ");
  EXPECT_EQ(w.FaderLabel(7), "F Rad");
  EXPECT_EQ(w.FaderLabel(10), "     ");
  // An absent track shows the defaults.
  TFo_SPan& other = Open(7);
  EXPECT_EQ(other.Values[1], 256);
  EXPECT_EQ(other.Values[2], 192);
  EXPECT_EQ(other.Values[11], 256);
  EXPECT_FALSE(project.ATrackExists(7)) << "showing creates nothing";
  // 6.1 has the rear centre.
  project.SetSurroundMode(2);
  TFo_SPan& six = Open(2);
  EXPECT_EQ(six.Caption(), "Surround Pan (6.1ch) Track 3");
  EXPECT_EQ(six.FaderLabel(6), "   SC");
  EXPECT_EQ(six.FaderLabel(10), "SCDiv");
}

// The speaker pairs' spokes run 128 pixels from the centre (153, 153): the
// front pair at the front angle either side of straight up, the rear pair at
// the rear angle either side of straight down.
TEST_F(SurroundPan, TheSpeakerSpokesStandAtTheFrontAndRearAngles) {
  // With both angles at 45 the four spokes run along the diagonals, through points 40 pixels out
  // on each axis from (153, 153).
  project.SetATrackParam(2, 1, 0, 0);   // the position at the centre
  project.SetATrackParam(2, 2, 45, 0);  // front
  project.SetATrackParam(2, 3, 45, 0);  // rear
  TFo_SPan& w = Open(2);
  constexpr uint32_t kLines = 0x0060C0;
  vcl::TBitmap shot;
  // Pixels are compared on their low 24 bits.
  auto line = [&](int x, int y) { return (shot.ScanLine(y)[x] & 0xFFFFFFu) == kLines; };
  // A spoke crosses row y within x0 .. x1.
  auto crosses = [&](int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x)
      if (line(x, y)) return true;
    return false;
  };
  ASSERT_TRUE(tk::Grab(&w, shot));
  for (const vcl::TPoint p : {vcl::Point(193, 113), vcl::Point(113, 113), vcl::Point(193, 193), vcl::Point(113, 193)})
    EXPECT_TRUE(line(p.X, p.Y)) << p.X << "," << p.Y;
  // The front pair at 22.5 degrees ends at (+-49, -118): 59 rows up it
  // stands 24.5 pixels out, where the 45 degree spoke stood 59 out.
  w.Values[9] = 64;
  w.Invalidate();
  tk::ProcessEvents();
  ASSERT_TRUE(tk::Grab(&w, shot));
  EXPECT_TRUE(crosses(94, 153 + 23, 153 + 26));
  EXPECT_TRUE(crosses(94, 153 - 26, 153 - 23));
  EXPECT_FALSE(crosses(94, 153 + 57, 153 + 61));
  EXPECT_TRUE(line(193, 193)) << "the rear pair stays";
}

TEST_F(SurroundPan, AnAbsentTrackGetsTheGainsOfThePositionItShows) {
  for (int mode : {1, 2}) {
    project.SetSurroundMode(mode);
    // Track 2 is new: it stands where an absent track is shown.
    TFo_SPan& fresh = Open(2);
    TFo_SPan& absent = Open(7);
    // Gains are computed from the window's loaded values, so a project change needs
    // LoadTrackParams first, as below.
    fresh.CalcSpeakerGains();
    absent.CalcSpeakerGains();
    EXPECT_EQ(absent.Values[0], fresh.Values[0]);
    EXPECT_EQ(absent.Values[1], fresh.Values[1]);
    EXPECT_EQ(absent.Gains, fresh.Gains) << "mode " << mode;
    EXPECT_EQ(absent.PairGains, fresh.PairGains) << "mode " << mode;
    EXPECT_FLOAT_EQ(absent.Gains[2], 1.0f) << "straight ahead on the circle: all in the centre";
    EXPECT_FLOAT_EQ(absent.Gains[0], 0.0f);
    EXPECT_FALSE(project.ATrackExists(7));
    // An existing track's gains follow its own position.
    project.SetATrackParam(2, 0, -30, 0);
    fresh.LoadTrackParams();
    fresh.CalcSpeakerGains();
    EXPECT_LT(fresh.Gains[2], 1.0f);
    EXPECT_GT(fresh.Gains[0], 0.0f);
    // The angle is reset so the second mode starts straight ahead again.
    project.SetATrackParam(2, 0, 0, 0);
  }
}

TEST_F(SurroundPan, DraggingTheDotWritesAngleAndRadiusAndTouchesAutomation) {
  project.SetATrackAutoWrite(2, true);
  TFo_SPan& w = Open(2);
  // A press 53 pixels above the centre lies in the field and starts drag mode 1, touching both
  // angle and radius.
  tk::MouseDown(&w, 153, 100);
  EXPECT_EQ(w.DragMode, 1);
  EXPECT_TRUE(engine.Automation().IsWriting(2, kAutoAngle));
  EXPECT_TRUE(engine.Automation().IsWriting(2, kAutoRadius));
  EXPECT_EQ(project.GetATrackParam(2, 1), 256) << "a press alone changes nothing";
  // 50 pixels right of the centre: angle 90 and radius 50 / 128 * 256 = 100.
  tk::MouseMove(&w, 203, 153, vcl::ssLeft);
  EXPECT_EQ(project.GetATrackParam(2, 0), 90) << "to the right";
  EXPECT_EQ(project.GetATrackParam(2, 1), 100);
  // 137 pixels right and down: angle 135, past the 128-pixel circle, so the radius stays at 256.
  tk::MouseMove(&w, 290, 290, vcl::ssLeft);
  EXPECT_EQ(project.GetATrackParam(2, 0), 135);
  EXPECT_EQ(project.GetATrackParam(2, 1), 256) << "outside the circle the radius stays at 256";
  tk::MouseMove(&w, 153, 280, vcl::ssLeft);
  // Straight down may come out as 180 or -180.
  EXPECT_EQ(std::abs(project.GetATrackParam(2, 0)), 180) << "straight down";
  tk::MouseMove(&w, 100, 153, vcl::ssLeft);
  EXPECT_EQ(project.GetATrackParam(2, 0), -90);
  tk::MouseUp(&w, 100, 153);
  EXPECT_EQ(w.DragMode, 0);
  EXPECT_FALSE(engine.Automation().IsWriting(2, kAutoAngle));
  EXPECT_FALSE(engine.Automation().IsWriting(2, kAutoRadius));
  // A right press does nothing.
  tk::MouseDown(&w, 153, 60, vcl::mbRight);
  EXPECT_EQ(w.DragMode, 0);
  tk::MouseUp(&w, 153, 60, vcl::mbRight);
}

TEST_F(SurroundPan, FadersSetTrimsAnglesAndDivergences) {
  // Track 3 shows which of the written values the project shares between tracks.
  project.CreateATrack(3);
  TFo_SPan& w = Open(2);
  struct Case {
    int fader, x, column, value;
  };
  const Case cases[] = {
      {0, 414, 8, 128},   // the L trim
      {6, 485, 14, 256},  // the SC trim at the right end
      {7, 485, 2, 90},    // front angle at the right end
      {7, 342, 2, 0},     // and at its left end
      {8, 400, 3, 35},    // rear angle: 100 * 90 div 256
      {9, 400, 5, 39},    // centre divergence: 100 * 100 div 256
      {10, 478, 6, 100},  // rear-centre divergence
  };
  for (const Case& c : cases) {
    tk::MouseDown(&w, 400, FaderY(c.fader));
    EXPECT_EQ(w.DragMode, c.fader + 2);
    tk::MouseMove(&w, c.x, FaderY(c.fader), vcl::ssLeft);
    tk::MouseUp(&w, c.x, FaderY(c.fader));
    EXPECT_EQ(project.GetATrackParam(2, c.column), c.value) << "fader " << c.fader;
  }
  // Track 3 was never dragged yet reads the angles set on track 2; its L trim keeps the default
  // 192.
  EXPECT_EQ(project.GetATrackParam(3, 2), 0) << "the front angle is the project's";
  EXPECT_EQ(project.GetATrackParam(3, 3), 35) << "so is the rear angle";
  EXPECT_EQ(project.GetATrackParam(3, 8), 192) << "trims are the track's own";
}

TEST_F(SurroundPan, ADoubleClickSetsTheValueUnderThePointerAndASingleClickNothing) {
  TFo_SPan& w = Open(2);
  const int before = project.GetATrackParam(2, 9);
  // Fader 1 is the R trim (column 9); a single click leaves it.
  tk::Click(&w, 450, FaderY(1));
  EXPECT_EQ(project.GetATrackParam(2, 9), before);
  tk::DoubleClick(&w, 450, FaderY(1));
  EXPECT_EQ(project.GetATrackParam(2, 9), 200);
  EXPECT_EQ(w.DragMode, 0);
  // 100 pixels right of the centre: angle 90, radius 100 / 128 * 256 = 200.
  tk::DoubleClick(&w, 253, 153);
  EXPECT_EQ(project.GetATrackParam(2, 0), 90);
  EXPECT_EQ(project.GetATrackParam(2, 1), 200);
}

TEST_F(SurroundPan, FollowsTrackChangesAndClosesWhenTheLayoutChanges) {
  TFo_SPan& w = Open(2);
  TFo_SPan& second = Open(3);
  project.SetATrackParam(2, 0, -60, 0);
  // The timer handler reloads the track's changed angle.
  w.Ti_CheckTimer(nullptr);
  EXPECT_EQ(w.Values[0], -60);
  // Handles are kept because the windows are destroyed by the layout change, after which their
  // references may not be used.
  const vcl::HWND h1 = w.Handle();
  const vcl::HWND h2 = second.Handle();
  // A different layout closes every open pan window at its next tick.
  project.SetSurroundMode(2);
  w.Ti_CheckTimer(nullptr);
  second.Ti_CheckTimer(nullptr);
  tk::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(h1));
  EXPECT_FALSE(vcl::IsWindow(h2));
}

TEST_F(SurroundPan, TheAudioMixerOpensOneForATrackOnADoubleClickOnItsPan) {
  TFaderGroups midiFaders, audioFaders;
  // The mixer is built on the test's own engine with fader groups of its own.
  SongProject files{engine, midiFaders, audioFaders};
  auto* mixer = vcl::CreateForm<TFo_AMixer>(vcl::Application, files);
  const vcl::HWND mixerHandle = mixer->Handle();
  mixer->Show();
  mixer->Ti_Check->SetEnabled(false);
  tk::ProcessEvents();
  // Ticks around the scroll to position 0 lay out the rows before row 2 is hit.
  mixer->Ti_CheckTimer(nullptr);
  mixer->Sc_Mixer->SetPosition(0);
  mixer->Ti_CheckTimer(nullptr);
  auto count = [] {
    int n = 0;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (dynamic_cast<TFo_SPan*>(vcl::Screen->Forms(i)) != nullptr) ++n;
    }
    return n;
  };
  const int angle = project.GetATrackParam(2, 0);
  // A double click in the pan section of track 2's row opens a pan window without changing the
  // track's angle.
  tk::DoubleClick(mixer, mixer->SectionX(kSectionPan) + 60, mixer->RowTop(2) + 9);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(project.GetATrackParam(2, 0), angle);
  tk::DoubleClick(mixer, mixer->SectionX(kSectionPan) + 60, mixer->RowTop(2) + 9);
  EXPECT_EQ(count(), 2) << "each double click opens another";
  // Forms are walked from the end because each close may remove its form from the list.
  for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i) {
    if (auto* f = dynamic_cast<TFo_SPan*>(vcl::Screen->Forms(i))) {
      EXPECT_EQ(f->Track, 2);
      f->Close();
    }
  }
  // The mixer is closed only if its window still exists.
  if (vcl::IsWindow(mixerHandle)) mixer->Close();
  tk::ProcessEvents();
}

}  // namespace
}  // namespace tw
