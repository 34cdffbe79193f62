/*
 * A dialog that writes a run of control events into the song while it is open, as a trial edit.
 * Build makes every field in code, and FormShow fills them from Track, StartTick, EndTick and
 * KindPreset and applies the default ramp at once. After that, each field change goes through
 * EditChange to Apply, which starts a trial and writes either a ramp (Normal page) or a wave (LFO
 * page). OK applies only if nothing is applied yet and then closes. Cancel takes the trial back.
 */
#include "midiedit/dialogs/create_control_dialog.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/edit/common_helpers.h"
#include "core/edit/edit_operations.h"
#include "core/texts/ui_text.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Side of the wave preview in pixels. PaintWave draws 64 columns of heights 0..63 at y = 64 -
// height, so 65 pixels hold column x + 1 and row 64.
constexpr int kWaveBox = 65;

}  // namespace

// Build makes every control here, before OnShow is hooked, so FormShow always finds the fields it
// fills.
TFo_CreateC::TFo_CreateC(vcl::TComponent* owner, Sequencer& seq)
    : vcl::TForm(owner), Trial(this, seq, this, vcl::Rect(8, 300, 88, 325)), Notes(this), seq_(seq) {
  SetUpEditDialogFrame(*this, "Create Control", 420, 334);
  Build();
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

// Measure 1..9999, beat 1..99, tick 0..3839. Each change re-applies the trial through EditChange.
std::array<ValueField, 3> TFo_CreateC::AddPosition(int top) {
  std::array<ValueField, 3> f;
  f[0] = AddValueField(this, this, 72, top, 44, 1, 9999, 1);
  f[1] = AddValueField(this, this, 136, top, 28, 1, 99, 1);
  f[2] = AddValueField(this, this, 184, top, 40, 0, 3839, 0);
  for (const ValueField& v : f) v.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
  return f;
}

// Controls go either on the form or on one of the two tab sheets. Apply tells the mode by which
// sheet is active, not by the tags 0 and 1.
void TFo_CreateC::Build() {
  AddFieldLabel(this, this, 8, 8, 0x400F0002, "Start:");
  StartMBT = AddPosition(8);
  AddFieldLabel(this, this, 8, 34, 0x400F0004, "End:");
  EndMBT = AddPosition(34);

  AddFieldLabel(this, this, 260, 8, 0x7F000002, "Track:");
  Ed_Track = NewControl<vcl::TEdit>(this, this, 330, 8, 48, 21);
  Sc_Track = NewControl<vcl::TUpDown>(this, this, 378, 8, 16, 21);
  Ed_Track->OnChange = [this](vcl::TObject*) { Ed_TrackChange(); };
  // The field holds a track designator, not a number, so the up-down arrows step it through
  // StepTrackText.
  Sc_Track->OnClick = [this](vcl::TObject*, vcl::TUDBtnType b) { Ed_Track->SetText(StepTrackText(Ed_Track->Text(), b)); };
  AddFieldLabel(this, this, 260, 34, 0x7F000003, "Channel:");
  Ch = AddValueField(this, this, 330, 34, 48, 1, 16, 1);
  Ch.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };

  AddFieldLabel(this, this, 8, 62, 0x400F0003, "Event:");
  Co_Event = NewControl<vcl::TComboBox>(this, this, 72, 62, 200, 21);
  Co_Event->SetStyle(vcl::csDropDownList);
  Co_Event->SetDropDownCount(24);
  Co_Event->OnClick = [this](vcl::TObject*) { Co_EventClick(); };
  Co_Event->OnChange = [this](vcl::TObject*) { EditChange(); };
  AddFieldLabel(this, this, 280, 62, 0x400F0001, "Note:");
  Ed_PATTNoteNO = NewControl<vcl::TEdit>(this, this, 330, 62, 48, 21);
  Sc_PATTNoteNO = NewControl<vcl::TUpDown>(this, this, 378, 62, 16, 21);
  Notes.Add(Ed_PATTNoteNO, Sc_PATTNoteNO, [this] { EditChange(); });

  PC_CControl = NewControl<vcl::TPageControl>(this, this, 8, 92, 404, 200);
  TS_Normal = new vcl::TTabSheet(this);
  TS_Normal->SetPageControl(PC_CControl);
  TS_Normal->SetCaption("Normal");
  TS_Normal->SetTag(0);
  TS_LFO = new vcl::TTabSheet(this);
  TS_LFO->SetPageControl(PC_CControl);
  TS_LFO->SetCaption("LFO");
  TS_LFO->SetTag(1);
  PC_CControl->OnChange = [this](vcl::TObject*) { EditChange(); };

  // Normal: a ramp.
  AddFieldLabel(this, TS_Normal, 8, 12, 0x7F000005, "Value:");
  ValueL = AddValueField(this, TS_Normal, 80, 12, 56, -8192, 8191, 0);
  AddFieldLabel(this, TS_Normal, 160, 12, 0x400F000C, "→");
  ValueR = AddValueField(this, TS_Normal, 184, 12, 56, -8192, 8191, 127);
  AddFieldLabel(this, TS_Normal, 8, 42, 0x7F000004, "Type:");
  Co_Type = NewControl<vcl::TComboBox>(this, TS_Normal, 80, 42, 120, 21);
  Co_Type->SetStyle(vcl::csDropDownList);
  AddFieldLabel(this, TS_Normal, 8, 72, 0x400F000B, "Interval:");
  NPitch = AddValueField(this, TS_Normal, 80, 72, 56, 0, 9999, 120);
  for (const ValueField* f : {&ValueL, &ValueR, &NPitch}) f->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
  Co_Type->OnChange = [this](vcl::TObject*) { EditChange(); };

  // LFO: a wave.
  AddFieldLabel(this, TS_LFO, 8, 8, 0x400F0006, "Wave:");
  Co_Wave = NewControl<vcl::TComboBox>(this, TS_LFO, 80, 8, 80, 21);
  Co_Wave->SetStyle(vcl::csDropDownList);
  // One row per LFO field: label text id, fallback caption, range and start value. Rows are 26
  // pixels apart from top 34, so Period, the fourth row, sits at 34 + 3 * 26 = 112.
  struct Row {
    ValueField* field;
    int32_t id;
    const char* own;
    int min, max, position;
  } rows[] = {{&Wave, 0x400F0007, "Phase:", 0, 360, 0},          {&Center, 0x400F0008, "Center:", -8192, 8191, 64},
              {&Width, 0x400F0009, "Amplitude:", 0, 16384, 128},     {&Cycle, 0x400F000A, "Period:", 1, 32767, 3840},
              {&Pitch, 0x400F000B, "Interval:", 1, 9999, 120}};
  int top = 34;
  for (const Row& r : rows) {
    AddFieldLabel(this, TS_LFO, 8, top, r.id, r.own);
    *r.field = AddValueField(this, TS_LFO, 80, top, 56, r.min, r.max, r.position);
    r.field->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    top += 26;
  }
  // Phase steps by 10 degrees. Changes to the phase and to the wave repaint the preview as well as
  // re-applying.
  Wave.Sc->SetIncrement(10);
  Wave.Ed->OnChange = [this](vcl::TObject*) {
    EditChange();
    PaintWave();
  };
  Co_Wave->OnChange = [this](vcl::TObject*) {
    EditChange();
    PaintWave();
  };
  Pa_Wave = NewControl<vcl::TPaintBox>(this, TS_LFO, 200, 8, kWaveBox, kWaveBox);
  Pa_Wave->OnPaint = [this](vcl::TObject*) { PaintWave(); };

  const OkCancel buttons = AddOkCancel(this, 412, 300);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_Cancel->SetCancel(false);  // Escape closes through the form and keeps the result
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
}

