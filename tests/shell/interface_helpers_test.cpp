// The helpers windows share that need the engine, the plug-in registry or the
// window layer.

#include "shell/common/interface_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/plugin_host.h"
#include "core/playback/plug_rec.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "widgets/fdib.h"

namespace tw {
namespace {

// Soft synths in the first insert slot of audio tracks 0 and 255.
class SynthSlots : public SequencerEngine {
 public:
  // The names carry a code before the bar, and a port name shows only the part after it.
  SynthSlots() {
    first.Name = "KLV|Kalvex";
    last.Name = "PLM|Pelmor";
  }
  // Only slot 0 answers, and only for tracks 0 and 255, so every other audio track has no synth.
  const TPlugRec* SynthSlotPlugin(int track, int slot) override {
    if (slot != 0) return nullptr;
    return track == 0 ? &first : track == 255 ? &last : nullptr;
  }
  TPlugRec first, last;
};

TEST(InterfaceHelpers, APortShowsItsNumberAndItsDeviceOrSynth) {
  SynthSlots synths;
  // The sequencer is started with this engine, so GetPortDisplayName finds the synths through it.
  InitSequencer({.engine = &synths});
  struct Case {
    int port;
    std::string name;
  };
  // Ports 0 to 63 are MIDI outputs, shown 1-based in two characters. Ports 64 to 319 are audio
  // tracks 1 to 256, shown after "A" in three. Port 65 is track 2, which has no synth, so its name
  // is empty. Ports 320 and -1 fall outside both ranges and show "----".
  const Case cases[] = {
      {0, " 1|" + MIDIOutDeviceName(GetOutDevice(0))},
      {63, "64|" + MIDIOutDeviceName(GetOutDevice(63))},
      {64, "A  1|Kalvex"},
      {65, "A  2|"},
      {319, "A256|Pelmor"},
      {320, "----"},
      {-1, "----"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPortDisplayName(c.port), c.name) << c.port;
  EXPECT_EQ(GetPortDisplayName(63).substr(0, 3), "64|");
  // The engine is a local, so the sequencer gets empty services before the engine goes out of
  // scope.
  LiveSequencer().SetServices({});
}

TEST(InterfaceHelpers, TheEditPositionIsThePreviewStopWhileOneIsSet) {
  InitSequencer();
  Sequencer& seq = LiveSequencer();
  seq.transport.Locate(1920, false);
  EXPECT_EQ(GetEditPosition(), 1920);
  // A nonzero play stop tick takes the place of the transport position. 0 clears it, and the
  // overload taking the sequencer then gives the transport's 1920.
  seq.output.SetPlayStopTick(500);
  EXPECT_EQ(GetEditPosition(), 500);
  seq.output.SetPlayStopTick(0);
  EXPECT_EQ(GetEditPosition(seq), 1920);
}

TEST(InterfaceHelpers, TheStepPreviewPlaysOnMidiOnlyOrOnAsio) {
  TAppSetting setting;
  struct Case {
    bool on;
    int playMode;
    bool asio;
    bool active;
  };
  // In these cases the preview is active only when it is on and the play mode is 0, or the mode is
  // 1 with ASIO. Mode 2 without ASIO stays inactive, and so does every case with the preview off.
  const Case cases[] = {
      {true, 0, false, true},  {true, 1, false, false}, {true, 2, false, false}, {true, 1, true, true},
      {false, 0, false, false}, {false, 1, true, false},
  };
  for (const Case& c : cases) {
    setting.SetStepPreview(c.on);
    EXPECT_EQ(IsStepPreviewActive(setting, c.playMode, c.asio), c.active) << c.on << c.playMode << c.asio;
  }
}

TEST(InterfaceHelpers, PlugInSubfolderIsTheFirstFolderBelowTheRoot) {
  struct Case {
    const char* root;
    const char* path;
    const char* result;
  };
  // The result is the path's first folder below root: with root "Effects", "Effects/Deep/More"
  // gives "Deep". A root that is no prefix, as "Other", gives the path's own first part, and a
  // path equal to its root gives "".
  const Case cases[] = {
      {"", "Effects/Deep", "Effects"}, {"Effects", "Effects/Deep", "Deep"}, {"Effects", "Effects/Deep/More", "Deep"},
      {"", "", ""},                    {"Effects", "Effects", ""},          {"Other", "Effects/Deep", "Effects"},
      {"", "Synths", "Synths"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlugInSubfolder(c.root, c.path), c.result) << c.root << " " << c.path;
}

// The menu as text: a submenu as "name(items)", an item as "caption#tag".
std::string MenuText(const vcl::TMenuItem* menu) {
  std::string text;
  // Items are joined by single spaces, and each submenu is expanded recursively inside its
  // parentheses.
  for (int i = 0; i < menu->Count(); ++i) {
    const vcl::TMenuItem* item = menu->Items(i);
    if (!text.empty()) text += " ";
    text += item->Count() > 0 ? item->Caption() + "(" + MenuText(item) + ")"
                              : item->Caption() + "#" + std::to_string(item->Tag());
  }
  return text;
}

TEST(InterfaceHelpers, ThePluginMenuGroupsEachFolderAndLeavesEffectsOutForSynths) {
  vcl::testkit::EnsureApplication();
  PluginHost host;
  // In the order of the start-up scan: subfolders first, depth first.
  struct Entry {
    const char* path;
    const char* name;
    int synth;
  };
  // Each entry's folder below its root becomes a submenu, and names with a bar show only what
  // follows it. Lone lies under neither root and stays at the top level.
  const Entry entries[] = {
      {"/prog/plugin/Effects/Deep/Odd.tfx", "ODD|Odd", 0},
      {"/prog/plugin/Effects/Amberhall.tfx", "AMB|Amberhall", 0},
      {"/prog/plugin/Synths/Kalvex.tfx", "KLV|Kalvex", 1},
      {"/PROG/Plugin/Pelmor.tfx", "PLM|Pelmor", 1},
      {"/vst/Inst/Piano.so", "Piano", 1},
      {"/vst/Room.so", "Room", 0},
      {"/elsewhere/Lone.tfx", "LON|Lone", 1},
  };
  for (const Entry& e : entries) ASSERT_TRUE(host.AddPluginEntry(e.path, e.name, e.synth));
  struct Case {
    bool synthsOnly;
    int count;
    const char* menu;
  };
  const Case cases[] = {
      {false, 7, "Effects(Deep(Odd#0) Amberhall#1) Synths(Kalvex#2) Pelmor#3 Inst(Piano#4) Room#5 Lone#6"},
      {true, 4, "Synths(Kalvex#2) Pelmor#3 Inst(Piano#4) Lone#6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.synthsOnly);
    vcl::TPopupMenu menu(nullptr);
    int index = 0;
    int clicked = -1;
    // index counts every entry, including the effects left out when synthsOnly is set. It
    // therefore ends at 7 in both cases, and each tag stays the entry's registry index.
    const int added = BuildPlugInMenu(&menu, c.synthsOnly, index, "", menu.Items(),
                                      [&](vcl::TObject* s) { clicked = static_cast<vcl::TMenuItem*>(s)->Tag(); },
                                      host, "/prog/", "/vst");
    EXPECT_EQ(added, c.count);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(MenuText(menu.Items()), c.menu);
    // The last item is Lone with tag 6, so clicking it must pass that tag to the handler.
    menu.Items()->Items(menu.Items()->Count() - 1)->Click();
    EXPECT_EQ(clicked, 6);
  }
}

TEST(InterfaceHelpers, TextIsCutToAWidthWithoutSplittingACharacter) {
  vcl::testkit::EnsureApplication();
  vcl::TBitmap bitmap(200, 40);
  vcl::TCanvas& canvas = *bitmap.Canvas();
  // One ASCII and one multi-byte UTF-8 string, so that a cut can fall inside a character.
  for (const std::string& text : {std::string("abcdef"), std::string("あいうえお")}) {
    SCOPED_TRACE(text);
    const int full = canvas.TextWidth(text);
    // A limit equal to the full width or wider returns the text whole, and a limit of 0 returns an
    // empty string.
    EXPECT_EQ(TruncateToWidth(text, canvas, full), text);
    EXPECT_EQ(TruncateToWidth(text, canvas, 1000), text);
    EXPECT_EQ(TruncateToWidth(text, canvas, 0), "");
    // One pixel short must drop at least one character, and what is left is a prefix no wider than
    // the limit.
    const std::string cut = TruncateToWidth(text, canvas, full - 1);
    // The byte after the cut must not be a UTF-8 continuation byte (10xxxxxx), or the cut would
    // have split a character.
    EXPECT_LT(cut.size(), text.size());
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
    EXPECT_LE(canvas.TextWidth(cut), full - 1);
    // Whole characters only: the cut text is valid UTF-8 and one more
    // character would not fit.
    EXPECT_TRUE(cut.empty() || (static_cast<unsigned char>(text[cut.size()]) & 0xC0) != 0x80);
  }
  // Empty text stays empty.
  EXPECT_EQ(TruncateToWidth("", canvas, 10), "");
}

TEST(InterfaceHelpers, ARectangleIsNormalised) {
  struct Case {
    vcl::TRect in, out;
  };
  // The cases swap left and right, top and bottom, or both. NormalizeRect puts each pair in order
  // and rewrites the input rect as well as filling out.
  const Case cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{3, 2, 1, 4}, {1, 2, 3, 4}},
      {{1, 4, 3, 2}, {1, 2, 3, 4}},
      {{3, 4, 1, 2}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    vcl::TRect rect = c.in;
    vcl::TRect out;
    NormalizeRect(rect, out);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(rect, c.out);
  }
}

TEST(InterfaceHelpers, DrawingAidsLeaveTheCanvasAsTheyFoundIt) {
  vcl::testkit::EnsureApplication();
  vcl::TBitmap bitmap(30, 30);
  vcl::TCanvas& canvas = *bitmap.Canvas();
  // The white fill is the background the outside check looks for. The pen and brush are then set
  // to unusual values so that any change to them would show.
  canvas.Brush()->SetColor(vcl::clWhite);
  canvas.FillRect(vcl::Rect(0, 0, 30, 30));
  canvas.Pen()->SetColor(vcl::clRed);
  canvas.Pen()->SetStyle(vcl::psDot);
  canvas.Brush()->SetColor(vcl::clBlue);
  canvas.Brush()->SetStyle(vcl::bsCross);
  DrawMarkerBox(canvas, 5, 5);
  EXPECT_EQ(canvas.Pen()->Color(), vcl::clRed);
  EXPECT_EQ(canvas.Pen()->Style(), vcl::psDot);
  EXPECT_EQ(canvas.Brush()->Color(), vcl::clBlue);
  EXPECT_EQ(canvas.Brush()->Style(), vcl::bsCross);
  // For a marker box at (5, 5): (9, 9) is inside its black fill, (9, 5) on its grey frame, and
  // (20, 20) is untouched.
  EXPECT_EQ(canvas.Pixels(9, 9), vcl::clBlack);      // the fill
  EXPECT_EQ(canvas.Pixels(9, 5), vcl::clGray);       // the frame
  EXPECT_EQ(canvas.Pixels(20, 20), vcl::clWhite);    // outside

  vcl::TScrollBar bar(nullptr);
  bar.SetKind(vcl::sbVertical);
  // RefreshScrollBar leaves the bar's kind as it was set.
  RefreshScrollBar(bar);
  EXPECT_EQ(bar.Kind(), vcl::sbVertical);

  vcl::TImage image(nullptr);
  image.SetBounds(0, 0, 24, 12);
  FillFaceGradient(image);
  vcl::TBitmap* picture = image.Picture()->Bitmap();
  ASSERT_EQ(picture->Width(), 24);
  ASSERT_EQ(picture->Height(), 12);
  // The button face colour has its red and blue swapped to match the pixel order ScanLine returns.
  const TPixel face = SwapRedBlue(static_cast<TPixel>(vcl::ColorToRGB(vcl::clBtnFace)));
  // base is the face at 80 % brightness. The largest channel of the face at 30 % bounds how much
  // grey any pixel may add.
  const TPixel base = ScaleBrightness(face, 0.8f);
  const TPixel noise = ScaleBrightness(face, 0.3f);
  const int most = std::max({kit::RedOf(noise), kit::GreenOf(noise), kit::BlueOf(noise)});
  bool varied = false;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 24; ++x) {
      const uint32_t p = picture->ScanLine(y)[x];
      // Grey noise: one amount added to every channel of the shaded face.
      const int dr = kit::RedOf(p) - kit::RedOf(base);
      const int dg = kit::GreenOf(p) - kit::GreenOf(base);
      const int db = kit::BlueOf(p) - kit::BlueOf(base);
      EXPECT_EQ(dr, dg);
      EXPECT_EQ(dg, db);
      EXPECT_GE(db, 0);
      EXPECT_LE(db, most);
      // Every pixel is fully opaque.
      EXPECT_EQ(p >> 24, 0xFFu);
      varied = varied || db != 0;
    }
  }
  // At least one pixel must have noise added, or there would be no noise at all.
  EXPECT_TRUE(varied);
}

TEST(InterfaceHelpers, TheFolderDialogAndTheUnreadableFileMessage) {
  vcl::testkit::EnsureApplication();
  // Taking the message boxes here empties any left from earlier, so the count below covers only
  // this error.
  vcl::testkit::TakeMessageBoxes();
  std::string path = "/start";
  vcl::testkit::AnswerNextSelectDirectory("/chosen/folder");
  EXPECT_TRUE(BrowseForFolder(path));
  EXPECT_EQ(path, "/chosen/folder");
  // With an empty answer BrowseForFolder returns false and leaves path at the earlier choice.
  vcl::testkit::AnswerNextSelectDirectory("");
  EXPECT_FALSE(BrowseForFolder(path));
  EXPECT_EQ(path, "/chosen/folder");

  SetAppTitle("Tonwerk");
  // ShowFileLoadError must show exactly one OK box, captioned with the app title and with text UI
  // text 0x7F000025, which includes the title.
  ShowFileLoadError();
  const std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x7F000025));
  EXPECT_NE(boxes[0].text.find("Tonwerk"), std::string::npos);
  EXPECT_EQ(boxes[0].caption, "Tonwerk");
  EXPECT_EQ(boxes[0].flags, vcl::MB_OK);
}

}  // namespace
}  // namespace tw
