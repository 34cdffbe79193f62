/*
 * Shows the audio engine's sound-card mixers as a scrolling list of strips, one row each, with the
 * strip's name in the first cell and each control in a following cell as a two-state switch or a
 * horizontal slider. Faces are made once at show into parts_, one band per strip kind. Rows are
 * composed from those faces into bitmap_, which paint and CopyRow place below the tool bar. The
 * timer follows the engine: it rebuilds when the mixer set or the strip count changes, rereads the
 * controls and redraws only the cells that changed. Clicks toggle switches and drags move sliders,
 * the combo box stores, deletes and recalls named mixes through TSCMixers, and closing_ stops all
 * drawing before FormShow and after FormClose.
 */
#include "audioedit/mixers/sound_card_mixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/scmixer/sc_mixers.h"
#include "audioedit/mixers/mixer_common.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/guidib.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// The window that set Main->SCMixOpen last; only it clears the flag, so an
// older window destroyed late (its owner freed first) leaves a newer one's.
const void* scMixOwner = nullptr;

constexpr int32_t kSCMixTitle = 0x40370000;
constexpr int kNameChars = 21;
// Each strip kind owns one band of this height in parts_. Its first column holds the slider lane,
// with the thumb one row below. Its second column holds the off switch face, with the on face one
// row below.
constexpr int kBand = 60;

// The colour of a strip kind as the widget kit's pixels.
TPixel KindColour(int kind) {
  // Device and destination strips have fixed colours; every other kind takes the button face
  // colour at two thirds brightness, converted to the kit's red-blue order with full alpha.
  if (kind == kStripDevice) return 0xFF908080u;
  if (kind == kStripDestination) return 0xFF809080u;
  return 0xFF000000u | ScaleBrightness(SwapRedBlue(vcl::ColorToRGB(vcl::clBtnFace) & 0xFFFFFF), 0.66f);
}

// ToColor undoes the red-blue swap and drops the alpha, so a kit pixel can be used as a VCL
// colour.
vcl::TColor ToColor(TPixel p) { return SwapRedBlue(p) & 0xFFFFFF; }

// A brushed-metal cell of the kind's colour.
void MetalCell(TGUIDIB& sheet, int kind, int x, int y) {
  const TPixel c = KindColour(kind);
  TGUIDIB cell(kSCMixCellWidth, kSCMixRowHeight);
  cell.MakeOpaque();
  cell.MetalGradient(0, 0, kSCMixCellWidth - 1, 0, ScaleBrightness(c, 1.4f), ScaleBrightness(c, 1.25f),
                     ScaleBrightness(c, 0.2f), ScaleBrightness(c, 0.2f));
  cell.BevelFrame(ScaleBrightness(c, 1.625f), c);
  cell.DrawTo(&sheet, x, y);
}

std::string Cut(const std::string& name) {
  // At most 21 characters; a multi-byte character is never split.
  size_t bytes = 0;
  // The lead byte sets the step: below 0x80 one byte, from 0xF0 four, from 0xE0 three, any other
  // two; for example, "abc" followed by a three-byte character counts four characters in six
  // bytes.
  for (int chars = 0; bytes < name.size() && chars < kNameChars; ++chars) {
    const auto lead = static_cast<unsigned char>(name[bytes]);
    bytes += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  }
  // A last sequence may claim more bytes than remain, so the count is held to the string's size.
  return name.substr(0, std::min(bytes, name.size()));
}

}  // namespace

// With no engine given the live one is used; bitmap_ starts at 1x1 and gets its real size from
// Layout, and parts_ holds two cells across and the three kind bands down.
TFo_SCMix::TFo_SCMix(vcl::TComponent* owner, AudioEngine* engine)
    : TWheelForm(owner),
      engine_(engine != nullptr ? *engine : LiveAudioEngine()),
      bitmap_(std::make_unique<vcl::TBitmap>(1, 1)),
      parts_(std::make_unique<vcl::TBitmap>(2 * kSCMixCellWidth, 3 * kBand)) {
  BuildControls();
  // Nothing is drawn before the show.
  closing_ = true;
  scMixOwner = this;
  if (Main != nullptr) Main->SCMixOpen = true;
  SetDialogFont(*Font());
  // Strip and control names are drawn on the bitmap's canvas, so it takes the dialog font as well.
  bitmap_->Canvas()->Font()->Assign(*Font());
}

TFo_SCMix::~TFo_SCMix() {
  if (scMixOwner != this) return;
  scMixOwner = nullptr;
  if (Main != nullptr) Main->SCMixOpen = false;
}

