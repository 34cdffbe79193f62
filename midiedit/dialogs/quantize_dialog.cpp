/*
 * Builds and runs the quantize dialog. The constructor lays out four tab pages, and every edit,
 * click or up-down on them passes through EditChange into DoQuantize. DoQuantize applies the
 * active page's settings to the song between Trial.StartTrial and EndTrial, so the result can be
 * previewed and taken back. FormShow fills the controls for the current Scope and makes one trial
 * run; OK makes the final run unless the trial already stands, and Cancel takes it back. The
 * Normal and groove pages keep derived numbers in control tags (note-value ticks, beat ticks, bar
 * count, step count): CheckSTick, CheckSTickG and CheckGQ refresh them, and DoQuantize and
 * PaintGroove read them. Presets are read and written as text through the settings file, and
 * recalling one sets Trial.Loading so the many field updates don't each rerun the trial.
 */
#include "midiedit/dialogs/quantize_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/edit/recorder.h"
#include "core/settings/settings_file.h"
#include "core/texts/ui_text.h"
#include "platform/os/ini_file.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/pickers/note_value_palette.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Page numbers, stored as each tab sheet's tag in Build and read back by ActivePage; DoQuantize
// and the presets switch on them.
constexpr int kPageNormal = 0;
constexpr int kPageGroove = 1;
constexpr int kPageNote = 2;
constexpr int kPageChord = 3;
// Beat lengths by the denominator items "1" .. "32".
constexpr int kBeatTicks[6] = {3840, 1920, 960, 480, 240, 120};
// Size of the groove picture in pixels; with kTicksPerPixel at 15, a 240-tick step is 16 pixels
// wide.
constexpr int kGrooveWidth = 322;
constexpr int kGrooveHeight = 105;
constexpr int kTicksPerPixel = 15;
constexpr vcl::TColor kBeatLine = 0xFF8080;
constexpr vcl::TColor kBarLine = 0x4040FF;
// Colours of the Pos, Vel and Dul curves, indexed by CurveIndex.
constexpr vcl::TColor kCurveColor[3] = {0x0000C0, 0x00A000, vcl::clBlue};

}  // namespace

// Trial is given the form, the sequencer and its preview button's bounds; glyphs_ is sized to the
// whole note palette sheet so DrawNotePicture can copy any cell from it.
TFo_Quantize::TFo_Quantize(vcl::TComponent* owner, Sequencer& seq, TIniFileB* ini)
    : vcl::TForm(owner),
      Trial(this, seq, this, vcl::Rect(400, 6, 473, 28)),
      Notes(this),
      seq_(seq),
      ini_(ini),
      glyphs_(std::make_unique<vcl::TBitmap>(kNotePaletteWidth, kNotePaletteHeight)) {
  SetUpEditDialogFrame(*this, "Quantize", 481, 282);
  // Every groove curve starts flat at 100 before any paint; FormShow sets them again at each
  // showing.
  GrooveCurves.fill(100);
  // The note pictures on the button face, cut from one sheet.
  {
    vcl::TBitmap sheet;
    DrawNoteValueGlyphs(sheet);
    vcl::TCanvas& c = *glyphs_->Canvas();
    // The button-face fill goes first, so the copied cells have the same background that
    // DrawNotePicture clears the boxes to.
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(0, 0, kNotePaletteWidth, kNotePaletteHeight));
    c.Draw(0, 0, &sheet);
  }
  Build();
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  // Releasing the mouse anywhere on the form ends a groove drag; the groove box's own mouse-up
  // also reruns the trial.
  OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { GrooveMouseDown = 0; };
}

TFo_Quantize::~TFo_Quantize() = default;

void TFo_Quantize::Build() {
  La_Recall = AddFieldLabel(this, this, 8, 6, 0x40230000, "Recall:");
  Co_Preset = NewControl<vcl::TComboBox>(this, this, 60, 6, 220, 21);
  Co_Preset->SetDropDownCount(24);
  // Selecting an item recalls that preset at once; an index of -1 (no item) does nothing.
  Co_Preset->OnSelect = [this](vcl::TObject*) {
    if (Co_Preset->ItemIndex() >= 0) RecallPreset(Co_Preset->Items()->Get(Co_Preset->ItemIndex()));
  };
  Bu_Store = NewControl<vcl::TSpeedButton>(this, this, 284, 6, 44, 22, "Store");
  Bu_Delete = NewControl<vcl::TSpeedButton>(this, this, 330, 6, 44, 22, "Delete");
  Bu_Store->OnClick = [this](vcl::TObject*) { StorePreset(); };
  Bu_Delete->OnClick = [this](vcl::TObject*) { DeletePreset(); };

  PC_Quantize = NewControl<vcl::TPageControl>(this, this, 8, 34, 465, 208);
  auto page = [this](int tag, const char* own) {
    auto* p = new vcl::TTabSheet(this);
    p->SetPageControl(PC_Quantize);
    p->SetCaption(own);
    p->SetTag(tag);
    return p;
  };
  TS_Normal = page(kPageNormal, "Normal");
  TS_Groove = page(kPageGroove, "Groove");
  TS_Note = page(kPageNote, "Note");
  TS_Chord = page(kPageChord, "Chord");
  PC_Quantize->OnChange = [this](vcl::TObject*) { EditChange(); };
  // In input mode (Scope -1) the tabs can't be changed, so only the Normal page, which FormShow
  // selects, is used there.
  PC_Quantize->OnChanging = [this](vcl::TObject*, bool& allow) { allow = Scope != -1; };
  BuildNormalPage();
  BuildGroovePage();
  BuildNotePage();
  BuildChordPage();

  Ch_Input = NewControl<vcl::TCheckBox>(this, this, 8, 252, 240, 18, "Enable Input Quantize");
  const OkCancel buttons = AddOkCancel(this, 473, 250);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_Cancel->SetCancel(false);  // Escape closes through the form and keeps the trial
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
  // Number keys reach the note value through the OK button: StepNoteValue and OpenPalette move the
  // focus there and set PaletteTarget, which picks the timing or the duration value.
  Bu_OK->OnKeyDown = [this](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) { NoteValueKey(PaletteTarget, key); };
}

