// The wave editor on the running main window: opening through the window
// kind with the takes named in TAppStatus, the view (zoom, ruler labels,
// selection by the mouse and its snapping), the commands that reach it from
// the main window's Edit menu and its Tag, the edits with their undo, the
// fade dialog, and a new take opened in a second window.

#include "audioedit/wave/wave_editor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "audio/regions/audio_regions.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "audioedit/audioedit_windows.h"
#include "audioedit/tracks/audio_track_window.h"
#include "audioedit/wave/fade_dialog.h"
#include "shell/main/main_window.h"
#include "tests/audio/sox_info.h"
#include "effects/dsp/effect_types.h"
#include "effects/editors/effect_slot_editor.h"
#include "effects/editors/pitch_time_dialog.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/os/safe_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/edit_commands.h"
#include "tests/audioedit/audio_edit_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using EditorSamples = std::vector<int32_t>;

// Writes a take of 16-bit samples at 44100 Hz: the header first, then each value as two bytes, low
// byte first, so -2 (0xFFFE) is stored as FE then FF. ASSERT_TRUE in a void helper returns only
// from this helper, so the calling test keeps running after a failed write but is still marked
// failed.
void WriteTake16(const std::string& path, const EditorSamples& v) {
  SampleFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(WriteTakeHeader(f, 44100, 16));
  std::vector<uint8_t> bytes;
  // Only the low 16 bits of each value are stored; higher bits are dropped.
  for (int32_t s : v) {
    bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  // The data goes right after the header, so the file is kTakeHeaderSize plus two bytes a frame:
  // 100 frames give 200 data bytes.
  ASSERT_TRUE(f.WriteExactAt(kTakeHeaderSize, bytes.data(), bytes.size()));
}

// Reads one 16-bit take back as values: ReadWaveTakes on a one-file WaveTakes gives the frame
// count, then that many frames are decoded from after the header. An empty vector also stands for
// a failed read, so a comparison with an expected ramp fails rather than crashing.
EditorSamples ReadTake16(const std::string& path) {
  WaveTakes t;
  t.files = {path};
  if (!ReadWaveTakes(t)) return {};
  SampleFile f;
  f.OpenRead(path);
  // Two bytes a frame, since each take holds one channel of 16-bit samples.
  std::vector<uint8_t> bytes(static_cast<size_t>(t.frames) * 2);
  f.ReadExactAt(kTakeHeaderSize, bytes.data(), bytes.size());
  EditorSamples v;
  for (int32_t i = 0; i < t.frames; ++i) v.push_back(ReadSampleValue(bytes.data(), 16, i));
  return v;
}

TEST(WaveEditorTables, ZoomAndRulerLabels) {
  EXPECT_EQ(WaveInitialZoom(100, 500), 12) << "fits at one frame a pixel";
  EXPECT_EQ(WaveInitialZoom(1000, 500), 11);
  EXPECT_EQ(WaveInitialZoom(100000000, 500), 3) << "never coarser than 512 frames a pixel";
  EXPECT_EQ(WaveRulerLabel(36000000 + 610000, 3), "01:01:01");
  EXPECT_EQ(WaveRulerLabel(12345, 7), "00:01.23");
  EXPECT_EQ(WaveRulerLabel(12345, 6), "00:01");
}

// Here the factor doubles every 6 dB (-6 gives 0.5, 12 gives 4), while zero, empty text, text that
// is no number and "1e3" all give 1.
TEST(FadeDialog, FactorFromTheTextAndShape) {
  struct Case {
    const char* text;
    double factor;
  };
  for (const Case& c : {Case{"-6.0", 0.5}, Case{"6.0", 2.0}, Case{"0", 1.0}, Case{"abc", 1.0}, Case{"", 1.0},
                        Case{"1e3", 1.0}, Case{"12", 4.0}}) {
    EXPECT_NEAR(FadeFactorOfText(c.text), c.factor, 1e-9) << c.text;
  }
  // The dialog is a form, so an application must exist before it is created.
  tk::EnsureApplication();
  auto* d = new TFo_Fade(nullptr);
  // The third text is no number, and the dialog starts on the straight-line shape.
  d->SetTexts("Fade out", "Coef.", "nonsense");
  EXPECT_FALSE(d->Ed_Log->Enabled()) << "straight line: the dB field is off";
  // The callback runs once the dialog is modal, so ShowModal returns through the OK click instead
  // of waiting for a user.
  tk::WhenModal([d](vcl::TForm*) { tk::Click(d->Bu_OK); });
  EXPECT_EQ(d->ShowModal(), vcl::mrOk) << "text that is no number still closes";
  // Unreadable text leaves the factor at 1, and curve 0 is the straight line checked above.
  EXPECT_EQ(d->FadeFactor, 1.0);
  EXPECT_EQ(d->FadeCurve, 0);
  // Picking the log shape enables the dB field, and -6 then gives a factor of 0.5 with curve 1.
  tk::WhenModal([d](vcl::TForm*) {
    tk::Click(d->Ra_Log);
    EXPECT_TRUE(d->Ed_Log->Enabled());
    d->Ed_Log->SetText("-6.0");
    tk::Click(d->Bu_OK);
  });
  EXPECT_EQ(d->ShowModal(), vcl::mrOk);
  EXPECT_NEAR(d->FadeFactor, 0.5, 1e-9);
  EXPECT_EQ(d->FadeCurve, 1);
  // The dialog was made without an owner, so the test frees it.
  delete d;
}

// Each test works in a temporary home that is both the audio folder and the project path, so takes
// and entries from one test never reach another.
class WaveEditor : public test::AudioEditWindowTest {
 protected:
  void SetUp() override {
    AudioEditWindowTest::SetUp();
    project().SetAudioFolder(home.Path());
    AppSetting->ProjPath = home.Path();
    // Starts with no clip channel count, so Paste is off until a Cut in the test.
    AppStatus->AudioClipChannels = 0;
  }
  void TearDown() override {
    // Closes every window recorded in handles before the base fixture is torn down.
    CloseWindows(handles);
    AudioEditWindowTest::TearDown();
  }
  // Takes in the audio folder with entries, opened in a new window.
  TFo_WEdit* Open(const std::vector<std::pair<std::string, EditorSamples>>& takes) {
    // Empties every shared slot, so names left from an earlier Open never become extra channels.
    for (std::string& f : AppStatus->WaveEditFiles) f.clear();
    for (size_t i = 0; i < takes.size(); ++i) {
      // Take i is written, added to the project's entries and named in slot i, so it becomes
      // channel i of the window.
      WriteTake16(home.File(takes[i].first), takes[i].second);
      EXPECT_TRUE(project().AddAudioEntry(takes[i].first));
      AppStatus->WaveEditFiles[i] = home.File(takes[i].first);
    }
    // The window is opened by kind, as the main window does; a window of another class gives
    // nullptr, which the caller's ASSERT_NE catches.
    auto* w = dynamic_cast<TFo_WEdit*>(harness.main()->OpenWindow(WindowKind::WaveEditor));
    if (w != nullptr) {
      handles.push_back(w->Handle());
      // With the timer off, menu states and Tag commands change only through Tick; ProcessEvents
      // lets the opening finish first.
      w->Ti_Check->SetEnabled(false);
      tk::ProcessEvents();
    }
    return w;
  }
  // One timer tick (the timer itself stays off so that ticks come only here).
  static void Tick(TFo_WEdit* w) {
    // The timer is on only around the direct call to its handler and off right after, so each Tick
    // is exactly one tick and none comes from the event loop.
    w->Ti_Check->SetEnabled(true);
    w->Ti_CheckTimer(w->Ti_Check);
    w->Ti_Check->SetEnabled(false);
  }

  // Handles of all windows a test opens, closed in TearDown.
  std::vector<vcl::HWND> handles;
};

// n values counting up from from: EditorRamp(3, 5) is {5, 6, 7}, so each frame's value shows where
// it came from after a cut or insert.
EditorSamples EditorRamp(int n, int from = 1) {
  EditorSamples v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

TEST_F(WaveEditor, OpensTheTakesNamedAndTakesThemFromTheSharedSlots) {
  TFo_WEdit* w = Open({{"left.WAF", EditorRamp(1000)}, {"right.WAF", EditorRamp(1000, 5)}});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Name(), "Fo_WEdit");
  EXPECT_EQ(w->ChannelCount, 2);
  EXPECT_EQ(w->FrameCount, 1000);
  EXPECT_EQ(w->SampleRate, 44100);
  EXPECT_TRUE(AppStatus->WaveEditFiles[0].empty()) << "the window took the names";
  // The caption holds the first take's path followed by the frame count.
  EXPECT_NE(w->Caption().find(home.File("left.WAF") + "  1000"), std::string::npos);
  EXPECT_TRUE(project().Regions().InPreview());
  // No selection: locator 14 at 0, 15 at the end of the takes.
  EXPECT_EQ(LiveSequencer().transport.GetLocator(14), 0);
  EXPECT_GT(LiveSequencer().transport.GetLocator(15), 0);
  // The tick refreshes the menus: Paste stays off because the clip channel count is 0 and this
  // window has two channels, and only a mono copy can be made of a stereo take.
  Tick(w);
  EXPECT_TRUE(w->ME_Copy->Enabled());
  EXPECT_FALSE(w->ME_Paste->Enabled()) << "no clip of two channels";
  EXPECT_TRUE(w->PD_Ch->Enabled());
  EXPECT_TRUE(w->PD_CreateMono->Enabled());
  EXPECT_FALSE(w->PD_CreateStereo->Enabled());
  EXPECT_FALSE(w->ME_Undo->Enabled());
  // A second window gets its own takes and its own name.
  TFo_WEdit* second = Open({{"other.WAF", EditorRamp(10)}});
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->Name(), "Fo_WEdit");
  EXPECT_EQ(second->ChannelCount, 1);
  EXPECT_EQ(w->ChannelCount, 2);
}

