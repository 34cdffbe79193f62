// The audio mixer's mouse editing: fader and knob drags with fader groups and
// automation writing, double-click settings and painting one value across
// rows, the selection for grouping, the strip switches, the insert-slot menu
// and the fader-group tool buttons.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/fader_groups.h"
#include "audioedit/amixer/audio_mixer.h"
#include "audioedit/amixer/mixer_scales.h"
#include "audioedit/mixers/mixer_common.h"
#include "audioedit/surround/surround_pan.h"
#include "core/playback/level_table.h"
#include "core/playback/plug_rec.h"
#include "core/settings/app_status.h"
#include "platform/os/cp932.h"
#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace {

// Shared by the mouse-down, mouse-move and double-click handlers, so all three agree on where the
// number cell ends.
constexpr int kAMNumberColumn = 24;  // presses at x <= 24 are on the number cell
// The knob's centre below a row's top; a collapsed section's drag measures the pointer's vertical
// offset from RowTop(row) + 8.
constexpr int kAMKnobCentreY = 8;

// True for volume (0), pan (1) and the sends (12..19); false for sections 2..11, which include the
// five insert slots. Only these sections start a drag, fold from the header or take a double-click
// value.
bool AMFaderSection(int section) {
  return section == kSectionVolume || section == kSectionPan || section >= kSectionFirstSend;
}

// The automation parameter of a section: 0 volume, 1 pan (16 in surround
// mode), 5..12 the sends.
int AMAutomationParam(int section, bool surround) {
  if (section == kSectionVolume) return 0;
  if (section == kSectionPan) return surround ? 16 : 1;
  // Only fader sections reach this line, so send 1 (section 12) gives 5 and send 8 (section 19)
  // gives 12.
  return 5 + section - kSectionFirstSend;
}

}  // namespace

// Maps a client y to a row. Above the first row it returns -33 (one before kAMixerFirstRow), which
// callers treat as the header. Below the page it returns 256 (one past the last row). Example:
// with the scroll bar at -32, a y 40 pixels below the header gives k = 2 and row -30.
int TFo_AMixer::RowAt(int y) const {
  const int by = y - ToolBarHeight() - kAMixerHeaderHeight;
  if (by < 0) return kAMixerFirstRow - 1;  // the header
  const int k = by / kAMixerRowHeight;
  // k equal to page_ still maps to a row, so the partly visible last row can be hit.
  if (k > page_) return kAMixerLastRow + 1;
  return Sc_Mixer->Position() + k;
}

// Walks the sections in index order, skips hidden ones, and returns the first whose span holds x,
// or -1. Insert slots are hit-tested with a fixed width of 59 rather than SectionWidth.
int TFo_AMixer::SectionAt(int x) const {
  for (int section = 0; section < kAMixerSections; ++section) {
    const size_t i = static_cast<size_t>(section);
    if (!shown_[i]) continue;
    const int width = section >= kSectionFirstSlot && section < kSectionFirstSend ? 59 : SectionWidth(section);
    if (x >= sectionX_[i] && x < sectionX_[i] + width) return section;
  }
  return -1;
}

void TFo_AMixer::FocusRow(int row) {
  if (AppStatus == nullptr) return;
  // Tracks keep their own index. A bus or master pair maps to its first row halved, so rows -16
  // and -15 both focus strip -8.
  const int strip = row >= 0 ? row : PairFirst(row) / 2;
  // Written only when it differs from the current focus strip.
  if (AppStatus->GetFocusStrip() != strip) AppStatus->SetFocusStrip(strip);
}

// ---- group values and automation