void TFo_Quantize::BuildNormalPage() {
  // Builds one Normal-page group. Target 0 ties its picture and up-down to NoteCol/NoteRow
  // (timing), and target 1 ties them to DurNoteCol/DurNoteRow (duration). The up-down's position
  // is set, but its click handler steps the column itself.
  auto group = [this](int left, int32_t id, const char* own, vcl::TPaintBox*& box, vcl::TUpDown*& upDown, int target,
                      ValueField& grid, ValueField& strength, ValueField& shift, ValueField& sense, ValueField& random) {
    auto* g = NewControl<vcl::TGroupBox>(this, TS_Normal, left, 4, 222, 172, own);
    g->SetTag(id);
    box = NewControl<vcl::TPaintBox>(this, g, 80, 18, kNoteCellWidth, kNoteCellHeight);
    upDown = NewControl<vcl::TUpDown>(this, g, 100, 18, 16, kNoteCellHeight);
    upDown->SetMin(0);
    upDown->SetMax(2);
    upDown->SetPosition(1);
    box->OnPaint = [this, box, target](vcl::TObject*) {
      DrawNotePicture(box, target == 0 ? NoteCol : DurNoteCol, target == 0 ? NoteRow : DurNoteRow);
    };
    box->OnClick = [this, target](vcl::TObject*) { OpenPalette(target); };
    upDown->OnClick = [this, target](vcl::TObject*, vcl::TUDBtnType b) { StepNoteValue(target, b); };
    struct Row {
      ValueField* field;
      int32_t id;
      const char* own;
      int min, max, position;
    } rows[] = {{&grid, 0x40230007, "Note:", 1, 32767, 960},  {&strength, 0x40230008, "Ratio:", -999, 999, 100},
                {&shift, 0x40230009, "Shift:", -32768, 32767, 0}, {&sense, 0x4023000A, "Sense:", -100, 100, 100},
                {&random, 0x4023000B, "Random:", 0, 32767, 0}};
    // Rows stand 25 pixels apart from 44: Note, Ratio, Shift, Sense and Random sit at 44, 69, 94,
    // 119 and 144.
    int top = 44;
    for (const Row& r : rows) {
      AddFieldLabel(this, g, 8, top, r.id, r.own);
      *r.field = AddValueField(this, g, 80, top, 64, r.min, r.max, r.position);
      // Each field's change reruns the trial, including the grid field's text written by
      // CheckSTick when the note value changes.
      r.field->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
      top += 25;
    }
    return g;
  };
  GB_Timing = group(4, 0x40230005, "Timing", Pa_Onpu, SC_Onpu, 0, STick, Quan, Shift, Sense, Rnd);
  // The duration group has no caption of its own; the Duration check box sits over its top edge
  // and switches duration quantize for DoQuantize.
  GB_Duration = group(232, 0, "", Pa_OnpuD, Sc_OnpuD, 1, STickD, QuanD, ShiftD, SenseD, RndD);
  Ch_DurQuan = NewControl<vcl::TCheckBox>(this, TS_Normal, 240, 2, 100, 18, "Duration");
  Ch_DurQuan->OnClick = [this](vcl::TObject*) { EditChange(); };
}

