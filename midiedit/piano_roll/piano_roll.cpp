/*
 * Builds and runs the piano roll editor window over the Song of the sequencer it is given, or of
 * the live sequencer. The constructor lays out the toolbar, scroll bars and menus and binds every
 * form and control event to a member handler. FormCreate then picks the shown tracks and starts a
 * 30 ms poll. Each tick of the poll compares the song's change counter and per-track data counts
 * with saved copies, rebuilds ShownEvents (RefreshEvent) and VisibleEvents (RefreshViewEvent) as
 * needed, and repaints. Tag values on the scroll bars, timer and buttons act as flags that hold
 * back repaints during changes made by code, or that carry small pieces of state between handlers.
 */
#include "midiedit/piano_roll/piano_roll.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/piano_roll/piano_roll_parts.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/pickers/note_value_palette.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Poll period in milliseconds; Ti_CheckTimer replaces it with the redraw delay setting when that
// setting is positive.
constexpr int kTimerInterval = 30;

// Makes a 24x22 toolbar speed button. A nonzero hint id attaches a shown hint. A nonzero group
// makes it a toggle that may also be released, and callers can turn AllowAllUp off afterwards so
// that one button of the group always stays down.
vcl::TSpeedButton* ToolButton(vcl::TComponent* owner, vcl::TWinControl* bar, int left, const std::string& caption,
                              int32_t hint, int group) {
  auto* b = NewControl<vcl::TSpeedButton>(owner, bar, left, 4, 24, 22, caption);
  if (hint != 0) {
    b->SetHint(HintOfId(hint));
    b->SetShowHint(true);
  }
  if (group != 0) {
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
  }
  return b;
}