void TFo_SCMix::BuildControls() {
  SetName("Fo_SCMix");
  SetCaption("Audio Card Mixer");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetKeyPreview(true);
  SetClientSize(556, 350);
  Pa_Mixer = NewControl<vcl::TPanel>(this, this, 0, 0, 556, 31);
  Pa_Mixer->SetAlign(vcl::alTop);
  Pa_Mixer->SetBevelOuter(vcl::bvNone);
  Co_Group = MixerPresetBox(this, Pa_Mixer, 2, 160, "Name a mix, or recall a stored mix");
  Bu_Store = MixerToolButton(this, Pa_Mixer, 166, 24, "St", "Store the mix under its name");
  Bu_Delete = MixerToolButton(this, Pa_Mixer, 190, 24, "Dl", "Delete the current mix");
  Sc_Mixer = NewControl<vcl::TScrollBar>(this, this, 556 - kScrollWidth, 31, kScrollWidth, 350 - 31);
  Sc_Mixer->SetKind(vcl::sbVertical);
  // Sc_Dummy is only a focus target; Layout keeps it just below the client area, out of view.
  Sc_Dummy = NewControl<vcl::TScrollBar>(this, this, 0, 400, 16, 16);
  Ti_Check = new vcl::TTimer(this);
  // The timer stays off until FormShow; on each tick its 30 ms interval is replaced by RedrawDelay
  // whenever that setting is positive.
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    FormMouseDown(s, b, sh, X, Y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int X, int Y) { FormMouseMove(s, sh, X, Y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    FormMouseUp(s, b, sh, X, Y);
  };
  Sc_Mixer->OnChange = [this](vcl::TObject* s) { Sc_MixerChange(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Co_Group->OnClick = [this](vcl::TObject* s) { Co_GroupClick(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
}

void TFo_SCMix::MakeParts() {
  TGUIDIB sheet(2 * kSCMixCellWidth, 3 * kBand);
  for (int kind = 0; kind < 3; ++kind) {
    const int y = kBand * kind;
    const TPixel face = ScaleBrightness(KindColour(kind), 1.4f);
    MetalCell(sheet, kind, 0, y);
    TFaderTP lane;
    lane.DrawTo(&sheet, 0, y + 12);
    MetalCell(sheet, kind, 0, y + kSCMixRowHeight);
    TFaderT thumb;
    thumb.DrawTo(&sheet, 0, y + kSCMixRowHeight);
    // on 0 draws the off switch at the band's top and on 1 draws the on switch one row below,
    // matching the row DrawControl picks by position.
    for (int on = 0; on < 2; ++on) {
      MetalCell(sheet, kind, kSCMixCellWidth, y + kSCMixRowHeight * on);
      TSoftSW sw(on, face);
      sw.DrawTo(&sheet, kSCMixCellWidth + 4, y + kSCMixRowHeight * on + 12);
    }
  }
  vcl::TCanvas* c = parts_->Canvas();
  c->Brush()->SetColor(vcl::clBlack);
  c->FillRect(vcl::Rect(0, 0, parts_->Width(), parts_->Height()));
  sheet.DrawTo(parts_.get(), 0, 0);
}

// Mix is null until the engine supplies mixers, and every drawing and editing path checks for
// that.
TSCMix* TFo_SCMix::Mix() const { return mixers_ != nullptr ? &mixers_->Current() : nullptr; }

// ------------------------------------------------------------------ drawing

int TFo_SCMix::StripY(int strip) const {
  // For example, with FirstStrip 10 and VisibleRows 8, strip 12 sits 2 rows down the bitmap and
  // strip 18 is out of view, giving -1.
  const int row = strip - FirstStrip;
  if (row < 0 || row >= VisibleRows) return -1;
  return row * kSCMixRowHeight;
}

void TFo_SCMix::CopyRow(int y, int x, int w) {
  if (closing_) return;
  // Bitmap rows start at 0, but the window's rows start below the tool-bar panel, so the target is
  // shifted by its height.
  const int top = Pa_Mixer->Height();
  Canvas()->CopyRect(vcl::Rect(x, y + top, x + w, y + top + kSCMixRowHeight), bitmap_->Canvas(),
                     vcl::Rect(x, y, x + w, y + kSCMixRowHeight));
}

void TFo_SCMix::DrawControl(int strip, int control, bool toScreen) {
  TSCMix* mix = Mix();
  const int y = StripY(strip);
  // An out-of-range strip or control, or a strip out of view, draws nothing.
  if (mix == nullptr || y < 0 || strip >= mix->StripCount() || control < 0 || control >= mix->ControlCount(strip)) {
    return;
  }
  TMixControl* ctl = mix->Control(strip, control);
  // Unknown kinds are clamped onto the three bands MakeParts made.
  const int band = kBand * std::clamp(mix->StripKind(strip), 0, 2);
  // Control cells follow the name cell, so control 0 starts one cell width in.
  const int x = kSCMixCellWidth * (control + 1);
  const float position = TSCMix::GetPosition(*ctl, false);
  vcl::TCanvas* c = bitmap_->Canvas();
  auto copy = [&](int sx, int sy, int w, int h, int dx, int dy) {
    c->CopyRect(vcl::Rect(dx, dy, dx + w, dy + h), parts_->Canvas(), vcl::Rect(sx, sy, sx + w, sy + h));
  };
  // Kind 0 is a switch: it shows the off face for a position up to 0.5 and the on face above that.
  if (MixControlKind(ctl->type) == 0) {
    copy(kSCMixCellWidth, band + (position > 0.5f ? kSCMixRowHeight : 0), kSCMixCellWidth, kSCMixRowHeight, x, y);
  } else {
    copy(0, band, kSCMixCellWidth, kSCMixRowHeight, x, y);
    // The thumb starts 2 pixels into the cell and moves across kSCMixSliderTravel pixels; with a
    // travel of 100, a position of 0.5 puts it 52 pixels in.
    const int tx = x + 2 + static_cast<int>(std::nearbyint(position * kSCMixSliderTravel));
    // Only the 13x12 thumb is taken from the thumb cell, and it is placed 15 pixels down the row.
    copy(0, band + kSCMixRowHeight, 13, 12, tx, y + 15);
  }
  // The name is drawn transparently over the face, and the brush is then set back to solid for the
  // fills that follow.
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  c->TextOut(x + 3, y + 2, Cut(ctl->name));
  c->Brush()->SetStyle(vcl::bsSolid);
  if (toScreen) CopyRow(y, x, kSCMixCellWidth);
}

void TFo_SCMix::DrawRow(int strip, bool toScreen) {
  const int y = StripY(strip);
  if (y < 0) return;
  TSCMix* mix = Mix();
  vcl::TCanvas* c = bitmap_->Canvas();
  const int w = bitmap_->Width();
  // A row past the last strip is filled plain, so nothing drawn earlier stays when the strip count
  // drops.
  if (mix == nullptr || strip >= mix->StripCount()) {
    c->Brush()->SetColor(ToColor(KindColour(kStripSource)));
    c->FillRect(vcl::Rect(0, y, w, y + kSCMixRowHeight));
  } else {
    const TPixel kind = KindColour(mix->StripKind(strip));
    // frame fills a span with a lighter face and bevels it: light on the left and top, the kind
    // colour on the right and bottom.
    auto frame = [&](int x1, int x2) {
      if (x2 <= x1) return;
      c->Brush()->SetColor(ToColor(ScaleBrightness(kind, 1.45f)));
      c->FillRect(vcl::Rect(x1, y, x2, y + kSCMixRowHeight));
      c->Pen()->SetColor(ToColor(ScaleBrightness(kind, 1.625f)));
      c->MoveTo(x1, y + kSCMixRowHeight - 1);
      c->LineTo(x1, y);
      c->LineTo(x2 - 1, y);
      c->Pen()->SetColor(ToColor(kind));
      c->LineTo(x2 - 1, y + kSCMixRowHeight - 1);
      c->LineTo(x1, y + kSCMixRowHeight - 1);
    };
    frame(0, kSCMixCellWidth);
    const int controls = mix->ControlCount(strip);
    // This span runs from after the last control to the bitmap's right edge; std::max makes it
    // empty rather than reversed when the controls are wider than the bitmap, and frame then draws
    // nothing.
    frame(kSCMixCellWidth * (controls + 1), std::max(w, kSCMixCellWidth * (controls + 1)));
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(vcl::clBlack);
    c->TextOut(3, y + 2, mix->StripName(strip));
    c->Brush()->SetStyle(vcl::bsSolid);
    // Controls are drawn without copying, so the whole row reaches the window in one copy below.
    for (int j = 0; j < controls; ++j) DrawControl(strip, j, false);
  }
  if (toScreen) CopyRow(y, 0, w);
}

void TFo_SCMix::FormPaint(vcl::TObject* /*Sender*/) {
  if (closing_) return;
  Canvas()->Draw(0, Pa_Mixer->Height(), bitmap_.get());
}

void TFo_SCMix::Layout(bool afterScroll) {
  // resizing_ makes Sc_MixerChange ignore any change the scroll bar raises while it is set up
  // here, so Layout does not run again inside itself.
  if (closing_ || resizing_) return;
  resizing_ = true;
  const int top = Pa_Mixer->Height();
  Sc_Dummy->SetBounds(0, ClientHeight() + 40, 16, 16);
  Sc_Mixer->SetBounds(ClientWidth() - kScrollWidth, top, kScrollWidth, std::max(ClientHeight() - top, 1));
  const int w = ClientWidth() - kScrollWidth;
  const int h = ClientHeight() - top;
  // When there is no room for the grid, the bitmap keeps its previous size.
  if (w > 0 && h > 0) bitmap_->SetSize(w, h);
  // One more row than fits is drawn so a partial row at the bottom is filled; with a 100-pixel
  // bitmap and 18-pixel rows, that is 5 + 1 = 6.
  VisibleRows = bitmap_->Height() / kSCMixRowHeight + 1;
  for (int s = FirstStrip; s < FirstStrip + VisibleRows; ++s) DrawRow(s, false);
  const int strips = Mix() != nullptr ? Mix()->StripCount() : 0;
  stripsSeen_ = strips;
  // The page size is cleared before the range changes and set again afterwards, so it is always
  // set against the new range.
  Sc_Mixer->SetPageSize(0);
  // The position is held to the last strip: with 5 strips and FirstStrip 9 it becomes 4, and with
  // no strips the range is 0..0.
  Sc_Mixer->SetParams(std::min(FirstStrip, std::max(strips - 1, 0)), 0, std::max(strips - 1, 0));
  Sc_Mixer->SetPageSize(strips > 0 ? std::max(VisibleRows - 1, 1) : 0);
  // After a scroll the bitmap is put on the window at once, without waiting for the repaint that
  // Invalidate requests.
  if (afterScroll) FormPaint(this);
  resizing_ = false;
  Invalidate();
}

void TFo_SCMix::FormResize(vcl::TObject* /*Sender*/) { Layout(false); }

void TFo_SCMix::Sc_MixerChange(vcl::TObject* /*Sender*/) {
  if (resizing_) return;
  FirstStrip = Sc_Mixer->Position();
  Layout(true);
}

void TFo_SCMix::ScrollTo(int strip) {
  const int strips = Mix() != nullptr ? Mix()->StripCount() : 0;
  // Setting the position raises Sc_MixerChange, which takes the new FirstStrip and redraws.
  Sc_Mixer->SetPosition(std::clamp(strip, 0, std::max(strips - 1, 0)));
}

void TFo_SCMix::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  // Page keys move one row fewer than the visible count; handled keys are set to 0 so they go no
  // further.
  const int page = std::max(VisibleRows - 1, 1);
  switch (Key) {
    case vcl::VK_PRIOR: ScrollTo(FirstStrip - page); break;
    case vcl::VK_NEXT: ScrollTo(FirstStrip + page); break;
    case vcl::VK_UP: ScrollTo(FirstStrip - 1); break;
    case vcl::VK_DOWN: ScrollTo(FirstStrip + 1); break;
    default: return;
  }
  Key = 0;
}

void TFo_SCMix::FormMouseWheel(int WheelDelta) {
  // Every 40 units of wheel move one strip, so a 120 notch moves three; a negative delta moves
  // toward later strips.
  const int strips = std::abs(WheelDelta) / 40;
  ScrollTo(FirstStrip + (WheelDelta < 0 ? strips : -strips));
}

// ------------------------------------------------------------------ editing

void TFo_SCMix::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int X,
                              int Y) {
  // Any click first moves focus to the out-of-view Sc_Dummy.
  if (Sc_Dummy->Visible()) Sc_Dummy->SetFocus();
  TSCMix* mix = Mix();
  if (Button != vcl::mbLeft || closing_ || mix == nullptr) return;
  const int gy = Y - Pa_Mixer->Height();
  if (gy < 0) return;
  const int strip = gy / kSCMixRowHeight + FirstStrip;
  // The hit test uses the same cell sizes as drawing, so an X inside the name cell gives control
  // -1 and is ignored.
  const int control = X / kSCMixCellWidth - 1;
  if (strip >= mix->StripCount() || control < 0 || control >= mix->ControlCount(strip)) return;
  TMixControl* ctl = mix->Control(strip, control);
  if (MixControlKind(ctl->type) == 0) {
    // A switch flips: any non-zero position goes to 0 and zero goes to 1, and the cell is redrawn
    // at once rather than on the next tick.
    TSCMix::SetPosition(*ctl, false, TSCMix::GetPosition(*ctl, false) != 0.0f ? 0.0f : 1.0f);
    DrawControl(strip, control, true);
    return;
  }
  // A slider starts a drag that records the press x and the position at the press, so each move is
  // measured from the press.
  Dragging = true;
  DragStrip = strip;
  DragControl = control;
  PressX = X;
  PressPosition = TSCMix::GetPosition(*ctl, false);
}

void TFo_SCMix::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int /*Y*/) {
  TSCMix* mix = Mix();
  // The strip and control are checked again because the timer may replace the mixers between
  // moves.
  if (!Dragging || mix == nullptr || DragStrip >= mix->StripCount() ||
      DragControl >= mix->ControlCount(DragStrip)) {
    return;
  }
  // With a travel of 100, dragging 25 pixels right from position 0.5 gives 0.75; the result is
  // held to 0..1.
  const float position =
      std::clamp(static_cast<float>(X - PressX) / kSCMixSliderTravel + PressPosition, 0.0f, 1.0f);
  TSCMix::SetPosition(*mix->Control(DragStrip, DragControl), false, position);
  DrawControl(DragStrip, DragControl, true);
}

void TFo_SCMix::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                            int /*X*/, int /*Y*/) {
  // Any button release ends a drag.
  Dragging = false;
}

// ------------------------------------------------------------------ polling and mixes

void TFo_SCMix::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  if (closing_) return;
  // RedrawDelay is read on every tick, so a change to the setting applies without reopening the
  // window.
  FollowRedrawDelay(*Ti_Check);
  // The engine makes its mixers anew when the audio devices change; the
  // window then shows the new ones from the top.
  TSCMixers* now = engine_.GetSCMixers();
  if (now != mixers_ || (now != nullptr && now->Current().StripCount() != stripsSeen_)) {
    mixers_ = now;
    FirstStrip = 0;
    if (mixers_ != nullptr) FillMixes();
    Layout(true);
  }
  TSCMix* mix = Mix();
  if (mix == nullptr) return;
  // ReadAll rereads every control; ControlChanged then picks out the ones whose values moved, and
  // only their cells are redrawn.
  mix->ReadAll();
  for (int s = 0; s < mix->StripCount(); ++s) {
    for (int j = 0; j < mix->ControlCount(s); ++j) {
      if (mix->ControlChanged(s, j)) DrawControl(s, j, true);
    }
  }
  // The store and delete buttons do not refill the list themselves; a moved change count refills
  // it here.
  if (mixers_->ChangeCount() != changeSeen_) FillMixes();
}

