#pragma once
// TFo_VeskDisp, the editor window of Pelmor and Quillet: the window shell
// (tool window, caption, Escape hides), the factory presets written when it is
// created, the patch routines (default and Clear patches, the recalculation
// after an edit, the program files ".ov0" of the 404 bytes of the patch), and
// the face on which every patch value 0 to 78 is a control.
//
// The face (826 × 480) is built on the first showing from the group table
// (analog_layout.h): the noise gradient, the group and row boxes, the captions
// in "Arial", the title, the unlit controls and the four header buttons
// Library, Save, Load and Clear. The lit wave button strip (Im_WaveBtn), the
// lit switch (Im_SoftSW) and the two knobs (Im_SliderT, and Im_SliderT2 for a
// slider standing at its centre) are drawn over it when painting:
//
//   wave selector of n choices   choice k = Round((n − 1)v) lit at
//                                (X − 4 + 14k, Y), 13 × 13
//   slider                       knob at (X − 6 + Round(75v), Y + 1)
//   switch                       lit when v > 0, (X + 3, Y + 3), 12 × 12
//
// Mouse (left button only): the header buttons when 8 ≤ y ≤ 24; else the
// first control hit, in number order: a wave selector on X − 4 ≤ x ≤ X + 85,
// Y ≤ y ≤ Y + 14 picks choice (x − X + 4) div 14 (held to 0..n − 1); a slider
// only on its knob, then dragged at 1/75 a pixel, in steps where it has them,
// snapping to its centre within one pixel; a switch on its 19 × 19 square
// toggles between 0 and 1. Every change stores the value (relaxed), redraws
// the control and recalculates.
//
// Threads: the window runs on the user-interface thread only. The audio side's
// controllers write patch values too, so the window reads every value with a
// relaxed load, and replaces the whole patch only inside the shell's exclusive
// section. A controller that changed a value the window shows raises the
// engine's redraw counter; the window's timer takes that request and redraws
// the controls whose values moved (one redraw for a burst).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/graphics.h"
#include "plugins/common/analogsynth/analog_layout.h"
#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/shell/plug_editor.h"

namespace tw {
class TGUIDIB;
}

namespace tw::vcl {
class TTimer;
}

namespace tw::analog {

class TAnalogModuleBase;

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  explicit TFo_VeskDisp(TAnalogModuleBase& module);
  ~TFo_VeskDisp() override;

  static constexpr int kFaceWidth = 826;
  static constexpr int kFaceHeight = 480;
  // The header buttons, hit when 8 ≤ y ≤ 24 and Left ≤ x ≤ Left + 64.
  enum THeaderButton : int { kLibrary = 0, kSave, kLoad, kClear, kNoButton };
  static constexpr int kHeaderLeft[4] = {538, 610, 682, 754};
  static constexpr int kHeaderTop = 8;

  TAnalogModuleBase& Synth() const { return synth_; }

  // ---- the patch routines ---------------------------------------------------
  // Patch value i (0..100; 100 as its Int32 bits), read with a relaxed load.
  float Value(int index) const;
  // A window edit: the value written (relaxed), then ApplyPatch.
  void EditValue(int index, float value);
  // The recalculation: holds the audio side off, reconfigures the sounding
  // voices and derives the settings.
  void ApplyPatch();
  // The default patch (with the controller values), then ApplyPatch.
  void SetDefaultPatch();
  // The Clear patch (with the controller values), then ApplyPatch.
  void SetInitPatch();
  // Program files: Save writes the 404 bytes of the patch, copied field by
  // field, through the safe save; Load reads up to 404 bytes over a copy of
  // the patch (a shorter file replaces the leading values), checks the copy
  // and puts it in place with the audio side held off. A file that cannot be
  // opened or read changes nothing. False on failure.
  bool SavePatchFile(const std::string& path) const;
  bool LoadPatchFile(const std::string& path);

  // ---- the face -----------------------------------------------------------
  // The group table and the numbered controls (filled on the first showing).
  bool Built() const { return built_; }
  const TSynthLayout& Layout() const { return layout_; }
  const TSynthControl& Control(int i) const { return layout_.Controls[static_cast<size_t>(i)]; }
  int ControlCount() const { return layout_.ControlCount; }
  // The knob's left edge for a slider's value: X − 6 + Round(75v).
  static int KnobLeft(const TSynthControl& c, float v);
  // The lit choice of a wave selector for its value: Round((n − 1)v).
  static int WaveChoice(const TSynthControl& c, float v);

  // Paints the whole window from the face (when visible).
  void FormPaint();
  // Redraws one control (when visible): its strip of the face restored, its
  // state drawn, LastDrawn stored, the strip shown.
  void RedrawControl(int i);
  // Redraws every control whose value differs from the one last drawn.
  void RefreshControls();
  // The timer's turn: when the audio side asked for a redraw since the last
  // turn, RefreshControls; true when a request was pending.
  bool TakeRedrawRequest();

  // ---- the mouse and the header buttons ---------------------------------------
  bool Dragging() const { return dragging_; }
  int DragItem() const { return dragItem_; }
  void LibraryClick();
  void SaveClick();
  void LoadClick();
  void ClearClick();

  void SetVisible(bool visible) override;
  // SetData, the Library's recall or Cancel, or Load replaced the patch.
  void BlockChanged() override;

  // The face without lit controls; the lit images; the picture last composed.
  std::unique_ptr<TGUIDIB> Im_Face;
  std::unique_ptr<TGUIDIB> Im_WaveBtn;   // 88 × 13: choice k at (14k, 0)–(14k + 13, 13)
  std::unique_ptr<TGUIDIB> Im_SoftSW;    // 18 × 18
  std::unique_ptr<TGUIDIB> Im_SliderT;   // 11 × 11
  std::unique_ptr<TGUIDIB> Im_SliderT2;  // 11 × 11, at the centre
  const vcl::TBitmap& BackBuffer() const { return backBuffer_; }
  vcl::TOpenDialog* OD_Open = nullptr;
  vcl::TSaveDialog* SD_Save = nullptr;

 protected:
  void BeforeShow() override;

 private:
  void Build();
  // Draws control i's state into the back buffer and stores LastDrawn.
  void DrawControlState(int i);
  void MouseDown(vcl::TMouseButton button, int x, int y);
  void MouseMove(int x);
  void MouseUp(vcl::TMouseButton button);
  void DragTo(int x);

  TAnalogModuleBase& synth_;
  TSynthLayout layout_;
  bool built_ = false;
  vcl::TBitmap backBuffer_;
  uint32_t redrawSeen_ = 0;
  vcl::TTimer* redrawTimer_ = nullptr;
  bool dragging_ = false;
  int dragItem_ = -1;
  int dragX_ = 0;
  float dragValue_ = 0;
};

}  // namespace tw::analog
