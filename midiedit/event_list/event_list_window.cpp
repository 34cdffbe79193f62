// The event list window: its data, creation, layout, row list, change
// polling, scrolling, auto scroll and sounding rows.

#include "midiedit/event_list/event_list_window.h"

#include <algorithm>
#include <cstdlib>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/fdib.h"

namespace tw {

// Cleared by the destructor only while it still points at the window being destroyed, so closing
// an older list leaves the newest one stored.
TFo_Event* Fo_Event = nullptr;

namespace evlist_impl {

constexpr int kToolBarHeight = 31;
constexpr int kScrollBarWidth = 17;

// Makes a flat 22-pixel-high speed button centred in the 31-pixel tool bar: its top is (31 - 22) /
// 2 = 4 by integer division.
vcl::TSpeedButton* ToolButton(vcl::TForm* form, vcl::TWinControl* bar, int left, int width, const std::string& caption,
                              int32_t hintId) {
  auto* b = NewControl<vcl::TSpeedButton>(form, bar, left, (kToolBarHeight - 22) / 2, width, 22, caption);
  b->SetFlat(true);
  b->SetHint(HintOfId(hintId));
  b->SetShowHint(true);
  return b;
}

}  // namespace evlist_impl

using namespace evlist_impl;

TFo_Event::TFo_Event(vcl::TComponent* owner) : TFo_Event(owner, LiveSequencer()) {}

// Only controls, menus and handlers are made here; the data model is set up in FormCreate, and
// song_ is the song of the given sequencer.
TFo_Event::TFo_Event(vcl::TComponent* owner, Sequencer& seq) : vcl::TForm(owner), seq_(seq), song_(seq.song) {
  SetName("Fo_Event");
  SetFormStyle(vcl::fsMDIChild);
  SetKeyPreview(true);
  SetClientSize(488, 272);
  BuildControls();
  BuildMenus();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState, int delta, vcl::TPoint, bool& handled) {
    FormMouseWheel(delta);
    handled = true;
  };
  // The wheel as a window message: WM_MOUSEWHEEL with the delta in the high
  // word of WParam, the registered roll message with it in the low word.
  const auto wheel = [this](vcl::TMessage& m, bool highWord) {
    // For example, WM_MOUSEWHEEL with WParam 0xFF880000 gives the word 0xFF88, read as int16_t
    // -120, which scrolls three rows down.
    const auto word = static_cast<uint16_t>(highWord ? (m.WParam >> 16) & 0xFFFF : m.WParam & 0xFFFF);
    FormMouseWheel(static_cast<int16_t>(word));
    m.Result = 0;
  };
  SetMessageHandler(vcl::WM_MOUSEWHEEL, [wheel](vcl::TMessage& m) { wheel(m, true); });
  // The registered roll message is handled only when it exists, that is, when WheelRollMsg is
  // nonzero.
  if (WheelRollMsg != 0) SetMessageHandler(WheelRollMsg, [wheel](vcl::TMessage& m) { wheel(m, false); });
}

TFo_Event::~TFo_Event() {
  // Setting Closing makes FormResize and the timer return at once during teardown.
  Closing = true;
  if (Fo_Event == this) Fo_Event = nullptr;
  // The Window menu frees its items when it goes first.
  if (WindowMenuItem != nullptr && WindowMenu != nullptr && WindowMenu->IndexOf(WindowMenuItem) >= 0) {
    WindowMenuItem->Free();
  }
}

