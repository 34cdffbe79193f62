/*
 * Shows and edits the automation points of audio tracks in a child window: the points are drawn as
 * dots joined to their next point over a ruler, with a faint waveform of the edited track behind
 * them. Drawing goes into an off-screen bitmap that ShowBitmap copies below the tool bar; the play
 * and hover lines are XOR lines drawn on the form itself, so PlayTime and HoverTime record what is
 * on screen and each redraw of the bitmap must reset or redraw them. A 30 ms timer compares the
 * project's event change count and per-track generations with the values last seen and repaints
 * only as much as changed. A mouse drag sets MouseMode, collects or previews the edit, and
 * FormMouseUp commits it to the project with an undo step and publishes the changes. AllEvents
 * lists the events of the shown tracks, and ViewEvents lists those that overlap the visible time
 * span.
 */
#include "audioedit/acontrol/audio_control.h"

#include <algorithm>
#include <cstdio>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/automation_capture.h"
#include "audio/engine/live_engine.h"
#include "audio/peak_cache.h"
#include "audioedit/audio_window_common.h"
#include "audioedit/mixers/mixer_common.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/edit/common_helpers.h"
#include "core/playback/level_table.h"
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

namespace {

// Height of the tool bar panel in pixels; form y coordinates minus the panel height give bitmap
// rows.
constexpr int kACToolBar = 31;
// Height of the time scroll bar, which is also the strip below the bitmap that FormPaint leaves
// out.
constexpr int kACScrollHeight = 17;
// Bitmap column where time LeftTime lies; the columns to its left hold the value axis labels.
constexpr int kACPlotLeft = 32;
// First bitmap row of the plot; the rows above it hold the ruler, and a click there locates the
// transport.
constexpr int kACPlotTop = 19;
// Range of the time scroll bar: a thumb position p stands for time p × SongEndTime / kACThumbMax.
constexpr int kACThumbMax = 16384;

// Tables indexed by Zoom 0..12. kACScales gives the time per pixel, from 10000 at zoom 0 down to 1
// at zoom 12; the default zoom 6 gives 100, so 800 pixels span 80000.
constexpr int kACScales[13] = {10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
constexpr int kACGrids[13] = {300000, 100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20};
constexpr int kACLabels[13] = {1200000, 600000, 300000, 100000, 50000, 20000, 10000,
                               5000,    2000,   1000,   500,    200,   100};
// Measures between numbered ruler lines in MBT mode: every 16th measure at zoom 0, every measure
// from zoom 4 on.
constexpr int kACMeasures[13] = {16, 8, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Names for view items 2..11; items 0 and 1 take their texts from the UI text table in the
// constructor.
constexpr const char* kACViewNames[12] = {nullptr,    nullptr,    "Bus1Send", "Bus2Send", "Bus3Send", "Bus4Send",
                                          "Bus5Send", "Bus6Send", "Bus7Send", "Bus8Send", "SPanRad",  "SPanR"};

// Both colours are reduced to 24-bit RGB before BlendColor mixes them with weight t, and the
// result is masked back to 24 bits.
vcl::TColor Blend(vcl::TColor a, vcl::TColor b, float t) {
  const TPixel pa = static_cast<TPixel>(vcl::ColorToRGB(a)) & 0xFFFFFF;
  const TPixel pb = static_cast<TPixel>(vcl::ColorToRGB(b)) & 0xFFFFFF;
  return static_cast<vcl::TColor>(BlendColor(pa, pb, t) & 0xFFFFFF);
}

// The point value is held in the low 16 bits offset by 256: a low word of 0 gives -256, 256 gives
// 0, and 512 gives 256, the range ValueY draws.
int ValueOfWord(int32_t word) { return (word & 0xFFFF) - 256; }

}  // namespace

// Zoom is clamped so that an out-of-range level never indexes past the 13-entry tables.
int AControlScale(int z) { return kACScales[std::clamp(z, 0, 12)]; }
int AControlGridStep(int z) { return kACGrids[std::clamp(z, 0, 12)]; }
int AControlLabelStep(int z) { return kACLabels[std::clamp(z, 0, 12)]; }
int AControlMeasureStep(int z) { return kACMeasures[std::clamp(z, 0, 12)]; }

std::string AControlClockLabel(int64_t t, int z) { return RulerClockLabel(t, z); }

// ------------------------------------------------------------------ the form

TFo_AControl::TFo_AControl(vcl::TComponent* owner, AudioEngine& engine)
    : vcl::TForm(owner),
      engine_(engine),
      project_(engine.Project()),
      bitmap_(std::make_unique<vcl::TBitmap>(1, 1)) {
  // The controls must exist before anything below sets their text or items.
  BuildControls();
  SetDialogFont(*Font());
  // Which tracks: -1 the selected ones, -2 all, n track n alone.
  const int set = AppStatus != nullptr ? AppStatus->EditorTrackSet : -1;
  // With the selection, a track is edited alone only when exactly one is selected; the loop then
  // finds that one.
  if (set == -1) {
    for (int t = 0; t < 256; ++t) Shown[static_cast<size_t>(t)] = project_.IsATrackSelected(t) ? 1 : 0;
    ShownCount = project_.GetSelectedATrackCount();
    EditedTrack = -1;
    if (ShownCount == 1) {
      for (int t = 0; t < 256; ++t) {
        if (Shown[static_cast<size_t>(t)] != 0) EditedTrack = t;
      }
    }
  } else if (set == -2) {
    // Every one of the 256 slots is shown, tracks that do not exist included; FormMouseUp later
    // skips those.
    Shown.fill(1);
    ShownCount = 256;
    EditedTrack = -1;
  } else {
    const int t = std::clamp(set, 0, 255);
    Shown[static_cast<size_t>(t)] = 1;
    ShownCount = 1;
    EditedTrack = t;
  }
  // The request is used once: it is put back to -1 so that the next window opens on the selection
  // again.
  if (set != -1 && AppStatus != nullptr) AppStatus->EditorTrackSet = -1;
  // Seeding one below each current generation makes every track count as changed the first time
  // the timer sees the change count move, so that tick rebuilds and repaints.
  for (int t = 0; t < 256; ++t) EventGenSeen[static_cast<size_t>(t)] = project_.GetATrackEventGen(t) - 1;
  // Zoom 6 is 100 time units per pixel.
  Zoom = 6;
  // -1 means no play line is on screen; idle mouse mode is 0.
  PlayTime = -1;
  MouseMode = 0;
  if (WindowMenu != nullptr) {
    // Owned by the tool bar: it goes with the window.
    WindowMenuItem = new vcl::TMenuItem(Pa_AControl);
    WindowMenuItem->OnClick = [this](vcl::TObject*) {
      if (WindowState() == vcl::wsMinimized) SetWindowState(vcl::wsNormal);
      BringToFront();
    };
    WindowMenu->Add(WindowMenuItem);
  }
  RefreshCaption();
  Ed_Track->SetText(EditedTrack < 0 ? "All" : FormatChannelDesignator(EditedTrack));
  // Taking the change count now keeps the first timer tick from rebuilding what RefreshEvent
  // builds next.
  EventChangeSeen = project_.GetAudioEventChangeCount();
  RefreshEvent();
  // Twelve items: the first two from UI texts, the rest from kACViewNames, in the order
  // ViewParameter maps.
  for (int item = 0; item < 12; ++item) {
    Co_View->Items()->Add(item < 2 ? GetUIText(0x40030004 + item) : kACViewNames[item]);
  }
  // OnChange repaints only while Tag is 0, so a Tag of 1 keeps this first selection from painting
  // a window not yet sized.
  Co_View->SetTag(1);
  Co_View->SetItemIndex(0);
  Co_View->SetTag(0);
}

TFo_AControl::~TFo_AControl() {
  // Paint, timer and mouse handlers check Closing and return, so nothing draws during destruction.
  Closing = true;
  Ti_Check->SetEnabled(false);
  // The menu item belongs to the tool bar panel and is freed with it; clearing the pointer keeps
  // RefreshCaption away from it.
  WindowMenuItem = nullptr;
}

void TFo_AControl::BuildControls() {
  SetName("");
  SetFormStyle(vcl::fsMDIChild);
  SetClientSize(769, 295);
  SetKeyPreview(true);
  Pa_AControl = NewControl<vcl::TPanel>(this, this, 0, 0, 769, kACToolBar);
  Pa_AControl->SetAlign(vcl::alTop);
  Pa_AControl->SetBevelOuter(vcl::bvNone);
  La_Track = NewControl<vcl::TLabel>(this, Pa_AControl, 4, 8, 20, 16, "Tr:");
  Ed_Track = NewControl<vcl::TEdit>(this, Pa_AControl, 24, 4, 34, 21);
  Ed_Track->SetReadOnly(true);
  Ed_Track->SetMaxLength(3);
  HintFromText(*Ed_Track, 0x40030800);
  Ed_Track->SetShowHint(true);
  Sc_Track = NewControl<vcl::TUpDown>(this, Pa_AControl, 58, 4, 15, 21);
  Bu_Eraser = NewControl<vcl::TSpeedButton>(this, Pa_AControl, 80, 3, 25, 25, "E");
  HintFromText(*Bu_Eraser, 0x40030801);
  Bu_Write = NewControl<vcl::TSpeedButton>(this, Pa_AControl, 105, 3, 25, 25, "W");
  HintFromText(*Bu_Write, 0x40030802);
  for (vcl::TSpeedButton* b : {Bu_Eraser, Bu_Write}) {
    b->SetGroupIndex(1);
    b->SetShowHint(true);
  }
  // Write is the default tool, and a Tag of 0 selects free drawing (FormMouseDown uses mode 15 +
  // Tag).
  Bu_Write->SetDown(true);
  Bu_Write->SetTag(0);
  Co_View = NewControl<vcl::TComboBox>(this, Pa_AControl, 136, 4, 100, 22);
  Co_View->SetStyle(vcl::csDropDownList);
  Co_View->SetDropDownCount(24);
  HintFromText(*Co_View, 0x40030803);
  Co_View->SetShowHint(true);
  La_Info1 = NewControl<vcl::TLabel>(this, Pa_AControl, 244, 2, 110, 14, "");
  La_Info2 = NewControl<vcl::TLabel>(this, Pa_AControl, 244, 16, 110, 14, "");
  Bu_MBT = NewControl<vcl::TSpeedButton>(this, Pa_AControl, 360, 3, 30, 25, "MBT");
  HintFromText(*Bu_MBT, 0x40030804);
  Bu_HMS = NewControl<vcl::TSpeedButton>(this, Pa_AControl, 390, 3, 30, 25, "HMS");
  HintFromText(*Bu_HMS, 0x40030805);
  for (vcl::TSpeedButton* b : {Bu_MBT, Bu_HMS}) {
    b->SetGroupIndex(2);
    b->SetShowHint(true);
  }
  Bu_MBT->SetDown(true);
  Ch_AutoScroll = NewControl<vcl::TCheckBox>(this, Pa_AControl, 640, 7, 120, 17, GetUIText(0x7F000001));
  // The scroll bar runs from 0 to kACThumbMax and is mapped to song time by Sc_TimeScroll and
  // Sc_TimeCheckPosition.
  Sc_Time = NewControl<vcl::TScrollBar>(this, this, 0, 278, 735, kACScrollHeight);
  Sc_Time->SetParams(0, 0, kACThumbMax);
  Bu_Detail = NewControl<vcl::TButton>(this, this, 735, 278, 17, 17, "-");
  Bu_Rough = NewControl<vcl::TButton>(this, this, 752, 278, 17, 17, "+");
  // A 1×1 scroll bar that FormResize places below the client area; clicks move the focus to it so
  // that no visible control keeps it.
  Sc_Dummy = NewControl<vcl::TScrollBar>(this, this, 0, 300, 1, 1);
  // The timer stays off until FormShow has laid out and painted the window.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);

  Po_Write = new vcl::TPopupMenu(this);
  // Each write tool item stores its tool number in Bu_Write's Tag: 0 free, 1 line, 2 and 3 the
  // curves, which become mouse modes 15 to 18.
  auto item = [this](int32_t text, int tool) {
    auto* i = new vcl::TMenuItem(this);
    i->SetCaption(GetUIText(text));
    i->OnClick = [this, tool](vcl::TObject*) { Bu_Write->SetTag(tool); };
    Po_Write->Items()->Add(i);
    return i;
  };
  PW_Free = item(0x40030000, 0);
  PW_Line = item(0x40030001, 1);
  PW_Curb1 = item(0x40030002, 2);
  PW_Curb2 = item(0x40030003, 3);
  // The popup checks the item whose tool number matches the current Tag.
  Po_Write->OnPopup = [this](vcl::TObject*) {
    vcl::TMenuItem* items[4] = {PW_Free, PW_Line, PW_Curb1, PW_Curb2};
    for (int i = 0; i < 4; ++i) items[i]->SetChecked(i == Bu_Write->Tag());
  };

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint2(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Sc_Track->OnClick = [this](vcl::TObject*, vcl::TUDBtnType b) { Sc_TrackClick(b == vcl::btNext); };
  // Clicking Write also opens the tool menu just below the button.
  Bu_Write->OnClick = [this](vcl::TObject*) {
    const vcl::TPoint p = Bu_Write->ClientToScreen(vcl::Point(0, Bu_Write->Height()));
    Po_Write->Popup(p.X, p.Y);
  };
  Co_View->OnChange = [this](vcl::TObject*) {
    if (Co_View->Tag() == 0) FormPaint(0);
  };
  // Switching between measures and clock time changes the ruler, so both buttons rebuild the whole
  // bitmap.
  Bu_MBT->OnClick = Bu_HMS->OnClick = [this](vcl::TObject*) { FormPaint(0); };
  // Turning auto-scroll on moves the view to the play position at once, rather than waiting for
  // the timer.
  Ch_AutoScroll->OnClick = [this](vcl::TObject*) {
    if (Ch_AutoScroll->Checked()) CheckScroll();
    if (Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
  };
  Sc_Time->OnScroll = [this](vcl::TObject*, vcl::TScrollCode code, int& pos) { Sc_TimeScroll(code, pos); };
  Bu_Detail->OnClick = [this](vcl::TObject* s) { Bu_DetailClick(s); };
  Bu_Rough->OnClick = [this](vcl::TObject* s) { Bu_RoughClick(s); };
}

Song& TFo_AControl::song() const { return engine_.Seq().song; }

int TFo_AControl::ToolBarHeight() const { return Pa_AControl->Height(); }

// Maps a view item to its parameter number in the high 16 bits: items 0 and 1 stay, 2..9 become
// 5..12, and 10 and 11 become 16 and 17; item 3, for example, gives 6 << 16.
int32_t TFo_AControl::ViewParameter(int item) {
  int param = item;
  if (item >= 2 && item <= 9) param = item + 3;
  if (item >= 10) param = item + 6;
  return param << 16;
}

// An unselected combo box (-1) counts as item 0.
int TFo_AControl::ViewItem() const { return std::clamp(Co_View->ItemIndex(), 0, 11); }

void TFo_AControl::RefreshCaption() {
  std::string caption = GetUIText(0x40030F00);
  if (ShownCount > 1) caption += std::to_string(ShownCount) + GetUIText(0x40030F01);
  // A window over all tracks is captioned with the all-tracks text; otherwise the edited track's
  // number is shown one-based.
  caption += EditedTrack < 0 ? GetUIText(0x40030F02) : GetUITextArg(0x40030F03, std::to_string(EditedTrack + 1));
  SetCaption(caption);
  if (WindowMenuItem != nullptr) WindowMenuItem->SetCaption(caption);
}

// ------------------------------------------------------------------ events

void TFo_AControl::RefreshEvent() {
  // Holds the project indexes of events on shown tracks, in project order. The memo is reset
  // because the indexes it points into are replaced.
  AllEvents.clear();
  const int n = project_.GetAudioEventCount();
  for (int i = 0; i < n; ++i) {
    const TAEvent& e = project_.GetAudioEvent(i);
    if (e.Track >= 0 && e.Track < 256 && Shown[static_cast<size_t>(e.Track)] != 0) AllEvents.push_back(i);
  }
  ViewMemoLeft = -1;
  ViewMemoFirst = 0;
  RefreshViewEvent();
}

// Rebuilds ViewEvents, the events that overlap [LeftTime, RightTime). The memo keeps the first
// entry of AllEvents that had not ended before the last left edge. Every earlier entry ended
// before that edge, so a view further right can skip them.
void TFo_AControl::RefreshViewEvent() {
  ViewEvents.clear();
  const int n = project_.GetAudioEventCount();
  const int32_t change = project_.GetAudioEventChangeCount();
  // A view that begins at or after the memo's left time searches on from the
  // memo; any other (scrolled left, or the events changed) from the start.
  const bool onward = ViewMemoLeft >= 0 && LeftTime >= ViewMemoLeft && ViewMemoChange == change &&
                      ViewMemoFirst <= AllEvents.size();
  // When no entry reaches the view, the memo points past the end and a later onward search finds
  // nothing, which holds because the view has only moved right.
  size_t first = AllEvents.size();
  for (size_t at = onward ? ViewMemoFirst : 0; at < AllEvents.size(); ++at) {
    const int i = AllEvents[at];
    // An index can exceed the current count after events were deleted and before RefreshEvent
    // runs.
    if (i >= n) continue;
    const TAEvent& e = project_.GetAudioEvent(i);
    if (e.NextStart < LeftTime) continue;  // ended before the view
    if (first == AllEvents.size()) first = at;
    if (e.Start < RightTime) ViewEvents.push_back(i);
  }
  ViewMemoLeft = LeftTime;
  ViewMemoFirst = first;
  ViewMemoChange = change;
}

// ------------------------------------------------------------------ geometry

int TFo_AControl::ValueY(int v) const {
  const int H = BitmapHeight();
  return (256 - v) * (H - 18) / 512 + 18;
}

// The pixel column is (t − LeftTime) / Scale + 32: with LeftTime 0 and scale 100, t = 5000 gives
// column 82. Times far outside the view clamp to ±100000.
int TFo_AControl::TimeX(int64_t t) const {
  return static_cast<int>(std::clamp<int64_t>((t - LeftTime) / Scale() + kACPlotLeft, -100000, 100000));
}

// Inverse of ValueY for a form y. It is false above the plot or when the bitmap is under 20 rows.
// Below the plot it gives values under -256, which callers clamp. With H = 275, a point 128 rows
// into the plot gives 128×512/256 − 256 = 0.
bool TFo_AControl::ValueAt(int y, int& value) const {
  const int H = BitmapHeight();
  const int yy = y - ToolBarHeight() - kACPlotTop;
  if (H < 20 || yy < 0) return false;
  value = ((H - yy - 19) * 512) / (H - 19) - 256;
  return true;
}

// Level views (item 0 and the sends, 2..9) add the level table text for |v| up to 256, marked with
// φ when negative. Item 10 adds v scaled to ±180, so 128 shows 90.
std::string TFo_AControl::ValueText(int v) const {
  const int item = ViewItem();
  if (item == 0 || (item >= 2 && item <= 9)) {
    return std::to_string(v) + " (" + GetLevelTableText(std::min(std::abs(v), 256)) + (v < 0 ? " φ" : "") + ")";
  }
  if (item == 10) return std::to_string(v) + " (" + std::to_string(v * 180 / 256) + ")";
  return std::to_string(v);
}

std::string TFo_AControl::GetCVString(int y) const {
  int v = 0;
  if (!ValueAt(y, v)) return "";
  return ValueText(v);
}

std::string TFo_AControl::GetCloString(int64_t time) const {
  // Measure mode converts the time to a tick and formats it against the song; otherwise the time
  // is formatted as clock time.
  if (Bu_MBT->Down()) return FormatTickPosition(song().TimeToTick(static_cast<double>(time)), song());
  return FormatTimePosition(time);
}

// ------------------------------------------------------------------ drawing

void TFo_AControl::ShowBitmap() {
  // The copy covers any XOR line drawn earlier, so callers redraw or forget PlayTime and HoverTime
  // afterwards.
  if (Closing) return;
  Canvas()->Draw(0, ToolBarHeight(), bitmap_.get());
}

void TFo_AControl::FormPaint2(vcl::TObject* /*Sender*/) {
  // The bitmap holds no XOR lines, so a system repaint draws them again over it.
  ShowBitmap();
  if (PlayTime >= 0) XorVertical(PlayTime);
  if (HoverTime >= 0) XorVertical(HoverTime);
}

void TFo_AControl::XorVertical(int64_t time) {
  // XOR drawing erases itself when drawn twice at the same time; times outside the view draw
  // nothing.
  if (time < LeftTime || time >= RightTime) return;
  vcl::TCanvas* c = Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  c->Pen()->SetWidth(1);
  const int x = TimeX(time);
  c->MoveTo(x, ToolBarHeight() + kACPlotTop);
  c->LineTo(x, ToolBarHeight() + BitmapHeight());
  c->Pen()->SetMode(vcl::pmCopy);
}

void TFo_AControl::DrawHoverLine(int64_t time) {
  // With -1 the current hover line is XORed away.
  if (time == -1) {
    if (HoverTime >= 0) XorVertical(HoverTime);
    return;
  }
  // The old line is erased before the new one is drawn, so at most one hover line shows.
  if (HoverTime >= 0) XorVertical(HoverTime);
  HoverTime = time;
  XorVertical(HoverTime);
}

void TFo_AControl::DrawPlayLine(int64_t time) {
  // Same erase-then-draw order as the hover line, keeping PlayTime equal to the line on screen.
  if (PlayTime >= 0) XorVertical(PlayTime);
  PlayTime = time;
  XorVertical(PlayTime);
}

void TFo_AControl::DrawRuler(vcl::TCanvas& c) {
  const int H = BitmapHeight();
  const int scale = Scale();
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  // Measure mode starts from the measure that contains LeftTime and steps by AControlMeasureStep;
  // the guard caps the loop at 100000 measures.
  if (Bu_MBT->Down()) {
    int measure = 0, beat = 0, tick = 0;
    song().TickToMBT(song().TimeToTick(static_cast<double>(LeftTime)), measure, beat, tick);
    const int step = AControlMeasureStep(Zoom);
    for (int guard = 0; guard < 100000; ++guard, measure += step) {
      const int64_t t = song().TickToTime(song().MBTToTick(measure, 1, 0));
      if (t >= RightTime) break;
      const int64_t nextStart = song().TickToTime(song().MBTToTick(measure + 1, 1, 0));
      // A measure whose successor does not start later would stop the loop from advancing, so it
      // ends there (the first pass excepted).
      if (nextStart <= t && guard > 0) break;
      const int x = TimeX(t);
      // The first measure may begin left of the view; only its beat lines are drawn then.
      if (t >= LeftTime) {
        c.TextOut(x + 4, 3, std::to_string(measure));
        c.Pen()->SetColor(vcl::clBtnShadow);
        c.MoveTo(x, 1);
        c.LineTo(x, H - 2);
      }
      // Beat lines only from zoom 4 on (500 time units per pixel or finer), beats 2 to 63 of the
      // measure, stopping at the next measure or the view's end.
      if (Zoom > 3) {
        c.Pen()->SetColor(vcl::clBtnFace);
        for (int b = 2; b < 64; ++b) {
          const int64_t bt = song().TickToTime(song().MBTToTick(measure, b, 0));
          if (bt >= nextStart || bt >= RightTime) break;
          if (bt < LeftTime) continue;
          c.MoveTo(TimeX(bt), 19);
          c.LineTo(TimeX(bt), H);
        }
      }
    }
  } else {
    const int64_t grid = AControlGridStep(Zoom);
    const int64_t label = AControlLabelStep(Zoom);
    // Clock mode starts at the first grid multiple at or after LeftTime: at zoom 6 the grid is
    // 2000, so LeftTime 12345 starts at 14000, and lines at multiples of 10000 get labels.
    for (int64_t t = (LeftTime + grid - 1) / grid * grid; t < RightTime; t += grid) {
      const int x = TimeX(t);
      if (t % label == 0) {
        c.Pen()->SetColor(vcl::clBtnShadow);
        c.MoveTo(x, 1);
        c.LineTo(x, H);
        c.TextOut(x + 4, 3, AControlClockLabel(t, Zoom));
      } else {
        c.Pen()->SetColor(vcl::clBtnFace);
        c.MoveTo(x, 19);
        c.LineTo(x, H);
      }
    }
  }
  (void)scale;
  c.Brush()->SetStyle(vcl::bsSolid);
}

void TFo_AControl::DrawPoints(vcl::TCanvas& c) {
  const int W = BitmapWidth();
  // Turns the view item into the bare parameter number that AutomationParamOf returns, for
  // comparison.
  const int32_t viewed = ViewParameter(ViewItem()) >> 16;
  const int n = project_.GetAudioEventCount();
  // The first pass draws the other lanes faint and thin, and the second draws the viewed lane on
  // top at width 2.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i : ViewEvents) {
      if (i >= n) continue;
      const TAEvent& e = project_.GetAudioEvent(i);
      if (!IsAutomationEvent(e)) continue;
      const bool mine = AutomationParamOf(e) == viewed;
      if (mine != (pass == 1)) continue;
      const vcl::TColor trackColour = static_cast<vcl::TColor>(TrackColor(e.Track + 3) & 0xFFFFFF);
      const vcl::TColor colour = mine ? trackColour : Blend(trackColour, vcl::clWhite, 0.75f);
      c.Pen()->SetColor(colour);
      c.Pen()->SetWidth(mine ? 2 : 1);
      const int x = TimeX(e.Start);
      const int y = ValueY(ValueOfWord(e.Word));
      // The line runs to the next point. With no next point, the end lies at 2^40, far right of
      // any bitmap.
      const int64_t nx = e.NextStart == kNoNextStart ? int64_t{1} << 40 : (int64_t{e.NextStart} - LeftTime) / Scale() + 32;
      int ny = ValueY(ValueOfWord(e.NextWord));
      int endX = static_cast<int>(std::min<int64_t>(nx, 100000));
      // A line that leaves the bitmap is cut at column W by linear interpolation: from (100, 50)
      // to (1100, 150) with W = 600, it ends at (600, 100).
      if (nx > W && x != W && nx != x) {
        ny = static_cast<int>(std::nearbyint(y + static_cast<double>(ny - y) * (W - x) / static_cast<double>(nx - x)));
        endX = W;
      }
      c.MoveTo(x, y);
      c.LineTo(endX, ny);
      c.Pen()->SetWidth(1);
      // Selected points are hollow rings; unselected ones are filled with the line colour.
      if (e.Selected != 0) {
        c.Brush()->SetStyle(vcl::bsClear);
      } else {
        c.Brush()->SetStyle(vcl::bsSolid);
        c.Brush()->SetColor(colour);
      }
      c.Ellipse(x - 3, y - 3, x + 4, y + 4);
      c.Brush()->SetStyle(vcl::bsSolid);
    }
  }
}

// The edited track's audio, faint behind the points: from the peak cache at
// coarse zoom, from the take itself closer in; a missing or foreign file
// leaves its piece empty.
void TFo_AControl::DrawAudioBackground(vcl::TCanvas& c) {
  // Draws the edited track's regions only, in the waveform colour blended toward white.
  const int W = BitmapWidth();
  const int H = BitmapHeight();
  const int mid = (H - 18) / 2 + 18;
  // The waveform spans at most 128 rows above and below the middle of the plot.
  const int half = std::min(H - 18, 256) / 2;
  const double rate = project_.GetSampleRate();
  if (rate <= 0 || half <= 0) return;
  // LaneDrawsFromPeaks decides between the overview file (peaks) and the take's own samples at
  // this rate and zoom.
  const bool peaks = LaneDrawsFromPeaks(static_cast<int>(rate), Zoom);
  const bool normalize = AppSetting != nullptr && AppSetting->GetNormalizeWave();
  const vcl::TColor wave = AppSetting != nullptr ? static_cast<vcl::TColor>(AppSetting->GetWaveColor()) : vcl::clBlack;
  c.Pen()->SetColor(Blend(wave, vcl::clWhite, 0.75f));
  c.Pen()->SetWidth(1);
  const int scale = Scale();
  const int n = project_.GetAudioEventCount();
  for (int i : AllEvents) {
    if (i >= n) continue;
    const TAEvent& e = project_.GetAudioEvent(i);
    // Only regions whose entry index exists are drawn.
    if (e.Track != EditedTrack || !IsRegion(e) || e.Word >= project_.GetAudioEntryCount()) continue;
    const int64_t end = e.NextStart == kNoNextStart ? RightTime : e.NextStart;
    if (end <= LeftTime || e.Start >= RightTime) continue;
    // Columns are relative to the plot, from -1 up to W − 2; column() adds 33 when drawing.
    const int x1 = static_cast<int>(std::max<int64_t>(-1, (e.Start - LeftTime) / scale));
    const int x2 = static_cast<int>(std::min<int64_t>(W - 2, (end - LeftTime) / scale));
    if (x2 <= x1) continue;
    const std::string name(project_.GetAudioEntry(e.Word).FileName.View());
    std::string overviewName = name;
    const std::string overview = OverviewPathOf(overviewName);
    const bool hasOverview = OverviewExists(name);
    std::vector<int16_t> head;
    if (hasOverview) head = ReadFileItems<int16_t>(overview, 0, 2);
    // The overview is used only when its two header items read back and the first equals 100; the
    // second is its peak, used to normalise.
    const bool goodOverview = head.size() == 2 && head[0] == 100;
    // Column x covers the entry's times from t(x) on.
    auto time = [&](int x) { return static_cast<double>(x) * scale + LeftTime - e.Start + e.Offset; };
    auto column = [&](int x, int hi, int lo, int norm) {
      c.MoveTo(x + 33, mid - half * hi / norm);
      c.LineTo(x + 33, mid - half * lo / norm);
    };
    if (peaks) {
      if (!goodOverview) continue;
      // Normalising divides by the stored peak instead of full scale, so quiet takes fill the
      // height.
      const int norm = normalize && head[1] != 0 ? head[1] : 0x8000;
      // One overview pair per 256 take samples (rate × time / 10000 is the sample index): at 48000
      // Hz, time 10000 is sample 48000 and pair 187.5, rounded to 188.
      auto index = [&](int x) { return static_cast<int64_t>(std::nearbyint(rate * time(x) / 2560000)); };
      const int64_t from = std::max<int64_t>(0, index(x1));
      const int64_t to = std::max(from, index(x2));
      // Pairs start at byte 8, 4 bytes each (high then low), and are read once for the whole
      // visible range.
      const std::vector<int16_t> items = ReadFileItems<int16_t>(overview, 8 + 4 * from, 2 * (to - from));
      const int64_t have = static_cast<int64_t>(items.size()) / 2;
      for (int x = x1; x < x2; ++x) {
        int hi = 0, lo = 0;
        // Each column takes the highest high and lowest low of the pairs it covers; pairs past
        // what was read are left out.
        for (int64_t j = std::max(index(x), from); j < index(x + 1); ++j) {
          if (j - from >= have) break;
          hi = std::max<int>(hi, items[static_cast<size_t>(2 * (j - from))]);
          lo = std::min<int>(lo, items[static_cast<size_t>(2 * (j - from) + 1)]);
        }
        column(x, hi, lo, norm);
      }
      continue;
    }
    std::string takeName = name;
    const std::string take = TakePathOf(takeName);
    if (!TakeExists(name)) continue;
    // Normalising here needs a good overview, since the take has no peak of its own.
    const int norm = normalize && goodOverview && head[1] != 0 ? head[1] : 0x8000;
    const std::vector<int16_t> takeHead = ReadFileItems<int16_t>(take, 4, 1);
    // A width of 0, or a header that could not be read, counts as 16 bits; only 16 and 24 are
    // drawn.
    const int bits = takeHead.empty() || takeHead[0] == 0 ? 16 : takeHead[0];
    if (bits != 16 && bits != 24) continue;
    const int w = bits / 8;
    // rate × time / 10000 gives a take sample: at 44100 Hz, time 10000 is sample 44100.
    auto index = [&](int x) { return static_cast<int64_t>(std::nearbyint(rate * time(x) / 10000)); };
    const int64_t from = std::max<int64_t>(0, index(x1));
    const int64_t to = std::max(from, index(x2));
    const std::vector<uint8_t> bytes = ReadFileItems<uint8_t>(take, 8 + w * from, w * (to - from));
    const int64_t have = static_cast<int64_t>(bytes.size()) / w;
    for (int x = x1; x < x2; ++x) {
      const int64_t j0 = std::max(index(x), from);
      const int64_t j1 = index(x + 1);
      // A column narrower than one sample draws nothing.
      if (j0 >= j1) continue;
      int hi = -32768, lo = 32767;
      for (int64_t j = j0; j < j1; ++j) {
        int v = 0;  // past the end of the file: silence
        if (j - from < have) {
          // Only the top two bytes of each sample are read, little-endian, so a 24-bit sample is
          // drawn from its upper 16 bits.
          const uint8_t* p = bytes.data() + (j - from) * w + (w - 2);
          v = static_cast<int16_t>(p[0] | p[1] << 8);
        }
        hi = std::max(hi, v);
        lo = std::min(lo, v);
      }
      column(x, hi, lo, norm);
    }
  }
}

void TFo_AControl::FormPaint(int mode) {
  if (Closing) return;
  // Mode 1 only copies the bitmap again and redraws both XOR lines; PlayTime is cleared first so
  // DrawPlayLine does not XOR a line the copy has already covered.
  if (mode == 1) {
    ShowBitmap();
    const int64_t play = PlayTime;
    PlayTime = -1;
    if (play >= 0) DrawPlayLine(play);
    if (HoverTime >= 0) XorVertical(HoverTime);
    return;
  }
  vcl::TCanvas& c = *bitmap_->Canvas();
  // Mode 3 keeps the bitmap and only draws the points over it; the other modes clear and rebuild
  // it.
  if (mode != 3) {
    const int W = ClientWidth();
    const int H = ClientHeight() - ToolBarHeight() - kACScrollHeight;
    // A window too small to hold a plot leaves a 1×1 bitmap and draws nothing.
    if (W < 1 || H < 1) {
      bitmap_->SetSize(1, 1);
      return;
    }
    bitmap_->SetSize(W, H);
    // Snapping LeftTime to a multiple of the scale makes every column start at a whole step;
    // RightTime then follows from the W − 33 plot columns.
    LeftTime -= LeftTime % Scale();
    RightTime = static_cast<int64_t>(W - 33) * Scale() + LeftTime;
    // The visible span may have changed, so the list of visible events is rebuilt before drawing.
    RefreshViewEvent();
    c.Pen()->SetMode(vcl::pmCopy);
    c.Pen()->SetWidth(1);
    c.Brush()->SetColor(vcl::clWhite);
    c.FillRect(vcl::Rect(kACPlotLeft, kACPlotTop, W, H));
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(0, 0, W, 18));
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(0, 0);
    c.LineTo(W, 0);
    c.MoveTo(0, 18);
    c.LineTo(W, 18);
    const vcl::TColor mid = Blend(vcl::cl3DDkShadow, vcl::clBtnShadow, 0.5f);
    // The waveform goes in first, so the centre and quarter lines and the points draw over it.
    if (EditedTrack >= 0) DrawAudioBackground(c);
    c.Pen()->SetColor(mid);
    c.MoveTo(kACPlotLeft, (H - 18) / 2 + 18);
    c.LineTo(W, (H - 18) / 2 + 18);
    c.Pen()->SetColor(vcl::clBtnFace);
    c.MoveTo(kACPlotLeft, (H - 18) / 4 + 18);
    c.LineTo(W, (H - 18) / 4 + 18);
    c.MoveTo(kACPlotLeft, (3 * H - 54) / 4 + 18);
    c.LineTo(W, (3 * H - 54) / 4 + 18);
    DrawRuler(c);
  }
  // Modes 0, 3 and 4 all end with the points and the value axis strip, which covers whatever the
  // points drew left of the plot.
  DrawPoints(c);
  const int H = BitmapHeight();
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(0, 0, 32, H));
  c.Pen()->SetColor(vcl::clBtnShadow);
  c.MoveTo(0, 0);
  c.LineTo(0, H);
  c.MoveTo(32, 0);
  c.LineTo(32, H);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  c.TextOut(20, (H - 18) / 2 + 12, "0");
  c.TextOut(6, (H - 18) / 4 + 12, "128");
  c.TextOut(3, (3 * H - 54) / 4 + 12, "-128");
  c.Brush()->SetStyle(vcl::bsSolid);
  // The fresh bitmap holds no hover line.
  HoverTime = -1;
  // Mode 4 rebuilds without copying to the screen, leaving the copy to its caller (the erase
  // drag); the old play line then still shows, so PlayTime is kept.
  if (mode != 4) {
    PlayTime = -1;
    ShowBitmap();
  }
}