// Spin control tied to an edit, so the edit text follows the position within [min, max].
vcl::TUpDown* UpDownFor(vcl::TComponent* owner, vcl::TWinControl* bar, vcl::TEdit* edit, int min, int max, int pos) {
  auto* ud = new vcl::TUpDown(owner);
  ud->SetParent(bar);
  ud->SetMin(min);
  ud->SetMax(max);
  ud->SetPosition(pos);
  ud->SetAssociate(edit);
  return ud;
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool RollPaintControl() { return AppSetting != nullptr && AppSetting->GetPaintControl(); }

// Averages two colors channel by channel after ColorToRGB has resolved any system color. For
// example, (255,0,0) and (0,0,255) give (127,0,127).
vcl::TColor MeanColor(vcl::TColor a, vcl::TColor b) {
  const vcl::TColor x = vcl::ColorToRGB(a);
  const vcl::TColor y = vcl::ColorToRGB(b);
  return vcl::RGB((vcl::GetRValue(x) + vcl::GetRValue(y)) / 2, (vcl::GetGValue(x) + vcl::GetGValue(y)) / 2,
                  (vcl::GetBValue(x) + vcl::GetBValue(y)) / 2);
}

// Looks only at the status byte in the low 8 bits: any channel counts, and a note-on with zero
// velocity still counts.
bool IsNoteOn(uint32_t message) { return (message & 0xF0) == 0x90; }

// A column at or past kNoGridColumn means no grid and yields 1 tick. Otherwise the row is clamped
// to 0..3 and the column to 0..6 before the table lookup, so out-of-range picker values never
// index past the table.
int NoteValueTicks(int row, int column) {
  if (column >= kNoGridColumn) return 1;
  return kNoteValueTicks[static_cast<size_t>(std::clamp(row, 0, 3))][static_cast<size_t>(std::clamp(column, 0, 6))];
}

// Each name takes two characters, padded with a space. Key 60 gives "C " plus octave 60/12-1=4, so
// "C 4"; key 61 gives "C#4"; key 0 gives "C -1".
std::string RollKeyName(int key) {
  static const char kNames[] = "C C#D D#E F F#G G#A A#B ";
  std::string name(kNames + (key % 12) * 2, 2);
  return name + std::to_string(key / 12 - 1);
}

// ---------------------------------------------------------------- creation

TFo_PRoll::TFo_PRoll(vcl::TComponent* owner, Sequencer* seq)
    : vcl::TForm(owner), seq_(seq != nullptr ? *seq : LiveSequencer()) {
  // Controls and menus must exist before the handlers below can reach them.
  BuildControls();
  BuildMenus();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint2(s); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  // This mapping makes FormMouseWheel read ssShift as "Ctrl key held" and ssCtrl as "left button
  // held", for both this event and the registered wheel message below.
  OnMouseWheel = [this](vcl::TObject* s, vcl::TShiftState sh, int delta, vcl::TPoint pos, bool& handled) {
    // The key flags as the wheel message carries them: the Ctrl key gives
    // Shift, the left button Ctrl.
    vcl::TShiftState mapped = 0;
    if (sh & vcl::ssCtrl) mapped |= vcl::ssShift;
    if (sh & vcl::ssLeft) mapped |= vcl::ssCtrl;
    FormMouseWheel(s, mapped, pos, delta);
    handled = true;
  };
  SetMessageHandler(kMsgMidiIn, [this](vcl::TMessage& m) {
    MidiInMessage(static_cast<uint32_t>(m.LParam));
    m.Result = 0;
  });
  // The handler is added only when the registered message id is nonzero.
  if (WheelRollMsg != 0) {
    SetMessageHandler(WheelRollMsg, [this](vcl::TMessage& m) {
      // The registered wheel message: the delta in the low word, the key
      // flags in the high word.
      const auto delta = static_cast<int16_t>(m.WParam & 0xFFFF);
      const unsigned keys = static_cast<unsigned>(m.WParam >> 16) & 0xFFFF;
      vcl::TShiftState mapped = 0;
      if (keys & 0x0008) mapped |= vcl::ssShift;  // MK_CONTROL
      if (keys & 0x0001) mapped |= vcl::ssCtrl;   // MK_LBUTTON
      FormMouseWheel(this, mapped, vcl::TPoint{}, delta);
      m.Result = 0;
    });
  }
}

// Setting Closing makes any late resize or timer call return at once.
TFo_PRoll::~TFo_PRoll() { Closing = true; }

TFo_PRoll* TFo_PRoll::NewPianoRoll(vcl::TComponent* owner, Sequencer* seq) {
  return vcl::CreateForm<TFo_PRoll>(owner != nullptr ? owner : vcl::Application, seq);
}

Song& TFo_PRoll::song() const { return seq_.song; }

void TFo_PRoll::BuildControls() {
  SetName("Fo_PRoll");
  SetFormStyle(vcl::fsMDIChild);
  SetKeyPreview(true);
  SetClientSize(640, 400);
  SetCaption("Piano Roll");

  // The toolbar panel's height is what ToolbarHeight reports, so all grid geometry is measured
  // from its bottom.
  Pa_PRoll = NewControl<vcl::TPanel>(this, this, 0, 0, 640, kRollToolbarHeight);
  Pa_PRoll->SetAlign(vcl::alTop);
  Pa_PRoll->SetBevelOuter(vcl::bvNone);
  vcl::TWinControl* bar = Pa_PRoll;

  // Group 10 holds only this button, so it works as an on/off toggle for the track list column
  // (see FormResize).
  Bu_Tr = ToolButton(this, bar, 2, "Tr.", 0, 10);
  Ed_Track = NewControl<vcl::TEdit>(this, bar, 28, 5, 30, 21);
  Ed_Track->SetReadOnly(true);
  Ed_Track->SetMaxLength(3);
  Sc_Track = new vcl::TUpDown(this);
  Sc_Track->SetParent(bar);
  Sc_Track->SetBounds(58, 5, 15, 21);
  Sc_Track->SetMin(-1000);
  Sc_Track->SetMax(1000);
  // Sel and Write share group 12 with AllowAllUp off, so exactly one of them is down at a time.
  Bu_Vel = ToolButton(this, bar, 76, "V", 0x40220801, 11);
  Bu_Sel = ToolButton(this, bar, 102, "S", 0x40220802, 12);
  Bu_Sel->SetAllowAllUp(false);
  Bu_Write = ToolButton(this, bar, 126, "W", 0x40220803, 12);
  Bu_Write->SetAllowAllUp(false);
  Co_View = NewControl<vcl::TComboBox>(this, bar, 150, 5, 120, 21);
  Co_View->SetStyle(vcl::csDropDownList);
  Co_View->SetDropDownCount(24);
  Co_View->SetHint(HintOfId(0x40220804));
  Co_View->SetShowHint(true);
  // Several controls start at overlapping lefts; ShiftToolbar moves this right-hand group when the
  // lane tools appear or go away.
  Bu_SeFilter = ToolButton(this, bar, 102, "F", 0x40150802, 0);
  Bu_Free = ToolButton(this, bar, 102, "", 0, 0);
  Pa_OnpuT = NewControl<vcl::TPaintBox>(this, bar, 130, 5, kNoteCellWidth, 22);
  Pa_OnpuT->SetHint(HintOfId(0x40220805));
  Pa_OnpuT->SetShowHint(true);
  SC_OnpuT = new vcl::TUpDown(this);
  SC_OnpuT->SetParent(bar);
  SC_OnpuT->SetBounds(148, 5, 15, 22);
  SC_OnpuT->SetMin(-1000);
  SC_OnpuT->SetMax(1000);
  La_Info1 = NewControl<vcl::TLabel>(this, bar, 168, 2, 90, 13);
  La_Info2 = NewControl<vcl::TLabel>(this, bar, 168, 16, 90, 13);
  Bu_Stripe = ToolButton(this, bar, 262, "=", 0x40220806, 13);
  Bu_Stripe->SetDown(true);
  Bu_Insert = ToolButton(this, bar, 288, "Ins", 0x40220807, 14);
  La_Vel = NewControl<vcl::TLabel>(this, bar, 316, 9, 22, 13, "Vel:");
  Ed_Vel = NewControl<vcl::TEdit>(this, bar, 338, 5, 30, 21);
  Sc_Vel = UpDownFor(this, bar, Ed_Vel, 1, 127, 100);
  La_Dul = NewControl<vcl::TLabel>(this, bar, 388, 9, 24, 13, "Dur:");
  Pa_Onpu = NewControl<vcl::TPaintBox>(this, bar, 412, 5, kNoteCellWidth, 22);
  Pa_Onpu->SetHint(HintOfId(0x4022080A));
  Pa_Onpu->SetShowHint(true);
  SC_Onpu = new vcl::TUpDown(this);
  SC_Onpu->SetParent(bar);
  SC_Onpu->SetBounds(430, 5, 15, 22);
  SC_Onpu->SetMin(-1000);
  SC_Onpu->SetMax(1000);
  Ed_STick = NewControl<vcl::TEdit>(this, bar, 448, 5, 40, 21);
  Ed_STick->SetMaxLength(5);
  Ed_STick->SetHint(HintOfId(0x4022080B));
  Sc_STick = UpDownFor(this, bar, Ed_STick, 1, 32767, 480);
  Ed_Duration = NewControl<vcl::TEdit>(this, bar, 506, 5, 30, 21);
  Ed_Duration->SetHint(HintOfId(0x4022080C));
  Sc_Duration = UpDownFor(this, bar, Ed_Duration, 1, 999, 100);
  La_Duration = NewControl<vcl::TLabel>(this, bar, 554, 9, 12, 13, "%");
  Bu_SetInsL = NewControl<vcl::TButton>(this, bar, 302, 8, 14, 14, "");
  Bu_SetInsL->SetHint(HintOfId(0x40220808));
  Bu_SetInsL->SetShowHint(true);
  La_SelL = NewControl<vcl::TLabel>(this, bar, 318, 2, 72, 13, "0001:01:000");
  La_SelR = NewControl<vcl::TLabel>(this, bar, 318, 16, 72, 13, "0001:01:000");
  Ch_AutoScroll = NewControl<vcl::TCheckBox>(this, bar, 540, 7, 90, 17, "Auto scroll");

  Sc_Key = NewControl<vcl::TScrollBar>(this, this, 600, kRollToolbarHeight, kRollScrollSize, 300);
  Sc_Key->SetKind(vcl::sbVertical);
  // Tag 2 asks the next RefreshViewEvent to compute a key center once. That call overwrites the
  // tag with a value of 128 or more, so it runs only one time.
  Sc_Key->SetTag(2);
  Sc_Time = NewControl<vcl::TScrollBar>(this, this, 0, 380, 560, kRollScrollSize);
  Sc_Time->SetKind(vcl::sbHorizontal);
  Bu_Detail = NewControl<vcl::TButton>(this, this, 560, 380, 17, 17, "-");
  Bu_Rough = NewControl<vcl::TButton>(this, this, 577, 380, 17, 17, "+");
  Bu_TDetail = NewControl<vcl::TButton>(this, this, 600, 340, 17, 17, "-");
  Bu_TRough = NewControl<vcl::TButton>(this, this, 600, 357, 17, 17, "+");
  // The initial bounds here are placeholders; FormResize sets the real positions of the
  // bottom-right controls.
  Sb_Resize = NewControl<vcl::TStatusBar>(this, this, 600, 380, 17, 17);
  // Focus sink: FormResize parks it below the client area, and the note-value pickers move focus
  // to it.
  Bu_Focus = NewControl<vcl::TButton>(this, this, 0, 500, 10, 10);

  // The lane tools (velocity/controller view) and the insert-mode fields start hidden; Bu_VelClick
  // and Bu_InsertClick show them.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Bu_Sel, Bu_Write, Co_View, Bu_Free, La_Vel, Ed_Vel,
                                                                Sc_Vel, La_Dul, Pa_Onpu, SC_Onpu, Ed_STick, Sc_STick,
                                                                Ed_Duration, Sc_Duration, La_Duration}) {
    c->SetVisible(false);
  }
  Bu_Write->SetDown(true);

  Im_Onpu = std::make_unique<vcl::TBitmap>();
  DrawNoteValueGlyphs(*Im_Onpu);

  // The timer stays off until FormCreate has set up the state it polls.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(kTimerInterval);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };

  Bu_Tr->OnClick = [this](vcl::TObject* s) { Bu_TrClick(s); };
  Sc_Track->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType b) { Sc_TrackScroll(s, b); };
  Bu_Vel->OnClick = [this](vcl::TObject* s) { Bu_VelClick(s); };
  Bu_SeFilter->OnClick = [this](vcl::TObject* s) { PE_FilterClick(s); };
  Bu_Write->OnClick = [this](vcl::TObject* s) { Bu_WriteClick(s); };
  Co_View->OnChange = [this](vcl::TObject* s) { Co_ViewChange(s); };
  Pa_OnpuT->OnPaint = [this](vcl::TObject*) { DrawOnpuT(); };
  Pa_OnpuT->OnClick = [this](vcl::TObject* s) { Pa_OnpuTClick(s); };
  SC_OnpuT->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType b) { SC_OnpuTScroll(s, b); };
  Pa_Onpu->OnPaint = [this](vcl::TObject*) { DrawOnpu(); };
  Pa_Onpu->OnClick = [this](vcl::TObject* s) { Pa_OnpuClick(s); };
  SC_Onpu->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType b) { SC_OnpuScroll(s, b); };
  Bu_Stripe->OnClick = [this](vcl::TObject* s) { Bu_StripeClick(s); };
  Bu_Insert->OnClick = [this](vcl::TObject* s) { Bu_InsertClick(s); };
  // The button and both selection labels share one handler.
  Bu_SetInsL->OnClick = La_SelL->OnClick = La_SelR->OnClick = [this](vcl::TObject* s) { Bu_SetInsLClick(s); };
  Ch_AutoScroll->OnClick = [this](vcl::TObject* s) { Ch_AutoScrollClick(s); };
  Sc_Key->OnChange = [this](vcl::TObject* s) { Sc_KeyChange(s); };
  Sc_Time->OnChange = [this](vcl::TObject* s) { Sc_TimeChange(s); };
  Sc_Time->OnScroll = [this](vcl::TObject* s, vcl::TScrollCode c, int& p) { Sc_TimeScroll(s, c, p); };
  Bu_Detail->OnClick = [this](vcl::TObject* s) { Bu_DetailClick(s); };
  Bu_Rough->OnClick = [this](vcl::TObject* s) { Bu_RoughClick(s); };
  Bu_TDetail->OnClick = [this](vcl::TObject* s) { Bu_TDetailClick(s); };
  Bu_TRough->OnClick = [this](vcl::TObject* s) { Bu_TRoughClick(s); };
  // Keeps tabbing from stopping on the zoom and row-height buttons.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Bu_Detail, Bu_Rough, Bu_TDetail, Bu_TRough}) {
    static_cast<vcl::TWinControl*>(c)->SetTabStop(false);
  }
}

