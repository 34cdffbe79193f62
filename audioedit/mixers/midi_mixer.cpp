/*
 * Shows one row per music track, with its name, patch, signal light, level meter, held keys,
 * record/mute/solo buttons and a knob or fader for each mixer controller, and lets the user drag
 * those controls to send control changes. Every cell is drawn into the off-screen bitmap grid_
 * from the face sheet parts_, which MakeParts builds in a normal half and a dimmed half. A changed
 * cell is then copied to the screen with CopyCell, and FormPaint blits the whole grid below the
 * toolbar. A 30 ms timer drives Refresh, which compares each row's cached TTrackM in Rows with the
 * live song and MIDI output and redraws only the cells that differ. FirstDrawn holds the drawing
 * state: -1 asks for a new column layout, -2 for every row drawn again in the same layout, and any
 * other value is the first row drawn. closing_ is true until FormShow and again after FormClose,
 * and while it is set nothing is painted.
 */
#include "audioedit/mixers/midi_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "audio/mix_records.h"
#include "audioedit/mixers/mixer_common.h"
#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/files/instrument_definitions.h"
#include "core/ports/midi_input.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/pickers/patch_picker.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/guidraw.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// AppStatus->MixerOpen, cleared only by the window that set it last.
OwnedOpenFlag mixerOpenFlag{&TAppStatus::MixerOpen};

// The most recently constructed mixer, returned by MidiMixerWindow; the destructor clears it only
// while it still points at that mixer.
TFo_Mixer* Fo_Mixer = nullptr;

// Text codes that CaptionFromText turns into the window caption and the captions of the two fixed
// plug-in menu items.
constexpr int32_t kMixerTitle = 0x401C0000;
constexpr int32_t kMenuEdit = 0x40330000;
constexpr int32_t kMenuNoAssign = 0x40330001;
// The highest track number the mouse handlers and the group-off button act on; rows past it are
// ignored.
constexpr int kLastTrack = 258;
// Lifetime of a flash (a lit control face, patch cell or signal light); Refresh counts it down by
// the elapsed milliseconds of each tick.
constexpr int kFlashMs = 30;
// Peak-meter decay period. Refresh adds each tick's elapsed time to periodCarry_ and uses only
// whole periods: with 30 ms ticks the sums run 30, 60, 90, then 120, which gives one period and a
// carry of 24.
constexpr int kPeriodMs = 96;
// The header strip is one row tall, so the first row drawn starts at grid y kMixerRowHeight.
constexpr int kHeader = kMixerRowHeight;
// Drawn widths of a fader and of a knob; the column advance adds one separator pixel. A fader
// value 0..127 spans x+8 to x+135 of its lane.
constexpr int kFaderLane = 144;
constexpr int kKnobLane = 19;

// The advance of each column (its width and the separator).
constexpr int kAdvanceName = 131;
constexpr int kAdvancePatch = 181;
constexpr int kAdvanceSig = 18;
constexpr int kAdvanceLevel = 107;
constexpr int kAdvanceKey = 336;
constexpr int kAdvanceKnob = 20;
constexpr int kAdvanceFader = 145;
// Room for the three 18-pixel record, mute and solo buttons that LayoutColumns places right after
// controller 0 (3 * 18 = 54).
constexpr int kButtonsWidth = 54;

// The column labels and the value a first touch of an unset knob sends.
constexpr const char* kLabels[kMixerControllers] = {"VOL", "PAN", "EXP", "REV", "CHO", "EFX", "MOD", "BRS", "FOT",
                                                    "F",   "RES", "HLD", "HL2", "STN", "SFT", "PRT", "TIM"};
// Indexed by controller column. FormMouseDown sends this value when a knob whose scene byte is
// unset is first pressed.
constexpr uint8_t kFirstTouch[kMixerControllers] = {100, 64, 127, 40, 0, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 0, 0};

// Switch columns are drawn as a square that is lit at 64 and above. A click flips them between 0
// and 127 instead of starting a knob drag.
bool IsSwitchColumn(int column) { return column == 11 || column == 12 || column == 13 || column == 15; }

// Faces in the sheet: the normal half from y 0, the dimmed half from y kSheetHalf.
constexpr int kSheetWidth = 340;
// The sheet is 2 * 108 pixels tall; CopyFace adds this offset to pick the dimmed copy used for
// rows whose track does not exist.
constexpr int kSheetHalf = 108;
constexpr int kFaceButtonsY = 0;  // R, M, S up and down: x 36 * kind + 18 * down
constexpr int kFaceSigX = 108;    // + 18 when lit
constexpr int kFaceKnobX = 144;   // + 20 when highlighted
constexpr int kFaceThumbX = 184;
constexpr int kFaceFaderY = 18;   // x 145 when highlighted
constexpr int kFaceLevelY = 36;   // x 107 when lit
constexpr int kFaceSelectY = 54;  // + 18 when down; x 20 * column
// The 336 x 17 keyboard picture sits below the two select rows (54 + 18 + 18 = 90).
constexpr int kFaceKeysY = 90;

// Works on the low 24 bits only and masks the result, so no high byte of a TColor reaches
// ScaleBrightness or the brush.
vcl::TColor Scale(vcl::TColor c, float k) { return ScaleBrightness(c & 0xFFFFFF, k) & 0xFFFFFF; }

// Converts a TColor to a sheet pixel by swapping red and blue and setting the alpha byte to
// opaque; FromPixel is the inverse and drops alpha.
TPixel ToPixel(vcl::TColor c) { return 0xFF000000u | SwapRedBlue(c & 0xFFFFFF); }

vcl::TColor FromPixel(TPixel p) { return SwapRedBlue(p) & 0xFFFFFF; }

// The x distance from one column to the next. For controller columns it depends on how the column
// is drawn: 145 as a fader, 20 as a knob.
int Advance(int column, bool fader) {
  switch (column) {
    case kColName: return kAdvanceName;
    case kColPatch: return kAdvancePatch;
    case kColSig: return kAdvanceSig;
    case kColLevel: return kAdvanceLevel;
    case kColKey: return kAdvanceKey;
    default: return fader ? kAdvanceFader : kAdvanceKnob;
  }
}

// The keyboard picture: 56 white keys of 6 pixels with the black keys over
// them at the offsets the held-key marks use.
void DrawKeyboardPicture(TGUIDIB& dib) {
  // Sets alpha before the fill so the grey background is opaque everywhere.
  dib.MakeOpaque();
  dib.FillColor(0xFFF0F0F0u);
  vcl::TCanvas* c = dib.Canvas();
  c->Pen()->SetColor(vcl::RGB(128, 128, 128));
  // 57 divider lines at x 0, 6, ... 336 bound the 56 white keys; 56 * 6 = 336 equals kAdvanceKey.
  for (int k = 0; k <= 56; ++k) {
    c->MoveTo(k * 6, 0);
    c->LineTo(k * 6, 17);
  }
  c->Brush()->SetColor(vcl::RGB(32, 32, 32));
  // Black-key offsets within one 42-pixel octave (7 white keys of 6 pixels); DrawKeyboard's
  // held-key marks land on these same x values.
  constexpr int kBlack[] = {6, 12, 24, 30, 36};
  // Eight octaves of 42 pixels fill the 336-pixel picture.
  for (int octave = 0; octave < 8; ++octave) {
    for (int b : kBlack) c->FillRect(vcl::Rect(octave * 42 + b, 0, octave * 42 + b + 5, 9));
  }
  // The canvas leaves its own alpha; the picture is opaque throughout.
  dib.MakeOpaque();
}

}  // namespace

// The mixer last constructed, or null once that mixer has been destroyed.
TFo_Mixer* MidiMixerWindow() { return Fo_Mixer; }

// A null sequencer, project or ports pointer selects the live instance; the references are bound
// for the window's whole life. grid_ starts at 1 x 1 and FormResize sizes it; parts_ is tall
// enough for both halves of the face sheet.
TFo_Mixer::TFo_Mixer(vcl::TComponent* owner, Sequencer* seq, AudioProject* project, MidiPorts* ports)
    : TWheelForm(owner),
      seq_(seq != nullptr ? *seq : LiveSequencer()),
      project_(project != nullptr ? *project : LiveAudioProject()),
      ports_(ports != nullptr ? *ports : LiveMidiPorts()),
      groups_(GetFaderGroups(false)),
      grid_(std::make_unique<vcl::TBitmap>(1, 1)),
      parts_(std::make_unique<vcl::TBitmap>(kSheetWidth, 2 * kSheetHalf)) {
  Fo_Mixer = this;
  BuildControls();
  // Nothing is drawn before the show.
  closing_ = true;
  SetFixedFont(*Font());
  // Takes the current change counts so Refresh refills the combos or redraws the track numbers
  // only after a later change.
  groupsSeen_ = groups_.ChangeCount();
  currentSeen_ = groups_.Current().ChangeCount();
  scenesSeen_ = seq_.scenes.GetChangeCount();
  LeftHeld = false;
}

TFo_Mixer::~TFo_Mixer() {
  if (Fo_Mixer == this) Fo_Mixer = nullptr;
  mixerOpenFlag.Clear(this);
}