bool TFo_AMixer::CaptureGroupValues(int row, int section, int& position) {
  if (!AMFaderSection(section) || !Applicable(row, section) || !RowExists(row)) return false;
  const bool surround = Project().GetSurroundMode() != 0;
  // In surround mode the engine's pan is on a 180 scale; start values are kept on the 256 scale
  // used by the drag, so 90 becomes 128.
  auto start = [&](int t) {
    const int v = ReadValue(t, section);
    return section == kSectionPan && surround ? v * 256 / 180 : v;
  };
  if (row >= 0) {
    startValue_[static_cast<size_t>(row)] = start(row);
    if (dragGroup_ > 0) {
      for (int t = 0; t < 256; ++t) {
        if (t != row && Groups().GetGroup(t) == dragGroup_ && Project().ATrackExists(t))
          startValue_[static_cast<size_t>(t)] = start(t);
      }
    }
  }
  // Refreshes the shown value from the engine before DisplayPosition, so the knob or fader
  // position matches the live value at press time.
  S(row).Value[static_cast<size_t>(section)] = ReadValue(row, section);
  position = DisplayPosition(row, section);
  return true;
}

// Bus and master rows get -1, so their drags write no automation. Group members are touched
// without an existence check. For sections other than pan, the following tracks are touched while
// they are linked: from track 3 with 4 and 5 linked and 6 not, tracks 3, 4 and 5 are touched.
int TFo_AMixer::TouchAutomation(int row, int section) {
  if (row < 0) return -1;
  const int p = AMAutomationParam(section, Project().GetSurroundMode() != 0);
  AudioEngine& e = Engine();
  e.AutoWriteTouch(row, p);
  if (dragGroup_ > 0) {
    for (int t = 0; t < 256; ++t) {
      if (t != row && Groups().GetGroup(t) == dragGroup_) e.AutoWriteTouch(t, p);
    }
  }
  if (section != kSectionPan) {
    for (int t = row + 1; t < 256 && Project().IsATrackLinked(t); ++t) e.AutoWriteTouch(t, p);
  }
  return p;
}

// Mirrors TouchAutomation using the stored autoParam_. It does nothing once autoParam_ is -1, so
// mouse-up must call it before clearing autoParam_.
void TFo_AMixer::ReleaseAutomation(int row, int section) {
  if (row < 0 || autoParam_ < 0) return;
  AudioEngine& e = Engine();
  e.AutoWriteRelease(row, autoParam_);
  if (dragGroup_ > 0) {
    for (int t = 0; t < 256; ++t) {
      if (t != row && Groups().GetGroup(t) == dragGroup_) e.AutoWriteRelease(t, autoParam_);
    }
  }
  if (section != kSectionPan) {
    for (int t = row + 1; t < 256 && Project().IsATrackLinked(t); ++t) e.AutoWriteRelease(t, autoParam_);
  }
}

// Bus and master rows are clamped and set directly, with no group and no automation: pan to
// -256..256, other sections to 0..256. For tracks, each group member's value comes from
// GroupMemberValue using its own start and the target's start. The return value is the target's
// value on the 256 scale.
int TFo_AMixer::ApplyControlValue(int row, int section, int value) {
  AudioProject& p = Project();
  const bool pan = section == kSectionPan;
  const bool surround = p.GetSurroundMode() != 0;
  if (row < 0) {
    const int bus = BusOf(row);
    int v = pan ? std::clamp(value, -256, 256) : std::clamp(value, 0, 256);
    if (section == kSectionVolume) p.SetBusVolume(bus, v, 0);
    if (section == kSectionPan) p.SetBusPan(bus, v, 0);
    if (section >= kSectionFirstSend) p.SetBusSend(bus, section - kSectionFirstSend, v, 0);
    S(row).Value[static_cast<size_t>(section)] = v;
    DrawControlCell(row, section, true);
    return v;
  }
  // The group moves with the strip that was pressed; a row painted over by a
  // double-click drag is set alone.
  std::vector<int> tracks{row};
  if (dragGroup_ > 0 && row == pressRow_) {
    for (int t = 0; t < 256; ++t) {
      if (t != row && Groups().GetGroup(t) == dragGroup_) tracks.push_back(t);
    }
  }
  // A row reached by painting is not the pressed row; it gets start 0 and moves alone.
  const int targetStart = row == pressRow_ ? startValue_[static_cast<size_t>(row)] : 0;
  int result = value;
  for (int t : tracks) {
    const int memberStart = t == row ? targetStart : startValue_[static_cast<size_t>(t)];
    const int w = amixer::GroupMemberValue(pan, surround, value, memberStart, targetStart);
    // The existence check comes after the value is computed. A missing target leaves result at the
    // requested value.
    if (!p.ATrackExists(t)) continue;
    int shown = w;
    if (section == kSectionVolume) {
      p.SetATrackVolume(t, w, 0);
    } else if (pan && surround) {
      // The engine takes surround pan on a 180 scale, so w = 128 is stored and shown as 90.
      // Automation still receives w.
      shown = w * 180 / 256;
      p.SetATrackParam(t, 0, shown, 0);
    } else if (pan) {
      p.SetATrackPan(t, w, 0);
    } else {
      p.SetATrackSend(t, section - kSectionFirstSend, w, 0);
    }
    if (autoParam_ >= 0) Engine().AutoWriteValue(t, autoParam_, w);
    S(t).Value[static_cast<size_t>(section)] = shown;
    DrawControlCell(t, section, true);
    if (t == row) result = w;
  }
  return result;
}