void TFo_PRoll::BuildMenus() {
  Po_Event = new vcl::TPopupMenu(this);
  Po_Event->OnPopup = [this](vcl::TObject* s) { Po_EventPopup(s); };
  // Adds a named item to a menu. A null click leaves OnClick unset, which is how the "-"
  // separators below are made.
  auto item = [this](vcl::TPopupMenu* menu, const char* name, const char* caption, std::function<void()> click) {
    auto* i = new vcl::TMenuItem(this);
    i->SetName(name);
    i->SetCaption(caption);
    if (click) i->OnClick = [click](vcl::TObject*) { click(); };
    menu->Items()->Add(i);
    return i;
  };
  PE_Undo = item(Po_Event, "PE_Undo", "&Undo", [this] { PE_UndoClick(this); });
  PE_Redo = item(Po_Event, "PE_Redo", "&Redo", [this] { PE_RedoClick(this); });
  PE_Sep1 = item(Po_Event, "PE_Sep1", "-", nullptr);
  PE_Cut = item(Po_Event, "PE_Cut", "Cu&t", [this] { PE_CutClick(this); });
  PE_Copy = item(Po_Event, "PE_Copy", "&Copy", [this] { PE_CopyClick(this); });
  PE_Paste = item(Po_Event, "PE_Paste", "&Paste", [this] { PE_PasteClick(this); });
  PE_Del = item(Po_Event, "PE_Del", "&Delete", [this] { PE_DelClick(this); });
  PE_Merge = item(Po_Event, "PE_Merge", "&Merge", [this] { PE_MergeClick(this); });
  PE_Sep2 = item(Po_Event, "PE_Sep2", "-", nullptr);
  PE_Quantize = item(Po_Event, "PE_Quantize", "&Quantize...", [this] { PE_QuantizeClick(this); });
  PE_NoteC = item(Po_Event, "PE_NoteC", "E&vent Change...", [this] { PE_NoteCClick(this); });
  PE_CreateC = item(Po_Event, "PE_CreateC", "Create Contro&l...", [this] { PE_CreateCClick(this); });
  PE_Sep3 = item(Po_Event, "PE_Sep3", "-", nullptr);
  PE_SelectAll = item(Po_Event, "PE_SelectAll", "Select &All", [this] { PE_SelectAllClick(this); });
  PE_ClearSel = item(Po_Event, "PE_ClearSel", "Clear &Select", [this] { PE_ClearSelClick(this); });
  PE_SelectChange = item(Po_Event, "PE_SelectChange", "C&hange Select", [this] { PE_SelectChangeClick(this); });
  PE_Filter = item(Po_Event, "PE_Filter", "Select With &Filter...", [this] { PE_FilterClick(this); });
  PE_StepRec = item(Po_Event, "PE_StepRec", "Step", [this] { PE_StepRecClick(this); });
  // The step item stays in the menu, hidden, carrying the Ctrl+F9 shortcut.
  PE_StepRec->SetVisible(false);
  PE_StepRec->SetShortCut(vcl::ShortCut(vcl::VK_F9, vcl::ssCtrl));
  SetPopupMenu(Po_Event);

  Po_Write = new vcl::TPopupMenu(this);
  // Opened only from code; each item stores the write shape (0 free, 1 line, 2 and 3 curves) in
  // Bu_Write's tag.
  Po_Write->SetAutoPopup(false);
  Po_Write->OnPopup = [this](vcl::TObject* s) { Po_WritePopup(s); };
  PW_Free = item(Po_Write, "PW_Free", "&Free", [this] { Bu_Write->SetTag(0); });
  PW_Line = item(Po_Write, "PW_Line", "&Line", [this] { Bu_Write->SetTag(1); });
  PW_Curb1 = item(Po_Write, "PW_Curb1", "&Curve1", [this] { Bu_Write->SetTag(2); });
  PW_Curb2 = item(Po_Write, "PW_Curb2", "C&urve2", [this] { Bu_Write->SetTag(3); });
}

