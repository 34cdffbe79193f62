// The analog synth window's group tables and their numbering, as data: both
// synths number controls 0..78 in patch order, with the places, widgets,
// centres and steps the face draws and the mouse hits.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugins/common/analogsynth/analog_layout.h"

namespace tw::analog {
namespace {

// The two synth kinds, looped over by every test here that checks a whole layout.
constexpr TAnalogKind kKinds[] = {TAnalogKind::Pelmor, TAnalogKind::Quillet};

// Walks the groups in order, a group's switch first and then its rows control by control, and
// requires each number to be one more than the last seen, so the walk order alone proves the patch
// order.
TEST(AnalogLayout, BothSynthsNumberSeventyNineControlsInPatchOrder) {
  for (TAnalogKind kind : kKinds) {
    const TSynthLayout l = BuildSynthLayout(kind);
    // ASSERT leaves the test on a wrong count, so l.Controls is never indexed by a layout whose
    // size differs from kSettingCount.
    ASSERT_EQ(l.ControlCount, kSettingCount) << SectionName(kind);
    // Every row control and switch names its own number, each number once.
    std::set<int> named;
    // Starting at -1 means the first number named anywhere must be 0.
    int previous = -1;
    for (const TSynthGroup& g : l.Groups) {
      // The switch is numbered before the group's rows, so it must follow the last number of the
      // group before.
      if (g.HasSwitch) {
        EXPECT_EQ(g.SwitchItem, previous + 1) << g.Caption;
        named.insert(previous = g.SwitchItem);
        // The number a switch names must also be drawn as a switch in the control table, tying the
        // groups to l.Controls.
        EXPECT_EQ(l.Controls[g.SwitchItem].WidgetKind, kWidgetSwitch);
      }
      for (int r = 0; r < g.RowCount; ++r) {
        for (int j = 0; j < g.Rows[r].ControlCount; ++j) {
          // Item is the patch index the row control edits, the same index l.Controls is looked up
          // by.
          const int item = g.Rows[r].Controls[j].Item;
          // Pelmor's glide comes between the master level and the bend range.
          EXPECT_EQ(item, kind == TAnalogKind::Pelmor && item == kBendRange ? previous + 2 : previous + 1);
          // Setting previous here chains the check, so each control is measured against the one
          // just before it, whichever group that was in.
          named.insert(previous = item);
        }
      }
    }
    // The set drops repeats, so its size counts distinct numbers: on Pelmor the number skipped
    // before the bend range belongs to no row and 78 remain; Quillet's rows and switches name all
    // 79.
    EXPECT_EQ(named.size(), kind == TAnalogKind::Pelmor ? 78u : 79u);
  }
}

// What each patch value is drawn as: the switches, the selectors with their
// choices, the stepped sliders; the rest are sliders.
TEST(AnalogLayout, WidgetsFollowThePatchTable) {
  // The expected widget starts as a slider and later rules override earlier ones: the main
  // oscillators' rule replaces the wave list, and on Pelmor the hidden glide replaces everything.
  for (TAnalogKind kind : kKinds) {
    const TSynthLayout l = BuildSynthLayout(kind);
    const bool pelmor = kind == TAnalogKind::Pelmor;
    for (int i = 0; i < kSettingCount; ++i) {
      const TSynthControl& c = l.Controls[i];
      int widget = kWidgetSlider;
      if (i == kOsc2On || i == kAmOn || i == kFmOn || i == kFilterOn || i == kMasterOn) widget = kWidgetSwitch;
      // Six-choice selectors at indices 7 and 10, the same two offsets 14 further on, kAm and kAm
      // + 7, the FM wave and the two LFO waves.
      for (const int wave : {7, 10, 14 + 7, 14 + 10, int{kAm}, kAm + 7, int{kFmWave}, int{kCutoffLfo}, int{kResonanceLfo}}) {
        if (i == wave) widget = kWidgetWave6;
      }
      // The main oscillator selectors have five choices on Pelmor and six on Quillet, as
      // WaveChoices on control 0 confirms after the loop.
      if (i == kOsc1 || i == kOsc2) widget = pelmor ? kWidgetWave5 : kWidgetWave6;
      if (i == kGlide && pelmor) widget = kWidgetHidden;
      EXPECT_EQ(c.WidgetKind, widget) << SectionName(kind) << " control " << i;
      // Indices 3, 17 and 31 are stepped sliders of 25 positions and the bend range one of 13;
      // every other control must report 0 steps.
      const int steps = i == 3 || i == 17 || i == 31 ? 25 : i == kBendRange ? 13 : 0;
      EXPECT_EQ(c.Steps, steps) << SectionName(kind) << " control " << i;
    }
    EXPECT_EQ(WaveChoices(l.Controls[0].WidgetKind), pelmor ? 5 : 6);
    EXPECT_EQ(WaveChoices(l.Controls[kAm].WidgetKind), 6);
  }
  // Quillet's value 76 is a slider centred at 0 in the row "Portamento Time".
  const TSynthLayout q = BuildSynthLayout(TAnalogKind::Quillet);
  // kGlide is 76, hidden on Pelmor but a real slider on Quillet.
  const TSynthControl& portamento = q.Controls[kGlide];
  EXPECT_EQ(portamento.Center, 0.0f);
  EXPECT_STREQ(q.Groups[8].Rows[portamento.Row].Caption, "Portamento Time");
  // Quillet's group 8, which holds the portamento row, is 43 taller than Pelmor's, the same figure
  // RowAdvance gives for kinds 3, 6, 7 and 8.
  EXPECT_EQ(q.Groups[8].Height, 190);
  EXPECT_EQ(BuildSynthLayout(TAnalogKind::Pelmor).Groups[8].Height, 147);
}

// Each case finds a control by patch index, reaches its row through Group and Row and its slot
// through Control, then checks the slot names the same index back.
TEST(AnalogLayout, CentresAndCaptions) {
  struct Case {
    TAnalogKind kind;
    int item;
    float center;
    const char* row;
    const char* caption;
  };
  // Row and control captions recur across indices and kinds, so each case pins the index as well
  // as the words; kNoCenter marks a slider with no centre.
  const Case cases[] = {
      {TAnalogKind::Pelmor, 1, kNoCenter, "Oscillator", "Level"},
      {TAnalogKind::Pelmor, 2, 0.5f, "Oscillator", "Detune"},
      {TAnalogKind::Pelmor, 4, 0.5f, "Oscillator", "PWM"},
      {TAnalogKind::Quillet, 4, 0.5f, "Oscillator", "Warp"},
      {TAnalogKind::Pelmor, 32, 0.5f, "Oscillator", "Warp"},  // the AM row of kind 10
      {TAnalogKind::Pelmor, 8, 0.0f, "LFO Pitch", "Depth"},
      {TAnalogKind::Pelmor, 12, kNoCenter, "LFO PWM", "Pitch"},
      {TAnalogKind::Quillet, 12, kNoCenter, "LFO Warp", "Pitch"},
      {TAnalogKind::Pelmor, 40, 0.0f, "Oscillator", "Level"},  // FM, kind 4
      {TAnalogKind::Pelmor, 41, 0.5f, "Oscillator", "Detune"},
      {TAnalogKind::Pelmor, 42, 0.0f, "Oscillator", "Phase"},
      {TAnalogKind::Pelmor, 44, 0.5f, "Attack Level", "Sense"},
      {TAnalogKind::Pelmor, 47, kNoCenter, "Attack Time", ""},
      {TAnalogKind::Pelmor, 54, 1.0f, "Filter", "Cutoff"},
      {TAnalogKind::Pelmor, 55, 0.0f, "Filter", "Reso."},
      {TAnalogKind::Pelmor, 66, 0.5f, "Release Resonance", ""},
      {TAnalogKind::Pelmor, 75, 0.0f, "Master Level", ""},
      {TAnalogKind::Quillet, 77, 0.0f, "Pitch bend range", ""},
      {TAnalogKind::Quillet, 78, 0.5f, "Master Tune", ""},
  };
  for (const Case& c : cases) {
    const TSynthLayout l = BuildSynthLayout(c.kind);
    const TSynthControl& ctl = l.Controls[c.item];
    const TSynthRow& row = l.Groups[ctl.Group].Rows[ctl.Row];
    EXPECT_EQ(ctl.Center, c.center) << c.item;
    EXPECT_STREQ(row.Caption, c.row) << c.item;
    EXPECT_STREQ(row.Controls[ctl.Control].ControlCaption, c.caption) << c.item;
    EXPECT_EQ(row.Controls[ctl.Control].Item, c.item);
  }
}

// Switches at the group's corner; control j of a row at (group X + 40, row Y
// + 17j + 18); the first row at group Y + 18.
TEST(AnalogLayout, PlacesOfControls) {
  struct Case {
    TAnalogKind kind;
    int item, x, y;
  };
  // Pelmor's hidden 76 shares its place with 77, and from there Pelmor's later rows sit 43 higher
  // than Quillet's: 78 is at 334 on Pelmor and 377 on Quillet.
  const Case cases[] = {
      {TAnalogKind::Pelmor, 0, 48, 68},    {TAnalogKind::Pelmor, 6, 48, 170},   {TAnalogKind::Pelmor, 7, 48, 213},
      {TAnalogKind::Pelmor, 12, 48, 324},  {TAnalogKind::Pelmor, 13, 144, 32},  {TAnalogKind::Pelmor, 14, 184, 68},
      {TAnalogKind::Pelmor, 27, 280, 32},  {TAnalogKind::Pelmor, 28, 320, 68},  {TAnalogKind::Pelmor, 35, 320, 213},
      {TAnalogKind::Pelmor, 38, 280, 280}, {TAnalogKind::Pelmor, 42, 320, 367}, {TAnalogKind::Pelmor, 43, 456, 68},
      {TAnalogKind::Pelmor, 46, 456, 145}, {TAnalogKind::Pelmor, 47, 456, 214}, {TAnalogKind::Pelmor, 52, 456, 351},
      {TAnalogKind::Pelmor, 53, 552, 32},  {TAnalogKind::Pelmor, 55, 592, 85},  {TAnalogKind::Pelmor, 56, 592, 128},
      {TAnalogKind::Pelmor, 67, 592, 445}, {TAnalogKind::Pelmor, 68, 728, 68},  {TAnalogKind::Pelmor, 73, 728, 179},
      {TAnalogKind::Pelmor, 74, 688, 212}, {TAnalogKind::Pelmor, 75, 728, 248}, {TAnalogKind::Pelmor, 76, 728, 291},
      {TAnalogKind::Pelmor, 77, 728, 291}, {TAnalogKind::Pelmor, 78, 728, 334}, {TAnalogKind::Quillet, 0, 48, 68},
      {TAnalogKind::Quillet, 35, 320, 213}, {TAnalogKind::Quillet, 75, 728, 248}, {TAnalogKind::Quillet, 76, 728, 291},
      {TAnalogKind::Quillet, 77, 728, 334}, {TAnalogKind::Quillet, 78, 728, 377},
  };
  for (const Case& c : cases) {
    const TSynthLayout l = BuildSynthLayout(c.kind);
    const TSynthControl& ctl = l.Controls[c.item];
    EXPECT_EQ(ctl.X, c.x) << SectionName(c.kind) << " control " << c.item;
    EXPECT_EQ(ctl.Y, c.y) << SectionName(c.kind) << " control " << c.item;
  }
}

// Kinds share advances: 0 and 10 take 145, 1 takes 77, 4 takes 94, 2, 5 and 9 take 60, and 3, 6, 7
// and 8 take 43.
TEST(AnalogLayout, RowAdvancesAndBoxes) {
  const int advances[][2] = {{0, 145}, {10, 145}, {1, 77}, {2, 60}, {3, 43}, {6, 43},
                             {4, 94},  {5, 60},   {7, 43}, {8, 43}, {9, 60}};
  for (const auto& [kind, advance] : advances) EXPECT_EQ(RowAdvance(kind), advance) << "kind " << kind;
  // Every row's box lies inside its group's box.
  for (TAnalogKind kind : kKinds) {
    for (const TSynthGroup& g : BuildSynthLayout(kind).Groups) {
      for (int r = 0; r < g.RowCount; ++r) {
        const TSynthRow& row = g.Rows[r];
        // 18 is where the group caption's text box ends in the face test (top 4, twice the size
        // 7), so no row starts over the caption.
        EXPECT_GE(row.Y, g.Y + 18);
        // A row's box is its caption's 18 pixels plus 17 per control, the same spacing the
        // controls are placed at; its bottom may touch but not pass the group's bottom edge.
        EXPECT_LE(row.Y + row.ControlCount * 17 + 18, g.Y + g.Height) << g.Caption << " row " << r;
      }
    }
  }
}

}  // namespace
}  // namespace tw::analog
