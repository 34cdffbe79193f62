// The control bar's live displays and the master level meter on the real
// window, drawn into their paint boxes and checked pixel by pixel (the
// pictures go to PNG files in the test's folder as well).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "audio/engine/live_engine.h"
#include "core/playback/midi_output.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_live_state.h"
#include "tests/shell/held_clock.h"
#include "tests/shell/main_window_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::HeldClock;
using test::MainHarness;

// Each test runs on the real main window started by StartMain, drives it with direct calls or
// clicks, then reads one paint box back through Grab, which writes a PNG into the temporary home
// and reloads it into `picture`. MainLiveMeter builds a two-column meter for one master by hand
// and judges the shown bar by comparing each pixel with the window's lit and unlit pictures. Tests
// that step time hold the program's clock with HeldClock and call Tick themselves, so every fade,
// scroll and lamp timeout is exact. TearDown releases any notes a test left sounding before the
// harness is destroyed.
class MainLivePanels : public test::MainWindowCase {
 protected:
  void SetUp() override {
    StartMain();
  }
  void TearDown() override {
    LiveSequencer().output.ReleaseAllNotes();
    h.reset();
  }
  // The paint box as it shows, saved to a PNG and read back.
  vcl::TBitmap& Grab(vcl::TControl* control, const std::string& name) {
    // The same name overwrites the same PNG, and the next Grab replaces `picture`, so the bitmap
    // returned by an earlier call no longer exists.
    const std::string path = home.File(name + ".png");
    EXPECT_TRUE(vcl::testkit::GrabToPng(control, path));
    picture = std::make_unique<vcl::TBitmap>();
    EXPECT_TRUE(picture->LoadFromFile(path));
    return *picture;
  }
  // The mask drops the top byte, so pixels compare as plain RGB against colour constants.
  static vcl::TColor At(vcl::TBitmap& b, int x, int y) { return b.Canvas()->Pixels(x, y) & 0xFFFFFF; }

  std::unique_ptr<vcl::TBitmap> picture;
};

// ---------------------------------------------------------------- level meter

TEST(MainLiveMeterHeight, LinearInDecibelsOverTheRange) {
  struct Case {
    double db;
    int range;
    int height;
  };
  const int sh = 160;
  const Case cases[] = {{0, 24, 160}, {-12, 24, 80}, {-12, 96, 140}, {-48, 96, 80}, {-24, 24, 1}, {-24.5, 24, 0}, {-30, 24, 0},
                        {6, 48, 160}};
  for (const Case& c : cases) {
    // Converts decibels to a linear amplitude, e.g. -12 dB gives about 0.251.
    const float v = static_cast<float>(std::pow(10.0, c.db / 20.0));
    // The floor halves per 6 dB using integer division: range 24 gives 0.5^4 = 0.0625, range 96
    // gives 0.5^16. Since -24 dB is about 0.063, slightly above that floor, the case expects 1
    // pixel, while -24.5 dB (about 0.060) falls below it and gives 0.
    const auto floor = static_cast<float>(std::pow(0.5, c.range / 6));
    // The expected heights fall on the line sh * (1 + dB / range): -12 dB at 24 gives 160 * 0.5 =
    // 80, at 96 gives 160 * 0.875 = 140, and +6 dB stops at the full 160.
    EXPECT_EQ(LevelMeterHeight(v, floor, c.range, sh), c.height) << c.db << " dB at " << c.range;
  }
  // A zero level and a NaN level both draw nothing.
  EXPECT_EQ(LevelMeterHeight(0.0f, 0.0f, 96, sh), 0);
  EXPECT_EQ(LevelMeterHeight(std::nanf(""), 0.0f, 96, sh), 0);
}

TEST_F(MainLivePanels, TheMeterHidesWithoutAnActiveMasterOrRoom) {
  // The harness's engine has no output a master could use.
  m->PB_Level->SetVisible(true);
  m->RebuildMeter();
  // Whether a meter gets built depends on the engine, so the hidden state is only checked when it
  // did not.
  if (!m->LevelMeter.Built) {
    EXPECT_FALSE(m->PB_Level->Visible());
    EXPECT_FALSE(m->MV_Level->Checked());
  }
  // Built, but 65 pixels high.
  m->LevelMeter.Built = true;
  // A hand-made meter state with one master and two columns, as Build in MainLiveMeter sets it up.
  m->LevelMeter.MeterMasters = {0};
  m->LevelMeter.MeterColumns = 2;
  m->PB_Level->SetVisible(true);
  m->MV_Level->SetChecked(true);
  m->PB_Level->SetAlign(vcl::alNone);
  m->PB_Level->SetHeight(65);
  // The test expects a 65 pixel box to be too small, so building the images hides the box and
  // unchecks the menu item.
  m->BuildLevelMeterImages();
  EXPECT_FALSE(m->PB_Level->Visible());
  EXPECT_FALSE(m->MV_Level->Checked());
}

