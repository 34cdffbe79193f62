// The audio control editor on the running main window: which tracks it shows
// for the opener's track set, its caption and Window-menu item, its zoom
// tables and clock labels, the value read-out, and drawing automation
// freehand, as lines and curves, and erasing, for one track or all shown.

#include "audioedit/acontrol/audio_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/automation_capture.h"
#include "audio/engine/live_engine.h"
#include "audio/regions/audio_regions.h"
#include "audioedit/audioedit_windows.h"
#include "core/settings/app_status.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_window.h"
#include "widgets/fdib.h"
#include "core/settings/app_setting.h"
#include "tests/audioedit/audio_edit_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

TEST(AudioControlTables, ZoomStepsAndClockLabels) {
  EXPECT_EQ(AControlScale(0), 10000);
  EXPECT_EQ(AControlScale(6), 100);
  EXPECT_EQ(AControlScale(12), 1);
  EXPECT_EQ(AControlGridStep(12), 20);
  EXPECT_EQ(AControlLabelStep(0), 1200000);
  EXPECT_EQ(AControlMeasureStep(0), 16);
  EXPECT_EQ(AControlMeasureStep(4), 1);
  EXPECT_EQ(AControlClockLabel(0, 6), "00:00");
  EXPECT_EQ(AControlClockLabel(650000, 6), "01:05");
  EXPECT_EQ(AControlClockLabel(650000 + 2300, 7), "01:05.23");
  EXPECT_EQ(AControlClockLabel(36000000 + 600000, 6), "01:01:00") << "hours from one hour on";
  EXPECT_EQ(TFo_AControl::ViewParameter(0), 0);
  EXPECT_EQ(TFo_AControl::ViewParameter(1), 1 << 16);
  EXPECT_EQ(TFo_AControl::ViewParameter(2), 5 << 16);
  EXPECT_EQ(TFo_AControl::ViewParameter(9), 12 << 16);
  EXPECT_EQ(TFo_AControl::ViewParameter(10), 16 << 16);
  EXPECT_EQ(TFo_AControl::ViewParameter(11), 17 << 16);
}

class AudioControl : public test::AudioEditWindowTest {
 protected:
  void SetUp() override {
    AudioEditWindowTest::SetUp();
    // The live project outlives a test: no track starts selected.
    for (int t = 0; t < 256; ++t) project().SetATrackSelected(t, false);
  }
  void TearDown() override {
    CloseWindows(handles);
    AudioEditWindowTest::TearDown();
  }
  TFo_AControl* Open(int set) {
    AppStatus->EditorTrackSet = set;
    auto* w = dynamic_cast<TFo_AControl*>(harness.main()->OpenWindow(WindowKind::AudioControl));
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return nullptr;
    handles.push_back(w->Handle());
    w->Ti_Check->SetEnabled(false);
    w->SetClientSize(769, 295);
    tk::ProcessEvents();
    w->FormPaint(0);
    return w;
  }
  // The points of a track's lane, in list order: (time, value).
  static std::vector<std::pair<int, int>> Points(int track, int param) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < project().GetAudioEventCount(); ++i) {
      const TAEvent& e = project().GetAudioEvent(i);
      if (e.Track == track && IsAutomationEvent(e) && AutomationParamOf(e) == param) {
        out.emplace_back(e.Start, (e.Word & 0xFFFF) - 256);
      }
    }
    return out;
  }
  // The form point of a time and a value.
  vcl::TPoint At(TFo_AControl* w, int64_t time, int value) const {
    const int H = w->BitmapHeight();
    return vcl::Point(static_cast<int>((time - w->LeftTime) / w->Scale() + 32),
                      (256 - value) * (H - 18) / 512 + 18 + w->ToolBarHeight());
  }

  std::vector<vcl::HWND> handles;
};