void TFo_Event::BuildControls() {
  Pa_Event = NewControl<vcl::TPanel>(this, this, 0, 0, 488, kToolBarHeight);
  Pa_Event->SetAlign(vcl::alTop);
  Pa_Event->SetBevelOuter(vcl::bvNone);
  Bu_Insert = ToolButton(this, Pa_Event, 2, 24, "+", 0x40150800);
  Bu_StepRec = ToolButton(this, Pa_Event, 27, 24, "St", 0x40150801);
  Bu_StepRec->SetEnabled(false);
  Bu_SeFilter = ToolButton(this, Pa_Event, 52, 24, "Sel", 0x40150802);
  Bu_EFilter = ToolButton(this, Pa_Event, 77, 24, "Flt", 0x40150803);
  La_ENum = NewControl<vcl::TLabel>(this, Pa_Event, 108, 9, 80, 13, "0 Event");
  // The button is created 13 wide at the bar's centred top, then moved to top 9 and given a 13 by
  // 13 size to line up with the labels.
  Bu_SetInsL = ToolButton(this, Pa_Event, 196, 13, "", 0x40150804);
  Bu_SetInsL->SetBounds(196, 9, 13, 13);
  La_InsL = NewControl<vcl::TLabel>(this, Pa_Event, 212, 9, 90, 13, "0001:01:000");
  Ch_AutoScroll = NewControl<vcl::TCheckBox>(this, Pa_Event, 350, 7, 130, 17, "Auto scroll");
  Ch_AutoScroll->SetTabStop(false);

  // These sizes only hold until FormResize sets the real bounds from the client size.
  PB_Event = NewControl<vcl::TPaintBox>(this, this, 0, kToolBarHeight, 471, 241);
  Sc_Event = NewControl<vcl::TScrollBar>(this, this, 471, kToolBarHeight, kScrollBarWidth, 241);
  Sc_Event->SetKind(vcl::sbVertical);
  Sc_Event->SetTabStop(false);

  // Bu_Input, the default button that Enter presses, and Sc_Dummy, the focus holder, are moved by
  // FormResize to the bottom edge of the client area.
  Bu_Input = NewControl<vcl::TButton>(this, this, 0, 400, 20, 20, "");
  Bu_Input->SetDefault(true);
  Bu_Input->SetTabStop(false);
  Sc_Dummy = NewControl<vcl::TScrollBar>(this, this, 24, 400, 20, 17);

  Ed_Value = NewControl<vcl::TEdit>(this, this, 0, 0, 64, 18);
  Ed_Value->SetVisible(false);
  // Ed_NoteNO is narrower by one scroll-bar width, so Ed_NoteNO and Sc_NoteNO side by side span
  // the same 64 pixels as Ed_Value.
  Ed_NoteNO = NewControl<vcl::TEdit>(this, this, 0, 0, 64 - kScrollBarWidth, 18);
  Ed_NoteNO->SetReadOnly(true);
  Ed_NoteNO->SetVisible(false);
  Sc_NoteNO = NewControl<vcl::TScrollBar>(this, this, 0, 0, kScrollBarWidth, 18);
  Sc_NoteNO->SetKind(vcl::sbVertical);
  Sc_NoteNO->SetParams(0, 0, 127);
  Sc_NoteNO->SetVisible(false);
  Co_Control = NewControl<vcl::TComboBox>(this, this, 0, 0, 192, 21);
  Co_Control->SetStyle(vcl::csDropDownList);
  Co_Control->SetDropDownCount(24);
  Co_Control->SetVisible(false);

  // Ti_Check is switched on only at the end of FormCreate, and its 30 ms interval may later be
  // replaced by the application's redraw delay.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);
  Ti_NoteOff = new vcl::TTimer(this);
  Ti_NoteOff->SetEnabled(false);
  Ti_NoteOff->SetInterval(100);

  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Ti_NoteOff->OnTimer = [this](vcl::TObject* s) { Ti_NoteOffTimer(s); };
  Sc_Event->OnChange = [this](vcl::TObject* s) { Sc_EventChange(s); };
  Sc_Event->OnScroll = [this](vcl::TObject*, vcl::TScrollCode code, int&) {
    // A drag of the scroll bar during playback unchecks auto scroll, so the timer's CheckScroll
    // stops pulling the view back to the play row; the closing scEndScroll does not count.
    if (code != vcl::scEndScroll && seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
  };
  PB_Event->OnPaint = [this](vcl::TObject*) { FormPaint2(); };
  PB_Event->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    PB_EventMouseDown(b, sh, x, y);
  };
  PB_Event->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState sh, int x, int y) { PB_EventMouseMove(sh, x, y); };
  PB_Event->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    PB_EventMouseUp(b, sh, x, y);
  };
  PB_Event->OnClick = [this](vcl::TObject*) { PB_EventClick(); };
  PB_Event->OnDblClick = [this](vcl::TObject*) { FormDblClick(); };
  Bu_Input->OnClick = [this](vcl::TObject* s) { Bu_InputClick(s); };
  Ed_Value->OnExit = [this](vcl::TObject* s) { Ed_ValueExit(s); };
  Ed_NoteNO->OnExit = [this](vcl::TObject* s) { Ed_NoteNOExit(s); };
  Ed_NoteNO->OnKeyPress = [this](vcl::TObject* s, char& k) { Ed_NoteNOKeyPress(s, k); };
  Sc_NoteNO->OnChange = [this](vcl::TObject* s) { Sc_NoteNOChange(s); };
  Sc_NoteNO->OnExit = [this](vcl::TObject* s) {
    // The note editor is committed only when the focus leaves both parts; moving from the scroll
    // bar into Ed_NoteNO keeps it open.
    if (ActiveControl() != Ed_NoteNO) Ed_NoteNOExit(s);
  };
  Co_Control->OnExit = [this](vcl::TObject* s) { Co_ControlExit(s); };
  Bu_EFilter->OnClick = [this](vcl::TObject* s) { Bu_EFilterClick(s); };
}

