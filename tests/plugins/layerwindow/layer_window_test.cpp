// The window of the layered synths on their modules run in-process: the panel
// tables, the windows against their stored pictures, the controls edited with
// the mouse (each writing the live block and recalculating, or not, as the
// byte asks), the layer buttons and switches, the editor selections, the Mix
// Mode pop-up, the Library and Dorine's pattern editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/layersynth/library/layer_editor.h"
#include "plugins/common/layersynth/library/layer_panel.h"
#include "plugins/common/preset/pluglib2.h"
#include "tests/support/temp_home.h"
#include "tests/plugins/kalvex/kalvex_module_fixture.h"
#include "tests/plugins/spectral_live.h"

namespace tw::layer::test {
namespace {

using vcl::testkit::Click;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

using DorineModuleTest = LayerModuleTest<DorineEngine, kDorine>;

// The index of the control captioned caption in group g (-1 when none).
int ParamOf(const TPlugGUI& p, int g, const std::string& caption) {
  for (int i = 0; i <= p.LastParam; ++i)
    if (p.Params[i].GroupIndex == g && p.Params[i].Caption == caption) return i;
  return -1;
}

// Shows the window (building the images) and hands it back.
template <class Module>
TFo_VeskDisp& Shown(Module& synth) {
  synth.EntryShow();
  vcl::testkit::ProcessEvents();
  return *synth.Window();
}

// Drags the knob of control i by dx pixels.
void DragKnob(TFo_VeskDisp& w, int i, int dx) {
  const TGUIParam& p = w.Panel().Params[i];
  const int x = TPlugGUI::KnobLeft(p, w.GetParamByte(i)) + 5;
  MouseDown(&w, x, p.Y + 4);
  MouseMove(&w, x + dx, p.Y + 4);
  MouseUp(&w, x + dx, p.Y + 4);
}

// A pixel of the window's back buffer.
TPixel BackPixel(const TFo_VeskDisp& w, int x, int y) {
  return const_cast<vcl::TBitmap&>(w.Back()).ScanLine(y)[x] & 0xFFFFFFu;
}

// The boxes of a panel's texts, which the stored pictures leave out (fonts
// differ between machines): the groups' captions, the controls' captions, the
// title, the envelope editor's labels, the header and tone buttons, and the
// Edit buttons and text displays (the Mix Mode, the effects' names).
std::vector<vcl::TRect> PanelTextBoxes(const TPlugGUI& p) {
  using tw::test::FaceTextBox;
  std::vector<vcl::TRect> boxes;
  for (int g = 0; g <= p.LastGroup; ++g)
    boxes.push_back(FaceTextBox(p.Groups[g].Rect.Left + 8, p.Groups[g].Rect.Top + 6, 8, p.Groups[g].Caption));
  for (int i = 0; i <= p.LastParam; ++i) {
    const TGUIParam& c = p.Params[i];
    boxes.push_back(vcl::Rect(c.X - 2, c.Y - 2, c.X + 50, c.Y + 11));
    if (c.Kind >= kKindMixMode)
      boxes.push_back(vcl::Rect(c.X + 48, c.Y - 2, c.X + 48 + kEditWidth, c.Y - 2 + kEditHeight));
  }
  boxes.push_back(vcl::Rect(0, 0, 8 + 18 * 6 + 14, 5 + 2 * 18 + 12));  // the title and its shadow
  for (int b = 0; b < 4; ++b) {
    boxes.push_back(vcl::Rect(kHeaderLeft[b], kHeaderTop, kHeaderLeft[b] + kHeaderButtonWidth, kHeaderTop + 16));
    const int tone = kToneLeft + kLayerStep * b;
    boxes.push_back(vcl::Rect(tone, kHeaderTop, tone + kHeaderButtonWidth, kHeaderTop + 16));
  }
  const char* const columns[4] = {"Attack", "Decay", "Sustain", "Release"};
  boxes.push_back(FaceTextBox(8, p.AdsrTop - 17, 7, "Level"));
  boxes.push_back(FaceTextBox(8, p.AdsrTop + 34, 7, "Time"));
  boxes.push_back(FaceTextBox(8, p.AdsrTop, 6, "Value"));
  boxes.push_back(FaceTextBox(8, p.AdsrTop + 51, 6, "Sense"));
  for (int c = 0; c < 4; ++c) {
    boxes.push_back(FaceTextBox(56 + 111 * c, p.AdsrTop - 17, 6, columns[c]));
    boxes.push_back(FaceTextBox(56 + 111 * c, p.AdsrTop + 34, 6, columns[c]));
  }
  return boxes;
}

TEST_F(KalvexModuleTest, TheWindowMatchesItsPictureOutsideTheText) {
  TFo_VeskDisp& w = Shown(synth);
  ASSERT_EQ(w.ClientWidth(), 849);
  ASSERT_EQ(w.ClientHeight(), 480);
  EXPECT_TRUE(tw::test::MatchesEditorPicture(&w, "Kalvex.png", PanelTextBoxes(w.Panel()), "layer_synth_windows/"));
}

TEST_F(DorineModuleTest, TheWindowMatchesItsPictureOutsideTheText) {
  TFo_VeskDisp& w = Shown(synth);
  ASSERT_EQ(w.ClientWidth(), 849);
  ASSERT_EQ(w.ClientHeight(), 441);
  EXPECT_TRUE(tw::test::MatchesEditorPicture(&w, "Dorine.png", PanelTextBoxes(w.Panel()), "layer_synth_windows/"));
}

TEST(LayerPanel, TablesOfBothLayouts) {
  vcl::testkit::EnsureApplication();
  struct Case {
    PanelLayout Layout;
    int Groups, Params, GroupsBuilt, ParamsBuilt, Height;
  };
  for (const Case& c : {Case{PanelLayout::Kalvex, 7, 64, 8, 80, 480}, Case{PanelLayout::Dorine, 6, 51, 7, 67, 441}}) {
    TPlugGUI panel(c.Layout);
    EXPECT_EQ(panel.LastGroup, c.Groups);
    EXPECT_EQ(panel.LastParam, c.Params);
    EXPECT_FALSE(panel.Prepared());
    panel.Prepare();
    EXPECT_EQ(panel.LastGroup, c.GroupsBuilt);
    EXPECT_EQ(panel.LastParam, c.ParamsBuilt);
    EXPECT_EQ(panel.Face->Width(), 849);
    EXPECT_EQ(panel.Face->Height(), c.Height);
    EXPECT_EQ(panel.WaveGlyphs->Width(), 88);
    EXPECT_EQ(panel.WaveGlyphs->Height(), 13);
    panel.Prepare();  // once only
    EXPECT_EQ(panel.LastParam, c.ParamsBuilt);
    // The envelope sliders: bytes 0..15 of the record, four rows of four.
    const int first = panel.FirstEnvelopeParam();
    for (int k = 0; k < 16; ++k) {
      const TGUIParam& p = panel.Params[first + k];
      EXPECT_EQ(p.GroupIndex, panel.EnvelopeGroup());
      EXPECT_EQ(p.ParamIndex, k);
      EXPECT_EQ(p.X, 16 + 111 * (k % 4));
      EXPECT_FLOAT_EQ(p.Default, 0.5f);
    }
    EXPECT_EQ(panel.Params[first].Y, panel.AdsrTop);
    EXPECT_EQ(panel.Params[first + 8].Y, panel.AdsrTop + 51);
    EXPECT_EQ(panel.AdsrTop, panel.AdsrRect.Bottom + 22);
  }
  TPlugGUI k(PanelLayout::Kalvex);
  k.Prepare();
  EXPECT_EQ(k.Groups[8].Rect.Top, 259);
  EXPECT_EQ(k.AdsrRect.Top, 283);
  EXPECT_EQ(k.Params[ParamOf(k, 0, "ON/OFF")].Kind, kKindNone);
  EXPECT_EQ(k.Params[ParamOf(k, 0, "Sync")].Kind, kKindNone);
  EXPECT_EQ(k.Params[ParamOf(k, 1, "Sync")].Kind, kKindSwitch);
  EXPECT_EQ(k.Params[ParamOf(k, 2, "Pitch LFO")].Kind, 20100);
  EXPECT_EQ(k.Params[ParamOf(k, 7, "Mix Mode")].ParamIndex, 6);
}

TEST_F(KalvexModuleTest, ShowingBuildsThePanelOnce) {
  TFo_VeskDisp& w = Shown(synth);
  EXPECT_TRUE(w.ImagesBuilt());
  EXPECT_EQ(w.ClientWidth(), 849);
  EXPECT_EQ(w.ClientHeight(), 480);
  EXPECT_EQ(w.Back().Width(), 849);
  EXPECT_TRUE(synth.EditorShown());
  EXPECT_EQ(w.CurrentLayer(), 0);
  EXPECT_EQ(w.SelectedEnvelope(), 200);
  EXPECT_EQ(w.SelectedLfo(), 100);
  synth.EntryHide();
  EXPECT_FALSE(synth.EditorShown());
  synth.EntryShow();
  EXPECT_EQ(w.Panel().LastParam, 80);
}

// A slider with steps lands on them; near its default it snaps there and
// shows the default knob; every step of a drag recalculates.
TEST_F(KalvexModuleTest, DraggingSlidersStepsAndSnaps) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  const int transpose = ParamOf(p, 0, "Transpose");
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc1.Transpose), 64);
  std::set<int> seen;
  for (int dx = -100; dx <= 100; dx += 3) {
    DragKnob(w, transpose, dx);
    seen.insert(w.GetParamByte(transpose));
    DragKnob(w, transpose, -dx);
  }
  EXPECT_EQ(seen.size(), 25u);
  for (int b : seen) EXPECT_EQ(b, static_cast<int>(std::nearbyint(std::nearbyint(b / 128.0 * 24) / 24 * 128)));
  EXPECT_TRUE(seen.count(64) && seen.count(0) && seen.count(128));

  // Osc2's Level up by 30 pixels: 30/86 of the travel, recalculated.
  const int level = ParamOf(p, 1, "Level");
  const int start = LoadRelaxed(Live().Layers[0].Osc2.Level);
  const int32_t before = synth.PlugChanged();
  DragKnob(w, level, 30);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc2.Level), std::min(128.0, std::nearbyint(30.0 / 86 * 128 + start)));
  EXPECT_GT(synth.PlugChanged(), before);
  // Master Tune (default 0.5): one pixel off its default snaps back to it,
  // two do not; the knob at the default is the default one.
  const int tuneIndex = ParamOf(p, 7, "Master Tune");
  const TGUIParam& tune = p.Params[tuneIndex];
  ASSERT_EQ(LoadRelaxed(Live().MasterTune), 64);
  DragKnob(w, tuneIndex, 1);
  EXPECT_EQ(LoadRelaxed(Live().MasterTune), 64);
  DragKnob(w, tuneIndex, 2);
  EXPECT_EQ(LoadRelaxed(Live().MasterTune), 67);
  auto knobPixel = [&](const TGUIDIB& knob, int byte) {
    TGUIDIB face(p.Face->Width(), p.Face->Height());
    for (int y = 0; y < face.Height(); ++y)
      std::copy(p.Face->ScanLine(y), p.Face->ScanLine(y) + face.Width(), face.ScanLine(y));
    knob.DrawTo(&face, TPlugGUI::KnobLeft(tune, byte), tune.Y - 1);
    return face.ScanLine(tune.Y + 4)[TPlugGUI::KnobLeft(tune, byte) + 5] & 0xFFFFFFu;
  };
  const int left = TPlugGUI::KnobLeft(tune, 67);
  EXPECT_EQ(BackPixel(w, left + 5, tune.Y + 4), knobPixel(*p.Knob, 67));
  DragKnob(w, tuneIndex, -2);
  EXPECT_EQ(LoadRelaxed(Live().MasterTune), 64);
  EXPECT_EQ(BackPixel(w, TPlugGUI::KnobLeft(tune, 64) + 5, tune.Y + 4), knobPixel(*p.KnobAtDefault, 64));
  EXPECT_NE(knobPixel(*p.KnobAtDefault, 64), knobPixel(*p.Knob, 64));
  // A press beside the knob starts no drag.
  MouseDown(&w, left - 10, tune.Y + 4);
  EXPECT_FALSE(w.Dragging());
  MouseUp(&w, left - 10, tune.Y + 4);
}