void TFo_PRoll::FormCreate(vcl::TObject* /*Sender*/) {
  SetDialogFont(*Font());
  BackBuffer = std::make_unique<vcl::TBitmap>();
  BackBuffer->Canvas()->Font()->Assign(*Font());
  HeldNotes.fill(0);
  Closing = false;

  Song& s = song();
  // EditorTrackSet is a one-shot request. -1 shows the song's selected tracks, -2 shows all slots,
  // and a slot number shows just that track. Any other value leaves ShownCount and EditTrack as
  // they were.
  const int set = AppStatus != nullptr ? AppStatus->EditorTrackSet : -1;
  ShownTracks.fill(0);
  if (set == -1) {
    ShownCount = 0;
    EditTrack = -1;
    for (int t = 0; t < kTrackSlots; ++t) {
      if (s.IsTrackSelected(t)) {
        ShownTracks[static_cast<size_t>(t)] = 1;
        ++ShownCount;
        EditTrack = t;
      }
    }
    // A track becomes the edit track only when exactly one was selected; with none or several it
    // stays -1.
    if (ShownCount != 1) EditTrack = -1;
  } else if (set == -2) {
    ShownTracks.fill(1);
    ShownCount = kTrackSlots;
    EditTrack = -1;
  } else if (set >= 0 && set < kTrackSlots) {
    ShownTracks[static_cast<size_t>(set)] = 1;
    ShownCount = 1;
    EditTrack = set;
  }
  // Consumed here, so the next roll opened without a request falls back to the selection.
  if (set != -1 && AppStatus != nullptr) AppStatus->EditorTrackSet = -1;
  // Starts one below each track's count, so the first poll after a song change treats every track
  // as changed.
  for (int t = 0; t < kTrackSlots; ++t) TrackDataSeen[static_cast<size_t>(t)] = s.GetTrackDataCount(t) - 1;

  NoteColumn = GridColumn = 3;
  NoteRow = GridRow = 1;
  CheckSTick();
  CheckSTickT();
  ZoomIndex = 3;
  RowIndex = 4;
  CursorTick = -1;
  MouseMode = rmIdle;
  PressedIndex = -1;
  TrackListTop = 0;
  SoundingCount = 0;
  DrawnEvents.reset();

  if (WindowMenu != nullptr) {
    MenuItem = new vcl::TMenuItem(Pa_PRoll);
    MenuItem->OnClick = [this](vcl::TObject* s2) { WindowMenuClick(s2); };
    WindowMenu->Add(MenuItem);
  }
  RefreshCaption();
  Ed_Track->SetText(FormatTrackDesignator(EditTrack));
  Sc_Vel->SetPosition(100);
  Sc_STick->SetPosition(480);
  Sc_Duration->SetPosition(100);
  // La_SelR's tag remembers La_SelL's home left; ShiftToolbar keeps it current, and Bu_InsertClick
  // returns the label there.
  La_SelR->SetTag(La_SelL->Left());

  SongChangeSeen = s.GetSongChangeCount();
  RefreshEvent();
  int first = 0, last = 0;
  s.GetMeasureRange(first, last);
  // Tag 1 stops Sc_TimeChange from painting while the range and position are set; ViewStart is
  // then computed directly. Position is the 0-based measure, so first measure 5 gives position 4.
  Sc_Time->SetTag(1);
  Sc_Time->SetMax(std::max(1, s.GetEndMeasure()));
  Sc_Time->SetPosition(std::max(0, first - 1));
  Sc_Time->SetTag(0);
  ViewStart = s.MBTToTick(Sc_Time->Position() + 1, 1, 0);
  // FormResize lays out the controls and does the first full paint.
  FormResize(this);
  Ti_Check->SetEnabled(true);
}

void TFo_PRoll::FormShow(vcl::TObject* /*Sender*/) {
  FillLaneViews();
  Co_View->SetItemIndex(0);
  laneView_ = 0;
  Ch_AutoScroll->SetCaption(UITextOr(0x7F000001, "Auto scroll"));
  PE_Undo->SetCaption(GetUITextArg(0x101, ""));
  PE_Redo->SetCaption(GetUITextArg(0x102, ""));
  const std::string event = GetUIText(0x132);
  const std::pair<vcl::TMenuItem*, int32_t> withArg[] = {
      {PE_Cut, 0x110},       {PE_Copy, 0x111},  {PE_Paste, 0x112},     {PE_Del, 0x113},
      {PE_Merge, 0x114},     {PE_Quantize, 0x301}, {PE_NoteC, 0x302},  {PE_SelectAll, 0x120},
      {PE_ClearSel, 0x121},  {PE_SelectChange, 0x122}, {PE_Filter, 0x123}};
  for (const auto& [item, id] : withArg) item->SetCaption(UITextArgOr(id, event, item->Caption()));
  CaptionFromText(*PE_CreateC, 0x303);
  CaptionFromText(*PW_Free, 0x40030000);
  CaptionFromText(*PW_Line, 0x40030001);
  CaptionFromText(*PW_Curb1, 0x40030002);
  CaptionFromText(*PW_Curb2, 0x40030003);
  if (GetDefaultScroll()) {
    Ch_AutoScroll->SetChecked(true);
    CheckScroll();
  }
  const int current = seq_.recorder.GetCurrentTrack();
  // When the current recording track is armed, the roll opens in insert mode. With the rec head
  // option it also snaps the song to beat 1 of the current measure, so a position at measure 5
  // beat 3 locates to 5:1:000.
  if (song().GetTrackRecArm(current)) {
    if (seq_.recorder.GetRecHead()) {
      int m = 0, b = 0, t = 0;
      song().TickToMBT(song().GetSongPosition(), m, b, t);
      seq_.transport.Locate(song().MBTToTick(m, 1, 0), false);
    }
    Bu_Insert->SetDown(true);
    Bu_InsertClick(this);
  }
}

void TFo_PRoll::FormActivate(vcl::TObject* /*Sender*/) {
  song().SetMidiEditTarget(2);
  SetEditorTrackMask(song(), ShownTracks);
  if (AppStatus != nullptr) {
    // MIDI input is forwarded to this window only while it is active; the kMsgMidiIn handler
    // receives it.
    AppStatus->MidiForwardWindow = reinterpret_cast<WindowHandle>(Handle());
    AppStatus->MidiForward = true;
  }
}

void TFo_PRoll::FormDeactivate(vcl::TObject* /*Sender*/) {
  if (AppStatus != nullptr) AppStatus->MidiForward = false;
}

void TFo_PRoll::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  // Silences any notes this window is sounding or auditioning before the form is freed.
  NoteOff();
  AuditionAt(-1);
  Closing = true;
  Action = vcl::caFree;
}

void TFo_PRoll::FormDestroy(vcl::TObject* /*Sender*/) {
  Closing = true;
  Ti_Check->SetEnabled(false);
  // Forwarding is cleared only if it still points at this window, so another editor that has since
  // become active keeps its target.
  if (AppStatus != nullptr && AppStatus->MidiForwardWindow == reinterpret_cast<WindowHandle>(Handle())) {
    AppStatus->MidiForward = false;
    AppStatus->MidiForwardWindow = 0;
  }
  BackBuffer.reset();
  ShownEvents.Clear();
  VisibleEvents.Clear();
  DrawnEvents.reset();
}

void TFo_PRoll::WindowMenuClick(vcl::TObject* /*Sender*/) {
  if (WindowState() == vcl::wsMinimized) SetWindowState(vcl::wsNormal);
  BringToFront();
}