// Creates the toolbar, scroll bars, plug-in menu and timer and wires every event to its handler;
// nothing is drawn here.
void TFo_Mixer::BuildControls() {
  SetName("Fo_Mixer");
  SetCaption("MIDI Mixer");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetKeyPreview(true);
  SetClientSize(720, 360);

  Pa_Mixer = NewControl<vcl::TPanel>(this, this, 0, 0, 720, kMixerToolBarHeight);
  Pa_Mixer->SetAlign(vcl::alTop);
  Pa_Mixer->SetBevelOuter(vcl::bvNone);
  int x = 2;
  // Each view button gets its own group index and AllowAllUp, so it works as an independent on/off
  // toggle; x moves 24 pixels per button.
  auto view = [&](const char* caption, int group, int32_t hint, bool down) {
    auto* b = MixerToolButton(this, Pa_Mixer, x, 24, caption, "");
    HintFromText(*b, hint);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    b->SetDown(down);
    x += 24;
    return b;
  };
  // The nine view buttons use the consecutive hint codes kMixerHintViewName + 0 to + 8. Signal,
  // Level, Keyboard and Effects start down.
  Bu_Name = view("N", 1, kMixerHintViewName, false);
  Bu_Patch = view("P", 2, kMixerHintViewName + 1, false);
  Bu_Sig = view("S", 3, kMixerHintViewName + 2, true);
  Bu_Level = view("L", 4, kMixerHintViewName + 3, true);
  Bu_Key = view("K", 5, kMixerHintViewName + 4, true);
  x += 6;
  Bu_Eff = view("Ef", 6, kMixerHintViewName + 5, true);
  Bu_Wav = view("Wv", 7, kMixerHintViewName + 6, false);
  Bu_Env = view("En", 8, kMixerHintViewName + 7, false);
  Bu_Port = view("Pt", 9, kMixerHintViewName + 8, false);
  x += 6;
  Co_MGroup = MixerPresetBox(this, Pa_Mixer, x, 120, "Name a mix, or recall a stored mix");
  x += 122;
  Bu_MStore = MixerToolButton(this, Pa_Mixer, x, 24, "St", "Store the mix under its name");
  Bu_MDelete = MixerToolButton(this, Pa_Mixer, x + 24, 24, "Dl", "Delete the current mix");
  x += 54;
  Bu_GroupON = MixerToolButton(this, Pa_Mixer, x, 24, "G+", "Group the selected tracks");
  Bu_GroupOFF = MixerToolButton(this, Pa_Mixer, x + 24, 24, "G-", "Ungroup the tracks");
  x += 54;
  Co_Group = MixerPresetBox(this, Pa_Mixer, x, 120, "Name a group, or recall a stored group");
  x += 122;
  Bu_Store = MixerToolButton(this, Pa_Mixer, x, 24, "St", "Store the current group");
  Bu_Delete = MixerToolButton(this, Pa_Mixer, x + 24, 24, "Dl", "Delete the current group");

  // The vertical scroll bar is given its real position and height again by every FormResize.
  Sc_Mixer = NewControl<vcl::TScrollBar>(this, this, 720 - kScrollWidth, kMixerToolBarHeight, kScrollWidth,
                                         360 - kMixerToolBarHeight);
  Sc_Mixer->SetKind(vcl::sbVertical);
  // Placed outside the client area; FormMouseDown gives it the focus, so the key focus lands on a
  // control that cannot be seen.
  Sc_Dummy = NewControl<vcl::TScrollBar>(this, this, 0, 400, 16, 16);

  // Popped up over the patch cell of a soft-synth track. It holds Edit and No Assign, a separator,
  // and the plug-in items FormShow appends.
  Po_PlugIn = new vcl::TPopupMenu(this);
  auto item = [this](const char* caption, const vcl::TNotifyEvent& click) {
    auto* i = new vcl::TMenuItem(this);
    i->SetCaption(caption);
    i->OnClick = click;
    Po_PlugIn->Items()->Add(i);
    return i;
  };
  PP_Edit = item("&Edit...", [this](vcl::TObject* s) { PP_EditClick(s); });
  PP_NoAssign = item("&No Assign", [this](vcl::TObject* s) { PP_NoAssignClick(s); });
  PP_Sep0 = item("-", {});

  // Stays disabled until FormShow has set colours, faces and rows, since Refresh draws with them.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    FormMouseDown(s, b, sh, X, Y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int X, int Y) { FormMouseMove(s, sh, X, Y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    FormMouseUp(s, b, sh, X, Y);
  };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState, int delta, vcl::TPoint, bool& handled) {
    FormMouseWheel(delta);
    handled = true;
  };
  Sc_Mixer->OnChange = [this](vcl::TObject* s) { Sc_MixerChange(s); };
  // All view buttons except Level only need a new layout; Level also clears the meters before its
  // layout.
  for (vcl::TSpeedButton* b : {Bu_Name, Bu_Patch, Bu_Sig, Bu_Key, Bu_Eff, Bu_Wav, Bu_Env, Bu_Port}) {
    b->OnClick = [this](vcl::TObject* s) { Bu_EffClick(s); };
  }
  Bu_Level->OnClick = [this](vcl::TObject* s) { Bu_LevelClick(s); };
  Bu_GroupON->OnClick = [this](vcl::TObject* s) { Bu_GroupONClick(s); };
  Bu_GroupOFF->OnClick = [this](vcl::TObject* s) { Bu_GroupOFFClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Co_Group->OnClick = [this](vcl::TObject* s) { Co_GroupClick(s); };
  Bu_MStore->OnClick = [this](vcl::TObject* s) { Bu_MStoreClick(s); };
  Bu_MDelete->OnClick = [this](vcl::TObject* s) { Bu_MDeleteClick(s); };
  Co_MGroup->OnClick = [this](vcl::TObject* s) { Co_MGroupClick(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
}

// ------------------------------------------------------------------ faces

void TFo_Mixer::MakeParts() {
  TGUIDIB sheet(kSheetWidth, kSheetHalf);
  for (int kind = 1; kind <= 3; ++kind) {
    for (int down = 0; down < 2; ++down) {
      TPRMSButton button(kind, down != 0);
      // kind 1 to 3 (record, mute, solo) land at x 0/18, 36/54 and 72/90 for up/down, the layout
      // DrawButton reads with 36 * button.
      button.DrawTo(&sheet, 36 * (kind - 1) + 18 * down, kFaceButtonsY);
    }
  }
  for (int lit = 0; lit < 2; ++lit) {
    TSig sig(lit != 0);
    sig.DrawTo(&sheet, kFaceSigX + 18 * lit, 0);
    TRotaryE knob(lit != 0);
    knob.DrawTo(&sheet, kFaceKnobX + 20 * lit, 0);
    TFader fader(lit != 0);
    // The plain fader lane is at x 0 and the highlighted one at x 145, each 144 wide.
    fader.DrawTo(&sheet, 145 * lit, kFaceFaderY);
    TLevelMMIDI level(lit != 0);
    level.DrawTo(&sheet, 107 * lit, kFaceLevelY);
  }
  TFaderT thumb;
  thumb.DrawTo(&sheet, kFaceThumbX, 0);
  for (int j = 0; j < kMixerControllers; ++j) {
    for (int down = 0; down < 2; ++down) {
      TSelectBtnM select(j, down != 0);
      // With 17 controllers the last select face ends at 20 * 16 + 19 = 339, inside the 340-pixel
      // sheet.
      select.DrawTo(&sheet, 20 * j, kFaceSelectY + 18 * down);
    }
  }
  TGUIDIB keys(336, 17);
  DrawKeyboardPicture(keys);
  keys.DrawTo(&sheet, 0, kFaceKeysY);

  vcl::TCanvas* c = parts_->Canvas();
  c->Brush()->SetColor(cell_);
  // The fill shows through the transparent parts of the faces, so normal faces sit on the cell
  // colour.
  c->FillRect(vcl::Rect(0, 0, kSheetWidth, kSheetHalf));
  sheet.DrawTo(parts_.get(), 0, 0);
  // The dimmed faces: the sheet at three quarters over black.
  c->Brush()->SetColor(vcl::clBlack);
  c->FillRect(vcl::Rect(0, kSheetHalf, kSheetWidth, 2 * kSheetHalf));
  // Changes the sheet itself, so the normal copy must be drawn first.
  sheet.ScaleAlpha(0.75f);
  sheet.DrawTo(parts_.get(), 0, kSheetHalf);
}

// ------------------------------------------------------------------ layout

int TFo_Mixer::GridTop() const { return Pa_Mixer->Height(); }

// The number of rows one page holds, with the header row counted in the height. A grid too short
// for 3 rows yields 1, so paging still moves.
int TFo_Mixer::PageRows() const {
  const int rows = (grid_->Height() - 1) / kMixerRowHeight;
  return rows < 3 ? 1 : rows;
}

// The grid y of a row, or -1 when the row is above the first row drawn, falls below the bitmap, or
// no layout exists yet. With FirstDrawn 10, row 12 is at kHeader + 2 * kMixerRowHeight.
int TFo_Mixer::RowY(int row) const {
  // Nothing is drawn before the grid's layout.
  if (FirstDrawn < 0) return -1;
  const int v = row - FirstDrawn;
  if (v < 0) return -1;
  const int y = kHeader + v * kMixerRowHeight;
  return y < grid_->Height() ? y : -1;
}

// Returns a track number, not a row, and reads the scroll position rather than FirstDrawn. It does
// not stop at the last row, so callers compare the result with kLastTrack.
int TFo_Mixer::TrackAt(int gridY) const {
  if (gridY < kHeader) return -1;
  return Sc_Mixer->Position() + (gridY - kHeader) / kMixerRowHeight + kFirstMusicTrack;
}

// Width of a controller's hit area: 0 for hidden columns and for indexes outside the controllers,
// otherwise the fader or knob lane.
int TFo_Mixer::ControlWidth(int column) const {
  if (column < 0 || column >= kMixerControllers || !Shown[static_cast<size_t>(column)]) return 0;
  return IsFader[static_cast<size_t>(column)] ? kFaderLane : kKnobLane;
}

// Returns the first shown controller whose lane contains x. The separator pixel and the
// record/mute/solo area after controller 0 return -1.
int TFo_Mixer::ControllerAt(int x) const {
  for (int j = 0; j < kMixerControllers; ++j) {
    const int w = ControlWidth(j);
    if (w > 0 && x >= ColX[static_cast<size_t>(j)] && x < ColX[static_cast<size_t>(j)] + w) return j;
  }
  return -1;
}

// Decides which columns are shown and gives each one an x. Controllers 0 to 2 are always shown; 3
// to 5 follow Ef, 6 to 10 Wv, 11 to 14 En, and 15 and 16 Pt. The text columns come first, then the
// controllers, with the three buttons right after controller 0. A hidden column keeps the x where
// it would start but adds no width. With the default views (S, L, K down), controller 0 starts at
// kMixerNumberWidth + 18 + 107 + 336.
void TFo_Mixer::LayoutColumns() {
  for (int j = 0; j < kMixerControllers; ++j) {
    bool shown = j < 3;
    if (j >= 3 && j <= 5) shown = Bu_Eff->Down();
    if (j >= 6 && j <= 10) shown = Bu_Wav->Down();
    if (j >= 11 && j <= 14) shown = Bu_Env->Down();
    if (j >= 15) shown = Bu_Port->Down();
    Shown[static_cast<size_t>(j)] = shown;
  }
  Shown[kColName] = Bu_Name->Down();
  Shown[kColPatch] = Bu_Patch->Down();
  Shown[kColSig] = Bu_Sig->Down();
  Shown[kColLevel] = Bu_Level->Down();
  Shown[kColKey] = Bu_Key->Down();
  int x = kMixerNumberWidth;
  for (int c : {kColName, kColPatch, kColSig, kColLevel, kColKey}) {
    ColX[static_cast<size_t>(c)] = x;
    if (Shown[static_cast<size_t>(c)]) x += Advance(c, false);
  }
  for (int j = 0; j < kMixerControllers; ++j) {
    ColX[static_cast<size_t>(j)] = x;
    if (Shown[static_cast<size_t>(j)]) x += Advance(j, IsFader[static_cast<size_t>(j)]);
    if (j == 0) {
      for (int b = 0; b < 3; ++b) ButtonX[static_cast<size_t>(b)] = x + 18 * b;
      x += kButtonsWidth;
    }
  }
  RowWidth = x;
}

// The page size goes to 0 before SetParams, so a new range is not checked against the old page.
// Afterwards the position is clamped to kMixerRows - page + 1, the limit the key and wheel
// handlers also use.
void TFo_Mixer::UpdateScroll() {
  const int page = PageRows();
  Sc_Mixer->SetPageSize(0);
  Sc_Mixer->SetParams(Sc_Mixer->Position(), 0, kMixerRows);
  Sc_Mixer->SetPageSize(page);
  Sc_Mixer->SetLargeChange(page);
  const int highest = kMixerRows - page + 1;
  if (Sc_Mixer->Position() > highest) Sc_Mixer->SetPosition(highest);
}

// ------------------------------------------------------------------ drawing

void TFo_Mixer::CopyCell(int x, int y, int w, int h) {
  // Copies one grid rectangle to the same place on the form, lowered by the toolbar height;
  // nothing happens while closing or for an empty rectangle.
  if (closing_ || w <= 0 || h <= 0) return;
  const vcl::TRect src = vcl::Rect(x, y, x + w, y + h);
  const int top = GridTop();
  Canvas()->CopyRect(vcl::Rect(x, y + top, x + w, y + h + top), grid_->Canvas(), src);
}

// Copies a face from the sheet into the grid; dim reads the same face from the lower half.
void TFo_Mixer::CopyFace(int sx, int sy, int w, int h, int dx, int dy, bool dim) {
  const int y = sy + (dim ? kSheetHalf : 0);
  grid_->Canvas()->CopyRect(vcl::Rect(dx, dy, dx + w, dy + h), parts_->Canvas(), vcl::Rect(sx, y, sx + w, y + h));
}

// Draws a raised frame, light on the top and left and dark on the bottom and right, with dimmer
// colours for a missing track. Column -1 frames the track-number cell.
void TFo_Mixer::DrawCellFrame(int row, int column, bool toScreen) {
  const int y = RowY(row);
  if (y < 0) return;
  int x = 0;
  int w = kMixerNumberWidth - 1;
  if (column >= 0) {
    if (!Shown[static_cast<size_t>(column)]) return;
    x = ColX[static_cast<size_t>(column)];
    // Text columns pass false, and the check on the column index comes before IsFader is read.
    w = Advance(column, column < kMixerControllers && IsFader[static_cast<size_t>(column)]) - 1;
  }
  const bool exists = Rows[static_cast<size_t>(row)].Exists != 0;
  vcl::TCanvas* c = grid_->Canvas();
  c->Pen()->SetColor(exists ? light_ : lightDim_);
  c->MoveTo(x, y + 16);
  c->LineTo(x, y);
  c->LineTo(x + w - 1, y);
  c->Pen()->SetColor(exists ? dark_ : darkDim_);
  c->LineTo(x + w - 1, y + 16);
  c->LineTo(x, y + 16);
  if (toScreen) CopyCell(x, y, w, 17);
}

// Fills the number cell and prints row + 1 as three digits, so row 0 shows "001". A row in a fader
// group gets the group's track colour blended 0.8 toward white.
void TFo_Mixer::DrawTrackNo(int row, bool toScreen) {
  const int y = RowY(row);
  if (y < 0) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  int group = groups_.Current().GetGroup(row);
  vcl::TColor face = r.Exists != 0 ? numFace_ : cellDim_;
  if (group > 0) face = FromPixel(BlendColor(ToPixel(TrackColor(group + 2)), 0xFFFFFFFFu, 0.8f));
  vcl::TCanvas* c = grid_->Canvas();
  c->Brush()->SetColor(face);
  c->FillRect(vcl::Rect(0, y, kMixerNumberWidth - 1, y + 17));
  DrawCellFrame(row, -1, false);
  char text[12];  // room for any int, though rows number at most 256
  std::snprintf(text, sizeof text, "%03d", row + 1);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  c->TextOut(2, y + 2, text);
  c->Brush()->SetStyle(vcl::bsSolid);
  if (toScreen) CopyCell(0, y, kMixerNumberWidth - 1, 17);
  // Lets other threads run between cell draws, since Refresh can redraw many cells in one tick.
  std::this_thread::yield();
}

// Fills the cell, frames it and prints the text cut to 5 pixels less than the cell width.
void TFo_Mixer::DrawTextCell(int row, int column, vcl::TColor face, const std::string& text, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || !Shown[static_cast<size_t>(column)]) return;
  const int x = ColX[static_cast<size_t>(column)];
  const int w = Advance(column, false) - 1;
  vcl::TCanvas* c = grid_->Canvas();
  c->Brush()->SetColor(face);
  c->FillRect(vcl::Rect(x, y, x + w, y + 17));
  DrawCellFrame(row, column, false);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  c->TextOut(x + 3, y + 2, TruncateToWidth(text, *c, w - 5));
  c->Brush()->SetStyle(vcl::bsSolid);
  if (toScreen) CopyCell(x, y, w, 17);
  std::this_thread::yield();
}

// A missing track shows an empty, dimmed name cell.
void TFo_Mixer::DrawName(int row, bool toScreen) {
  if (!RowVisible(row) || !Shown[kColName]) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  DrawTextCell(row, kColName, r.Exists != 0 ? cell_ : cellDim_, r.Exists != 0 ? NameText(row) : std::string(), toScreen);
}

// Track names are kept in CP932 and converted for display.
std::string TFo_Mixer::NameText(int row) const { return Cp932ToUtf8(Rows[static_cast<size_t>(row)].Name); }

// Tried in order: a soft-synth port shows the synth's name; no port gives an empty text; then the
// instrument definition's patch name; then "-" when all three bytes are 255; otherwise the raw
// bytes. BankProgram 0x050100 gives "(#0=0:#32=1:PRG=5)", and a byte of 255 prints as "-".
std::string TFo_Mixer::PatchText(int row) const {
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  const int track = row + kFirstMusicTrack;
  const int port = seq_.song.GetTrackPort(track);
  if (port >= kMidiPortCount) return seq_.synths.GetSoftSynthName(port - kMidiPortCount);
  if (port < 0) return "";
  if (AppStatus != nullptr) {
    const TImdPatch* patch = AppStatus->FindTrackPatch(port, seq_.song.GetTrackChannelOrZero(track), r.BankProgram);
    if (patch != nullptr) return Cp932ToUtf8(patch->Name);
  }
  if ((r.BankProgram & 0xFFFFFF) == 0xFFFFFF) return "-";
  auto byte = [&](int shift) {
    const int b = (r.BankProgram >> shift) & 0xFF;
    return b == 255 ? std::string("-") : std::to_string(b);
  };
  return "(#0=" + byte(0) + ":#32=" + byte(8) + ":PRG=" + byte(16) + ")";
}

// Colour priority: dimmed for a missing track, then the flash colour while PatchFlash runs,
// otherwise the normal cell colour.
void TFo_Mixer::DrawPatch(int row, bool toScreen) {
  if (!RowVisible(row) || !Shown[kColPatch]) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  DrawTextCell(row, kColPatch, r.Exists == 0 ? cellDim_ : r.PatchFlash > 0 ? patchFlash_ : cell_,
               r.Exists != 0 ? PatchText(row) : std::string(), toScreen);
}

// button 0 is record arm, 1 mute and 2 solo; the face x is 36 * button, plus 18 when the state is
// on.
void TFo_Mixer::DrawButton(int row, int button, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || button < 0 || button > 2) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  const uint8_t state = button == 0 ? r.RecArm : button == 1 ? r.Mute : r.Solo;
  const int x = ButtonX[static_cast<size_t>(button)];
  CopyFace(36 * button + (state != 0 ? 18 : 0), kFaceButtonsY, 17, 17, x, y, r.Exists == 0);
  if (toScreen) CopyCell(x, y, 17, 17);
  std::this_thread::yield();
}