// Drawn straight onto the form's canvas, not into the off-screen bitmap. The next blit over the
// cell removes it, and mouse-up blits the whole bitmap for that reason. Pan shows only the number
// in a 35-pixel box; other sections add the level-table text in a 104-pixel box. It sits 144
// pixels into an expanded section and 19 pixels into a collapsed one.
void TFo_AMixer::DrawValueBox(int row, int section, int value) {
  const int top = RowTop(row);
  if (top < 0) return;
  const int x = SectionX(section) + (SectionExpanded(section) ? 144 : 19);
  const bool pan = section == kSectionPan;
  const int width = pan ? 35 : 104;
  const std::string text =
      pan ? std::to_string(value) : std::to_string(value) + " (" + GetLevelTableText(value) + ")";
  vcl::TCanvas* c = Canvas();
  c->Brush()->SetColor(vcl::clInfoBk);
  c->Pen()->SetColor(vcl::clBlack);
  c->Pen()->SetWidth(1);
  c->Rectangle(x, top, x + width, top + 17);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->Assign(*Font());
  c->Font()->SetColor(vcl::clBlack);
  c->TextOut(x + 3, top + 2, text);
  c->Brush()->SetStyle(vcl::bsSolid);
}

// ---- switches and selection

void TFo_AMixer::SetSwitch(int row, int k, bool on) {
  AudioProject& p = Project();
  if (row < 0) {
    const int bus = BusOf(row);
    if (k == 0) p.SetBusEnabled(bus, on);
    if (k == 2) p.SetBusMute(bus, on);
    if (k == 3) p.SetBusSolo(bus, on);
  } else {
    switch (k) {
      case 0: p.SetATrackEnabled(row, on); break;
      case 1: p.SetATrackRecArm(row, on); break;
      case 2: p.SetATrackMute(row, on); break;
      case 3: p.SetATrackSolo(row, on); break;
      case 4: p.SetATrackMonitor(row, on); break;
      case 5: p.SetATrackLinked(row, on); break;
      case 6: p.SetATrackAutoRead(row, on); break;
      default: p.SetATrackAutoWrite(row, on); break;
    }
  }
  TAMixerStrip& s = S(row);
  // The shown switch is read back from the engine rather than taken from on, so it shows what the
  // engine accepted.
  s.Switch[static_cast<size_t>(k)] = ReadSwitch(row, k) ? 1 : 0;
  DrawButton(row, k, true);
  // The link state is also drawn in the number cell, so that cell is redrawn too.
  if (k == 5) DrawNumberCell(row, true);
}

// Rejects indexes outside 0..7, and bus or master switches other than on, mute and solo. The new
// state is the inverse of the engine's current state.
void TFo_AMixer::ToggleButton(int row, int k, bool group) {
  if (k < 0 || k > 7) return;
  if (row < 0 && k != 0 && k != 2 && k != 3) return;
  const bool on = !ReadSwitch(row, k);
  SetSwitch(row, k, on);
  const uint8_t g = GroupOf(row);
  // Only mute and solo spread to the group. Each existing member is set to the same state rather
  // than toggled, so a group with mixed mute states ends up uniform.
  if (group && row >= 0 && g > 0 && (k == 2 || k == 3)) {
    for (int t = 0; t < 256; ++t) {
      if (t != row && Groups().GetGroup(t) == g && Project().ATrackExists(t)) SetSwitch(t, k, on);
    }
  }
}