TEST_F(AudioControl, ShowsTheTracksOfTheOpenersSetWithItsCaptionAndWindowMenuItem) {
  for (int t : {1, 4}) {
    project().CreateATrack(t);
    project().SetATrackSelected(t, true);
  }
  ASSERT_NE(WindowMenu, nullptr);
  const int items = WindowMenu->Count();
  TFo_AControl* sel = Open(-1);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->ShownCount, 2);
  EXPECT_EQ(sel->EditedTrack, -1);
  EXPECT_EQ(sel->Caption(), "Audio Control 2track(s) (All tracks)");
  EXPECT_EQ(sel->Ed_Track->Text(), "All");
  EXPECT_EQ(WindowMenu->Count(), items + 1);
  EXPECT_EQ(sel->WindowMenuItem->Caption(), sel->Caption());
  EXPECT_EQ(sel->Co_View->Items()->Count(), 12);
  EXPECT_EQ(sel->Co_View->Items()->Strings(10), "SPanRad");
  TFo_AControl* one = Open(4);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->EditedTrack, 4);
  EXPECT_EQ(one->Caption(), "Audio Control (Track 5)");
  EXPECT_EQ(AppStatus->EditorTrackSet, -1) << "the track set is taken";
  TFo_AControl* all = Open(-2);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->ShownCount, 256);
  EXPECT_EQ(all->Caption(), "Audio Control 256track(s) (All tracks)");
  // Track stepping walks the shown tracks and "All".
  sel->Sc_TrackClick(true);
  EXPECT_EQ(sel->EditedTrack, 1);
  sel->Sc_TrackClick(true);
  EXPECT_EQ(sel->EditedTrack, 4);
  EXPECT_EQ(sel->Caption(), "Audio Control 2track(s) (Track 5)");
  sel->Sc_TrackClick(true);
  EXPECT_EQ(sel->EditedTrack, 4) << "nothing past the last shown track";
  sel->Sc_TrackClick(false);
  sel->Sc_TrackClick(false);
  EXPECT_EQ(sel->EditedTrack, -1);
  // The item goes with the window.
  const vcl::HWND h = one->Handle();
  one->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(h));
  EXPECT_EQ(WindowMenu->Count(), items + 2);
}

TEST_F(AudioControl, TheWindowMenuOpensOneForAllTracksOrOnePerSelectedTrack) {
  for (int t : {2, 6}) {
    project().CreateATrack(t);
    project().SetATrackSelected(t, true);
  }
  // The editors that were not open before (open ones still closing from an
  // earlier test are left out).
  std::vector<vcl::TForm*> earlier;
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) earlier.push_back(vcl::Screen->Forms(i));
  auto editors = [&earlier] {
    std::vector<TFo_AControl*> found;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      auto* f = dynamic_cast<TFo_AControl*>(vcl::Screen->Forms(i));
      if (f != nullptr && std::find(earlier.begin(), earlier.end(), f) == earlier.end()) found.push_back(f);
    }
    return found;
  };
  harness.main()->Tick();  // the Window menu's items follow the selection
  tk::ChooseMenuItem(harness.main()->MWA_AControl);
  std::vector<TFo_AControl*> open = editors();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]->ShownCount, 256);
  open[0]->Close();
  tk::ProcessEvents();
  harness.main()->Tick();
  tk::ChooseMenuItem(harness.main()->MWD_AControl);
  open = editors();
  ASSERT_EQ(open.size(), 2u);
  std::vector<int> edited;
  for (TFo_AControl* f : open) edited.push_back(f->EditedTrack);
  std::sort(edited.begin(), edited.end());
  EXPECT_EQ(edited, (std::vector<int>{2, 6}));
  for (TFo_AControl* f : open) f->Close();
  tk::ProcessEvents();
}