// The light stays lit while SigTimer is above zero.
void TFo_Mixer::DrawSig(int row, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || !Shown[kColSig]) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  const int x = ColX[kColSig];
  CopyFace(kFaceSigX + (r.SigTimer > 0 ? 18 : 0), 0, 17, 17, x, y, r.Exists == 0);
  if (toScreen) CopyCell(x, y, 17, 17);
  std::this_thread::yield();
}

// Draws the unlit meter, then copies Meter pixels (clamped to 0..100) from the lit face at x 107.
// It also updates the peak: a meter of 46 rounds to 45 + 2 = 47, which replaces a lower peak and
// restarts the hold at 14 periods. With peak hold on, a 2-pixel mark stays at the peak while the
// bar is below it. Drawing therefore changes Peak and PeakHoldTime, which Refresh then decays.
void TFo_Mixer::DrawLevel(int row, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || !Shown[kColLevel]) return;
  TTrackM& r = Rows[static_cast<size_t>(row)];
  const int x = ColX[kColLevel];
  const bool dim = r.Exists == 0;
  CopyFace(0, kFaceLevelY, kAdvanceLevel - 1, 17, x, y, dim);
  const int bar = std::clamp(r.Meter, 0, 100);
  if (bar > 0) CopyFace(107 + 3, kFaceLevelY, bar, 17, x + 3, y, dim);
  if (r.Meter > 0) {
    const int candidate = r.Meter / 3 * 3 + 2;
    if (candidate >= r.Peak) {
      r.Peak = candidate;
      r.PeakHoldTime = 14;
    }
  }
  if (AppSetting != nullptr && AppSetting->GetPeakHold() && bar < r.Peak) {
    const int p = std::min(r.Peak, 100);
    CopyFace(107 + 3 + std::max(p - 2, 0), kFaceLevelY, 2, 17, x + 3 + std::max(p - 2, 0), y, dim);
  }
  if (toScreen) CopyCell(x, y, kAdvanceLevel - 1, 17);
  std::this_thread::yield();
}