// All fields are set before Trial.Loading is cleared, and the first Apply is called directly.
void TFo_CreateC::FormShow(vcl::TObject* /*Sender*/) {
  CaptionsFromTags(*this);
  CaptionFromText(*this, 0x400F0000);
  CaptionFromText(*TS_Normal, 0x400F0005);
  CaptionFromText(*Trial.Bu_Preview, 0x40180003);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  Co_Type->Items()->Clear();
  Co_Type->Items()->Add(UITextOr(0x400F000D, "Line"));
  Co_Type->Items()->Add(UITextOr(0x400F000E, "Curve1"));
  Co_Type->Items()->Add(UITextOr(0x400F000F, "Curve2"));
  Co_Wave->Items()->Clear();
  for (const char* wave : {"SIN", "TRI", "SAW1", "SAW2", "SQR", "RND"}) Co_Wave->Items()->Add(wave);

  // Only a music track shows a channel, read from the song, with a negative channel shown as 0.
  Track = std::clamp(Track, 0, kTrackSlots - 1);
  const Song& song = seq_.song;
  Channel = Track >= kFirstMusicTrack ? std::max(song.GetTrackChannel(Track), 0) : 0;
  // shownTrack_ lets Ed_TrackChange tell whether the event list must change kind.
  shownTrack_ = Track;
  Ed_Track->SetText(FormatTrackDesignator(Track));
  RemakeCombo();
  int measure = 1, beat = 1, tick = 0;
  // Negative ticks are taken as 0 before they become measure, beat and tick.
  song.TickToMBT(std::max(StartTick, 0), measure, beat, tick);
  StartMBT[0].Set(measure);
  StartMBT[1].Set(beat);
  StartMBT[2].Set(tick);
  song.TickToMBT(std::max(EndTick, 0), measure, beat, tick);
  EndMBT[0].Set(measure);
  EndMBT[1].Set(beat);
  EndMBT[2].Set(tick);
  ValueL.Set(0);
  ValueR.Set(127);
  NPitch.Set(120);
  Co_Type->SetItemIndex(0);
  Notes.Set(0, 60);
  Co_Wave->SetItemIndex(0);
  Wave.Set(0);
  Center.Set(64);
  Width.Set(128);
  Cycle.Set(3840);
  Pitch.Set(120);
  PC_CControl->SetActivePage(TS_Normal);
  Apply();  // the default ramp at once; Cancel returns to the song before it
  Trial.Loading = false;
}

