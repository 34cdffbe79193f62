// The track sheet window: controls, layout, the painting of the track list,
// the polling timer, keyboard, wheel, the list/grid splitter and the toolbar.

#include "midiedit/track_sheet/track_sheet.h"
#include "midiedit/dialogs/step_record.h"
#include "midiedit/track_sheet/track_sheet_parts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "audio/audio_project.h"
#include "core/edit/common_helpers.h"
#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/files/instrument_definitions.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"
#include "widgets/guidraw.h"

namespace tw {

// The open track sheet window, or null. The constructor sets it, and the destructor clears it only
// while it still points at the window being destroyed, so a newer sheet is left in place.
TFo_Track* Fo_Track = nullptr;


namespace sheet {
namespace {

// Height of the top toolbar panel. It is also the top edge of the track scroll bar.
constexpr int kToolbarHeight = 31;
constexpr int kScrollBarSize = 17;

// Creates a control of type T with the given owner, places it inside parent and gives it its
// bounds in parent coordinates.
template <class T>
T* Make(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int width, int height) {
  auto* c = new T(owner);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

// Toolbar buttons are flat, 23 by 23, and 4 pixels from the panel top. Only the left edge varies.
// The hint text is looked up from the id.
vcl::TSpeedButton* ToolButton(vcl::TComponent* owner, vcl::TWinControl* parent, int left, const char* caption,
                              int32_t hint) {
  auto* b = Make<vcl::TSpeedButton>(owner, parent, left, 4, 23, 23);
  b->SetCaption(caption);
  b->SetFlat(true);
  b->SetHint(HintOfId(hint));
  b->SetShowHint(true);
  return b;
}

// Formats one byte of a bank/program key for display; the value 0xFF is shown as "-".
std::string ByteText(int v) { return v == 0xFF ? "-" : std::to_string(v); }

// The first n characters of UTF-8 text.
std::string FirstCharacters(const std::string& text, int n) {
  size_t i = 0;
  // Counts only the lead bytes of characters, skipping bytes of the form 10xxxxxx, and stops at
  // the start of character n + 1. For "aé b" with n = 2, the loop breaks at index 3 and returns
  // "aé". With n = 0 it returns an empty string; text shorter than n comes back whole.
  for (int count = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return text.substr(0, i);
}

}  // namespace
}  // namespace sheet


// ------------------------------------------------------------ creation

TFo_Track::TFo_Track(vcl::TComponent* owner, Sequencer* seq)
    : vcl::TForm(owner), seq_(seq != nullptr ? *seq : LiveSequencer()) {
  // The controls and menus must exist before the settings below are applied to them and before
  // FormResize sizes the bitmaps.
  BuildControls();
  BuildMenus();

  // FormCreate.
  SetFixedFont(*Font());
  // No editor has been asked for yet. A request set by OpenEditWindow is carried out by the next
  // timer tick.
  OpenEditorPending = 0;
  MakeJewels();
  // One-pixel placeholder bitmaps that carry the form's font; FormResize gives ListBitmap its real
  // size.
  ListBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  ListBitmap->Canvas()->Font()->Assign(*Font());
  GridBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  GridBitmap->Canvas()->Font()->Assign(*Font());
  Closing = 0;
  if (AppStatus != nullptr) AppStatus->TrackWindowOpen = true;
  // Registers this window as the current track sheet; the destructor undoes this only if the
  // pointer is still this window.
  Fo_Track = this;
  ShownTitle.clear();
  ChangeCountSeen = 0;
  ShownMeasure = -1;
  ShownEventCount = -1;
  // Defaults when there is no ini file: no auto scroll, device/channel columns shown, the other
  // two column groups hidden.
  bool scroll = false, dc = true, plus = false, ed = false;
  if (IniFile != nullptr) {
    scroll = IniFile->ReadBool("Tonwerk", "DefaultScroll", false);
    dc = IniFile->ReadBool("Tonwerk", "Track_DCView", true);
    plus = IniFile->ReadBool("Tonwerk", "Track_PlusView", false);
    ed = IniFile->ReadBool("Tonwerk", "Track_EDView", false);
  }
  Ch_AutoScroll->SetChecked(scroll);
  Bu_DCView->SetDown(dc);
  Bu_PlusView->SetDown(plus);
  Bu_EDView->SetDown(ed);
  RangeStart = RangeEnd = 0;
  // -9999 is never a real measure or track position, so the next grid paint treats everything as
  // changed and redraws in full.
  PaintedFirstMeasure = PaintedTrackTop = -9999;
  PrintLa_Measure();
  // -1 means no splitter width has been chosen; the list takes the full width of its visible
  // columns.
  ListWidthOverride = -1;
  // The timer starts only after all shown-state fields are initialised. FormResize then sizes the
  // bitmaps and scroll bars and paints once.
  Ti_Check->SetEnabled(true);
  FormResize(this);
}

TFo_Track::~TFo_Track() {
  // FormDestroy.
  Closing = 1;
  // With Closing set, FormResize, Bi_TrackPaint, RefreshTrack and the timer all return at once, so
  // nothing repaints during teardown.
  Ti_Check->SetEnabled(false);
  // The controls go with the form: none of their events may reach it now.
  for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(Ed_TrackName), static_cast<vcl::TWinControl*>(Co_DeviceName),
                              static_cast<vcl::TWinControl*>(Ed_ValueEdit), static_cast<vcl::TWinControl*>(Sc_ValueEdit)}) {
    c->OnExit = nullptr;
  }
  // Clearing these handlers stops editor events from calling EraseInputBoxes on a form that is
  // being destroyed.
  Ed_ValueEdit->OnChange = nullptr;
  Sc_ValueEdit->OnChange = nullptr;
  Co_DeviceName->OnClick = nullptr;
  // Only the window that is still registered marks the track window as closed in the shared
  // status.
  if (Fo_Track == this) {
    Fo_Track = nullptr;
    if (AppStatus != nullptr) AppStatus->TrackWindowOpen = false;
  }
}

void TFo_Track::BuildControls() {
  SetName("Fo_Track");
  SetCaption("Track - ");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetKeyPreview(true);
  // Design-time size. FormResize recomputes every dependent position from the real client size.
  SetClientSize(515, 313);

  Pa_Track = sheet::Make<vcl::TPanel>(this, this, 0, 0, 515, sheet::kToolbarHeight);
  Pa_Track->SetAlign(vcl::alTop);
  Pa_Track->SetBevelOuter(vcl::bvNone);
  // The four editor buttons sit 24 pixels apart. They stay disabled until the timer finds a
  // selected track or a current music track.
  Bu_StepRec = sheet::ToolButton(this, Pa_Track, 2, "St", 0x40330800);
  Bu_EventList = sheet::ToolButton(this, Pa_Track, 26, "Ev", 0x40330801);
  Bu_PianoRoll = sheet::ToolButton(this, Pa_Track, 50, "PR", 0x40330802);
  Bu_ScoreRoll = sheet::ToolButton(this, Pa_Track, 74, "Sc", 0x40330803);
  for (auto* b : {Bu_StepRec, Bu_EventList, Bu_PianoRoll, Bu_ScoreRoll}) b->SetEnabled(false);
  Bu_DCView = sheet::ToolButton(this, Pa_Track, 104, "DC", 0x40330804);
  Bu_PlusView = sheet::ToolButton(this, Pa_Track, 128, "+", 0x40330805);
  Bu_EDView = sheet::ToolButton(this, Pa_Track, 152, "ED", 0x40330806);
  // Each view button gets its own group index (1, 2, 3) and allows all up. Each one therefore
  // toggles on its own instead of acting as a radio set.
  int group = 1;
  for (auto* b : {Bu_DCView, Bu_PlusView, Bu_EDView}) {
    b->SetGroupIndex(group++);
    b->SetAllowAllUp(true);
  }
  Bu_DCView->SetDown(true);
  La_Measure = sheet::Make<vcl::TLabel>(this, Pa_Track, 180, 2, 60, 13);
  La_ENum = sheet::Make<vcl::TLabel>(this, Pa_Track, 180, 16, 60, 13);
  La_ENum->SetCaption("0");
  // Placed at 400 here; Resize2 moves it to the right edge and hides it when it would overlap the
  // labels.
  Ch_AutoScroll = sheet::Make<vcl::TCheckBox>(this, Pa_Track, 400, 7, 130, 17);
  Ch_AutoScroll->SetCaption("Auto scroll");

  // One scroll position per track slot, from 0 to kLastTrack. The scroll position is the track
  // shown in the first list row.
  Sc_Track = sheet::Make<vcl::TScrollBar>(this, this, 498, sheet::kToolbarHeight, sheet::kScrollBarSize, 200);
  Sc_Track->SetKind(vcl::sbVertical);
  Sc_Track->SetParams(0, 0, sheet::kLastTrack);
  Sc_Measure = sheet::Make<vcl::TScrollBar>(this, this, 207, 296, 200, sheet::kScrollBarSize);
  Sc_Measure->SetKind(vcl::sbHorizontal);
  // Because Align is none, the status bar stays a small grip at the bottom-right corner.
  // FormResize places it there again on every resize.
  Sb_Resize = sheet::Make<vcl::TStatusBar>(this, this, 498, 294, 17, 19);
  Sb_Resize->SetAlign(vcl::alNone);
  Sb_Resize->SetBounds(498, 294, 17, 19);

  // The default button is placed below the visible area, and FormResize keeps it at client height
  // + 1. Enter therefore clicks it and reaches Bu_InputClick without the button ever being seen.
  Bu_Input = sheet::Make<vcl::TButton>(this, this, 0, 400, 16, 16);
  Bu_Input->SetDefault(true);
  // A hidden scroll bar that takes the keyboard focus. Key presses then go to the form's handlers
  // instead of to a visible control.
  Sc_Dummy = sheet::Make<vcl::TScrollBar>(this, this, 20, 400, 16, 16);
  Ed_TrackName = sheet::Make<vcl::TEdit>(this, this, 76, 0, 132, 19);
  Ed_TrackName->SetVisible(false);
  // Device picker, shown over the device cell while it is edited. It starts at kListFixedWidth and
  // is 211 wide.
  Co_DeviceName = sheet::Make<vcl::TComboBox>(this, this, kListFixedWidth, 0, 211, 19);
  Co_DeviceName->SetStyle(vcl::csDropDownList);
  Co_DeviceName->SetDropDownCount(24);
  Co_DeviceName->SetVisible(false);
  Ed_ValueEdit = sheet::Make<vcl::TEdit>(this, this, 0, 0, 35, 19);
  Ed_ValueEdit->SetVisible(false);
  Sc_ValueEdit = sheet::Make<vcl::TScrollBar>(this, this, 0, 0, 13, 19);
  Sc_ValueEdit->SetKind(vcl::sbVertical);
  Sc_ValueEdit->SetVisible(false);
  // Hidden image that FormShow fills with a face gradient.
  Im_Wall = sheet::Make<vcl::TImage>(this, this, 0, 0, 64, 64);
  Im_Wall->SetVisible(false);
  Im_Wall->Picture()->Bitmap()->SetSize(64, 64);

  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  // 30 ms between polls until AppSetting supplies a different redraw delay; the timer applies that
  // delay on each tick.
  Ti_Check->SetInterval(30);

  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  // All three view buttons share one handler, because any change of visible columns needs the same
  // relayout.
  Bu_DCView->OnClick = Bu_PlusView->OnClick = Bu_EDView->OnClick = [this](vcl::TObject* s) { Bu_DCViewClick(s); };
  Bu_EventList->OnClick = [this](vcl::TObject* s) { Bu_EventListClick(s); };
  Bu_PianoRoll->OnClick = [this](vcl::TObject* s) { Bu_PianoRollClick(s); };
  Bu_ScoreRoll->OnClick = [this](vcl::TObject* s) { Bu_ScoreRollClick(s); };
  Bu_StepRec->OnClick = [this](vcl::TObject* s) { Bu_StepRecClick(s); };
  Bu_Input->OnClick = [this](vcl::TObject* s) { Bu_InputClick(s); };
  Ch_AutoScroll->OnClick = [this](vcl::TObject* s) { Ch_AutoScrollClick(s); };
  Sc_Track->OnChange = [this](vcl::TObject* s) { Sc_TrackChange(s); };
  Sc_Measure->OnChange = [this](vcl::TObject* s) { Sc_MeasureChange(s); };
  Sc_Measure->OnScroll = [this](vcl::TObject*, vcl::TScrollCode code, int&) {
    // A user's scroll while playing stops the automatic scrolling.
    if (code != vcl::scEndScroll && seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
  };
  // An editor that loses the focus commits; one already hidden (the focus
  // leaving it late, as another editor opens) has nothing to commit.
  Ed_TrackName->OnExit = [this](vcl::TObject* s) {
    if (Ed_TrackName->Visible()) EraseInputBoxes(s);
  };
  Co_DeviceName->OnExit = [this](vcl::TObject* s) {
    if (Co_DeviceName->Visible()) EraseInputBoxes(s);
  };
  // Picking an entry from the device list commits at once, without waiting for the focus to leave.
  Co_DeviceName->OnClick = [this](vcl::TObject* s) { EraseInputBoxes(s); };
  Ed_ValueEdit->OnExit = [this](vcl::TObject* s) {
    // The value edit box and its spin bar act as one editor. Focus moving from one to the other
    // does not commit; only leaving both does.
    if (Ed_ValueEdit->Visible() && !Sc_ValueEdit->Focused()) EraseInputBoxes(s);
  };
  Sc_ValueEdit->OnExit = [this](vcl::TObject* s) {
    if (Sc_ValueEdit->Visible() && !Ed_ValueEdit->Focused()) EraseInputBoxes(s);
  };
  Ed_ValueEdit->OnChange = [this](vcl::TObject* s) { Ed_ValueEditChange(s); };
  Sc_ValueEdit->OnChange = [this](vcl::TObject* s) { Sc_ValueEditChange(s); };

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState sh, int delta, vcl::TPoint, bool& handled) {
    FormMouseWheel(sh, delta);
    handled = true;
  };
  // Wheel messages sent to the window: the distance in the high word
  // (WM_MOUSEWHEEL) or the low word (the registered roll message), the key
  // state in the other; bit value 1 scrolls the measure grid.
  auto wheelMessage = [this](vcl::TMessage& m, bool roll) {
    // DecodeWheelMessage splits WParam into a distance and key bits, choosing the words according
    // to roll.
    const WheelMessageStep step = DecodeWheelMessage(m.WParam, roll);
    vcl::TShiftState shift = 0;
    // Key bit 1 becomes Shift, which makes FormMouseWheel scroll the measures; bit 4 becomes Ctrl.
    if (step.keys & 1) shift |= vcl::ssShift;
    if (step.keys & 4) shift |= vcl::ssCtrl;
    FormMouseWheel(shift, step.delta);
    m.Result = 0;
  };
  SetMessageHandler(vcl::WM_MOUSEWHEEL, [wheelMessage](vcl::TMessage& m) { wheelMessage(m, false); });
  // A registered roll message id that is already known is reused; otherwise the message is
  // registered by name here.
  const vcl::UINT roll = WheelRollMsg != 0 ? WheelRollMsg : vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG");
  SetMessageHandler(roll, [wheelMessage](vcl::TMessage& m) { wheelMessage(m, true); });
}

void TFo_Track::MakeJewels() {
  // Builds 18 jewel bitmaps, 13 by 13 each. Index 0 uses the button face colour and index 1 a
  // darkened button shadow. Index i from 2 on uses track colour i + 1, mixed 90% toward its light
  // variant.
  for (int i = 0; i < 18; ++i) {
    vcl::TColor face;
    if (i == 0) {
      face = sheet::Rgb(vcl::clBtnFace);
    } else if (i == 1) {
      // Half brightness of the shadow colour. The mask keeps only the low 24 colour bits.
      face = ScaleBrightness(sheet::Rgb(vcl::clBtnShadow), 0.5f) & 0xFFFFFF;
    } else {
      face = sheet::Mix(TrackColor(i + 1), TrackColorLight(i + 1), 0.9f);
    }
    auto bitmap = std::make_unique<vcl::TBitmap>(13, 13);
    bitmap->Canvas()->Brush()->SetColor(vcl::clBtnFace);
    bitmap->Canvas()->FillRect(vcl::Rect(0, 0, 13, 13));
    // The jewel is given the face colour with red and blue swapped, and uses it for both of its
    // colour arguments.
    const TPixel kit = SwapRedBlue(face);
    TJuel jewel(13, 2, 0x000000, 0xFFFFFF, kit, kit);
    jewel.DrawTo(bitmap.get(), 0, 0);
    // Repaints the four corner pixels in the button face colour, which rounds off the square
    // bitmap.
    for (auto [x, y] : {std::pair{0, 0}, {12, 0}, {0, 12}, {12, 12}}) bitmap->Canvas()->SetPixels(x, y, vcl::clBtnFace);
    JewelBitmaps[static_cast<size_t>(i)] = std::move(bitmap);
  }
}

// Null when there is no main window.
AudioProject* TFo_Track::Project() const { return Main != nullptr ? &Main->Project() : nullptr; }

// ------------------------------------------------------------ lifecycle

void TFo_Track::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*Ch_AutoScroll, 0x7F000001);
  CaptionMenus();
  FillFaceGradient(*Im_Wall);
  // The soft synths of the plug-in registry, once, below the fixed items.
  if (plugInItems_ == 0) {
    int index = 0;
    // The plug-in menu is built on the first show only. A nonzero plugInItems_ count stops it from
    // being built again when the window is shown again.
    plugInItems_ = BuildPlugInMenu(this, true, index, "", Po_PlugIn->Items(),
                                   [this](vcl::TObject* s) { PlugInMenuClick(s); });
  }
  // The separator shows only when at least one plug-in item was added.
  PP_Sep0->SetVisible(plugInItems_ > 0);
  PlugInPopupPending = 0;
  // Forces a full repaint of the grid after showing.
  PaintedFirstMeasure = PaintedTrackTop = -9999;
}