void TFo_AMixer::ToggleSelection(int row) {
  if (row < 0 || row > kAMixerLastRow) return;
  Groups().SetSelected(row, !Groups().IsSelected(row));
}

// ---- the mouse

void TFo_AMixer::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                               int Y) {
  // Moves keyboard focus to Sc_Dummy on every press in the client area.
  if (Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
  // Cleared on every press, so FormClick opens the slot menu only after a press that landed on a
  // slot.
  slotPending_ = false;
  pressX_ = X;
  pressY_ = Y;
  pressShift_ = Shift;
  if (Button == vcl::mbLeft) leftDown_ = true;
  const int by = Y - ToolBarHeight();
  if (by < 0) return;
  // The header test uses the row height (18), not kAMixerHeaderHeight (19).
  if (by < kAMixerRowHeight) {
    // The header: the selector at the left of a fader section folds it.
    for (int section = 0; section < kAMixerSections; ++section) {
      const size_t i = static_cast<size_t>(section);
      if (!shown_[i] || !AMFaderSection(section)) continue;
      if (X >= sectionX_[i] && X < sectionX_[i] + 19) {
        expanded_[i] = !expanded_[i];
        ForceRepaint();
        Repaint(true);
        return;
      }
    }
    return;
  }
  const int row = RowAt(Y);
  if (row < kAMixerFirstRow || row > kAMixerLastRow) return;
  // The second row of a bus or master pair carries only its meter and takes no presses.
  if (row < 0 && (row & 1) != 0) return;
  FocusRow(row);
  const bool exists = RowExists(row);
  // The number column: selection for grouping.
  if (row >= 0 && X <= kAMNumberColumn) {
    if (Button == vcl::mbRight) {
      // FocusRow has already made this row the focus strip, so a right click ungroups the group of
      // the pressed track.
      Bu_GroupOFFClick(nullptr);
    } else if (Button == vcl::mbLeft) {
      const bool shift = (Shift & vcl::ssShift) != 0;
      const bool ctrl = (Shift & vcl::ssCtrl) != 0;
      // A plain click clears the current selection first; Ctrl adds to it by toggling; Shift
      // selects a range from the anchor. Example: anchor 3, Shift-click on 7 selects tracks 3 to
      // 7, clamped so bus rows are never selected.
      if (!shift && !ctrl) Groups().Ungroup(kFaderSelected);
      if (!shift || anchorRow_ < 0) {
        ToggleSelection(row);
      } else {
        const int a = std::min(anchorRow_, row);
        const int b = std::max(anchorRow_, row);
        for (int t = std::max(a, 0); t <= b; ++t) Groups().SetSelected(t, true);
      }
      anchorRow_ = row;
    }
    return;
  }
  if (!exists) return;
  const int section = SectionAt(X);
  if (section >= kSectionFirstSlot && section < kSectionFirstSend) {
    slotPending_ = true;
    slotRow_ = row;
    slotIndex_ = section - kSectionFirstSlot;
    return;
  }
  // The eight 18-pixel strip buttons sit left of the pan section, so they are hit-tested only
  // while pan is shown. X - ButtonX() = 40 gives button 2 (mute).
  if (shown_[kSectionPan] && X >= ButtonX() && X < ButtonX() + 144) {
    if (Button == vcl::mbLeft) {
      ToggleButton(row, (X - ButtonX()) / 18, true);
      anchorRow_ = row;
    }
    return;
  }
  if (Button != vcl::mbLeft || section < 0 || !AMFaderSection(section)) return;
  // Set before CaptureGroupValues, which reads it to decide which members get start values.
  dragGroup_ = row >= 0 ? GroupOf(row) : 0;
  dragRow_ = row;
  pressRow_ = row;
  int position = 0;
  if (!CaptureGroupValues(row, section, position)) return;
  const int x = SectionX(section);
  if (SectionExpanded(section)) {
    // An expanded fader is grabbed only within 8 pixels of its handle. grabOffset_ keeps the
    // pointer's offset from the handle, so the value does not jump. Example: handle at 60 and
    // press at 65 gives offset 5, and the first move yields 65 - 5 = 60 again.
    const int c = std::clamp(X - x - 8, 0, 128);
    if (std::abs(position - c) > 8) return;
    grabOffset_ = c - position;
  } else {
    knobY_ = RowTop(row) + kAMKnobCentreY;
  }
  SetMouseCapture(true);
  dragSection_ = section;
  autoParam_ = TouchAutomation(row, section);
  dragging_ = true;
  // For an expanded fader the value is applied at once, which also shows the value box.
  if (SectionExpanded(section)) FormMouseMove(this, Shift, X, Y);
}

void TFo_AMixer::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (dragging_) {
    const int section = dragSection_;
    const int x = SectionX(section);
    int b;
    if (SectionExpanded(section)) {
      b = std::clamp(X - x - grabOffset_ - 8, 0, 128);
    } else {
      // A collapsed section is a knob. Its value comes from the pointer's offset from the knob
      // centre: 9 pixels into the section horizontally and knobY_ vertically.
      b = amixer::KnobValue(X - (x + 9), Y - knobY_);
    }
    // rowPaint_ is set by FormDblClick and cleared on mouse-up. While it is set, the target
    // follows the pointer across applicable existing rows, and the row left behind is redrawn to
    // remove its value box.
    if (rowPaint_) {
      int row = RowAt(Y);
      row = std::clamp(row, kAMixerFirstRow, kAMixerLastRow);
      if (row < 0) row = PairFirst(row);
      if (row != dragRow_ && Applicable(row, section) && RowExists(row)) {
        const int previous = dragRow_;
        dragRow_ = row;
        DrawRow(previous, true);
        FocusRow(row);
      }
    }
    const int n = ApplyControlValue(dragRow_, section, amixer::ValueOfPosition(section == kSectionPan, b));
    DrawValueBox(dragRow_, section, n);
    return;
  }
  // Without a drag, holding the left button and sweeping toggles selection or switches once per
  // row; anchorRow_ stops repeats on the same row.
  if (!leftDown_) return;
  // Sweeps over the rows with the button held.
  const int row = RowAt(Y);
  if (row < kAMixerFirstRow || row > kAMixerLastRow || row == anchorRow_) return;
  if (X <= kAMNumberColumn) {
    if (row >= 0) {
      ToggleSelection(row);
      anchorRow_ = row;
    }
    return;
  }
  if (!shown_[kSectionPan] || X < ButtonX() || X >= ButtonX() + 144) return;
  const int k = (X - ButtonX()) / 18;
  if (row < 0) {
    if ((row & 1) != 0) return;
    if (k == 0 || k == 2 || k == 3) ToggleButton(row, k, false);
    anchorRow_ = row;
    return;
  }
  if (!Project().ATrackExists(row)) return;
  // Of a linked track's switches, only the link switch (5) can be swept; the group is never
  // involved.
  if (!Project().IsATrackLinked(row) || k == 5) ToggleButton(row, k, false);
  anchorRow_ = row;
}

