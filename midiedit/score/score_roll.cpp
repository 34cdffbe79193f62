/*
 * Sets up the score window on top of the piano roll and keeps the lists its paint relies on. The
 * constructor hides the stripe button, puts two drag tools in its place and draws the glyph sheet.
 * FormCreate sets the score's defaults and only then sets ready_, which painting and row scrolling
 * wait for. RefreshEvent rebuilds the shown-track list and the bar-start key changes and resets
 * the scan state. RefreshViewEvent then uses that scan state to choose the events the paint lays
 * out, resuming from the last scan unless the view has moved left.
 */
#include "midiedit/score/score_roll.h"

#include <algorithm>

#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "midiedit/piano_roll/piano_roll_parts.h"
#include "midiedit/score/score_notation.h"
#include "shell/common/interface_helpers.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

TFo_SRoll::TFo_SRoll(vcl::TComponent* owner, Sequencer* seq) : TFo_PRoll(owner, seq) {
  SetName("Fo_SRoll");
  SetCaption("Score Roll");
  // Pa_SRoll is the piano roll's own toolbar panel under a second name, not a new panel.
  Pa_SRoll = Pa_PRoll;
  Pa_SRoll->SetName("Pa_SRoll");
  // No stripes in the score: its place holds the two drag tools.
  Bu_Stripe->SetDown(false);
  Bu_Stripe->SetVisible(false);
  const int left = Bu_Stripe->Left();
  Bu_Free->SetBounds(left, Bu_Stripe->Top(), 24, 22);
  Bu_Free->SetCaption("M");
  Bu_Free->SetHint(HintOfId(0x4022080D));
  Bu_Free->SetShowHint(true);
  // Group 2 with AllowAllUp false keeps exactly one of M and D down; M starts down.
  Bu_Free->SetGroupIndex(2);
  Bu_Free->SetAllowAllUp(false);
  Bu_Free->SetVisible(true);
  Bu_Free->SetDown(true);
  Bu_Dul = NewControl<vcl::TSpeedButton>(this, Pa_SRoll, left + 24, Bu_Stripe->Top(), 24, 22, "D");
  Bu_Dul->SetName("Bu_Dul");
  Bu_Dul->SetHint(HintOfId(0x4022080E));
  Bu_Dul->SetShowHint(true);
  Bu_Dul->SetGroupIndex(2);
  Bu_Dul->SetAllowAllUp(false);
  // Everything right of the tools moves over by one button.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Bu_Insert, La_SelL, La_SelR, Bu_SetInsL, La_Vel, Ed_Vel,
                                                                Sc_Vel, La_Dul, Pa_Onpu, SC_Onpu, Ed_STick, Sc_STick,
                                                                Ed_Duration, Sc_Duration, La_Duration}) {
    // 24 pixels is the width of Bu_Dul.
    c->SetLeft(c->Left() + 24);
  }
  // The window sets Tag 1 around scroll-bar changes it makes itself and restores the old tag
  // afterwards; the tag starts at 0.
  Sc_Key->SetTag(0);
  Ed_Track->SetText("0");
  Im_SRoll = std::make_unique<vcl::TBitmap>(256, 256);
  // The sheet is drawn once; every paint copies glyphs from it.
  DrawScoreGlyphs(*Im_SRoll);
}

TFo_SRoll* TFo_SRoll::NewScoreRoll(vcl::TComponent* owner, Sequencer* seq) {
  // A null owner falls back to the application.
  return vcl::CreateForm<TFo_SRoll>(owner != nullptr ? owner : vcl::Application, seq);
}

void TFo_SRoll::GetOP(int Note, int Key, int& Accidental, int& Step) { tw::GetOP(Note, Key, Accidental, Step); }

void TFo_SRoll::GetOP3(int Letter, int Key, int& Accidental) { tw::GetOP3(Letter, Key, Accidental); }

void TFo_SRoll::GetOP2(int& Length, int& ValueClass, int& Kind) const {
  // Classification follows the window's current grid and grid-picker cell.
  tw::GetOP2(Length, ValueClass, Kind, GridTicks, GridColumn, GridRow);
}