void TFo_Track::FormActivate(vcl::TObject* /*Sender*/) {
  const int target = seq_.song.GetEditTarget();
  // Edit targets above 9 are mapped onto the MIDI edit targets: 11 becomes 1 and any other such
  // value becomes 0.
  if (target > 9) seq_.song.SetMidiEditTarget(target == 11 ? 1 : 0);
}

// Losing activation commits and closes any open in-place editor.
void TFo_Track::FormDeactivate(vcl::TObject* Sender) { EraseInputBoxes(Sender); }

void TFo_Track::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // The three column view buttons are saved; the constructor reads them back under the same keys.
  if (IniFile != nullptr) {
    IniFile->WriteBool("Tonwerk", "Track_DCView", Bu_DCView->Down());
    IniFile->WriteBool("Tonwerk", "Track_PlusView", Bu_PlusView->Down());
    IniFile->WriteBool("Tonwerk", "Track_EDView", Bu_EDView->Down());
  }
  if (AppStatus != nullptr && Fo_Track == this) AppStatus->TrackWindowOpen = false;
  Ti_Check->SetEnabled(false);
  // caFree frees the form after closing, so the destructor runs next.
  Action = vcl::caFree;
}

// ------------------------------------------------------------ layout

int TFo_Track::FullListWidth() const {
  // The list width is the fixed columns plus each shown group. For example, with DC and ED down it
  // is kListFixedWidth + kDeviceViewWidth + kPatchViewWidth.
  return kListFixedWidth + (Bu_DCView->Down() ? kDeviceViewWidth : 0) + (Bu_PlusView->Down() ? kPlusViewWidth : 0) +
         (Bu_EDView->Down() ? kPatchViewWidth : 0);
}