TEST_F(KalvexModuleTest, SwitchesWavesAndControllessRows) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  // A switch toggles 0 and 128 and recalculates.
  const TGUIParam& filterOn = p.Params[ParamOf(p, 4, "ON/OFF")];
  int32_t changed = synth.PlugChanged();
  Click(&w, filterOn.X + 50, filterOn.Y + 4);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Filter.On), 128);
  EXPECT_EQ(synth.PlugChanged(), changed + 1);
  Click(&w, filterOn.X + 50, filterOn.Y + 4);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Filter.On), 0);
  // Wave i writes Round(i·128/5); the gap between two keys does nothing.
  const TGUIParam& wave = p.Params[ParamOf(p, 3, "Wave")];
  for (int i = 0; i < 6; ++i) {
    Click(&w, wave.X + 46 + 14 * i + 5, wave.Y + 4);
    EXPECT_EQ(LoadRelaxed(Live().Layers[0].FM.Wave), std::nearbyint(i * 128.0 / 5)) << i;
  }
  changed = synth.PlugChanged();
  Click(&w, wave.X + 46 + 14 * 2 + 12, wave.Y + 4);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].FM.Wave), 128);
  EXPECT_EQ(synth.PlugChanged(), changed);
  // Osc1's "ON/OFF" and "Sync" have no control: a click there changes nothing.
  for (const char* row : {"ON/OFF", "Sync"}) {
    const TGUIParam& none = p.Params[ParamOf(p, 0, row)];
    const uint8_t on = LoadRelaxed(Live().Layers[0].Osc1.On), sync = LoadRelaxed(Live().Layers[0].Osc1.Sync);
    Click(&w, none.X + 50, none.Y + 4);
    EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc1.On), on);
    EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc1.Sync), sync);
    EXPECT_EQ(synth.PlugChanged(), changed);
  }
}