void TFo_SRoll::FormCreate(vcl::TObject* Sender) {
  // Sized to the fixed maximum, so RefreshEvent writes by index without growing the vectors.
  KeyChangeBars.assign(kScoreMaxKeyChanges, 0);
  KeyChangeKeys.assign(kScoreMaxKeyChanges, 0);
  KeyChangeCount = 0;
  ShownTrackList.clear();
  TFo_PRoll::FormCreate(Sender);
  // The score's own defaults: an eighth to insert, a sixteenth grid, 10
  // ticks a pixel, 240-pixel staff rows.
  Closing = true;
  NoteColumn = 3;
  NoteRow = 1;
  GridColumn = 2;
  GridRow = 1;
  CheckSTick();
  CheckSTickT();
  Closing = false;
  ZoomIndex = 4;
  StaffIndex = 1;
  ready_ = true;
  FormResize(this);
}

// ---------------------------------------------------------------- event lists

void TFo_SRoll::RebuildShownTrackList() {
  ShownTrackList.clear();
  for (int t = 0; t < kTrackSlots; ++t) {
    // Row r of the score shows slot ShownTrackList[r].
    if (ShownTracks[static_cast<size_t>(t)]) ShownTrackList.push_back(t);
  }
}

void TFo_SRoll::RefreshEvent() {
  const std::vector<int32_t> before = ShownTrackList;
  RebuildShownTrackList();
  TFo_PRoll::RefreshEvent();
  if (ShownEventCount == 0) ShownEvents.Clear();
  // Key changes on bar starts, from the key track whether it is shown or not;
  // a key event inside a bar is no key change for the score.
  Song& s = song();
  KeyChangeCount = 0;
  const int n = s.GetEventCount();
  // Key changes past kScoreMaxKeyChanges are dropped. A key event at bar 5, beat 1, tick 0 records
  // bar 5 with its Gate as the key value.
  for (int i = 0; i < n && KeyChangeCount < kScoreMaxKeyChanges; ++i) {
    const EventPack* e = s.GetEvent(i);
    if (e->Track != kKeyTrack) continue;
    int m = 0, beat = 0, tick = 0;
    s.TickToMBT(e->Tick, m, beat, tick);
    if (beat != 1 || tick != 0) continue;
    KeyChangeBars[static_cast<size_t>(KeyChangeCount)] = m;
    KeyChangeKeys[static_cast<size_t>(KeyChangeCount)] = e->Gate;
    ++KeyChangeCount;
  }
  // -1 makes the next RefreshViewEvent scan from the first shown event.
  ScanStart = -1;
  ScanIndex = -1;
  if (before != ShownTrackList && ready_) {
    // A row shown or hidden: the rows scroll to the edit track's row.
    const int oldTag = Sc_Key->Tag();
    Sc_Key->SetTag(1);
    // With no shown tracks the maximum stays at 0.
    Sc_Key->SetMax(std::max(0, static_cast<int>(ShownTrackList.size()) - 1));
    const auto at = std::find(ShownTrackList.begin(), ShownTrackList.end(), EditTrack);
    if (at != ShownTrackList.end()) Sc_Key->SetPosition(static_cast<int>(at - ShownTrackList.begin()));
    Sc_Key->SetTag(oldTag);
  }
}