TEST_F(AudioControl, LinesCurvesAndFreehandWriteTheViewedParameter) {
  project().CreateATrack(2);
  TFo_AControl* w = Open(2);
  ASSERT_NE(w, nullptr);
  // A line from 0 to +64 (values are taken from the pointer's y).
  w->Bu_Write->SetTag(1);
  const vcl::TPoint from = At(w, 10000, 0);
  const vcl::TPoint to = At(w, 30000, 64);
  int v0 = 0, v1 = 0;
  ASSERT_TRUE(w->ValueAt(from.Y, v0));
  ASSERT_TRUE(w->ValueAt(to.Y, v1));
  tk::Drag(w, from, to);
  std::vector<std::pair<int, int>> line = Points(2, 0);
  ASSERT_EQ(static_cast<int>(line.size()), std::abs(v1 - v0)) << "one point per value step, the last left out";
  EXPECT_EQ(line.front(), std::make_pair(10000, v0));
  EXPECT_FALSE(line.back().first == 30000);
  // Right to left gives the same values at the same times.
  tk::Drag(w, to, from);
  const std::vector<std::pair<int, int>> back = Points(2, 0);
  EXPECT_EQ(back, line);
  line = back;
  // Equal values change nothing.
  const size_t before = Points(2, 0).size();
  tk::Drag(w, At(w, 50000, 0), At(w, 60000, 0));
  EXPECT_EQ(Points(2, 0).size(), before);
  // Freehand in the pan view: only moves that change both time and value add.
  tk::ChooseComboItem(w->Co_View, 1);
  w->Bu_Write->SetTag(0);
  tk::MouseDown(w, At(w, 40000, 0).X, At(w, 40000, 0).Y);
  tk::MouseMove(w, At(w, 40000, 100).X, At(w, 40000, 100).Y, vcl::ssLeft);  // only vertical
  tk::MouseMove(w, At(w, 45000, 100).X, At(w, 45000, 100).Y, vcl::ssLeft);
  tk::MouseMove(w, At(w, 50000, 100).X, At(w, 50000, 100).Y, vcl::ssLeft);  // only horizontal
  tk::MouseUp(w, At(w, 50000, 100).X, At(w, 50000, 100).Y);
  const std::vector<std::pair<int, int>> pan = Points(2, 1);
  ASSERT_EQ(pan.size(), 2u);
  EXPECT_EQ(pan[0].first, 40000);
  EXPECT_EQ(pan[1].first, 45000);
  EXPECT_EQ(Points(2, 0), line) << "the volume lane is left alone";
  // Erasing the volume lane's range.
  tk::ChooseComboItem(w->Co_View, 0);
  tk::Click(w->Bu_Eraser);
  tk::Drag(w, At(w, 5000, 0), At(w, 35000, 0));
  EXPECT_TRUE(Points(2, 0).empty());
  EXPECT_EQ(Points(2, 1).size(), 2u);
}

TEST_F(AudioControl, WithAllTracksEditedADrawingAppliesToEveryShownTrack) {
  for (int t : {0, 3}) {
    project().CreateATrack(t);
    project().SetATrackSelected(t, true);
  }
  TFo_AControl* w = Open(-1);
  ASSERT_NE(w, nullptr);
  w->Bu_Write->SetTag(2);
  tk::Drag(w, At(w, 10000, 0), At(w, 20000, -40));
  EXPECT_FALSE(Points(0, 0).empty());
  EXPECT_EQ(Points(0, 0), Points(3, 0));
  tk::MouseDown(w, At(w, 1000, 0).X, At(w, 1000, 0).Y, vcl::mbRight);
  tk::MouseMove(w, At(w, 30000, 0).X, At(w, 30000, 0).Y, vcl::ssRight);
  tk::MouseUp(w, At(w, 30000, 0).X, At(w, 30000, 0).Y, vcl::mbRight);
  EXPECT_TRUE(Points(0, 0).empty()) << "the right button erases";
  EXPECT_TRUE(Points(3, 0).empty());
}

// The window for all tracks shows every slot, but a line, a curve or a
// freehand drawing there goes only to the tracks that exist: it makes no
// track (a line made all 256), and an erase leaves the others alone.
TEST_F(AudioControl, TheWindowForAllTracksDrawsOnlyOnTracksThatExist) {
  auto existing = [] {
    std::vector<int> out;
    for (int t = 0; t < 256; ++t) {
      if (project().ATrackExists(t)) out.push_back(t);
    }
    return out;
  };
  for (int t : {1, 5}) project().CreateATrack(t);
  const std::vector<int> before = existing();
  ASSERT_FALSE(project().ATrackExists(7));
  TFo_AControl* w = Open(-2);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ShownCount, 256);
  ASSERT_EQ(w->EditedTrack, -1);
  for (int tool : {1, 2, 3}) {
    SCOPED_TRACE(tool);
    w->Bu_Write->SetTag(tool);
    tk::Drag(w, At(w, 10000, 0), At(w, 20000, -40));
    EXPECT_EQ(existing(), before) << "no track made";
    EXPECT_FALSE(Points(1, 0).empty());
    EXPECT_EQ(Points(5, 0), Points(1, 0));
    EXPECT_TRUE(Points(7, 0).empty());
  }
  w->Bu_Write->SetTag(0);
  tk::MouseDown(w, At(w, 40000, 0).X, At(w, 40000, 0).Y);
  tk::MouseMove(w, At(w, 45000, 60).X, At(w, 45000, 60).Y, vcl::ssLeft);
  tk::MouseMove(w, At(w, 50000, 90).X, At(w, 50000, 90).Y, vcl::ssLeft);
  tk::MouseUp(w, At(w, 50000, 90).X, At(w, 50000, 90).Y);
  EXPECT_EQ(existing(), before);
  EXPECT_EQ(Points(5, 0), Points(1, 0));
  EXPECT_TRUE(Points(7, 0).empty()) << "freehand points go to no missing track";
  tk::Click(w->Bu_Eraser);
  tk::Drag(w, At(w, 5000, 0), At(w, 60000, 0));
  EXPECT_TRUE(Points(1, 0).empty());
  EXPECT_TRUE(Points(5, 0).empty());
  EXPECT_EQ(existing(), before);
}

