// The main window's bars and their live displays: the layout of the tool bar
// and the control bar, the View menu's panel switches, the note-count graph,
// the MIDI spectrum, the signal lamps and the load bars.

#include <algorithm>
#include <string>

#include "audio/engine/audio_engine.h"
#include "core/playback/midi_output.h"
#include "core/sequencer.h"
#include "platform/mm/mm_time.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"

namespace tw {

namespace {

// The control bar's panels in their fixed order (Pa_End follows).
std::array<vcl::TPanel*, 12> ControlPanels(const TMain& m) {
  // Left-to-right order in LayoutControlBar; index i must pair with item i of ControlItems.
  return {m.Pa_Ctrl, m.Pa_Loc, m.Pa_TMK,  m.Pa_Mode, m.Pa_Metro, m.Pa_Loop,
          m.Pa_WButton, m.Pa_NoteNum, m.Pa_Spectrum, m.Pa_Sig, m.Pa_CPU, m.Pa_Screen};
}

// Item i is checked exactly when panel i of ControlPanels is visible.
std::array<vcl::TMenuItem*, 12> ControlItems(const TMain& m) {
  return {m.MVC_Loc, m.MVC_Location, m.MVC_TMK, m.MVC_Mode, m.MVC_Metro, m.MVC_Loop,
          m.MVC_WButton, m.MVC_NoteNum, m.MVC_Spectrum, m.MVC_Sig, m.MVC_CPU, m.MVC_Screen};
}

// Steps 0 to 5 use the low shade, 6 to 8 the middle one and step 9 the top one.
constexpr vcl::TColor kSpectrumLit[3] = {0x00D000, 0x00D0D0, 0x0000E0};  // low, middle, top
constexpr vcl::TColor kSpectrumUnlit[3] = {0x003000, 0x003030, 0x000038};

// The two columns of the spectrum picture: a lit bar at x 1..7 and an unlit
// one at x 9..15, ten steps of three rows (two lit, one dark) from row 31 up.
void DrawSpectrumPicture(vcl::TBitmap& b) {
  b.SetPixelFormat(vcl::pf32bit);
  b.SetSize(16, 32);
  vcl::TCanvas* c = b.Canvas();
  c->Brush()->SetColor(vcl::clBlack);
  c->FillRect(vcl::Rect(0, 0, 16, 32));
  for (int step = 0; step < 10; ++step) {
    // Step 0 fills rows 29 and 30, step 9 fills rows 2 and 3; the third row of each step stays
    // black.
    const int top = 32 - 3 * (step + 1);
    const int shade = step < 6 ? 0 : step < 9 ? 1 : 2;
    c->Brush()->SetColor(kSpectrumLit[shade]);
    c->FillRect(vcl::Rect(1, top, 8, top + 2));
    c->Brush()->SetColor(kSpectrumUnlit[shade]);
    c->FillRect(vcl::Rect(9, top, 16, top + 2));
  }
}

// The lamp cells: unlit at x 0..6, lit at x 8..14; the MIDI row at y 0..6
// (green), the output row at y 8..14 (orange).
void DrawSignalPicture(vcl::TBitmap& b) {
  b.SetPixelFormat(vcl::pf32bit);
  b.SetSize(16, 16);
  vcl::TCanvas* c = b.Canvas();
  c->Brush()->SetColor(vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, 16, 16));
  const vcl::TColor lit[2] = {0x00FF00, 0x0080FF};
  const vcl::TColor unlit[2] = {0x004000, 0x002040};
  for (int row = 0; row < 2; ++row) {
    for (int on = 0; on < 2; ++on) {
      const int x = on * 8;
      const int y = row * 8;
      c->Pen()->SetColor(vcl::clBtnShadow);
      c->Brush()->SetColor(on != 0 ? lit[row] : unlit[row]);
      // Each lamp is a 7-pixel circle in its cell, outlined in the button shadow colour.
      c->Ellipse(x, y, x + 7, y + 7);
    }
  }
}

}  // namespace

// Negative fill keeps the previous class. Otherwise 0 to 9 gives 1 (red), 10 to 49 gives 2
// (yellow) and 50 or more gives 0 (normal); for example, 30 gives 2. The class indexes the colour
// tables in PB_BarPaint.
int BufferFillClass(int fill, int previous) {
  if (fill < 0) return previous;
  return fill < 10 ? 1 : fill < 50 ? 2 : 0;
}

// ---------------------------------------------------------------- handlers