void TFo_Quantize::BuildGroovePage() {
  AddFieldLabel(this, TS_Groove, 4, 4, 0x4023000C, "Meas:");
  // Bars 1..16 and numerator 1..99; together with the denominator item and the step note, they
  // give the step count in CheckGQ.
  Meas = AddValueField(this, TS_Groove, 44, 4, 32, 1, 16, 1);
  AddFieldLabel(this, TS_Groove, 104, 4, 0x4023000D, "Meter:");
  Meter = AddValueField(this, TS_Groove, 144, 4, 32, 1, 99, 4);
  NewControl<vcl::TLabel>(this, TS_Groove, 196, 7, 8, 16, "/");
  Co_Meter = NewControl<vcl::TComboBox>(this, TS_Groove, 206, 4, 48, 21);
  Co_Meter->SetStyle(vcl::csDropDownList);
  for (const char* item : {"1", "2", "4", "8", "16", "32"}) Co_Meter->Items()->Add(item);
  // Item 2 is "4", which kBeatTicks turns into 960 ticks.
  Co_Meter->SetItemIndex(2);
  AddFieldLabel(this, TS_Groove, 264, 4, 0x40230007, "Note:");
  Pa_OnpuG = NewControl<vcl::TPaintBox>(this, TS_Groove, 304, 4, kNoteCellWidth, kNoteCellHeight);
  Sc_OnpuG = NewControl<vcl::TUpDown>(this, TS_Groove, 324, 4, 16, kNoteCellHeight);
  Sc_OnpuG->SetMin(0);
  Sc_OnpuG->SetMax(2);
  Sc_OnpuG->SetPosition(1);
  Pa_OnpuG->OnPaint = [this](vcl::TObject*) { DrawNotePicture(Pa_OnpuG, GrooveNoteCol, GrooveNoteRow); };
  // Clicking the picture only moves the focus to the up-down; the groove note is changed by
  // stepping.
  Pa_OnpuG->OnClick = [this](vcl::TObject*) { Sc_OnpuG->SetFocus(); };
  Sc_OnpuG->OnClick = [this](vcl::TObject*, vcl::TUDBtnType b) { StepGrooveNote(b); };
  // Typing in these fields reruns the trial but leaves the tags that CheckGQ keeps. Only the
  // up-down arrows, a denominator click, a curve button or a new step note refresh those tags, and
  // DoQuantize reads the tags.
  for (ValueField* f : {&Meas, &Meter}) {
    f->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    // The new bar count or numerator is taken, then applied.
    f->Sc->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) {
      CheckGQ();
      EditChange();
    };
  }
  // OnClick takes the new denominator into the tags and repaints; OnChange reruns the trial.
  Co_Meter->OnClick = [this](vcl::TObject*) { CheckGQ(); };
  Co_Meter->OnChange = [this](vcl::TObject*) { EditChange(); };

  Pa_GQ = NewControl<vcl::TPaintBox>(this, TS_Groove, 4, 32, kGrooveWidth, kGrooveHeight);
  Pa_GQ->OnPaint = [this](vcl::TObject*) { Pa_GQ->Canvas()->Draw(0, 0, GrooveBitmap.get()); };
  // Pressing starts a drag; GrooveMouseMove writes curve values only while this flag is set.
  Pa_GQ->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { GrooveMouseDown = 1; };
  Pa_GQ->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) { GrooveMouseMove(x, y); };
  // The trial runs once per drag, on release, not at each written step.
  Pa_GQ->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    GrooveMouseDown = 0;
    EditChange();
  };
  Sc_Groove = NewControl<vcl::TScrollBar>(this, TS_Groove, 4, 140, kGrooveWidth, 16);
  Sc_Groove->SetKind(vcl::sbHorizontal);
  // Scrolling repaints from a new first step; CheckGQ sets its range to the step count less one.
  Sc_Groove->OnChange = [this](vcl::TObject*) { PaintGroove(); };

  struct Curve {
    vcl::TSpeedButton** button;
    ValueField* strength;
    const char* caption;
  } curves[] = {{&Bu_Pos, &Pos, "Pos"}, {&Bu_Vel, &Vel, "Vel"}, {&Bu_Dul, &Dul, "Dul"}};
  int top = 32;
  for (const Curve& c : curves) {
    *c.button = NewControl<vcl::TSpeedButton>(this, TS_Groove, 334, top, 40, 22, c.caption);
    (*c.button)->SetGroupIndex(2);
    (*c.button)->OnClick = [this](vcl::TObject*) {
      CheckGQ();
      EditChange();
    };
    *c.strength = AddValueField(this, TS_Groove, 378, top, 48, -999, 999, 100);
    c.strength->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    top += 28;
  }
  // Pos is the curve edited first.
  Bu_Pos->SetDown(true);
  La_info = NewControl<vcl::TLabel>(this, TS_Groove, 334, 124, 100, 16, "");
}

void TFo_Quantize::BuildNotePage() {
  struct Axis {
    int32_t id;
    const char* own;
    int min, max;
  } axes[4] = {{0x4023000E, "Note NO", 0, 127},
               {0x40230006, "Duration", 0, 32767},
               {0x4023000F, "Note on velocity", 0, 127},
               {0x40230010, "Note off velocity", 0, 127}};
  // Axes go two to a row: a % 2 picks the column and a / 2 the row, so axis 3 sits at left 232,
  // top 90.
  for (size_t a = 0; a < 4; ++a) {
    const int left = 4 + static_cast<int>(a % 2) * 228;
    const int top = 4 + static_cast<int>(a / 2) * 86;
    NewControl<vcl::TGroupBox>(this, TS_Note, left, top + 8, 222, 76);
    AxisOn[a] = NewControl<vcl::TCheckBox>(this, TS_Note, left + 8, top, 180, 18, axes[a].own);
    AxisOn[a]->SetTag(axes[a].id);
    AxisOn[a]->OnClick = [this](vcl::TObject*) { EditChange(); };
    for (int line = 0; line < 2; ++line) {
      const int y = top + 26 + line * 27;
      ValueField& value = line == 0 ? AxisL[a] : AxisR[a];
      ValueField& shift = line == 0 ? AxisSL[a] : AxisSR[a];
      value = AddValueField(this, TS_Note, left + 8, y, 56, axes[a].min, axes[a].max, axes[a].min);
      NewControl<vcl::TLabel>(this, TS_Note, left + 86, y + 3, 16, 16, "→");
      shift = AddValueField(this, TS_Note, left + 108, y, 64, -32768, 32767, 0);
      shift.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
      // The note axis's values are note fields. The up-down is unlinked from the edit so the edit
      // can show the note's name while the up-down holds the number, and NoteFields calls
      // EditChange after each change.
      if (a == NoteQuantize::kNote) {
        value.Sc->SetAssociate(nullptr);
        Notes.Add(value.Ed, value.Sc, [this] { EditChange(); });
      } else {
        value.Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
      }
    }
  }
  // The note axis starts switched on.
  AxisOn[NoteQuantize::kNote]->SetChecked(true);
}

void TFo_Quantize::BuildChordPage() {
  struct Row {
    ValueField* field;
    int32_t id;
    const char* own;
  } rows[] = {
      {&Pitch, 0x40230011, "Interval:"}, {&APitch, 0x40230012, "Interval add:"}, {&ShiftC, 0x40230009, "Shift:"}};
  // Rows stand 28 pixels apart; all three take -32767..32767 and start at 0.
  int top = 12;
  for (const Row& r : rows) {
    AddFieldLabel(this, TS_Chord, 12, top, r.id, r.own);
    *r.field = AddValueField(this, TS_Chord, 100, top, 64, -32767, 32767, 0);
    r.field->Ed->OnChange = [this](vcl::TObject*) { EditChange(); };
    top += 28;
  }
}

// ---------------------------------------------------------------- showing

