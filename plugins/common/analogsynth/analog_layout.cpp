/*
 * Turns two fixed tables into the numbered control table of a synth window. GroupSpec derives each
 * group of the chosen synth from the Pelmor table, and FillRowKind gives each row its controls
 * according to the row's kind. BuildSynthLayout then walks the groups and rows in order, handing
 * out control numbers one after another. It places each control with the same row arithmetic that
 * RowAdvance reports. Because numbers follow table order, the order of groups, of rows and of the
 * AddControl calls decides which patch value each control edits.
 */
#include "plugins/common/analogsynth/analog_layout.h"

namespace tw::analog {

namespace {

// One row of a group table. The first entry whose caption is nullptr ends the list, so the
// default-initialised rest of a rows array ends it too.
struct TLayoutRowSpec {
  const char* caption = nullptr;  // nullptr: no more rows
  int kind = 0;
};

// Rows beyond those listed are value-initialised, so their nullptr caption stops the row loop of
// BuildSynthLayout.
struct TLayoutGroupSpec {
  const char* caption;
  bool hasSwitch;
  int x, y, width, height;
  TLayoutRowSpec rows[kMaxRows];
};

constexpr float kMid = 0.5f;

// Appends at ControlCount and then counts the control. No kind here adds more than seven, below
// kMaxRowControls. The control number (Item) is filled in later by BuildSynthLayout.
void AddControl(TSynthRow& row, int widget, const char* caption, float center, int steps = 0) {
  TSynthRowControl& c = row.Controls[static_cast<size_t>(row.ControlCount++)];
  c.WidgetKind = widget;
  c.ControlCaption = caption;
  c.Center = center;
  c.Steps = steps;
}

// The controls of a row of this kind: caption, widget, centre and steps.
void FillRowKind(TSynthRow& row, TAnalogKind synth) {
  const bool pelmor = synth == TAnalogKind::Pelmor;
  switch (row.Kind) {
    case 0:
    case 10: {
      // Pelmor's oscillators: five waves and a pulse width; its AM unit (kind
      // 10) and Quillet's oscillators: six waves and a warp.
      const bool pulse = pelmor && row.Kind == 0;
      AddControl(row, pulse ? kWidgetWave5 : kWidgetWave6, "Wave", kNoCenter);
      AddControl(row, kWidgetSlider, "Level", kNoCenter);
      AddControl(row, kWidgetSlider, "Detune", kMid);
      // The 25 steps give 24 intervals, one per semitone of the patch code's Semis, with step 12
      // at the centre 0.5.
      AddControl(row, kWidgetSlider, "Trnspse", kMid, 25);
      AddControl(row, kWidgetSlider, pulse ? "PWM" : "Warp", kMid);
      AddControl(row, kWidgetSlider, pulse ? "P.A.Sns" : "W.A.Sns", kMid);
      AddControl(row, kWidgetSlider, pulse ? "P.V.Sns" : "W.V.Sns", kMid);
      break;
    }
    case 1:
      AddControl(row, kWidgetWave6, "Wave", kNoCenter);
      AddControl(row, kWidgetSlider, "Depth", 0);
      AddControl(row, kWidgetSlider, "Pitch", kNoCenter);
      break;
    case 2:
      AddControl(row, kWidgetSlider, "", kMid);
      AddControl(row, kWidgetSlider, "Sense", kMid);
      break;
    case 3:
    case 6: AddControl(row, kWidgetSlider, "", 0); break;
    case 4:
      AddControl(row, kWidgetWave6, "Wave", kNoCenter);
      AddControl(row, kWidgetSlider, "Level", 0);
      AddControl(row, kWidgetSlider, "Detune", kMid);
      AddControl(row, kWidgetSlider, "Phase", 0);
      break;
    case 5:
      // Center is where a drag catches the knob, so cutoff settles at 1 and resonance at 0.
      AddControl(row, kWidgetSlider, "Cutoff", 1);
      AddControl(row, kWidgetSlider, "Reso.", 0);
      break;
    // With 13 steps, a drag on the bend range lands on multiples of 1/12.
    case 7: AddControl(row, kWidgetSlider, "", 0, 13); break;
    case 8: AddControl(row, kWidgetSlider, "", kMid); break;
    case 9:
      AddControl(row, kWidgetSlider, "", kNoCenter);
      AddControl(row, kWidgetSlider, "Sense", kMid);
      break;
    // An unknown kind gets no controls, so its row advances only 26.
    default: break;
  }
}

// Pelmor's groups; Quillet's differ in the third rows of groups 0 and 1, the
// first row of group 2 and the master group.
constexpr TLayoutGroupSpec kPelmorGroups[kGroupCount] = {
    {"Oscillator 1", false, 8, 32, 128, 317, {{"Oscillator", 0}, {"LFO Pitch", 1}, {"LFO PWM", 1}}},
    {"Oscillator 2", true, 144, 32, 128, 317, {{"Oscillator", 0}, {"LFO Pitch", 1}, {"LFO PWM", 1}}},
    {"AM", true, 280, 32, 128, 240, {{"Oscillator", 10}, {"LFO Pitch", 1}}},
    {"FM", true, 280, 280, 128, 112, {{"Oscillator", 4}}},
    {"Amplifier", false, 416, 32, 128, 138, {{"Attack Level", 2}, {"Sustain Level", 2}}},
    {"EG", false, 416, 178, 128, 198, {{"Attack Time", 9}, {"Decay Time", 9}, {"Release Time", 9}}},
    {"Filter",
     true,
     552,
     32,
     128,
     438,
     {{"Filter", 5},
      {"Attack Cutoff", 2},
      {"Sustain Cutoff", 2},
      {"Release Cutoff", 2},
      {"Attack Resonance", 2},
      {"Sustain Resonance", 2},
      {"Release Resonance", 2}}},
    {"", false, 688, 32, 128, 172, {{"LFO Cutoff", 1}, {"LFO Resonance", 1}}},
    {"Master", true, 688, 212, 128, 147, {{"Master Level", 3}, {"Pitch bend range", 7}, {"Master Tune", 8}}},
    {"", false, 680, 32, 8, 172, {}},
};

// Starts from a copy of Pelmor's group g and edits only the copy, so g must be below kGroupCount.
// For Quillet's master group, rows 1 and 2 move down one place so that "Portamento Time" (kind 6)
// becomes the second row and takes number 76 ahead of the bend range. rows[3] was the terminator;
// rows[4] stays nullptr and ends the list. The height grows from 147 to 190 because a kind-6 row
// advances 1×17+26 = 43.
TLayoutGroupSpec GroupSpec(TAnalogKind synth, int g) {
  TLayoutGroupSpec spec = kPelmorGroups[g];
  if (synth == TAnalogKind::Pelmor) return spec;
  switch (g) {
    case 0:
    case 1: spec.rows[2].caption = "LFO Warp"; break;
    // Quillet's AM row uses kind 0, which for Quillet fills the same seven controls as kind 10.
    case 2: spec.rows[0].kind = 0; break;
    case 8:
      spec.height = 190;
      spec.rows[3] = spec.rows[2];
      spec.rows[2] = spec.rows[1];
      spec.rows[1] = {"Portamento Time", 6};
      break;
    default: break;
  }
  return spec;
}

}  // namespace

int WaveChoices(int widgetKind) {
  switch (widgetKind) {
    case kWidgetWave6: return 6;
    case kWidgetWave5: return 5;
    default: return 0;
  }
}

// Builds a throwaway row only to count its drawn controls. The count is the same for both synths,
// and the hidden glide control is added outside FillRowKind, so the bend-range row still advances
// 43. Example: an oscillator row has seven controls and advances 7×17+26 = 145. In group 0 the
// rows therefore start at Y 50, 195 and 272 and end at 349, which is the group's top 32 plus its
// height 317.
int RowAdvance(int kind) {
  TSynthRow row;
  row.Kind = kind;
  FillRowKind(row, TAnalogKind::Quillet);  // the hidden control takes no room
  return row.ControlCount * 17 + 18 + 8;
}

TSynthLayout BuildSynthLayout(TAnalogKind kind) {
  TSynthLayout layout;
  int next = 0;
  // Hands out the next control number. Once kMaxControls numbers are used it stores nothing and
  // answers -1, which becomes the Item or SwitchItem. Both synths stop at 79.
  auto add = [&](TSynthControl c) {
    if (next >= kMaxControls) return -1;
    layout.Controls[static_cast<size_t>(next)] = c;
    return next++;
  };
  for (int g = 0; g < kGroupCount; ++g) {
    const TLayoutGroupSpec spec = GroupSpec(kind, g);
    TSynthGroup& group = layout.Groups[static_cast<size_t>(g)];
    group.Caption = spec.caption;
    group.HasSwitch = spec.hasSwitch;
    group.X = spec.x;
    group.Y = spec.y;
    group.Width = spec.width;
    group.Height = spec.height;
    // The switch is numbered before the group's rows, so it takes the value just ahead of its
    // block: 13 for oscillator 2, 74 for the master group.
    if (group.HasSwitch) {
      TSynthControl c;
      c.X = group.X;
      c.Y = group.Y;
      c.Group = g;
      c.Row = 0;
      c.Control = -1;
      c.WidgetKind = kWidgetSwitch;
      group.SwitchItem = add(c);
    }
    int y = group.Y + 18;
    for (const TLayoutRowSpec& r : spec.rows) {
      if (r.caption == nullptr) break;
      const int rowIndex = group.RowCount++;
      TSynthRow& row = group.Rows[static_cast<size_t>(rowIndex)];
      row.Caption = r.caption;
      row.Kind = r.kind;
      row.Y = y;
      FillRowKind(row, kind);
      // Gives control j of this row its face position. The hidden control uses j = 0, so it shares
      // the bend-range slider's place, group and row.
      auto place = [&](int j) {
        TSynthControl c;
        c.X = group.X + 40;
        c.Y = row.Y + 17 * j + 18;
        c.Group = g;
        c.Row = rowIndex;
        c.Control = j;
        return c;
      };
      // Pelmor keeps its glide where Quillet has "Portamento Time": a control
      // of its own, drawn nowhere, just before the bend range's slider.
      if (row.Kind == 7 && kind == TAnalogKind::Pelmor) add(place(0));
      for (int j = 0; j < row.ControlCount; ++j) {
        TSynthRowControl& rc = row.Controls[static_cast<size_t>(j)];
        TSynthControl c = place(j);
        c.WidgetKind = rc.WidgetKind;
        c.Center = rc.Center;
        c.Steps = rc.Steps;
        // The row keeps its control's number, which lets the window find a control, such as the
        // first wave selector, from its group and row.
        rc.Item = add(c);
      }
      y += RowAdvance(row.Kind);
    }
  }
  layout.ControlCount = next;
  return layout;
}

}  // namespace tw::analog