void TFo_PRoll::RefreshCaption() {
  std::string caption = GetUIText(CaptionTextId());
  // Adds the count of shown tracks when more than one is shown, then a suffix for the edit track:
  // fixed texts for slots 0 to 2, a numbered text for music tracks, and another text otherwise,
  // including -1.
  if (ShownCount > 1) caption += std::to_string(ShownCount) + GetUIText(0x40150F01);
  if (EditTrack == 0) caption += GetUIText(0x40150F02);
  else if (EditTrack == 1) caption += GetUIText(0x40150F03);
  else if (EditTrack == 2) caption += GetUIText(0x40150F04);
  else if (EditTrack >= kFirstMusicTrack) caption += GetUITextArg(0x40150F05, std::to_string(EditTrack - 2));
  else caption += GetUIText(0x40150F0B);
  SetCaption(caption);
  if (MenuItem != nullptr) MenuItem->SetCaption(caption);
}

// ---------------------------------------------------------------- event lists

void TFo_PRoll::RefreshEvent() {
  Song& s = song();
  int total = 0;
  // First pass only sums event counts of the shown tracks that exist, to learn whether the full
  // scan below is needed.
  for (int t = 0; t < kTrackSlots; ++t) {
    if (ShownTracks[static_cast<size_t>(t)] && s.TrackExists(t)) total += s.GetTrackEventCount(t);
  }
  ShownEventCount = total;
  ShownEvents.Clear();
  // Without events on the shown tracks the list stays empty: an old index
  // may name another track's event by now.
  if (total == 0) return;
  const int n = s.GetEventCount();
  // Collects song event indices in song order, so ShownEvents keeps whatever order the song list
  // has.
  for (int i = 0; i < n; ++i) {
    const int track = s.GetEventTrack(i);
    if (track >= 0 && ShownTracks[static_cast<size_t>(track)]) ShownEvents.Add(i);
  }
  ShownEventCount = ShownEvents.Count();
  // Resetting the scan marks makes the next RefreshViewEvent start from list position 0.
  ScanStart = -1;
  ScanIndex = -1;
}

void TFo_PRoll::RefreshViewEvent() {
  Song& s = song();
  const bool paint = RollPaintControl();
  int from = ScanIndex;
  // Incremental scan: it resumes at the first list position found visible last time, unless the
  // view moved left, there is no earlier hit, or paint control is on.
  if (ViewStart < ScanStart || ScanIndex <= 0 || paint) from = 0;
  ScanIndex = -1;
  VisibleEvents.Clear();
  const int count = std::min(ShownEventCount, ShownEvents.Count());
  const int events = s.GetEventCount();
  for (int p = from; p < count; ++p) {
    const int index = ShownEvents.Get(p);
    if (index >= events) break;
    const EventPack* e = s.GetEvent(index);
    // The early stop assumes ShownEvents runs in ascending tick order.
    if (e->Tick > ViewEnd) break;
    const bool note = IsNoteOn(e->Message);
    // An event is visible when it starts inside the view, or when it is a note still held into the
    // view (start 1800, gate 240 is kept for a view starting at 1920, since 2040 > 1920), or, with
    // paint control on, when it is any earlier non-note event.
    if (e->Tick >= ViewStart || (note && e->Tick + e->Gate > ViewStart) || (!note && paint)) {
      VisibleEvents.Add(index);
      if (ScanIndex < 0) ScanIndex = p;
    }
  }
  VisibleEventCount = VisibleEvents.Count();
  if (Sc_Key->Tag() == 2) {
    int largest = 0, smallest = 127;
    for (int p = 0; p < count; ++p) {
      const int index = ShownEvents.Get(p);
      if (index >= events) break;
      const EventPack* e = s.GetEvent(index);
      if (!IsNoteOn(e->Message)) continue;
      // Stores 128 minus the key, so larger v means lower key. Keys 48..72 give v 56..80, and the
      // tag becomes 68+128=196. With no notes it becomes (0+127)/2+128=191.
      const int v = 128 - static_cast<int>((e->Message >> 8) & 0x7F);
      largest = std::max(largest, v);
      smallest = std::min(smallest, v);
    }
    Sc_Key->SetTag((largest + smallest) / 2 + 128);
  }
  ScanStart = ViewStart;
}

// ---------------------------------------------------------------- the poll

void TFo_PRoll::ForcePoll() {
  // Tag 1 lets the poll pass the "mouse busy" check below and run its full update right away.
  Ti_Check->SetTag(1);
  Ti_CheckTimer(Ti_Check);
  Ti_Check->SetTag(0);
}