void TFo_Mixer::DrawKeyboard(int row, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || !Shown[kColKey]) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  const int x = ColX[kColKey];
  CopyFace(0, kFaceKeysY, kAdvanceKey - 1, 17, x, y, r.Exists == 0);
  vcl::TColor colour;
  if (AppSetting != nullptr && AppSetting->GetKeyboardColor()) {
    const uint32_t light = TrackColorLight(row + kFirstMusicTrack) & 0xFFFFFF;
    // Aftertouch darkens the track's light colour: 0 keeps it full, 127 leaves 1/128 of it.
    const int k = 128 - std::clamp(r.Aftertouch, 0, 127);
    colour = vcl::RGB((light & 0xFF) * k / 128, (light >> 8 & 0xFF) * k / 128, (light >> 16 & 0xFF) * k / 128);
  } else {
    // Without track colours the mark is red from 255 at aftertouch 0 down to 1 at 127.
    colour = vcl::RGB(255 - 2 * std::clamp(r.Aftertouch, 0, 127), 0, 0);
  }
  constexpr int kOffsets[12] = {0, 3, 6, 9, 12, 18, 21, 24, 27, 30, 33, 36};
  constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  // Shifts every mark by the pitch bend: a high byte of 64 gives 0, and 127 gives 63 / 10 = 6
  // pixels to the right.
  const int bend = ((r.PitchBend >> 8) - 64) / 10;
  vcl::TCanvas* c = grid_->Canvas();
  c->Brush()->SetColor(colour);
  const int right = x + kAdvanceKey - 1;
  // Clips each mark to the keyboard cell so a bent note does not draw into a neighbour.
  auto mark = [&](int l, int t, int rr, int b) {
    l = std::max(l, x);
    rr = std::min(rr, right);
    if (rr > l) c->FillRect(vcl::Rect(l, y + t, rr, y + b));
  };
  // Notes 12 to 107 cover the eight drawn octaves; note 12 maps to the first octave at offset 0.
  for (int note = 12; note < 108; ++note) {
    if (r.Keys[static_cast<size_t>(note)] == 0) continue;
    const int pc = note % 12;
    // The +3 lines up a black-key mark with the picture: C sharp lands at 3 + 3 = 6, the first
    // black key.
    const int kx = x + (note / 12 - 1) * 42 + kOffsets[pc] + 3 + bend;
    if (kBlackKey[pc]) {
      mark(kx, 0, kx + 5, 9);
    } else {
      mark(kx, 10, kx + 5, 17);
      // White keys also fill the upper part on the side next to no black key: the left for C and
      // F, the right for E and B.
      if (pc == 0 || pc == 5) mark(kx, 0, kx + 3, 10);
      if (pc == 4 || pc == 11) mark(kx + 2, 0, kx + 5, 10);
    }
  }
  if (toScreen) CopyCell(x, y, kAdvanceKey - 1, 17);
  std::this_thread::yield();
}

// A fader draws a bar in the track colour from its origin to x + v + 8, plus the thumb at x + v +
// 2; the origin is x + 72 for column 1 and x + 8 for the rest. For v = 100 the bar spans x+8 to
// x+109. A knob draws a short pointer, and a switch column draws a square. An unset value draws
// the empty face only.
void TFo_Mixer::DrawControl(int row, int column, bool toScreen) {
  const int y = RowY(row);
  if (y < 0 || column < 0 || column >= kMixerControllers || !Shown[static_cast<size_t>(column)]) return;
  const TTrackM& r = Rows[static_cast<size_t>(row)];
  const int x = ColX[static_cast<size_t>(column)];
  const bool dim = r.Exists == 0;
  const int v = r.Values[static_cast<size_t>(column)];
  const int flash = r.Flash[static_cast<size_t>(column)];
  vcl::TCanvas* c = grid_->Canvas();
  if (IsFader[static_cast<size_t>(column)]) {
    CopyFace(flash > 0 ? 145 : 0, kFaceFaderY, kFaderLane, 17, x, y, dim);
    if (v != kValueUnset) {
      const vcl::TColor colour = TrackColor(row + kFirstMusicTrack) & 0xFFFFFF;
      const int from = x + (column == 1 ? 72 : 8);
      const int to = x + v + 8;
      c->Brush()->SetColor(colour);
      c->FillRect(vcl::Rect(std::min(from, to), y + 7, std::max(from, to) + 1, y + 10));
      c->Pen()->SetColor(TrackColorLight(row + kFirstMusicTrack) & 0xFFFFFF);
      c->MoveTo(std::min(from, to), y + 7);
      c->LineTo(std::max(from, to) + 1, y + 7);
      CopyFace(kFaceThumbX, 0, 13, 12, x + v + 2, y + 3, dim);
    }
    if (toScreen) CopyCell(x, y, kFaderLane, 17);
  } else {
    CopyFace(kFaceKnobX + (flash >= 1 ? 20 : 0), 0, kKnobLane, 17, x, y, dim);
    if (v != kValueUnset) {
      if (IsSwitchColumn(column)) {
        c->Brush()->SetColor(v >= 64 ? vcl::RGB(255, 128, 255) : bg_);
        c->FillRect(vcl::Rect(x + 3, y + 2, x + 15, y + 14));
      } else {
        // The pointer angle is 340 - 2.5 v degrees, with y growing downward: v 0 points down-left,
        // 64 points up (180 degrees), and 127 points down-right (22.5 degrees).
        const double theta = (340.0 - 2.5 * v) * 3.14159265358979323846 / 180.0;
        const double dx = std::sin(theta);
        const double dy = std::cos(theta);
        c->Pen()->SetColor(vcl::clWhite);
        c->Pen()->SetWidth(3);
        c->MoveTo(x + 9 + static_cast<int>(std::nearbyint(4 * dx)), y + 8 + static_cast<int>(std::nearbyint(4 * dy)));
        c->LineTo(x + 9 + static_cast<int>(std::nearbyint(5 * dx)), y + 8 + static_cast<int>(std::nearbyint(5 * dy)));
        c->Pen()->SetWidth(1);
      }
    }
    if (toScreen) CopyCell(x, y, kKnobLane, 17);
  }
  std::this_thread::yield();
}

// Draws every cell of one row; each cell checks on its own whether it is visible and shown.
void TFo_Mixer::DrawRow(int row, bool toScreen) {
  for (int j = 0; j < kMixerControllers; ++j) DrawControl(row, j, toScreen);
  for (int b = 0; b < 3; ++b) DrawButton(row, b, toScreen);
  DrawSig(row, toScreen);
  DrawTrackNo(row, toScreen);
  DrawName(row, toScreen);
  DrawLevel(row, toScreen);
  DrawKeyboard(row, toScreen);
  DrawPatch(row, toScreen);
}

