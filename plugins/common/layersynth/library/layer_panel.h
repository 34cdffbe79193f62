#pragma once
// TPlugGUI, the front panel of the layered synths: a table of groups (framed
// areas with a caption) and a table of controls, each tied to one byte of a
// group's record in the state block, and the images the window copies when it
// paints. Everything is drawn once, off screen, with the widget kit; painting
// only copies rectangles (and draws the Mix Mode name and the graphs).
//
// Kinds of control:
//   0        switch, the byte toggles between 0 and 128
//   1        slider over 86 pixels (Steps positions when Steps > 0)
//   4, 12    no control (the byte has none)
//   10       six-wave selector, byte Round(i·128/5) for wave i
//   11..99   text display (11: the Mix Mode name)
//   100..    "Edit" button that picks an editor target: 10000·unit +
//            100·editor + n, editor 1 LFO, 2 envelope, 3 system effect,
//            4 pattern (the string synth)
//
// Kalvex's panel is 849 × 480 on the base colour 0xC0B890; Dorine's (the same
// class with its own table) is 849 × 441 on 0xB09060.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/vcl/vcl_types.h"
#include "widgets/guidib.h"

namespace tw::layer {

enum class PanelLayout { Kalvex, Dorine };

struct TGUIGroup {
  std::string Caption;
  vcl::TRect Rect{};
  uint8_t* Data = nullptr;  // the group's record; the window binds it
};

struct TGUIParam {
  std::string Caption;
  int X = 0, Y = 0;  // the caption's place; the control sits to its right
  // An Int32: the editor kinds reach 50301, beyond a 16-bit field.
  int32_t Kind = 1;
  uint8_t Steps = 0;  // 0 continuous, else the positions of a slider
  float Default = 0;  // 0..1
  int ParamIndex = 0;  // byte offset within the group's record
  int GroupIndex = 0;
};

// Kinds of control and the editor kinds the window tells apart.
enum : int32_t {
  kKindSwitch = 0,
  kKindSlider = 1,
  kKindNone = 4,
  kKindWave = 10,
  kKindMixMode = 11,
  kKindNone2 = 12,
  kKindEditor = 100,
};
constexpr int kEditorLfo = 1, kEditorEnvelope = 2, kEditorEffect = 3, kEditorPattern = 4;
// The editor of an editor kind (0 for the others).
constexpr int EditorOf(int kind) { return kind >= kKindEditor ? (kind / 100) % 100 : 0; }

// One row of a group's table: its caption, kind, slider steps and default.
struct TGUIRow {
  const char* Caption;
  int32_t Kind;
  int Steps = 0;
  float Default = 0;
};

// The places the window and the mouse share.
constexpr int kSliderTravel = 86;
constexpr int kWaveStep = 14;
constexpr int kHeaderTop = 8;
constexpr int kHeaderButtonWidth = 64;
constexpr int kHeaderLeft[4] = {561, 633, 705, 777};  // Library, Save, Load, Clear
constexpr int kToneLeft = 192, kLayerSwitchLeft = 174, kLayerStep = 88;
constexpr int kEditWidth = 97, kEditHeight = 13;
constexpr const char* kMixModeNames[6] = {"Mono", "Stereo", "3+1", "Quad", "5.1", "6.1"};

class TPlugGUI {
 public:
  static constexpr int kMaxGroups = 11, kMaxParams = 101;
  static constexpr int kFaceWidth = 849;

  // Fills the tables of the layout (SetupLayout or SetupLayout2).
  explicit TPlugGUI(PanelLayout layout);
  ~TPlugGUI();
  TPlugGUI(const TPlugGUI&) = delete;
  TPlugGUI& operator=(const TPlugGUI&) = delete;

  PanelLayout Layout() const { return layout_; }
  int FaceHeight() const { return layout_ == PanelLayout::Kalvex ? 480 : 441; }
  TPixel BaseColor() const { return layout_ == PanelLayout::Kalvex ? 0xC0B890u : 0xB09060u; }
  const char* Title() const { return layout_ == PanelLayout::Kalvex ? "Kalvex" : "Dorine"; }
  // The group of the envelope editor and, for Dorine, the pattern group.
  int EnvelopeGroup() const { return layout_ == PanelLayout::Kalvex ? 8 : 7; }
  int LfoGroup() const { return layout_ == PanelLayout::Kalvex ? 5 : 3; }
  int PatternGroup() const { return layout_ == PanelLayout::Kalvex ? -1 : 2; }
  // The first of the 16 envelope sliders.
  int FirstEnvelopeParam() const { return LastParam - 15; }

  // Renders every image (BuildImages or BuildImages2); once per panel.
  void Prepare();
  bool Prepared() const { return Face != nullptr; }

  // The pixels of the controls' places.
  static vcl::TRect ControlRect(const TGUIParam& p);
  static int KnobLeft(const TGUIParam& p, int byte);
  static int WaveOf(int byte);
  static int WaveByte(int wave);
  static int DefaultByte(const TGUIParam& p);

  std::unique_ptr<TGUIDIB> Face;
  std::unique_ptr<TGUIDIB> Knob;
  std::unique_ptr<TGUIDIB> KnobAtDefault;
  std::unique_ptr<TGUIDIB> WaveGlyphs;  // 88 × 13
  std::unique_ptr<TGUIDIB> SwitchOn;    // 18 × 18
  std::unique_ptr<TGUIDIB> LayerLed;    // 18 × 18
  std::unique_ptr<TGUIDIB> ToneButtons[4];
  std::unique_ptr<TGUIDIB> EditButton;
  TGUIGroup Groups[kMaxGroups];
  TGUIParam Params[kMaxParams];
  int LastGroup = -1;
  int LastParam = -1;
  vcl::TRect AdsrRect{};
  int AdsrLeft = 0, AdsrTop = 0;
  vcl::TRect PatternRect{};  // Dorine's pattern editor area

  void DrawPanel(TGUIDIB& dib);
  void DrawGroup(TGUIDIB& dib, const vcl::TRect& rect, const std::string& caption);

 private:
  void SetupLayout();
  void SetupLayout2();
  void BuildImages();
  void BuildImages2();
  int AddGroup(const std::string& caption, int left, int top, int right, int bottom);
  void AddParam(int group, const std::string& caption, int x, int y, int kind, int steps = 0, float def = 0,
                int index = -1);
  // The rows into group, one under the other from (x, top).
  void AddRows(int group, int x, int top, std::span<const TGUIRow> rows);
  // Adds the envelope group below the groups from..to and its 16 sliders,
  // drawn onto dib.
  void AddEnvelopeEditor(TGUIDIB& dib, const vcl::TRect& rect);
  void DrawControl(TGUIDIB& dib, const TGUIParam& p);
  void DrawToneButtons(TGUIDIB& dib);
  void CutImages(TGUIDIB& dib);

  PanelLayout layout_;
};

}  // namespace tw::layer