void TFo_PRoll::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  Song& s = song();
  // Skips work while the sequencer is busy, the window is closing or minimized, or the timer is
  // off, which is also how ForcePoll calls are dropped in those states.
  if (s.IsSequencerBusy() || Closing || !Ti_Check->Enabled() || WindowState() == vcl::wsMinimized) return;
  if (AppSetting != nullptr) {
    const int delay = AppSetting->GetRedrawDelay();
    if (delay > 0 && Ti_Check->Interval() != static_cast<unsigned>(delay)) Ti_Check->SetInterval(delay);
  }
  // The form's own tag selects a selection command to run on this poll.
  switch (Tag()) {
    case 1: PE_SelectAllClick(this); break;
    case 2: PE_SelectChangeClick(this); break;
    case 3: PE_FilterClick(this); break;
    case 4: PE_ClearSelClick(this); break;
    default: break;
  }
  // While MouseMode is a list-edge mode, each poll repeats a left press at the grid top or the
  // client bottom, so the list keeps moving while the mouse is held.
  if (MouseMode == rmListUp) FormMouseDown(this, vcl::mbLeft, 0, 0, ToolbarHeight());
  if (MouseMode == rmListDown) FormMouseDown(this, vcl::mbLeft, 0, 0, ClientHeight());
  // During other mouse actions only ForcePoll gets past this point.
  if (MouseMode > 0 && Ti_Check->Tag() == 0) return;

  const bool undo = GetUndoCount(s) > 0;
  if (PE_Undo->Enabled() != undo) PE_Undo->SetEnabled(undo);
  // Captions are rebuilt only when the undo or redo kind changes, not on every poll.
  if (GetLastUndoCode(s) != PE_Undo->Tag()) {
    PE_Undo->SetTag(GetLastUndoCode(s));
    PE_Undo->SetCaption(UndoMenuCaption(PE_Undo->Tag(), false));
  }
  const bool redo = GetRedoCount(s) > 0;
  if (PE_Redo->Enabled() != redo) PE_Redo->SetEnabled(redo);
  if (GetRedoKind(s) != PE_Redo->Tag()) {
    PE_Redo->SetTag(GetRedoKind(s));
    PE_Redo->SetCaption(UndoMenuCaption(PE_Redo->Tag(), true));
  }
  const bool selection = s.HasSelection(2);
  for (vcl::TMenuItem* item : {PE_Cut, PE_Copy, PE_Del, PE_Quantize, PE_NoteC}) {
    if (item->Enabled() != selection) item->SetEnabled(selection);
  }
  const bool paste = s.CanPaste(2);
  for (vcl::TMenuItem* item : {PE_Paste, PE_Merge}) {
    if (item->Enabled() != paste) item->SetEnabled(paste);
  }
  const bool create = !seq_.recorder.IsRecording() && !seq_.transport.IsCountingIn();
  if (PE_CreateC->Enabled() != create) PE_CreateC->SetEnabled(create);
  // When idle, a moved song insert position collapses the selection onto it.
  if (MouseMode == rmIdle && GetInsertPosition(s) != SelStart) {
    SelStart = SelEnd = GetInsertPosition(s);
    PrintSel();
  }

  // Without a song change only the play cursor moves. It is redrawn once it has drifted at least
  // one pixel's worth of ticks: with 10 ticks per pixel, a move from 960 to 965 is ignored and one
  // to 970 redraws.
  if (s.GetSongChangeCount() == SongChangeSeen) {
    if (seq_.transport.GetPlaying()) CheckScroll();
    const int position = s.GetSongPosition();
    const int pixel = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
    if (std::abs(position - CursorTick) >= pixel) {
      const int top = ToolbarHeight();
      // The cursor is drawn with XOR, so drawing the same line again erases it; this has to happen
      // before the new line is drawn.
      if (CursorTick >= 0) XorLine(TickX(CursorTick), top + kRollRulerHeight, TickX(CursorTick), top + GridBottom - 1);
      CursorTick = -1;
      ShowPlayingNotes();
      if (position >= ViewStart && position < ViewEnd) {
        XorLine(TickX(position), top + kRollRulerHeight, TickX(position), top + GridBottom - 1);
        CursorTick = position;
      }
    }
    // Keeps the time bar range in step with a growing song, ignoring an end measure of 0.
    if (Sc_Time->Max() != s.GetEndMeasure() && s.GetEndMeasure() > 0) Sc_Time->SetMax(s.GetEndMeasure());
    return;
  }
  SongChangeSeen = s.GetSongChangeCount();
  bool changed = false;
  bool shownChanged = false;
  // Per-track data counts show which tracks changed since the last poll.
  for (int t = 0; t < kTrackSlots; ++t) {
    const int count = s.GetTrackDataCount(t);
    if (count != TrackDataSeen[static_cast<size_t>(t)]) {
      TrackDataSeen[static_cast<size_t>(t)] = count;
      changed = true;
      if (ShownTracks[static_cast<size_t>(t)]) shownChanged = true;
    }
  }
  // A change on a shown track needs a full repaint. A change only elsewhere just refreshes the
  // visible list, since the shown indices may have shifted. No data change repaints with mode 4.
  if (changed) {
    RefreshEvent();
    if (shownChanged) FormPaint(this, 0);
    else RefreshViewEvent();
  } else {
    FormPaint(this, 4);
  }
}

// ---------------------------------------------------------------- following

bool TFo_PRoll::CheckScroll() {
  Transport& transport = seq_.transport;
  const bool playing = transport.GetPlaying();
  // Unbounded means playing with no stop tick set.
  const bool unbounded = playing && seq_.output.GetPlayStopTick() == 0;
  // Returns false when following is off: auto scroll is unchecked, and insert mode is either off
  // or playing unbounded.
  if (!Ch_AutoScroll->Checked() && !(Bu_Insert->Down() && !unbounded)) return false;
  Song& s = song();
  int m = -1;
  const int current = s.GetCurrentMeasure();
  if (GetScrollType() != 0) {
    const int first = Sc_Time->Position() + 1;
    // Page mode: it jumps when the current measure passes the last measure in view, or reaches it
    // while the view spans more than one measure.
    if (current > ViewEndMeasure || (current == ViewEndMeasure && ViewEndMeasure != first)) {
      m = current - 1;
    } else if (s.GetSongPosition() < ViewStart) {
      // Steps back a page at a time (at least 240 ticks) until the page start is at or before the
      // song position. With ViewStart 7680, span 1920 and position 3000 the start goes 5760, 3840,
      // 1920.
      const int span = std::max(240, LastMeasureStart - ViewStart);
      int start = ViewStart;
      while (start > s.GetSongPosition()) start -= span;
      int measure = 0, beat = 0, tick = 0;
      s.TickToMBT(std::max(0, start), measure, beat, tick);
      m = std::max(0, measure - 1);
    }
  } else {
    // Continuous mode keeps the current measure at the left edge; the scroll position is 0-based,
    // hence the -1.
    m = current - 1;
  }
  if (m >= 0) {
    m = std::min(m, Sc_Time->Max());
    if (Sc_Time->Position() != m) Sc_Time->SetPosition(m);
  }
  return true;
}

// ---------------------------------------------------------------- scrolling

void TFo_PRoll::Sc_TimeChange(vcl::TObject* /*Sender*/) {
  ViewStart = song().MBTToTick(Sc_Time->Position() + 1, 1, 0);
  // A positive tag marks a change made by code whose caller paints itself.
  if (Sc_Time->Tag() <= 0) FormPaint(this, 0);
}

void TFo_PRoll::Sc_TimeScroll(vcl::TObject* /*Sender*/, vcl::TScrollCode /*code*/, int& /*pos*/) {
  // Dragging the time bar during playback turns auto scroll off so it does not pull the view back.
  if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
}

void TFo_PRoll::Sc_KeyChange(vcl::TObject* /*Sender*/) {
  // Only a zero tag paints here; LayoutScrollBars raises the tag while it changes the bar.
  if (Sc_Key->Tag() == 0) FormPaint(this, 4);
}

void TFo_PRoll::Ch_AutoScrollClick(vcl::TObject* /*Sender*/) {
  if (Ch_AutoScroll->Checked()) CheckScroll();
}

void TFo_PRoll::Bu_DetailClick(vcl::TObject* /*Sender*/) {
  // ZoomIndex stays within 0..5; RowIndex below stays within 0..6.
  if (ZoomIndex <= 0) return;
  --ZoomIndex;
  FormPaint(this, 0);
}

void TFo_PRoll::Bu_RoughClick(vcl::TObject* /*Sender*/) {
  if (ZoomIndex > 4) return;
  ++ZoomIndex;
  FormPaint(this, 0);
}

void TFo_PRoll::Bu_TDetailClick(vcl::TObject* /*Sender*/) {
  if (RowIndex <= 0) return;
  --RowIndex;
  FormPaint(this, 4);
}

void TFo_PRoll::Bu_TRoughClick(vcl::TObject* /*Sender*/) {
  if (RowIndex > 5) return;
  ++RowIndex;
  FormPaint(this, 4);
}

void TFo_PRoll::Bu_StripeClick(vcl::TObject* /*Sender*/) { FormPaint(this, 4); }

void TFo_PRoll::Bu_TrClick(vcl::TObject* /*Sender*/) { FormResize(this); }