void TMain::ConnectLiveHandlers() {
  // All these items share ViewPanelClick, which finds its panel by the sender's position in its
  // own list.
  for (vcl::TMenuItem* item : {MVT_File, MVT_Edit, MVC_Loc, MVC_Location, MVC_TMK, MVC_Mode, MVC_Metro, MVC_Loop,
                               MVC_WButton, MVC_NoteNum, MVC_Spectrum, MVC_Sig, MVC_CPU, MVC_Screen, MV_SB}) {
    item->OnClick = [this](vcl::TObject* s) { ViewPanelClick(s); };
  }
  MV_Level->OnClick = [this](vcl::TObject* s) { MV_LevelClick(s); };
  Bu_AllNoteOff->OnClick = [this](vcl::TObject* s) { MH_AllNoteOffClick(s); };
  MH_AllNoteOff->OnClick = [this](vcl::TObject* s) { MH_AllNoteOffClick(s); };
  PB_NoteNum->OnPaint = [this](vcl::TObject*) {
    if (NoteCountBitmap() != nullptr) PB_NoteNum->Canvas()->Draw(0, 0, NoteCountBitmap());
  };
  PB_Spectrum->OnPaint = [this](vcl::TObject*) { PB_SpectrumPaint(); };
  PB_Sig->OnPaint = [this](vcl::TObject*) { PB_SigPaint(); };
  for (vcl::TPaintBox* bar : {PB_NSP, PB_FileBuf, PB_Buf}) {
    // The bar is captured so that one handler knows which of the three it paints.
    bar->OnPaint = [this, bar](vcl::TObject*) { PB_BarPaint(bar); };
  }
  PB_Level->OnPaint = [this](vcl::TObject*) { PB_LevelPaint(); };
  PB_Level->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y) {
    PB_LevelMouseDown(x, y);
  };
  // Releasing a mouse button over the window ends any capture.
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { SetMouseCapture(false); };
  // Source pictures built once; the spectrum and lamp painters copy cells from them.
  DrawSpectrumPicture(*Im_Spectrum->Picture()->Bitmap());
  DrawSignalPicture(*Im_Sig->Picture()->Bitmap());
}

void TMain::ViewPanelClick(vcl::TObject* Sender) {
  const std::array<vcl::TControl*, kPanelSwitchCount> panels = SwitchPanels();
  // Index-aligned with SwitchPanels; the first two are the tool-bar panels.
  const std::array<vcl::TMenuItem*, kPanelSwitchCount> items = {
      MVT_File,    MVT_Edit,    MVC_Loc,      MVC_Location, MVC_TMK, MVC_Mode,   MVC_Metro, MVC_Loop,
      MVC_WButton, MVC_NoteNum, MVC_Spectrum, MVC_Sig,      MVC_CPU, MVC_Screen, MV_Level,  MV_SB};
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] != Sender) continue;
    vcl::TControl* panel = panels[i];
    const bool show = !panel->Visible();
    // While the lamps are hidden UpdateSignalPanel takes no signals, so any gathered meanwhile are
    // dropped before showing them.
    if (panel == Pa_Sig && show) LiveSequencer().output.ClearChannelSignals();
    panel->SetVisible(show);
    if (i < 2) {
      LayoutToolBar();
    } else if (panel == Pa_Status) {
      UpdateStatusBarCheck();
    } else if (panel == PB_Level) {
      RebuildLevelMeter();
    } else {
      LayoutControlBar();
    }
    // Only the first match acts; an unknown sender changes nothing.
    return;
  }
}

// RebuildLevelMeter also sets the menu check, and can hide the meter again when no master is
// enabled.
void TMain::MV_LevelClick(vcl::TObject* /*Sender*/) {
  PB_Level->SetVisible(!PB_Level->Visible());
  RebuildLevelMeter();
}

void TMain::MH_AllNoteOffClick(vcl::TObject* /*Sender*/) {
  vcl::Screen->SetCursor(vcl::crHourGlass);
  LiveSequencer().output.Panic();
  vcl::Screen->SetCursor(vcl::crDefault);
}

// ---------------------------------------------------------------- layout

void TMain::LayoutToolBar() {
  // The tool bar is shown only while at least one of its two panels is.
  Pa_TB->SetVisible(Pa_MF->Visible() || Pa_ME->Visible());
  // The edit panel sits right after the file panel, or at the left edge when the file panel is
  // hidden.
  Pa_ME->SetLeft(Pa_MF->Visible() ? Pa_MF->Width() : 0);
  MVT_File->SetChecked(Pa_MF->Visible());
  MVT_Edit->SetChecked(Pa_ME->Visible());
  Pa_TB->SetTop(-1);
}