// ------------------------------------------------------------------ polling and scrolling

void TFo_AControl::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Nothing is polled while closing, while the sequencer is busy or while minimized.
  if (Closing || !Ti_Check->Enabled() || song().IsSequencerBusy() || WindowState() == vcl::wsMinimized) return;
  FollowRedrawDelay(*Ti_Check);
  // A new song end moves the time that the scroll bar's full range stands for: the start of the
  // measure after the end measure.
  if (song().GetEndMeasure() != EndMeasureSeen) {
    EndMeasureSeen = song().GetEndMeasure();
    SongEndTime = song().TickToTime(song().MBTToTick(EndMeasureSeen + 1, 0, 0));
    Sc_TimeCheckPosition();
  }
  // An unchanged event count means only the play line and auto-scroll need updating.
  if (project_.GetAudioEventChangeCount() == EventChangeSeen) {
    const int64_t t = song().GetSongTime();
    if (t != PlayTime) {
      if (PlayTime >= 0) XorVertical(PlayTime);
      PlayTime = t;
      XorVertical(PlayTime);
    }
    if (engine_.Seq().transport.GetPlaying() && Ch_AutoScroll->Checked()) CheckScroll();
    return;
  }
  EventChangeSeen = project_.GetAudioEventChangeCount();
  bool any = false, shown = false;
  // Per-track generations tell which tracks changed: a change on a shown track repaints
  // everything, and a change only on hidden tracks rebuilds the lists.
  for (int t = 0; t < 256; ++t) {
    const int32_t gen = project_.GetATrackEventGen(t);
    if (gen == EventGenSeen[static_cast<size_t>(t)]) continue;
    EventGenSeen[static_cast<size_t>(t)] = gen;
    any = true;
    if (Shown[static_cast<size_t>(t)] != 0) shown = true;
  }
  if (any) {
    RefreshEvent();
    if (shown) {
      FormPaint(0);
    } else {
      RefreshViewEvent();
    }
  } else {
    // The count moved but no track generation did: the points are redrawn over the existing
    // bitmap.
    FormPaint(3);
  }
}