void TFo_PRoll::FormMouseWheel(vcl::TObject* /*Sender*/, vcl::TShiftState Shift, vcl::TPoint /*MousePos*/,
                               int WheelDelta) {
  if (WheelDelta == 0) return;
  // With the mapping above, ssShift is the Ctrl key and ssCtrl the left button. Both held zoom
  // time, the Ctrl key alone scrolls one measure, and the button alone changes row height.
  if (Shift & vcl::ssShift) {
    if (Shift & vcl::ssCtrl) {
      if (WheelDelta < 0) Bu_RoughClick(this);
      else Bu_DetailClick(this);
      return;
    }
    const int pos = std::clamp(Sc_Time->Position() + (WheelDelta < 0 ? 1 : -1), Sc_Time->Min(), Sc_Time->Max());
    if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
    if (pos != Sc_Time->Position()) Sc_Time->SetPosition(pos);
    return;
  }
  if (Shift & vcl::ssCtrl) {
    if (WheelDelta < 0) Bu_TRoughClick(this);
    else Bu_TDetailClick(this);
    return;
  }
  // Each 40 units of delta is one key row, so a standard 120 notch moves 3 rows and a delta under
  // 40 does not move. The top position stops where the last page still fits.
  const int rows = std::abs(WheelDelta) / 40;
  const int maxPos = std::max(Sc_Key->Min(), Sc_Key->Max() - Sc_Key->PageSize() + 1);
  const int pos = std::clamp(Sc_Key->Position() + (WheelDelta < 0 ? rows : -rows), Sc_Key->Min(), maxPos);
  if (pos != Sc_Key->Position()) Sc_Key->SetPosition(pos);
}

// ---------------------------------------------------------------- layout

int32_t TFo_PRoll::ToolbarHeight() const { return Pa_PRoll->Height(); }

void TFo_PRoll::FormResize(vcl::TObject* /*Sender*/) {
  if (Closing || BackBuffer == nullptr) return;
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  // Parks the focus button below the visible client area.
  Bu_Focus->SetTop(ch + 100);
  Sb_Resize->SetBounds(cw - kRollScrollSize, ch - kRollScrollSize, kRollScrollSize, kRollScrollSize);
  TrackListWidth = Bu_Tr->Down() ? kRollTrackListWidth : 0;
  NoteLeft = TrackListWidth + KeyColumnWidth();
  LayoutScrollBars();
  const int free = ch - ToolbarHeight() - kRollScrollSize;
  // The row-height buttons sit under the key bar only when there is room for both plus one pixel,
  // matching the height LayoutScrollBars leaves.
  if (free >= 2 * kRollScrollSize + 1) {
    const int top = Sc_Key->Top() + Sc_Key->Height() + 1;
    Bu_TDetail->SetBounds(Sc_Key->Left(), top, kRollScrollSize, kRollScrollSize);
    Bu_TRough->SetBounds(Sc_Key->Left(), top + kRollScrollSize, kRollScrollSize, kRollScrollSize);
    Bu_TDetail->Show();
    Bu_TRough->Show();
  } else {
    Bu_TDetail->Hide();
    Bu_TRough->Hide();
  }
  const int right = Sc_Time->Left() + Sc_Time->Width();
  Bu_Detail->SetBounds(right, Sc_Time->Top(), kRollScrollSize, kRollScrollSize);
  Bu_Rough->SetBounds(right + kRollScrollSize, Sc_Time->Top(), kRollScrollSize, kRollScrollSize);
  AutoScrollViewCheck();
  FormPaint(this, 0);
}

void TFo_PRoll::LayoutScrollBars() {
  RefreshScrollBar(*Sc_Key);
  RefreshScrollBar(*Sc_Time);
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  const int top = ToolbarHeight();
  int keyHeight = ch - top - kRollScrollSize;
  // Leaves room for the two row-height buttons and a 1-pixel gap when they fit; otherwise the bar
  // takes the full height.
  if (keyHeight >= 2 * kRollScrollSize + 1) keyHeight -= 2 * kRollScrollSize + 1;
  Sc_Key->SetBounds(cw - kRollScrollSize, top, kRollScrollSize, std::max(0, keyHeight));
  const int timeTop = std::max(top, ch - kRollScrollSize);
  Sc_Time->SetBounds(0, timeTop, std::max(0, cw - 3 * kRollScrollSize), kRollScrollSize);
  const int oldKeyTag = Sc_Key->Tag();
  // Raises both tags so that changing range and page size does not trigger paints. A nonzero key
  // tag, such as a pending center request, is kept and restored afterwards.
  Sc_Key->SetTag(oldKeyTag == 0 ? 1 : oldKeyTag);
  const int oldTimeTag = Sc_Time->Tag();
  Sc_Time->SetTag(1);
  Sc_Time->SetMax(std::max(1, song().GetEndMeasure()));
  Sc_Key->SetMax(128);
  // Rows that fit in the grid below an 18-pixel strip, clamped to 1..128. RowHeight is guarded
  // against 0.
  const int rows = std::clamp((GridBottom - 18) / std::max(1, RowHeight()), 1, 128);
  Sc_Key->SetPageSize(rows);
  Sc_Key->SetLargeChange(rows);
  // One page of time is the measures in view minus one, clamped to 1..8: position 4 with end
  // measure 10 gives 5.
  Sc_Time->SetLargeChange(std::clamp(ViewEndMeasure - Sc_Time->Position() - 1, 1, 8));
  Sc_Time->SetTag(oldTimeTag);
  Sc_Key->SetTag(oldKeyTag);
}

void TFo_PRoll::AutoScrollViewCheck() {
  // Puts the checkbox 8 pixels from the right edge, and hides it when it would come within 8
  // pixels of the selection label.
  const int x = ClientWidth() - Ch_AutoScroll->Width() - 8;
  if (La_SelL->Left() + La_SelL->Width() + 8 >= x) {
    Ch_AutoScroll->Hide();
  } else {
    Ch_AutoScroll->SetLeft(x);
    Ch_AutoScroll->Show();
  }
}

void TFo_PRoll::ShiftToolbar(int dx) {
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           Bu_SeFilter, Bu_Free, Pa_OnpuT, SC_OnpuT, La_Info1, La_Info2, Bu_Stripe, Bu_Insert, La_SelL, La_SelR,
           Bu_SetInsL, La_Vel, Ed_Vel, Sc_Vel, La_Dul, Pa_Onpu, SC_Onpu, Ed_STick, Sc_STick, Ed_Duration,
           Sc_Duration, La_Duration}) {
    c->SetLeft(c->Left() + dx);
  }
  // Keeps La_SelL's remembered home left in step with the shift.
  La_SelR->SetTag(La_SelR->Tag() + dx);
}

void TFo_PRoll::ShowLaneTools(bool on) {
  // Shifts only when visibility actually changes, so repeated calls do not push the toolbar
  // further. Showing moves the right-hand group to just past Co_View plus 8; hiding moves it back
  // to Bu_Sel's left.
  if (on && !Bu_Sel->Visible()) ShiftToolbar(Co_View->Left() + Co_View->Width() - Bu_SeFilter->Left() + 8);
  if (!on && Bu_Sel->Visible()) ShiftToolbar(Bu_Sel->Left() - Bu_SeFilter->Left());
  Bu_Sel->SetVisible(on);
  Bu_Write->SetVisible(on);
  Co_View->SetVisible(on);
  Bu_Write->SetDown(true);
  AutoScrollViewCheck();
}

