#pragma once
// The sound-card mixer window TFo_SCMix: a tool window (MDI child, Tag 255,
// one at a time) that shows the controls of the sound cards' own mixers as
// rows of switches and sliders (a row per device, per destination line and
// per source line), lets the user change them and stores and recalls named
// mixes. The live mix and the named mixes are the audio engine's TSCMixers;
// the window draws the live mix, reads the drivers' values from its timer and
// writes a control's value when the user changes it.
//
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "audioedit/mixers/mixer_common.h"
#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class TSCMix;
class TSCMixers;

constexpr int kSCMixRowHeight = 30;
constexpr int kSCMixCellWidth = 145;
// Pixels of drag that span a slider's whole range.
constexpr int kSCMixSliderTravel = 128;

class TFo_SCMix : public TWheelForm {
 public:
  explicit TFo_SCMix(vcl::TComponent* owner, AudioEngine* engine = nullptr);
  ~TFo_SCMix() override;

  vcl::TPanel* Pa_Mixer;
  vcl::TComboBox* Co_Group;
  vcl::TSpeedButton *Bu_Store, *Bu_Delete;
  vcl::TScrollBar* Sc_Mixer;
  vcl::TScrollBar* Sc_Dummy;
  vcl::TTimer* Ti_Check;

  // First shown strip and the rows that fit.
  int FirstStrip = 0;
  int VisibleRows = 1;
  // Drag of a slider.
  bool Dragging = false;
  int DragStrip = -1;
  int DragControl = -1;
  int PressX = 0;
  float PressPosition = 0.0f;

  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseWheel(int WheelDelta) override;
  void Sc_MixerChange(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Co_GroupClick(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);

  // The drawing: one row (strip), one control cell.
  void DrawRow(int strip, bool toScreen);
  void DrawControl(int strip, int control, bool toScreen);
  // The live mix, nullptr when the engine has no sound-card mixers.
  TSCMix* Mix() const;
  vcl::TBitmap* Picture() const { return bitmap_.get(); }

 private:
  void BuildControls();
  void MakeParts();
  void FillMixes();
  void Layout(bool afterScroll);
  void ScrollTo(int strip);
  int StripY(int strip) const;  // in the bitmap, -1 out of view
  void CopyRow(int y, int x, int w);

  AudioEngine& engine_;
  TSCMixers* mixers_ = nullptr;
  std::unique_ptr<vcl::TBitmap> bitmap_;
  std::unique_ptr<vcl::TBitmap> parts_;  // Im_Parts
  int changeSeen_ = -1;
  int stripsSeen_ = 0;  // the strips the layout was made for
  bool closing_ = true;
  bool resizing_ = false;
};

}  // namespace tw