TEST_F(WaveEditor, MouseSelectsDragsEitherEndAndZoomKeepsItsLimits) {
  TFo_WEdit* w = Open({{"a.WAF", EditorRamp(4000)}});
  ASSERT_NE(w, nullptr);
  // At index 12 with the view at its start, pixel x is frame x, so mouse positions map straight to
  // frames.
  w->ZoomIndex = 12;
  w->FormResize(w);
  // 40 pixels under the toolbar lands in the wave area.
  const int y = w->ToolBarHeight() + 40;
  tk::MouseDown(w, 100, y);
  tk::MouseMove(w, 200, y);
  tk::MouseUp(w, 200, y);
  EXPECT_EQ(w->SelStart, 100);
  EXPECT_EQ(w->SelEnd, 200);
  // Near the start: drags the start.
  tk::MouseDown(w, 102, y);
  tk::MouseMove(w, 50, y);
  tk::MouseUp(w, 50, y);
  EXPECT_EQ(w->SelStart, 50) << "the old end became the anchor";
  EXPECT_EQ(w->SelEnd, 200);
  // Far from both: a new selection.
  tk::MouseDown(w, 400, y);
  tk::MouseUp(w, 400, y);
  EXPECT_EQ(w->SelStart, 400);
  EXPECT_EQ(w->SelEnd, 400);
  // Bu_Rough leaves the finest index as it is.
  tk::Click(w->Bu_Rough);
  EXPECT_EQ(w->ZoomIndex, 12) << "12 is the finest";
  // Thirteen steps from 12 would reach -1; the index stops at 0.
  for (int i = 0; i < 13; ++i) tk::Click(w->Bu_Detail);
  EXPECT_EQ(w->ZoomIndex, 0);
  // Select all through the Tag, as the main window writes it.
  w->SetTag(cmdSelectAll);
  // The tick runs the command written in the Tag and then clears the Tag.
  Tick(w);
  EXPECT_EQ(w->SelEnd, 4000);
  EXPECT_EQ(w->Tag(), 0);
}

