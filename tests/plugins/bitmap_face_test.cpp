// The editor frame of the bitmap-faced effects, driven through the window
// layer with a window of its own: a face, two knobs (hit radius 17, pointers
// from radius 14 to 10), a power lamp, a LIB area and a timer that paints
// into Im_Disp when the DSP raised the meter flag.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/bitmapface/bitmap_face.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/guidraw.h"
#include "tests/support/sprite_sheet.h"
#include "tests/support/temp_home.h"

namespace tw::plug {
namespace {

using test::At;
using vcl::Rect;

#pragma pack(push, 1)
// Packed parameter block of 12 bytes: two knob floats, then the power byte at offset 8, then three
// reserved bytes. The description below declares the same size and power offset.
struct TFaceTestParams {
  float Value[2];  // the knobs, 0 .. 1
  std::uint8_t Power;
  std::uint8_t Reserved[3];
};
#pragma pack(pop)
// Holds the packed layout to the 12 bytes that kFaceTest's BlockSize declares. PowerByte 8 also
// depends on Power following exactly two floats with no padding.
static_assert(sizeof(TFaceTestParams) == 12);

// The registry section "Facetest" is what the library test expects to see in the dialog. BlockSize
// and PowerByte mirror TFaceTestParams.
constexpr TPlugDescription kFaceTest{.Name = "Facetest",
                                     .PlugName = "Facetest|Facetest",
                                     .Version = 100,
                                     .Exports = 14,
                                     .PostWaveChannels = kNoChannels,
                                     .PostWaveDataChannels = ChannelCounts({1, 2}),
                                     .BlockType = "TFaceTestParams",
                                     .BlockSize = 12,
                                     .PowerByte = 8,
                                     .RegistrySection = "Facetest"};

// Number of meter values the module's TMeterStore holds. The tests publish arrays of exactly this
// length.
constexpr int kMeters = 4;
constexpr vcl::TColor kPointer = vcl::clLime;  // 0x00FF00 in the canvas's order
// The lime pointer as read back from a picture, with alpha masked off by the comparisons. Green
// sits in the middle byte, so the canvas's red-blue order leaves it at 0x00FF00.
constexpr TPixel kPointerPixel = 0x0000FF00u;

// The knobs: kind 1 at (50, 50), kind 2 at (80, 50), close enough that a
// press between them hits both.
TFaceLayout TestLayout() {
  TFaceLayout l;
  l.FaceWidth = 200;
  l.FaceHeight = 100;
  l.SheetWidth = 60;
  l.SheetHeight = 30;
  // With the meter-flag timer, a tick paints the displays only when the DSP side has published
  // since the last tick. The tests rely on this to count paints.
  l.Timer = TFaceTimer::kMeterFlag;
  l.DisplayImage = true;
  l.TimerFillsDisplay = true;
  l.Lamp = {171, 5, 189, 15};  // 170 < x < 190, 4 < y < 16
  l.LitLamp = Rect(0, 0, 20, 12);
  l.LitLampAt = vcl::Point(170, 4);
  l.Library = {140, 5, 165, 15};
  // Each knob is kind, centre x and y, hit radius 17 taken inclusively, then pointer radii 14 and
  // 10. The centres are 30 apart, so a press at x 65 lies 15 from both and within both radii.
  l.Knobs = {{1, 50, 50, 17, true, 14, 10}, {2, 80, 50, 17, true, 14, 10}};
  l.PointerColor = kPointer;
  l.PointerWidth = 3;
  l.PointerMode = vcl::pmCopy;
  l.ArtSeed = 7;
  // Paints the unlit face and the sprite sheet once. The sheet's lit lamp fills the LitLamp
  // rectangle at 0,0 to 20,12, and the meter segments sit in rows 20 to 26.
  l.DrawArt = [](TGUIDIB& face, TGUIDIB& sheet) {
    face.MakeOpaque();
    face.MetalGradient(0, 0, 200, 100, 0x303840u, 0x506070u, 0x101010u, 0x101010u);
    for (const int cx : {50, 80}) {
      const TDial2 dial(16, 15, 14, 0xC0C0C0u, 0x303030u, 2.0f, 3, 0.5f);
      dial.DrawTo(&face, cx, 50);
    }
    // The face carries its own unlit lamp at the lamp area, so with power off the picture shows
    // this rather than the sheet's lit copy.
    const TLED unlit(10, 12, 0xFF4040u, false);
    unlit.DrawTo(&face, 180, 10);
    // The sheet: the lit lamp, and a meter bar of 50 segments.
    sheet.MakeOpaque();
    sheet.FillColor(0x202020u);
    const TLED lit(10, 12, 0xFF4040u, true);
    lit.DrawTo(&sheet, 10, 6);
    // One-pixel segments at even x from 0 to 48 give 25 lit columns across the 50-pixel bar.
    for (int x = 0; x < 50; x += 2) {
      TGUIDIB segment(1, 6);
      segment.MakeOpaque();
      segment.FillColor(0xFFC000u);
      segment.DrawTo(&sheet, x, 20);
    }
  };
  return l;
}

class TFaceTestModule;

class TFaceTestWindow : public TBitmapFaceEditor {
 public:
  TFaceTestWindow(TPlugModule& module, TMeterStore* meters) : TBitmapFaceEditor(module, TestLayout(), meters) {}

