// Noramb's editor window driven as a user does: the keyboard selection and the
// sliders writing the key records, the sample list and its pop-up editors,
// Add and Delete, the program files of Save and Load, the Library, and the
// master values that controllers change on the audio side.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plugins/common/preset/pluglib2.h"
#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/sampleplayer/sampler_window.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/in_process_null.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"
#include "tests/plugins/spectral_live.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw::sampler::test {
namespace {

namespace fs = std::filesystem;
using vcl::testkit::Click;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

// The module with its real window, in this process; its SetData and GetData
// as plain functions for the Library.
class Windowed final : public TSamplerModule {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Noramb");
  Windowed() : TSamplerModule(kDescription) {
    current = this;
    StartUp(&SetDataEntry, &GetDataEntry);
  }
  ~Windowed() override {
    EntryDestroy();
    current = nullptr;
  }
  static void TW_STDCALL SetDataEntry(void* block, int32_t size) { current->EntrySetData(block, size); }
  static void TW_STDCALL GetDataEntry(void** block, int32_t* size) { current->EntryGetData(block, size); }
  static inline Windowed* current = nullptr;
};

std::vector<uint8_t> WindowBlock(TSamplerModule& m) {
  std::vector<uint8_t> b(static_cast<size_t>(m.StateSize()));
  m.Player().State().SaveState(b.data());
  return b;
}

class SamplerWindow : public ::testing::Test {
 protected:
  SamplerWindow() {
    vcl::testkit::EnsureApplication();
    m = std::make_unique<Windowed>();
    m->EntrySetPlugPath((home.Path() + "plugin/").c_str());
    m->EntryPostWave(nullptr, 44100, 1, 0);  // the rate
    w = dynamic_cast<TFo_VeskDisp*>(m->Editor());
    m->EntrySetText("Track 1");
    w->Show();
    vcl::testkit::ProcessEvents();
  }
  ~SamplerWindow() override { m.reset(); }

  TSamplePlayerState& S() { return m->Player().State(); }
  // Three samples named a, b, c; keys 0..63 name sample 1, 64..127 sample 2.
  void LoadThree() {
    TSamplePlayerState s;
    s.Samples[0] = MakeSample({1, 2, 3, 4}, 16, 1, 44100, 60, 0, "a.wav");
    s.Samples[1] = MakeSample({1, 2, 3, 4}, 16, 1, 44100, 60, 0, "b.wav");
    s.Samples[2] = MakeSample({1, 2, 3, 4}, 16, 1, 44100, 60, 0, "c.wav");
    for (int k = 0; k < 128; ++k) s.Keys[static_cast<size_t>(k)].Wave = k < 64 ? 1 : 2;
    const std::vector<uint8_t> block = SavedBlock(s);
    ASSERT_TRUE(m->LoadState(block.data(), static_cast<int32_t>(block.size())));
  }
  // The centre of a slider's knob.
  vcl::TPoint Knob(int slider) {
    const float v = w->Summary[static_cast<size_t>(slider)];
    return vcl::Point(TFo_VeskDisp::KnobLeft(slider, v) + 5, TFo_VeskDisp::SliderY(slider) + 4);
  }
  void DragSlider(int slider, int dx) {
    const vcl::TPoint p = Knob(slider);
    MouseDown(w, p.X, p.Y);
    MouseMove(w, p.X + dx, p.Y);
    MouseUp(w, p.X + dx, p.Y);
  }
  // Selects keys first..last on the keyboard as shown (offset 26: key 48 at the left).
  void SelectKeys(int first, int last) {
    w->FirstKey = first;
    w->LastKey = last;
    w->UpdateSummary();
  }