// Unreadable text falls back to kFirstMusicTrack. Any result is held to 0..kTrackSlots - 1.
int TFo_CreateC::TrackOfField() const {
  return std::clamp(TrackSlotOfText(Ed_Track->Text(), kFirstMusicTrack), 0, kTrackSlots - 1);
}

void TFo_CreateC::Ed_TrackChange() {
  const int track = TrackOfField();
  // The list is remade only when the new or the previous track is not a music track. Between two
  // music tracks the list and its chosen item stay as they are.
  if (track < kFirstMusicTrack || shownTrack_ < kFirstMusicTrack) {
    Track = track;
    RemakeCombo();
  }
  shownTrack_ = track;
  EditChange();
}

// A music track gets 131 entries: 128 controllers, then poly after touch, after touch and pitch
// bend. Any other track gets one entry. KindPreset is chosen if it fits the list, else item 0. The
// note field stays disabled until Co_EventClick enables it.
void TFo_CreateC::RemakeCombo() {
  const int track = TrackOfField();
  Co_Event->Items()->Clear();
  if (track < kFirstMusicTrack) {
    Ch.Ed->SetText("--");
    Ch.Ed->SetEnabled(false);
    Ch.Sc->SetEnabled(false);
    Co_Event->Items()->Add(track == kTempoTrack ? UITextOr(0x7F000018, "Tempo")
                                                : UITextOr(0x400F0F00, "Can't create control in this tr"));
  } else {
    for (int n = 0; n < 128; ++n) Co_Event->Items()->Add(ControllerName(n));
    Co_Event->Items()->Add(UITextOr(0x7F000011, "Poly after touch"));
    Co_Event->Items()->Add(UITextOr(0x7F000014, "After touch"));
    Co_Event->Items()->Add(UITextOr(0x7F000015, "Pitch bend"));
    Ch.Ed->SetEnabled(true);
    Ch.Sc->SetEnabled(true);
    Ch.Set(Channel + 1);
    Ch.Ed->SetText(std::to_string(Channel + 1));
  }
  Co_Event->SetItemIndex(KindPreset >= 0 && KindPreset < Co_Event->Items()->Count() ? KindPreset : 0);
  Ed_PATTNoteNO->SetEnabled(false);
  Sc_PATTNoteNO->SetEnabled(false);
}

void TFo_CreateC::Co_EventClick() {
  // The note field is used only for poly after touch on a music track.
  const bool poly = TrackOfField() >= kFirstMusicTrack && Co_Event->ItemIndex() == kKindKeyPressure;
  Ed_PATTNoteNO->SetEnabled(poly);
  Sc_PATTNoteNO->SetEnabled(poly);
}

void TFo_CreateC::EditChange() {
  if (!Trial.Loading) Apply();
}