void TFo_Event::FormCreate(vcl::TObject* /*Sender*/) {
  SetFixedFont(*Font());
  Sounding.fill(0);
  SubColumnX = {0, 64, 128, 192};
  Closing = false;
  // EditorTrackSet is read as -1 (the selected tracks) when there is no AppStatus; values from 0
  // to kTrackSlots - 1 show one track, -2 shows all track slots, and any other value falls back to
  // the selection.
  const int set = AppStatus != nullptr ? AppStatus->EditorTrackSet : -1;
  ShownTracks.fill(0);
  if (set >= 0 && set < kTrackSlots) {
    ShownTrackCount = 1;
    CurrentTrack = set;
    ShownTracks[static_cast<size_t>(set)] = 1;
  } else if (set == -2) {
    ShownTrackCount = kTrackSlots;
    CurrentTrack = seq_.recorder.GetCurrentTrack();
    ShownTracks.fill(1);
  } else {
    ShownTrackCount = song_.GetSelectedTrackCount();
    CurrentTrack = seq_.recorder.GetCurrentTrack();
    for (int t = 0; t < kTrackSlots; ++t) ShownTracks[static_cast<size_t>(t)] = song_.IsTrackSelected(t) ? 1 : 0;
  }
  // Clamping keeps CurrentTrack a valid slot even when the recorder's current track is out of
  // range.
  CurrentTrack = std::clamp(CurrentTrack, 0, kTrackSlots - 1);
  if (AppStatus != nullptr) AppStatus->EditorTrackSet = -1;
  // Each count is one below the real one, and LastSongChange one below the change counter, so the
  // first timer tick sees every track as changed and builds the rows.
  for (int t = 0; t < kTrackSlots; ++t) DataCounts[static_cast<size_t>(t)] = song_.GetTrackDataCount(t) - 1;
  KindFilter.fill(1);
  LastSongChange = song_.GetSongChangeCount() - 1;
  PlayRow = EventCount = InsertPos = 0;
  Ch_AutoScroll->SetChecked(GetDefaultScroll());
  Ch_AutoScroll->OnClick = [this](vcl::TObject* s) { Ch_AutoScrollClick(s); };
  // The check box's key events go to the form's key handlers, so the list's keys still work while
  // it has the focus.
  Ch_AutoScroll->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  Ch_AutoScroll->OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  Bitmap = std::make_unique<vcl::TBitmap>();
  Bitmap->Canvas()->Font()->Assign(*Font());
  // RowColor is the halfway mix of the window colour and the button face colour.
  RowColor = BlendEventColors(vcl::clWindow, vcl::clBtnFace, 0.5f);
  if (WindowMenu != nullptr) {
    // The item has no owner; the destructor frees it while it is still in the Window menu.
    WindowMenuItem = new vcl::TMenuItem(nullptr);
    WindowMenuItem->OnClick = [this](vcl::TObject*) {
      if (WindowState() == vcl::wsMinimized) SetWindowState(vcl::wsNormal);
      BringToFront();
    };
    WindowMenu->Add(WindowMenuItem);
  }
  // While FirstShowPending is set, Sc_EventChange does not paint; the first timer tick scrolls,
  // clears the flag and paints.
  FirstShowPending = true;
  SetCaption("");
  CursorRow = 0;
  PrevCursorRow = -1;
  FormResize(this);
  Ti_Check->SetEnabled(true);
}