void TFo_SRoll::RefreshViewEvent() {
  Song& s = song();
  int from = ScanIndex;
  // ScanIndex below 1 means no earlier scan is worth resuming.
  if (ViewStart < ScanStart || ScanIndex < 1) from = 0;
  ScanIndex = -1;
  VisibleEvents.Clear();
  std::vector<int> visible;
  const int count = std::min(ShownEventCount, ShownEvents.Count());
  const int events = s.GetEventCount();
  // Adding half a grid before GetProcessPos groups ticks by their nearest grid position.
  auto rounded = [this](int tick) { return GetProcessPos(tick + GridTicks / 2); };
  for (int p = from; p < count; ++p) {
    const int index = ShownEvents.Get(p);
    if (index >= events) break;
    const EventPack* e = s.GetEvent(index);
    if (e->Tick > DrawEnd) break;
    const bool note = IsNoteOn(e->Message);
    // Only notes that end at or before ViewStart are skipped; other events stay.
    if (note && e->Tick + e->Gate <= ViewStart) continue;
    // The first kept position is where the next scan resumes.
    if (ScanIndex < 0) ScanIndex = p;
    // Within one grid position, shorter notes first and, among equal
    // lengths, higher notes first: chords reach the drawing in that order.
    visible.push_back(index);
    // An insertion step: the new index moves left past neighbours at the same grid position while
    // it is shorter or higher. 0xFF00 masks the note-number byte of the message.
    for (size_t j = visible.size() - 1; j > 0; --j) {
      const EventPack* a = s.GetEvent(visible[j]);
      const EventPack* b = s.GetEvent(visible[j - 1]);
      if (rounded(a->Tick) != rounded(b->Tick)) break;
      const bool shorter = rounded(a->Gate) < rounded(b->Gate);
      const bool higher = (a->Message & 0xFF00u) > (b->Message & 0xFF00u);
      if (!shorter && !higher) break;
      std::swap(visible[j], visible[j - 1]);
    }
  }
  for (int index : visible) VisibleEvents.Add(index);
  VisibleEventCount = VisibleEvents.Count();
  ScanStart = ViewStart;
}

// ---------------------------------------------------------------- layout

void TFo_SRoll::LayoutScrollBars() {
  TFo_PRoll::LayoutScrollBars();
  const int oldTag = Sc_Key->Tag();
  Sc_Key->SetTag(1);
  // At least one row, even when GridBottom is smaller than a staff.
  const int rows = std::max(1, GridBottom / StaffHeight());
  Sc_Key->SetPageSize(0);
  Sc_Key->SetMax(std::max(0, static_cast<int>(ShownTrackList.size()) - 1));
  Sc_Key->SetPageSize(rows);
  Sc_Key->SetLargeChange(rows);
  const int oldTimeTag = Sc_Time->Tag();
  Sc_Time->SetTag(1);
  // Paging steps one bar fewer than are drawn, clamped to 1..8. With DrawEndMeasure 10 and
  // position 3, the step is 6.
  Sc_Time->SetLargeChange(std::clamp(DrawEndMeasure - Sc_Time->Position() - 1, 1, 8));
  Sc_Time->SetTag(oldTimeTag);
  Sc_Key->SetTag(oldTag);
}

void TFo_SRoll::CheckSTickT() {
  TFo_PRoll::CheckSTickT();
  // The notation depends on the grid.
  if (!Closing && ready_) FormPaint(this, 0);
}

void TFo_SRoll::Bu_DetailClick(vcl::TObject* /*Sender*/) {
  // Together with Bu_RoughClick, this keeps ZoomIndex within 2..5.
  if (ZoomIndex <= 2) return;
  --ZoomIndex;
  FormPaint(this, 0);
}

void TFo_SRoll::Bu_RoughClick(vcl::TObject* /*Sender*/) {
  if (ZoomIndex > 4) return;
  ++ZoomIndex;
  FormPaint(this, 0);
}

void TFo_SRoll::Bu_TDetailClick(vcl::TObject* /*Sender*/) {
  // StaffIndex stays within 1..4, so the 160-pixel height is never reached this way. Mode 4
  // repaints without rebuilding the visible events.
  if (StaffIndex <= 1) return;
  --StaffIndex;
  RowIndex = StaffIndex;
  FormPaint(this, 4);
}

void TFo_SRoll::Bu_TRoughClick(vcl::TObject* /*Sender*/) {
  if (StaffIndex > 3) return;
  ++StaffIndex;
  RowIndex = StaffIndex;
  FormPaint(this, 4);
}

void TFo_SRoll::Bu_VelClick(vcl::TObject* Sender) {
  // The piano roll moves its tools right of the lane's controls; the
  // duration tool goes along.
  const int before = Bu_Free->Left();
  TFo_PRoll::Bu_VelClick(Sender);
  // Bu_Dul moves by the same offset the base class gave Bu_Free.
  if (Bu_Dul != nullptr) Bu_Dul->SetLeft(Bu_Dul->Left() + Bu_Free->Left() - before);
}

}  // namespace tw