void TFo_AMixer::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                             int /*X*/, int /*Y*/) {
  if (Button == vcl::mbLeft) leftDown_ = false;
  if (dragging_) {
    ReleaseAutomation(dragRow_, dragSection_);
    // Painting across rows moved the target away from the row whose touch
    // the press began.
    if (pressRow_ != dragRow_) ReleaseAutomation(pressRow_, dragSection_);
    dragging_ = false;
    autoParam_ = -1;
    SetMouseCapture(false);
    // The full blit erases the value box drawn on the canvas during the drag.
    if (bitmap_) Blit(vcl::Rect(0, 0, bitmap_->Width(), bitmap_->Height()));
  }
  rowPaint_ = false;
}

void TFo_AMixer::FormDblClick(vcl::TObject* /*Sender*/) {
  // The double-click uses the position of the last press, not a position of its own.
  const int X = pressX_;
  const int Y = pressY_;
  const int row = RowAt(Y);
  if (row < 0 && (row & 1) != 0) return;
  if (row < kAMixerFirstRow || row > kAMixerLastRow || !RowExists(row)) return;
  if (shown_[kSectionPan] && X >= ButtonX() && X < ButtonX() + 144) return;
  const int section = SectionAt(X);
  const bool surround = Project().GetSurroundMode() != 0;
  if (section >= 0 && AMFaderSection(section)) {
    if (!Applicable(row, section)) return;
    const int x = SectionX(section);
    if (surround && row >= 0 && section == kSectionPan) {
      // A track's surround position is set in its own window.
      OpenSurroundPan(row, Engine());
      return;
    }
    if (SectionExpanded(section)) {
      AudioProject& p = Project();
      int w;
      if (section == kSectionPan) {
        // Maps the pointer straight to a value. Pan: 4 × offset − 288, so offset 72 gives 0. Other
        // sections: 2 × offset − 16, so offsets 8 and 136 give 0 and 256. This set bypasses the
        // group and automation.
        w = std::clamp(4 * (X - x) - 288, -256, 256);
      } else {
        w = std::clamp(2 * (X - x) - 16, 0, 256);
      }
      if (row < 0) {
        const int bus = BusOf(row);
        if (section == kSectionVolume) p.SetBusVolume(bus, w, 0);
        if (section == kSectionPan) p.SetBusPan(bus, w, 0);
        if (section >= kSectionFirstSend) p.SetBusSend(bus, section - kSectionFirstSend, w, 0);
      } else {
        if (section == kSectionVolume) p.SetATrackVolume(row, w, 0);
        if (section == kSectionPan) p.SetATrackPan(row, w, 0);
        if (section >= kSectionFirstSend) p.SetATrackSend(row, section - kSectionFirstSend, w, 0);
      }
      S(row).Value[static_cast<size_t>(section)] = w;
      DrawControlCell(row, section, true);
      // Lets the following drag paint this value across rows.
      rowPaint_ = true;
      return;
    }
  }
  // This check comes before the link toggle below. In surround mode with pan collapsed, a
  // double-click on a track's number cell opens the surround pan instead of toggling the link.
  if (row >= 0 && surround && !SectionExpanded(kSectionPan)) {
    // With the pan section collapsed the whole row opens the surround pan.
    OpenSurroundPan(row, Engine());
    return;
  }
  if (row >= 0 && X <= kAMNumberColumn) {
    Project().SetATrackLinked(row, !Project().IsATrackLinked(row));
    S(row).Switch[5] = Project().IsATrackLinked(row) ? 1 : 0;
    DrawNumberCell(row, true);
    DrawButton(row, 5, true);
  }
}