void TFo_Event::FormShow(vcl::TObject* /*Sender*/) {
  Co_Control->Items()->Clear();
  // The combo box is refilled on every show with one name for each of the 128 controller numbers.
  for (int cc = 0; cc < 128; ++cc) Co_Control->Items()->Add(ControllerName(cc));
  CaptionFromText(*Ch_AutoScroll, 0x7F000001);
  CaptionFromText(*PI_Event, 0x40150000);
  CaptionFromText(*PT_Ins, 0x40150001);
  CaptionFromText(*PT_Ini, 0x40150002);
  const std::string suffix = GetUIText(0x132);
  const std::pair<vcl::TMenuItem*, int32_t> edits[] = {
      {PE_Cut, 0x110},       {PE_Copy, 0x111},     {PE_Paste, 0x112},       {PE_Del, 0x113},
      {PE_Merge, 0x114},     {PE_Quantize, 0x301}, {PE_NoteC, 0x302},       {PE_CreateC, 0x303},
      {PE_SelectAll, 0x120}, {PE_ClearSel, 0x121}, {PE_SelectChange, 0x122}, {PE_Filter, 0x123},
  };
  for (const auto& [item, id] : edits) item->SetCaption(UITextArgOr(id, suffix, item->Caption()));
  PE_Undo->SetCaption(UITextArgOr(0x101, "", PE_Undo->Caption()));
  PE_Redo->SetCaption(UITextArgOr(0x102, "", PE_Redo->Caption()));
  PE_Undo->SetTag(-1);
  PE_Redo->SetTag(-1);
}

void TFo_Event::FormResize(vcl::TObject* /*Sender*/) {
  if (Closing) return;
  const int w = ClientWidth();
  const int h = ClientHeight();
  // Both helper controls sit at top = client height, just below the visible client area.
  Sc_Dummy->SetTop(h);
  Bu_Input->SetTop(h);
  ListLeft = 0;
  ListTop = Pa_Event->Height();
  ListWidth = w - kScrollBarWidth;
  ListHeight = h - ListTop;
  PB_Event->SetBounds(ListLeft, ListTop, std::max(0, ListWidth), std::max(0, ListHeight));
  SetupScrollBar();
  // The check box is aligned to the right with an 8-pixel margin and hidden when it would come
  // within 8 pixels of La_InsL: at width 488 and box width 130, x = 350, and the label ends at 212
  // + 90 = 302, so 310 < 350 and the box shows.
  const int x = w - (Ch_AutoScroll->Width() + 8);
  Ch_AutoScroll->SetLeft(x);
  Ch_AutoScroll->SetVisible(La_InsL->Left() + La_InsL->Width() + 8 < x);
  PaintMode = 1;
  // -9999 matches no scroll position, so the next paint redraws every row.
  PaintedTop = -9999;
  PB_EventPaint();
}

void TFo_Event::SetupScrollBar() {
  RefreshScrollBar(*Sc_Event);
  const int top = Pa_Event->Height();
  Sc_Event->SetBounds(ClientWidth() - kScrollBarWidth, top, kScrollBarWidth, std::max(0, ClientHeight() - top));
  // a is the number of whole rows below the header: ListHeight 241 gives 240 / 18 = 13, so
  // RowSlots is 14 (the header slot plus 13); a list too short for one row still gets 2 slots.
  const int a = (ListHeight - 1) / kEventRowHeight;
  RowSlots = a <= 0 ? 2 : a + 1;
  // Scrolling is enabled only when the events fill the visible rows; Max is then the last row
  // index.
  if (EventCount >= a && EventCount > 0) {
    Sc_Event->SetMax(EventCount - 1);
    Sc_Event->SetEnabled(true);
  } else {
    Sc_Event->SetPageSize(0);
    Sc_Event->SetEnabled(false);
    Sc_Event->SetMax(0);
  }
  // A page moves a - 1 rows, for example 12 of 13, so one row of the previous page stays in view;
  // short lists use a page of 1.
  const int large = a < 2 ? 1 : a - 1;
  Sc_Event->SetLargeChange(large);
  Sc_Event->SetPageSize(large);
}