  // Reinterprets the module's raw block as TFaceTestParams. It depends on the block having this
  // struct's packed layout.
  TFaceTestParams& Block() const { return *reinterpret_cast<TFaceTestParams*>(Module().Block()); }
  // Counts PaintDisplays calls. The tests read it before and after an action to tell whether a
  // display paint happened.
  int Displays = 0;

 protected:
  // A meter bar of 50 pixels from meter 0, and the bar's sprite under knob 1.
  void PaintDisplays(vcl::TBitmap&) override {
    ++Displays;
    const float v = std::clamp(Meters()->Value(0), 0.0f, 1.0f);
    CopySprite(Rect(0, 20, static_cast<int>(v * 50.0f), 26), 10, 88);
    CopySprite(Rect(0, 20, 40, 26), 30, 44);
  }
  // Maps the stored 0..1 value onto 0..300 degrees of travel, and KnobMoved inverts it. For
  // example, 0.25 gives t 75, and the pointer then stands at 30 + 75 = 105 degrees.
  double KnobT(int kind) const override { return 300.0 * Block().Value[kind - 1]; }
  void KnobMoved(int kind, double t) override { Block().Value[kind - 1] = static_cast<float>(t / 300.0); }
};

class TFaceTestModule : public TPlugModuleOf<TFaceTestParams> {
 public:
  TFaceTestModule() : TPlugModuleOf(kFaceTest), Meters(kMeters) {}
  TMeterStore Meters;
  std::atomic<int> Rebuilds{0};

 protected:
  // Defaults give knob values 0.25 and 0.75 with power on, the values several tests start from.
  void InitDefaults() override { State = {{0.25f, 0.75f}, 1, {}}; }
  // Any value outside 0..1, NaN included since both comparisons fail, is replaced by 0.
  void CheckState(TFaceTestParams& b) override {
    for (float& v : b.Value) {
      if (!(v >= 0.0f && v <= 1.0f)) v = 0.0f;
    }
  }
  // Counts rebuilds so the tests can check that each knob move recalculates exactly once.
  bool Rebuild(int32_t, bool) override {
    ++Rebuilds;
    return true;
  }
  // The editor is given the module's own meter store, which is the one the tests publish into.
  TPlugEditor* CreateEditor() override { return vcl::CreateForm<TFaceTestWindow>(*this, &Meters); }
};

// The preset Library reaches the library through its own entries.
TFaceTestModule* g_live = nullptr;
// The library's entries reach the module through g_live, so it must be set before StartUp and
// cleared only after destruction.
void TW_STDCALL TestSetData(void* block, int32_t size) { g_live->EntrySetData(block, size); }
void TW_STDCALL TestGetData(void** block, int32_t* size) { g_live->EntryGetData(block, size); }

class BitmapFace : public ::testing::Test {
 protected:
  // Config home points at a temporary directory so registry and library files land there. g_live
  // is set before StartUp, which takes these entries. Posting one silent frame at 48000 gives a
  // sample rate, so later recalculations rebuild.
  BitmapFace() {
    vcl::testkit::EnsureApplication();
    setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    g_live = &module;
    module.StartUp(TestSetData, TestGetData);
    // A sample rate, so that every recalculation rebuilds.
    float silence[2] = {0.0f, 0.0f};
    module.EntryPostWaveData(silence, 48000, 2, 1);
    // The tests call TimerTick themselves, so the real timer is stopped to keep paint counts
    // deterministic.
    window().Ti_Paint->SetEnabled(false);  // the tests tick it themselves
  }
  // Pending window events are processed after destroying and before clearing g_live, since those
  // events may still reach the entries.
  ~BitmapFace() override {
    module.EntryDestroy();
    vcl::testkit::ProcessEvents();
    g_live = nullptr;
    unsetenv("XDG_CONFIG_HOME");
  }
  TFaceTestWindow& window() { return *static_cast<TFaceTestWindow*>(module.Editor()); }
  void Show() {
    module.EntryShow();
    vcl::testkit::ProcessEvents();
  }
  // The pointer's middle point of a knob at its value.
  static vcl::TPoint PointerMiddle(int cx, int cy, double v) { return KnobPoint(cx, cy, 12.0, 30.0 + 300.0 * v); }