// Column groups are chained: the key/velocity group follows the device group if DC is down,
// otherwise it follows the fixed columns.
int TFo_Track::PlusLeft() const { return Bu_DCView->Down() ? kListFixedWidth + kDeviceViewWidth : kListFixedWidth; }

// The patch group follows the key/velocity group when that is shown, otherwise it starts where
// that group would start.
int TFo_Track::PatchLeft() const { return Bu_PlusView->Down() ? PlusLeft() + kPlusViewWidth : PlusLeft(); }

// Maps a list x coordinate to a cell kind. The fixed columns split at 18/43/54/65/76, so x = 30 is
// the number cell and x = 60 the mute cell. Anything past 75 counts as the name cell unless a
// shown group's span covers it.
int TFo_Track::CellKindAt(int x) const {
  int k;
  if (x < 18) {
    k = kCellMark;
  } else if (x <= 42) {
    k = kCellNumber;
  } else if (x <= 53) {
    k = kCellRecord;
  } else if (x <= 64) {
    k = kCellMute;
  } else if (x <= 75) {
    k = kCellSolo;
  } else {
    k = kCellName;
  }
  // Each shown group overrides the name kind inside its spans. For example, the device cell is d
  // to d + 209 and the channel cell d + 210 to d + 243, matching the lines drawn by
  // DrawColumnLines.
  const int d = DeviceLeft(), p = PlusLeft(), e = PatchLeft();
  if (Bu_DCView->Down()) {
    if (x >= d && x <= d + 209) k = kCellDevice;
    if (x >= d + 210 && x <= d + 243) k = kCellChannel;
  }
  if (Bu_PlusView->Down()) {
    if (x >= p && x <= p + 48) k = kCellKey;
    if (x >= p + 49 && x <= p + 96) k = kCellVelocity;
  }
  if (Bu_EDView->Down()) {
    if (x >= e && x <= e + 180) k = kCellPatch;
    if (x >= e + 181 && x <= e + 222) k = kCellVolume;
    if (x >= e + 223 && x <= e + 265) k = kCellPan;
  }
  return k;
}

// Returns the 1-based index of a header caption, for example "Tr." gives 1, "R" gives 9 and "Pan"
// gives 12. An empty caption gives 0 and an unknown caption gives -1.
int TFo_Track::GetColType(const std::string& header) {
  static const char* const kWords[] = {"Tr.",     "M",   "S",   "Track Name", "Device Name", "Ch",
                                       "Key",     "Vel", "R",   "Patch",      "Vol",         "Pan"};
  if (header.empty()) return 0;
  for (int i = 0; i < 12; ++i) {
    if (header == kWords[i]) return i + 1;
  }
  return -1;
}