TEST_F(WaveEditor, ZeroCrossSnapsTheSelection) {
  // Every frame is +100 up to 1499 and -100 from 1500, so the only sign change is at frame 1500.
  EditorSamples v(3000, 100);
  for (int i = 1500; i < 3000; ++i) v[static_cast<size_t>(i)] = -100;
  TFo_WEdit* w = Open({{"z.WAF", v}});
  ASSERT_NE(w, nullptr);
  w->ZoomIndex = 10;  // 4 frames a pixel
  w->FormResize(w);
  tk::Click(w->Bu_ZeroCross);
  ASSERT_TRUE(w->Bu_ZeroCross->Down());
  const int y = w->ToolBarHeight() + 40;
  // At four frames a pixel, x = 3 is frame 12 and x = 350 is frame 1400.
  tk::MouseDown(w, 3, y);
  tk::MouseMove(w, 350, y);
  tk::MouseUp(w, 350, y);
  EXPECT_EQ(w->SelStart, 0) << "no crossing before it: the window's first frame";
  EXPECT_EQ(w->SelEnd, 1500) << "frame 1400 snaps to the sign change at 1500";
}

TEST_F(WaveEditor, EditCommandsFromTheMainMenuWithUndoTwice) {
  TFo_WEdit* w = Open({{"e.WAF", EditorRamp(100)}});
  ASSERT_NE(w, nullptr);
  w->SelStart = 10;
  w->SelEnd = 20;
  // Cutting frames 10 to 19 of 100 leaves 90 and a one-channel clip holding values 11 to 20.
  w->RunEditCommand(EditCommand::Cut, etWaveEditor);
  EXPECT_EQ(w->FrameCount, 90);
  EXPECT_EQ(AppStatus->AudioClipChannels, 1);
  EXPECT_EQ(w->SelStart, w->SelEnd) << "every command clears the selection";
  Tick(w);
  EXPECT_TRUE(w->ME_Undo->Enabled());
  EXPECT_NE(w->ME_Undo->Caption().find("Cut"), std::string::npos) << w->ME_Undo->Caption();
  EXPECT_TRUE(w->ME_Paste->Enabled()) << "a one-channel clip fits";
  // The shared undo state is written as well as the window's own.
  EXPECT_EQ(AppStatus->WaveEditorUndo, 1);
  // Insert at 0 through the Tag.
  w->SetTag(15);
  Tick(w);
  // The ten clip frames went back in at 0, so the take is 100 frames again.
  EXPECT_EQ(w->FrameCount, 100);
  EditorSamples now = ReadTake16(home.File("e.WAF"));
  ASSERT_EQ(now.size(), 100u);
  // Frame 0 is the first clip value, 11, and the take's old first frame, 1, now sits at frame 10.
  EXPECT_EQ(now[0], 11);
  EXPECT_EQ(now[10], 1);
  // The first Undo takes the insert back out.
  w->ME_UndoClick(w);
  EXPECT_EQ(w->FrameCount, 90);
  Tick(w);
  EXPECT_NE(w->ME_Undo->Caption().find("Undo"), std::string::npos);
  // Undo toggles: undoing the undo brings the insert back, so one level of undo is kept.
  w->ME_UndoClick(w);
  EXPECT_EQ(w->FrameCount, 100) << "the second undo restores the edit";
  // Delete key: silence over the selection, the length kept.
  w->SelStart = 0;
  w->SelEnd = 5;
  Tick(w);
  // Frames 0 to 4 are zeroed, and no frame is removed.
  tk::KeyDown(w, vcl::VK_DELETE);
  now = ReadTake16(home.File("e.WAF"));
  EXPECT_EQ(now[4], 0);
  EXPECT_EQ(now.size(), 100u);
  // The undo copy goes with the window.
  ASSERT_FALSE(w->Takes.undo[0].empty());
  const std::string undo = w->Takes.undo[0];
  EXPECT_TRUE(FileExists(undo));
  w->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(FileExists(undo));
}