void TMain::LayoutControlBar() {
  const std::array<vcl::TPanel*, 12> panels = ControlPanels(*this);
  const std::array<vcl::TMenuItem*, 12> items = ControlItems(*this);
  // Visible panels are packed from the left with no gaps; the whole bar is hidden when none is
  // visible.
  bool any = false;
  int left = 0;
  for (size_t i = 0; i < panels.size(); ++i) {
    vcl::TPanel* p = panels[i];
    items[i]->SetChecked(p->Visible());
    if (!p->Visible()) continue;
    any = true;
    p->SetLeft(left);
    left += p->Width();
  }
  Pa_End->SetLeft(left);
  Pa_Control->SetVisible(any);
}

void TMain::UpdateStatusBarCheck() { MV_SB->SetChecked(Pa_Status->Visible()); }

void TMain::CheckControlPos() {
  const int h = Pa_TB->Visible() ? Pa_TB->Height() : 0;
  const int statusHeight = Pa_Status->Visible() ? Pa_Status->Height() : 0;
  const int clientW = ClientWidth();
  const int clientH = ClientHeight();
  // A control bar at or above the tool bar's bottom docks to the top. One reaching the status bar
  // docks to the bottom. Otherwise it floats, with its left edge kept inside the client width.
  if (Pa_Control->Top() <= h) {
    Pa_Control->SetBounds(0, h, clientW, Pa_Control->Height());
    Pa_Control->SetAlign(vcl::alTop);
  } else if (Pa_Control->Top() + Pa_Control->Height() >= clientH - statusHeight) {
    Pa_Control->SetBounds(0, clientH - Pa_Control->Height() - statusHeight, clientW, Pa_Control->Height());
    Pa_Control->SetAlign(vcl::alBottom);
  } else {
    int left = Pa_Control->Left();
    // A bar wider than the client area goes to 0.
    if (left < 0 || clientW < Pa_Control->Width()) left = 0;
    else if (left + Pa_Control->Width() > clientW) left = clientW - Pa_Control->Width();
    Pa_Control->SetLeft(left);
  }
}

void TMain::FormResize() {
  Bu_Enter->SetTop(-10000);
  CheckControlPos();
  if (Pa_Status->PanelCount() >= 2) {
    // Status panel 0 takes the width left after panel 1 and 16 pixels, never below 0.
    Pa_Status->Panels(0)->SetWidth(std::max(0, ClientWidth() - Pa_Status->Panels(1)->Width() - 16));
  }
  // The meter pictures depend on the box height, so they are rebuilt.
  if (PB_Level->Visible()) BuildLevelMeterImages();
}

void TMain::ResetPanelCaches() {
  // A shown value of 1 differs from any unlit lamp, and 255 from any bar step 0 to 10, so the
  // paints below redraw every cell.
  Panels.LampShown.fill(1);
  Panels.LampTimer.fill(0);
  Panels.SpectrumShown.fill(255);
  Panels.NoteCountShown = 0;
  Panels.NoteStep = 0;
  Panels.SpectrumStep = 0;
  Panels.SignalTime = timeGetTime();
  // -1 matches no second, so the next UpdateLoadPanel call draws.
  Panels.LoadSecond = -1;
  // The first paint draws every lamp and bar, so that a lamp lit before the
  // panel was ever painted is not taken as shown.
  PB_SigPaint();
  PB_SpectrumPaint();
}

// ---------------------------------------------------------------- note count