void TFo_Track::FormResize(vcl::TObject* /*Sender*/) {
  // Resizes that arrive after teardown has begun are ignored.
  if (Closing != 0) return;
  const int cw = ClientWidth(), ch = ClientHeight();
  const int bar = Pa_Track->Height();
  Sb_Resize->SetBounds(cw - 17, ch - 19, 17, 19);
  PaintedFirstMeasure = PaintedTrackTop = -9999;
  // Keeps the hidden default button and focus bar just below the client area, so they stay
  // off-screen at every size.
  Bu_Input->SetTop(ch + 1);
  Sc_Dummy->SetTop(ch + 1);
  // A splitter width narrower than the fixed columns is widened to kListFixedWidth, so the track
  // number, R/M/S and name columns cannot be cut off.
  if (ListWidthOverride >= 1 && ListWidthOverride <= kListFixedWidth - 1) ListWidthOverride = kListFixedWidth;
  const int full = FullListWidth();
  // A splitter width wider than the shown columns is dropped, and the list falls back to its full
  // width.
  if (ListWidthOverride > full) ListWidthOverride = -1;
  ListBitmap->SetSize(ListWidthOverride > 0 ? ListWidthOverride : full, std::max(1, ch - bar));
  ListWidth = ListBitmap->Width();
  ListTop = bar;
  GridWidth = cw - ListWidth - Sc_Track->Width();
  // The grid height leaves 17 pixels for the measure scroll bar. For example, a 313-high client
  // with a 31-high bar gives 282 and then 265. Below 35 pixels it is fixed at 18.
  GridHeight = ch - bar >= 35 ? ch - bar - 17 : 18;
  SetupScrollBars();
  Sb_Resize->SetBounds(cw - 17, ch - 19, 17, 19);
  Bi_TrackPaint(this, true);
  Pa_MeasurePaint(this);
  Resize2();
  // Records the wall setting in use; FormPaint compares against it to notice a change.
  WallSeen = AppSetting != nullptr && AppSetting->GetTTWall() ? 1 : 0;
}

void TFo_Track::SetupScrollBars() {
  RefreshScrollBar(*Sc_Track);
  RefreshScrollBar(*Sc_Measure);
  const int cw = ClientWidth(), ch = ClientHeight();
  const int bar = Pa_Track->Height();
  // The measure bar runs from the list edge to the track bar's column. Its top is never above bar
  // + 18, so it stays below the header row.
  Sc_Measure->SetBounds(ListWidth, std::max(ch - 17, bar + 18), cw - ListWidth - 17, 17);
  int h = ch - bar;
  // Track bar height: the list area minus the measure bar when that bar has width. If the grid is
  // 18 high or less, the height is 18.
  if (Sc_Measure->Width() > 0) h = GridHeight > 18 ? h - 17 : 18;
  Sc_Track->SetBounds(cw - 17, bar, 17, std::max(1, h));
  // a is the number of whole rows below the first line. A page is one row less, so 13 rows give a
  // page of 12; fewer than 3 rows give 1.
  const int a = (h - 1) / kTrackRowHeight;
  Sc_Track->SetLargeChange(a < 3 ? 1 : a - 1);
  Sc_Track->SetPageSize(Sc_Track->LargeChange());
  Sc_Track->SetMax(sheet::kLastTrack);
  Sc_Measure->SetLargeChange(1);
  Sc_Measure->SetPageSize(1);
  const int end = seq_.song.GetEndMeasure();
  // A position at or beyond the new end is reset to 0 before the maximum shrinks under it.
  if (Sc_Measure->Position() >= end) Sc_Measure->SetPosition(0);
  Sc_Measure->SetMax(end);
  // A page of measures is as many measure columns as fit the bar's width, and at least 1.
  Sc_Measure->SetLargeChange(std::max(1, (Sc_Measure->Width() - 1) / kMeasureColumn));
}

void TFo_Track::Resize2() {
  const int cw = ClientWidth();
  // The measure and event-count labels follow the list edge and hide when they would not fit
  // inside the client width with a 10-pixel margin.
  for (vcl::TLabel* l : {La_Measure, La_ENum}) {
    l->SetLeft(ListWidth + 2);
    l->SetVisible(ListWidth + l->Width() + 10 < cw);
  }
  // The auto-scroll box sits at the right edge and is shown only when it clears the wider of the
  // two labels by 8 pixels.
  const int x = cw - Ch_AutoScroll->Width() - 8;
  Ch_AutoScroll->SetLeft(x);
  const int right = ListWidth + std::max(La_Measure->Width(), La_ENum->Width()) + 8;
  Ch_AutoScroll->SetVisible(right < x);
}

void TFo_Track::PrintLa_Measure() {
  // Shows the first visible measure and the selected range, all 1-based. FirstMeasure 0 with range
  // 4 to 7 reads "1(5-8)".
  La_Measure->SetCaption(std::to_string(FirstMeasure + 1) + "(" + std::to_string(RangeStart + 1) + "-" +
                         std::to_string(RangeEnd + 1) + ")");
  Resize2();
}

void TFo_Track::ViewButtonCheck() {
  // A change of visible columns discards any splitter width, because the old width was chosen for
  // another column set.
  ListWidthOverride = -1;
  FormResize(this);
}

// ------------------------------------------------------------ painting the list

void TFo_Track::DrawColumnLines(vcl::TCanvas& c, int top, int bottom, bool header) {
  // x positions of the fixed column separators.
  std::vector<int> xs = {18, 43, 54, 65, 76};
  // In the header row the line at kListFixedWidth is left out; the rows below get it.
  if (!header) xs.push_back(kListFixedWidth);
  const int d = DeviceLeft(), p = PlusLeft(), e = PatchLeft();
  if (Bu_DCView->Down()) xs.insert(xs.end(), {d, d + 210});
  if (Bu_PlusView->Down()) xs.insert(xs.end(), {p, p + 49});
  if (Bu_EDView->Down()) xs.insert(xs.end(), {e, e + 181, e + 223});
  c.Pen()->SetColor(vcl::clBtnShadow);
  for (int x : xs) sheet::Line(c, x, top, x, bottom);
}

std::string TFo_Track::PatchText(int track) const {
  const Song& song = seq_.song;
  const int port = song.GetTrackPort(track);
  // Ports numbered past the MIDI ports are soft synths; their name is shown instead of a patch.
  if (port >= MidiPortCount()) return seq_.synths.GetSoftSynthName(port - MidiPortCount());
  int key = GetTrackBankProgram(song, track);
  // Without a bank/program on the track, key 0xFFFFFF is used. It only matches patches that
  // PatchKeyMatches accepts for it, and otherwise gives "-".
  if (key < 0) key = 0xFFFFFF;
  std::string text;
  if (AppStatus != nullptr && port >= 0) {
    // The definition is looked up by port * 16 + channel; for example, port 2 channel 3 is slot
    // 35.
    if (const TImdDefinition* def = AppStatus->DefinitionFor(port * 16 + song.GetTrackChannelOrZero(track))) {
      // Every matching patch names it; the last match stays.
      for (const auto& bank : def->Banks) {
        for (const auto& patch : bank->Patches) {
          if (PatchKeyMatches(patch->Key, key)) text = patch->Name;
        }
      }
    }
  }
  if (!text.empty()) return text;
  if (key == 0xFFFFFF) return "-";
  // With no patch name, the key's three bytes are shown low to high. For example, key 0x050100
  // gives "(#0=0:#32=1:PRG=5)".
  return "(#0=" + sheet::ByteText(key & 0xFF) + ":#32=" + sheet::ByteText(key >> 8 & 0xFF) + ":PRG=" + sheet::ByteText(key >> 16 & 0xFF) +
         ")";
}