void TFo_Quantize::FormShow(vcl::TObject* /*Sender*/) {
  // Captions are taken from the UI texts at each showing, using the ids set as tags in Build.
  CaptionsFromTags(*this);
  CaptionFromText(*TS_Normal, 0x40230001);
  CaptionFromText(*TS_Groove, 0x40230002);
  CaptionFromText(*TS_Note, 0x40230003);
  CaptionFromText(*TS_Chord, 0x40230004);
  CaptionFromText(*Trial.Bu_Preview, 0x40180003);
  CaptionFromText(*Ch_DurQuan, 0x40230006);
  CaptionFromText(*Ch_Input, 0x40230013);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // The title names the mode: the input setup, or Quantize plus Track, Measure or Event for Scope
  // 0, 1 or 2. A Scope outside 0..2 is clamped for the suffix.
  if (Scope == -1) {
    SetCaption(UITextOr(0x40230F01, "Input Quantize setup"));
  } else {
    const int32_t suffix[3] = {0x130, 0x131, 0x132};
    const char* own[3] = {" - Track", " - Measure", " - Event"};
    const int s = std::clamp(Scope, 0, 2);
    SetCaption(UITextOr(0x40230F00, "Quantize") + UITextOr(suffix[s], own[s]));
  }
  // The groove bitmap is made here, so PaintGroove does nothing before the first showing.
  GrooveBitmap = std::make_unique<vcl::TBitmap>(kGrooveWidth, kGrooveHeight);
  GrooveBitmap->Canvas()->Font()->Assign(*Font());
  // The note values restart from fixed columns and rows at each showing, whatever the last showing
  // left.
  NoteCol = DurNoteCol = 4;
  NoteRow = DurNoteRow = 1;
  GrooveNoteCol = 2;
  GrooveNoteRow = 1;
  PC_Quantize->SetActivePage(TS_Normal);
  // Input mode loads the recorder's present settings into the Normal page and hides Preview. No
  // note value comes with those settings, so the grids are set as numbers and the pictures keep
  // their defaults.
  if (Scope == -1) {
    Ch_Input->SetVisible(true);
    Trial.Bu_Preview->SetVisible(false);
    bool on = false;
    QuantizePack q;
    seq_.recorder.GetInputQuantize(on, q);
    STick.Set(q.Grid);
    Quan.Set(q.Strength);
    Shift.Set(q.Shift);
    Sense.Set(q.Sense);
    Rnd.Set(q.Random);
    STickD.Set(q.DurGrid);
    QuanD.Set(q.DurStrength);
    ShiftD.Set(q.DurShift);
    SenseD.Set(q.DurSense);
    RndD.Set(q.DurRandom);
    Ch_DurQuan->SetChecked(q.DurOn != 0);
    Ch_Input->SetChecked(on);
  } else {
    Ch_Input->SetVisible(false);
    Trial.Bu_Preview->SetVisible(true);
    // Other scopes start from fixed defaults: full ratio and sense, no shift or random, duration
    // off, and grids taken from the note pictures.
    for (const ValueField* f : {&Quan, &QuanD, &Sense, &SenseD}) f->Set(100);
    for (const ValueField* f : {&Shift, &ShiftD, &Rnd, &RndD}) f->Set(0);
    Ch_DurQuan->SetChecked(false);
    CheckSTick();
    CheckSTickD();
    // The groove's defaults: one 4/4 bar of sixteenths, flat curves.
    Meas.Set(1);
    Meter.Set(4);
    Co_Meter->SetItemIndex(2);
    for (const ValueField* f : {&Pos, &Vel, &Dul}) f->Set(100);
    GrooveCurves.fill(100);
    CheckSTickG();
    GrooveSteps = 16;
    // The note axis spans 0..127, duration spans 0..0 and both velocities span 1..127, all without
    // shift.
    Notes.Set(0, 0);
    Notes.Set(1, 127);
    AxisL[NoteQuantize::kDuration].Set(0);
    AxisR[NoteQuantize::kDuration].Set(0);
    for (size_t a : {size_t{NoteQuantize::kOnVelocity}, size_t{NoteQuantize::kOffVelocity}}) {
      AxisL[a].Set(1);
      AxisR[a].Set(127);
    }
    for (size_t a = 0; a < 4; ++a) {
      AxisSL[a].Set(0);
      AxisSR[a].Set(0);
    }
    for (const ValueField* f : {&Pitch, &APitch, &ShiftC}) f->Set(0);
  }
  // One explicit run shows the first result; clearing Loading afterwards lets later edits run the
  // trial through EditChange.
  RefreshPreset();
  DoQuantize(false);
  Trial.Loading = false;
}

// ---------------------------------------------------------------- applying

int TFo_Quantize::ActivePage() const {
  const vcl::TTabSheet* p = PC_Quantize->ActivePage();
  // The tab's tag is its page number from Build; with no active tab, the Normal page is assumed.
  return p != nullptr ? p->Tag() : kPageNormal;
}

void TFo_Quantize::EditChange() {
  // Every control's change handler lands here; while Trial.Loading is set (as in RecallPreset),
  // nothing runs.
  if (!Trial.Loading) DoQuantize(false);
}