void TFo_AControl::CheckScroll() {
  const int64_t t = song().GetSongTime();
  int64_t left = LeftTime;
  // Page scrolling moves by whole pages until the song time lies within [left, left + page]: with
  // a page of 80000 and time 170000, left goes 0, 80000, 160000.
  if (GetScrollType() == 1) {
    const int64_t page = static_cast<int64_t>(std::max(1, Pa_AControl->Width() - 32)) * Scale();
    while (left > t) left -= page;
    while (left + page < t) left += page;
  } else {
    const int tickT = song().TimeToTick(static_cast<double>(t));
    const int tickL = song().TimeToTick(static_cast<double>(left));
    int mt = 0, ml = 0, b = 0, k = 0;
    song().TickToMBT(tickT, mt, b, k);
    song().TickToMBT(tickL, ml, b, k);
    // Otherwise the view jumps to the start of the song time's measure whenever that differs from
    // the measure at the left edge.
    if (mt != ml) left = song().TickToTime(song().MBTToTick(mt, 1, 0));
  }
  left = std::max<int64_t>(0, left);
  if (left != LeftTime) {
    LeftTime = left;
    FormPaint(0);
    Sc_TimeCheckPosition();
  }
}

void TFo_AControl::Sc_TimeCheckPosition() {
  if (SongEndTime <= 0) return;
  // The thumb is LeftTime × 16384 / SongEndTime: the view at the song's middle gives 8192.
  Sc_Time->SetPosition(static_cast<int>(std::clamp<int64_t>(LeftTime * kACThumbMax / SongEndTime, 0, kACThumbMax)));
}