// ---- the insert-slot menu

void TFo_AMixer::FormClick(vcl::TObject* /*Sender*/) {
  if (!slotPending_) return;
  slotPending_ = false;
  // The menu opens at the slot cell's top-left corner in screen coordinates. Nothing happens if
  // the row has scrolled out of view.
  const int top = RowTop(slotRow_);
  if (top < 0) return;
  const vcl::TPoint at = ClientToScreen(vcl::Point(SectionX(kSectionFirstSlot + slotIndex_), top));
  Po_PlugIn->Popup(at.X, at.Y);
}

void TFo_AMixer::WriteSlot(int row, int slot, const TEffectSlot& s) {
  if (row >= 0) {
    Project().SetATrackEffect(row, slot, s);
  } else {
    // Bus and master rows go through their engine index, r / 2 + 8.
    Project().SetBusEffect(BusOf(row), slot, s);
  }
}

// Returns the row and slot stored at press time, rechecking that the row still exists and the slot
// is within 0..4.
bool TFo_AMixer::SlotOf(int& row, int& slot) const {
  row = slotRow_;
  slot = slotIndex_;
  return RowExists(row) && slot >= 0 && slot < 5;
}

void TFo_AMixer::Po_PlugInPopup(vcl::TObject* /*Sender*/) {
  int row = 0;
  int slot = 0;
  TEffectSlot s;
  const bool read = SlotOf(row, slot) && ReadSlotRecord(row, slot, s);
  // Library stays disabled unless the slot's record was read and it holds an enabled plugin whose
  // IsSSynth entry is present and positive.
  PP_Library->SetEnabled(read && s.On != 0 && s.EffectType == EFX_PLUGIN && s.Plug.GetIsSSynth != nullptr &&
                         s.Plug.IsSSynth > 0);
}