// Windows of two channel counts share one clip. A mono Cut after a stereo
// one leaves a mono clip: the stereo window can neither enable nor run a
// Paste of it (the command as the main window's Edit menu routes it is
// refused, and the takes stay), however long the old second channel was.
TEST_F(WaveEditor, AMonoCutAfterAStereoCutIsNoStereoClip) {
  // The right take counts from 2001 and the mono one from 5001, so values from each take are told
  // apart.
  TFo_WEdit* stereo = Open({{"l.WAF", EditorRamp(1000)}, {"r.WAF", EditorRamp(1000, 2001)}});
  ASSERT_NE(stereo, nullptr);
  TFo_WEdit* mono = Open({{"m.WAF", EditorRamp(1000, 5001)}});
  ASSERT_NE(mono, nullptr);
  stereo->SelStart = 100;
  stereo->SelEnd = 200;
  stereo->RunEditCommand(EditCommand::Cut, etWaveEditor);
  // The clip channel count follows the last Cut from any window.
  EXPECT_EQ(AppStatus->AudioClipChannels, 2);
  mono->SelStart = 10;
  mono->SelEnd = 110;
  mono->RunEditCommand(EditCommand::Cut, etWaveEditor);
  EXPECT_EQ(AppStatus->AudioClipChannels, 1);
  Tick(stereo);
  Tick(mono);
  EXPECT_FALSE(stereo->ME_Paste->Enabled());
  EXPECT_TRUE(mono->ME_Paste->Enabled());
  // Empties the message-box record, so only the Paste's box is counted.
  tk::TakeMessageBoxes();
  // Snapshots of both takes, compared after the refused Paste.
  const EditorSamples left = ReadTake16(home.File("l.WAF")), right = ReadTake16(home.File("r.WAF"));
  stereo->SelStart = stereo->SelEnd = 0;
  stereo->RunEditCommand(EditCommand::Paste, etWaveEditor);
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't open source file.");
  EXPECT_EQ(ReadTake16(home.File("l.WAF")), left);
  EXPECT_EQ(ReadTake16(home.File("r.WAF")), right);
  EXPECT_EQ(stereo->UndoCode, 1) << "Undo still reverts the Cut";
  // The mono window pastes its own clip.
  mono->SelStart = mono->SelEnd = 0;
  mono->RunEditCommand(EditCommand::Paste, etWaveEditor);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  // The mono Cut took frames 10 to 109, values 5011 to 5110, and pasting at 0 puts 5011 first.
  EXPECT_EQ(ReadTake16(home.File("m.WAF"))[0], 5011);
  EXPECT_EQ(mono->UndoCode, 2);
}