// Tracks 0, 1 and 2 each have a text of their own, and later tracks are numbered from 1 (track 3
// is "1"); a count prefix is added when more than one track is shown.
std::string TFo_Event::Title() const {
  std::string title = GetUIText(0x40150F00);
  if (ShownTrackCount > 1) title += std::to_string(ShownTrackCount) + GetUIText(0x40150F01);
  switch (CurrentTrack) {
    case 0: title += GetUIText(0x40150F02); break;
    case 1: title += GetUIText(0x40150F03); break;
    case 2: title += GetUIText(0x40150F04); break;
    default: title += GetUITextArg(0x40150F05, std::to_string(CurrentTrack - 2)); break;
  }
  return title;
}

void TFo_Event::RebuildTitle() {
  const std::string title = Title();
  // The caption and the Window menu item are set only when they differ from the title.
  if (Caption() != title) SetCaption(title);
  if (WindowMenuItem != nullptr && WindowMenuItem->Caption() != title) WindowMenuItem->SetCaption(title);
}

void TFo_Event::RebuildRows() {
  const auto listed = [this](const EventPack& e) {
    // An event is listed when its track is a shown slot and its status nibble is 9..15 with its
    // KindFilter entry on: 0xB3 gives nibble 11 and KindFilter[2], while a status below 0x90 is
    // never listed.
    if (e.Track < 0 || e.Track >= kTrackSlots || ShownTracks[static_cast<size_t>(e.Track)] == 0) return false;
    const uint32_t nibble = (e.Message & 0xFF) >> 4;
    return nibble >= 9 && KindFilter[nibble - 9] != 0;
  };
  // The events are counted first, so the scroll bar is set up for the new count before Rows is
  // refilled; InScrollSetup keeps Sc_EventChange from painting while Rows is empty.
  const int total = song_.GetEventCount();
  int count = 0;
  for (int i = 0; i < total; ++i) {
    if (listed(*song_.GetEvent(i))) ++count;
  }
  EventCount = count;
  const std::string label = std::to_string(count) + " " + GetUIText(0x40150F06);
  if (La_ENum->Caption() != label) La_ENum->SetCaption(label);
  // PlayRow restarts at 0, and the timer walks it forward to the play position.
  PlayRow = 0;
  Rows.Clear();
  InScrollSetup = true;
  SetupScrollBar();
  InScrollSetup = false;
  if (count == 0) return;
  for (int i = 0; i < total; ++i) {
    if (listed(*song_.GetEvent(i))) Rows.Add(i);
  }
}

int TFo_Event::RowIndex(int row) const {
  if (row < 0 || row >= Rows.Count()) return -1;
  return Rows.Get(row);
}

int TFo_Event::ScrollPos() const { return Sc_Event->Position(); }

void TFo_Event::Sc_EventChange(vcl::TObject* /*Sender*/) {
  if (InScrollSetup || FirstShowPending) return;
  PaintMode = 0;
  FormPaint2();
}

void TFo_Event::FormMouseWheel(int delta) {
  HideEditors();
  // Every 40 units of delta is one row, so a 120 notch moves 3 rows and a delta below 40 does
  // nothing except hide the editors; a negative delta scrolls down, and the position is clamped to
  // the bar's range.
  const int n = std::abs(delta) / 40;
  if (n == 0) return;
  const int pos = ScrollPos();
  if (delta < 0) {
    Sc_Event->SetPosition(std::min(pos + n, Sc_Event->Max()));
  } else {
    Sc_Event->SetPosition(std::max(pos - n, Sc_Event->Min()));
  }
}