// "Edit" picks the record the envelope group shows; changing layers keeps the
// pick and shows the new layer's record. Layer switches need no recalculation.
TEST_F(KalvexModuleTest, EditorSelectionsAndLayers) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  const TGUIParam& cutoff = p.Params[ParamOf(p, 4, "Cutoff ADSR")];
  Click(&w, cutoff.X + 60, cutoff.Y + 3);
  EXPECT_EQ(w.SelectedEnvelope(), 40200);
  EXPECT_EQ(p.Groups[8].Data, reinterpret_cast<uint8_t*>(&Live().Layers[0].Filter.CutoffADSR));
  // An envelope slider writes that record.
  DragKnob(w, p.FirstEnvelopeParam() + 8, 20);  // T1
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Filter.CutoffADSR.T[0]), w.GetParamByte(p.FirstEnvelopeParam() + 8));
  const TGUIParam& reso = p.Params[ParamOf(p, 4, "Reso LFO")];
  Click(&w, reso.X + 60, reso.Y + 3);
  EXPECT_EQ(w.SelectedLfo(), 40101);
  EXPECT_EQ(p.Groups[5].Data, &Live().Layers[0].Filter.ResoLFO.Wave);

  Click(&w, kToneLeft + 2 * kLayerStep + 30, 14);  // "Tone 3"
  EXPECT_EQ(w.CurrentLayer(), 2);
  EXPECT_EQ(w.SelectedEnvelope(), 40200);
  EXPECT_EQ(p.Groups[8].Data, reinterpret_cast<uint8_t*>(&Live().Layers[2].Filter.CutoffADSR));
  EXPECT_EQ(p.Groups[0].Data, &Live().Layers[2].Osc1.On);
  EXPECT_EQ(p.Groups[7].Data, &Live().MasterLevel);

  const int32_t changed = synth.PlugChanged();
  for (int layer = 0; layer < 4; ++layer) {
    const uint8_t was = LoadRelaxed(Live().Layers[layer].On);
    Click(&w, kLayerSwitchLeft + 3 + kLayerStep * layer + 5, 16);
    EXPECT_EQ(LoadRelaxed(Live().Layers[layer].On), was == 0 ? 128 : 0) << layer;
  }
  EXPECT_EQ(synth.PlugChanged(), changed);
}