void TMain::UpdateNoteCountPanel(int64_t now) {
  if (!Pa_NoteNum->Visible() || NoteCountBitmap() == nullptr) return;
  vcl::TBitmap* bmp = NoteCountBitmap();
  vcl::TCanvas* c = bmp->Canvas();
  const int w = bmp->Width();
  const int h = bmp->Height();
  const int n = LiveSequencer().output.GetSoundingNoteCount();
  // The graph advances one column per 100 ms step.
  const int64_t step = now / 100;
  bool drawn = false;
  if (n != Panels.NoteCountShown) {
    // Within one step a change draws a vertical stroke from the old height to the new one. On a
    // new step the whole column is redrawn below anyway.
    if (step == Panels.NoteStep) {
      c->Pen()->SetColor(vcl::clBtnShadow);
      c->MoveTo(w - 1, h - Panels.NoteCountShown);
      c->LineTo(w - 1, h - n);
      drawn = true;
    }
    Live.Caption(La_NoteNum, std::to_string(n));
    Panels.NoteCountShown = n;
  }
  if (step != Panels.NoteStep) {
    Panels.NoteStep = step;
    // Copying the canvas onto itself one pixel left scrolls the graph.
    c->CopyRect(vcl::Rect(0, 0, w - 1, h), c, vcl::Rect(1, 0, w, h));
    c->Brush()->SetColor(vcl::clBtnFace);
    c->FillRect(vcl::Rect(w - 1, 0, w, h));
    c->Pen()->SetColor(vcl::clBtnShadow);
    // From below the bitmap up to and with row h - n: n pixels for n notes.
    c->MoveTo(w - 1, h);
    c->LineTo(w - 1, h - n - 1);
    drawn = true;
  }
  // The screen is redrawn only when the bitmap changed.
  if (drawn) PB_NoteNum->Canvas()->Draw(0, 0, bmp);
}

// ---------------------------------------------------------------- spectrum

void TMain::UpdateSpectrumPanel(int64_t now) {
  MidiOutput& out = LiveSequencer().output;
  const bool visible = Pa_Spectrum->Visible();
  // The output gathers spectrum data only while the panel is visible.
  if (visible != out.GetSpectrumOn()) out.SetSpectrumOn(visible);
  if (!visible) return;
  bool lowered = false;
  // Every 50 ms step, each positive band drops by 5 and may go slightly negative; the painter
  // clamps that to 0.
  const int64_t step = now / 50;
  if (step != Panels.SpectrumStep) {
    Panels.SpectrumStep = step;
    for (int band = 0; band < kMidiSpectrumBands; ++band) {
      const int v = out.GetSpectrumBand(band);
      if (v <= 0) continue;
      out.SetSpectrumBand(band, v - 5);
      lowered = true;
    }
  }
  if (out.TakeSpectrumChanged() || lowered) PB_SpectrumPaint();
}

void TMain::PB_SpectrumPaint() {
  vcl::TBitmap* bmp = SpectrumBitmap();
  if (bmp == nullptr) return;
  MidiOutput& out = LiveSequencer().output;
  vcl::TCanvas* c = bmp->Canvas();
  vcl::TCanvas* picture = Im_Spectrum->Picture()->Bitmap()->Canvas();
  for (int i = 0; i < kPanelSpectrumBars; ++i) {
    // Bar i shows band i + 4 in steps of 10. Example: 73 gives 7, top 11, lit rows 11 to 30 and
    // unlit rows 2 to 10.
    const int b = std::min(10, std::max(0, out.GetSpectrumBand(i + 4)) / 10);
    // Only bars whose step changed are copied; the bitmap is still put on screen.
    if (Panels.SpectrumShown[static_cast<size_t>(i)] == b) continue;
    Panels.SpectrumShown[static_cast<size_t>(i)] = static_cast<uint8_t>(b);
    const int x = 8 * i;
    const int top = 32 - 3 * b;
    if (b > 0) c->CopyRect(vcl::Rect(x + 1, top, x + 8, 31), picture, vcl::Rect(1, top, 8, 31));
    if (b < 10) c->CopyRect(vcl::Rect(x + 1, 2, x + 8, top), picture, vcl::Rect(9, 2, 16, top));
  }
  PB_Spectrum->Canvas()->Draw(0, 0, bmp);
}

// ---------------------------------------------------------------- signal lamps

void TMain::UpdateSignalPanel(int64_t now) {
  if (!Pa_Sig->Visible()) return;
  MidiOutput& out = LiveSequencer().output;
  const int64_t elapsed = now - Panels.SignalTime;
  bool changed = false;
  for (int i = 0; i < 16; ++i) {
    int32_t& timer = Panels.LampTimer[static_cast<size_t>(i)];
    if (out.TakeChannelSignal(i)) {
      // A MIDI lamp stays lit 30 ms after its last signal; the repaint happens when the countdown
      // reaches 0 or below.
      timer = 30;
      changed = true;
    } else if (timer > 0) {
      timer = static_cast<int32_t>(std::max<int64_t>(-1, timer - elapsed));
      if (timer <= 0) changed = true;
    }
  }
  for (int j = 0; j < 8; ++j) {
    int32_t& timer = Panels.LampTimer[static_cast<size_t>(16 + j)];
    // Lamps 16 to 23 follow the audio signal directly: timer 1 while present, 0 otherwise.
    const bool signal = Engine().GetAudioSignal(-16 + j) != 0;
    if (signal && timer == 0) {
      timer = 1;
      changed = true;
    } else if (!signal && timer > 0) {
      timer = 0;
      changed = true;
    }
  }
  // Equals setting the time to now; lamp timers use the same elapsed value.
  Panels.SignalTime += elapsed;
  if (changed) PB_SigPaint();
}

