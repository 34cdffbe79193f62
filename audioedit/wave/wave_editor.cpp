// The wave editor window (see wave_editor.h): its controls, the view with
// ruler and lanes, selection, zoom and scrolling, the polling timer, the
// preview through the engine, and the commands that rewrite the takes.

#include "audioedit/wave/wave_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/peak_cache.h"
#include "audio/regions/audio_regions.h"
#include "audio/regions/wav_import_export.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "audio/takes/take_entries.h"
#include "audioedit/audio_window_common.h"
#include "audioedit/tracks/audio_track_window.h"
#include "audioedit/wave/fade_dialog.h"
#include "audioedit/wave/wave_effects.h"
#include "core/edit/common_helpers.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "core/texts/wait_message.h"
#include "effects/editors/effect_slot_editor.h"
#include "effects/editors/pitch_time_dialog.h"
#include "effects/effect_states.h"
#include "platform/os/cp932.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

// Read once by FormActivate, which clears it and starts playback. MakeTakes clears it before it
// opens a new editor.
bool WaveEditAutoPlay = false;
// Set at the end of FormCreate. The destructor clears it only when it still points at the editor
// being destroyed.
TFo_WEdit* Fo_WEdit = nullptr;

// Indexed by ZoomIndex, from 4096 samples per pixel at index 0 to 1:1 at index 12. Each step
// halves the value, which the scroll position math in Bu_RoughClick and Bu_DetailClick relies on.
const std::array<int32_t, kWaveZoomSteps> kWaveSamplesPerPixel = {4096, 2048, 1024, 512, 256, 128, 64,
                                                                  32,   16,   8,    4,   2,   1};
// Grid spacing per zoom index, in the time units FrameTime returns (ten-thousandths of a second).
// Index 0 draws a line every 5 seconds.
const std::array<int32_t, kWaveZoomSteps> kWaveGridStep = {50000, 20000, 10000, 5000, 2000, 1000, 500,
                                                           200,   100,   50,    20,   10,   5};
// Spacing of labelled grid lines per zoom index. DrawWave labels every (label step / grid step)-th
// line, e.g. every 6th at index 0 and every 20th at index 12.
const std::array<int32_t, kWaveZoomSteps> kWaveLabelStep = {300000, 100000, 50000, 20000, 10000, 5000, 2000,
                                                            1000,   500,    200,   100,   100,   100};

namespace {

// Height of the ruler strip at the top of the bitmap; the channel lanes start below it.
constexpr int kWERuler = 18;
// Height of the scroll bar and both width and height of the two zoom buttons.
constexpr int kWEButton = 17;
// Text ids for the caption prefix, the Auto scroll caption, the Undo and Redo captions, and the
// word passed into the edit menu captions.
constexpr int32_t kWECaption = 0x40350F14;
constexpr int32_t kWEAutoScroll = 0x7F000001;
constexpr int32_t kWEUndo = 0x101;
constexpr int32_t kWERedo = 0x102;
constexpr int32_t kWEAudioSuffix = 0x40350E00;
constexpr int kWETarget = 3;  // the wave editor as the engine counts edit targets (13 - 10)

// The undo labels of the operation codes.
std::string WaveUndoLabel(int32_t code) {
  struct Label {
    int32_t code, text;
  };
  static constexpr Label kLabels[] = {{0, 0x40350F00},  {1, 0x40350F01},  {2, 0x40350F02},  {3, 0x40350F03},
                                      {4, 0x40350F04},  {5, 0x40350F05},  {6, 0x40350F06},  {7, 0x40350F07},
                                      {10, 0x40350F08}, {11, 0x40350F09}, {12, 0x40350F0A}, {20, 0x40350F0B},
                                      {21, 0x40350F0D}, {22, 0x40350F0E}, {23, 0x40350F0C}, {40, 0x40350F12}};
  for (const Label& l : kLabels) {
    if (l.code == code) return GetUIText(l.text);
  }
  return {};
}

// Changes only ASCII letters and leaves bytes above 0x7F alone. Used to compare take paths with
// project entries without regard to case.
std::string WaveUpper(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return s;
}

// A text of the table, or the design caption when the table has none.
std::string WaveText(int32_t id, const std::string& fallback) {
  // An id with no text in the table keeps the design caption: with an empty lookup, "&Reverse"
  // stays "&Reverse".
  std::string t = GetUIText(id);
  return t.empty() ? fallback : t;
}

// Keeps the trailing '/'. A path with no '/' gives an empty folder, and WaveBaseName then returns
// the whole path.
std::string WaveFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WaveBaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The colour halfway between two colours.
vcl::TColor WaveMid(vcl::TColor a, vcl::TColor b) {
  // ColorToRGB resolves system colours, and the mask drops the high byte. Each channel is then
  // averaged, so (255,255,255) and (240,240,240) give (247,247,247).
  const vcl::TColor x = vcl::ColorToRGB(a) & 0xFFFFFF;
  const vcl::TColor y = vcl::ColorToRGB(b) & 0xFFFFFF;
  return vcl::RGB((vcl::GetRValue(x) + vcl::GetRValue(y)) / 2, (vcl::GetGValue(x) + vcl::GetGValue(y)) / 2,
                  (vcl::GetBValue(x) + vcl::GetBValue(y)) / 2);
}

// Does nothing when there is no main window.
void WaveSetEditActive(bool on) {
  if (Main != nullptr) Main->WaveEditActive = on;
}

}  // namespace

// Returns the index just before the first index from 4 up at which the take is wider than the
// view. With width 563: 100000 frames fail first at index 5 (128*563 = 72064), so the result is 4,
// at which the take fits. 1,000,000 frames already fail at index 4, so the result is 3 even though
// it does not fit there. A take of at most 563 frames never fails and gets 12. The int64 keeps
// 4096*width from overflowing.
int WaveInitialZoom(int32_t frames, int width) {
  for (int j = 4; j < kWaveZoomSteps; ++j) {
    if (int64_t{kWaveSamplesPerPixel[static_cast<size_t>(j)]} * width < frames) return j - 1;
  }
  return 12;
}

std::string WaveRulerLabel(int32_t time, int zoomIndex) { return RulerClockLabel(time, zoomIndex); }

// ------------------------------------------------------------------ creation

TFo_WEdit::TFo_WEdit(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows)
    : vcl::TForm(owner), engine_(engine), project_(engine.Project()), seq_(engine.Seq()), windows_(windows) {
  // The controls and menus must exist before the handlers are attached, since these handlers read
  // Ti_Check, ME_Del and the other controls.
  BuildControls();
  BuildMenus();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  // A paint only copies the cached bitmap and the overlays; nothing is drawn anew.
  OnPaint = [this](vcl::TObject*) { DrawWave(true); };
  // ME_Del is enabled only by UpdateCommands, so Delete does nothing until the timer has seen a
  // take with frames.
  OnKeyDown = [this](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) {
    if (key == vcl::VK_DELETE && ME_Del->Enabled()) ME_DelClick(this);
  };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  // Wheel input goes to FormMouseWheel as a signed delta.
  RouteWheelTo(*this, [this](int delta) { FormMouseWheel(delta); });
}

// Busy and Closing make the timer and the drawing return early during teardown. WaveDeleteUndo
// removes the undo copies of the takes, and WindowMenuItem is dropped because Pa_WEdit owns it.
TFo_WEdit::~TFo_WEdit() {
  Busy = true;
  Closing = true;
  Ti_Check->SetEnabled(false);
  WaveDeleteUndo(Takes);
  WindowMenuItem = nullptr;
  if (Fo_WEdit == this) Fo_WEdit = nullptr;
}