void TFo_SCMix::FillMixes() {
  // The count is saved before filling, so the next tick compares against this fill.
  changeSeen_ = mixers_->ChangeCount();
  std::string text;
  std::vector<std::string> items;
  mixers_->FillCombo(text, items);
  FillPresetCombo(*Co_Group, text, items);
}

void TFo_SCMix::Bu_StoreClick(vcl::TObject* /*Sender*/) {
  const std::string name = PresetName(*Co_Group);
  // An empty name stores nothing.
  if (mixers_ != nullptr && !name.empty()) mixers_->StoreMix(name);
}

void TFo_SCMix::Bu_DeleteClick(vcl::TObject* /*Sender*/) {
  if (mixers_ != nullptr) mixers_->DeleteMix(PresetName(*Co_Group));
}

void TFo_SCMix::Co_GroupClick(vcl::TObject* /*Sender*/) {
  if (mixers_ != nullptr) mixers_->RecallMix(PresetName(*Co_Group));
}

// ------------------------------------------------------------------ lifecycle

void TFo_SCMix::FormShow(vcl::TObject* /*Sender*/) {
  // closing_ also means not yet shown, so a second show while the window is open does nothing.
  if (!closing_) return;
  MakeParts();
  mixers_ = engine_.GetSCMixers();
  if (mixers_ != nullptr) {
    mixers_->Current().ReadAll();
    FillMixes();
  }
  FirstStrip = 0;
  CaptionFromText(*this, kSCMixTitle);
  // closing_ is cleared before Layout, which draws nothing while it is set.
  closing_ = false;
  Layout(false);
  // The timer starts last, once the faces and mixers are in place.
  Ti_Check->SetEnabled(true);
}

void TFo_SCMix::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // The timer is stopped and closing_ is set before the form is freed, so no tick or paint draws
  // while it is torn down.
  Ti_Check->SetEnabled(false);
  closing_ = true;
  // caFree frees the form once it closes; the destructor then clears the open flag if this window
  // holds it.
  Action = vcl::caFree;
}

}  // namespace tw