void TFo_AControl::ScrollLine(int direction, bool rebuild) {
  // One grid step per line, kept within [0, SongEndTime].
  LeftTime = std::clamp<int64_t>(LeftTime + direction * AControlGridStep(Zoom), 0, std::max<int64_t>(SongEndTime, 0));
  if (rebuild) FormPaint(0);
  Sc_TimeCheckPosition();
}

void TFo_AControl::Sc_TimeScroll(vcl::TScrollCode code, int& pos) {
  // Moving by hand during playback turns auto-scroll off, so the timer does not pull the view
  // back.
  if (engine_.Seq().transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
  const int64_t page = static_cast<int64_t>(std::max(1, Pa_AControl->Width() - 33)) * Scale();
  switch (code) {
    case vcl::scLineUp: LeftTime -= AControlGridStep(Zoom); break;
    case vcl::scLineDown: LeftTime += AControlGridStep(Zoom); break;
    case vcl::scPageUp:
      if (LeftTime > 0) LeftTime -= page;
      break;
    case vcl::scPageDown:
      if (LeftTime < SongEndTime) LeftTime += page;
      break;
    case vcl::scPosition:
    case vcl::scTrack:
      // Gives pos × SongEndTime / 16384 to within rounding: with SongEndTime 1000000 and pos 8192,
      // 8192×61 + 8192×576/16384 = 500000.
      LeftTime = int64_t{pos} * (SongEndTime / kACThumbMax) + int64_t{pos} * (SongEndTime % kACThumbMax) / kACThumbMax;
      break;
    default: return;
  }
  LeftTime = std::clamp<int64_t>(LeftTime, 0, std::max<int64_t>(SongEndTime, 0));
  FormPaint(0);
  // The scroll bar gets the clamped position back, so the thumb stops where the view did.
  if (SongEndTime > 0) pos = static_cast<int>(LeftTime * kACThumbMax / SongEndTime);
  Sc_TimeCheckPosition();
}

void TFo_AControl::SetZoom(int z) {
  // FormPaint snaps LeftTime to the new scale.
  Zoom = std::clamp(z, 0, 12);
  FormPaint(0);
}

void TFo_AControl::Bu_DetailClick(vcl::TObject* /*Sender*/) { SetZoom(Zoom - 1); }
void TFo_AControl::Bu_RoughClick(vcl::TObject* /*Sender*/) { SetZoom(Zoom + 1); }

void TFo_AControl::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == vcl::VK_LEFT) ScrollLine(-1, true);
  if (Key == vcl::VK_RIGHT) ScrollLine(1, true);
  if (Key == vcl::VK_ADD || Key == 0xBB) SetZoom(Zoom + 1);
  if (Key == vcl::VK_SUBTRACT || Key == 0xBD) SetZoom(Zoom - 1);
}