void TFo_WEdit::BuildControls() {
  // The first window answers to the name the main window's Edit menu looks
  // for; further ones are numbered.
  std::string name = "Fo_WEdit";
  // Tries "Fo_WEdit", then "Fo_WEdit_1", "Fo_WEdit_2" and so on, until no other form on the screen
  // carries the name.
  for (int n = 1;; ++n) {
    bool taken = false;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (vcl::Screen->Forms(i) != this && vcl::Screen->Forms(i)->Name() == name) taken = true;
    }
    if (!taken) break;
    name = "Fo_WEdit_" + std::to_string(n);
  }
  SetName(name);
  SetFormStyle(vcl::fsMDIChild);
  SetClientSize(563, 428);
  SetKeyPreview(true);
  SetHint("Edit the audio (click for the menu)");

  Pa_WEdit = NewControl<vcl::TPanel>(this, this, 0, 0, 563, 31);
  Pa_WEdit->SetAlign(vcl::alTop);
  Pa_WEdit->SetBevelOuter(vcl::bvNone);
  // Builds the 30x25 toolbar speed buttons, each with its hint taken from the text table.
  auto tool = [this](int left, const char* caption, int32_t hint) {
    auto* b = NewControl<vcl::TSpeedButton>(this, Pa_WEdit, left, 3, 30, 25, caption);
    HintFromText(*b, hint);
    b->SetShowHint(true);
    return b;
  };
  Bu_AudioLoop = tool(2, "Loop", 0x40350800);
  Bu_AudioLoop->SetWidth(34);  // its caption is the widest
  // Separate group indexes with AllowAllUp make Loop and Zero two independent toggles that can
  // each be released.
  Bu_AudioLoop->SetGroupIndex(1);
  Bu_AudioLoop->SetAllowAllUp(true);
  Bu_ZeroCross = tool(38, "Zero", 0x40350801);
  Bu_ZeroCross->SetGroupIndex(2);
  Bu_ZeroCross->SetAllowAllUp(true);
  Bu_Export = tool(70, "WAV", 0x40350802);
  Bu_Do = tool(102, "Do", 0x40350803);
  Bu_Effect = tool(134, "EFX", 0x40350804);
  Bu_Sel = NewControl<vcl::TButton>(this, Pa_WEdit, 170, 9, 13, 13);
  HintFromText(*Bu_Sel, 0x40350805);
  Bu_Sel->SetShowHint(true);
  La_SelL = NewControl<vcl::TLabel>(this, Pa_WEdit, 187, 1, 100, 14, "00:00:00.0000");
  La_SelR = NewControl<vcl::TLabel>(this, Pa_WEdit, 187, 15, 100, 14, "00:00:00.0000");
  La_SelSL = NewControl<vcl::TLabel>(this, Pa_WEdit, 292, 1, 90, 14, "(0)");
  La_SelSR = NewControl<vcl::TLabel>(this, Pa_WEdit, 292, 15, 90, 14, "(0)");
  Ch_AutoScroll = NewControl<vcl::TCheckBox>(this, Pa_WEdit, 435, 7, 120, 17, "Auto scroll");
  Sc_Wave = NewControl<vcl::TScrollBar>(this, this, 0, 411, 529, kWEButton);
  Sc_Wave->SetParams(0, 0, 0);
  Bu_Detail = NewControl<vcl::TButton>(this, this, 529, 411, kWEButton, kWEButton, "-");
  Bu_Rough = NewControl<vcl::TButton>(this, this, 546, 411, kWEButton, kWEButton, "+");
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  // Initial tick of 30 ms; Ti_CheckTimer replaces it with the redraw delay from the settings.
  Ti_Check->SetInterval(30);
  SaveDialog = new vcl::TSaveDialog(this);
  SaveDialog->SetDefaultExt("WAV");
  SaveDialog->SetFilter("Wav file(*.wav)|*.WAV|All files(*.*)|*.*");

  // The engine holds the loop state; Ti_CheckTimer copies the engine's state back onto the button
  // when the two differ.
  Bu_AudioLoop->OnClick = [this](vcl::TObject*) { engine_.SetAudioLoop(Bu_AudioLoop->Down()); };
  Bu_Export->OnClick = [this](vcl::TObject* s) { Bu_ExportClick(s); };
  // Drops the Do menu just below the button's bottom-left corner.
  Bu_Do->OnClick = [this](vcl::TObject*) {
    const vcl::TPoint p = Bu_Do->ClientToScreen(vcl::Point(0, Bu_Do->Height()));
    Po_Do->Popup(p.X, p.Y);
  };
  Bu_Effect->OnClick = [this](vcl::TObject* s) { Bu_EffectClick(s); };
  // A chained assignment gives the button and both time labels the same handler, so clicking
  // either time opens the range dialog.
  Bu_Sel->OnClick = La_SelL->OnClick = La_SelR->OnClick = [this](vcl::TObject* s) { Bu_SelClick(s); };
  Ch_AutoScroll->OnClick = [this](vcl::TObject*) {
    if (Ch_AutoScroll->Checked() && !Busy) FollowPlayPosition();
  };
  // Keeps the position within Max minus PageSize. Tag 1 means the code moving the bar redraws
  // afterwards by itself, so the redraw here is skipped.
  Sc_Wave->OnChange = [this](vcl::TObject*) {
    const int most = std::max(0, Sc_Wave->Max() - Sc_Wave->PageSize());
    if (Sc_Wave->Position() > most) Sc_Wave->SetPosition(most);
    if (Sc_Wave->Tag() == 0) DrawWave(false);
  };
  // Scrolling by hand while playing turns auto scroll off, so the view does not jump back to the
  // play position.
  Sc_Wave->OnScroll = [this](vcl::TObject*, vcl::TScrollCode, int&) {
    if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
  };
  Bu_Detail->OnClick = [this](vcl::TObject* s) { Bu_DetailClick(s); };
  Bu_Rough->OnClick = [this](vcl::TObject* s) { Bu_RoughClick(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
}

// Items are owned by the form. The optional name is for items that must be found by name.
vcl::TMenuItem* TFo_WEdit::AddItem(vcl::TMenuItem* parent, const std::string& caption, vcl::TNotifyEvent click,
                                   const char* name) {
  auto* item = new vcl::TMenuItem(this);
  if (name != nullptr) item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = std::move(click);
  parent->Add(item);
  return item;
}

void TFo_WEdit::BuildMenus() {
  using Handler = void (TFo_WEdit::*)(vcl::TObject*);
  // Wraps a member function pointer into a TNotifyEvent bound to this form.
  auto on = [this](Handler h) { return [this, h](vcl::TObject* s) { (this->*h)(s); }; };

  Po_Wave = new vcl::TPopupMenu(this);
  vcl::TMenuItem* w = Po_Wave->Items();
  PW_Undo = AddItem(w, "&Undo", on(&TFo_WEdit::ME_UndoClick));
  AddItem(w, "-", {});
  PW_Cut = AddItem(w, "Cu&t", on(&TFo_WEdit::ME_CutClick));
  PW_Copy = AddItem(w, "&Copy", on(&TFo_WEdit::ME_CopyClick));
  PW_Paste = AddItem(w, "&Paste", on(&TFo_WEdit::ME_PasteClick));
  PW_Del = AddItem(w, "&Delete", on(&TFo_WEdit::ME_DelClick));
  PW_Merge = AddItem(w, "&Merge", on(&TFo_WEdit::ME_MergeClick));
  PW_Insert = AddItem(w, "&Insert", on(&TFo_WEdit::ME_InsertClick));
  PW_TimeDel = AddItem(w, "Time De&lete", on(&TFo_WEdit::ME_TimeDelClick));
  PW_TimeIns = AddItem(w, "Time I&nsert", on(&TFo_WEdit::ME_TimeInsClick));
  AddItem(w, "-", {});
  PW_SelAll = AddItem(w, "Select &All", on(&TFo_WEdit::ME_SelAllClick));
  PW_ClearSel = AddItem(w, "Clear Selection", on(&TFo_WEdit::ME_ClearSelClick));
  // The Y given is the top of the lanes, so a zero-cross snap on that forced release uses channel
  // 0.
  Po_Wave->OnPopup = [this](vcl::TObject*) {
    // A drag still running ends as a release of the left button.
    if (Selecting) FormMouseUp(this, vcl::mbLeft, 0, 0, ToolBarHeight() + kWERuler);
  };

  // The items the main window mirrors, under the names it looks for.
  PopupMenu1 = new vcl::TPopupMenu(this);
  // AutoPopup is off, so this menu never opens on a right click; it only holds the named items and
  // their states.
  PopupMenu1->SetAutoPopup(false);
  vcl::TMenuItem* m = PopupMenu1->Items();
  ME_Undo = AddItem(m, "&Undo", on(&TFo_WEdit::ME_UndoClick), "ME_Undo");
  ME_Redo = AddItem(m, "&Redo", {}, "ME_Redo");
  ME_Cut = AddItem(m, "Cu&t", on(&TFo_WEdit::ME_CutClick), "ME_Cut");
  ME_Copy = AddItem(m, "&Copy", on(&TFo_WEdit::ME_CopyClick), "ME_Copy");
  ME_Paste = AddItem(m, "&Paste", on(&TFo_WEdit::ME_PasteClick), "ME_Paste");
  ME_Del = AddItem(m, "&Delete", on(&TFo_WEdit::ME_DelClick), "ME_Del");
  ME_Merge = AddItem(m, "&Merge", on(&TFo_WEdit::ME_MergeClick), "ME_Merge");
  ME_Insert = AddItem(m, "&Insert", on(&TFo_WEdit::ME_InsertClick), "ME_Insert");
  ME_TimeDel = AddItem(m, "Time De&lete", on(&TFo_WEdit::ME_TimeDelClick), "Me_TimeDel");
  ME_TimeIns = AddItem(m, "Time I&nsert", on(&TFo_WEdit::ME_TimeInsClick), "Me_TimeIns");
  ME_SelAll = AddItem(m, "Select &All", on(&TFo_WEdit::ME_SelAllClick), "ME_SelAll");
  ME_ClearSel = AddItem(m, "Clear Selection", on(&TFo_WEdit::ME_ClearSelClick), "ME_ClearSel");
  ME_ChaSel = AddItem(m, "Change Selection", {}, "ME_SelCha");
  ME_SelFil = AddItem(m, "Select by Filter", {}, "ME_SelFil");
  // The undo items start disabled; UpdateCommands enables the undo pair once an edit sets an undo
  // code.
  for (vcl::TMenuItem* i : {ME_Undo, ME_Redo, ME_ChaSel, ME_SelFil, PW_Undo}) i->SetEnabled(false);

  Po_Do = new vcl::TPopupMenu(this);
  Po_Do->SetAutoPopup(false);
  vcl::TMenuItem* d = Po_Do->Items();
  PD_Ch = AddItem(d, "&Swap channel", on(&TFo_WEdit::PD_ChClick));
  PD_Reverse = AddItem(d, "&Reverse", on(&TFo_WEdit::PD_ReverseClick));
  PD_F = AddItem(d, "In&vert phase", on(&TFo_WEdit::PD_FClick));
  PD_Norm = AddItem(d, "&Normalize", on(&TFo_WEdit::PD_NormClick));
  PD_Pitch = AddItem(d, "&Pitch shift/Time stretch", on(&TFo_WEdit::PD_PitchClick));
  PD_FIn = AddItem(d, "Fade &in", on(&TFo_WEdit::PD_FInClick));
  PD_FOut = AddItem(d, "Fade &out", on(&TFo_WEdit::PD_FOutClick));
  AddItem(d, "-", {});
  PD_Cut = AddItem(d, "Make new WAF", on(&TFo_WEdit::PD_CutClick));
  PD_CreateStereo = AddItem(d, "Make stereo WAF", on(&TFo_WEdit::PD_CreateStereoClick));
  PD_CreateMono = AddItem(d, "Make mono WAF", on(&TFo_WEdit::PD_CreateMonoClick));

  // The right-click menu of the wave area is Po_Wave.
  SetPopupMenu(Po_Wave);
}

// Playback stops and pasting is switched off before the takes are read, and Busy holds back resize
// and drawing until the state is complete.
void TFo_WEdit::FormCreate(vcl::TObject* /*Sender*/) {
  SetDialogFont(*Font());
  Busy = true;
  Processing = false;
  if (seq_.transport.GetPlaying()) seq_.transport.SetPlaying(false);
  project_.SetAudioCanPaste(kWETarget, false);
  project_.SetAudioCanInsert(kWETarget, false);
  WaveBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  WaveBitmap->Canvas()->Font()->Assign(*Font());
  Takes = {};
  if (AppStatus != nullptr) {
    for (std::string& f : AppStatus->WaveEditFiles) {
      // At most 16 takes are taken. Every slot is cleared, even those beyond the limit, so the
      // file list is used up by this editor.
      if (!f.empty() && Takes.files.size() < 16) Takes.files.push_back(f);
      f.clear();
    }
  }
  ChannelCount = Takes.Channels();
  // One undo path per take; an empty path means that take has nothing to undo.
  Takes.undo.assign(Takes.files.size(), std::string());
  // -1 means there is nothing to undo. Both codes start equal, so UpdateCommands leaves the
  // captions alone until an edit changes UndoCode.
  UndoCode = UndoCodeShown = -1;
  ViewWidth = Width();
  if (WindowMenu != nullptr) {
    // Owned by the form: it goes with the window (or with the menu, when
    // the main window goes first).
    WindowMenuItem = new vcl::TMenuItem(Pa_WEdit);
    WindowMenuItem->OnClick = [this](vcl::TObject*) {
      if (WindowState() == vcl::wsMinimized) SetWindowState(vcl::wsNormal);
      BringToFront();
    };
    WindowMenu->Add(WindowMenuItem);
  }
  ReloadFiles(false);
  Ch_AutoScroll->SetChecked(GetDefaultScroll());
  // Busy must be false before FormResize, because FormResize and DrawWave return at once while it
  // is set.
  Busy = false;
  Fo_WEdit = this;
  FormResize(this);
}

void TFo_WEdit::FormShow(vcl::TObject* /*Sender*/) {
  // Captions come from the text table with the audio word inserted; an empty text keeps the design
  // caption of both paired items.
  Ch_AutoScroll->SetCaption(GetUIText(kWEAutoScroll));
  ME_Undo->SetCaption(GetUITextArg(kWEUndo, ""));
  PW_Undo->SetCaption(ME_Undo->Caption());
  ME_Redo->SetCaption(GetUITextArg(kWERedo, ""));
  const std::string audio = GetUIText(kWEAudioSuffix);
  struct Pair {
    vcl::TMenuItem* me;
    vcl::TMenuItem* pw;
    int32_t text;
  };
  for (const Pair& p : {Pair{ME_Cut, PW_Cut, 0x110}, Pair{ME_Copy, PW_Copy, 0x111}, Pair{ME_Paste, PW_Paste, 0x112},
                        Pair{ME_Del, PW_Del, 0x113}, Pair{ME_Merge, PW_Merge, 0x114},
                        Pair{ME_Insert, PW_Insert, 0x115}, Pair{ME_TimeDel, PW_TimeDel, 0x116},
                        Pair{ME_TimeIns, PW_TimeIns, 0x117}, Pair{ME_SelAll, PW_SelAll, 0x120},
                        Pair{ME_ClearSel, PW_ClearSel, 0x121}, Pair{ME_ChaSel, nullptr, 0x122},
                        Pair{ME_SelFil, nullptr, 0x123}}) {
    const std::string caption = GetUITextArg(p.text, audio);
    if (caption.empty()) continue;
    p.me->SetCaption(caption);
    if (p.pw != nullptr) p.pw->SetCaption(caption);
  }
  // The ten Do items take consecutive ids from 0x40350E01 in the order listed, so reordering the
  // list changes which caption each item gets.
  int32_t id = 0x40350E01;
  for (vcl::TMenuItem* i : {PD_Ch, PD_Reverse, PD_F, PD_Norm, PD_Pitch, PD_FIn, PD_FOut, PD_Cut, PD_CreateStereo,
                            PD_CreateMono}) {
    i->SetCaption(WaveText(id++, i->Caption()));
  }
  Ti_Check->SetEnabled(true);
}

// ------------------------------------------------------------------ lifecycle

void TFo_WEdit::FormActivate(vcl::TObject* /*Sender*/) {
  // Activations are ignored while an edit runs or the window is closing, since BeginBusy and the
  // message boxes can bring them in.
  if (Processing || Closing) return;
  if (seq_.transport.GetPlaying()) seq_.transport.SetPlaying(false);
  engine_.SetAudioEditTarget(kWETarget);
  // This editor's takes become the engine's preview, and SendWInfo then moves the transport to the
  // selection.
  project_.Regions().EnterWaveEditPreview(Takes.files, ChannelCount);
  WaveSetEditActive(true);
  SendWInfo();
  Ti_Check->SetEnabled(true);
  SelectOwnEntries();
  if (WaveEditAutoPlay) {
    WaveEditAutoPlay = false;
    seq_.transport.SetPlaying(true);
  }
}

// Undoes FormActivate: stops polling, leaves the preview and zeroes locators 14 and 15, which
// SendWInfo had set.
void TFo_WEdit::FormDeactivate(vcl::TObject* /*Sender*/) {
  if (Processing) return;
  Ti_Check->SetEnabled(false);
  project_.Regions().LeaveWaveEditPreview();
  WaveSetEditActive(false);
  seq_.transport.SetLocator(14, 0);
  seq_.transport.SetLocator(15, 0);
}

void TFo_WEdit::FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  // The preview is left unless another wave editor is the active one and
  // holds it now.
  vcl::TForm* active = Main != nullptr ? Main->ActiveMDIChild() : nullptr;
  // Deactivates when no child is active, when this editor is active or when the active child is
  // not a wave editor; otherwise the other editor now owns the preview.
  if (active == nullptr || active == this || dynamic_cast<TFo_WEdit*>(active) == nullptr) FormDeactivate(Sender);
  // caFree frees the form, and the destructor then removes the undo copies.
  Action = vcl::caFree;
}