// Each run is bracketed by StartTrial and EndTrial so the song can be taken back; Final is true
// only when called from OK.
void TFo_Quantize::DoQuantize(bool Final) {
  Trial.StartTrial();
  Song& song = seq_.song;
  switch (ActivePage()) {
    case kPageNormal: {
      const NormalQuantize q = NormalSettings();
      // In a song scope the Normal settings are applied to the song directly. In input mode
      // nothing touches the song, and only the final run stores the settings, together with the
      // Input check box, in the recorder.
      if (Scope != -1) {
        QuantizeNormal(song, Scope, q.grid, q.strength, q.shift, q.sense, q.random, q.durOn, q.durGrid, q.durStrength,
                       q.durShift, q.durSense, q.durRandom);
      } else if (Final) {
        QuantizePack pack;
        pack.Grid = q.grid;
        pack.Strength = q.strength;
        pack.Shift = q.shift;
        pack.Sense = q.sense;
        pack.Random = q.random;
        pack.DurGrid = q.durGrid;
        pack.DurStrength = q.durStrength;
        pack.DurShift = q.durShift;
        pack.DurSense = q.durSense;
        pack.DurRandom = q.durRandom;
        pack.DurOn = q.durOn ? 1 : 0;
        seq_.recorder.SetInputQuantize(Ch_Input->Checked(), pack);
      }
      break;
    }
    case kPageGroove:
      // The groove uses the tags that CheckGQ last wrote: the bar count from Meas.Ed and the step
      // ticks from Sc_OnpuG.
      if (Scope == -1) break;
      QuantizeGroove(song, Scope, GrooveSteps, Meas.Ed->Tag(), Sc_OnpuG->Tag(), Pos.Value(), Vel.Value(), Dul.Value(),
                     GrooveCurves);
      break;
    case kPageNote: {
      if (Scope == -1) break;
      const NoteQuantize q = NoteSettings();
      // Each axis's two lines, shifts and switch are copied into the NoteAxis form that
      // QuantizeNote takes.
      NoteAxis axes[4];
      for (size_t a = 0; a < 4; ++a) {
        axes[a] = {q.lines[a].left, q.lines[a].right, q.lines[a].shiftLeft, q.lines[a].shiftRight, q.on[a]};
      }
      QuantizeNote(song, Scope, axes[NoteQuantize::kNote], axes[NoteQuantize::kDuration],
                   axes[NoteQuantize::kOnVelocity], axes[NoteQuantize::kOffVelocity]);
      break;
    }
    case kPageChord: {
      if (Scope == -1) break;
      const ChordQuantize q = ChordSettings();
      QuantizeChord(song, Scope, q.interval, q.increase, q.shift);
      break;
    }
    default: break;
  }
  Trial.EndTrial();
}

void TFo_Quantize::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // A trial that already stands is kept as it is; otherwise the final pass runs first.
  if (!Trial.Applied) DoQuantize(true);
  SetModalResult(vcl::mrOk);
}

// Cancel hands the trial to Trial.TakeBack; no modal result is set here.
void TFo_Quantize::Bu_CancelClick(vcl::TObject* /*Sender*/) { Trial.TakeBack(); }

// Reads the controls as they stand, including the note-value columns and rows, so a recalled
// preset can redraw the pictures.
NormalQuantize TFo_Quantize::NormalSettings() const {
  NormalQuantize q;
  q.noteCol = NoteCol;
  q.noteRow = NoteRow;
  q.grid = STick.Value();
  q.strength = Quan.Value();
  q.shift = Shift.Value();
  q.sense = Sense.Value();
  q.random = Rnd.Value();
  q.durNoteCol = DurNoteCol;
  q.durNoteRow = DurNoteRow;
  q.durGrid = STickD.Value();
  q.durStrength = QuanD.Value();
  q.durShift = ShiftD.Value();
  q.durSense = SenseD.Value();
  q.durRandom = RndD.Value();
  q.durOn = Ch_DurQuan->Checked();
  return q;
}

GrooveQuantize TFo_Quantize::GrooveSettings() const {
  GrooveQuantize q;
  q.bars = Meas.Ed->Tag();
  q.numerator = Meter.Ed->Tag();
  // An unselected denominator (-1) is stored as item 0.
  q.denominatorItem = std::max(Co_Meter->ItemIndex(), 0);
  q.noteCol = GrooveNoteCol;
  q.noteRow = GrooveNoteRow;
  q.steps = GrooveSteps;
  q.curves = GrooveCurves;
  return q;
}

NoteQuantize TFo_Quantize::NoteSettings() const {
  NoteQuantize q;
  for (size_t a = 0; a < 4; ++a) {
    NoteQuantize::Line& l = q.lines[a];
    l.left = a == NoteQuantize::kNote ? Notes.Note(0) : AxisL[a].Value();
    l.right = a == NoteQuantize::kNote ? Notes.Note(1) : AxisR[a].Value();
    l.shiftLeft = AxisSL[a].Value();
    l.shiftRight = AxisSR[a].Value();
    q.on[a] = AxisOn[a]->Checked();
  }
  return q;
}

ChordQuantize TFo_Quantize::ChordSettings() const { return {Pitch.Value(), APitch.Value(), ShiftC.Value()}; }

// ---------------------------------------------------------------- note values

void TFo_Quantize::DrawNotePicture(vcl::TPaintBox* box, int col, int row) {
  vcl::TCanvas& c = *box->Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(0, 0, box->Width(), box->Height()));
  if (NoteValueLength(col, row) == 0) return;  // a pair outside the table has no picture
  // Cells sit in a grid on the sheet; for example, column 4, row 1 is copied from x = 4 ×
  // kNoteCellWidth, y = kNoteCellHeight.
  const int x = col * kNoteCellWidth;
  const int y = row * kNoteCellHeight;
  c.CopyRect(vcl::Rect(0, 0, kNoteCellWidth, kNoteCellHeight), glyphs_->Canvas(),
             vcl::Rect(x, y, x + kNoteCellWidth, y + kNoteCellHeight));
}

// Writes the note value's length into the grid field, or empties the field when the pair has no
// length; the edit's OnChange then reruns the trial.
void TFo_Quantize::CheckSTick() {
  const int ticks = NoteValueLength(NoteCol, NoteRow);
  STick.Ed->SetText(ticks > 0 ? std::to_string(ticks) : "");
}