// A take of samples 16-bit samples alternating +v and -v, and its entry.
int AddAlternatingTake(AudioProject& p, const std::string& folder, const std::string& name, int samples, int16_t v) {
  std::string bytes = {'\x44', '\xAC', 0, 0, 16, 0, 0, 0};
  for (int i = 0; i < samples; ++i) {
    const int16_t x = i % 2 == 1 ? static_cast<int16_t>(-v) : v;
    bytes += static_cast<char>(x & 0xFF);
    bytes += static_cast<char>((x >> 8) & 0xFF);
  }
  EXPECT_TRUE(test::WriteFile(folder + name, bytes));
  EXPECT_TRUE(p.AddAudioEntry(name)) << name;
  return p.GetAudioEntryCount() - 1;
}

TEST_F(AudioControl, TheEditedTracksAudioIsDrawnFaintlyBehindThePoints) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  // The take holds +-16384; its peak cache claims full scale, so each
  // drawing tells where it came from.
  const int rate = p.GetSampleRate();
  // (Written once the window is open: the main window would otherwise
  // rebuild the cache from the take meanwhile.)
  p.CreateATrack(0);
  TFo_AControl* w = Open(0);
  ASSERT_NE(w, nullptr);
  const int entry = AddAlternatingTake(p, home.Path(), "w.WAF", rate * 10, 16384);
  test::WritePeakFile(home.Path() + "w.wvd", 100, 32767, rate * 10 / 256 + 1, 32767, -32768);
  p.InsertAudioEvent(0, 0, 0, 0, entry);
  p.InsertAudioEvent(0, 100000, 0, 0, kStopMarker);
  w->RefreshEvent();
  const int H = w->BitmapHeight();
  const int mid = (H - 18) / 2 + 18;
  const int half = std::min(H - 18, 256) / 2;
  const vcl::TColor faint = vcl::ColorToRGB(static_cast<vcl::TColor>(
      BlendColor(static_cast<TPixel>(vcl::ColorToRGB(AppSetting->GetWaveColor()) & 0xFFFFFF), 0xFFFFFF, 0.75f)));
  // The value grid's lines are drawn over the audio.
  const std::vector<int> grid = {mid, (H - 18) / 4 + 18, (3 * H - 54) / 4 + 18};
  auto onGrid = [&](int y) { return std::find(grid.begin(), grid.end(), y) != grid.end(); };
  auto top = [&](int x) {
    for (int y = 19; y < H; ++y) {
      if (onGrid(y)) continue;
      if ((vcl::ColorToRGB(w->Picture()->Canvas()->Pixels(x, y)) & 0xFFFFFF) == (faint & 0xFFFFFF)) return y;
    }
    return -1;
  };
  const int x = 100;
  for (const auto& [zoom, expected] : {std::pair{4, mid - half * 32767 / 0x8000}, std::pair{8, mid - half / 2}}) {
    SCOPED_TRACE(zoom);
    w->SetZoom(zoom);
    EXPECT_EQ(top(x), onGrid(expected) ? expected + 1 : expected);
  }
  // Past the track's audio, and with "All" edited, nothing is drawn.
  w->SetZoom(4);
  EXPECT_EQ(top(33 + 100000 / AControlScale(4) + 5), -1);
  w->Sc_TrackClick(false);
  ASSERT_EQ(w->EditedTrack, -1);
  EXPECT_EQ(top(x), -1);
  // A peak cache of another version draws nothing at coarse zoom.
  w->Sc_TrackClick(true);
  test::WritePeakFile(home.Path() + "w.wvd", 99, 32767, rate * 10 / 256 + 1, 32767, -32768);
  w->FormPaint(0);
  EXPECT_EQ(top(x), -1);
}