TEST_F(KalvexModuleTest, MixModeFromItsMenu) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  const TGUIParam& mix = p.Params[ParamOf(p, 7, "Mix Mode")];
  ASSERT_EQ(w.PM_MixMode->Items()->Count(), 6);
  EXPECT_EQ(w.PM_MixMode->Items()->Items(4)->Caption(), "5.1");
  vcl::testkit::ChooseInNextPopup(w.PM_MixMode->Items()->Items(4));
  const int32_t changed = synth.PlugChanged();
  Click(&w, mix.X + 60, mix.Y + 3);
  EXPECT_EQ(LoadRelaxed(Live().MixMode), 4);
  EXPECT_EQ(synth.PlugChanged(), changed + 1);
  const vcl::TPoint at = vcl::testkit::LastPopupPoint();
  EXPECT_EQ(at.X, w.ClientToScreen(vcl::Point(mix.X + 46, mix.Y - 1)).X);
}

// Clear and a program file round trip, with the window following.
TEST_F(KalvexModuleTest, ClearAndProgramFiles) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  const uint8_t defaultLevel = LoadRelaxed(Live().Layers[0].Osc1.Level);
  DragKnob(w, ParamOf(p, 0, "Level"), 40);
  const uint8_t level = LoadRelaxed(Live().Layers[0].Osc1.Level);
  ASSERT_NE(level, defaultLevel);
  const std::string file = home.File("mine.kalvex");
  vcl::testkit::AnswerNextFileDialog({file});
  Click(&w, kHeaderLeft[1] + 30, 14);  // Save
  Click(&w, kHeaderLeft[3] + 30, 14);  // Clear
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc1.Level), defaultLevel);
  vcl::testkit::AnswerNextFileDialog({file});
  Click(&w, kHeaderLeft[2] + 30, 14);  // Load
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Osc1.Level), level);
  EXPECT_EQ(vcl::testkit::LastFileDialog().filter, "*.kalvex|*.kalvex");
}