void TFo_Event::CheckScroll() {
  int p = ScrollPos();
  // In page mode, p moves by whole pages until the page holds PlayRow. With page 12, p 0 and
  // PlayRow 30, p steps to 12 and then 24; with 30 events, 24 + 11 >= 30 pulls p back to 18, so
  // the last page is full.
  if (GetScrollType() != 0) {
    const int large = std::max(1, Sc_Event->LargeChange());
    while (p + large - 1 < PlayRow) p += large;
    while (p > PlayRow) p -= large;
    p = std::max(p, 0);
    if (p + large - 1 >= EventCount) p = EventCount - large;
  } else {
    // Otherwise the play row goes to the top, except near the end: with 13 visible rows v is 12,
    // and PlayRow 25 of 30 gives p = 18; a negative result is clamped to 0 below.
    p = PlayRow;
    const int v = (ListHeight - 1) / kEventRowHeight - 1;
    if (p + v >= EventCount) p = v < EventCount ? EventCount - v : 0;
  }
  Sc_Event->SetPosition(std::max(p, 0));
}

void TFo_Event::Ch_AutoScrollClick(vcl::TObject* /*Sender*/) {
  if (Ch_AutoScroll->Checked()) CheckScroll();
  // The focus goes to the hidden Sc_Dummy, so the check box does not keep it.
  if (Visible() && Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
}

void TFo_Event::FormActivate(vcl::TObject* /*Sender*/) {
  // The window that becomes active makes the song's MIDI edit target the event list, with its own
  // track mask.
  song_.SetMidiEditTarget(kEventTarget);
  SetEditorTrackMask(song_, ShownTracks);
}

void TFo_Event::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // The timer is stopped before anything else, so no tick runs on a window that is closing; caFree
  // then has the form freed.
  Ti_Check->SetEnabled(false);
  NoteOff();
  Closing = true;
  Action = vcl::caFree;
}

void TFo_Event::ShowTrack(int track) {
  // Out-of-range and already shown tracks are ignored, so ShownTrackCount rises only with a new 1
  // in ShownTracks.
  if (track < 0 || track >= kTrackSlots || ShownTracks[static_cast<size_t>(track)] != 0) return;
  ShownTracks[static_cast<size_t>(track)] = 1;
  ++ShownTrackCount;
  SetEditorTrackMask(song_, ShownTracks);
}

vcl::TColor BlendEventColors(vcl::TColor a, vcl::TColor b, float t) {
  // The blended pixel is masked to its low 24 bits, the RGB part of a TColor.
  return static_cast<vcl::TColor>(BlendColor(static_cast<TPixel>(vcl::ColorToRGB(a)),
                                             static_cast<TPixel>(vcl::ColorToRGB(b)), t) &
                                  0xFFFFFFu);
}

bool EventSoundingAt(const EventPack& e, int position, int tempo) {
  // For example, at tempo 120 the length is 480 ticks; an event at tick 1000 sounds at position
  // 1479 but not at 1480, and a note with Gate 960 sounds until 1959.
  int length = tempo * 4;
  if ((e.Message & 0xF0) == 0x90 && e.Gate > length) length = e.Gate;
  return e.Tick <= position && position - e.Tick < length;
}

void TFo_Event::UpdateSounding() {
  const bool playing = seq_.transport.GetPlaying();
  const int position = song_.GetSongPosition();
  const int tempo = song_.GetTempo();
  // Only the first 256 slots are checked, since Sounding has 256 entries; entry i belongs to row
  // slot i + 1, because slot 0 is the header.
  const int slots = std::min(RowSlots, 256);
  for (int i = 0; i < slots; ++i) {
    const int index = RowIndex(ScrollPos() + i);
    if (index < 0) continue;
    const EventPack* e = song_.GetEvent(index);
    if (e == nullptr) continue;
    const uint8_t on = playing && EventSoundingAt(*e, position, tempo) ? 1 : 0;
    if (on == Sounding[static_cast<size_t>(i)]) continue;
    Sounding[static_cast<size_t>(i)] = on;
    // Only a slot whose state changed is redrawn; the part copied to the screen is the track cell
    // (x 21..41) of that row.
    FirstDirtyRow = LastDirtyRow = i;
    RefreshEvent(0);
    const int y = (i + 1) * kEventRowHeight;
    CopyToScreen(vcl::Rect(21, y + 2, 41, y + 16));
  }
}