// Clears the header strip and prints the shown text-column titles. Each shown controller gets its
// select face, pressed when the column is drawn as a fader.
void TFo_Mixer::DrawHeader() {
  vcl::TCanvas* c = grid_->Canvas();
  c->Brush()->SetColor(bg_);
  c->FillRect(vcl::Rect(0, 0, grid_->Width(), kHeader));
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  c->TextOut(3, 3, "Tr.");
  const std::pair<int, const char*> texts[] = {
      {kColName, "Track Name"}, {kColPatch, "Patch"}, {kColLevel, "Level"}, {kColKey, "Keyboard"}};
  for (const auto& [column, text] : texts) {
    if (Shown[static_cast<size_t>(column)]) c->TextOut(ColX[static_cast<size_t>(column)] + 3, 3, text);
  }
  c->Brush()->SetStyle(vcl::bsSolid);
  for (int j = 0; j < kMixerControllers; ++j) {
    if (!Shown[static_cast<size_t>(j)]) continue;
    CopyFace(20 * j, kFaceSelectY + (IsFader[static_cast<size_t>(j)] ? 18 : 0), 19, 17, ColX[static_cast<size_t>(j)],
             0, false);
  }
}

// Repaints the grid. When the previous first row is within one page of the new one, the rows still
// in view are copied from a snapshot to their new places and only the uncovered rows are drawn.
// For example, going from 10 to 12 moves rows up by two row heights and draws the last two. A jump
// or a reset FirstDrawn clears the grid and draws every row. With an unchanged first row all rows
// are drawn over the old picture without clearing.
void TFo_Mixer::DrawGrid() {
  if (FirstDrawn == -1) LayoutColumns();
  const int first = Sc_Mixer->Position();
  const int previous = FirstDrawn;
  const int page = PageRows();
  vcl::TCanvas* c = grid_->Canvas();
  const int h = grid_->Height();
  // Counts a partly visible last row as well.
  const int visible = (h - kHeader + kMixerRowHeight - 1) / kMixerRowHeight;
  std::vector<bool> draw(static_cast<size_t>(std::max(visible, 0)), true);
  if (previous >= 0 && previous != first && std::abs(first - previous) <= page) {
    // Move the rows still in view inside the bitmap; draw only the new ones.
    const int shift = (previous - first) * kMixerRowHeight;
    vcl::TBitmap copy(grid_->Width(), h);
    copy.Canvas()->CopyRect(vcl::Rect(0, 0, grid_->Width(), h), c, vcl::Rect(0, 0, grid_->Width(), h));
    const int top = kHeader;
    for (int v = 0; v < visible; ++v) {
      const int fromY = top + v * kMixerRowHeight - shift;
      if (fromY >= top && fromY + kMixerRowHeight <= h) {
        c->CopyRect(vcl::Rect(0, top + v * kMixerRowHeight, grid_->Width(), top + (v + 1) * kMixerRowHeight),
                    copy.Canvas(), vcl::Rect(0, fromY, grid_->Width(), fromY + kMixerRowHeight));
        draw[static_cast<size_t>(v)] = false;
      }
    }
  } else if (previous != first || previous < 0) {
    c->Brush()->SetColor(bg_);
    c->FillRect(vcl::Rect(0, 0, grid_->Width(), h));
  }
  FirstDrawn = first;
  DrawHeader();
  for (int v = 0; v < visible; ++v) {
    if (!draw[static_cast<size_t>(v)]) continue;
    const int row = first + v;
    const int y = kHeader + v * kMixerRowHeight;
    // Rows past the last track are left blank in the background colour.
    if (row >= kMixerRows) {
      c->Brush()->SetColor(bg_);
      c->FillRect(vcl::Rect(0, y, grid_->Width(), y + kMixerRowHeight));
      continue;
    }
    const bool exists = Rows[static_cast<size_t>(row)].Exists != 0;
    c->Brush()->SetColor(bg_);
    c->FillRect(vcl::Rect(0, y, grid_->Width(), y + kMixerRowHeight));
    c->Pen()->SetColor(exists ? gridLine_ : gridLineDim_);
    auto vline = [&](int x) {
      c->MoveTo(x, y);
      c->LineTo(x, y + kMixerRowHeight);
    };
    for (int col = 0; col < kMixerColumns; ++col) {
      if (Shown[static_cast<size_t>(col)]) vline(ColX[static_cast<size_t>(col)] - 1);
    }
    for (int b = 0; b < 3; ++b) vline(ButtonX[static_cast<size_t>(b)] - 1);
    c->MoveTo(0, y + kMixerRowHeight - 1);
    c->LineTo(RowWidth, y + kMixerRowHeight - 1);
    // Separators are drawn before the cells, at one pixel left of each shown column and each
    // button.
    DrawRow(row, false);
  }
  c->Pen()->SetColor(vcl::clBlack);
  c->MoveTo(RowWidth - 1, 0);
  c->LineTo(RowWidth - 1, h);
  c->MoveTo(0, kHeader - 1);
  c->LineTo(RowWidth, kHeader - 1);
}

// Rebuilds the grid only when the scroll position differs from FirstDrawn, which the reset values
// -1 and -2 always do. It then frames the grid and blits it below the toolbar.
void TFo_Mixer::FormPaint(vcl::TObject* /*Sender*/) {
  if (closing_) return;
  if (FirstDrawn != Sc_Mixer->Position()) DrawGrid();
  vcl::TCanvas* c = grid_->Canvas();
  c->Brush()->SetColor(vcl::clBlack);
  c->FrameRect(vcl::Rect(0, 0, grid_->Width(), grid_->Height()));
  Canvas()->Draw(0, GridTop(), grid_.get());
}

// ------------------------------------------------------------------ refresh

void TFo_Mixer::ReadRow(int row) {
  TTrackM& r = Rows[static_cast<size_t>(row)];
  const int track = row + kFirstMusicTrack;
  const Song& song = seq_.song;
  if (r.Exists != 0) {
    for (int j = 0; j < kMixerControllers; ++j) {
      const int v = GetTrackSceneByte(song, track, AppSetting != nullptr ? AppSetting->MixerSlotMap[j]
                                                                           : SceneSlotOffset(j));
      r.Values[static_cast<size_t>(j)] = static_cast<uint8_t>(v < 0 ? kValueUnset : v);
      r.Flash[static_cast<size_t>(j)] = 0;
    }
    r.RecArm = song.GetTrackRecArm(track) ? 1 : 0;
    r.Mute = song.GetTrackMute(track) ? 1 : 0;
    r.Solo = song.GetTrackSolo(track) ? 1 : 0;
  }
  viewCounts_[static_cast<size_t>(track)] = song.GetTrackViewCount(track);
  r.Name = song.GetTrackName(track);
  const int port = song.GetTrackPort(track);
  r.BankProgram = port >= kMidiPortCount ? viewCounts_[static_cast<size_t>(track)]
                                         : GetTrackBankProgram(song, track) & 0xFFFFFF;
  r.Meter = seq_.output.GetTrackMeter(row);
  r.SigTimer = 0;
  r.Peak = 0;
  r.PeakHoldTime = 0;
}

void TFo_Mixer::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  FollowRedrawDelay(*Ti_Check);
  // clock_.Take() supplies the elapsed milliseconds that Refresh uses for flashes, smoothing and
  // meter decay.
  Refresh(clock_.Take());
}