TEST_F(AudioControl, ReadsPositionAndValueUnderThePointer) {
  project().CreateATrack(0);
  TFo_AControl* w = Open(0);
  ASSERT_NE(w, nullptr);
  tk::ChooseComboItem(w->Co_View, 10);
  const vcl::TPoint p = At(w, 20000, 128);
  tk::MouseMove(w, p.X, p.Y);
  int v = 0;
  ASSERT_TRUE(w->ValueAt(p.Y, v));
  EXPECT_EQ(w->La_Info2->Caption(), std::to_string(v) + " (" + std::to_string(v * 180 / 256) + ")");
  EXPECT_FALSE(w->La_Info1->Caption().empty());
  EXPECT_EQ(w->HoverTime, 20000);
  // The wheel zooms with the left button held and scrolls otherwise.
  w->FormMouseWheel(-120, vcl::ssCtrl);
  EXPECT_EQ(w->Zoom, 7);
  w->FormMouseWheel(120, vcl::ssCtrl);
  w->FormMouseWheel(120, vcl::ssCtrl);
  EXPECT_EQ(w->Zoom, 5);
}

TEST_F(AudioControl, ScrollingFindsTheSameVisiblePointsAsAFreshBuild) {
  // Irregular points on two shown tracks and one hidden one, some far apart
  // (a point stays visible until the next point of its lane).
  for (int t : {1, 3, 5}) project().CreateATrack(t);
  for (int t : {1, 3}) project().SetATrackSelected(t, true);
  std::mt19937 rng(20261215);
  int32_t time = 0;
  for (int k = 0; k < 400; ++k) {
    time += static_cast<int32_t>(rng() % (k % 37 == 0 ? 400000 : 9000));
    const int track = std::array<int, 3>{1, 3, 5}[rng() % 3];
    const int param = rng() % 4 == 0 ? kAutoPan : kAutoVolume;
    project().InsertAudioEvent(track, time, 0, 0, AutomationPointWord(param, static_cast<int>(rng() % 513) - 256));
  }
  project().Regions().SortAudioEvents(kLiveLayer);
  TFo_AControl* w = Open(-1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ShownCount, 2);
  // What a search of every event finds.
  auto visible = [&] {
    std::vector<int> out;
    for (int i = 0; i < project().GetAudioEventCount(); ++i) {
      const TAEvent& e = project().GetAudioEvent(i);
      if ((e.Track == 1 || e.Track == 3) && e.Start < w->RightTime && e.NextStart >= w->LeftTime) out.push_back(i);
    }
    return out;
  };
  struct Step {
    int64_t left;
    int zoom;
  };
  // Right in uneven steps, a step back, right again, coarser and finer zoom.
  const Step steps[] = {{0, 6},        {15000, 6},   {15100, 6},   {90000, 6},   {700000, 6},
                        {650000, 6},   {650000, 6},  {1400000, 3}, {1400050, 3}, {2500000, 9},
                        {2600000, 12}, {2100000, 12}, {int64_t{time} + 10, 6}, {int64_t{time} + 900000, 6}};
  // The view moved step by step, each search starting from the memo the
  // step before left.
  std::vector<std::vector<int>> scrolled;
  bool memoMoved = false;
  for (const Step& step : steps) {
    w->Zoom = step.zoom;
    w->LeftTime = step.left;
    w->FormPaint(4);
    scrolled.push_back(w->ViewEvents);
    EXPECT_EQ(w->ViewEvents, visible()) << step.left;
    memoMoved = memoMoved || w->ViewMemoFirst > 0;
  }
  EXPECT_TRUE(memoMoved) << "the search starts further on as the view moves right";
  // Each view built afresh, without a memo.
  for (size_t k = 0; k < std::size(steps); ++k) {
    w->Zoom = steps[k].zoom;
    w->LeftTime = steps[k].left;
    w->FormPaint(4);
    w->RefreshEvent();
    EXPECT_EQ(w->ViewEvents, scrolled[k]) << steps[k].left;
  }
  // Past the last point only the last point of each lane stays visible.
  EXPECT_FALSE(w->ViewEvents.empty());
  for (int i : w->ViewEvents) EXPECT_EQ(project().GetAudioEvent(i).NextStart, kNoNextStart);

  // Points drawn while the view stands (before the memo's position, and
  // reaching into the view) are found at the next tick.
  w->LeftTime = 700000;
  w->FormPaint(4);
  DrawAutomationLine(project(), 1, 1000, 700500, 0, AutomationLane(kAutoPan), 40, -40);
  w->Ti_Check->SetEnabled(true);
  w->Ti_CheckTimer(w->Ti_Check);
  w->Ti_Check->SetEnabled(false);
  EXPECT_EQ(w->ViewEvents, visible());
}

}  // namespace
}  // namespace tw