// Kalvex's module started as the export glue starts it, with its own SetData
// and GetData as the Library's callbacks.
class KalvexLibraryTest : public ::testing::Test {
 protected:
  KalvexLibraryTest() {
    vcl::testkit::EnsureApplication();
    live = &synth;
    synth.StartUp([](void* b, int32_t n) { live->EntrySetData(b, n); },
                  [](void** b, int32_t* n) { live->EntryGetData(b, n); });
  }
  ~KalvexLibraryTest() override {
    synth.EntryDestroy();
    live = nullptr;
  }

  static inline LayerModule<KalvexEngine>* live = nullptr;
  tw::test::TempHome home;
  tw::test::TempConfig config{home};
  LayerModule<KalvexEngine> synth{kKalvex};
};

// The Library button: the programs folder beside the program (no plug-in
// path yet); a recalled program keeps the Mix Mode in force, and the window
// shows what was recalled.
TEST_F(KalvexLibraryTest, RecallsAProgramKeepingTheMixMode) {
  TFo_VeskDisp& w = Shown(synth);
  EXPECT_EQ(w.ProgramsFolder(), home.Path() + "Kalvexprograms/");
  uint8_t bytes[kLayerPatchSize];
  WriteLayerPatch(synth.State, bytes);
  TLayerSynthPatch program{};
  ASSERT_TRUE(ReadLayerPatch(bytes, kLayerPatchSize, program));
  program.Layers[0].Osc1.Level = 7;
  program.MixMode = 5;
  WriteLayerPatch(program, bytes);
  ASSERT_TRUE(std::filesystem::create_directories(home.Path() + "Kalvexprograms/Bank"));
  ASSERT_TRUE(tw::test::WriteFile(home.Path() + "Kalvexprograms/Bank/soft.kalvex",
                                  std::string(reinterpret_cast<const char*>(bytes), kLayerPatchSize)));
  StoreRelaxed(synth.State.MixMode, int32_t{2});
  bool ran = false;
  vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
    ran = true;
    auto* lib = dynamic_cast<plug::files::TFo_PlugLib*>(dialog);
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(synth.LibraryOpen());
    ASSERT_EQ(lib->Li_Recall->Items()->Count(), 1);
    const vcl::TRect r = lib->Li_Recall->ItemRect(0);
    Click(lib->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
    Click(lib->Bu_OK);
  });
  Click(&w, kHeaderLeft[0] + 30, 14);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(synth.LibraryOpen());
  EXPECT_EQ(LoadRelaxed(synth.State.Layers[0].Osc1.Level), 7);
  EXPECT_EQ(LoadRelaxed(synth.State.MixMode), 2);
  EXPECT_EQ(w.GetParamByte(ParamOf(w.Panel(), 0, "Level")), 7);
}