TEST_F(WaveEditor, AReadErrorInTheMiddleOfAnEditSaysSoAndKeepsTheTake) {
  // 30000 frames, so the part after the selection spans more than one read block.
  const EditorSamples v = EditorRamp(30000);
  TFo_WEdit* w = Open({{"rd.WAF", v}});
  ASSERT_NE(w, nullptr);
  w->SelStart = 100;
  w->SelEnd = 200;
  {
    // The header, the head, the first block of the tail read; the next fails.
    SafeFileFault disk(SafeFileStep::kRead, EIO, 3, 1);
    // Reads are counted from 0, so read 3 fails; the fault ends with the block.
    w->ME_DelClick(w);
  }
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't read source file. The edit was not made; the takes are unchanged.");
  EXPECT_EQ(ReadTake16(home.File("rd.WAF")), v);
  EXPECT_EQ(w->FrameCount, 30000);
  EXPECT_EQ(w->UndoCode, -1) << "nothing to undo";
  // Without the fault the same command goes through.
  w->SelStart = 100;
  w->SelEnd = 200;
  // Del zeroes the selection in place, so frame 150, inside 100 to 200, reads 0.
  w->ME_DelClick(w);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  EXPECT_EQ(ReadTake16(home.File("rd.WAF"))[150], 0);
  EXPECT_EQ(w->UndoCode, 3);
}

TEST_F(WaveEditor, FadeThroughItsDialogAndCancelLeavesTheTake) {
  // Ten frames of 1000.
  TFo_WEdit* w = Open({{"f.WAF", EditorSamples(10, 1000)}});
  ASSERT_NE(w, nullptr);
  // Cancel on the dialog: the Fade In must leave the take and the undo untouched.
  tk::WhenModal([](vcl::TForm* f) { dynamic_cast<TFo_Fade*>(f)->Bu_Cancel->Click(); });
  w->PD_FInClick(w);
  EXPECT_EQ(ReadTake16(home.File("f.WAF")), EditorSamples(10, 1000));
  EXPECT_EQ(w->UndoCode, -1);
  // OK with the dialog's own defaults.
  tk::WhenModal([](vcl::TForm* f) { tk::Click(dynamic_cast<TFo_Fade*>(f)->Bu_OK); });
  w->PD_FOutClick(w);
  const EditorSamples v = ReadTake16(home.File("f.WAF"));
  ASSERT_EQ(v.size(), 10u);
  // With L = 10: frame 0 gets 1000 * 9 / 8 = 1125, frame 8 gets 1000 * 1 / 8 = 125 and frame 9
  // gets 0.
  EXPECT_EQ(v[0], 1125) << "frame k gets (L - 1 - k) / (L - 2)";
  EXPECT_EQ(v[8], 125);
  EXPECT_EQ(v[9], 0);
  EXPECT_EQ(w->UndoCode, 22);
}

// Answers the pitch-shift/time-stretch dialog: the time row typed, then OK.
void AnswerPitchTime(const char* timePercent) {
  tk::WhenModal([timePercent](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_PSTS*>(f);
    ASSERT_NE(d, nullptr);
    d->RowEdits[1]->SetText(timePercent);
    // Enter takes the typed row before OK closes the dialog.
    d->Bu_EnterClick(d);
    d->Bu_OKClick(d);
  });
}

