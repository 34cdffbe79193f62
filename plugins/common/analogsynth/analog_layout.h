#pragma once
// The face of the analog synth window as data: ten groups of rows, each row of
// one kind with its controls, numbered in table order so that control i shows
// and edits patch value i. Both synths number 79 controls, 0 to 78: Pelmor's
// value 76 (the glide) is a hidden control of the "Pitch bend range" row,
// Quillet's is the slider "Portamento Time".
//
//   a group's switch       at (group X, group Y)
//   control j of a row     at (group X + 40, row Y + 17j + 18)
//   the first row          at group Y + 18; each next row the previous row's
//                          Y plus its kind's advance (ControlCount × 17 + 26)
//
// Plain data: the window fills its table from it when it is first shown.

#include <array>

#include "plugins/common/analogsynth/analog_patch.h"

namespace tw::analog {

// What a control is drawn as.
enum TSynthWidget : int {
  kWidgetHidden = -1,  // Pelmor's value 76: drawn nowhere, hit nowhere
  kWidgetWave6 = 0,    // six-choice wave selector
  kWidgetSlider = 1,
  kWidgetSwitch = 2,
  kWidgetWave5 = 3,  // five-choice wave selector
};

// The choices of a wave selector (0 for any other widget).
int WaveChoices(int widgetKind);

constexpr float kNoCenter = -1.0f;
constexpr int kMaxRows = 10;
constexpr int kMaxRowControls = 10;
constexpr int kGroupCount = 10;
constexpr int kMaxControls = 100;

struct TSynthRowControl {
  int WidgetKind = kWidgetHidden;
  const char* ControlCaption = "";
  int Item = -1;  // control number
  float Center = kNoCenter;
  int Steps = 0;  // 0: continuous
};

struct TSynthRow {
  const char* Caption = "";
  int Kind = 0;
  int ControlCount = 0;  // the controls drawn in the row (the hidden one is not)
  int Y = 0;             // the row's top on the face
  std::array<TSynthRowControl, kMaxRowControls> Controls{};
};

struct TSynthGroup {
  const char* Caption = "";
  bool HasSwitch = false;
  int X = 0, Y = 0, Width = 0, Height = 0;
  std::array<TSynthRow, kMaxRows> Rows{};
  int RowCount = 0;
  int SwitchItem = -1;
};

// One numbered control.
struct TSynthControl {
  int X = 0, Y = 0;
  int Group = 0, Row = 0;
  int Control = 0;  // its place in the row; -1 for a switch
  int WidgetKind = kWidgetHidden;
  int Steps = 0;
  float LastDrawn = 0;  // the value last drawn (the window's)
  float Center = kNoCenter;
};

struct TSynthLayout {
  std::array<TSynthGroup, kGroupCount> Groups{};
  std::array<TSynthControl, kMaxControls> Controls{};
  int ControlCount = 0;
};

// How far the next row starts below the top of a row of this kind.
int RowAdvance(int kind);

// The whole table of a synth, numbered.
TSynthLayout BuildSynthLayout(TAnalogKind kind);

}  // namespace tw::analog