// A program file shorter or longer than the block: the Library takes it as
// the window's Load takes it (from the file's start, a short one over the
// block the synth holds), not only a file of the block's size.
TEST_F(KalvexLibraryTest, TakesAShortOrLongProgramAsTheWindowsLoadDoes) {
  TFo_VeskDisp& w = Shown(synth);
  uint8_t start[kLayerPatchSize];
  WriteLayerPatch(synth.State, start);
  TLayerSynthPatch program{};
  ASSERT_TRUE(ReadLayerPatch(start, kLayerPatchSize, program));
  program.Layers[0].Osc1.Level = 7;  // in the block's first half
  program.Effect2.P[0] += 9;         // in its second half
  uint8_t bytes[kLayerPatchSize];
  WriteLayerPatch(program, bytes);
  const std::string whole(reinterpret_cast<const char*>(bytes), kLayerPatchSize);
  const std::string folder = home.Path() + "Kalvexprograms/Bank/";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  struct Case {
    const char* name;
    std::string content;
    int32_t effectParam;  // the second effect's first parameter afterwards
  };
  const int32_t held = LoadRelaxed(synth.State.Effect2.P[0]);
  const Case cases[] = {{"a short", whole.substr(0, kLayerPatchSize / 2), held},
                        {"b long", whole + std::string(100, '\x55'), held + 9}};
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string file = folder + c.name + ".kalvex";
    ASSERT_TRUE(tw::test::WriteFile(file, c.content));
    synth.EntrySetData(start, kLayerPatchSize);
    vcl::testkit::TakeMessageBoxes();
    vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
      auto* lib = dynamic_cast<plug::files::TFo_PlugLib*>(dialog);
      ASSERT_NE(lib, nullptr);
      ASSERT_GT(lib->Li_Recall->Items()->Count(), i);
      const vcl::TRect r = lib->Li_Recall->ItemRect(i);
      Click(lib->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
      Click(lib->Bu_OK);
    });
    Click(&w, kHeaderLeft[0] + 30, 14);
    EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
    uint8_t recalled[kLayerPatchSize];
    WriteLayerPatch(synth.State, recalled);
    EXPECT_EQ(LoadRelaxed(synth.State.Layers[0].Osc1.Level), 7);
    EXPECT_EQ(LoadRelaxed(synth.State.Effect2.P[0]), c.effectParam);

    synth.EntrySetData(start, kLayerPatchSize);
    ASSERT_TRUE(synth.LoadProgramFile(file));
    uint8_t loaded[kLayerPatchSize];
    WriteLayerPatch(synth.State, loaded);
    const auto differ = std::mismatch(recalled, recalled + kLayerPatchSize, loaded);
    EXPECT_EQ(differ.first, recalled + kLayerPatchSize)
        << "the Library and Load take the file alike; they differ at byte " << differ.first - recalled;
  }
}