// Selects each project entry whose take path matches any of the takes, case-insensitively, and
// deselects the rest. Only entries whose state differs are written.
void TFo_WEdit::SelectOwnEntries() {
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    const std::string path = WaveUpper(project_.TakePath(project_.GetAudioEntry(i).FileName.View()));
    bool mine = false;
    for (const std::string& f : Takes.files) mine = mine || WaveUpper(f) == path;
    if (IsAudioEntrySelected(project_, i) != mine) SetAudioEntrySelected(project_, i, mine);
  }
}

// Counts (entry, take) matches, so one entry matching two takes counts twice. The timer closes the
// window once fewer than ChannelCount matches remain.
bool TFo_WEdit::EntriesStillListed() const {
  int pairs = 0;
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    const std::string path = WaveUpper(project_.TakePath(project_.GetAudioEntry(i).FileName.View()));
    for (const std::string& f : Takes.files) pairs += WaveUpper(f) == path ? 1 : 0;
  }
  return pairs >= ChannelCount;
}

// Each matching entry gets the take's bit depth and its data size in bytes: 44100 frames at 16
// bits give 88200, and at 24 bits 132300. Any other depth is counted at 2 bytes per frame.
void TFo_WEdit::UpdateEntries() {
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    TAudioEntry& e = project_.Live().Entries.Get(i);
    const std::string path = WaveUpper(project_.TakePath(e.FileName.View()));
    for (const std::string& f : Takes.files) {
      if (WaveUpper(f) != path) continue;
      e.Bits = SampleBits;
      e.DataBytes = FrameCount * (SampleBits == 24 ? 3 : 2);
    }
  }
}