  test::TempHome home;
  TFaceTestModule module;
};

TEST_F(BitmapFace, ShowingSizesTheClientToTheFaceAndNamesTheWindow) {
  Show();
  EXPECT_TRUE(window().Visible());
  EXPECT_EQ(window().ClientWidth(), 200);
  EXPECT_EQ(window().ClientHeight(), 100);
  EXPECT_EQ(window().Caption(), "Facetest  ");
  EXPECT_TRUE(module.EditorShown());
  EXPECT_EQ(window().Picture().Width(), 200);
  EXPECT_EQ(window().Face().Width(), 200);
  EXPECT_EQ(window().Sheet().Height(), 30);
  EXPECT_EQ(window().Picture().Canvas()->Font()->Color(), vcl::clWhite);
  EXPECT_FALSE(window().Im_Face->Visible());
  EXPECT_FALSE(window().Im_Face2->Visible());
}

// The hit test is inclusive at 17. (8, 15) lies exactly 17 away and hits, (-12, 12) at 16.97 hits,
// while (-12, -13) at 17.69 and (8, -16) at 17.89 miss.
TEST_F(BitmapFace, APressWithinTheHitRadiusStartsADragAndOneFurtherDoesNot) {
  Show();
  struct Case {
    int dx, dy;
    bool hits;
  };
  const Case cases[] = {{0, 17, true},    {-17, 0, true},   {0, -17, true},   {8, 15, true},
                        {-15, -8, true},  {-12, 12, true},  {-18, 0, false},  {0, 18, false},
                        {0, -18, false},  {-12, -13, false}, {-13, 12, false}, {8, -16, false}};
  for (const Case& c : cases) {
    vcl::testkit::MouseDown(&window(), 50 + c.dx, 50 + c.dy);
    EXPECT_EQ(window().DragKind(), c.hits ? 1 : 0) << c.dx << "," << c.dy;
    EXPECT_EQ(window().MouseCapture(), c.hits) << c.dx << "," << c.dy;
    vcl::testkit::MouseUp(&window(), 50 + c.dx, 50 + c.dy);
    EXPECT_EQ(window().DragKind(), 0);
  }
  // The rule itself, inclusive and not (Levelward's "less than 22").
  const TFaceKnob inclusive{1, 0, 0, 17, true, 0, 0};
  // The non-inclusive form needs distance under 22. (15, 15) at 21.2 hits, while (0, 22) and (16,
  // 16) at 22.6 miss.
  const TFaceKnob below{1, 0, 0, 22, false, 0, 0};
  EXPECT_TRUE(KnobHit(inclusive, 17, 0));
  EXPECT_FALSE(KnobHit(inclusive, 17, 1));
  EXPECT_FALSE(KnobHit(below, 0, 22));
  EXPECT_TRUE(KnobHit(below, 0, 21));
  EXPECT_TRUE(KnobHit(below, 15, 15));  // 21.2
  EXPECT_FALSE(KnobHit(below, 16, 16));  // 22.6
}

// When a press lies within more than one knob, the later knob in the layout takes the drag.
TEST_F(BitmapFace, TheLaterOfTwoMatchingKnobsWins) {
  Show();
  vcl::testkit::MouseDown(&window(), 65, 50);  // 15 from both
  EXPECT_EQ(window().DragKind(), 2);
  vcl::testkit::MouseUp(&window(), 65, 50);
}

// The angle is measured from straight down, turning clockwise on screen: left 90, up 180, right
// 270. It is clamped to 30..330, so straight down and the centre itself give 30, and just right of
// down gives 330.
TEST_F(BitmapFace, AngleRunsFromStraightDownClockwiseAndStopsAt30And330) {
  struct Case {
    int x, y;
    double theta;
  };
  const Case cases[] = {
      {50, 20, 180.0},  {50, 49, 180.0},  {20, 50, 90.0},   {80, 50, 270.0},  {49, 80, 30.0},  {51, 80, 330.0},
      {50, 80, 30.0},   {50, 50, 30.0},   {30, 70, 45.0},   {70, 70, 315.0},  {20, 20, 135.0}, {80, 20, 225.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(KnobAngle(50, 50, c.x, c.y), c.theta, 1e-9) << c.x << "," << c.y;
  // Pointer ends: at 180 degrees straight up, at 90 to the left.
  EXPECT_EQ(KnobPoint(50, 50, 14, 180.0), vcl::Point(50, 36));
  EXPECT_EQ(KnobPoint(50, 50, 10, 90.0), vcl::Point(40, 50));
  EXPECT_EQ(KnobPoint(50, 50, 14, 30.0), vcl::Point(43, 62));
}

// Above the centre the angle is 180, so t is 150 and the value 0.5. Below it the angle jumps
// between the clamps 30 and 330, so the value is 0 or 1 and never in between.
TEST_F(BitmapFace, DraggingAboveGivesTheMiddleAndBelowGivesAnEndNeverBetween) {
  Show();
  TFaceTestParams& b = window().Block();
  vcl::testkit::MouseDown(&window(), 50, 45);
  vcl::testkit::MouseMove(&window(), 50, 10);
  EXPECT_FLOAT_EQ(b.Value[0], 0.5f) << "180 degrees, the middle of the travel";
  // Just below the centre, to either side: one end or the other.
  for (int x = 35; x <= 65; ++x) {
    vcl::testkit::MouseMove(&window(), x, 80);
    const float v = b.Value[0];
    if (x < 50) {
      EXPECT_EQ(v, 0.0f) << x;
    } else if (x > 50) {
      EXPECT_EQ(v, 1.0f) << x;
    } else {
      EXPECT_TRUE(v == 0.0f || v == 1.0f) << v;
    }
  }
  vcl::testkit::MouseUp(&window(), 65, 80);
  EXPECT_FLOAT_EQ(b.Value[1], 0.75f) << "the other knob stays";
}

// The press at (80, 40) is 10 from knob 2. Each later move must store the value, signal one
// change, rebuild once and repaint the displays once.
TEST_F(BitmapFace, EachMoveStoresRecalculatesOnceAndRepaints) {
  Show();
  vcl::testkit::MouseDown(&window(), 80, 40);
  const int changed = module.PlugChanged();
  const int rebuilds = module.Rebuilds.load();
  const int paints = window().Displays;
  for (int i = 1; i <= 5; ++i) {
    vcl::testkit::MouseMove(&window(), 80 - 4 * i, 30);
    EXPECT_EQ(module.PlugChanged(), changed + i);
    EXPECT_EQ(module.Rebuilds.load(), rebuilds + i);
    EXPECT_EQ(window().Displays, paints + i);
  }
  // The pointer shows the stored value.
  const vcl::TPoint p = PointerMiddle(80, 50, window().Block().Value[1]);
  EXPECT_EQ(At(window().Picture(), p.X, p.Y) & 0x00FFFFFFu, kPointerPixel);
  // Mouse up ends the drag and releases the capture; moves then do nothing.
  EXPECT_TRUE(window().MouseCapture());
  vcl::testkit::MouseUp(&window(), 60, 30);
  EXPECT_EQ(window().DragKind(), 0);
  EXPECT_FALSE(window().MouseCapture());
  const float v = window().Block().Value[1];
  vcl::testkit::MouseMove(&window(), 80, 90);
  EXPECT_EQ(window().Block().Value[1], v);
  EXPECT_EQ(module.PlugChanged(), changed + 5);
}

// Compares the 20 by 12 lamp area at (170, 4) of the shown picture with the same size area of a
// source bitmap.
TEST_F(BitmapFace, OnlyTheLeftButtonTogglesThePowerAndTheLitLampIsDrawnOverTheFace) {
  Show();
  auto lampShows = [&](const vcl::TBitmap& source, int sx, int sy) {
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        if (At(window().Picture(), 170 + x, 4 + y) != At(source, sx + x, sy + y)) return false;
      }
    }
    return true;
  };
  ASSERT_EQ(window().Block().Power, 1);
  EXPECT_TRUE(lampShows(window().Sheet(), 0, 0)) << "lit lamp over the face";
  for (const vcl::TMouseButton button : {vcl::mbRight, vcl::mbMiddle}) {
    vcl::testkit::Click(&window(), 180, 10, button);
    EXPECT_EQ(window().Block().Power, 1);
  }
  vcl::testkit::Click(&window(), 180, 10);
  EXPECT_EQ(window().Block().Power, 0);
  EXPECT_FALSE(module.EntryGetActivePlug());
  EXPECT_TRUE(lampShows(window().Face(), 170, 4)) << "the face's own unlit lamp";
  // The lamp area is strict: 170 < x < 190 and 4 < y < 16. So (171, 15) is inside, while (170, 10)
  // and (180, 16) fall on excluded edges.
  vcl::testkit::Click(&window(), 171, 15);  // a corner of the area
  EXPECT_EQ(window().Block().Power, 1);
  vcl::testkit::Click(&window(), 170, 10);  // just outside
  vcl::testkit::Click(&window(), 180, 16);
  EXPECT_EQ(window().Block().Power, 1);
  EXPECT_EQ(window().DragKind(), 0);
}

TEST_F(BitmapFace, PointersAreDrawnOverTheLibrarysSprites) {
  Show();
  // Knob 1 at 0.25 points at 105 degrees, across the bar sprite at (30, 44).
  const vcl::TPoint p = PointerMiddle(50, 50, 0.25);
  ASSERT_TRUE(Rect(30, 44, 70, 50).Contains(p.X, p.Y)) << p.X << "," << p.Y;
  EXPECT_EQ(At(window().Picture(), p.X, p.Y) & 0x00FFFFFFu, kPointerPixel);
  // Beside the pointer the sprite shows.
  EXPECT_EQ(At(window().Picture(), 60, 45), At(window().Sheet(), 30, 21));
}

// SetData while shown must redraw both the pointer and the lamp without any user action.
TEST_F(BitmapFace, SetDataWhileShownRepaintsThePicture) {
  Show();
  const vcl::TPoint before = PointerMiddle(50, 50, 0.25);
  ASSERT_EQ(At(window().Picture(), before.X, before.Y) & 0x00FFFFFFu, kPointerPixel);
  TFaceTestParams p = window().Block();
  p.Value[0] = 0.75f;
  p.Power = 0;
  module.EntrySetData(&p, sizeof p);
  vcl::TBitmap shown;
  ASSERT_TRUE(vcl::testkit::Grab(&window(), shown));
  const vcl::TPoint after = PointerMiddle(50, 50, 0.75);
  EXPECT_EQ(At(shown, after.X, after.Y) & 0x00FFFFFFu, kPointerPixel);
  EXPECT_NE(At(shown, before.X, before.Y) & 0x00FFFFFFu, kPointerPixel);
  EXPECT_EQ(At(shown, 180, 10) & 0x00FFFFFFu, At(window().Face(), 180, 10) & 0x00FFFFFFu) << "the lamp unlit";
}

// While hidden, direct paints and a timer tick with the flag raised must leave the surface, the
// picture and the paint count unchanged.
TEST_F(BitmapFace, APaintWhileHiddenChangesNothingShown) {
  Show();
  vcl::testkit::Click(&window(), 180, 10);  // power off: a different picture
  vcl::TBitmap shown;
  ASSERT_TRUE(vcl::testkit::Grab(&window(), shown));
  const std::vector<std::uint32_t> surface = window().Canvas()->Surface()->pixels;
  const std::vector<std::uint32_t> picture(window().Picture().ScanLine(0),
                                           window().Picture().ScanLine(0) + 200 * 100);
  module.EntryHide();
  vcl::testkit::ProcessEvents();
  EXPECT_FALSE(module.EditorShown());
  module.Edit([&] {
    window().Block().Power = 1;
    window().Block().Value[0] = 1.0f;
  });
  const int paints = window().Displays;
  window().Paint();
  window().Paint(true);
  module.Meters.Publish(std::vector<float>(kMeters, 1.0f).data(), kMeters);
  window().TimerTick();
  EXPECT_EQ(window().Displays, paints);
  EXPECT_EQ(window().Canvas()->Surface()->pixels, surface);
  EXPECT_EQ(std::memcmp(window().Picture().ScanLine(0), picture.data(), picture.size() * 4), 0);
  EXPECT_FALSE(window().Im_Disp->Visible());
  // Shown again, the new state appears.
  Show();
  vcl::TBitmap again;
  ASSERT_TRUE(vcl::testkit::Grab(&window(), again));
  // The first 10 rows cross the lamp area, which differs between the power-off capture and the
  // power-on state.
  EXPECT_NE(std::memcmp(shown.ScanLine(0), again.ScanLine(0), static_cast<std::size_t>(shown.Width()) * 4 * 10), 0);
}

TEST_F(BitmapFace, ATimerPaintFillsImDispWhenTheMeterFlagIsUp) {
  Show();
  vcl::TImage* disp = window().Im_Disp;
  ASSERT_NE(disp, nullptr);
  EXPECT_FALSE(disp->Visible()) << "empty until the timer fills it";
  const int paints = window().Displays;
  window().TimerTick();
  EXPECT_EQ(window().Displays, paints) << "no flag, no paint";
  const float half[kMeters] = {0.5f, 0.0f, 0.0f, 0.0f};
  module.Meters.Publish(half, kMeters);
  window().TimerTick();
  EXPECT_EQ(window().Displays, paints + 1);
  // TimerTick takes the flag down, so a second tick without a new publication would not paint.
  EXPECT_FALSE(module.Meters.FlagUp()) << "the timer took the flag down";
  EXPECT_TRUE(disp->Visible());
  EXPECT_EQ(disp->Align(), vcl::alClient);
  const vcl::TBitmap& shown = *disp->Picture()->Bitmap();
  ASSERT_EQ(shown.Width(), 200);
  ASSERT_EQ(shown.Height(), 100);
  for (int y = 0; y < 100; ++y) {
    ASSERT_EQ(std::memcmp(shown.ScanLine(y), window().Picture().ScanLine(y), 200 * 4), 0) << y;
  }
  // The meter bar: 25 of 50 pixels lit.
  EXPECT_EQ(At(shown, 10 + 24, 90), At(window().Sheet(), 24, 22));
  EXPECT_EQ(At(shown, 10 + 26, 90), At(window().Face(), 36, 90));
  // Mouse events on Im_Disp go to the window's handlers.
  vcl::testkit::MouseDown(disp, 50, 40);
  EXPECT_EQ(window().DragKind(), 1);
  vcl::testkit::MouseMove(disp, 50, 5);
  EXPECT_FLOAT_EQ(window().Block().Value[0], 0.5f);
  vcl::testkit::MouseUp(disp, 50, 5);
  EXPECT_EQ(window().DragKind(), 0);
  // A paint that is not the timer's still shows through Im_Disp.
  const vcl::TPoint p = PointerMiddle(50, 50, 0.5);
  EXPECT_EQ(At(shown, p.X, p.Y) & 0x00FFFFFFu, kPointerPixel);
}

TEST_F(BitmapFace, TheLibraryAreaOpensThePresetLibraryAtTheWindowsPlace) {
  Show();
  window().SetBounds(120, 90, window().Width(), window().Height());
  std::string section;
  int left = -1, top = -1;
  // Intercepts the modal library dialog, records its section and position, and cancels it so the
  // test does not block.
  vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
    if (auto* lib = dynamic_cast<TFo_PlugLib*>(dialog)) section = lib->Section();
    left = dialog->Left();
    top = dialog->Top();
    dialog->SetModalResult(vcl::mrCancel);
  });
  vcl::testkit::MouseDown(&window(), 150, 10, vcl::mbRight);
  vcl::testkit::MouseUp(&window(), 150, 10, vcl::mbRight);
  EXPECT_EQ(section, "") << "the right button opens nothing";
  vcl::testkit::Click(&window(), 150, 10);
  EXPECT_EQ(section, "Facetest");
  EXPECT_EQ(left, window().Left());
  EXPECT_EQ(top, window().Top());
  EXPECT_EQ(window().DragKind(), 0);
}