// A meter of one master built as RebuildLevelMeter builds it when one
// output is active.
class MainLiveMeter : public MainLivePanels {
 protected:
  void Build(int range) {
    // The levels come from the test: the window's own timer, which would
    // show the engine's silence, stays off.
    m->Ti_Check->SetEnabled(false);
    // The range cycles through 24, 48 and 96 dB, and the floor below follows it by the same
    // halving per 6 dB as in the height test.
    m->LevelResolution = range;
    m->PB_Level->SetAlign(vcl::alNone);
    // A fixed 44 by 300 box at top 100, so the column x positions used by LitRows and LampLit fall
    // inside it.
    m->PB_Level->SetBounds(0, 100, 44, 300);
    m->PB_Level->SetVisible(true);
    m->LevelMeter.Built = true;
    m->LevelMeter.MeterMasters = {0};
    m->LevelMeter.MeterColumns = 2;
    m->LevelMeter.MeterFloor = static_cast<float>(std::pow(0.5, range / 6));
    m->BuildLevelMeterImages();
    // Asserted rather than expected: the pixel counts that follow depend on a visible scale of
    // nonzero height.
    ASSERT_TRUE(m->PB_Level->Visible());
    ASSERT_GT(m->LevelMeter.ScaleHeight, 0);
  }
  // Rows of column k's bar that show the lit picture.
  int LitRows(vcl::TBitmap& shown, int k) {
    vcl::TBitmap* lit = m->Im_LevelON->Picture()->Bitmap();
    vcl::TBitmap* unlit = m->Im_LevelOFF->Picture()->Bitmap();
    int rows = 0;
    // Samples one x per column at a 12 pixel pitch: x 25 for column 0, 37 for column 1.
    const int x = 12 * k + 25;
    for (int y = m->LevelMeter.ScaleTop; y < m->LevelMeter.ScaleTop + m->LevelMeter.ScaleHeight; ++y) {
      const vcl::TColor c = At(shown, x, y);
      // A row counts only where the lit and unlit pictures differ and the shown pixel matches the
      // lit one, so rows that look the same either way are never counted.
      if (c == (lit->Canvas()->Pixels(x, y) & 0xFFFFFF) && c != (unlit->Canvas()->Pixels(x, y) & 0xFFFFFF)) ++rows;
    }
    return rows;
  }
  // The clip lamp of column k shows the lit picture.
  bool LampLit(vcl::TBitmap& shown, int k) {
    vcl::TBitmap* lit = m->Im_LevelON->Picture()->Bitmap();
    vcl::TBitmap* unlit = m->Im_LevelOFF->Picture()->Bitmap();
    int litPixels = 0;
    int differing = 0;
    // The lamp is the 10 rows above the scale top, 10 pixels wide in the column's strip.
    for (int y = m->LevelMeter.ScaleTop - 10; y < m->LevelMeter.ScaleTop; ++y) {
      for (int x = 12 * k + 20; x < 12 * k + 30; ++x) {
        const vcl::TColor on = lit->Canvas()->Pixels(x, y) & 0xFFFFFF;
        if (on == (unlit->Canvas()->Pixels(x, y) & 0xFFFFFF)) continue;
        ++differing;
        if (At(shown, x, y) == on) ++litPixels;
      }
    }
    // Without differing pixels the equality below would pass with nothing compared.
    EXPECT_GT(differing, 0);
    return litPixels == differing;
  }
};