void TFo_AControl::FormMouseWheel(int delta, vcl::TShiftState shift) {
  // With Ctrl, wheel down moves to a higher zoom level and wheel up to a lower one; without it,
  // wheel up scrolls one grid step left.
  if ((shift & vcl::ssCtrl) != 0) {
    SetZoom(delta < 0 ? Zoom + 1 : Zoom - 1);
    return;
  }
  if (delta != 0) ScrollLine(delta > 0 ? -1 : 1, true);
}

void TFo_AControl::WndProc(vcl::TMessage& message) {
  int delta = 0;
  // Wheel messages are consumed here: Result is 0 and the base window procedure never sees them.
  if (WheelMessageDelta(message, delta)) {
    vcl::TShiftState shift = 0;
    if (message.Msg == vcl::WM_MOUSEWHEEL) {
      const unsigned keys = static_cast<unsigned>(message.WParam) & 0xFFFF;
      if ((keys & 0x0008) != 0) shift |= vcl::ssShift;  // the control key
      if ((keys & 0x0001) != 0) shift |= vcl::ssCtrl;   // the left button
    }
    FormMouseWheel(delta, shift);
    message.Result = 0;
    return;
  }
  vcl::TForm::WndProc(message);
}

// ------------------------------------------------------------------ tracks

void TFo_AControl::Sc_TrackClick(bool up) {
  // Steps to the next shown track in the given direction, with "All" (-1) as the stop before track
  // 0. There is no wrap: from track 7 with no shown track above it, stepping up changes nothing.
  int t = Ed_Track->Text() == "All" ? -1 : ParseChannelDesignator(Ed_Track->Text()) ;
  if (t < -1) t = -1;
  for (;;) {
    t += up ? 1 : -1;
    if (t < -1 || t > 255) return;
    if (t == -1 || Shown[static_cast<size_t>(t)] != 0) break;
  }
  EditedTrack = t;
  Ed_Track->SetText(t < 0 ? "All" : FormatChannelDesignator(t));
  RefreshCaption();
  FormPaint(0);
}