void TFo_CreateC::Apply() {
  Trial.StartTrial();
  const int track = TrackOfField();
  // Meter and key tracks get no events.
  if (track == kMeterTrack || track == kKeyTrack) return;
  // The field shows 1..16 and the song uses 0..15. Unreadable text counts as channel 1.
  const int channel = std::clamp(NumberHeldOr(Ch.Ed->Text(), 1), 1, 16) - 1;
  // On the tempo track the kind is always tempo, whatever the list shows.
  const int kind = track == kTempoTrack ? kKindTempo : std::max(Co_Event->ItemIndex(), 0);
  Song& song = seq_.song;
  const int start = song.MBTToTick(StartMBT[0].Value(), StartMBT[1].Value(), StartMBT[2].Value());
  const int end = song.MBTToTick(EndMBT[0].Value(), EndMBT[1].Value(), EndMBT[2].Value());
  const int note = Notes.Note(0);
  if (PC_CControl->ActivePage() == TS_LFO) {
    CreateControlLfo(song, kind, track, channel, start, end, std::max(Co_Wave->ItemIndex(), 0), Wave.Value(),
                     Center.Value(), Width.Value(), Cycle.Value(), note, NumberHeldOr(Pitch.Ed->Text(), 120), Scope);
    Trial.EndTrial();
    return;
  }
  // Kinds up to channel pressure are held to 0..127. Pitch bend is held to -8192..8191 and shifted
  // up, so -8192 gives 0 and 0 gives 8192. Any other kind is held to 5..500.
  auto keep = [kind](int v) {
    if (kind <= kKindChannelPressure) return std::clamp(v, 0, 127);
    if (kind == kKindPitchBend) return std::clamp(v, -8192, 8191) + 8192;
    return std::clamp(v, 5, 500);
  };
  const int from = keep(ValueL.Value());
  const int to = keep(ValueR.Value());
  // The comparison is made after clamping, so on a controller 200 and 300 both become 127 and
  // nothing is created.
  if (from == to) return;  // nothing to create
  CreateControlCurve(song, kind, track, channel, start, end, from, to, note, Scope, std::max(Co_Type->ItemIndex(), 0),
                     NumberHeldOr(NPitch.Ed->Text(), 120));
  Trial.EndTrial();
}

// Draws one cycle of the chosen wave in 64 columns.
void TFo_CreateC::PaintWave() {
  vcl::TCanvas& c = *Pa_Wave->Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(0, 0, kWaveBox, kWaveBox));
  c.Pen()->SetColor(vcl::clBlack);
  const int wave = std::max(Co_Wave->ItemIndex(), 0);
  const int phase = Wave.Value();
  std::uniform_int_distribution<int> any(0, 63);
  for (int x = 0; x < 64; ++x) {
    // The phase in degrees moves the start column by phase * 64 / 360, so 90 degrees starts at
    // column 16. The double modulo keeps b in 0..63 for any phase.
    const int b = ((x + phase * 64 / 360) % 64 + 64) % 64;
    int height = 0;
    switch (wave) {
      // 32 * sin + 32 spans 0..64. The clamp below takes the peak of 64 down to 63.
      case 0: height = static_cast<int>(std::nearbyint(32 * std::sin(2 * std::numbers::pi * b / 64))) + 32; break;
      case 1: {
        const int d = (b + 16) % 64;
        // A triangle wave. b = 0 gives d = 16 and height 32. b = 40 gives d = 56 and 96 - 80 = 16.
        // b = 48 gives d = 0 and height 0.
        height = d >= 32 ? 96 - 2 * b : 2 * d;
        break;
      }
      // SAW1 rises from 32 and wraps to 0 at b = 32. SAW2 falls from 32 and wraps to 63 at b = 33.
      case 2: height = (b + 32) % 64; break;
      case 3: height = (96 - b) % 64; break;
      case 4: height = b < 32 ? 63 : 0; break;
      // RND draws a new value for each column on every repaint, so the random preview changes
      // whenever the box repaints.
      default: height = any(random_); break;
    }
    height = std::clamp(height, 0, 63);
    // The y axis is flipped so that height 63 lands on row 1, near the top.
    c.MoveTo(x, 64 - height);
    c.LineTo(x + 1, 64 - height);
  }
}

void TFo_CreateC::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // OK applies only when no trial has been applied yet, so an already applied edit is kept and not
  // written twice.
  if (!Trial.Applied) Apply();
  SetModalResult(vcl::mrOk);
}

// Cancel only takes the trial back and sets no modal result here.
void TFo_CreateC::Bu_CancelClick(vcl::TObject* /*Sender*/) { Trial.TakeBack(); }

}  // namespace tw