// A one-shot shorter than the processing window (4096 frames) keeps its
// audio at its new length, and the window stays open on it; an edit that
// would leave no frame at all is refused with a message and the take kept.
TEST_F(WaveEditor, PitchTimeOfATakeShorterThanAWindowKeepsItAndRefusesAnEmptyResult) {
  EditorSamples hit;
  // Values from -1000 to 999 that change every frame, so stretched audio is told from silence.
  for (int i = 0; i < 1000; ++i) hit.push_back((i * 37) % 2000 - 1000);
  TFo_WEdit* w = Open({{"hit.WAF", hit}});
  ASSERT_NE(w, nullptr);
  const vcl::HWND h = w->Handle();
  tk::TakeMessageBoxes();
  AnswerPitchTime("150");
  w->PD_PitchClick(w);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  // 150 % of 1000 frames gives 1500.
  EXPECT_EQ(w->FrameCount, 1500);
  EXPECT_EQ(w->UndoCode, 23);
  const EditorSamples stretched = ReadTake16(home.File("hit.WAF"));
  ASSERT_EQ(stretched.size(), 1500u);
  EXPECT_NE(stretched, EditorSamples(1500, 0)) << "the audio is kept";
  Tick(w);
  tk::ProcessEvents();
  ASSERT_TRUE(vcl::IsWindow(h)) << "the window stays on the take";
  // The take's entry is updated to 1500 frames at two bytes each, 3000 bytes.
  EXPECT_EQ(project().GetAudioEntry(project().GetAudioEntryCount() - 1).DataBytes, 3000);
  w->ME_UndoClick(w);
  // Undo brings back the exact samples, not only the length.
  EXPECT_EQ(ReadTake16(home.File("hit.WAF")), hit);

  TFo_WEdit* one = Open({{"one.WAF", {1234}}});
  ASSERT_NE(one, nullptr);
  // Half of a single frame would leave the take empty.
  AnswerPitchTime("50");
  one->PD_PitchClick(one);
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The edit would leave the take without audio. It was not made; the takes are unchanged.");
  EXPECT_EQ(ReadTake16(home.File("one.WAF")), (EditorSamples{1234}));
  EXPECT_EQ(one->FrameCount, 1);
  EXPECT_EQ(one->UndoCode, -1);
  const vcl::HWND oneHandle = one->Handle();
  // The refused edit leaves the window open through the next tick.
  Tick(one);
  tk::ProcessEvents();
  EXPECT_TRUE(vcl::IsWindow(oneHandle));
}

// A window whose take holds no audio any more closes, but the undo copy of
// that take (its audio before the last edit) stays, and the user is told
// where it is.
TEST_F(WaveEditor, ClosingOnATakeLeftWithoutAudioKeepsItsUndoCopyAndSaysWhere) {
  TFo_WEdit* w = Open({{"gone.WAF", EditorRamp(100)}});
  ASSERT_NE(w, nullptr);
  const vcl::HWND h = w->Handle();
  w->SelStart = 0;
  w->SelEnd = 10;
  w->ME_DelClick(w);
  ASSERT_FALSE(w->Takes.undo[0].empty());
  const std::string undo = w->Takes.undo[0];
  // Cutting the file down to its header leaves a take with no frames.
  std::filesystem::resize_file(home.File("gone.WAF"), kTakeHeaderSize);
  // The reload sees zero frames, and the window closes at the next tick.
  w->ReloadFiles(true);
  ASSERT_EQ(w->FrameCount, 0);
  tk::TakeMessageBoxes();
  Tick(w);
  tk::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(h));
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The take holds no audio. Its version before the last edit is kept as:\n" + undo);
  // The undo copy still holds the ramp from before the Del.
  EXPECT_EQ(ReadTake16(undo), EditorRamp(100));
}

// An Undo whose renames fail says which file and why; the takes and the
// Undo stay as they were, and the next Undo works.
TEST_F(WaveEditor, AnUndoWhoseRenameFailsSaysWhichFileAndWhy) {
  TFo_WEdit* w = Open({{"u.WAF", EditorRamp(100)}});
  ASSERT_NE(w, nullptr);
  w->SelStart = 0;
  w->SelEnd = 10;
  w->ME_DelClick(w);
  ASSERT_EQ(w->UndoCode, 3);
  const EditorSamples edited = ReadTake16(home.File("u.WAF"));
  const std::string undo = w->Takes.undo[0];
  tk::TakeMessageBoxes();
  // Each pass fails a different rename of the undo, counted from 0; the fault ends with its block,
  // so the next pass starts with working renames.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " fails");
    {
      SafeFileFault disk(SafeFileStep::kRename, EIO, n, 1);
      w->ME_UndoClick(w);
    }
    const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the take for rename 1 and the undo copy for renames 0 and 2.
    const std::string file = n == 1 ? home.File("u.WAF") : undo;
    EXPECT_EQ(boxes[0].text, "Can't undo: " + file + ": Input/output error. The takes are as they were.");
    EXPECT_EQ(ReadTake16(home.File("u.WAF")), edited);
    EXPECT_EQ(ReadTake16(undo), EditorRamp(100));
    EXPECT_EQ(w->UndoCode, 3);
  }
  // With no fault, the same Undo goes through.
  w->ME_UndoClick(w);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  EXPECT_EQ(ReadTake16(home.File("u.WAF")), EditorRamp(100));
}