// Brings every row into line with the song and the output and redraws only changed cells. When a
// track appears or goes away its whole row is reread and redrawn. Names are compared only when the
// track's view count moved. Afterwards changed group, current-group or scene counts refill the
// combos or redraw the track numbers.
void TFo_Mixer::Refresh(int elapsedMs) {
  // Skipped while the sequencer is busy, the window is closing or it is minimized; the elapsed
  // time of those ticks is not added to the decay.
  if (seq_.song.IsSequencerBusy() || closing_ || WindowState() == vcl::wsMinimized) return;
  periodCarry_ += elapsedMs;
  const int periods = periodCarry_ / kPeriodMs;
  periodCarry_ %= kPeriodMs;
  const bool smooth = AppSetting != nullptr && AppSetting->GetSmooth();
  const bool flash = GetMixerFlash();
  const Song& song = seq_.song;
  const MidiOutput& out = seq_.output;
  for (int row = 0; row < kMixerRows; ++row) {
    TTrackM& r = Rows[static_cast<size_t>(row)];
    const int track = row + kFirstMusicTrack;
    const uint8_t exists = song.TrackExists(track) ? 1 : 0;
    if (exists != r.Exists) {
      r.Exists = exists;
      ReadRow(row);
      DrawRow(row, true);
      continue;
    }
    if (exists == 0) continue;
    const int view = song.GetTrackViewCount(track);
    const bool viewMoved = view != viewCounts_[static_cast<size_t>(track)];
    if (Shown[kColName] && viewMoved) {
      const std::string name = song.GetTrackName(track);
      if (name != r.Name) {
        r.Name = name;
        DrawName(row, true);
      }
    }
    for (int j = 0; j < kMixerControllers; ++j) {
      const size_t js = static_cast<size_t>(j);
      const int read = GetTrackSceneByte(song, track, AppSetting != nullptr ? AppSetting->MixerSlotMap[js]
                                                                              : SceneSlotOffset(j));
      const int v = read < 0 ? kValueUnset : read;
      const int shown = r.Values[js];
      // An unchanged value only counts its flash down; the face is redrawn once, when the flash
      // ends.
      if (v == shown) {
        if (r.Flash[js] > 0) {
          r.Flash[js] -= elapsedMs;
          if (r.Flash[js] < 1) {
            r.Flash[js] = 0;
            DrawControl(row, j, true);
          }
        }
        continue;
      }
      // With smoothing on, continuous columns (0 to 10, 14, or any fader) step toward the target
      // by elapsedMs per tick while the gap is at least that big. From 20 toward 100 at 30 ms
      // ticks the value shows 50, 80, then 100.
      const bool continuous = j <= 10 || j == 14 || IsFader[js];
      int next = v;
      if (continuous && smooth && v != kValueUnset && shown != kValueUnset && std::abs(v - shown) >= elapsedMs) {
        next = shown + (v > shown ? elapsedMs : -elapsedMs);
      }
      r.Values[js] = static_cast<uint8_t>(next);
      // Only a real value starts a flash; a change to unset does not.
      if (v <= 127 && flash) r.Flash[js] = kFlashMs;
      DrawControl(row, j, true);
    }
    if (Shown[kColLevel]) {
      const int meter = out.GetTrackMeter(row);
      bool changed = meter != r.Meter;
      // The peak holds for PeakHoldTime periods, then falls 3 per period, counting only whole
      // periods from periodCarry_.
      if (periods >= 1 && (r.Peak > 0 || r.Meter > 0)) {
        if (r.PeakHoldTime > 0) {
          r.PeakHoldTime = std::max(0, r.PeakHoldTime - periods);
        } else if (r.Peak > 0) {
          r.Peak = std::max(0, r.Peak - 3 * periods);
          changed = true;
        }
      }
      r.Meter = meter;
      if (changed) DrawLevel(row, true);
    }
    // TakeTrackKeysChanged reports whether the track's keys changed; only then are the 128 keys,
    // the bend and the aftertouch copied and the keyboard redrawn.
    if (Shown[kColKey] && seq_.output.TakeTrackKeysChanged(row)) {
      for (int k = 0; k < 128; ++k) r.Keys[static_cast<size_t>(k)] = out.IsTrackKeyDown(row, k) ? 1 : 0;
      r.PitchBend = out.GetTrackPitchBend(row);
      r.Aftertouch = out.GetTrackAftertouch(row);
      DrawKeyboard(row, true);
    }
    const int port = song.GetTrackPort(track);
    const int key = port >= kMidiPortCount ? view : GetTrackBankProgram(song, track) & 0xFFFFFF;
    if (key != r.BankProgram) {
      r.BankProgram = key;
      // A patch change flashes unless a MIDI-port track's bank and program all went to 255.
      if (flash && (port >= kMidiPortCount || key != 0xFFFFFF)) r.PatchFlash = kFlashMs;
      DrawPatch(row, true);
    } else if (r.PatchFlash > 0) {
      r.PatchFlash -= elapsedMs;
      if (r.PatchFlash <= 0) {
        r.PatchFlash = 0;
        DrawPatch(row, true);
      }
    }
    // Stored after the name and patch checks, which compare against the previous count.
    viewCounts_[static_cast<size_t>(track)] = view;
    const uint8_t states[3] = {static_cast<uint8_t>(song.GetTrackRecArm(track) ? 1 : 0),
                               static_cast<uint8_t>(song.GetTrackMute(track) ? 1 : 0),
                               static_cast<uint8_t>(song.GetTrackSolo(track) ? 1 : 0)};
    uint8_t* fields[3] = {&r.RecArm, &r.Mute, &r.Solo};
    for (int b = 0; b < 3; ++b) {
      if (*fields[b] != states[b]) {
        *fields[b] = states[b];
        DrawButton(row, b, true);
      }
    }
    // While the output reports activity the light is held lit; it goes out kFlashMs after the
    // activity stops.
    if (out.TrackActive(row)) {
      r.SigTimer = kFlashMs;
      DrawSig(row, true);
    } else if (r.SigTimer > 0) {
      r.SigTimer -= elapsedMs;
      if (r.SigTimer <= 0) {
        r.SigTimer = 0;
        DrawSig(row, true);
      }
    }
  }
  if (groups_.ChangeCount() != groupsSeen_) {
    groupsSeen_ = groups_.ChangeCount();
    FillGroupCombo(groups_, *Co_Group);
  }
  if (groups_.Current().ChangeCount() != currentSeen_) {
    currentSeen_ = groups_.Current().ChangeCount();
    for (int row = 0; row < kMixerRows; ++row) DrawTrackNo(row, true);
  }
  if (seq_.scenes.GetChangeCount() != scenesSeen_) {
    scenesSeen_ = seq_.scenes.GetChangeCount();
    seq_.scenes.FillCombo(*Co_MGroup);
  }
}

// ------------------------------------------------------------------ editing

void TFo_Mixer::SendValue(int track, int column, int value) {
  const int controller = GetAssignedController(column);
  if (controller < 0) return;
  seq_.recorder.SetCurrentTrack(seq_.song, track);
  const uint32_t channel = static_cast<uint32_t>(seq_.song.GetTrackChannelOrZero(track)) & 0x0F;
  MIDIInShortMessage(ports_, nullptr,
                     (0xB0u | channel) | static_cast<uint32_t>(controller) << 8 |
                         static_cast<uint32_t>(std::clamp(value, 0, 127)) << 16);
}

// Records where the pressed row and every member of its active group start, so the whole group
// moves by the same amount. An unset value starts at 100. Returns the pressed row's raw value,
// which can be kValueUnset.
int TFo_Mixer::BeginGroupDrag(int row, int column) {
  const size_t js = static_cast<size_t>(column);
  auto start = [&](int r) {
    const int v = Rows[static_cast<size_t>(r)].Values[js];
    return v == kValueUnset ? 100 : v;
  };
  StartValues[static_cast<size_t>(row)] = start(row);
  if (ActiveGroup > 0) {
    for (int r = 0; r < kMixerRows; ++r) {
      if (groups_.Current().GetGroup(r) == ActiveGroup) StartValues[static_cast<size_t>(r)] = start(r);
    }
  }
  return Rows[static_cast<size_t>(row)].Values[js];
}

// Moves each group member by the same distance as the pressed row, clamped per track. With a base
// of 80, a member starting at 100 and a drag to 90, the member gets 110; a drag to 120 gives 127.
// Missing tracks are skipped. Soft-synth tracks are only sent the value, and Refresh shows it
// later. Returns the pressed row's clamped value.
int TFo_Mixer::ApplyGroupDrag(int row, int column, int value) {
  const int base = StartValues[static_cast<size_t>(row)];
  int result = std::clamp(value, 0, 127);
  auto apply = [&](int r) {
    const int track = r + kFirstMusicTrack;
    const int v = std::clamp(value + StartValues[static_cast<size_t>(r)] - base, 0, 127);
    if (r == row) result = v;
    if (!seq_.song.TrackExists(track)) return;
    SendValue(track, column, v);
    if (seq_.song.GetTrackPort(track) < kMidiPortCount) {
      Rows[static_cast<size_t>(r)].Values[static_cast<size_t>(column)] = static_cast<uint8_t>(v);
      DrawControl(r, column, true);
    }
  };
  apply(row);
  if (ActiveGroup > 0) {
    for (int r = 0; r < kMixerRows; ++r) {
      if (r != row && groups_.Current().GetGroup(r) == ActiveGroup) apply(r);
    }
  }
  // SendValue made each member current in turn; the dragged track becomes current again.
  seq_.recorder.SetCurrentTrack(seq_.song, row + kFirstMusicTrack);
  return result;
}

// Turns the pointer's angle around the knob centre (DragCentreX, DragGrab) into a value. Straight
// up is phi 0, so a = 160, which gives 64. Down-left at phi -160 gives a = 0, so 0. The range from
// 320 to 339 reads 127 and from 340 to 359 reads 0, so moving through the gap at the bottom jumps
// between the ends. a = 319 gives 127.
int TFo_Mixer::KnobValueAt(int X, int Y) const {
  const double dx = X - DragCentreX;
  const double dy = Y - DragGrab;
  int phi;
  if (dy == 0) {
    phi = dx > 0 ? 90 : dx < 0 ? -90 : 0;
  } else {
    phi = static_cast<int>(std::nearbyint(-std::atan(dx / dy) * 180.0 / 3.14159265358979323846));
    if (dy > 0) phi += 180;
  }
  const int a = ((phi + 160) % 360 + 360) % 360;
  if (a < 320) return a * 2 / 5;
  return a < 340 ? 127 : 0;
}

// Record arm toggles only this track. Mute and solo flip this track and, when groupRule is set and
// the row is grouped, give every existing member the same new state instead of toggling each one.
void TFo_Mixer::ToggleButton(int track, int button, bool groupRule) {
  Song& song = seq_.song;
  const int row = track - kFirstMusicTrack;
  if (button == 0) {
    song.SetTrackRecArm(track, !song.GetTrackRecArm(track));
    return;
  }
  auto get = [&](int t) { return button == 1 ? song.GetTrackMute(t) : song.GetTrackSolo(t); };
  auto set = [&](int t, bool on) { button == 1 ? song.SetTrackMute(t, on) : song.SetTrackSolo(t, on); };
  const bool on = !get(track);
  set(track, on);
  const int group = groups_.Current().GetGroup(row);
  if (!groupRule || group < 1) return;
  for (int r = 0; r < kMixerRows; ++r) {
    const int t = r + kFirstMusicTrack;
    if (r != row && groups_.Current().GetGroup(r) == group && song.TrackExists(t)) set(t, on);
  }
}