void TFo_Track::DrawRowContent(vcl::TCanvas& c, int t, int y, float f) {
  const Song& song = seq_.song;
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  // A marker box at the left shows that the track is selected.
  if (song.IsTrackSelected(t)) DrawMarkerBox(c, 5, y + 2);
  c.Brush()->SetStyle(vcl::bsClear);
  static const char* const kConductor[] = {"Tem", "Met", "Key"};
  // The conductor tracks show short names. Other tracks show t - 2, padded to three digits, so t =
  // 3 gives "001" and t = 123 gives "121".
  const std::string number = t < kFirstMusicTrack ? kConductor[t] : [t] {
    const std::string n = "00" + std::to_string(t - 2);
    return n.substr(n.size() - 3);
  }();
  c.TextOut(21, y, number);
  // A missing track shows only its number.
  if (!song.TrackExists(t)) return;
  if (song.GetTrackRecArm(t)) {
    c.Font()->SetColor(vcl::clRed);
    c.TextOut(46, y, "R");
  }
  if (song.GetTrackMute(t)) {
    c.Font()->SetColor(vcl::clBlue);
    c.TextOut(57, y, "M");
  }
  if (song.GetTrackSolo(t)) {
    c.Font()->SetColor(vcl::clGreen);
    c.TextOut(68, y, "S");
  }
  static const char* const kNames[] = {"Tempo Track", "Meter Track", "Key Track"};
  // Names of music tracks are converted from CP932 to UTF-8; an empty name is shown as "(No
  // Name)".
  std::string name = t < kFirstMusicTrack ? kNames[t] : Cp932ToUtf8(song.GetTrackName(t));
  if (name.empty()) name = "(No Name)";
  c.Font()->SetColor(TrackColor(t));
  c.TextOut(79, y, name);
  c.Font()->SetColor(vcl::clBlack);
  // The conductor tracks have no device, transpose or patch columns.
  if (t < kFirstMusicTrack) return;
  const int d = DeviceLeft(), p = PlusLeft(), e = PatchLeft();
  if (Bu_DCView->Down()) {
    // The device name is cut to 28 characters so it fits the device cell.
    c.TextOut(d + 3, y, sheet::FirstCharacters(GetPortDisplayName(song.GetTrackPort(t), seq_), 28));
    c.TextOut(d + 213, y, std::to_string(song.GetTrackChannel(t) + 1));
  }
  if (Bu_PlusView->Down()) {
    c.TextOut(p + 3, y, std::to_string(song.GetTrackTranspose(t)));
    c.TextOut(p + 52, y, std::to_string(song.GetTrackVelocityOffset(t)));
  }
  if (Bu_EDView->Down()) {
    c.TextOut(e + 3, y, PatchText(t));
    const vcl::TColor barColor = sheet::Mix(TrackColorLight(t), vcl::clWhite, f);
    // The values shown under the Vol and Pan headers. A value outside 0 to 127 means there is none
    // to show, and a "-" is drawn.
    const int v = GetTrackSceneByte(song, t, 12);
    if (v < 0 || v > 127) {
      c.TextOut(e + 184, y, "-");
    } else {
      c.Brush()->SetColor(barColor);
      // The volume bar scales 0 to 127 onto 38 pixels: 64 gives 19 and 127 gives 37.
      c.FillRect(vcl::Rect(e + 184, y, e + 184 + v * 38 / 128, y + 13));
      c.Brush()->SetStyle(vcl::bsClear);
      c.TextOut(e + 184, y, std::to_string(v));
    }
    const int n = GetTrackSceneByte(song, t, 16);
    if (n < 0 || n > 127) {
      c.TextOut(e + 227, y, "-");
    } else {
      // The pan bar grows from the cell centre at e + 245. For n = 64, (2560 - 80) / 128 = 19 and
      // the bar is empty. For n = 0 it reaches left to e + 226, and for n = 127 right to e + 265.
      const int x1 = e + 245, x2 = e + 226 + (40 * n - 80) / 128;
      c.Brush()->SetColor(barColor);
      c.FillRect(vcl::Rect(std::min(x1, x2), y, std::max(x1, x2), y + 13));
      c.Brush()->SetStyle(vcl::bsClear);
      c.TextOut(e + 227, y, std::to_string(n));
    }
  }
  c.Brush()->SetStyle(vcl::bsSolid);
}

// With redraw false, the bitmap already drawn is copied to the screen again. With redraw true, the
// whole list is drawn into ListBitmap first.
void TFo_Track::Bi_TrackPaint(vcl::TObject* /*Sender*/, bool redraw) {
  if (Closing != 0) return;
  if (redraw) {
    vcl::TCanvas& c = *ListBitmap->Canvas();
    const int w = ListBitmap->Width(), h = ListBitmap->Height();
    DrawnCurrentTrack = seq_.recorder.GetCurrentTrack();
    c.Pen()->SetMode(vcl::pmCopy);
    c.Pen()->SetStyle(vcl::psSolid);
    // The header row is a vertical gradient from button face to shadow, one line per pixel row.
    for (int y = 0; y < kTrackRowHeight; ++y) {
      c.Pen()->SetColor(sheet::Mix(vcl::clBtnFace, vcl::clBtnShadow, static_cast<float>(y) / 17.0f));
      sheet::Line(c, 0, y, w, y);
    }
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(sheet::Mix(vcl::clWindow, vcl::clBtnFace, 0.5f));
    c.FillRect(vcl::Rect(0, kTrackRowHeight, w, h));
    const int p = Sc_Track->Position();
    const int cur = DrawnCurrentTrack;
    // The current track's row gets the window colour, but only when it lies in the visible range
    // that TrackRowVisible also uses.
    if (cur >= p && cur <= p + Sc_Track->LargeChange() + 1) {
      c.Brush()->SetColor(vcl::clWindow);
      c.FillRect(vcl::Rect(1, 18 * (cur - p) + 19, w - 1, 18 * (cur - p) + 36));
    }
    c.Pen()->SetColor(vcl::clBtnShadow);
    sheet::Line(c, 0, 0, 0, h);
    // Separators are drawn twice: the header set, which lacks the kListFixedWidth line, then the
    // body set from the header's bottom edge down.
    DrawColumnLines(c, 0, kTrackRowHeight, true);
    c.Pen()->SetColor(vcl::clBtnShadow);
    sheet::Line(c, 0, 0, w, 0);
    sheet::Line(c, 0, kTrackRowHeight, w, kTrackRowHeight);
    DrawColumnLines(c, kTrackRowHeight, h, false);
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->SetColor(vcl::clWhite);
    c.TextOut(21, 3, "Tr.");
    c.TextOut(46, 3, "R");
    c.TextOut(57, 3, "M");
    c.TextOut(68, 3, "S");
    c.TextOut(79, 3, "Track Name");
    const int d = DeviceLeft(), pl = PlusLeft(), e = PatchLeft();
    if (Bu_DCView->Down()) {
      c.TextOut(d + 3, 3, "Device Name");
      c.TextOut(d + 213, 3, "Ch");
    }
    if (Bu_PlusView->Down()) {
      c.TextOut(pl + 3, 3, "Key+");
      c.TextOut(pl + 52, 3, "Vel+");
    }
    if (Bu_EDView->Down()) {
      c.TextOut(e + 3, 3, "Patch");
      c.TextOut(e + 184, 3, "Vol");
      c.TextOut(e + 227, 3, "Pan");
    }
    c.Brush()->SetStyle(vcl::bsSolid);
    // Row q shows track p + q. Its bottom line is at 18q + 36 and its text at 18q + 21. Rows past
    // kLastTrack stay empty.
    for (int q = 0; q < h / kTrackRowHeight; ++q) {
      c.Pen()->SetColor(vcl::clBtnShadow);
      sheet::Line(c, 0, 18 * q + 36, w, 18 * q + 36);
      const int t = p + q;
      // The current row's bars use a stronger mix toward the light track colour, 0.6 instead of
      // 0.3.
      if (t <= sheet::kLastTrack) DrawRowContent(c, t, 18 * q + 21, t == cur ? 0.6f : 0.3f);
    }
    c.Pen()->SetColor(vcl::clBtnShadow);
    sheet::Line(c, w - 1, 0, w - 1, h);
  }
  // The bitmap is placed below the toolbar.
  Canvas()->Draw(0, ListTop, ListBitmap.get());
}