void TMain::PB_SigPaint() {
  vcl::TBitmap* bmp = SignalBitmap();
  if (bmp == nullptr) return;
  vcl::TCanvas* c = bmp->Canvas();
  vcl::TCanvas* picture = Im_Sig->Picture()->Bitmap()->Canvas();
  for (int i = 0; i < kPanelLamps; ++i) {
    const uint8_t lit = Panels.LampTimer[static_cast<size_t>(i)] >= 1 ? 1 : 0;
    if (Panels.LampShown[static_cast<size_t>(i)] == lit) continue;
    Panels.LampShown[static_cast<size_t>(i)] = lit;
    const int sx = lit != 0 ? 8 : 0;
    // Lamps 0 to 15 copy the MIDI-row cells; the rest copy the output row.
    const int sy = i < 16 ? 0 : 8;
    // Eight lamps per row at a 10-pixel pitch, rows at an 11-pixel pitch: two MIDI rows, then the
    // output row.
    const int x = 10 * (i % 8);
    const int y = 11 * (i / 8);
    c->CopyRect(vcl::Rect(x, y, x + 7, y + 7), picture, vcl::Rect(sx, sy, sx + 7, sy + 7));
  }
  PB_Sig->Canvas()->Draw(0, 0, bmp);
}

// ---------------------------------------------------------------- load bars

void TMain::UpdateLoadPanel(int64_t now) {
  if (!Pa_CPU->Visible()) return;
  const int64_t second = now / 1000;
  // The bars update at most once per second.
  if (second == Panels.LoadSecond) return;
  Panels.LoadSecond = second;
  AudioEngine& engine = Engine();
  // The mix and file load bars share the dropout alarm as their class (1, red); the buffer bar
  // uses BufferFillClass.
  const int alarm = engine.IsAudioDropout() ? 1 : 0;
  Panels.BarClass[0] = alarm;
  Panels.BarValue[0] = std::clamp(engine.GetMixLoad(), 0, 100);
  Panels.BarClass[1] = alarm;
  Panels.BarValue[1] = std::clamp(engine.GetFileLoad(), 0, 100);
  const int fill = engine.Takes().GetFileBufferFill();
  Panels.BarValue[2] = std::clamp(fill, 0, 100);
  // A negative fill shows 0% but keeps the last colour.
  Panels.BarClass[2] = BufferFillClass(fill, Panels.BarClass[2]);
  for (vcl::TPaintBox* bar : {PB_NSP, PB_FileBuf, PB_Buf}) PB_BarPaint(bar);
}

void TMain::PB_BarPaint(vcl::TPaintBox* bar) {
  // Index 0 is the mix load, 1 the file load and 2 the buffer fill, in the order UpdateLoadPanel
  // stores them.
  const size_t k = bar == PB_NSP ? 0 : bar == PB_FileBuf ? 1 : 2;
  const int v = Panels.BarValue[k];
  const int cls = Panels.BarClass[k];
  static constexpr vcl::TColor kFill[3] = {vcl::clNavy, vcl::clRed, vcl::clYellow};
  static constexpr vcl::TColor kRest[3] = {vcl::clBtnFace, vcl::clMaroon, vcl::clOlive};
  vcl::TCanvas* c = bar->Canvas();
  const int w = bar->Width();
  const int h = bar->Height();
  // Filled width in proportion to the percentage: 40% of a 90-pixel bar fills 36 pixels.
  const int split = v * w / 100;
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(kFill[cls]);
  c->FillRect(vcl::Rect(0, 0, split, h));
  c->Brush()->SetColor(kRest[cls]);
  c->FillRect(vcl::Rect(split, 0, w, h));
  SetDialogFont(*c->Font());
  // White text above 50%, where the centred label mostly sits over the fill.
  c->Font()->SetColor(v > 50 ? vcl::clWhite : vcl::clBlack);
  c->Brush()->SetStyle(vcl::bsClear);
  c->TextCentered(vcl::Rect(0, 0, w, h), std::to_string(v) + "%");
  c->Brush()->SetStyle(vcl::bsSolid);
}

}  // namespace tw