// Handles a press in priority order. A press on a controller heading switches that column between
// knob and fader and lays the grid out again. The number column edits the group selection and a
// patch cell sets a pending action for FormClick. The three buttons toggle, and a controller
// starts a drag or, with the right button, is cleared to unset.
void TFo_Mixer::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                              int Y) {
  if (Sc_Dummy->Visible()) Sc_Dummy->SetFocus();
  DownPoint = vcl::Point(X, Y);
  PendingPatchTrack = -1;
  PendingPlugIn = -1;
  if (closing_) return;
  const int gy = Y - GridTop();
  if (gy < 0) return;
  if (gy < kHeader) {
    for (int j = 0; j < kMixerControllers; ++j) {
      const int x = ColX[static_cast<size_t>(j)];
      if (Shown[static_cast<size_t>(j)] && X >= x && X < x + 19) {
        IsFader[static_cast<size_t>(j)] = !IsFader[static_cast<size_t>(j)];
        FirstDrawn = -1;
        FormPaint(this);
        return;
      }
    }
    return;
  }
  const int track = TrackAt(gy);
  // The press is below the header, so the track is never below kFirstMusicTrack; only the top is
  // checked.
  if (track > kLastTrack) return;
  const int row = track - kFirstMusicTrack;
  if (Button == vcl::mbLeft) LeftHeld = true;
  if (seq_.recorder.GetCurrentTrack() != track) seq_.recorder.SetCurrentTrack(seq_.song, track);
  TFaderGroup& current = groups_.Current();
  // The number column: the right button ungroups the current track. Without Ctrl or Shift,
  // Ungroup(kFaderSelected) runs before the click. Shift selects the range from the previous
  // track, and a plain click toggles this row.
  if (X <= 24) {
    if (Button == vcl::mbRight) {
      Bu_GroupOFFClick(this);
      return;
    }
    if ((Shift & (vcl::ssCtrl | vcl::ssShift)) == 0) current.Ungroup(kFaderSelected);
    if ((Shift & vcl::ssShift) != 0 && PrevTrack > 2) {
      for (int t = std::min(PrevTrack, track); t <= std::max(PrevTrack, track); ++t) {
        current.SetSelected(t - kFirstMusicTrack, true);
      }
    } else {
      current.SetSelected(row, !current.IsSelected(row));
    }
    PrevTrack = track;
    return;
  }
  if (!seq_.song.TrackExists(track)) return;
  if (X < ColX[0]) {
    const int px = ColX[kColPatch];
    // Only a pending action is set here; FormClick opens the patch picker or the plug-in menu once
    // the click completes.
    if (Shown[kColPatch] && X >= px && X < px + kAdvancePatch - 1) {
      const int port = seq_.song.GetTrackPort(track);
      if (port >= kMidiPortCount) {
        PendingPlugIn = port - kMidiPortCount;
        PendingPlugInAt = vcl::Point(px, RowY(row) + GridTop());
      } else if (port >= 0) {
        PendingPatchTrack = track;
      }
    }
    return;
  }
  for (int b = 0; b < 3; ++b) {
    const int bx = ButtonX[static_cast<size_t>(b)];
    if (X >= bx && X < bx + 18) {
      if (Button != vcl::mbLeft) return;
      ToggleButton(track, b, true);
      PrevTrack = track;
      return;
    }
  }
  const int j = ControllerAt(X);
  if (j < 0) return;
  TTrackM& r = Rows[static_cast<size_t>(row)];
  const size_t js = static_cast<size_t>(j);
  // Any other button sets the scene byte to unset and publishes the track change.
  if (Button != vcl::mbLeft) {
    SetTrackSceneByte(seq_.song, track, AppSetting != nullptr ? AppSetting->MixerSlotMap[js] : SceneSlotOffset(j),
                      kValueUnset);
    seq_.song.MarkTrackChanged(track);
    seq_.song.PublishTrackChanges();
    return;
  }
  ActiveGroup = current.GetGroup(row);
  const int value = BeginGroupDrag(row, j);
  DragTrack = track;
  DragColumn = j;
  if (IsFader[js]) {
    // The fader value under the mouse; an unset fader jumps to it. The drag starts only when the
    // press is within 8 of the thumb: a thumb at 60 pressed at 64 gives DragGrab 4, so the thumb
    // keeps that offset from the mouse.
    const int clicked = std::clamp(X - ColX[js] - 8, 0, 127);
    int now = value;
    if (value == kValueUnset) {
      SendValue(track, j, clicked);
      r.Values[js] = static_cast<uint8_t>(clicked);
      StartValues[static_cast<size_t>(row)] = clicked;
      DrawControl(row, j, true);
      now = clicked;
    }
    if (std::abs(now - clicked) > 8) return;
    DragGrab = clicked - now;
  } else {
    int now = value;
    if (value == kValueUnset) {
      now = kFirstTouch[js];
      SendValue(track, j, now);
      r.Values[js] = static_cast<uint8_t>(now);
      StartValues[static_cast<size_t>(row)] = now;
      DrawControl(row, j, true);
    }
    if (IsSwitchColumn(j)) {
      const int next = now > 63 ? 0 : 127;
      SendValue(track, j, next);
      r.Values[js] = static_cast<uint8_t>(next);
      DrawControl(row, j, true);
      return;
    }
    // A knob drag measures angles around the cell centre; DragGrab holds the centre's y in form
    // coordinates.
    DragCentreX = ColX[js] + 9;
    DragGrab = RowY(row) + GridTop() + 8;
  }
  Dragging = true;
  // Capture keeps move and release events coming while the mouse is outside the window.
  SetMouseCapture(true);
}

// During a drag, turns the mouse into a value and applies it to the group, then draws the value in
// a box beside the lane straight onto the form. FormMouseUp's full redraw removes that box.
// Without a drag but with the left button held, sweeping over the number column toggles each new
// row's selection. Sweeping inside the button column first pressed toggles that button on each
// track entered, without the group rule. PrevTrack stops a row from toggling twice in a row.
void TFo_Mixer::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (closing_) return;
  if (Dragging) {
    const size_t js = static_cast<size_t>(DragColumn);
    const int row = DragTrack - kFirstMusicTrack;
    const int v = IsFader[js] ? std::clamp(X - ColX[js] - DragGrab - 8, 0, 127) : KnobValueAt(X, Y);
    const int set = ApplyGroupDrag(row, DragColumn, v);
    const int y = RowY(row);
    if (y >= 0) {
      // The value beside the cell.
      const int bx = ColX[js] + ControlWidth(DragColumn) + 2;
      const int by = y + GridTop() - 1;
      vcl::TCanvas* c = Canvas();
      c->Brush()->SetColor(vcl::ColorToRGB(vcl::clInfoBk));
      c->Pen()->SetColor(vcl::clBlack);
      c->Rectangle(bx, by, bx + 27, by + 19);
      c->Font()->SetColor(vcl::clBlack);
      c->TextOut(bx + 3, by + 2, std::to_string(set));
    }
    return;
  }
  if (!LeftHeld) return;
  const int gy = Y - GridTop();
  const int track = TrackAt(gy);
  if (track < kFirstMusicTrack || track > kLastTrack || track == PrevTrack) return;
  const int px = DownPoint.X;
  if (px <= 24) {
    TFaderGroup& current = groups_.Current();
    current.SetSelected(track - kFirstMusicTrack, !current.IsSelected(track - kFirstMusicTrack));
    PrevTrack = track;
    return;
  }
  for (int b = 0; b < 3; ++b) {
    const int bx = ButtonX[static_cast<size_t>(b)];
    if (px >= bx && px < bx + 18 && X >= bx && X < bx + 18) {
      if (seq_.song.TrackExists(track)) ToggleButton(track, b, false);
      PrevTrack = track;
      return;
    }
  }
}

// Ending a drag resets FirstDrawn to -2 so every row is drawn again, which erases the value box.
void TFo_Mixer::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                            int /*X*/, int /*Y*/) {
  if (Button == vcl::mbLeft) LeftHeld = false;
  if (Dragging) {
    Dragging = false;
    FirstDrawn = -2;  // every row anew, same layout
    FormPaint(this);
  }
  SetMouseCapture(false);
}

// Runs the action FormMouseDown left pending: the patch picker for a MIDI track, or the plug-in
// menu at the cell's top-left in screen coordinates. pluginSynth_ keeps the synth for the menu
// handlers.
void TFo_Mixer::FormClick(vcl::TObject* /*Sender*/) {
  if (PendingPatchTrack >= 0) {
    const int track = PendingPatchTrack;
    PendingPatchTrack = -1;
    ShowPatchPicker(this, track);
  }
  if (PendingPlugIn >= 0) {
    const vcl::TPoint at = ClientToScreen(PendingPlugInAt);
    pluginSynth_ = PendingPlugIn;
    PendingPlugIn = -1;
    Po_PlugIn->Popup(at.X, at.Y);
  }
}

// Uses the point of the mouse-down. It only acts on faders, and it sets the value at that point
// for this track alone, without the group.
void TFo_Mixer::FormDblClick(vcl::TObject* /*Sender*/) {
  const int gy = DownPoint.Y - GridTop();
  const int track = TrackAt(gy);
  if (track < kFirstMusicTrack || track > kLastTrack || !seq_.song.TrackExists(track)) return;
  const int j = ControllerAt(DownPoint.X);
  if (j < 0 || !IsFader[static_cast<size_t>(j)]) return;
  const int v = std::clamp(DownPoint.X - ColX[static_cast<size_t>(j)] - 8, 0, 127);
  SendValue(track, j, v);
  const int row = track - kFirstMusicTrack;
  Rows[static_cast<size_t>(row)].Values[static_cast<size_t>(j)] = static_cast<uint8_t>(v);
  DrawControl(row, j, true);
}

// Page and arrow keys scroll within 0..kMixerRows - page + 1, and setting Key to 0 consumes the
// key; other keys pass on.
void TFo_Mixer::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  int pos = Sc_Mixer->Position();
  switch (Key) {
    case vcl::VK_PRIOR: pos -= PageRows(); break;
    case vcl::VK_NEXT: pos += PageRows(); break;
    case vcl::VK_UP: pos -= 1; break;
    case vcl::VK_DOWN: pos += 1; break;
    default: return;
  }
  Sc_Mixer->SetPosition(std::clamp(pos, 0, kMixerRows - PageRows() + 1));
  Key = 0;
}