void TFo_Quantize::CheckSTickD() {
  const int ticks = NoteValueLength(DurNoteCol, DurNoteRow);
  STickD.Ed->SetText(ticks > 0 ? std::to_string(ticks) : "");
}

void TFo_Quantize::NoteValueKey(int target, vcl::WORD key) {
  int& col = target == 0 ? NoteCol : DurNoteCol;
  int& row = target == 0 ? NoteRow : DurNoteRow;
  // Keypad digits and top-row digits count alike; any other key gives -1.
  const int digit = key >= vcl::VK_NUMPAD0 && key <= vcl::VK_NUMPAD0 + 9 ? key - vcl::VK_NUMPAD0
                    : key >= '0' && key <= '9'                           ? key - '0'
                                                                         : -1;
  switch (digit) {
    // Digits 1, 2, 4, 8, 6, 7 and 9 pick a column (1 gives 6, 9 gives 0); 0 resets the row to 1; 3
    // and 5 toggle rows 2 and 3 against row 1.
    case 0: row = 1; break;
    case 1: col = 6; break;
    case 2: col = 5; break;
    case 4: col = 4; break;
    case 8: col = 3; break;
    case 6: col = 2; break;
    case 7: col = 1; break;
    case 9: col = 0; break;
    case 3: row = row == 2 ? 1 : 2; break;
    case 5: row = row == 3 ? 1 : 3; break;
    default:
      // Any other key counts only if it is P or the keypad's point, which toggles row 0 against
      // row 1; otherwise nothing is redrawn.
      if (key != 'P' && key != vcl::VK_DECIMAL) return;
      row = row == 0 ? 1 : 0;
      break;
  }
  (target == 0 ? Pa_Onpu : Pa_OnpuD)->Invalidate();
  target == 0 ? CheckSTick() : CheckSTickD();
}

void TFo_Quantize::StepNoteValue(int target, vcl::TUDBtnType button) {
  PaletteTarget = target;
  // The focus moves to OK so that the number keys that follow reach NoteValueKey for this target.
  Bu_OK->SetFocus();
  int& col = target == 0 ? NoteCol : DurNoteCol;
  // The up button (btNext) moves one column left and the down button one column right, held to
  // columns 0..6.
  col = std::clamp(col + (button == vcl::btNext ? -1 : 1), 0, 6);
  (target == 0 ? Pa_Onpu : Pa_OnpuD)->Invalidate();
  target == 0 ? CheckSTick() : CheckSTickD();
}

void TFo_Quantize::OpenPalette(int target) {
  PaletteTarget = target;
  Bu_OK->SetFocus();
  vcl::TPaintBox* box = target == 0 ? Pa_Onpu : Pa_OnpuD;
  // The palette gets the current cell as row × 10 + column; for example, row 1, column 4 gives 14.
  const int cell = (target == 0 ? NoteRow : DurNoteRow) * 10 + (target == 0 ? NoteCol : DurNoteCol);
  auto* palette = vcl::CreateForm<TFo_Onpu>(this);
  palette->Popup(Bu_OK->Handle(), box->ClientToScreen(vcl::Point(0, 0)), cell, UITextOr(0x7F000010, "Note"));
}

// ---------------------------------------------------------------- groove

int TFo_Quantize::CurveIndex() const { return Bu_Vel->Down() ? 1 : Bu_Dul->Down() ? 2 : 0; }

void TFo_Quantize::StepGrooveNote(vcl::TUDBtnType button) {
  GrooveNoteCol = std::clamp(GrooveNoteCol + (button == vcl::btNext ? -1 : 1), 0, 6);
  Pa_OnpuG->Invalidate();
  CheckSTickG();
  EditChange();  // the new step length is applied at once
}

void TFo_Quantize::CheckSTickG() {
  const int ticks = NoteValueLength(GrooveNoteCol, GrooveNoteRow);
  // A pair with no length keeps a step of 1 tick, so the step ticks CheckGQ divides by are never
  // zero.
  Sc_OnpuG->SetTag(ticks > 0 ? ticks : 1);
  CheckGQ();
}

void TFo_Quantize::CheckGQ() {
  const int item = Co_Meter->ItemIndex();
  // The denominator item becomes beat ticks, or 960 when no item is selected; the tags keep these
  // numbers for PaintGroove and DoQuantize.
  Co_Meter->SetTag(item >= 0 && item < 6 ? kBeatTicks[item] : 960);
  Meter.Ed->SetTag(Meter.Value());
  Meas.Ed->SetTag(Meas.Value());
  Bu_Pos->SetTag(CurveIndex());
  // Steps = beat ticks × numerator / step ticks × bars, computed in 64 bits; for example, 960 × 4
  // / 240 × 1 = 16 for one 4/4 bar of 240-tick steps. The division truncates before the bars
  // multiply in, so 960 × 3 / 640 gives 4 steps per bar.
  const int64_t n = int64_t{Co_Meter->Tag()} * Meter.Ed->Tag() / Sc_OnpuG->Tag() * Meas.Ed->Tag();
  // A step count over the limit leaves GrooveSteps at its last value, flags the picture's message
  // and stops the scrolling.
  if (n > GrooveQuantize::kMaxSteps) {
    GrooveTooLong = 1;
    Sc_Groove->SetMax(0);
  } else {
    GrooveSteps = static_cast<int32_t>(n);
    GrooveTooLong = 0;
    Sc_Groove->SetMax(std::max<int>(static_cast<int>(n) - 1, 0));
  }
  PaintGroove();
}