// ------------------------------------------------------------------ files

void TFo_WEdit::ReloadFiles(bool keepZoom) {
  // The preview is left before reading and entered again at the end. The selection is cleared even
  // when the zoom is kept.
  project_.Regions().LeaveWaveEditPreview();
  WaveSetEditActive(false);
  SelStart = SelEnd = 0;
  if (ChannelCount > 0 && ReadWaveTakes(Takes)) {
    SampleRate = Takes.rate;
    SampleBits = Takes.bits;
    FrameCount = Takes.frames;
    UpdateEntries();
    if (!keepZoom) ZoomIndex = WaveInitialZoom(FrameCount, ViewWidth);
    project_.PublishAudioEventChanges();
  } else {
    // A failed read sets FrameCount to 0, and the next timer tick then closes the window.
    FrameCount = 0;
    SampleRate = project_.GetSampleRate();
    ZoomIndex = 0;
  }
  if (seq_.transport.GetPlaying()) seq_.transport.SetPlaying(false);
  project_.Regions().EnterWaveEditPreview(Takes.files, ChannelCount);
  WaveSetEditActive(true);
  // Frames per hundredth of a second, at least 1: 44100 Hz gives 441, and a rate below 100 gives
  // 1.
  RateHundredths = std::max(1, SampleRate / 100);
  SendWInfo();
  // Ends what BeginBusy started: the form is enabled again and both flags are cleared.
  SetEnabled(true);
  Busy = false;
  Processing = false;
}

// Moves the song position to the selection start, and sets locators 14 and 15 to the selection, or
// to 0 and the end of the take when nothing is selected, converted to ticks.
void TFo_WEdit::SendWInfo() {
  if (ChannelCount < 1) return;
  Song& song = seq_.song;
  seq_.transport.Locate(static_cast<int>(song.TimeToTick(FrameTime(SelStart))), false);
  if (SelStart == SelEnd) {
    seq_.transport.SetLocator(14, 0);
    seq_.transport.SetLocator(15, static_cast<int>(song.TimeToTick(FrameTime(FrameCount))));
  } else {
    seq_.transport.SetLocator(14, static_cast<int>(song.TimeToTick(FrameTime(SelStart))));
    seq_.transport.SetLocator(15, static_cast<int>(song.TimeToTick(FrameTime(SelEnd))));
  }
}

// Frames to ten-thousandths of a second: at 44100 Hz, frame 22050 gives 22050 / 441 * 100 = 5000.
// Rates that are not multiples of 100 lose the remainder in RateHundredths.
int32_t TFo_WEdit::FrameTime(int32_t frame) const {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(frame) / RateHundredths * 100));
}

// Time to pixel column relative to LeftTime: at 44100 Hz and 64 samples per pixel (PixelScale
// 6400), one second (10000) gives 10000 * 441 / 6400 = 689. The int64 keeps the product from
// overflowing, and 0 is returned before any layout.
int32_t TFo_WEdit::TimePixel(int32_t time) const {
  if (PixelScale <= 0) return 0;
  return static_cast<int32_t>(int64_t{time - LeftTime} * RateHundredths / PixelScale);
}

bool TFo_WEdit::CanEdit() const { return !Processing && !Busy && !OverviewsUpdating() && !Selecting; }

// Sets the flags before processing messages, so activations or timer ticks that arrive there are
// ignored. ReloadFiles clears them and enables the form again.
void TFo_WEdit::BeginBusy() {
  Processing = true;
  Busy = true;
  engine_.SuspendPlaying(true);
  SetEnabled(false);
  vcl::Application->ProcessMessages();
}

// An empty selection means the whole take; otherwise the two ends are put in order.
void TFo_WEdit::GetEditRange(int32_t& start, int32_t& end) const {
  if (SelStart == SelEnd) {
    start = 0;
    end = FrameCount;
  } else {
    start = std::min(SelStart, SelEnd);
    end = std::max(SelStart, SelEnd);
  }
}

// ------------------------------------------------------------------ layout

int TFo_WEdit::ToolBarHeight() const { return Pa_WEdit->Height(); }

// The height left for ruler and lanes between the toolbar and the scroll bar.
int TFo_WEdit::AreaHeight() const { return ClientHeight() - ToolBarHeight() - Sc_Wave->Height(); }

// The scroll bar counts in pixel columns, so its Max is FrameCount / Spp(). It never rises into
// the toolbar and leaves room for the two zoom buttons, taking the full width when that room is
// not there.
void TFo_WEdit::LayoutScrollBar() {
  const int top = std::max(ClientHeight() - Sc_Wave->Height(), ToolBarHeight());
  int width = ClientWidth() - 2 * Bu_Rough->Width();
  if (width < 0) width = ClientWidth();
  Sc_Wave->SetBounds(0, top, std::max(width, 1), Sc_Wave->Height());
  // Tag 1 stops OnChange from redrawing while Max is changed.
  Sc_Wave->SetTag(1);
  Sc_Wave->SetMax(std::max(0, FrameCount / Spp()));
  Sc_Wave->SetTag(0);
  // One large change is a window width; one small change is a grid step in pixels, e.g. 500 * 441
  // / 6400 = 34 at index 6 and 44100 Hz.
  Sc_Wave->SetLargeChange(std::max(1, ClientWidth()));
  PixelScale = Spp() * 100;
  if (PixelScale > 0) {
    Sc_Wave->SetSmallChange(std::max(1, kWaveGridStep[static_cast<size_t>(ZoomIndex)] * RateHundredths / PixelScale));
  }
}

// Returns while Busy, so FormCreate calls it again once set up.
void TFo_WEdit::FormResize(vcl::TObject* /*Sender*/) {
  if (Busy) return;
  LayoutScrollBar();
  const int left = ClientWidth() - 2 * Bu_Detail->Width();
  Bu_Detail->SetBounds(left, Sc_Wave->Top(), kWEButton, kWEButton);
  Bu_Rough->SetBounds(left + kWEButton, Sc_Wave->Top(), kWEButton, kWEButton);
  // Both zoom buttons are hidden when the window is narrower than the two of them.
  Bu_Detail->SetVisible(left >= 0);
  Bu_Rough->SetVisible(left >= 0);
  Ch_AutoScroll->SetLeft(ClientWidth() - Ch_AutoScroll->Width() - 8);
  DrawWave(false);
}

// ------------------------------------------------------------------ drawing