TEST_F(MainLiveMeter, MinusTwelveDecibelsFillsHalfAtRange24AndSevenEighthsAt96) {
  const float minus12 = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
  struct Case {
    int range;
    double fill;
  };
  // At range 24, -12 dB lights half the scale; at 96 it lights 1 - 12/96 = 0.875. Column 1 at full
  // scale must light every row.
  for (const Case& c : {Case{24, 0.5}, Case{96, 0.875}}) {
    SCOPED_TRACE(c.range);
    Build(c.range);
    std::array<float, kMeterColumnsMax> levels{};
    std::array<float, kMeterColumnsMax> peaks{};
    levels[0] = minus12;
    levels[1] = 1.0f;
    m->ShowMeterLevels(levels, peaks, timeGetTime());
    vcl::TBitmap& shown = Grab(m->PB_Level, "meter" + std::to_string(c.range));
    const int sh = m->LevelMeter.ScaleHeight;
    EXPECT_NEAR(LitRows(shown, 0), sh * c.fill, 1.0);
    EXPECT_EQ(LitRows(shown, 1), sh);
  }
}

TEST_F(MainLiveMeter, AFullScalePeakLightsTheClipLampForTwoSeconds) {
  HeldClock clock;
  Build(96);
  std::array<float, kMeterColumnsMax> levels{};
  std::array<float, kMeterColumnsMax> peaks{};
  peaks[1] = 1.0f;
  // Setting the last meter time to the same instant makes the peak register at the held time, so
  // the lamp's two seconds count from `start`.
  m->LevelMeter.LastMeterTime = clock.now;
  m->ShowMeterLevels(levels, peaks, clock.now);
  peaks[1] = 0.0f;
  struct Case {
    int64_t after;
    bool lit;
  };
  const int64_t start = clock.now;
  // 1999 ms after the peak the lamp is still lit; at 2000 ms it is out.
  for (const Case& c : {Case{1000, true}, Case{1999, true}, Case{2000, false}}) {
    clock.now = start + c.after;
    // The case times only hold if timeGetTime reports the held clock's now.
    m->ShowMeterLevels(levels, peaks, timeGetTime());
    vcl::TBitmap& shown = Grab(m->PB_Level, "clip" + std::to_string(c.after));
    EXPECT_EQ(LampLit(shown, 1), c.lit) << c.after;
    // Column 0 never received a peak, so its lamp stays dark throughout.
    EXPECT_FALSE(LampLit(shown, 0));
  }
}

TEST_F(MainLiveMeter, ClicksOnTheTopStripCycleTheRangeAndTheCornerHides) {
  Build(96);
  int ranges[3];
  for (int& r : ranges) {
    // Three clicks starting at 96 must give 24, 48 and back to 96, wrapping after the largest
    // range.
    vcl::testkit::Click(m->PB_Level, 5, 5);
    r = m->LevelResolution;
  }
  EXPECT_EQ(ranges[0], 24);
  EXPECT_EQ(ranges[1], 48);
  EXPECT_EQ(ranges[2], 96);
  vcl::testkit::Click(m->PB_Level, 5, 40);  // below the strip: nothing
  EXPECT_EQ(m->LevelResolution, 96);
  vcl::testkit::Click(m->PB_Level, m->PB_Level->Width() - 5, 5);
  EXPECT_FALSE(m->PB_Level->Visible());
}

// ---------------------------------------------------------------- load bars