void TFo_Event::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // The timer does nothing while the sequencer is busy, the window is closing or it is minimized.
  if (song_.IsSequencerBusy() || Closing || WindowState() == vcl::wsMinimized) return;
  if (AppSetting != nullptr) {
    const int delay = AppSetting->GetRedrawDelay();
    if (delay > 0 && static_cast<int>(Ti_Check->Interval()) != delay) Ti_Check->SetInterval(static_cast<unsigned>(delay));
  }
  if (Tag() >= 1 && Tag() <= 4) RunWindowCommand(Tag());
  UpdateMenuStates();

  if (GetInsertPosition(song_) != InsertPos) {
    InsertPos = GetInsertPosition(song_);
    PrintInsL();
  }

  bool fullRepaint = false;
  const int change = song_.GetSongChangeCount();
  // When the change counter has moved, only tracks whose data count changed are considered;
  // PaintMode 1 rebuilds the rows, and 3 is used when no change touches the listed rows.
  if (change != LastSongChange) {
    LastSongChange = change;
    bool shownChanged = false;
    bool otherChanged = false;
    for (int t = 0; t < kTrackSlots; ++t) {
      const int count = song_.GetTrackDataCount(t);
      if (count == DataCounts[static_cast<size_t>(t)]) continue;
      DataCounts[static_cast<size_t>(t)] = count;
      (ShownTracks[static_cast<size_t>(t)] != 0 ? shownChanged : otherChanged) = true;
    }
    // The rows hold song indices, which an event inserted or deleted on any
    // track moves: another track's change rebuilds them too.
    if (RebuildPending || otherChanged) shownChanged = true;
    PaintMode = shownChanged ? 1 : 3;
    fullRepaint = shownChanged;
    PB_EventPaint();
  }

  // Play tracking and auto scroll.
  const int oldPlayRow = PlayRow;
  // PlayRow becomes the first row whose song index is at or past the play index: with Rows {2, 5,
  // 9} and play index 6, it is 2. It is first clamped because EventCount may have shrunk.
  const int playIndex = song_.GetPlayEventIndex();
  PlayRow = std::min(PlayRow, EventCount);
  if (PlayRow < EventCount && RowIndex(PlayRow) < playIndex) {
    while (PlayRow < EventCount && RowIndex(PlayRow) < playIndex) ++PlayRow;
  } else {
    while (PlayRow > 0 && RowIndex(PlayRow - 1) >= playIndex) --PlayRow;
  }
  // Auto scroll follows the play row only while the song plays, or once for the first show.
  if (Ch_AutoScroll->Checked() && (seq_.transport.GetPlaying() || FirstShowPending)) CheckScroll();
  if ((PlayRow != oldPlayRow || fullRepaint) && Bitmap != nullptr) {
    const int slot = oldPlayRow - ScrollPos();
    // The old play row's marker is redrawn only when that row is still on screen, and the whole
    // marker column (x 0..17) is then copied.
    if (slot >= 0 && slot < RowSlots - 1 && oldPlayRow < EventCount) {
      DrawMarker(*Bitmap->Canvas(), oldPlayRow, (slot + 1) * kEventRowHeight);
      CopyToScreen(vcl::Rect(0, kEventRowHeight, 17, ListHeight));
    }
  }

  // Step recording needs a stopped song and an armed music track.
  const int current = seq_.recorder.GetCurrentTrack();
  // Step recording needs a stopped song and a current track of 3 or above that exists and is
  // armed.
  const bool stepRec = !seq_.transport.GetPlaying() && current >= 3 && current < kTrackSlots &&
                       song_.TrackExists(current) && song_.GetTrackRecArm(current);
  if (Bu_StepRec->Enabled() != stepRec) Bu_StepRec->SetEnabled(stepRec);

  // On the first tick the view is scrolled and, when there are rows, fully painted; before this,
  // FirstShowPending held back the painting.
  if (FirstShowPending) {
    CheckScroll();
    FirstShowPending = false;
    if (EventCount > 0) {
      PaintedTop = -9999;
      PB_EventPaint();
    }
  }
  UpdateSounding();
}

}  // namespace tw