void TFo_WEdit::DrawLanes(vcl::TCanvas& c, int width, int height, int position) {
  const int spp = Spp();
  const int bps = SampleBits / 8;
  c.Pen()->SetColor(vcl::clBlack);
  for (int ch = 1; ch < ChannelCount; ++ch) {
    // Separators between lanes; one channel draws none.
    const int y = (height - kWERuler) * ch / ChannelCount + kWERuler;
    c.MoveTo(0, y);
    c.LineTo(width, y);
  }
  std::vector<uint8_t> raw(static_cast<size_t>(8192) * bps);
  for (int ch = 0; ch < ChannelCount; ++ch) {
    // h is half a lane's height and y0 its centre line, with the ruler strip skipped.
    const int h = ((height - kWERuler) / ChannelCount) / 2;
    const int y0 = (height - kWERuler) * ch / ChannelCount + h + kWERuler;
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(0, y0);
    c.LineTo(width, y0);
    // Full scale maps to h: 2^23 for 24 bits, 32768 otherwise. With h = 50, a 16-bit value of
    // 16384 is drawn 25 pixels above the centre.
    auto scale = [&](int32_t v) {
      if (SampleBits == 24) return static_cast<int>(std::nearbyint(static_cast<double>(v) * h / 8388608.0));
      return static_cast<int>(int64_t{v} * h / 32768);
    };
    SampleFile file;
    if (!file.OpenRead(Takes.files[static_cast<size_t>(ch)])) continue;
    c.Pen()->SetColor(static_cast<vcl::TColor>(AppSetting != nullptr ? AppSetting->GetWaveColor() : 0));
    // Skips the take header and the frames scrolled off to the left: position * spp samples of bps
    // bytes each.
    int64_t offset = kTakeHeaderSize + int64_t{position} * spp * bps;
    int x = 0, inColumn = 0;
    int32_t lo = 0, hi = 0, last = 0;
    bool haveLast = false;
    while (x < width) {
      const int64_t got = file.ReadAt(offset, raw.data(), raw.size());
      if (got <= 0) break;
      const int32_t n = static_cast<int32_t>(got / bps);
      offset += got;
      for (int32_t i = 0; i < n && x < width; ++i) {
        const int32_t v = ReadSampleValue(raw.data(), SampleBits, i);
        if (inColumn == 0) {
          if (haveLast && x > 0) {
            c.MoveTo(x - 1, y0 - scale(last));
            c.LineTo(x, y0 - scale(v));
          }
          lo = hi = v;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (++inColumn == spp) {
          c.MoveTo(x, y0 - scale(lo));
          c.LineTo(x, y0 - scale(hi) - 1);
          // The last sample of the finished column is kept for the joining line of the next one.
          last = v;
          haveLast = true;
          inColumn = 0;
          ++x;
        }
      }
      // A short block means the end of the file.
      if (n < 8192) break;
    }
  }
}

// With paintOnly the cached bitmap is copied and the overlays are redrawn; otherwise the bitmap is
// rebuilt first. LeftTime and RightTime are set here, and the timer and FollowPlayPosition use
// them.
void TFo_WEdit::DrawWave(bool paintOnly) {
  if (Busy || WaveBitmap == nullptr) return;
  const std::string caption =
      GetUIText(kWECaption) + (Takes.files.empty() ? std::string() : Takes.files[0]) + "  " + std::to_string(FrameCount);
  SetCaption(caption);
  if (WindowMenuItem != nullptr) WindowMenuItem->SetCaption(caption);
  const int spp = Spp();
  const int position = Sc_Wave->Position();
  vcl::TCanvas& c = *WaveBitmap->Canvas();
  if (!paintOnly) {
    ViewWidth = ClientWidth();
    const int height = AreaHeight();
    if (ViewWidth < 1 || height < 1) {
      WaveBitmap->SetSize(1, 1);
    } else {
      WaveBitmap->SetSize(ViewWidth, height);
    }
    // A changed frame count (after an edit) or a changed zoom gives the scroll bar a new range.
    if (FrameCount / spp != Sc_Wave->Max()) LayoutScrollBar();
    const int width = WaveBitmap->Width();
    const int h = WaveBitmap->Height();
    c.Pen()->SetMode(vcl::pmCopy);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(0, 0, width, kWERuler - 1));
    c.Pen()->SetColor(vcl::clBlack);
    c.MoveTo(0, kWERuler - 1);
    c.LineTo(width, kWERuler - 1);
    // d is the number of columns that still hold audio: 100000 frames at 64 samples per pixel give
    // 1562, so at position 1200 d = 362, capped to the bitmap width.
    const int d = std::clamp(FrameCount / spp - position, 0, width);
    c.Brush()->SetColor(WaveMid(vcl::clWindow, vcl::clBtnFace));
    c.FillRect(vcl::Rect(0, kWERuler, d, h));
    c.Brush()->SetColor(vcl::clBtnShadow);
    c.FillRect(vcl::Rect(d, kWERuler, width, h));
    if (ChannelCount > 0) {
      PixelScale = spp * 100;
      // The view's time span, from its left column to the end of the audio shown.
      LeftTime = static_cast<int32_t>(std::nearbyint(static_cast<double>(position) / RateHundredths * PixelScale));
      RightTime =
          static_cast<int32_t>(std::nearbyint(static_cast<double>(d) / RateHundredths * PixelScale)) + LeftTime;
      const int32_t g = kWaveGridStep[static_cast<size_t>(ZoomIndex)];
      const int32_t major = kWaveLabelStep[static_cast<size_t>(ZoomIndex)] / g;
      c.Brush()->SetStyle(vcl::bsClear);
      // t starts at the multiple of g at or before LeftTime and may lie just left of the view.
      // Lines at multiples of the label step are labelled and run through the ruler; the others
      // run through the lanes only.
      for (int32_t k = 0; k <= (RightTime - LeftTime) / g; ++k) {
        const int32_t t = LeftTime - LeftTime % g + k * g;
        const int x = TimePixel(t);
        if ((t / g) % major == 0) {
          c.Pen()->SetColor(vcl::clBtnShadow);
          c.MoveTo(x, 1);
          c.LineTo(x, h - 1);
          c.TextOut(x + 4, 3, WaveRulerLabel(t, ZoomIndex));
        } else {
          c.Pen()->SetColor(vcl::clBtnFace);
          c.MoveTo(x, kWERuler + 1);
          c.LineTo(x, h - 1);
        }
        // Lets other threads run between grid lines.
        std::this_thread::yield();
      }
      c.Brush()->SetStyle(vcl::bsSolid);
      // Lanes are drawn only over the columns that hold audio.
      DrawLanes(c, std::min(width, d), h, position);
    }
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(0, 0);
    c.LineTo(width, 0);
    c.MoveTo(0, 0);
    c.LineTo(0, h);
    // The rebuild erased the cursor line, so no cursor counts as drawn.
    CursorSample = -1;
    cursorDrawn_ = false;
  }
  // The selection inverted in the bitmap for the copy, then put back.
  const int32_t a = std::min(SelStart, SelEnd), b = std::max(SelStart, SelEnd);
  La_SelL->SetCaption(FormatTimePosition(FrameTime(a)));
  La_SelR->SetCaption(FormatTimePosition(FrameTime(b)));
  const int width = WaveBitmap->Width();
  int x1 = a / spp - position, x2 = b / spp - position;
  // Shown only for a non-empty selection that reaches into the view; both ends are then clamped to
  // the bitmap.
  const bool shown = a != b && !(x1 < 0 && x2 < 0) && !(x1 >= width && x2 >= width);
  x1 = std::clamp(x1, 0, width - 1);
  x2 = std::clamp(x2, 0, width - 1);
  const vcl::TRect sel = vcl::Rect(x1, kWERuler, x2 + 1, WaveBitmap->Height());
  if (shown) {
    // Inverting a second time after the copy puts the bitmap back, so later paints start from the
    // plain wave.
    c.SetCopyMode(vcl::cmDstInvert);
    c.CopyRect(sel, &c, sel);
  }
  Canvas()->Draw(0, ToolBarHeight(), WaveBitmap.get());
  if (shown) {
    c.CopyRect(sel, &c, sel);
    c.SetCopyMode(vcl::cmSrcCopy);
  }
  // The bitmap copy erased the XOR play line and cursor line, so both are drawn again.
  // DrawCursorLine is given -1 as the old cursor so it draws without erasing.
  if (paintOnly && ChannelCount > 0 && PlayTime != -1) XorPlayLine(PlayTime);
  if (paintOnly && CursorSample >= 0) {
    const int32_t f = CursorSample;
    CursorSample = -1;
    DrawCursorLine(f);
  }
}

// An XOR line: a second call at the same time erases it. It runs from the top of the lanes to the
// scroll bar.
void TFo_WEdit::XorPlayLine(int32_t time) {
  const int x = TimePixel(time);
  vcl::TCanvas* c = Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  c->MoveTo(x, ToolBarHeight() + kWERuler);
  c->LineTo(x, Sc_Wave->Top());
  c->Pen()->SetMode(vcl::pmCopy);
}

// Erases the old XOR cursor line and draws the new one. The same frame is a no-op, and a negative
// frame only erases.
void TFo_WEdit::DrawCursorLine(int32_t frame) {
  if (frame == CursorSample) return;
  auto line = [this](int32_t f) {
    const int x = f / Spp() - Sc_Wave->Position();
    if (x < 0 || x >= ClientWidth()) return;
    vcl::TCanvas* c = Canvas();
    c->Pen()->SetMode(vcl::pmXor);
    c->Pen()->SetColor(vcl::clWhite);
    c->MoveTo(x, ToolBarHeight());
    c->LineTo(x, Sc_Wave->Top());
    c->Pen()->SetMode(vcl::pmCopy);
  };
  if (CursorSample >= 0) line(CursorSample);
  CursorSample = frame;
  if (frame >= 0) line(frame);
}

// Pages by whole view widths: forward while the time at the right edge is still before the play
// time, backward while the play time is before the left edge. Tag 1 holds back the OnChange
// redraw, so the view is drawn just once.
void TFo_WEdit::FollowPlayPosition() {
  if (ChannelCount < 1 || PixelScale <= 0) return;
  const int32_t t = static_cast<int32_t>(seq_.song.GetSongTime());
  int position = Sc_Wave->Position();
  auto timeOf = [this](int pixel) {
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(pixel) / RateHundredths * PixelScale));
  };
  const int start = position;
  if (t >= RightTime) {
    while (position < Sc_Wave->Max() && timeOf(position + ViewWidth) < t) position += std::max(ViewWidth, 1);
  } else if (t < LeftTime) {
    while (position > 0 && t < timeOf(position)) position = std::max(0, position - std::max(ViewWidth, 1));
  }
  if (position == start) return;
  Sc_Wave->SetTag(1);
  Sc_Wave->SetPosition(std::min(position, Sc_Wave->Max()));
  Sc_Wave->SetTag(0);
  DrawWave(false);
}

// ------------------------------------------------------------------ mouse

void TFo_WEdit::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int X,
                              int Y) {
  // Only the left button in the lane area counts, and a click past the end of the take is ignored.
  if (Button != vcl::mbLeft || Busy || Selecting || Y < ToolBarHeight() || Y >= Sc_Wave->Top()) return;
  const int spp = Spp();
  const int32_t f = (X + Sc_Wave->Position()) * spp;
  if (f > FrameCount) return;
  // Clicking within 4 columns of an end grabs it (256 frames at 64 samples per pixel). Near
  // SelEnd, the anchor stays and SelEnd moves. Near SelStart, the old SelEnd becomes the anchor.
  // Elsewhere a new selection starts at the click.
  if (std::abs(f - SelEnd) >= 4 * spp) {
    if (std::abs(f - SelStart) >= 4 * spp) {
      SelStart = f;
    } else {
      SelStart = SelEnd;
    }
  }
  SelEnd = f;
  DrawWave(true);
  // Captures the mouse so moves outside the window still arrive and can scroll the view.
  SetMouseCapture(true);
  Selecting = true;
}