// Forty wheel units per row: a delta of 120 scrolls 3 rows, a negative delta scrolls down, and a
// delta under 40 does nothing.
void TFo_Mixer::FormMouseWheel(int WheelDelta) {
  const int rows = std::abs(WheelDelta) / 40;
  const int pos = Sc_Mixer->Position() + (WheelDelta < 0 ? rows : -rows);
  Sc_Mixer->SetPosition(std::clamp(pos, 0, kMixerRows - PageRows() + 1));
}

// A position past the last page is pulled back and the handler returns; only an in-range position
// is painted here.
void TFo_Mixer::Sc_MixerChange(vcl::TObject* /*Sender*/) {
  const int highest = kMixerRows - PageRows() + 1;
  if (Sc_Mixer->Position() > highest) {
    Sc_Mixer->SetPosition(highest);
    return;
  }
  FormPaint(this);
}

// ------------------------------------------------------------------ buttons

void TFo_Mixer::Bu_EffClick(vcl::TObject* /*Sender*/) {
  // Every view change resets FirstDrawn to -1, so the columns are laid out again before painting.
  FirstDrawn = -1;
  FormPaint(this);
}

// Clears the output's meters and the cached meters and peaks, then lays the grid out again.
void TFo_Mixer::Bu_LevelClick(vcl::TObject* Sender) {
  for (int row = 0; row < kMixerRows; ++row) {
    seq_.output.SetTrackMeter(row, 0);
    Rows[static_cast<size_t>(row)].Meter = 0;
    Rows[static_cast<size_t>(row)].Peak = 0;
  }
  Bu_EffClick(Sender);
}

void TFo_Mixer::Bu_GroupONClick(vcl::TObject* /*Sender*/) { groups_.Current().GroupSelected(); }

// Ungroups the recorder's current track, but only when it is within the mixer's track range.
void TFo_Mixer::Bu_GroupOFFClick(vcl::TObject* /*Sender*/) {
  const int track = seq_.recorder.GetCurrentTrack();
  if (track >= kFirstMusicTrack && track <= kLastTrack) UngroupFader(groups_, track - kFirstMusicTrack);
}

void TFo_Mixer::Bu_StoreClick(vcl::TObject* /*Sender*/) { StoreGroupPreset(groups_, *Co_Group); }

void TFo_Mixer::Bu_DeleteClick(vcl::TObject* /*Sender*/) { groups_.DeleteGroup(PresetName(*Co_Group)); }

void TFo_Mixer::Co_GroupClick(vcl::TObject* /*Sender*/) { groups_.RecallGroup(PresetName(*Co_Group)); }

// An empty name is not stored.
void TFo_Mixer::Bu_MStoreClick(vcl::TObject* /*Sender*/) {
  const std::string name = PresetName(*Co_MGroup);
  if (!name.empty()) seq_.scenes.Store(name);
}

void TFo_Mixer::Bu_MDeleteClick(vcl::TObject* /*Sender*/) { seq_.scenes.Delete(PresetName(*Co_MGroup)); }

void TFo_Mixer::Co_MGroupClick(vcl::TObject* /*Sender*/) { seq_.scenes.Recall(PresetName(*Co_MGroup)); }

void TFo_Mixer::PP_EditClick(vcl::TObject* /*Sender*/) { seq_.synths.ShowSoftSynth(pluginSynth_); }

// Turns effect slot 0 of the chosen soft synth's audio track off and empty; nothing changes when
// the slot cannot be read.
void TFo_Mixer::PP_NoAssignClick(vcl::TObject* /*Sender*/) {
  TEffectSlot slot;
  if (!project_.GetATrackEffect(pluginSynth_, 0, slot)) return;
  slot.EffectType = EFX_NONE;
  slot.On = 0;
  project_.SetATrackEffect(pluginSynth_, 0, slot);
}

// Puts the plug-in named by the menu caption into slot 0 of the chosen synth's track, with the
// name converted to CP932 and cut to 255. The editor opens only when the slot reads back as a
// loaded plug-in.
void TFo_Mixer::PlugInMenuClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (item == nullptr || pluginSynth_ < 0) return;
  TEffectSlot slot;
  project_.GetATrackEffect(pluginSynth_, 0, slot);
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  slot.Plug.Name = CutCp932(Utf8ToCp932(item->Caption()), 255);
  project_.SetATrackEffect(pluginSynth_, 0, slot);
  if (project_.GetATrackEffect(pluginSynth_, 0, slot) && slot.EffectType == EFX_PLUGIN && slot.Plug.Loaded != 0) {
    CallPlug(slot.Plug.Show);
  }
}

// ------------------------------------------------------------------ lifecycle

std::array<std::pair<vcl::TSpeedButton*, WindowKey>, 9> TFo_Mixer::ViewKeys() const {
  return {{{Bu_Name, WindowKey::Mixer_NameView},
           {Bu_Patch, WindowKey::Mixer_PatchView},
           {Bu_Sig, WindowKey::Mixer_SigView},
           {Bu_Level, WindowKey::Mixer_LevelView},
           {Bu_Key, WindowKey::Mixer_KEYView},
           {Bu_Eff, WindowKey::Mixer_EFFView},
           {Bu_Wav, WindowKey::Mixer_WAVView},
           {Bu_Env, WindowKey::Mixer_ENVView},
           {Bu_Port, WindowKey::Mixer_PORTView}}};
}

// A missing key keeps the button's current state.
void TFo_Mixer::ReadViews() {
  if (IniFile == nullptr) return;
  for (const auto& [button, key] : ViewKeys()) button->SetDown(ReadWindowBool(*IniFile, key, button->Down()));
}

void TFo_Mixer::WriteViews() {
  if (IniFile == nullptr) return;
  for (const auto& [button, key] : ViewKeys()) WriteWindowBool(*IniFile, key, button->Down());
}

// Runs once, while closing_ is still true from the constructor. All colours derive from the system
// button face, and MakeParts comes after them because it paints with cell_. It then resets the
// rows and meters and sets only column 0 (VOL) as a fader. The plug-in items are built only the
// first time. closing_ is cleared before FormResize, which returns while it is set, and FirstDrawn
// -1 makes the first paint lay out the columns. The timer starts last.
void TFo_Mixer::FormShow(vcl::TObject* /*Sender*/) {
  if (!closing_) return;  // shown once
  CaptionFromText(*this, kMixerTitle);
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace) & 0xFFFFFF;
  bg_ = Scale(face, 0.8f);
  cell_ = Scale(bg_, 1.25f);
  numFace_ = Scale(bg_, 1.33f);
  patchFlash_ = Scale(bg_, 1.44f);
  cellDim_ = Scale(cell_, 0.75f);
  light_ = Scale(bg_, 1.4f);
  lightDim_ = Scale(bg_, 1.07f);
  dark_ = bg_;
  darkDim_ = Scale(bg_, 0.75f);
  gridLine_ = Scale(bg_, 1.16f);
  gridLineDim_ = Scale(bg_, 0.875f);
  MakeParts();
  FillGroupCombo(groups_, *Co_Group);
  seq_.scenes.FillCombo(*Co_MGroup);
  mixerOpenFlag.Set(this);
  Rows.assign(kMixerRows, TTrackM());
  for (int row = 0; row < kMixerRows; ++row) seq_.output.SetTrackMeter(row, 0);
  viewCounts_.fill(0);
  grid_->Canvas()->Font()->Assign(*Font());
  closing_ = false;
  IsFader.fill(false);
  IsFader[0] = true;
  ReadViews();
  CaptionFromText(*PP_Edit, kMenuEdit);
  CaptionFromText(*PP_NoAssign, kMenuNoAssign);
  if (pluginItems_ == 0) {
    int index = 0;
    pluginItems_ = BuildPlugInMenu(this, true, index, "", Po_PlugIn->Items(),
                                   [this](vcl::TObject* s) { PlugInMenuClick(s); });
  }
  PP_Sep0->SetVisible(pluginItems_ > 0);
  FirstDrawn = -1;
  FormResize(this);
  Ti_Check->SetEnabled(true);
}

// resizing_ stops a nested call while bounds are being set. The grid takes the client area left of
// the scroll bar and below the toolbar, at least 1 x 1. FirstDrawn stays -1 if no layout exists;
// otherwise it becomes -2, so every row is drawn again. It paints at once only when the scroll
// position changed, and otherwise leaves it to Invalidate.
void TFo_Mixer::FormResize(vcl::TObject* /*Sender*/) {
  if (resizing_ || closing_) return;
  resizing_ = true;
  // Keeps the focus control 40 pixels below the client area at any size.
  Sc_Dummy->SetBounds(0, ClientHeight() + 40, 16, 16);
  const int top = GridTop();
  const int h = std::max(ClientHeight() - top, 1);
  Sc_Mixer->SetBounds(ClientWidth() - kScrollWidth, top, kScrollWidth, h);
  grid_->SetSize(std::max(ClientWidth() - kScrollWidth, 1), h);
  const int before = Sc_Mixer->Position();
  UpdateScroll();
  FirstDrawn = FirstDrawn == -1 ? -1 : -2;
  if (Sc_Mixer->Position() != before) FormPaint(this);
  resizing_ = false;
  Invalidate();
}

void TFo_Mixer::FormActivate(vcl::TObject* /*Sender*/) {
  // An edit target of 10 or above is mapped for MIDI editing: 11 becomes 1, any other becomes 0.
  const int target = seq_.song.GetEditTarget();
  if (target >= 10) seq_.song.SetMidiEditTarget(target == 11 ? 1 : 0);
}

// The timer stops first so Refresh no longer runs; the views are saved, and caFree frees the
// window.
void TFo_Mixer::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_Check->SetEnabled(false);
  WriteViews();
  closing_ = true;
  Action = vcl::caFree;
  mixerOpenFlag.Clear(this);
}

}  // namespace tw