TEST_F(WaveEditor, MakeStereoOpensTheNewTakesNamedAfterTheSource) {
  TFo_WEdit* w = Open({{"mono.WAF", EditorRamp(50)}});
  ASSERT_NE(w, nullptr);
  const int before = project().GetAudioEntryCount();
  // Two new entries, one per channel, both named after the source, and a new window opens on them.
  w->PD_CreateStereoClick(w);
  ASSERT_EQ(project().GetAudioEntryCount(), before + 2);
  EXPECT_EQ(std::string(project().GetAudioEntry(before).Name.View()), "Edit ~ mono.WAF");
  EXPECT_EQ(std::string(project().GetAudioEntry(before + 1).Name.View()), "Edit ~ mono.WAF");
  EXPECT_EQ(std::string(project().GetAudioEntry(before).FileName.View()), "EDIT0.WAF");
  ASSERT_NE(Fo_WEdit, nullptr);
  EXPECT_NE(Fo_WEdit, w);
  // The new window is recorded, so TearDown closes it too.
  handles.push_back(Fo_WEdit->Handle());
  EXPECT_EQ(Fo_WEdit->ChannelCount, 2);
  EXPECT_EQ(Fo_WEdit->FrameCount, 50);
}

TEST_F(WaveEditor, ATakeGoneFromTheEntriesClosesTheWindow) {
  TFo_WEdit* w = Open({{"g.WAF", EditorRamp(50)}});
  ASSERT_NE(w, nullptr);
  const vcl::HWND h = w->Handle();
  // A tick while the entry still exists leaves the window open.
  Tick(w);
  // The last entry is the one Open just added; the change is published so the window's next tick
  // sees it.
  ASSERT_TRUE(project().DeleteAudioEntry(project().GetAudioEntryCount() - 1, false));
  project().PublishAudioEventChanges();
  Tick(w);
  tk::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(h));
}

TEST_F(WaveEditor, TheAudioTrackWindowOpensItOnTheTakesItNamed) {
  WriteTake16(home.File("t.WAF"), EditorRamp(300));
  ASSERT_TRUE(project().AddAudioEntry("t.WAF"));
  // The audio track window hands the slot names to a new editor on its own timer tick.
  auto* tracks = dynamic_cast<TFo_ATrack*>(harness.main()->OpenWindow(WindowKind::AudioTracks));
  ASSERT_NE(tracks, nullptr);
  handles.push_back(tracks->Handle());
  tracks->Ti_Check->SetEnabled(false);
  for (std::string& f : AppStatus->WaveEditFiles) f.clear();
  AppStatus->WaveEditFiles[0] = home.File("t.WAF");
  // The request is only marked here; the direct timer call below opens the editor.
  tracks->OpenWaveEditPending = true;
  TFo_WEdit* before = Fo_WEdit;
  tracks->Ti_CheckTimer(tracks->Ti_Check);
  ASSERT_NE(Fo_WEdit, nullptr);
  ASSERT_NE(Fo_WEdit, before);
  handles.push_back(Fo_WEdit->Handle());
  EXPECT_EQ(Fo_WEdit->Takes.files, std::vector<std::string>{home.File("t.WAF")});
  EXPECT_EQ(Fo_WEdit->FrameCount, 300);
  // The new editor took the name out of the slot, as when opened from the main window.
  EXPECT_TRUE(AppStatus->WaveEditFiles[0].empty());
}

TEST_F(WaveEditor, AnInsertEffectRunsOnlyAfterOk) {
  EditorSamples v;
  // One impulse of 20000 every 500 frames, otherwise silence, so any echo changes frames that were
  // 0.
  for (int i = 0; i < 30000; ++i) v.push_back(i % 500 == 0 ? 20000 : 0);
  TFo_WEdit* w = Open({{"fx.WAF", v}});
  ASSERT_NE(w, nullptr);
  tk::WhenModal([](vcl::TForm* f) {
    auto* ie = dynamic_cast<TFo_IE*>(f);
    ASSERT_NE(ie, nullptr);
    EXPECT_EQ(ie->Mode, 1);
    // Cancel: the insert effect dialog must leave the take untouched.
    ie->Bu_CancelClick(ie);
  });
  w->Bu_EffectClick(w);
  EXPECT_EQ(ReadTake16(home.File("fx.WAF")), v);
  EXPECT_EQ(w->UndoCode, -1);
  tk::WhenModal([](vcl::TForm* f) {
    auto* ie = dynamic_cast<TFo_IE*>(f);
    ASSERT_NE(ie, nullptr);
    ie->Effect.On = 1;
    ie->Effect.EffectType = 0x1800;  // a delay
    // The type's defaults are filled in, so the effect runs on its usual settings.
    EffectTypes().ApplyDefaults(EffectSide::kInsert, 0x1800, false, ie->Effect.Params);
    ie->Bu_OKClick(ie);
  });
  w->Bu_EffectClick(w);
  EXPECT_EQ(w->UndoCode, 40);
  EXPECT_NE(ReadTake16(home.File("fx.WAF")), v) << "the delay's echoes are written";
}