// ------------------------------------------------------------------ editing

void TFo_AControl::ICEvent(int track, int32_t time, int32_t word) {
  TAEvent e;
  e.Track = static_cast<int16_t>(track);
  e.Start = time;
  e.Word = word;
  e.Offset = 0;
  e.Selected = 1;
  // upper_bound keeps FreePoints sorted by start, with a new point placed after any point of equal
  // time.
  auto at = std::upper_bound(FreePoints.begin(), FreePoints.end(), time,
                             [](int32_t t, const TAEvent& p) { return t < p.Start; });
  FreePoints.insert(at, e);
  // The track is marked changed while drawing, before anything is committed.
  if (track >= 0) {
    project_.MarkATrackChanged(track);
    project_.MarkATrackEventsChanged(track);
  }
}

void TFo_AControl::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                 int X, int Y) {
  if (Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
  // Clicks on the value axis strip and clicks during a drag are ignored.
  if (MouseMode != 0 || X <= 31 || Closing) return;
  const int y = Y - ToolBarHeight();
  if (y < 0 || y >= BitmapHeight()) return;
  if (y < kACPlotTop) {
    // A click in the ruler row moves the transport to that time and starts no edit.
    engine_.Seq().transport.Locate(song().TimeToTick(static_cast<double>(TimeAt(X))), false);
    return;
  }
  // Eraser or the right button selects a time range (mode 2), with both ends at the press point.
  if (Bu_Eraser->Down() || Button == vcl::mbRight) {
    MouseMode = 2;
    PressTime = CurTime = PrevTime = TimeAt(X);
    La_Info1->SetCaption(GetCloString(PressTime));
    La_Info2->SetCaption(GetCloString(PressTime));
  } else {
    MouseMode = 15 + Bu_Write->Tag();
    PressTime = TimeAt(X);
    if (!ValueAt(Y, PressValue)) PressValue = 0;
    PressValue = std::clamp(PressValue, -256, 256);
    La_Info1->SetCaption(GetCloString(PressTime));
    // Free drawing starts with no points. PrevTime -1 and PrevValue 1000 lie outside any real
    // point, so the move handler called next adds the first point.
    if (MouseMode == 15) {
      FreePoints.clear();
      PrevTime = -1;
      PrevValue = 1000;
      MarkerX = MarkerY = -1;
      FormMouseMove(this, 0, X, Y);
    } else {
      // The line and curve tools keep the press point and preview to the current point.
      CurTime = PrevTime = PressTime;
      CurValue = PrevValue = PressValue;
    }
  }
  // Capture keeps moves and the release coming here even outside the window.
  SetMouseCapture(true);
}

void TFo_AControl::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (Closing) return;
  const int W = BitmapWidth();
  if (MouseMode == 0) {
    // Idle moves show the time and value under the pointer and move the hover line; over the axis
    // strip only the value is shown.
    if (X > 31) {
      const int64_t t = TimeAt(X);
      La_Info1->SetCaption(GetCloString(t));
      DrawHoverLine(t);
      La_Info2->SetCaption(GetCVString(Y));
    } else {
      La_Info1->SetCaption(GetCVString(Y));
      La_Info2->SetCaption("");
    }
    return;
  }
  if (MouseMode == 2) {
    int64_t end = TimeAt(X);
    // Dragging past either edge scrolls one grid step, rebuilds the bitmap without copying it
    // (mode 4), and pins the range end to the new edge.
    if (X < kACPlotLeft && LeftTime > 0) {
      ScrollLine(-1, false);
      FormPaint(4);
      end = LeftTime;
    } else if (X > W && LeftTime < SongEndTime) {
      ScrollLine(1, false);
      FormPaint(4);
      end = RightTime;
    }
    if (end == CurTime) return;
    CurTime = end;
    const int64_t lo = std::min(PressTime, CurTime), hi = std::max(PressTime, CurTime);
    La_Info1->SetCaption(GetCloString(lo));
    La_Info2->SetCaption(GetCloString(hi));
    vcl::TCanvas& c = *bitmap_->Canvas();
    const vcl::TRect r = vcl::Rect(std::max(TimeX(lo), kACPlotLeft), kACPlotTop, std::min(TimeX(hi) + 1, W), BitmapHeight());
    // The range shows by inverting it in the bitmap, copying that to the screen, and inverting it
    // back, so the bitmap itself is unchanged.
    if (r.Right > r.Left) {
      c.SetCopyMode(vcl::cmDstInvert);
      c.CopyRect(r, &c, r);
      ShowBitmap();
      c.CopyRect(r, &c, r);
      c.SetCopyMode(vcl::cmSrcCopy);
    } else {
      ShowBitmap();
    }
    return;
  }
  // Drawing tools keep the point inside the view and the value within ±256.
  const int64_t t = std::clamp(TimeAt(X), LeftTime, RightTime);
  int v = 0;
  if (!ValueAt(Y, v)) v = 0;
  v = std::clamp(v, -256, 256);
  La_Info1->SetCaption(GetCloString(t));
  La_Info2->SetCaption(ValueText(v));
  if (MouseMode == 15) {
    // A point is added only when both its time and its value differ from the last point's.
    if (t == PrevTime || v == PrevValue) return;
    PrevTime = t;
    PrevValue = v;
    ICEvent(EditedTrack, static_cast<int32_t>(t), AutomationPointWord(ViewParameter(ViewItem()) >> 16, v));
    vcl::TCanvas& c = *bitmap_->Canvas();
    const vcl::TColor colour = static_cast<vcl::TColor>(TrackColor(EditedTrack + 3) & 0xFFFFFF);
    const int x = TimeX(t), y = ValueY(v);
    c.Pen()->SetColor(colour);
    // Each new point is joined to the previous one at width 2 and drawn into the bitmap, where it
    // stays until the next full repaint.
    if (MarkerX >= 0) {
      c.Pen()->SetWidth(2);
      c.MoveTo(MarkerX, MarkerY);
      c.LineTo(x, y);
      c.Pen()->SetWidth(1);
    }
    c.Brush()->SetColor(colour);
    c.Ellipse(x - 3, y - 3, x + 4, y + 4);
    MarkerX = x;
    MarkerY = y;
    ShowBitmap();
    return;
  }
  CurTime = t;
  CurValue = v;
  // The bitmap copy erases the previous preview, and the new one is an XOR line from the press
  // point to the pointer.
  ShowBitmap();
  vcl::TCanvas* c = Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  c->MoveTo(TimeX(PressTime), ValueY(PressValue) + ToolBarHeight());
  c->LineTo(TimeX(t), ValueY(v) + ToolBarHeight());
  c->Pen()->SetMode(vcl::pmCopy);
}