void TFo_WEdit::ShowSelectionFrames() {
  La_SelSL->SetCaption("(" + std::to_string(std::min(SelStart, SelEnd)) + ")");
  La_SelSR->SetCaption("(" + std::to_string(std::max(SelStart, SelEnd)) + ")");
}

void TFo_WEdit::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  if (Busy) return;
  const int spp = Spp();
  const int position = Sc_Wave->Position();
  // With no drag running, the cursor line follows the mouse.
  if (!Selecting) {
    DrawCursorLine((X + position) * spp);
    return;
  }
  SelEnd = std::clamp((X + position) * spp, 0, FrameCount);
  const bool playing = seq_.transport.GetPlaying();
  // Dragging beyond an edge scrolls a page per move event. The position change fires OnChange,
  // which redraws the whole view.
  if (X < 0) {
    if (playing) Ch_AutoScroll->SetChecked(false);
    Sc_Wave->SetPosition(std::max(0, position - Sc_Wave->LargeChange()));
  } else if (X >= ClientWidth()) {
    if (playing) Ch_AutoScroll->SetChecked(false);
    Sc_Wave->SetPosition(std::min(Sc_Wave->Max(), position + Sc_Wave->LargeChange()));
  } else {
    DrawWave(true);
  }
  ShowSelectionFrames();
}

void TFo_WEdit::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                            int /*X*/, int Y) {
  // Ends a drag: puts SelStart first, snaps both ends to zero crossings on the lane under the
  // pointer when Zero is down, then moves the transport.
  if (Busy || !Selecting) return;
  Selecting = false;
  SetMouseCapture(false);
  if (SelStart > SelEnd) std::swap(SelStart, SelEnd);
  if (Bu_ZeroCross->Down() && ChannelCount > 0) {
    // Lane height worked out as in DrawLanes, at least 1 so the division is safe.
    const int lane = std::max(1, (ClientHeight() - ToolBarHeight() - Sc_Wave->Height() - kWERuler) / ChannelCount);
    SnapSelectionToZeroCross(std::clamp((Y - ToolBarHeight() - kWERuler) / lane, 0, ChannelCount - 1));
    DrawWave(true);
    ShowSelectionFrames();
  }
  SendWInfo();
}

void TFo_WEdit::SnapSelectionToZeroCross(int channel) {
  SelStart = NearestZeroCross(Takes, SelStart, channel);
  SelEnd = NearestZeroCross(Takes, SelEnd, channel);
}

void TFo_WEdit::FormMouseWheel(int delta) {
  // One wheel notch of 120 moves 3 small changes; deltas under 40 do nothing. A negative delta
  // scrolls towards later audio.
  const int step = std::abs(delta) / 40 * Sc_Wave->SmallChange();
  if (step == 0) return;
  if (delta < 0) {
    Sc_Wave->SetPosition(std::min(Sc_Wave->Max(), Sc_Wave->Position() + step));
  } else {
    Sc_Wave->SetPosition(std::max(Sc_Wave->Min(), Sc_Wave->Position() - step));
  }
  if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
}

// Moves one step towards 1:1, where each pixel counts twice as many columns. The view centre is
// kept: width 560 and position 1000 have centre 1280, which becomes 2560 - 280 = 2280. Max is
// opened up first so the old range does not clamp the new position; LayoutScrollBar then sets the
// real one.
void TFo_WEdit::Bu_RoughClick(vcl::TObject* /*Sender*/) {
  if (ZoomIndex >= 12) return;
  ++ZoomIndex;
  const int w = ViewWidth;
  const int position = (Sc_Wave->Position() + w / 2) * 2 - w / 2;
  Sc_Wave->SetTag(1);
  Sc_Wave->SetMax(INT32_MAX);
  Sc_Wave->SetPosition(std::max(0, position));
  Sc_Wave->SetTag(0);
  LayoutScrollBar();
  DrawWave(false);
}

// The reverse of Bu_RoughClick: width 560 and position 1000 give 1280 / 2 - 280 = 360.
void TFo_WEdit::Bu_DetailClick(vcl::TObject* /*Sender*/) {
  if (ZoomIndex <= 0) return;
  --ZoomIndex;
  const int w = ViewWidth;
  const int position = (Sc_Wave->Position() + w / 2) / 2 - w / 2;
  Sc_Wave->SetTag(1);
  Sc_Wave->SetMax(INT32_MAX);
  Sc_Wave->SetPosition(std::max(0, position));
  Sc_Wave->SetTag(0);
  LayoutScrollBar();
  DrawWave(false);
}

// ------------------------------------------------------------------ timer

void TFo_WEdit::UpdateCommands() {
  for (vcl::TSpeedButton* b : {Bu_Export, Bu_Do, Bu_Effect}) b->SetEnabled(ChannelCount > 0);
  const bool v = FrameCount > 0 && ChannelCount > 0;
  if (v != ME_Copy->Enabled()) {
    project_.SetAudioHasSelection(kWETarget, v);
    project_.SetAudioCanEditTime(kWETarget, v);
    for (vcl::TMenuItem* i : {ME_Cut, PW_Cut, ME_Copy, PW_Copy, ME_Del, PW_Del, ME_TimeDel, PW_TimeDel, ME_TimeIns,
                              PW_TimeIns}) {
      i->SetEnabled(v);
    }
  }
  PD_Ch->SetEnabled(ChannelCount == 2);
  // Paste, Merge and Insert need a clipboard holding as many channels as this editor has takes.
  const bool p = AppStatus != nullptr && AppStatus->AudioClipChannels == ChannelCount;
  if (p != ME_Paste->Enabled()) {
    project_.SetAudioCanPaste(kWETarget, p);
    project_.SetAudioCanInsert(kWETarget, p);
    for (vcl::TMenuItem* i : {ME_Paste, PW_Paste, ME_Merge, PW_Merge, ME_Insert, PW_Insert}) i->SetEnabled(p);
  }
  PD_CreateStereo->SetEnabled(ChannelCount == 1);
  PD_CreateMono->SetEnabled(ChannelCount == 2);
  // The undo caption names the last edit. AppStatus is given the code on every tick.
  if (UndoCode != UndoCodeShown) {
    UndoCodeShown = UndoCode;
    ME_Undo->SetCaption(GetUITextArg(kWEUndo, WaveUndoLabel(UndoCode)));
    PW_Undo->SetCaption(ME_Undo->Caption());
    ME_Undo->SetEnabled(UndoCode != -1);
    PW_Undo->SetEnabled(UndoCode != -1);
  }
  if (AppStatus != nullptr) AppStatus->WaveEditorUndo = UndoCodeShown;
}

// Polls every tick: closes the window when the takes lose their audio or their project entries,
// mirrors the engine's loop state, runs a command left in Tag, and moves the play line.
void TFo_WEdit::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  if (Closing || Busy || !Ti_Check->Enabled() || seq_.song.IsSequencerBusy() || WindowState() == vcl::wsMinimized) {
    return;
  }
  if (FrameCount == 0) {
    // The takes hold no audio now (or cannot be read): the undo copy of such
    // a take holds its audio and stays, and the user learns where. The
    // window is closing from here on: the message box runs its own loop, and
    // a tick or an activation arriving there must not close it a second time.
    Closing = true;
    Ti_Check->SetEnabled(false);
    const std::vector<std::string> kept = WaveDeleteUndo(Takes);
    if (!kept.empty()) {
      std::string text = "The take holds no audio. Its version before the last edit is kept as:";
      for (const std::string& k : kept) text += "\n" + k;
      vcl::Application->MessageBox(text, "", vcl::MB_OK);
    }
    Close();
    return;
  }
  const int delay = AppSetting != nullptr ? AppSetting->GetRedrawDelay() : 30;
  // The interval is changed only when the setting differs from it.
  if (delay > 0 && static_cast<int>(Ti_Check->Interval()) != delay) Ti_Check->SetInterval(delay);
  // Gives up the preview when another child is active while this editor is still marked as the
  // active wave editor.
  if (!Active() && project_.Regions().InPreview() && Main != nullptr && Main->WaveEditActive &&
      Main->ActiveMDIChild() != this) {
    FormDeactivate(this);
  }
  // Entries are checked again only after the project's audio events have changed.
  const int32_t events = project_.GetAudioEventChangeCount();
  if (events != AEventChangeSeen) {
    AEventChangeSeen = events;
    if (!EntriesStillListed()) {
      Close();
      return;
    }
  }
  if (Bu_AudioLoop->Down() != engine_.GetAudioLoop()) Bu_AudioLoop->SetDown(engine_.GetAudioLoop());
  const int tag = Tag();
  // Tag is cleared before the command runs, so each request runs once even when a message loop
  // inside it lets another tick through.
  SetTag(0);
  switch (tag) {
    case cmdSelectAll: ME_SelAllClick(this); break;
    case cmdClearSelection: ME_ClearSelClick(this); break;
    case 10: ME_CutClick(this); break;
    case 11: ME_CopyClick(this); break;
    case 12: ME_PasteClick(this); break;
    case 13: ME_DelClick(this); break;
    case 14: ME_MergeClick(this); break;
    case 15: ME_InsertClick(this); break;
    case 16: ME_TimeDelClick(this); break;
    case 17: ME_TimeInsClick(this); break;
    case 20: ME_UndoClick(this); break;
    default: break;
  }
  // The command may have started an edit or closed the window.
  if (Busy || Closing) return;
  UpdateCommands();
  if (ChannelCount < 1) return;
  const int32_t now = static_cast<int32_t>(seq_.song.GetSongTime());
  // When the song time has not moved, the play line stays.
  if (now == PlayTime) return;
  if (PlayTime != -1) XorPlayLine(PlayTime);
  PlayTime = -1;
  // The old line is always erased. When the time lies outside the view, PlayTime stays -1 and auto
  // scroll may move the view.
  if (now < LeftTime || now >= RightTime) {
    if (Ch_AutoScroll->Checked() && seq_.transport.GetPlaying()) FollowPlayPosition();
  } else {
    PlayTime = now;
    XorPlayLine(PlayTime);
  }
}