TEST_F(DorineModuleTest, DorinesPanelAndZoneSliders) {
  TFo_VeskDisp& w = Shown(synth);
  const TPlugGUI& p = w.Panel();
  EXPECT_EQ(p.Layout(), PanelLayout::Dorine);
  EXPECT_EQ(w.ClientHeight(), 441);
  EXPECT_EQ(w.SelectedPattern(), 400);
  EXPECT_EQ(p.Groups[2].Data, Live().Layers[0].Patterns[kPatAttack127]);
  EXPECT_EQ(p.Groups[4].Data, &Live().Layers[0].KeyLo);
  EXPECT_EQ(p.Groups[6].Data, &Live().MasterLevel);
  // 128 steps: position s writes Round(s·128/127).
  const int keyLo = ParamOf(p, 4, "Key Lo");
  std::set<int> seen;
  for (int dx = 0; dx <= 90; ++dx) {
    DragKnob(w, keyLo, dx);
    seen.insert(w.GetParamByte(keyLo));
    DragKnob(w, keyLo, -200);
  }
  for (int b : seen) {
    const double s = std::nearbyint(b * 127.0 / 128);
    EXPECT_EQ(b, std::nearbyint(s * 128 / 127)) << b;
  }
  EXPECT_GT(seen.size(), 80u);
  // The pattern buttons pick the pattern group's record.
  const TGUIParam& pickup = p.Params[ParamOf(p, 0, "Pickup Pat.")];
  Click(&w, pickup.X + 60, pickup.Y + 3);
  EXPECT_EQ(w.SelectedPattern(), 406);
  EXPECT_EQ(p.Groups[2].Data, Live().Layers[0].Patterns[kPatPickup]);
  // Clear keeps Hit.
  const TGUIParam& hit = p.Params[ParamOf(p, 0, "Hit")];
  Click(&w, hit.X + 50, hit.Y + 4);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Hit), 128);
  Click(&w, kHeaderLeft[3] + 30, 14);
  EXPECT_EQ(LoadRelaxed(Live().Layers[0].Hit), 128);
}

// Drawing across the pattern editor sets each column once, on entering it;
// moving inside a column changes nothing; no recalculation.
TEST_F(DorineModuleTest, DrawingAPattern) {
  TFo_VeskDisp& w = Shown(synth);
  const vcl::TRect r = w.Panel().PatternRect;
  const int width = r.Right - r.Left, height = r.Bottom - r.Top;
  uint8_t* pattern = Live().Layers[0].Patterns[kPatAttack127];
  auto columnX = [&](int a) { return r.Left + 8 + a * (width - 16) / 8; };
  auto valueAt = [&](int y) { return std::clamp(128 - ((y - r.Top - 8) * 128) / (height - 16), 0, 128); };
  const int32_t changed = synth.PlugChanged();
  const int y1 = r.Top + 20;
  MouseDown(&w, columnX(0), y1);
  EXPECT_EQ(pattern[0], valueAt(y1));
  MouseMove(&w, columnX(0) + 1, r.Top + 60);  // same column
  EXPECT_EQ(pattern[0], valueAt(y1));
  for (int a = 1; a <= 8; ++a) MouseMove(&w, columnX(a), r.Top + 8 + 7 * a);
  MouseUp(&w, columnX(8), r.Top + 64);
  for (int a = 1; a <= 8; ++a) EXPECT_EQ(pattern[a], valueAt(r.Top + 8 + 7 * a)) << a;
  EXPECT_EQ(pattern[9], 64);  // beyond the nine columns
  EXPECT_EQ(synth.PlugChanged(), changed);
  // After the release moves draw nothing.
  MouseMove(&w, columnX(4), r.Top + 10);
  EXPECT_EQ(pattern[4], valueAt(r.Top + 8 + 28));
}

}  // namespace
}  // namespace tw::layer::test