bool TFo_Track::TrackRowVisible(int track) const {
  const int p = Sc_Track->Position();
  // Visible means from the first row through LargeChange + 1 rows further, which includes a partly
  // shown last row. For example, with position 10 and page 12, tracks 10 to 23 count.
  return track >= p && track <= p + Sc_Track->LargeChange() + 1;
}

void TFo_Track::RefreshTrack(int t) {
  if (Closing != 0 || t < 0 || t > sheet::kLastTrack) return;
  // b is the row's offset in the list body; track 12 with position 10 gives b = 36, so the row
  // spans 55 to 72 in the bitmap.
  const int b = 18 * (t - Sc_Track->Position());
  // Rows above the scroll position, or rows that would reach the bitmap's bottom, are not drawn.
  if (t < Sc_Track->Position() || b + 18 >= ListBitmap->Height()) return;
  vcl::TCanvas& c = *ListBitmap->Canvas();
  const int w = ListBitmap->Width();
  const bool current = t == seq_.recorder.GetCurrentTrack();
  const float f = current ? 0.6f : 0.3f;
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(current ? sheet::Rgb(vcl::clWindow) : sheet::Mix(vcl::clWindow, vcl::clBtnFace, 0.5f));
  c.FillRect(vcl::Rect(1, b + 19, w - 1, b + 36));
  const vcl::TColor lit = sheet::Mix(TrackColorLight(t), vcl::clWhite, f);
  // A lit activity lamp fills the track number cell.
  if (LampStates[static_cast<size_t>(t)] != 0) {
    c.Brush()->SetColor(lit);
    c.FillRect(vcl::Rect(21, b + 21, 41, b + 34));
  }
  const int level = MeterLevels[static_cast<size_t>(t)];
  if (level > 0) {
    c.Brush()->SetColor(lit);
    // The meter fills the name cell in proportion, up to 126 pixels at level 100 (the timer caps
    // levels at 100).
    c.FillRect(vcl::Rect(79, b + 21, 79 + level * 126 / 100, b + 34));
  }
  DrawColumnLines(c, b + 19, b + 36, false);
  DrawRowContent(c, t, b + 21, f);
  const vcl::TRect row = vcl::Rect(1, b + 19, w - 1, b + 36);
  // Only this row is copied to the screen, shifted down by ListTop.
  Canvas()->CopyRect(vcl::Rect(1, b + 19 + ListTop, w - 1, b + 36 + ListTop), &c, row);
}

void TFo_Track::FormPaint(vcl::TObject* /*Sender*/) {
  // If the wall setting changed since the last resize, the layout and bitmaps are rebuilt instead
  // of simply repainted.
  const uint8_t wall = AppSetting != nullptr && AppSetting->GetTTWall() ? 1 : 0;
  if (wall == WallSeen) {
    Bi_TrackPaint(this, false);
    Pa_MeasurePaint(this);
  } else {
    PaintedFirstMeasure = PaintedTrackTop = -9999;
    FormResize(this);
  }
}

// ------------------------------------------------------------ the timer

void TFo_Track::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  Song& song = seq_.song;
  // A tick does nothing while the sequencer is busy, during teardown, after the timer has been
  // disabled (for example while a key is held) or while minimised.
  if (song.IsSequencerBusy() || Closing != 0 || !Ti_Check->Enabled() || WindowState() == vcl::wsMinimized) return;
  // 1. The interval.
  if (AppSetting != nullptr) {
    const int delay = AppSetting->GetRedrawDelay();
    // A redraw delay of zero or less keeps the current interval.
    if (delay > 0 && static_cast<int>(Ti_Check->Interval()) != delay) Ti_Check->SetInterval(static_cast<unsigned>(delay));
  }
  // 2. The event count.
  if (song.GetEventCount() != ShownEventCount) {
    ShownEventCount = song.GetEventCount();
    La_ENum->SetCaption(std::to_string(ShownEventCount) + UITextOr(0x40330F01, " event(s)"));
    Resize2();  // a longer count shows only where it fits
  }
  // 3. The song's length.
  if (Sc_Measure->Max() != song.GetEndMeasure()) SetupScrollBars();
  // 4. The editor buttons.
  const bool editors = song.GetSelectedTrackCount() > 0;
  if (Bu_EventList->Enabled() != editors) {
    for (auto* b : {Bu_EventList, Bu_PianoRoll, Bu_ScoreRoll}) b->SetEnabled(editors);
    for (auto* i : {PT_EventList, PT_PianoRoll, PT_ScoreRoll}) i->SetEnabled(editors);
  }
  // 5. Menus.
  EnableMenus();
  // 6. The title.
  if (song.GetSongTitle() != ShownTitle) {
    ShownTitle = song.GetSongTitle();
    SetCaption(UITextOr(0x40330F00, "Track - ") + Cp932ToUtf8(ShownTitle));
  }
  // 7. Changed tracks and measure maps. While instrument definitions are
  // being loaded the patch names are not known yet.
  const bool definitionsReady =
      AppStatus == nullptr || AppStatus->DefinitionsLoaded || AppStatus->DefinitionCount == 0;
  // Changes are handled only once the instrument definitions have loaded. ChangeCountSeen stays
  // behind during loading, so a later tick still sees the change.
  if (song.GetChangeCount() != ChangeCountSeen && definitionsReady) {
    ChangeCountSeen = song.GetChangeCount();
    for (int t = 0; t < kTrackSlots; ++t) {
      const int view = song.GetTrackViewCount(t);
      // A changed view count repaints the track's row only if that row is on screen. The count is
      // recorded either way.
      if (view == ViewCounts[static_cast<size_t>(t)]) continue;
      if (TrackRowVisible(t)) RefreshTrack(t);
      ViewCounts[static_cast<size_t>(t)] = view;
    }
    bool rebuilt = false;
    for (int t = 0; t < kTrackSlots; ++t) {
      const int data = song.GetTrackDataCount(t);
      if (data == DataCounts[static_cast<size_t>(t)]) continue;
      // A changed data count calls RefreshEvent with t + 1. Any such change forces a full grid
      // repaint afterwards.
      RefreshEvent(t + 1);
      DataCounts[static_cast<size_t>(t)] = data;
      rebuilt = true;
    }
    if (rebuilt) {
      PaintedFirstMeasure = PaintedTrackTop = -9999;
      Pa_MeasurePaint(this);
    }
  }
  // 8. Activity of the music tracks.
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    const size_t i = static_cast<size_t>(t);
    const bool exists = song.TrackExists(t);
    // Missing tracks are skipped once their lamp and meter are dark. A track that vanished while
    // lit is drawn dark once.
    if (!exists && LampStates[i] == 0 && MeterLevels[i] == 0) continue;
    // Output activity and meters are indexed by t - 3.
    const uint8_t lamp = exists && seq_.output.TrackActive(t - 3) ? 1 : 0;
    // Meter levels are capped at 100, the full scale of the bar in RefreshTrack.
    const int level = exists ? std::min(seq_.output.GetTrackMeter(t - 3), 100) : 0;
    if (lamp != LampStates[i] || level != MeterLevels[i]) {
      LampStates[i] = lamp;
      MeterLevels[i] = level;
      RefreshTrack(t);
    }
  }
  // 9. The measure range.
  CheckMeasureRange();
  // 10. The current track.
  const int current = seq_.recorder.GetCurrentTrack();
  // When the current track changes, the old and new rows are repainted, each only if visible.
  if (current != DrawnCurrentTrack) {
    const int old = DrawnCurrentTrack;
    DrawnCurrentTrack = current;
    if (TrackRowVisible(old)) RefreshTrack(old);
    if (TrackRowVisible(current)) RefreshTrack(current);
  }
  // 11. Step recording.
  const bool step = !seq_.transport.GetPlaying() && current >= kFirstMusicTrack;
  if (Bu_StepRec->Enabled() != step) {
    Bu_StepRec->SetEnabled(step);
    PT_StepRec->SetEnabled(step);
  }
  // 12. Following the play position.
  if (Ch_AutoScroll->Checked() && seq_.transport.GetPlaying()) CheckScroll();
  // 13. The current measure's marker.
  CheckMeasureMarker();
  // 14. The editor a double-click or Enter asked for.
  if (OpenEditorPending != 0) {
    OpenEditorPending = 0;
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
    song.SelectTrack(DrawnCurrentTrack, true);
    PublishChanges();
    Bi_TrackPaint(this, true);
    switch (AppSetting != nullptr ? AppSetting->GetOpenWindowOnDblClick() : 0) {
      case 0: Bu_EventListClick(this); break;
      case 1: Bu_PianoRollClick(this); break;
      case 2: Bu_ScoreRollClick(this); break;
      default: break;
    }
  }
}