void TFo_AControl::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                               int /*X*/, int /*Y*/) {
  if (MouseMode == 0) return;
  SetMouseCapture(false);
  const int mode = MouseMode;
  MouseMode = 0;
  // The lane is the automation word with the viewed parameter in the high 16 bits, the same for
  // every track edited.
  const int32_t lane = kAutomationWord | ViewParameter(ViewItem());
  std::vector<int> tracks;
  // A single edited track, or else every shown track that exists.
  if (EditedTrack >= 0) {
    tracks.push_back(EditedTrack);
  } else {
    // All shown tracks: those that exist (the window for all tracks shows
    // every slot; a drawing there makes no track).
    for (int t = 0; t < 256; ++t) {
      if (Shown[static_cast<size_t>(t)] != 0 && project_.ATrackExists(t)) tracks.push_back(t);
    }
  }
  // Erasing replaces the lane between the range's ends with no points on each track.
  if (mode == 2) {
    const int64_t lo = std::min(PressTime, CurTime), hi = std::max(PressTime, CurTime);
    project_.SaveAudioUndo(1001);
    for (int t : tracks) {
      ReplaceAutomation(project_, nullptr, t, 0, lane, static_cast<int32_t>(hi), static_cast<int32_t>(lo));
    }
  } else if (mode == 15) {
    // A free drag that added no point changes nothing; the repaint clears any marks.
    if (FreePoints.empty()) {
      FormPaint(0);
      return;
    }
    project_.SaveAudioUndo(1000);
    const int32_t first = FreePoints.front().Start, last = FreePoints.back().Start;
    for (int t : tracks) {
      // The same points are reused for each track, with their track field rewritten before each
      // replace.
      for (TAEvent& e : FreePoints) e.Track = static_cast<int16_t>(t);
      ReplaceAutomation(project_, FreePoints.data(), t, static_cast<int>(FreePoints.size()), lane, last, first);
      // ICEvent marked no track while all tracks were edited, so each is marked here.
      if (EditedTrack < 0) {
        project_.MarkATrackChanged(t);
        project_.MarkATrackEventsChanged(t);
      }
    }
    FreePoints.clear();
  } else {
    project_.SaveAudioUndo(1000);
    for (int t : tracks) {
      // The line and curve tools pass mode − 16 (0 to 2) as the shape, together with both ends.
      DrawAutomationLine(project_, t, static_cast<int32_t>(PressTime), static_cast<int32_t>(CurTime), mode - 16, lane,
                         CurValue, PressValue);
    }
  }
  // Both publishes come after the last track is changed, so the changes go out together.
  project_.PublishATrackChanges();
  project_.PublishAudioEventChanges();
  FormPaint(0);
}