TEST_F(BitmapFace, EscapeHides) {
  Show();
  vcl::testkit::PressKey(&window(), vcl::VK_ESCAPE);
  EXPECT_FALSE(window().Visible());
  EXPECT_FALSE(module.EditorShown());
}

// Publish keeps only the store's count of values and raises the flag. TakeFlag returns the flag
// and clears it. An index out of range reads 0. Reset zeroes the values and raises the flag, and a
// negative count gives an empty store.
TEST(BitmapFaceMeters, StoreHandsOnValuesAndFlag) {
  TMeterStore store(3);
  EXPECT_FALSE(store.FlagUp());
  EXPECT_EQ(store.Value(2), 0.0f);
  const float v[5] = {1.0f, -2.0f, 3.5f, 9.0f, 9.0f};
  store.Publish(v, 5);  // the extra values are dropped
  EXPECT_TRUE(store.TakeFlag());
  EXPECT_FALSE(store.TakeFlag());
  EXPECT_EQ(store.Value(1), -2.0f);
  EXPECT_EQ(store.Value(3), 0.0f);
  EXPECT_EQ(store.Value(-1), 0.0f);
  store.Reset();
  EXPECT_TRUE(store.TakeFlag());
  EXPECT_EQ(store.Value(2), 0.0f);
  TMeterStore none(-4);
  none.Publish(v, 2);
  EXPECT_EQ(none.Count(), 0);
}