void TFo_Track::CheckScroll() {
  // The target is the measure before the current one, and never below 0.
  const int target = std::max(0, seq_.song.GetCurrentMeasure() - 1);
  int pos = Sc_Measure->Position();
  // In page mode the bar jumps a whole page at a time until the target lies in [pos, pos + page -
  // 1]. For example, pos 0, page 8 and target 19 step to 8, then 16.
  if (GetScrollType() != 0) {
    const int page = std::max(1, Sc_Measure->LargeChange());
    while (pos > target) pos -= page;
    while (pos + page - 1 < target) pos += page;
    Sc_Measure->SetPosition(std::clamp(pos, 0, Sc_Measure->Max()));
  } else if (target != pos) {
    // In continuous mode the target becomes the first visible measure, capped at the bar's
    // maximum.
    Sc_Measure->SetPosition(std::min(target, Sc_Measure->Max()));
  }
}

// Only sets a flag. The next timer tick does the selection and opens the window.
void TFo_Track::OpenEditWindow() { OpenEditorPending = 1; }

void TFo_Track::PublishChanges() {
  // Track changes are published before the song changes are committed.
  seq_.song.PublishTrackChanges();
  seq_.song.CommitSongChanges();
}

// ------------------------------------------------------------ toolbar

void TFo_Track::Bu_DCViewClick(vcl::TObject* Sender) {
  EraseInputBoxes(Sender);
  ViewButtonCheck();
}

void TFo_Track::ChooseEditor(int which) {
  // A tick runs first, so selections and button states are up to date, and any open editor is
  // committed before another window opens.
  Ti_CheckTimer(this);
  EraseInputBoxes(this);
  // With no selected track, or no main window, nothing opens. which must be 0, 1 or 2.
  if (seq_.song.GetSelectedTrackCount() <= 0 || Main == nullptr) return;
  static const WindowKind kKinds[] = {WindowKind::EventList, WindowKind::PianoRoll, WindowKind::ScoreRoll};
  Main->OpenWindow(kKinds[which]);
}

void TFo_Track::Bu_EventListClick(vcl::TObject* /*Sender*/) { ChooseEditor(0); }
void TFo_Track::Bu_PianoRollClick(vcl::TObject* /*Sender*/) { ChooseEditor(1); }
void TFo_Track::Bu_ScoreRollClick(vcl::TObject* /*Sender*/) { ChooseEditor(2); }

void TFo_Track::Bu_StepRecClick(vcl::TObject* Sender) {
  // The timer is restarted here, because a key press may have stopped it, and a tick refreshes
  // Bu_StepRec's enabled state before the check below.
  Ti_Check->SetEnabled(true);
  Ti_CheckTimer(Sender);
  EraseInputBoxes(Sender);
  if (!Bu_StepRec->Enabled()) return;
  Song& song = seq_.song;
  const int current = seq_.recorder.GetCurrentTrack();
  // The current track is record-armed before either step-input route.
  song.SetTrackRecArm(current, true);
  PublishChanges();
  // Step input happens in a roll editor of the current track alone.
  if (AppSetting != nullptr && AppSetting->GetNewStepRec()) {
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
    song.SelectTrack(current, true);
    PublishChanges();
    Bi_TrackPaint(this, true);
    // A nonzero step window type opens the score roll, otherwise the piano roll.
    ChooseEditor(AppSetting->GetStepWindowType() != 0 ? 2 : 1);
    return;
  }
  // The step-record dialog is modal and is freed as soon as it closes.
  auto* stepRec = vcl::CreateForm<TFo_StepRec>(this, seq_);
  stepRec->ShowModal();
  stepRec->Free();
}

void TFo_Track::Bu_InputClick(vcl::TObject* Sender) {
  // When EraseInputBoxes returns false, Enter asks for the editor window instead.
  if (!EraseInputBoxes(Sender)) OpenEditWindow();
}

void TFo_Track::Ch_AutoScrollClick(vcl::TObject* /*Sender*/) {
  if (Ch_AutoScroll->Checked()) CheckScroll();
  // The focus goes back to the hidden bar, so later keys reach the form's key handler.
  if (Showing()) Sc_Dummy->SetFocus();
}

void TFo_Track::Sc_TrackChange(vcl::TObject* Sender) {
  // The highest position lets the last page end at the bar's maximum. For example, with page 12
  // the limit is Max - 11.
  const int limit = Sc_Track->Max() - Sc_Track->PageSize() + 1;
  if (Sc_Track->Position() > limit) {
    Sc_Track->SetPosition(limit);
    return;  // the change handler runs again for the new position
  }
  EraseInputBoxes(Sender);
  Bi_TrackPaint(this, true);
  Pa_MeasurePaint(this);
}

void TFo_Track::Sc_MeasureChange(vcl::TObject* /*Sender*/) {
  // The first visible measure follows the bar.
  FirstMeasure = Sc_Measure->Position();
  Pa_MeasurePaint(this);
}

// ------------------------------------------------------------ mouse routing

void TFo_Track::FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  // Clicks outside the list and grid rows, such as on the toolbar or the measure bar strip, are
  // ignored.
  if (Y < ListTop || Y >= ListTop + ListBitmap->Height()) return;
  // A 3-pixel band around the list edge (ListWidth - 2 to ListWidth) starts a splitter drag. The
  // mouse is captured and pressArea_ 3 marks the drag.
  if (Button == vcl::mbLeft && X >= ListWidth - 2 && X < ListWidth + 1) {
    EraseInputBoxes(Sender);
    SetMouseCapture(true);
    ListWidthOverride = -1;
    SplitterDrag = 1;
    splitterX_ = -1;
    pressArea_ = 3;
    return;
  }
  // pressArea_ records the left-button press area (1 list, 2 grid) so that moves and the release
  // go to the same part. Coordinates are passed on relative to that part.
  if (X < ListWidth) {
    if (Button == vcl::mbLeft) pressArea_ = 1;
    SetMouseCapture(true);
    Bi_TrackMouseDown(Sender, Button, Shift, X, Y - ListTop);
  } else if (X < ListWidth + GridWidth) {
    if (Button == vcl::mbLeft) pressArea_ = 2;
    SetMouseCapture(true);
    Pa_MeasureMouseDown(Sender, Button, Shift, X - ListWidth, Y - ListTop);
  }
}