void TFo_Quantize::PaintGroove() {
  if (!GrooveBitmap) return;
  vcl::TCanvas& c = *GrooveBitmap->Canvas();
  const int w = kGrooveWidth;
  const int h = kGrooveHeight;
  auto frame = [&c, w, h] {
    c.Brush()->SetColor(vcl::clBlack);
    c.FrameRect(vcl::Rect(0, 0, w, h));
  };
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clWhite);
  c.FillRect(vcl::Rect(0, 0, w, h));
  frame();
  // Step ticks, beat ticks and the numerator are held to nonzero values so the divisions and
  // products below stay defined.
  const int s = std::max(Sc_OnpuG->Tag(), 1);
  const int beat = Co_Meter->Tag() > 0 ? Co_Meter->Tag() : 960;
  const int numerator = std::max(Meter.Ed->Tag(), 1);
  c.Brush()->SetStyle(vcl::bsClear);
  if (GrooveTooLong) {
    c.TextOut(12, 12, UITextOr(0x40230F02, "Note is too minute or measure is too long"));
  } else if (beat % s != 0) {
    c.TextOut(12, 12, UITextOr(0x40230F03, "Illigal note"));
  } else {
    const int p = Sc_Groove->Position();
    const int beatSteps = beat / s;
    const int barSteps = beat * numerator / s;
    const int edited = CurveIndex();
    // As many steps as fit the width are drawn: with 240-tick steps, 322 × 15 / 240 + 1 = 21,
    // placed 16 pixels apart from x = 9.
    const int most = w * kTicksPerPixel / s + 1;
    for (int i = 0; i < most && p + i < GrooveSteps; ++i) {
      const int a = p + i;
      const int x = i * s / kTicksPerPixel + 9;
      vcl::TColor line = vcl::clSilver;
      // Each beat start gets a beat line, and each bar start gets a bar line with its bar number;
      // with 4 steps per beat and 16 per bar, step 16 draws bar 2.
      if (a % beatSteps == 0) line = a % barSteps != 0 ? kBeatLine : kBarLine;
      c.Pen()->SetColor(line);
      c.MoveTo(x, 1);
      c.LineTo(x, h - 1);
      if (line == kBarLine) {
        c.Font()->SetColor(vcl::clBlack);
        c.TextOut(x + 2, h - 16, std::to_string(a / barSteps + 1));
      }
      auto circle = [&c, x, a, this](int curve) {
        // Curve values sit 256 to a curve in GrooveCurves. A value v draws its dot centred at y =
        // 54 + (100 - v) / 2, so 100 sits by the black middle line and 0..200 span 50 pixels
        // either way.
        const int v = GrooveCurves[static_cast<size_t>(curve * 256 + a)];
        c.Ellipse(x - 2, 51 + (100 - v) / 2, x + 4, 57 + (100 - v) / 2);
      };
      c.Brush()->SetStyle(vcl::bsClear);
      c.Pen()->SetColor(vcl::clSilver);
      // The other curves are drawn first as silver outlines; the edited one is drawn last, in its
      // colour, so it stays on top.
      for (int curve = 0; curve < 3; ++curve) {
        if (curve != edited) circle(curve);
      }
      c.Brush()->SetStyle(vcl::bsSolid);
      c.Brush()->SetColor(kCurveColor[edited]);
      c.Pen()->SetColor(kCurveColor[edited]);
      circle(edited);
    }
  }
  c.Brush()->SetStyle(vcl::bsSolid);
  // Guide lines: black at the middle value, silver at about 150 and 50.
  for (auto [y, colour] : {std::pair{53, vcl::clBlack}, {28, vcl::clSilver}, {78, vcl::clSilver}}) {
    c.Pen()->SetColor(colour);
    c.MoveTo(1, y);
    c.LineTo(w - 1, y);
  }
  frame();
  // The box paints by copying the bitmap, so invalidating it shows the new picture.
  Pa_GQ->Invalidate();
}

void TFo_Quantize::GrooveMouseMove(int X, int Y) {
  // The pointer's height gives a value of 0..200, with y = 53 giving 100; the label shows the
  // value less 100 for the position curve and as it is for the others.
  const int v = std::clamp(206 - 2 * Y, 0, 200);
  const int curve = CurveIndex();
  La_info->SetCaption(std::to_string(curve == 0 ? v - 100 : v) + "%");
  const int s = std::max(Sc_OnpuG->Tag(), 1);
  const int p = Sc_Groove->Position();
  // The step under the pointer: 15 ticks per pixel, less the 9-pixel margin (135 ticks), divided
  // by the step length, plus the scroll position. Adding 10 before trunc and taking it off after
  // makes a pointer just left of the margin give -1 rather than 0: X = 8 gives -1, and X = 9 with
  // s = 240 and p = 0 gives 0.
  const int k = static_cast<int>(std::trunc(static_cast<double>(kTicksPerPixel * X - 135) / s + p + 10)) - 10;
  if (k != LastStep) {
    // A value is written only when the pointer enters a new step; moving right writes that step,
    // and moving left writes the one after it.
    const int step = LastMouseX < X ? k : k + 1;
    // Values are written only while dragging, and only to steps inside both the step count and the
    // table's limit.
    if (GrooveMouseDown && step >= 0 && step < GrooveSteps && step < GrooveQuantize::kMaxSteps) {
      GrooveCurves[static_cast<size_t>(curve * 256 + step)] = static_cast<uint8_t>(v);
      PaintGroove();
    }
  }
  // LastStep and LastMouseX are updated on every move, dragging or not.
  LastStep = k;
  LastMouseX = X;
}

// ---------------------------------------------------------------- presets

void TFo_Quantize::RefreshPreset() {
  // The list is cleared even without a settings file, which leaves it empty.
  Co_Preset->Clear();
  if (ini_ == nullptr) return;
  for (const std::string& name : ListPresets(*ini_, kQuantizePresetSection)) Co_Preset->Items()->Add(name);
}