  tw::test::TempHome home;
  std::unique_ptr<Windowed> m;
  TFo_VeskDisp* w = nullptr;
};

TEST(SamplerNoteName, LettersSharpsAndOctaves) {
  const std::pair<int, const char*> cases[] = {{60, "C 4"}, {61, "C#4"}, {-1, "*"}, {0, "C -1"},
                                               {127, "G 9"}, {70, "A#4"}, {71, "B 4"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(NoteName(n), text) << n;
}

TEST_F(SamplerWindow, ShowsItsFaceAndCaption) {
  EXPECT_EQ(w->ClientWidth(), 512);
  EXPECT_EQ(w->ClientHeight(), 300);
  EXPECT_EQ(w->Caption(), "Noramb  Track 1");
  EXPECT_EQ(w->KeyboardOffset, 26);
  EXPECT_EQ(w->FirstKey, 0);
  EXPECT_EQ(w->LastKey, 127);
  EXPECT_TRUE(vcl::testkit::GrabToPng(w, home.File("noramb.png")));
}

// The window as shown with three samples, against its stored picture outside
// the texts (fonts differ between machines): the face's captions, the
// buttons, the note and wave boxes, the list's rows and the octave numbers
// under the keyboard.
TEST_F(SamplerWindow, TheWindowMatchesItsPictureOutsideTheText) {
  LoadThree();
  w->FormPaint();
  using tw::test::FaceTextBox;
  std::vector<vcl::TRect> text = {vcl::Rect(2, 0, 8 + 18 * 6 + 14, 5 + 2 * 18 + 12),  // the title and its shadow
                                  FaceTextBox(15, 56, 7, "Name"),          FaceTextBox(123, 56, 7, "Key"),
                                  FaceTextBox(155, 56, 7, "Tune"),         FaceTextBox(216, 39, 7, "Note"),
                                  FaceTextBox(318, 39, 7, "-"),            FaceTextBox(216, 58, 7, "Wave"),
                                  FaceTextBox(384, 39, 7, "Master Level"), FaceTextBox(384, 77, 7, "Master Balance"),
                                  FaceTextBox(384, 115, 7, "Master Tune"),
                                  vcl::Rect(280, 39, 312, 51),  // the note boxes and the wave box
                                  vcl::Rect(328, 39, 360, 51),             vcl::Rect(280, 58, 360, 70),
                                  vcl::Rect(14, 67, 182, 67 + 12 * 18),   // the list's rows
                                  vcl::Rect(208, 258, 504, 277)};         // the octave numbers
  const char* const keyCaptions[6] = {"Level", "Pan/Bal", "Transpose", "Detune", "Decay", "Release"};
  for (int i = 0; i < 6; ++i) text.push_back(FaceTextBox(216, 77 + 19 * i, 7, keyCaptions[i]));
  for (const auto& [x, y] : {std::pair{12, 35}, {80, 35}, {224, 8}, {296, 8}, {368, 8}, {440, 8}})
    text.push_back(vcl::Rect(x, y, x + 64, y + 16));  // the buttons
  EXPECT_TRUE(tw::test::MatchesEditorPicture(w, "Noramb.png", text, "sampler_windows/"));
}

TEST_F(SamplerWindow, TheKeyboardMapsPointsToKeys) {
  // Offset 26 white keys: octave 3 (key 48) starts at x 208 + (21 - 26) * 17.
  const int c4 = 208 + (7 * 5 - 26) * 17;  // key 60's left edge
  struct Case {
    int x, y, key;
  };
  const Case cases[] = {
      {c4 + 2, 270, 60}, {c4 + 2, 200, 60},  {c4 + 12, 200, 61}, {c4 + 12, 260, 60},
      {c4 + 17 * 6 + 3, 270, 71}, {c4 + 17 * 4 + 15, 210, 68}, {c4 + 119 + 1, 270, 72},
  };
  for (const Case& c : cases) EXPECT_EQ(w->KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
  // A click selects one key, a drag a range.
  Click(w, c4 + 2, 270);
  EXPECT_EQ(w->FirstKey, 60);
  EXPECT_EQ(w->LastKey, 60);
  MouseDown(w, c4 + 17 * 2 + 2, 270);
  MouseMove(w, c4 + 2, 270);
  MouseUp(w, c4 + 2, 270);
  EXPECT_EQ(w->FirstKey, 60);
  EXPECT_EQ(w->LastKey, 64);
}

TEST_F(SamplerWindow, DifferingValuesHideTheKnobAndASliderWritesOnlyItsParameter) {
  ASSERT_TRUE(m->HeldOff([&] {
    for (int k = 60; k <= 64; ++k) S().Keys[static_cast<size_t>(k)].Level = 0.2f * static_cast<float>(k - 59);
  }));
  SelectKeys(60, 64);
  EXPECT_LT(w->Summary[0], 0);
  EXPECT_EQ(w->Summary[1], 0.5f);
  DragSlider(1, 20);  // Pan/Bal: +0.25
  for (int k = 60; k <= 64; ++k) {
    EXPECT_FLOAT_EQ(S().Keys[static_cast<size_t>(k)].Pan, 0.75f) << k;
    EXPECT_FLOAT_EQ(S().Keys[static_cast<size_t>(k)].Level, 0.2f * static_cast<float>(k - 59)) << k;
  }
  EXPECT_EQ(S().Keys[59].Pan, 0.5f);
  EXPECT_EQ(S().Keys[65].Pan, 0.5f);
  EXPECT_LT(w->Summary[0], 0);
  // Transpose lands on 25 positions, and back at the centre writes 0.5.
  DragSlider(2, 7);
  EXPECT_FLOAT_EQ(S().Keys[60].Transpose, 14.0f / 24.0f);
  DragSlider(2, -7);
  EXPECT_EQ(S().Keys[60].Transpose, 0.5f);
  // Near the marked value a slider snaps to it; the masters write the masters.
  DragSlider(8, 1);
  EXPECT_EQ(S().MasterTune, 0.5f);
  DragSlider(6, -40);
  EXPECT_FLOAT_EQ(m->Player().MasterLevel(), 0.5f);
}

TEST_F(SamplerWindow, DeletingASampleMovesTheLaterOnesAndTheKeysThatNamedThem) {
  LoadThree();
  w->SelectedSample = 0;
  Click(w, 100, 40);  // Delete
  ASSERT_EQ(S().SampleCount(), 2);
  EXPECT_EQ(S().Samples[0]->Name, "b.wav");
  EXPECT_EQ(S().Keys[0].Wave, 0);
  EXPECT_EQ(S().Keys[127].Wave, 1);
  // Not while a voice sounds.
  m->EntryPostMIDIMessage(0x90u | 60u << 8 | 100u << 16);
  ASSERT_EQ(m->Player().VoiceCount(), 1);
  Click(w, 100, 40);
  EXPECT_EQ(S().SampleCount(), 2);
}

TEST_F(SamplerWindow, TheRootKeyEditorTakesLettersOctavesAndTheFixedPitch) {
  LoadThree();
  Click(w, 130, 70);  // row 0, the key column
  ASSERT_TRUE(w->Ed_Edit->Visible());
  EXPECT_EQ(w->EditMode, 1);
  EXPECT_EQ(w->Ed_Edit->Text(), "C 4");
  vcl::testkit::TypeText(w->Ed_Edit, "5");
  EXPECT_EQ(S().Samples[0]->RootKey, 72);
  EXPECT_EQ(w->Ed_Edit->Text(), "C 5");
  vcl::testkit::TypeText(w->Ed_Edit, "#");
  EXPECT_EQ(S().Samples[0]->RootKey, 73);
  vcl::testkit::TypeText(w->Ed_Edit, "*");
  EXPECT_EQ(S().Samples[0]->RootKey, -1);
  EXPECT_EQ(w->Ed_Edit->Text(), "*");
  vcl::testkit::PressKey(w->Ed_Edit, vcl::VK_RETURN);  // Enter closes the editor
  EXPECT_FALSE(w->Ed_Edit->Visible());
  // The name and the fine tune are typed.
  Click(w, 50, 82);
  ASSERT_TRUE(w->Ed_Edit->Visible());
  w->Ed_Edit->SetText("Snare");
  EXPECT_EQ(S().Samples[1]->Name, "Snare");
  Click(w, 160, 94);
  w->Ed_Edit->SetText("-75");
  EXPECT_EQ(S().Samples[2]->FineTune, -50);
  w->Ed_Edit->SetText("x");
  EXPECT_EQ(S().Samples[2]->FineTune, 0);
}

TEST_F(SamplerWindow, TheRootKeyEditorKeepsARootKeyFromABlockWithinTheKeys) {
  // A block made elsewhere may hold any Int32 as a root key; every key typed
  // over it lands in -1 .. 127.
  struct Case {
    int32_t stored;
    const char* typed;
    int32_t expected;
  };
  const Case cases[] = {
      {INT32_MAX, "+", 127}, {INT32_MAX, "B", 127}, {INT32_MAX, "-", 127}, {INT32_MAX, "9", 127},
      {INT32_MIN, "-", -1},  {INT32_MIN, "C", 0},   {INT32_MIN, "#", -1},  {200, "C", 127},
      {-7, "+", -1},         {-7, "4", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + c.typed);
    TSamplePlayerState s;
    s.Samples[0] = MakeSample({1, 2, 3, 4}, 16, 1, 44100, c.stored, 0, "a.wav");
    const std::vector<uint8_t> block = SavedBlock(s);
    ASSERT_TRUE(m->LoadState(block.data(), static_cast<int32_t>(block.size())));
    Click(w, 130, 70);  // row 0, the key column
    ASSERT_TRUE(w->Ed_Edit->Visible());
    vcl::testkit::TypeText(w->Ed_Edit, c.typed);
    EXPECT_EQ(S().Samples[0]->RootKey, c.expected);
    EXPECT_EQ(w->Ed_Edit->Text(), NoteName(c.expected));
    vcl::testkit::PressKey(w->Ed_Edit, vcl::VK_RETURN);
  }
}

TEST_F(SamplerWindow, AddReadsAWavFileAndReportsOneItCannotUse) {
  WriteWav(home.File("kick.wav"), {100, 200, 300, 400}, 16, 1, 44100);
  std::ofstream(home.File("bad.wav")) << "not a wave file";
  vcl::testkit::TakeMessageBoxes();
  vcl::testkit::AnswerNextFileDialog({home.File("kick.wav")});
  Click(w, 40, 40);
  ASSERT_EQ(S().SampleCount(), 1);
  EXPECT_EQ(S().Samples[0]->Name, "kick.wav");
  vcl::testkit::AnswerNextFileDialog({home.File("bad.wav")});
  Click(w, 40, 40);
  EXPECT_EQ(S().SampleCount(), 1);
  const auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't open " + home.File("bad.wav"));
  EXPECT_EQ(boxes[0].caption, "Error");
}

TEST_F(SamplerWindow, SaveAndLoadKeepTheWholeStateAndADamagedFileIsRefused) {
  LoadThree();
  const std::vector<uint8_t> saved = WindowBlock(*m);
  vcl::testkit::AnswerNextFileDialog({home.File("three.nr0")});
  Click(w, 320, 16);  // Save
  std::ifstream f(home.File("three.nr0"), std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  EXPECT_EQ(file, saved);

  // A save that fails says so and leaves the file there as it was.
  vcl::testkit::TakeMessageBoxes();
  {
    const tw::test::FileSizeLimit limit(saved.size() - 1);
    vcl::testkit::AnswerNextFileDialog({home.File("three.nr0")});
    Click(w, 320, 16);
  }
  EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u);
  std::ifstream again(home.File("three.nr0"), std::ios::binary);
  EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()}), saved);

  Click(w, 470, 16);  // Clear
  EXPECT_EQ(S().SampleCount(), 0);
  vcl::testkit::AnswerNextFileDialog({home.File("three.nr0")});
  Click(w, 400, 16);  // Load
  EXPECT_EQ(WindowBlock(*m), saved);

  std::vector<uint8_t> damaged = saved;
  damaged.resize(saved.size() - 3);  // the last sample runs past the end
  std::ofstream(home.File("damaged.nr0"), std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  vcl::testkit::TakeMessageBoxes();
  for (const char* name : {"damaged.nr0", "missing.nr0"}) {
    vcl::testkit::AnswerNextFileDialog({home.File(name)});
    Click(w, 400, 16);
    EXPECT_EQ(WindowBlock(*m), saved) << name;
    EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u) << name;
  }
}

TEST_F(SamplerWindow, TheLibraryKeepsProgramsInTheBanksOfNorambprograms) {
  LoadThree();
  const std::vector<uint8_t> three = WindowBlock(*m);
  const std::string bank = home.Path() + "plugin/Norambprograms/user/";
  fs::create_directories(bank);
  std::ofstream(bank + "broken.nr0", std::ios::binary) << std::string(100, 'x');
  vcl::testkit::TakeMessageBoxes();
  bool ran = false;
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    ran = true;
    auto* d = dynamic_cast<plug::files::TFo_PlugLib*>(form);
    ASSERT_NE(d, nullptr);
    d->Ed_Store->SetText("Three");
    Click(d->Bu_Store);
    ASSERT_EQ(d->Li_Recall->Items()->ToVector(), (std::vector<std::string>{"broken", "Three"}));
    const vcl::TRect r = d->Li_Recall->ItemRect(0);
    Click(d->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);  // refused: the player keeps its state
    EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(S().SampleCount(), 3);
    d->SetModalResult(vcl::mrOk);
  });
  Click(w, 250, 16);  // Library
  EXPECT_TRUE(ran);
  std::ifstream f(bank + "Three.nr0", std::ios::binary);
  EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()}), three);
  EXPECT_EQ(WindowBlock(*m), three);
}

