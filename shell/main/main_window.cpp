// The main window's form: its controls, laid out as the form gives them, and
// the small commands of its own.

#include "shell/main/main_window.h"

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "shell/main/audio_service_threads.h"
#include "shell/main/ui_captions.h"

namespace tw {

// Set by the constructor to the newest TMain. The destructor clears it only while it still points
// at that instance.
TMain* Main = nullptr;
vcl::TMenuItem* WindowMenu = nullptr;
vcl::UINT WheelRollMsg = 0;

const char kProductName[] = "Tonwerk";
const char kProductVersion[] = "Version 1.24";

namespace {

// Tool buttons are 30 pixels wide and placed every 31 pixels, leaving a 1-pixel gap between
// neighbours.
constexpr int kToolButtonWidth = 30;
constexpr int kToolButtonStep = kToolButtonWidth + 1;

// Creates a control with the form as owner, then names it, parents it and sets its bounds. It
// returns the typed pointer so callers can store it in a field.
template <class T>
T* Place(TMain* form, vcl::TWinControl* parent, const char* name, int left, int top, int width, int height) {
  T* c = new T(form);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

// Makes a flat 22-pixel-high speed button. A hintId of 0 leaves the hint text unset, though
// ShowHint is still switched on.
vcl::TSpeedButton* ToolButton(TMain* form, vcl::TWinControl* parent, const char* name, const char* caption,
                              int left, int top, int32_t hintId, int width = kToolButtonWidth) {
  auto* b = Place<vcl::TSpeedButton>(form, parent, name, left, top, width, 22);
  b->SetCaption(caption);
  b->SetFlat(true);
  if (hintId != 0) b->SetHint(HintOfId(hintId));
  b->SetShowHint(true);
  return b;
}

// The 8×16 bounds are only a starting size. The transport labels use the tag to group each field
// with its separator, for example La_Beat and La_BeatSep both carry 101.
vcl::TLabel* MakeLabel(TMain* form, vcl::TWinControl* parent, const char* name, const char* caption, int left, int top,
                       int tag = 0) {
  auto* l = Place<vcl::TLabel>(form, parent, name, left, top, 8, 16);
  l->SetCaption(caption);
  l->SetTag(tag);
  return l;
}

// A raised panel at the top of its parent. The control bar's sections are all made this way, side
// by side.
vcl::TPanel* Bar(TMain* form, vcl::TWinControl* parent, const char* name, int left, int width, int height) {
  auto* p = Place<vcl::TPanel>(form, parent, name, left, 0, width, height);
  p->SetBevelOuter(vcl::bvRaised);
  return p;
}

constexpr int kControlBarHeight = 64;

}  // namespace

// Takes the window registry from the context or owns one. It builds menus, tool bar, control bar
// and status before WireCommands and ConnectLiveHandlers, then hooks the form events and posted
// messages.
TMain::TMain(vcl::TComponent* owner, MainContext context)
    : vcl::TForm(owner), context_(std::move(context)), engine_(LiveAudioEngine()), project_(LiveAudioProject()) {
  SetName("Main");
  windows_ = context_.windows;
  // Without a registry in the context, the form makes its own and keeps it in ownWindows_. This
  // way windows_ is never null afterwards, which OpenWindow and OpenEffectEditor rely on.
  if (windows_ == nullptr) {
    ownWindows_ = std::make_unique<WindowRegistry>();
    windows_ = ownWindows_.get();
  }

  SetFormStyle(vcl::fsMDIForm);
  SetWindowState(vcl::wsMaximized);
  SetKeyPreview(true);
  SetColor(vcl::clAppWorkSpace);
  SetHint("$7FFFFFFF");
  SetCaption(kProductName);

  BuildMenus();
  BuildToolBar();
  BuildControlBar();
  BuildStatusAndTimers();
  WireCommands();
  ConnectLiveHandlers();

  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnCloseQuery = [this](vcl::TObject* s, bool& can) { FormCloseQuery(s, can); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
  // Remembers the last state that was not minimized, so ActivateFromSecondInstance can restore it.
  OnResize = [this](vcl::TObject*) {
    if (WindowState() != vcl::wsMinimized) restoreState_ = WindowState();
    FormResize();
  };
  SetMessageHandler(kMsgMidiIn, [this](vcl::TMessage& m) { MidiInMessage(m); });
  SetMessageHandler(kMsgActivate, [this](vcl::TMessage&) { ActivateFromSecondInstance(); });
  SetMessageHandler(kMsgBeep, [](vcl::TMessage&) { vcl::Beep(); });
  SetMessageHandler(kMsgEngineRequests, [this](vcl::TMessage&) {
    // The posted flag is cleared before the requests run. A PostEngineRequests call made meanwhile
    // therefore posts a fresh message instead of being lost.
    engineRequestsPosted_.store(false);
    // Only while the service threads run: none is carried out once
    // shutdown has ended them.
    if (serviceThread1_ != nullptr) engine_.RunUiRequests();
  });
  Main = this;
}

TMain::~TMain() {
  if (Main == this) Main = nullptr;
}

void TMain::BuildToolBar() {
  Pa_TB = Place<vcl::TPanel>(this, this, "Pa_TB", 0, -1, 800, 26);
  Pa_TB->SetAlign(vcl::alTop);
  Pa_TB->SetBevelOuter(vcl::bvNone);
  // The pointer-to-member lets one loop both create each button and store it in its named field.
  struct ButtonRow {
    vcl::TSpeedButton* TMain::*button;
    const char* name;
    const char* caption;
    int32_t hint;
  };
  const ButtonRow fileButtons[] = {
      {&TMain::Bu_New, "Bu_New", "New", 0x40000001},
      {&TMain::Bu_Open, "Bu_Open", "Opn", 0x40000002},
      {&TMain::Bu_OverWriteSave, "Bu_OverWriteSave", "Sav", 0x40000003},
      {&TMain::Bu_NewSave, "Bu_NewSave", "As", 0x40000004},
      {&TMain::Bu_ReOpen, "Bu_ReOpen", "Rld", 0x40000005},
      {&TMain::Bu_ImportSMF, "Bu_ImportSMF", "ImS", 0x40000010},
      {&TMain::Bu_ExportSMF, "Bu_ExportSMF", "ExS", 0x40000011},
      {&TMain::Bu_WOpen, "Bu_WOpen", "ImW", 0x40000020},
      {&TMain::Bu_WNS, "Bu_WNS", "ExW", 0x40000021},
      {&TMain::Bu_NewPL, "Bu_NewPL", "NPL", 0x40000030},
      {&TMain::Bu_OpenPL, "Bu_OpenPL", "OPL", 0x40000031},
      {&TMain::Bu_OWSPL, "Bu_OWSPL", "SPL", 0x40000032},
      {&TMain::Bu_SavePL, "Bu_SavePL", "APL", 0x40000033},
      {&TMain::Bu_Song, "Bu_Song", "Sng", 0x40000230},
      {&TMain::Bu_Proj, "Bu_Proj", "Prj", 0x40000231},
  };
  const ButtonRow editButtons[] = {
      {&TMain::Bu_Undo, "Bu_Undo", "Un", 0x40000101},
      {&TMain::Bu_Redo, "Bu_Redo", "Re", 0x40000102},
      {&TMain::Bu_Cut, "Bu_Cut", "Cut", 0x40000110},
      {&TMain::Bu_Copy, "Bu_Copy", "Cpy", 0x40000111},
      {&TMain::Bu_Paste, "Bu_Paste", "Pst", 0x40000112},
      {&TMain::Bu_Del, "Bu_Del", "Del", 0x40000113},
      {&TMain::Bu_Merge, "Bu_Merge", "Mrg", 0x40000114},
      {&TMain::Bu_Insert, "Bu_Insert", "Ins", 0x40000115},
      {&TMain::Bu_TimeDel, "Bu_TimeDel", "TDl", 0x40000116},
      {&TMain::Bu_TimeIns, "Bu_TimeIns", "TIn", 0x40000117},
      {&TMain::Bu_SelAll, "Bu_SelAll", "All", 0x40000120},
      {&TMain::Bu_ClearSel, "Bu_ClearSel", "Clr", 0x40000121},
      {&TMain::Bu_SelCha, "Bu_SelCha", "Inv", 0x40000122},
      {&TMain::Bu_SelFil, "Bu_SelFil", "Fil", 0x40000123},
  };
  // Sizes each panel to fit its buttons. For example, 15 file buttons take 15 × 31 + 4 = 469
  // pixels, so Pa_ME starts at 469 and is 14 × 31 + 4 = 438 wide.
  const int fileWidth = static_cast<int>(std::size(fileButtons)) * kToolButtonStep + 4;
  Pa_MF = Place<vcl::TPanel>(this, Pa_TB, "Pa_MF", 0, 0, fileWidth, 26);
  Pa_MF->SetBevelOuter(vcl::bvNone);
  Pa_ME = Place<vcl::TPanel>(this, Pa_TB, "Pa_ME", fileWidth, 0,
                             static_cast<int>(std::size(editButtons)) * kToolButtonStep + 4, 26);
  Pa_ME->SetBevelOuter(vcl::bvNone);
  // Buttons start 2 pixels into each panel. x is reset because the edit buttons have their own
  // panel.
  int x = 2;
  for (const ButtonRow& b : fileButtons) {
    this->*b.button = ToolButton(this, Pa_MF, b.name, b.caption, x, 2, b.hint);
    x += kToolButtonStep;
  }
  x = 2;
  for (const ButtonRow& b : editButtons) {
    this->*b.button = ToolButton(this, Pa_ME, b.name, b.caption, x, 2, b.hint);
    x += kToolButtonStep;
  }
}

// Lays the control bar's sections out left to right. left grows by each section's width, so every
// new section starts where the last one ended.
void TMain::BuildControlBar() {
  const int h = kControlBarHeight;
  Pa_Control = Place<vcl::TPanel>(this, this, "Pa_Control", 0, 26, 800, h);
  Pa_Control->SetAlign(vcl::alTop);
  Pa_Control->SetBevelOuter(vcl::bvNone);
  int left = 0;

  // Transport: position and time, the buttons, the shuttle bar, the lamp.
  Pa_Ctrl = Bar(this, Pa_Control, "Pa_Ctrl", left, 260, h);
  left += 260;
  La_Measure = MakeLabel(this, Pa_Ctrl, "La_Measure", "0001", 6, 3, 100);
  La_MeasureSep = MakeLabel(this, Pa_Ctrl, "La_MeasureSep", ":", 38, 3, 100);
  La_Beat = MakeLabel(this, Pa_Ctrl, "La_Beat", "01", 44, 3, 101);
  La_BeatSep = MakeLabel(this, Pa_Ctrl, "La_BeatSep", ":", 62, 3, 101);
  La_Tick = MakeLabel(this, Pa_Ctrl, "La_Tick", "000", 68, 3, 102);
  La_Hour = MakeLabel(this, Pa_Ctrl, "La_Hour", "00", 130, 3, 200);
  La_HourSep = MakeLabel(this, Pa_Ctrl, "La_HourSep", ":", 148, 3, 200);
  La_Minu = MakeLabel(this, Pa_Ctrl, "La_Minu", "00", 154, 3, 201);
  La_MinuSep = MakeLabel(this, Pa_Ctrl, "La_MinuSep", ":", 172, 3, 201);
  La_Sec = MakeLabel(this, Pa_Ctrl, "La_Sec", "00", 178, 3, 202);
  La_SecSep = MakeLabel(this, Pa_Ctrl, "La_SecSep", ".", 196, 3, 202);
  La_Clo = MakeLabel(this, Pa_Ctrl, "La_Clo", "00", 202, 3, 203);
  struct TransportButton {
    vcl::TSpeedButton* TMain::*button;
    const char* name;
    const char* caption;
    int32_t hint;
  };
  const TransportButton transport[] = {
      {&TMain::Bu_BackStep, "Bu_BackStep", "|<", 0x40000800}, {&TMain::Bu_Rew, "Bu_Rew", "<<", 0x40000801},
      {&TMain::Bu_Stop, "Bu_Stop", "[]", 0x40000802},         {&TMain::Bu_Play0, "Bu_Play0", "|>", 0x40000803},
      {&TMain::Bu_Play, "Bu_Play", ">", 0x40000804},          {&TMain::Bu_FF, "Bu_FF", ">>", 0x40000805},
      {&TMain::Bu_NextStep, "Bu_NextStep", ">|", 0x40000806}, {&TMain::Bu_Rec, "Bu_Rec", "O", 0x40000807},
  };
  // Transport buttons are 23 wide and placed every 24 pixels from x = 4. After the eight buttons x
  // is 4 + 8 × 24 = 196, which puts Bu_SetRec at 198.
  int x = 4;
  for (const TransportButton& b : transport) {
    this->*b.button = ToolButton(this, Pa_Ctrl, b.name, b.caption, x, 21, b.hint, 23);
    x += 24;
  }
  // Play stays down while the transport plays.
  Bu_Play->SetGroupIndex(1);
  // Group indexes 1 and 2 keep Play and Rec independent. AllowAllUp lets each pop back up although
  // it is alone in its group.
  Bu_Play->SetAllowAllUp(true);
  Bu_Rec->SetGroupIndex(2);
  Bu_Rec->SetAllowAllUp(true);
  Bu_SetRec = Place<vcl::TButton>(this, Pa_Ctrl, "Bu_SetRec", x + 2, 21, 34, 22);
  Bu_SetRec->SetCaption("Set");
  Sh_Metronome = Place<vcl::TShape>(this, Pa_Ctrl, "Sh_Metronome", 240, 4, 12, 12);
  Sh_Metronome->SetShape(vcl::stCircle);
  Sh_Metronome->Brush()->SetStyle(vcl::bsClear);
  Sc_Shattle = Place<vcl::TScrollBar>(this, Pa_Ctrl, "Sc_Shattle", 4, 46, 252, 14);
  // The shuttle rests at 0 within −80 to 80, and page steps move it by 10.
  Sc_Shattle->SetParams(0, -80, 80);
  Sc_Shattle->SetLargeChange(10);
  Sc_Shattle->SetHint(HintOfId(0x40000808));
  Im_AudioRec = Place<vcl::TImage>(this, Pa_Ctrl, "Im_AudioRec", 0, 0, 16, 16);
  Im_AudioRec->SetVisible(false);
  Im_MIDIRec = Place<vcl::TImage>(this, Pa_Ctrl, "Im_MIDIRec", 0, 0, 16, 16);
  Im_MIDIRec->SetVisible(false);
  // The form's default button, out of sight: Enter closes the inline editors.
  Bu_Enter = Place<vcl::TButton>(this, Pa_Ctrl, "Bu_Enter", 0, -10000, 8, 8);
  Bu_Enter->SetDefault(true);

  // Locators: the ten buttons are made at start-up in the size of Bu_SetPos.
  Pa_Loc = Bar(this, Pa_Control, "Pa_Loc", left, 146, h);
  left += 146;
  // Kept hidden. It only supplies the size and place for the locator buttons.
  Bu_SetPos = Place<vcl::TButton>(this, Pa_Loc, "Bu_SetPos", 4, 3, 28, 20);
  Bu_SetPos->SetVisible(false);
  Ch_SetPosition = Place<vcl::TCheckBox>(this, Pa_Loc, "Ch_SetPosition", 4, 43, 80, 18);
  Ch_SetPosition->SetCaption("Set Pos.");
  Ch_SetPosition->SetHint(HintOfId(0x40000810));

  // Tempo, meter, key with their inline editors (hidden at rest).
  Pa_TMK = Bar(this, Pa_Control, "Pa_TMK", left, 100, h);
  left += 100;
  La_LaTempo = MakeLabel(this, Pa_TMK, "La_LaTempo", "T=", 4, 3);
  La_Tempo = MakeLabel(this, Pa_TMK, "La_Tempo", "120", 40, 3);
  Ed_Tempo = Place<vcl::TEdit>(this, Pa_TMK, "Ed_Tempo", 40, 1, 40, 19);
  Sc_Tempo = Place<vcl::TUpDown>(this, Pa_TMK, "Sc_Tempo", 80, 1, 14, 19);
  Sc_Tempo->SetMin(5);
  Sc_Tempo->SetMax(500);
  Sc_Tempo->SetAssociate(Ed_Tempo);
  La_LaMet = MakeLabel(this, Pa_TMK, "La_LaMet", "Met=", 4, 23);
  La_MeterT = MakeLabel(this, Pa_TMK, "La_MeterT", "4", 40, 23);
  Label12 = MakeLabel(this, Pa_TMK, "Label12", "/", 56, 23);
  La_MeterB = MakeLabel(this, Pa_TMK, "La_MeterB", "4", 64, 23);
  Ed_MeterT = Place<vcl::TEdit>(this, Pa_TMK, "Ed_MeterT", 40, 21, 30, 19);
  Sc_MeterT = Place<vcl::TUpDown>(this, Pa_TMK, "Sc_MeterT", 70, 21, 14, 19);
  Sc_MeterT->SetMin(1);
  Sc_MeterT->SetMax(99);
  Sc_MeterT->SetAssociate(Ed_MeterT);
  Co_MeterB = Place<vcl::TComboBox>(this, Pa_TMK, "Co_MeterB", 56, 21, 40, 19);
  Co_MeterB->SetStyle(vcl::csDropDownList);
  La_LaKey = MakeLabel(this, Pa_TMK, "La_LaKey", "K=", 4, 43);
  La_Key = MakeLabel(this, Pa_TMK, "La_Key", "C", 40, 43);
  // The tempo and meter editors lie over their labels and stay hidden until editing.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Ed_Tempo, Sc_Tempo, Ed_MeterT, Sc_MeterT, Co_MeterB}) {
    c->SetVisible(false);
  }

  // Play speed, song length, play mode.
  Pa_Mode = Bar(this, Pa_Control, "Pa_Mode", left, 110, h);
  left += 110;
  Co_PlayX = Place<vcl::TComboBox>(this, Pa_Mode, "Co_PlayX", 4, 2, 100, 19);
  Co_PlayX->SetStyle(vcl::csDropDownList);
  Co_PlayX->SetHint(HintOfId(0x40000830));
  Sc_MaxMeas = Place<vcl::TScrollBar>(this, Pa_Mode, "Sc_MaxMeas", 4, 24, 62, 14);
  // Song length starts at 4 measures, within 4 to 9999, matching the "4" in La_MaxMeas.
  Sc_MaxMeas->SetParams(4, 4, 9999);
  Sc_MaxMeas->SetLargeChange(8);
  Sc_MaxMeas->SetHint(HintOfId(0x40000832));
  La_MaxMeas = MakeLabel(this, Pa_Mode, "La_MaxMeas", "4", 70, 23);
  Bu_PlayMode = Place<vcl::TButton>(this, Pa_Mode, "Bu_PlayMode", 4, 41, 100, 20);
  Bu_PlayMode->SetCaption("MIDI+Audio");
  Bu_PlayMode->SetTag(-1);

  // Metronome switches.
  Pa_Metro = Bar(this, Pa_Control, "Pa_Metro", left, 56, h);
  left += 56;
  Ch_MetroPlay = Place<vcl::TCheckBox>(this, Pa_Metro, "Ch_MetroPlay", 4, 6, 50, 18);
  Ch_MetroPlay->SetCaption("Play");
  Ch_MetroRec = Place<vcl::TCheckBox>(this, Pa_Metro, "Ch_MetroRec", 4, 32, 50, 18);
  Ch_MetroRec->SetCaption("Rec");

  // Offset and loop markers (the labels' Tag is their locator).
  Pa_Loop = Bar(this, Pa_Control, "Pa_Loop", left, 170, h);
  left += 170;
  struct MarkerRow {
    vcl::TCheckBox* TMain::*check;
    vcl::TButton* TMain::*button;
    vcl::TLabel* TMain::*label;
    const char* checkName;
    const char* buttonName;
    const char* labelName;
    const char* caption;
    int locator;
  };
  const MarkerRow markers[] = {
      {&TMain::Ch_Offset, &TMain::Bu_Offset, &TMain::La_Offset, "Ch_Offset", "Bu_Offset", "La_Offset", "Offset",
       kOffsetLocator},
      {&TMain::Ch_LoopStart, &TMain::Bu_LoopStart, &TMain::La_LoopStart, "Ch_LoopStart", "Bu_LoopStart",
       "La_LoopStart", "Start", kLoopStartLocator},
      {&TMain::Ch_LoopEnd, &TMain::Bu_LoopEnd, &TMain::La_LoopEnd, "Ch_LoopEnd", "Bu_LoopEnd", "La_LoopEnd", "End",
       kLoopEndLocator},
  };
  // Rows are 20 pixels apart (y = 2, 22, 42). index is the locator's distance from kOffsetLocator
  // and picks hint ids from two runs starting at 0x40000840 and 0x40000843. Each label's tag holds
  // its locator.
  for (int i = 0; i < 3; ++i) {
    const MarkerRow& m = markers[i];
    const int y = 2 + i * 20;
    const int index = m.locator - kOffsetLocator;
    auto* check = Place<vcl::TCheckBox>(this, Pa_Loop, m.checkName, 4, y, 16, 18);
    check->SetHint(HintOfId(0x40000840 + index));
    auto* button = Place<vcl::TButton>(this, Pa_Loop, m.buttonName, 22, y, 50, 18);
    button->SetCaption(m.caption);
    button->SetHint(HintOfId(0x40000843 + index));
    auto* label = MakeLabel(this, Pa_Loop, m.labelName, "0001:01:000", 78, y + 1, m.locator);
    this->*m.check = check;
    this->*m.button = button;
    this->*m.label = label;
  }

  // Window buttons.
  Pa_WButton = Bar(this, Pa_Control, "Pa_WButton", left, 9 * kToolButtonStep + 8, h);
  left += 9 * kToolButtonStep + 8;
  const TransportButton windows[] = {
      {&TMain::Bu_Track, "Bu_Track", "Trk", 0x40000420},     {&TMain::Bu_ATrack, "Bu_ATrack", "ATr", 0x40000421},
      {&TMain::Bu_Mixer, "Bu_Mixer", "Mix", 0x40000422},     {&TMain::Bu_AMixer, "Bu_AMixer", "AMx", 0x40000423},
      {&TMain::Bu_XYMIDI, "Bu_XYMIDI", "XYM", 0x40000414},   {&TMain::Bu_XYAudio, "Bu_XYAudio", "XYA", 0x40000415},
      {&TMain::Bu_CPlay, "Bu_CPlay", "CPl", 0x40000424},     {&TMain::Bu_AEntry, "Bu_AEntry", "AEn", 0x40000425},
      {&TMain::Bu_SCMix, "Bu_SCMix", "SCM", 0x40000426},
  };
  x = 4;
  for (const TransportButton& b : windows) {
    this->*b.button = ToolButton(this, Pa_WButton, b.name, b.caption, x, 20, b.hint);
    x += kToolButtonStep;
  }

  // Live displays: note count, MIDI spectrum, signal lamps, load bars.
  Pa_NoteNum = Bar(this, Pa_Control, "Pa_NoteNum", left, 88, h);
  left += 88;
  PB_NoteNum = Place<vcl::TPaintBox>(this, Pa_NoteNum, "PB_NoteNum", 4, 4, 79, 32);
  La_NoteNum = MakeLabel(this, Pa_NoteNum, "La_NoteNum", "0", 4, 42);
  Bu_AllNoteOff = Place<vcl::TButton>(this, Pa_NoteNum, "Bu_AllNoteOff", 40, 40, 44, 20);
  Bu_AllNoteOff->SetCaption("Off");
  Pa_Spectrum = Bar(this, Pa_Control, "Pa_Spectrum", left, 202, h);
  left += 202;
  PB_Spectrum = Place<vcl::TPaintBox>(this, Pa_Spectrum, "PB_Spectrum", 4, 16, 193, 32);
  Im_Spectrum = Place<vcl::TImage>(this, Pa_Spectrum, "Im_Spectrum", 0, 0, 16, 32);
  Im_Spectrum->SetVisible(false);
  Pa_Sig = Bar(this, Pa_Control, "Pa_Sig", left, 86, h);
  left += 86;
  PB_Sig = Place<vcl::TPaintBox>(this, Pa_Sig, "PB_Sig", 4, 4, 77, 29);
  Im_Sig = Place<vcl::TImage>(this, Pa_Sig, "Im_Sig", 0, 0, 16, 16);
  Im_Sig->SetVisible(false);
  Ra_Ch = Place<vcl::TRadioButton>(this, Pa_Sig, "Ra_Ch", 4, 40, 38, 18);
  Ra_Ch->SetCaption("Ch");
  Ra_Ch->SetHint(HintOfId(0x40000850));
  Ra_Ch->SetChecked(true);
  Ra_Dev = Place<vcl::TRadioButton>(this, Pa_Sig, "Ra_Dev", 44, 40, 40, 18);
  Ra_Dev->SetCaption("Dev");
  Ra_Dev->SetHint(HintOfId(0x40000851));
  Pa_CPU = Bar(this, Pa_Control, "Pa_CPU", left, 108, h);
  left += 108;
  PB_NSP = Place<vcl::TPaintBox>(this, Pa_CPU, "PB_NSP", 4, 3, 100, 18);
  PB_FileBuf = Place<vcl::TPaintBox>(this, Pa_CPU, "PB_FileBuf", 4, 23, 100, 18);
  PB_Buf = Place<vcl::TPaintBox>(this, Pa_CPU, "PB_Buf", 4, 43, 100, 18);

  // Screen memory.
  Pa_Screen = Bar(this, Pa_Control, "Pa_Screen", left, 140, h);
  left += 140;
  Co_Preset = Place<vcl::TComboBox>(this, Pa_Screen, "Co_Preset", 4, 4, 130, 19);
  Bu_Store = Place<vcl::TButton>(this, Pa_Screen, "Bu_Store", 4, 30, 62, 22);
  Bu_Store->SetCaption("Store");
  Bu_Delete = Place<vcl::TButton>(this, Pa_Screen, "Bu_Delete", 70, 30, 62, 22);
  Bu_Delete->SetCaption("Delete");
  // Pa_End closes the row. left is not advanced after it because nothing follows.
  Pa_End = Bar(this, Pa_Control, "Pa_End", left, 40, h);
}

// Adds a bottom status bar with panels of 600 and 34 pixels, and a level meter on the right. The
// hidden on and off images are kept alongside the meter.
void TMain::BuildStatusAndTimers() {
  Pa_Status = Place<vcl::TStatusBar>(this, this, "Pa_Status", 0, 0, 800, 20);
  Pa_Status->SetAlign(vcl::alBottom);
  Pa_Status->AddPanel()->SetWidth(600);
  Pa_Status->AddPanel()->SetWidth(34);

  PB_Level = Place<vcl::TPaintBox>(this, this, "PB_Level", 0, 0, 44, 200);
  PB_Level->SetAlign(vcl::alRight);
  Im_LevelON = Place<vcl::TImage>(this, this, "Im_LevelON", 0, 0, 44, 200);
  Im_LevelON->SetVisible(false);
  Im_LevelOFF = Place<vcl::TImage>(this, this, "Im_LevelOFF", 0, 0, 44, 200);
  Im_LevelOFF->SetVisible(false);
  // Shown once over the client area to repaint the wallpaper.
  Pa_Wall = Place<vcl::TPanel>(this, this, "Pa_Wall", 0, 0, 8, 8);
  Pa_Wall->SetVisible(false);

  // Ti_Check ticks every 20 ms into Ti_CheckTimer. Both timers are created disabled, and Ti_FFREW
  // (150 ms) gets no handler here.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetName("Ti_Check");
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(20);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Ti_FFREW = new vcl::TTimer(this);
  Ti_FFREW->SetName("Ti_FFREW");
  Ti_FFREW->SetEnabled(false);
  Ti_FFREW->SetInterval(150);
}

// Sixteen controls in a fixed order. The list must hold exactly kPanelSwitchCount entries for the
// array to match.
std::array<vcl::TControl*, kPanelSwitchCount> TMain::SwitchPanels() const {
  return {Pa_MF,   Pa_ME,       Pa_Ctrl,     Pa_Loc,      Pa_TMK, Pa_Mode, Pa_Metro,  Pa_Loop,
          Pa_WButton, Pa_NoteNum, Pa_Spectrum, Pa_Sig, Pa_CPU, Pa_Screen, PB_Level, Pa_Status};
}

SequencerEngine& TMain::SeqEngine() const { return LiveSequencer().Engine(); }

// Raises the main window first so the box is shown over it. It returns the box's result.
int TMain::ShowMainMessage(const std::string& text, const std::string& caption, int flags) {
  BringToFront();
  return vcl::Application->MessageBox(text, caption, flags);
}

// Only menu items tagged 0 to 9 act. The tag maps to locator (tag + 9) % 10, so tag 1 goes to
// locator 0 and tag 0 to locator 9.
void TMain::ShortcutLocate(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (item == nullptr || item->Tag() < 0 || item->Tag() >= 10) return;
  Transport& transport = LiveSequencer().transport;
  transport.Locate(transport.GetLocator((item->Tag() + 9) % 10), false);
}

// Brings the window back to the size recorded by OnResize before raising it and the application.
void TMain::ActivateFromSecondInstance() {
  if (WindowState() == vcl::wsMinimized) SetWindowState(restoreState_);
  BringToFront();
  vcl::Application->BringToFront();
}

// exchange makes sure only one kMsgEngineRequests message is outstanding at a time. If posting
// fails, the flag is cleared so a later call can try again. The handle is read atomically.
void TMain::PostEngineRequests() {
  if (engineRequestsPosted_.exchange(true)) return;
  if (!vcl::PostMessage(postHandle_.load(), kMsgEngineRequests, 0, 0)) engineRequestsPosted_.store(false);
}

vcl::TForm* TMain::OpenWindow(WindowKind kind, int track) {
  WindowRequest request;
  request.owner = this;
  request.track = track;
  return windows_->Open(kind, request);
}

// Returns nullptr for kinds that are not effect editors. An opened editor is added to
// effectEditors_ only when that list exists.
vcl::TForm* TMain::OpenEffectEditor(WindowKind kind, int trackOrBus, int slot) {
  if (!WindowRegistry::IsEffectEditor(kind)) return nullptr;
  WindowRequest request;
  request.owner = this;
  request.track = trackOrBus;
  request.slot = slot;
  vcl::TForm* editor = windows_->Open(kind, request);
  if (editor != nullptr && effectEditors_) effectEditors_->Add(editor);
  return editor;
}

}  // namespace tw