void TFo_Quantize::StorePreset() {
  if (ini_ == nullptr) return;
  // The combo's text, typed or picked, is the preset name.
  const std::string name = Co_Preset->Text();
  const std::string caption = UITextOr(0x40230F00, "Quantize");
  if (name.empty()) {
    vcl::Application->MessageBox(UITextOr(0x40180F31, "Input effect name"), caption, vcl::MB_OK);
    return;
  }
  // The name is the preset's key: one that would read back as another name
  // is refused.
  if (const IniNameFault fault = CheckIniName(name); fault != IniNameFault::None) {
    vcl::Application->MessageBox(IniNameFaultText(fault), caption, vcl::MB_OK);
    return;
  }
  // A stored preset of this name under the settings file's rule (letters of
  // either case) would be replaced: asked first.
  if (ini_->ValueExists(kQuantizePresetSection, name) &&
      vcl::Application->MessageBox(UITextArgOr(0x40180F32, "\"" + name + "\"", "* already exists. overwrite?"),
                                   caption, vcl::MB_YESNO) == vcl::IDNO) {
    return;
  }
  std::string value;
  // In input mode only the Normal settings are stored, whatever page is showing.
  switch (Scope == -1 ? kPageNormal : ActivePage()) {
    case kPageGroove: value = PresetText(GrooveSettings()); break;
    case kPageNote: value = PresetText(NoteSettings()); break;
    case kPageChord: value = PresetText(ChordSettings()); break;
    default: value = PresetText(NormalSettings()); break;
  }
  // The list is reread and the stored name put back as the combo's text.
  tw::StorePreset(*ini_, kQuantizePresetSection, name, value);
  RefreshPreset();
  Co_Preset->SetText(name);
}

void TFo_Quantize::DeletePreset() {
  if (ini_ == nullptr) return;
  // Deletes by the combo's text, then rereads the list.
  tw::DeletePreset(*ini_, kQuantizePresetSection, Co_Preset->Text());
  RefreshPreset();
}

void TFo_Quantize::LoadNormal(const NormalQuantize& q) {
  NoteCol = q.noteCol;
  NoteRow = q.noteRow;
  DurNoteCol = q.durNoteCol;
  DurNoteRow = q.durNoteRow;
  // The fields get the preset's numbers as text, not values recomputed from the note pictures, so
  // a stored grid that differs from its picture is kept.
  const std::pair<const ValueField*, int> fields[] = {
      {&STick, q.grid},   {&Quan, q.strength},   {&Shift, q.shift},   {&Sense, q.sense},   {&Rnd, q.random},
      {&STickD, q.durGrid}, {&QuanD, q.durStrength}, {&ShiftD, q.durShift}, {&SenseD, q.durSense}, {&RndD, q.durRandom}};
  for (const auto& [field, value] : fields) field->Ed->SetText(std::to_string(value));
  Ch_DurQuan->SetChecked(q.durOn);
  Pa_Onpu->Invalidate();
  Pa_OnpuD->Invalidate();
}

void TFo_Quantize::RecallPreset(const std::string& name) {
  if (ini_ == nullptr) return;
  // Loading is set first so that each SetText and SetChecked below doesn't rerun the trial through
  // EditChange.
  Trial.Loading = true;
  const std::string text = ReadPreset(*ini_, kQuantizePresetSection, name);
  const int page = PresetPage(text);
  if (page == kPageNormal) {
    PC_Quantize->SetActivePage(TS_Normal);
    LoadNormal(ReadNormalPreset(text));
  } else if (Scope != -1 && page == kPageGroove) {
    PC_Quantize->SetActivePage(TS_Groove);
    const GrooveQuantize q = ReadGroovePreset(text);
    Meas.Ed->SetText(std::to_string(q.bars));
    Meter.Ed->SetText(std::to_string(q.numerator));
    Co_Meter->SetItemIndex(q.denominatorItem);
    GrooveNoteCol = q.noteCol;
    GrooveNoteRow = q.noteRow;
    // The stored step count is taken first; CheckSTickG then recomputes the tags and, unless the
    // result is over the limit, the step count.
    GrooveSteps = q.steps;
    GrooveCurves = q.curves;
    Pa_OnpuG->Invalidate();
    CheckSTickG();
  } else if (Scope != -1 && page == kPageNote) {
    PC_Quantize->SetActivePage(TS_Note);
    const NoteQuantize q = ReadNotePreset(text);
    // Note numbers go through the note fields so they show by name.
    Notes.Set(0, q.lines[NoteQuantize::kNote].left);
    Notes.Set(1, q.lines[NoteQuantize::kNote].right);
    for (size_t a = 0; a < 4; ++a) {
      if (a != NoteQuantize::kNote) {
        AxisL[a].Ed->SetText(std::to_string(q.lines[a].left));
        AxisR[a].Ed->SetText(std::to_string(q.lines[a].right));
      }
      AxisSL[a].Ed->SetText(std::to_string(q.lines[a].shiftLeft));
      AxisSR[a].Ed->SetText(std::to_string(q.lines[a].shiftRight));
      AxisOn[a]->SetChecked(q.on[a]);
    }
  } else if (Scope != -1 && page == kPageChord) {
    PC_Quantize->SetActivePage(TS_Chord);
    const ChordQuantize q = ReadChordPreset(text);
    Pitch.Ed->SetText(std::to_string(q.interval));
    ShiftC.Ed->SetText(std::to_string(q.shift));
    APitch.Ed->SetText(std::to_string(q.increase));
  }
  // Pending messages from the updates are handled while Loading is still set, so they don't run
  // the trial; one run then applies the recalled settings.
  vcl::Application->ProcessMessages();
  Trial.Loading = false;
  DoQuantize(false);
}

}  // namespace tw