TEST_F(SamplerWindow, ControllersOfTheMastersReachTheSummary) {
  m->EntryPostMIDIMessage(0xB0u | 7u << 8 | 0u << 16);
  m->EntryPostMIDIMessage(0xB0u | 10u << 8 | 127u << 16);
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return w->Summary[6] == 0.0f && w->Summary[7] == 1.0f; }));
}

TEST_F(SamplerWindow, ScrollControlsRepeatWhileHeld) {
  MouseDown(w, 500, 284);  // the right button of the keyboard's scroll bar
  EXPECT_EQ(w->KeyboardOffset, 27);
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return w->KeyboardOffset >= 30; }));
  MouseUp(w, 500, 284);
  const int stopped = w->KeyboardOffset;
  vcl::testkit::RunUntil([] { return false; }, 200);
  EXPECT_EQ(w->KeyboardOffset, stopped);
  // Dragging a selection past the keyboard's right edge keeps scrolling.
  w->KeyboardOffset = 26;
  MouseDown(w, 400, 270);
  MouseMove(w, 510, 270);
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return w->KeyboardOffset >= 30; }));
  MouseUp(w, 510, 270);
  EXPECT_GT(w->LastKey, w->FirstKey);
  // The list: one row down, and the thumb's track a page.
  Click(w, 190, 280);
  EXPECT_EQ(w->ListTop, 1);
  Click(w, 190, 250);
  EXPECT_EQ(w->ListTop, 19);
}

// The window of the library as the program loads it: shown by the host, its
// Clear button empties the block the host reads back.
TEST(SamplerWindowHost, TheLoadedLibrarysWindow) {
  vcl::testkit::EnsureApplication();
  tw::test::TempHome home;
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(44100);
  TSamplePlayerState s;
  s.Samples[0] = MakeSample({1, 2, 3, 4}, 16, 1, 44100);
  std::vector<uint8_t> block = SavedBlock(s);
  h.Rec().SetData(block.data(), static_cast<int32_t>(block.size()));
  h.Rec().SetText("Track 2");
  h.Rec().Show();
  vcl::testkit::ProcessEvents();
  vcl::TForm* form = tw::test::FindForm("Noramb  Track 2");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ClientWidth(), 512);
  EXPECT_EQ(form->ClientHeight(), 300);
  Click(form, 470, 16);  // Clear
  void* none = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&none, &size);
  EXPECT_EQ(size, 3596);
  vcl::testkit::PressKey(form, vcl::VK_ESCAPE);
  EXPECT_FALSE(form->Visible());
}

}  // namespace
}  // namespace tw::sampler::test