void TFo_PRoll::Bu_VelClick(vcl::TObject* /*Sender*/) {
  ShowLaneTools(Bu_Vel->Down());
  // A set laneReleasing_ holds back the repaint.
  if (!laneReleasing_) FormPaint(this, 4);
}

void TFo_PRoll::Bu_InsertClick(vcl::TObject* /*Sender*/) {
  const bool on = Bu_Insert->Down();
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Vel, Ed_Vel, Sc_Vel, Pa_Onpu, SC_Onpu, La_Dul,
                                                                Ed_STick, Sc_STick, Ed_Duration, Sc_Duration,
                                                                La_Duration}) {
    c->SetVisible(on);
  }
  // Insert mode puts the selection labels after the duration field; otherwise they return to their
  // remembered home left.
  if (on) {
    const int right = La_Duration->Left() + La_Duration->Width();
    La_SelL->SetLeft(right + 24);
    Bu_SetInsL->SetLeft(right + 8);
    Bu_Focus->SetTag(1);
  } else {
    La_SelL->SetLeft(La_SelR->Tag());
    Bu_SetInsL->SetLeft(La_SelL->Left() - 16);
    Bu_Focus->SetTag(0);
  }
  La_SelR->SetLeft(La_SelL->Left());
  // Held input notes are forgotten when insert mode toggles.
  HeldCount = 0;
  AutoScrollViewCheck();
}

void TFo_PRoll::Sc_TrackScroll(vcl::TObject* /*Sender*/, vcl::TUDBtnType Button) {
  int slot = ParseTrackDesignator(Ed_Track->Text());
  const int step = Button == vcl::btNext ? 1 : -1;
  int t = slot;
  // Steps to the next shown track, or to -1, in the button's direction. Shown {3,5} from 3 going
  // up lands on 5. From 5 going up it runs past the last slot and stays at 5. Going down from 3 it
  // reaches -1.
  for (;;) {
    t += step;
    if (t < -1 || t >= kTrackSlots) {
      t = slot;
      break;
    }
    if (t == -1 || ShownTracks[static_cast<size_t>(t)]) break;
  }
  Ed_Track->SetText(FormatTrackDesignator(t));
  EditTrack = t;
  RefreshCaption();
  if (Bu_Tr->Down()) FormPaint(this, 0);
}

// ---------------------------------------------------------------- small read-outs

int32_t TFo_PRoll::GetProcessPos(int32_t tick) const { return tick / GridTicks * GridTicks; }

void TFo_PRoll::PrintSel() {
  La_SelL->SetCaption(FormatTickPosition(std::min(SelStart, SelEnd), song()));
  La_SelR->SetCaption(FormatTickPosition(std::max(SelStart, SelEnd), song()));
}

void TFo_PRoll::PrintSubKey(bool lower, int key) {
  (lower ? La_Info2 : La_Info1)->SetCaption(RollKeyName(std::clamp(key, 0, 127)));
}

// ---------------------------------------------------------------- note-value pickers

void TFo_PRoll::CheckSTickT() { GridTicks = NoteValueTicks(GridRow, GridColumn); }

void TFo_PRoll::CheckSTick() {
  Ed_STick->SetText(std::to_string(NoteValueTicks(NoteRow, NoteColumn)));
  // With the setting that ties the grid to the note value, in insert mode the grid picker follows
  // the note picker.
  if (AppSetting != nullptr && AppSetting->GetOnpuTOnpu() && Bu_Insert->Down()) {
    GridRow = NoteRow;
    GridColumn = NoteColumn;
    CheckSTickT();
    DrawOnpuT();
  }
}

namespace {

void DrawPicker(vcl::TPaintBox& box, vcl::TBitmap& glyphs, int row, int column) {
  vcl::TCanvas* c = box.Canvas();
  c->Brush()->SetColor(vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, kNoteCellWidth, kNoteCellHeight));
  // The no-grid column has no glyph, so a dash is written instead.
  if (column >= kNoGridColumn) {
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(vcl::clBlack);
    c->TextOut(5, 6, "-");
    return;
  }
  // AND copy prints only the glyph's dark strokes over the button face, then restores normal
  // copying.
  c->SetCopyMode(vcl::cmSrcAnd);
  c->CopyRect(vcl::Rect(0, 0, kNoteCellWidth, kNoteCellHeight), glyphs.Canvas(),
              vcl::Rect(column * kNoteCellWidth, row * kNoteCellHeight, (column + 1) * kNoteCellWidth,
                        (row + 1) * kNoteCellHeight));
  c->SetCopyMode(vcl::cmSrcCopy);
}

}  // namespace

void TFo_PRoll::DrawOnpuT() { DrawPicker(*Pa_OnpuT, *Im_Onpu, GridRow, GridColumn); }

void TFo_PRoll::DrawOnpu() {
  if (!Pa_Onpu->Visible()) return;
  DrawPicker(*Pa_Onpu, *Im_Onpu, NoteRow, NoteColumn);
}

void TFo_PRoll::SC_OnpuTScroll(vcl::TObject* /*Sender*/, vcl::TUDBtnType Button) {
  // Tag 0 marks the grid picker as the one in use, and 1 marks the note picker (see below). Focus
  // goes to the hidden button so the pickers keep keyboard input.
  Bu_Focus->SetTag(0);
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  // The up arrow (btNext) moves to a lower column. The grid picker reaches kNoGridColumn, the
  // no-grid cell, while the note picker below stops at 6.
  GridColumn = std::clamp(GridColumn + (Button == vcl::btNext ? -1 : 1), 0, kNoGridColumn);
  DrawOnpuT();
  CheckSTickT();
}

void TFo_PRoll::SC_OnpuScroll(vcl::TObject* /*Sender*/, vcl::TUDBtnType Button) {
  Bu_Focus->SetTag(1);
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  NoteColumn = std::clamp(NoteColumn + (Button == vcl::btNext ? -1 : 1), 0, 6);
  DrawOnpu();
  CheckSTick();
}

void TFo_PRoll::Pa_OnpuTClick(vcl::TObject* /*Sender*/) {
  Bu_Focus->SetTag(0);
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  auto* palette = new TFo_Onpu(Pa_PRoll);
  // The palette gets the current cell as row*10+column, so row 1 column 3 is 13.
  palette->Popup(Handle(), Pa_OnpuT->ClientToScreen(vcl::TPoint{0, 0}), GridRow * 10 + GridColumn,
                 UITextOr(0x40220F02, "Editing resolution"));
}

void TFo_PRoll::Pa_OnpuClick(vcl::TObject* /*Sender*/) {
  Bu_Focus->SetTag(1);
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  auto* palette = new TFo_Onpu(Pa_PRoll);
  // Same as the grid picker, but for the inserted note length, with NoteRow and NoteColumn.
  palette->Popup(Handle(), Pa_Onpu->ClientToScreen(vcl::TPoint{0, 0}), NoteRow * 10 + NoteColumn,
                 UITextOr(0x40220F03, "Note"));
}

}  // namespace tw