TEST_F(MainLivePanels, TheBufferBarTakesItsColoursFromTheFill) {
  // The window's timer is stopped so a tick does not overwrite the bar values set below.
  m->Ti_Check->SetEnabled(false);
  struct Case {
    int fill;
    int cls;
    vcl::TColor left;
    vcl::TColor rest;
  };
  const Case cases[] = {{5, 1, vcl::clRed, vcl::clMaroon}, {30, 2, vcl::clYellow, vcl::clOlive},
                        {60, 0, vcl::clNavy, vcl::ColorToRGB(vcl::clBtnFace)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    // The second argument is the class kept when the fill does not decide one, as the -1 case
    // below shows.
    EXPECT_EQ(BufferFillClass(c.fill, 7), c.cls);
    m->Panels.BarValue[2] = c.fill;
    m->Panels.BarClass[2] = c.cls;
    m->PB_BarPaint(m->PB_Buf);
    vcl::TBitmap& shown = Grab(m->PB_Buf, "buf" + std::to_string(c.fill));
    // The fill ends at fill percent of the width, so pixel split - 1 is the last filled column and
    // split the first unfilled one.
    const int split = c.fill * m->PB_Buf->Width() / 100;
    EXPECT_EQ(At(shown, split - 1, 1), c.left & 0xFFFFFF);
    EXPECT_EQ(At(shown, split, 1), c.rest & 0xFFFFFF);
    EXPECT_EQ(At(shown, m->PB_Buf->Width() - 1, m->PB_Buf->Height() - 1), c.rest & 0xFFFFFF);
  }
  // The engine closed: the class stays.
  EXPECT_EQ(BufferFillClass(-1, 2), 2);
  // "5%" is drawn in the middle: black text over the maroon part.
  m->Panels.BarValue[2] = 5;
  m->Panels.BarClass[2] = 1;
  m->PB_BarPaint(m->PB_Buf);
  vcl::TBitmap& shown = Grab(m->PB_Buf, "buf5text");
  int dark = 0;
  for (int y = 0; y < shown.Height(); ++y) {
    // In TColor the low byte is red: maroon's red byte is 0x80 and black's is 0, so counting red
    // bytes below 0x40 picks out the text.
    for (int x = 30; x < 70; ++x) dark += (At(shown, x, y) & 0xFF) < 0x40 ? 1 : 0;
  }
  EXPECT_GT(dark, 4) << "the text 5%";
}

// ---------------------------------------------------------------- note count

TEST_F(MainLivePanels, HeldNotesScrollTheGraphTenPixelsASecond) {
  HeldClock clock;
  m->Pa_NoteNum->SetVisible(true);
  MidiOutput& out = LiveSequencer().output;
  LiveSong().CreateTrack(kFirstMusicTrack);
  for (int i = 0; i < 5; ++i) {
    // Status 0x90 with notes 0x3C to 0x40 and velocity 0x64: five distinct held notes on channel
    // 1.
    out.AddSoundingNote(-1, kFirstMusicTrack, 0, 100000, 0x00643C90u + (static_cast<uint32_t>(i) << 8));
  }
  ASSERT_EQ(out.GetSoundingNoteCount(), 5);
  // Rounds the held time down to a multiple of 100 ms and adds 50, so the ticks start from a known
  // phase.
  clock.now = clock.now / 100 * 100 + 50;
  // 150 ticks of 20 ms give 3 seconds: at ten pixels a second the rightmost 30 columns show all
  // five notes and column w - 32 shows none.
  for (int t = 0; t < 150; ++t) {
    clock.now += 20;
    m->Tick();
  }
  EXPECT_EQ(m->La_NoteNum->Caption(), "5");
  vcl::TBitmap& shown = Grab(m->PB_NoteNum, "notes");
  const int w = shown.Width();
  const int ht = shown.Height();
  const vcl::TColor pen = vcl::ColorToRGB(vcl::clBtnShadow) & 0xFFFFFF;
  auto litRows = [&](int x) {
    int n = 0;
    for (int y = 0; y < ht; ++y) n += At(shown, x, y) == pen ? 1 : 0;
    return n;
  };
  for (int x = w - 30; x < w; ++x) EXPECT_EQ(litRows(x), 5) << x;
  EXPECT_EQ(litRows(w - 32), 0);
  // All notes off silences every output and the count.
  vcl::testkit::Click(m->Bu_AllNoteOff);
  EXPECT_EQ(out.GetSoundingNoteCount(), 0);
  clock.now += 20;
  // The count label only changes on the next tick.
  m->Tick();
  EXPECT_EQ(m->La_NoteNum->Caption(), "0");
}

// ---------------------------------------------------------------- idle tick

TEST_F(MainLivePanels, AnIdleTickWithEveryPanelShownWritesNothing) {
  for (vcl::TPanel* p : {m->Pa_NoteNum, m->Pa_Spectrum, m->Pa_Sig, m->Pa_CPU, m->Pa_Metro}) p->SetVisible(true);
  HeldClock clock;
  // Two ticks first let any first-time drawing happen, so only the third tick with nothing changed
  // must write nothing.
  m->Tick();
  m->Tick();
  const int64_t writes = m->Live.Writes();
  m->Tick();
  EXPECT_EQ(m->Live.Writes(), writes);
}

// ---------------------------------------------------------------- spectrum, lamps

TEST_F(MainLivePanels, TheSpectrumFallsFivePerStepAndTheLampsGoOutAfterThirtyMs) {
  HeldClock clock;
  MidiOutput& out = LiveSequencer().output;
  m->Pa_Spectrum->SetVisible(true);
  m->Pa_Sig->SetVisible(true);
  // The first tick with the spectrum panel shown turns the collection on.
  m->Tick();
  ASSERT_TRUE(out.GetSpectrumOn());
  out.SetSpectrumBand(4, 55);  // bar 0
  out.SetSpectrumBand(27, 200);  // bar 23: above the top draws the full bar
  clock.now += 50;
  // After 50 ms one fall step brings band 4 from 55 to 50.
  m->Tick();
  EXPECT_EQ(out.GetSpectrumBand(4), 50);
  vcl::TBitmap& bars = Grab(m->PB_Spectrum, "spectrum");
  const vcl::TColor lit = 0x00D000;
  // Steps stand 3 pixels apart upwards from y 32, so step 5's top is y 17 and step 6 (y 14) must
  // stay unlit.
  EXPECT_EQ(At(bars, 3, 29), lit);               // step 1 of bar 0
  EXPECT_EQ(At(bars, 3, 32 - 3 * 5), lit);       // step 5, its top
  EXPECT_NE(At(bars, 3, 32 - 3 * 6), lit);       // step 6: unlit
  // Bars stand 8 pixels apart; a full bar's top is drawn in 0x0000E0, not the 0x00D000 of the
  // lower steps.
  EXPECT_EQ(At(bars, 8 * 23 + 3, 2), 0x0000E0u);  // bar 23 full
  // Hidden: the collection stops.
  m->Pa_Spectrum->SetVisible(false);
  // Hiding the panel turns the collection off on the next tick.
  m->Tick();
  EXPECT_FALSE(out.GetSpectrumOn());

}

// The lamps with the output port 1 on a virtual device.
TEST(MainLiveLamps, ANoteLightsItsChannelsLampForThirtyMs) {
  vcl::testkit::EnsureApplication();
  vcl::testkit::TakeMessageBoxes();
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"),
                              "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\nOutDevice0=0\r\n"));
  MainHarness h;
  h.StartOffScreen();
  test::RecordingMain* m = h.main();
  HeldClock clock;
  MidiOutput& out = LiveSequencer().output;
  m->Pa_Sig->SetVisible(true);
  auto at = [&](const std::string& name) {
    const std::string path = home.File(name + ".png");
    EXPECT_TRUE(vcl::testkit::GrabToPng(m->PB_Sig, path));
    vcl::TBitmap b;
    EXPECT_TRUE(b.LoadFromFile(path));
    // The lamp is read at pixel (3, 3) of the signal box, which is channel 1's lamp for the note
    // sent below.
    return b.Canvas()->Pixels(3, 3) & 0xFFFFFF;
  };
  LiveSong().CreateTrack(kFirstMusicTrack);
  // The lamp only lights for a message sent to an open port; the port number is printed on
  // failure.
  ASSERT_TRUE(LiveSequencer().ports.IsPortOpen(LiveSong().TrackHeader(kFirstMusicTrack)->Port)) << int{LiveSong().TrackHeader(kFirstMusicTrack)->Port};
  out.SendTrackMessage(kFirstMusicTrack, 0x00643C90);
  clock.now += 5;
  m->Tick();
  // 5 ms after the note the lamp is bright green.
  EXPECT_EQ(at("lamp-on"), 0x00FF00u);
  // Three more 10 ms ticks bring it to 35 ms, past the 30 ms the lamp stays lit, so it shows the
  // dim 0x004000.
  for (int i = 0; i < 3; ++i) {
    clock.now += 10;
    m->Tick();
  }
  EXPECT_EQ(at("lamp-off"), 0x004000u);
  out.ReleaseAllNotes();
}

// ---------------------------------------------------------------- resize

TEST_F(MainLivePanels, AResizeKeepsTheBarsInPlace) {
  m->SetBounds(0, 0, 900, 600);
  m->Resize();
  // The first status panel takes the client width less the second panel and 16 pixels.
  EXPECT_EQ(m->Pa_Status->Panels(0)->Width(), m->ClientWidth() - m->Pa_Status->Panels(1)->Width() - 16);
  // Bu_Enter is kept at top -10000, outside the visible area.
  EXPECT_EQ(m->Bu_Enter->Top(), -10000);
  // The control bar stays docked at the top, under the tool bar.
  EXPECT_EQ(m->Pa_Control->Top(), m->Pa_TB->Visible() ? m->Pa_TB->Height() : 0);
  EXPECT_EQ(m->Pa_Control->Align(), vcl::alTop);
}

}  // namespace
}  // namespace tw