// The target is not used; every command acts on this editor.
void TFo_WEdit::RunEditCommand(EditCommand command, int /*target*/) {
  switch (command) {
    case EditCommand::Undo: ME_UndoClick(this); break;
    case EditCommand::Cut: ME_CutClick(this); break;
    case EditCommand::Copy: ME_CopyClick(this); break;
    case EditCommand::Paste: ME_PasteClick(this); break;
    case EditCommand::Delete: ME_DelClick(this); break;
    case EditCommand::Merge: ME_MergeClick(this); break;
    case EditCommand::Insert: ME_InsertClick(this); break;
    case EditCommand::TimeDelete: ME_TimeDelClick(this); break;
    case EditCommand::TimeInsert: ME_TimeInsClick(this); break;
    case EditCommand::SelectAll: ME_SelAllClick(this); break;
    case EditCommand::ClearSelection: ME_ClearSelClick(this); break;
    default: break;
  }
}

// ------------------------------------------------------------------ selection

void TFo_WEdit::ME_SelAllClick(vcl::TObject* /*Sender*/) {
  SelStart = 0;
  SelEnd = FrameCount;
  DrawWave(true);
  ShowSelectionFrames();
  SendWInfo();
}

// Clears the selection and moves the transport back to frame 0 through SendWInfo.
void TFo_WEdit::ME_ClearSelClick(vcl::TObject* /*Sender*/) {
  SelStart = SelEnd = 0;
  DrawWave(true);
  ShowSelectionFrames();
  SendWInfo();
}

// The dialog works in ten-thousandths of a second; frameOf converts back, so 5000 at 441 gives
// 22050, and clamps to the take.
void TFo_WEdit::Bu_SelClick(vcl::TObject* /*Sender*/) {
  if (Busy) return;
  auto* dialog = vcl::CreateForm<TFo_Sel>(this, seq_.song);
  dialog->Mode = 1;
  dialog->LeftTime = FrameTime(std::min(SelStart, SelEnd));
  dialog->RightTime = FrameTime(std::max(SelStart, SelEnd));
  dialog->ShowModal();
  if (!dialog->Canceled) {
    auto frameOf = [this](int32_t t) {
      return std::clamp(static_cast<int32_t>(std::nearbyint(static_cast<double>(t) / 100 * RateHundredths)), 0,
                        FrameCount);
    };
    SelStart = frameOf(dialog->LeftTime);
    SelEnd = frameOf(dialog->RightTime);
    if (SelStart > SelEnd) std::swap(SelStart, SelEnd);
    DrawWave(true);
    ShowSelectionFrames();
    SendWInfo();
  }
  // Release frees the dialog once its results have been read.
  dialog->Release();
}

// ------------------------------------------------------------------ edits

std::string TFo_WEdit::ClipFolder() const {
  std::string folder = AppSetting != nullptr ? AppSetting->ProjPath : std::string();
  if (folder.empty() && !Takes.files.empty()) folder = WaveFolder(Takes.files[0]);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Works out the edit range first; the lambda's references stay valid because RunEdit runs the
// operation before it returns.
void TFo_WEdit::RunRangeEdit(int32_t waitText, int32_t undoCode,
                             WaveEditResult (*op)(WaveTakes&, int32_t, int32_t, const WaveProgress&)) {
  int32_t s, e;
  GetEditRange(s, e);
  RunEdit(waitText, undoCode, [&](const WaveProgress& p) { return op(Takes, s, e, p); });
}

// Every edit leaves the preview, runs with a wait message and progress, reports failures, and then
// reloads the takes whatever the result.
void TFo_WEdit::RunEdit(int32_t waitText, int32_t undoCode,
                        const std::function<WaveEditResult(const WaveProgress&)>& op) {
  BeginBusy();
  project_.Regions().LeaveWaveEditPreview();
  ShowWaitMessage(GetUIText(waitText), true);
  const WaveEditResult r = op([](int percent) { SetWaitProgress(percent); });
  CloseWaitMessage();
  if (r == WaveEditResult::SourceFailed) {
    vcl::Application->MessageBox("Can't open source file.", "", vcl::MB_OK);
  } else if (r == WaveEditResult::DestFailed) {
    vcl::Application->MessageBox("Can't open dest file.", "", vcl::MB_OK);
  } else if (r == WaveEditResult::ReadFailed) {
    // Stopping at the failed block would have written a shorter take.
    vcl::Application->MessageBox("Can't read source file. The edit was not made; the takes are unchanged.", "",
                                 vcl::MB_OK);
  } else if (r == WaveEditResult::NothingLeft) {
    vcl::Application->MessageBox("The edit would leave the take without audio. It was not made; the takes are "
                                 "unchanged.",
                                 "", vcl::MB_OK);
  }
  // Only a successful edit with a code of 0 or more replaces the undo label. SwappedUndoCode 0 is
  // the label a second undo toggles to: after a cut, undo changes codes 1/0 to 0/1, and another
  // undo changes them back.
  if (r == WaveEditResult::Done && undoCode >= 0) {
    UndoCode = undoCode;
    SwappedUndoCode = 0;
  }
  ReloadFiles(true);
  DrawWave(false);
  ShowSelectionFrames();
}

void TFo_WEdit::ME_UndoClick(vcl::TObject* /*Sender*/) {
  // Undo needs an undo copy of the first take.
  if (!CanEdit() || Takes.undo.empty() || Takes.undo[0].empty()) return;
  BeginBusy();
  project_.Regions().LeaveWaveEditPreview();
  WaveUndoFailure why;
  const bool swapped = WaveSwapUndo(Takes, &why);
  // The labels swap only when the takes and their undo copies were swapped.
  if (swapped) std::swap(UndoCode, SwappedUndoCode);
  ReloadFiles(true);
  DrawWave(false);
  if (!swapped) {
    vcl::Application->MessageBox(
        "Can't undo: " + why.file + ": " + why.reason + ". The takes are as they were.", "", vcl::MB_OK);
  }
}

void TFo_WEdit::ME_CutClick(vcl::TObject* /*Sender*/) {
  int32_t s, e;
  GetEditRange(s, e);
  // Cutting the whole take, or with nothing selected, does nothing.
  if (!CanEdit() || (s == 0 && e >= FrameCount)) return;
  RunEdit(0x40350F1F, 1, [&](const WaveProgress& p) {
    const WaveEditResult r = WaveCut(Takes, s, e, ClipFolder(), project_.GetSampleRate(), p);
    // The clipboard's channel count is stored so that UpdateCommands enables paste only in editors
    // with that many takes.
    if (r == WaveEditResult::Done && AppStatus != nullptr) AppStatus->AudioClipChannels = ChannelCount;
    return r;
  });
}

void TFo_WEdit::ME_CopyClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  int32_t s, e;
  GetEditRange(s, e);
  std::vector<int> entries;
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    const std::string path = WaveUpper(project_.TakePath(project_.GetAudioEntry(i).FileName.View()));
    for (const std::string& f : Takes.files) {
      if (WaveUpper(f) == path) {
        entries.push_back(i);
        break;
      }
    }
  }
  // The matching project entries go to the region clipboard too, with end and start times in that
  // order. A code of -1 leaves the undo label as it is.
  if (!entries.empty()) project_.Regions().CopyAudioEntriesToClipboard(entries, FrameTime(e), FrameTime(s));
  RunEdit(0x40350F27, -1, [&](const WaveProgress& p) {
    const WaveEditResult r = WaveCopy(Takes, s, e, ClipFolder(), project_.GetSampleRate(), p);
    if (r == WaveEditResult::Done && AppStatus != nullptr) AppStatus->AudioClipChannels = ChannelCount;
    return r;
  });
}

void TFo_WEdit::ME_PasteClick(vcl::TObject* /*Sender*/) {
  if (Processing || Busy) return;
  const int32_t s = std::min(SelStart, SelEnd);
  // Pastes at the start of the selection; only Processing and Busy are checked here.
  RunEdit(0x40350F1D, 2, [&](const WaveProgress& p) { return WavePaste(Takes, s, ClipFolder(), p); });
}