// The DSP writes meter values and raises the flag from its own thread while
// the window's timer paints and takes the flag down.
using BitmapFaceThreads = BitmapFace;

TEST_F(BitmapFaceThreads, TheDspPublishesWhileTheTimerPaints) {
  Show();
  std::atomic<bool> stop{false};
  std::atomic<int> published{0};
  std::thread dsp([&] {
    float v[kMeters] = {};
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      // Meter 0 cycles through 0 to 1 in steps of 1/50, so the bar width keeps changing between
      // ticks.
      v[0] = static_cast<float>(i % 51) / 50.0f;
      for (int k = 1; k < kMeters; ++k) v[k] = static_cast<float>(i);
      module.Meters.Publish(v, kMeters);
      published.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();
    }
    // The last block: a full meter.
    const float full[kMeters] = {1.0f, 0.0f, 0.0f, 0.0f};
    module.Meters.Publish(full, kMeters);
  });
  // Ticks until the DSP has published a while and some ticks painted.
  int paints = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ticks until there are at least 2000 publications and 20 painting ticks, with a 10-second limit
  // so a stalled thread cannot hang the test.
  while ((published.load() < 2000 || paints < 20) && std::chrono::steady_clock::now() < until) {
    const int before = window().Displays;
    window().TimerTick();
    paints += window().Displays - before;
  }
  stop.store(true);
  dsp.join();
  EXPECT_GT(published.load(), 0);
  EXPECT_GT(paints, 0);
  // The last publication raised the flag again: one more tick paints it.
  window().TimerTick();
  EXPECT_FALSE(module.Meters.FlagUp());
  const vcl::TBitmap& shown = *window().Im_Disp->Picture()->Bitmap();
  EXPECT_EQ(At(shown, 10 + 49, 90), At(window().Sheet(), 49, 22)) << "the full bar";
}

}  // namespace
}  // namespace tw::plug