// ------------------------------------------------------------------ lifecycle

void TFo_AControl::AutoScrollViewCheck() {
  // The check box keeps 8 pixels from the right edge and is hidden when it would come within 8
  // pixels of the HMS button.
  const int x = ClientWidth() - Ch_AutoScroll->Width() - 8;
  Ch_AutoScroll->SetVisible(x >= Bu_HMS->Left() + Bu_HMS->Width() + 8);
  if (Ch_AutoScroll->Visible()) Ch_AutoScroll->SetLeft(x);
}

void TFo_AControl::FormResize(vcl::TObject* /*Sender*/) {
  const int W = ClientWidth(), H = ClientHeight();
  // The focus holder stays 10 pixels below the client area, out of sight.
  Sc_Dummy->SetBounds(0, H + 10, 1, 1);
  // The scroll bar row never moves above the tool bar, however short the window.
  const int top = std::max(ToolBarHeight(), H - kACScrollHeight);
  Sc_Time->SetBounds(0, top, std::max(1, W - 34), kACScrollHeight);
  Bu_Detail->SetBounds(std::max(0, W - 34), top, 17, 17);
  Bu_Rough->SetBounds(std::max(0, W - 17), top, 17, 17);
  AutoScrollViewCheck();
  FormPaint(0);
}

void TFo_AControl::FormShow(vcl::TObject* /*Sender*/) {
  Ch_AutoScroll->SetCaption(GetUIText(0x7F000001));
  Ch_AutoScroll->SetChecked(GetDefaultScroll());
  EndMeasureSeen = song().GetEndMeasure();
  // The song end must be known before FormResize paints and CheckScroll moves the view.
  SongEndTime = song().TickToTime(song().MBTToTick(EndMeasureSeen + 1, 0, 0));
  FormResize(this);
  CheckScroll();
  // The timer starts only now, after the first layout and paint.
  Ti_Check->SetEnabled(true);
}

void TFo_AControl::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // Closing stops painting and polling until the freed form is gone.
  Closing = true;
  Ti_Check->SetEnabled(false);
  Action = vcl::caFree;
}

}  // namespace tw