void TFo_WEdit::ME_DelClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  // Silences the range instead of removing it; with nothing selected, the whole take.
  RunRangeEdit(0x40350F28, 3, WaveSilence);
}

void TFo_WEdit::ME_MergeClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  const int32_t s = std::min(SelStart, SelEnd);
  RunEdit(0x40350F1E, 4, [&](const WaveProgress& p) { return WaveMerge(Takes, s, ClipFolder(), p); });
}

void TFo_WEdit::ME_InsertClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  const int32_t s = std::min(SelStart, SelEnd);
  RunEdit(0x40350F1C, 5, [&](const WaveProgress& p) { return WaveInsert(Takes, s, ClipFolder(), p); });
}

void TFo_WEdit::ME_TimeDelClick(vcl::TObject* /*Sender*/) {
  int32_t s, e;
  GetEditRange(s, e);
  // As with cut, a time delete of the whole take does nothing.
  if (!CanEdit() || (s == 0 && e >= FrameCount)) return;
  RunEdit(0x40350F19, 6, [&](const WaveProgress& p) { return WaveTimeDelete(Takes, s, e, p); });
}

void TFo_WEdit::ME_TimeInsClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  // Inserts time over the range; with nothing selected, over the whole take.
  RunRangeEdit(0x40350F1A, 7, WaveTimeInsert);
}

void TFo_WEdit::Bu_ExportClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit() || ChannelCount < 1) return;
  SaveDialog->SetOptions(SaveDialog->Options() | vcl::ofOverwritePrompt);
  if (!SaveDialog->Execute()) return;
  int32_t s, e;
  GetEditRange(s, e);
  ShowWaitMessage(GetUIText(0x40340F0C) + SaveDialog->FileName(), false);
  // Only a result of -1 is taken as success.
  const int32_t r = ExportWaveFiles(project_, SaveDialog->FileName(), Takes.files, e, s, ChannelCount);
  CloseWaitMessage();
  if (r != -1) vcl::Application->MessageBox("Can't open dest file.", "", vcl::MB_OK);
}

// ------------------------------------------------------------------ processing

void TFo_WEdit::PD_ChClick(vcl::TObject* /*Sender*/) {
  // Swapping channels needs exactly two takes.
  if (!CanEdit() || ChannelCount != 2) return;
  RunRangeEdit(0x40350F15, 10, WaveSwapChannels);
}

void TFo_WEdit::PD_ReverseClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  RunRangeEdit(0x40350F16, 11, WaveReverse);
}

void TFo_WEdit::PD_FClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  RunRangeEdit(0x40350F17, 12, WaveInvert);
}

void TFo_WEdit::PD_NormClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  RunRangeEdit(0x40350F18, 20, WaveNormalize);
}

// The dialog starts at 6.0 for a fade in and -6.0 for a fade out, which give factors 2.0 and 0.5.
void TFo_WEdit::Fade(bool fadeIn) {
  if (!CanEdit()) return;
  auto* dialog = new TFo_Fade(Pa_WEdit);
  if (fadeIn) {
    dialog->SetTexts(GetUIText(0x40350F29), GetUIText(0x40350F2A), "6.0");
  } else {
    dialog->SetTexts(GetUIText(0x40350F2B), GetUIText(0x40350F2C), "-6.0");
  }
  const bool ok = dialog->ShowModal() == vcl::mrOk;
  // Results are read before the dialog is deleted.
  const double factor = dialog->FadeFactor;
  const bool curve = dialog->FadeCurve == 1;
  delete dialog;
  if (!ok) return;
  int32_t s, e;
  GetEditRange(s, e);
  RunEdit(fadeIn ? 0x40350F20 : 0x40350F21, fadeIn ? 21 : 22, [&](const WaveProgress& p) {
    return WaveFade(Takes, s, e, fadeIn, curve, factor, project_.GetSampleRate(), p);
  });
}

void TFo_WEdit::Bu_EffectClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  // Two to eight takes go through the system effect dialog, and one take through the insert effect
  // dialog; other counts do nothing.
  const bool system = ChannelCount >= 2 && ChannelCount <= 8;
  if (!system && ChannelCount != 1) return;
  EffectSetting setting;
  bool ok = false;
  if (!system) {
    // Auditioned on audio track 0's first slot of the preview layer.
    auto* dialog = vcl::CreateForm<TFo_IE>(this);
    dialog->TrackNo = 0;
    dialog->Mode = 1;
    dialog->ShowModal();
    // The dialog sets Mode to 2 when the effect is accepted.
    ok = dialog->Mode == 2;
    setting = SettingOf(dialog->Effect);
    dialog->Release();
  } else {
    // Auditioned on the default output.
    auto* dialog = vcl::CreateForm<TFo_SE>(this);
    // The default output, offset by 8, gives the bus number.
    dialog->BusNo = project_.GetDefaultAudioOut() - 8;
    dialog->Mode = 1;
    dialog->ShowModal();
    ok = dialog->Mode == 2;
    setting = SettingOf(dialog->Effect);
    dialog->Release();
  }
  if (!ok) return;
  int32_t s, e;
  GetEditRange(s, e);
  RunEdit(0x40350F1B, 40, [&](const WaveProgress& p) {
    return WaveApplyEffect(Takes, s, e, setting, system, LiveEffectStates().Context(), p);
  });
}

void TFo_WEdit::PD_FInClick(vcl::TObject* /*Sender*/) { Fade(true); }
void TFo_WEdit::PD_FOutClick(vcl::TObject* /*Sender*/) { Fade(false); }

void TFo_WEdit::PD_PitchClick(vcl::TObject* /*Sender*/) {
  if (!CanEdit()) return;
  auto* dialog = vcl::CreateForm<TFo_PSTS>(this);
  dialog->Mode = 1;
  dialog->ShowModal();
  // Mode 2 means accepted; the parameters are read before Release.
  const bool ok = dialog->Mode == 2;
  const PitchTimeParams params{dialog->PitchCents, dialog->TimePercent, dialog->WindowSize, dialog->Curve};
  dialog->Release();
  if (!ok) return;
  int32_t s, e;
  GetEditRange(s, e);
  RunEdit(0x40350F24, 23, [&](const WaveProgress& p) { return WavePitchTime(Takes, s, e, params, p); });
}

// Kind 0 copies the range into new takes, kind 1 makes a stereo set from one take and kind 2 a
// mono take from two. The new files become project entries and open in a new editor.
void TFo_WEdit::MakeTakes(int kind, int32_t waitText) {
  if (!CanEdit()) return;
  int32_t s, e;
  GetEditRange(s, e);
  std::vector<std::string> made;
  RunEdit(waitText, -1, [&](const WaveProgress& p) { return WaveMakeTakes(Takes, s, e, kind, made, p); });
  // Nothing else happens when no file was made, which includes failures.
  if (made.empty()) return;
  const std::string audioFolder = project_.GetAudioFolder();
  const bool inFolder = WaveUpper(WaveFolder(Takes.files[0])) == WaveUpper(audioFolder);
  for (size_t i = 0; i < made.size(); ++i) {
    // When the takes lie in the project's audio folder, entries store only the base name.
    const std::string name = Utf8ToCp932(inFolder ? WaveBaseName(made[i]) : made[i]);
    if (project_.AddAudioEntry(name)) {
      // With kind 0 each new file is named after the take at its index, clamped to the last one;
      // the other kinds use the first take.
      const std::string& source = Takes.files[kind == 0 ? std::min(i, Takes.files.size() - 1) : 0];
      SetAudioEntryName(project_, project_.GetAudioEntryCount() - 1,
                        Utf8ToCp932Field("Edit ~ " + WaveBaseName(source), 255));
    }
  }
  project_.PublishAudioEventChanges();
  if (AppStatus != nullptr) {
    for (std::string& f : AppStatus->WaveEditFiles) f.clear();
    // The new editor's FormCreate reads these paths from AppStatus.
    for (size_t i = 0; i < made.size() && i < AppStatus->WaveEditFiles.size(); ++i) {
      AppStatus->WaveEditFiles[i] = made[i];
    }
  }
  // The new editor does not start playback on activation.
  WaveEditAutoPlay = false;
  if (windows_ != nullptr) {
    WindowRequest request;
    request.owner = Owner();
    windows_->Open(WindowKind::WaveEditor, request);
  }
}

void TFo_WEdit::PD_CutClick(vcl::TObject* /*Sender*/) { MakeTakes(0, 0x40350F22); }
void TFo_WEdit::PD_CreateStereoClick(vcl::TObject* /*Sender*/) { MakeTakes(1, 0x40350F25); }
void TFo_WEdit::PD_CreateMonoClick(vcl::TObject* /*Sender*/) { MakeTakes(2, 0x40350F23); }

// ------------------------------------------------------------------ registration

void RegisterWaveEditorWindow(WindowRegistry& windows) {
  // Registers TFo_WEdit with the window registry as the wave editor window.
  RegisterShownAudioWindow<TFo_WEdit>(windows, WindowKind::WaveEditor);
}

}  // namespace tw