TEST_F(WaveEditor, ExportWritesTheSelectionAsOneStereoWav) {
  TFo_WEdit* w = Open({{"l.WAF", EditorRamp(44100)}, {"r.WAF", EditorRamp(44100, 7)}});
  ASSERT_NE(w, nullptr);
  w->SelStart = 100;
  // 22150 - 100 = 22050 frames selected.
  w->SelEnd = 22150;
  const std::string dest = home.File("out.wav");
  // The next file dialog answers with this path instead of waiting for a user.
  tk::AnswerNextFileDialog({dest});
  w->Bu_ExportClick(w);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  // sox reads the written file; both takes go into it as two channels.
  auto info = test::SoxInfo({dest})[dest];
  EXPECT_EQ(info["Channels"], "2");
  EXPECT_EQ(info["Sample Rate"], "44100");
  EXPECT_NE(info["Duration"].find("22050 samples"), std::string::npos) << info["Duration"];
}

TEST_F(WaveEditor, ItsWindowMenuItemFollowsTheCaptionAndGoesWithTheWindow) {
  ASSERT_NE(WindowMenu, nullptr);
  const int before = WindowMenu->Count();
  TFo_WEdit* w = Open({{"m.WAF", EditorRamp(100)}});
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(WindowMenu->Count(), before + 1);
  // The menu item's caption matches the window's.
  EXPECT_EQ(w->WindowMenuItem->Caption(), w->Caption());
  w->Close();
  tk::ProcessEvents();
  EXPECT_EQ(WindowMenu->Count(), before);
}

TEST_F(WaveEditor, ActivationHoldsThePreviewAndMakesItTheEditTarget) {
  TFo_WEdit* w = Open({{"act.WAF", EditorRamp(100)}});
  ASSERT_NE(w, nullptr);
  // Set before activating, so the first activation can take it.
  WaveEditAutoPlay = true;
  // Deactivating leaves the preview, stops being the edit target and sets locator 15 to 0.
  w->FormDeactivate(w);
  EXPECT_FALSE(project().Regions().InPreview());
  EXPECT_FALSE(harness.main()->WaveEditActive);
  EXPECT_EQ(LiveSequencer().transport.GetLocator(15), 0);
  w->FormActivate(w);
  EXPECT_TRUE(project().Regions().InPreview());
  EXPECT_TRUE(harness.main()->WaveEditActive);
  EXPECT_EQ(LiveSong().GetEditTarget(), etWaveEditor) << "the main window's Edit menu now reaches it";
  EXPECT_GT(LiveSequencer().transport.GetLocator(15), 0);
  EXPECT_FALSE(WaveEditAutoPlay) << "taken by the first activation";
  // Stops any playing the activation started, so later steps begin from a stopped transport.
  LiveSequencer().transport.SetPlaying(false);
  // Processing suspends both.
  w->Processing = true;
  // While processing, deactivating keeps the preview.
  w->FormDeactivate(w);
  EXPECT_TRUE(project().Regions().InPreview());
  w->Processing = false;
  w->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(project().Regions().InPreview()) << "closing leaves the preview";
  EXPECT_FALSE(harness.main()->WaveEditActive);
}

TEST_F(WaveEditor, FollowingThePlayPositionPagesTheViewToIt) {
  TFo_WEdit* w = Open({{"long.WAF", EditorSamples(200000, 0)}});
  ASSERT_NE(w, nullptr);
  // At one frame a pixel, 200000 frames span many pages of the view.
  w->ZoomIndex = 12;  // one frame a pixel
  w->FormResize(w);
  ASSERT_EQ(w->Sc_Wave->Position(), 0);
  // 100000 frames at 44.1 kHz: 22675.7 units of 0.1 ms.
  Song& song = LiveSong();
  // The transport moves to the song tick for that time, about frame 100000.
  LiveSequencer().transport.Locate(static_cast<int>(song.TimeToTick(22676)), false);
  const int32_t t = static_cast<int32_t>(song.GetSongTime());
  w->FollowPlayPosition();
  EXPECT_GT(w->Sc_Wave->Position(), 0);
  EXPECT_LE(w->LeftTime, t);
  EXPECT_GT(w->RightTime, t) << "the play position is in view";
  // The scroll position moves by whole view widths, never by part of a page.
  EXPECT_EQ(w->Sc_Wave->Position() % w->ViewWidth, 0) << "whole pages";
  // Back to the start.
  LiveSequencer().transport.Locate(0, false);
  w->FollowPlayPosition();
  EXPECT_EQ(w->Sc_Wave->Position(), 0);
}

}  // namespace
}  // namespace tw