void TFo_Track::FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y) {
  // With no button held, the pointer position chooses the popup menu, hint and cursor: list, grid,
  // or the splitter band in between.
  if (pressArea_ == 0) {
    if (X < ListWidth - 2) {
      SetPopupMenu(Po_Track);
      SetHint("Select and edit tracks (right click for the menu)");
      SetCursor(vcl::crDefault);
    } else if (X >= ListWidth + 1) {
      SetPopupMenu(Po_Measure);
      SetHint("Select and edit measures (right click for the menu)");
      SetCursor(vcl::crDefault);
    } else {
      SetCursor(vcl::crHSplit);
    }
    return;
  }
  // The splitter line is drawn in XOR, so drawing it again at the old x erases it. Right after the
  // press the override is -1 and nothing is erased.
  if (pressArea_ == 3) {
    vcl::TCanvas& c = *Canvas();
    c.Pen()->SetColor(vcl::clWhite);
    c.Pen()->SetWidth(3);
    c.Pen()->SetMode(vcl::pmXor);
    if (ListWidthOverride > 0) sheet::Line(c, ListWidthOverride, ListTop, ListWidthOverride, ClientHeight());
    sheet::Line(c, X, ListTop, X, ClientHeight());
    c.Pen()->SetMode(vcl::pmCopy);
    c.Pen()->SetWidth(1);
    ListWidthOverride = X;
    return;
  }
  if (pressArea_ == 1) Bi_TrackMouseMove(Sender, Shift, X, Y - ListTop);
  if (pressArea_ == 2) Pa_MeasureMouseMove(Sender, Shift, X - ListWidth, Y - ListTop);
}

void TFo_Track::FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  SetMouseCapture(false);
  // Only a left-button release ends a press area. Other buttons are routed as if no area were
  // pressed.
  const int area = Button == vcl::mbLeft ? pressArea_ : 0;
  if (Button == vcl::mbLeft) pressArea_ = 0;
  if (area == 3) {
    // Ending a splitter drag relays out with the chosen width, which FormResize clamps.
    FormResize(this);
    SplitterDrag = 0;
    return;
  }
  // A release with no press area still reaches the list when it lands over the list, for example a
  // right click.
  if (area == 1 || (area == 0 && X < ListWidth)) Bi_TrackMouseUp(Sender, Button, Shift, X, Y - ListTop);
  if (area == 2) Pa_MeasureMouseUp(Sender, Button, Shift, X - ListWidth, Y - ListTop);
}

void TFo_Track::FormMouseWheel(vcl::TShiftState Shift, int WheelDelta) {
  if (Ed_ValueEdit->Visible() || Ed_TrackName->Visible() || Co_DeviceName->Visible()) EraseInputBoxes(this);
  // Each 40 units of wheel distance scroll one step: one notch of 120 moves 3 rows or measures,
  // and less than 40 does nothing.
  const int n = std::abs(WheelDelta) / 40;
  if (n == 0) return;
  vcl::TScrollBar* bar = (Shift & vcl::ssShift) != 0 ? Sc_Measure : Sc_Track;
  // The track bar stops where its last page ends, as in Sc_TrackChange. The measure bar may go up
  // to its maximum.
  const int limit = bar == Sc_Track ? bar->Max() - bar->PageSize() + 1 : bar->Max();
  if (WheelDelta < 0) {
    // Wheel down (negative) scrolls forward. The limit is never taken below the bar's minimum.
    bar->SetPosition(std::min(bar->Position() + n, std::max(bar->Min(), limit)));
  } else {
    bar->SetPosition(std::max(bar->Position() - n, bar->Min()));
  }
}

// ------------------------------------------------------------ keyboard

void TFo_Track::ToggleMarkAt(int track) {
  Song& song = seq_.song;
  song.SelectTrack(track, !song.IsTrackSelected(track));
  PublishChanges();
  RefreshTrack(track);
}

void TFo_Track::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  // Polling stops while a key is held. FormKeyUp restarts it only after this handler has run.
  Ti_Check->SetEnabled(false);
  keyDown_ = true;
  if (Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
  Song& song = seq_.song;
  // The keyboard cursor is the drawn current track, kept within the track slots.
  const int cursor = std::clamp(DrawnCurrentTrack, 0, sheet::kLastTrack);
  switch (Key) {
    case vcl::VK_SPACE: ToggleMarkAt(cursor); break;
    case vcl::VK_PRIOR:
    case vcl::VK_NEXT:
    case vcl::VK_UP:
    case vcl::VK_DOWN: {
      const int page = Sc_Track->LargeChange();
      // Page Up/Down move by one page of rows; the arrow keys move by one row.
      const int step = Key == vcl::VK_PRIOR ? -page : Key == vcl::VK_NEXT ? page : Key == vcl::VK_UP ? -1 : 1;
      const int next = std::clamp(cursor + step, 0, sheet::kLastTrack);
      // A move that ends on the same track, for example at either end, changes nothing.
      if (next == seq_.recorder.GetCurrentTrack()) break;
      seq_.recorder.SetCurrentTrack(song, next);
      const int p = Sc_Track->Position();
      // If the new track is on screen, only the two affected rows are repainted.
      if (next >= p && next <= p + Sc_Track->LargeChange()) {
        const int old = DrawnCurrentTrack;
        DrawnCurrentTrack = next;
        RefreshTrack(old);
        RefreshTrack(next);
      } else {
        // Otherwise the list scrolls: moving up puts the track in the top row, moving down puts it
        // a page below the top. The bar's change handler then repaints.
        Sc_Track->SetPosition(next < p ? next : next - Sc_Track->LargeChange());
      }
      break;
    }
    case vcl::VK_LEFT:
      Sc_Measure->SetPosition(std::max(0, Sc_Measure->Position() - 1));
      break;
    case vcl::VK_RIGHT:
      Sc_Measure->SetPosition(std::min(Sc_Measure->Max(), Sc_Measure->Position() + 1));
      break;
    case vcl::VK_DELETE: {
      const int e = song.GetMidiEditTarget();
      // Without a selection for the current edit target, Key is not cleared. Which selection is
      // deleted depends on the target: 0 tracks, 1 the measure range, 2 events.
      if (!song.HasSelection(e)) return;  // left to the platform
      vcl::Screen->SetCursor(vcl::crHourGlass);
      if (e == 0) DeleteSelectedTracks(song);
      if (e == 1) DeleteMeasureRange(song);
      if (e == 2) DeleteSelectedEvents(song);
      vcl::Screen->SetCursor(vcl::crDefault);
      break;
    }
    case 'M':
    case 'R':
    case 'S': {
      auto get = [&song, Key](int t) {
        return Key == 'M' ? song.GetTrackMute(t) : Key == 'R' ? song.GetTrackRecArm(t) : song.GetTrackSolo(t);
      };
      auto set = [&song, Key](int t, bool on) {
        if (Key == 'M') song.SetTrackMute(t, on);
        if (Key == 'R') song.SetTrackRecArm(t, on);
        if (Key == 'S') song.SetTrackSolo(t, on);
      };
      // The new state is the opposite of the cursor track's. With Shift it is applied to every
      // selected track, so they all end up the same.
      const bool state = !get(cursor);
      if ((Shift & vcl::ssShift) != 0) {
        for (int t = 0; t < kTrackSlots; ++t) {
          if (song.IsTrackSelected(t)) set(t, state);
        }
      } else {
        set(cursor, state);
      }
      PublishChanges();
      break;
    }
    default: break;
  }
  // Clearing Key marks every key above as handled.
  Key = 0;
}

void TFo_Track::FormKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& /*Key*/, vcl::TShiftState /*Shift*/) {
  // A key-up without a matching key-down in this form leaves the timer alone.
  if (!keyDown_) return;
  keyDown_ = false;
  Ti_Check->SetEnabled(true);
}

}  // namespace tw