void TFo_AMixer::PP_EditClick(vcl::TObject* Sender) {
  int row = 0;
  int slot = 0;
  TEffectSlot s;
  if (SlotOf(row, slot) && ReadSlotRecord(row, slot, s) && s.EffectType == EFX_PLUGIN) {
    // A plugin opens its own window; any other slot content falls back to the built-in effect
    // editor.
    CallPlug(s.Plug.Show);
  } else {
    PP_TWXEffectClick(Sender);
  }
}

void TFo_AMixer::PP_LibraryClick(vcl::TObject* /*Sender*/) {
  int row = 0;
  int slot = 0;
  if (Main == nullptr || !SlotOf(row, slot)) return;
  WindowRequest request;
  request.owner = this;
  // Bus and master rows are passed as row / 2 here (row -16 gives -8), not as an engine index.
  request.track = row >= 0 ? row : row / 2;
  request.slot = slot;
  Main->Windows().ShowModal(WindowKind::OnlineLibrary, request);
}

void TFo_AMixer::PP_NoEffectClick(vcl::TObject* /*Sender*/) {
  int row = 0;
  int slot = 0;
  TEffectSlot s;
  if (!SlotOf(row, slot) || !ReadSlotRecord(row, slot, s)) return;
  // Only the type and on flag change; the rest of the record read from the slot is written back as
  // it was.
  s.EffectType = EFX_NONE;
  s.On = 0;
  WriteSlot(row, slot, s);
}

void TFo_AMixer::PP_TWXEffectClick(vcl::TObject* /*Sender*/) {
  int row = 0;
  int slot = 0;
  if (Main == nullptr || !SlotOf(row, slot)) return;
  WindowRequest request;
  request.owner = Main;
  request.slot = slot;
  if (row >= 0) {
    request.track = row;
    Main->Windows().Open(WindowKind::InsertEffectEditor, request);
  } else {
    // The system editor takes the engine index: bus 1 (row -16) gives 0.
    request.track = BusOf(row);
    Main->Windows().Open(WindowKind::SystemEffectEditor, request);
  }
}

void TFo_AMixer::PP_PlugInClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  int row = 0;
  int slot = 0;
  TEffectSlot s;
  if (item == nullptr || !SlotOf(row, slot) || !ReadSlotRecord(row, slot, s)) return;
  s.EffectType = EFX_PLUGIN;
  s.On = 1;
  // The menu item's caption becomes the plugin name, converted to CP932 with a limit of 255.
  s.Plug.Name = Utf8ToCp932Field(item->Caption(), 255);
  WriteSlot(row, slot, s);
  // The record is read back after writing, and the plugin window opens only if the slot still
  // holds a plugin.
  if (ReadSlotRecord(row, slot, s) && s.EffectType == EFX_PLUGIN) CallPlug(s.Plug.Show);
}

// ---- fader groups

void TFo_AMixer::Bu_GroupONClick(vcl::TObject* /*Sender*/) { Groups().GroupSelected(); }

void TFo_AMixer::Bu_GroupOFFClick(vcl::TObject* /*Sender*/) {
  if (AppStatus == nullptr) return;
  const int strip = AppStatus->GetFocusStrip();
  // Bus and master focus strips are negative, so only a focused track's group can be dissolved
  // here.
  if (strip < 0) return;
  const uint8_t g = Groups().GetGroup(strip);
  if (g > 0) Groups().Ungroup(g);
}

// The preset name comes from the group combo box.
void TFo_AMixer::Bu_StoreClick(vcl::TObject* /*Sender*/) { StoreGroupPreset(project_.audioFaders, *Co_Group); }

void TFo_AMixer::Bu_DeleteClick(vcl::TObject* /*Sender*/) {
  project_.audioFaders.DeleteGroup(PresetName(*Co_Group));
}

void TFo_AMixer::Co_GroupClick(vcl::TObject* /*Sender*/) {
  project_.audioFaders.RecallGroup(PresetName(*Co_Group));
}

}  // namespace tw
