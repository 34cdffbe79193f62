#pragma once
// The audio control editor TFo_AControl: an MDI child that draws, for one
// chosen parameter (volume, pan, the eight bus sends, surround angle or
// radius), the automation points of the audio tracks it shows as a line
// graph over song time (0.1 ms units), and lets the user draw new points
// freehand, as a straight line or as one of two curves, or erase a time
// range. Several can be open; each has an item in the main window's Window
// menu. The points are audio events of the live audio event list, changed
// only through ReplaceAutomation and DrawAutomationLine.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_events.h"
#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class AudioProject;
class Song;

// Zoom tables by zoom index 0..12 (0.1 ms, the last in bars).
int AControlScale(int z);
int AControlGridStep(int z);
int AControlLabelStep(int z);
int AControlMeasureStep(int z);
// The clock label of a ruler time at zoom z: [hh:]mm:ss[.hh].
std::string AControlClockLabel(int64_t t, int z);

class TFo_AControl : public vcl::TForm {
 public:
  TFo_AControl(vcl::TComponent* owner, AudioEngine& engine);
  ~TFo_AControl() override;

  vcl::TPanel* Pa_AControl;
  vcl::TLabel* La_Track;
  vcl::TEdit* Ed_Track;
  vcl::TUpDown* Sc_Track;
  vcl::TSpeedButton *Bu_Eraser, *Bu_Write;
  vcl::TComboBox* Co_View;
  vcl::TLabel *La_Info1, *La_Info2;
  vcl::TSpeedButton *Bu_MBT, *Bu_HMS;
  vcl::TCheckBox* Ch_AutoScroll;
  vcl::TScrollBar* Sc_Time;
  vcl::TButton *Bu_Detail, *Bu_Rough;
  vcl::TScrollBar* Sc_Dummy;
  vcl::TTimer* Ti_Check;
  vcl::TPopupMenu* Po_Write;
  vcl::TMenuItem *PW_Free, *PW_Line, *PW_Curb1, *PW_Curb2;
  vcl::TMenuItem* WindowMenuItem = nullptr;

  // ---- state
  std::array<uint8_t, 256> Shown{};
  int ShownCount = 0;
  int EditedTrack = -1;
  std::array<int32_t, 256> EventGenSeen{};
  int32_t EventChangeSeen = -1;
  std::vector<int> AllEvents;   // indexes of events of shown tracks
  std::vector<int> ViewEvents;  // those visible
  // The memo of where the last visible list began: its left time, and the
  // position in AllEvents of the first event that had not ended before it
  // (every event before that one ended earlier, so a view further right
  // starts its search there). It holds for the event change count it was
  // made at; RefreshEvent drops it.
  int64_t ViewMemoLeft = -1;
  size_t ViewMemoFirst = 0;
  int32_t ViewMemoChange = -1;
  int64_t LeftTime = 0, RightTime = 0, SongEndTime = 0;
  int EndMeasureSeen = -1;
  int Zoom = 6;
  int64_t HoverTime = -1, PlayTime = -1;
  int MouseMode = 0;  // 0 idle, 2 erase, 15 free, 16 line, 17 curve up, 18 curve right
  int64_t PressTime = 0, CurTime = 0, PrevTime = 0;
  int PressValue = 0, CurValue = 0, PrevValue = 0;
  int MarkerX = 0, MarkerY = 0;
  std::vector<TAEvent> FreePoints;
  bool Closing = false;

  // ---- routines
  static int32_t ViewParameter(int item);
  int ViewItem() const;
  int ToolBarHeight() const;
  int BitmapHeight() const { return bitmap_->Height(); }
  int BitmapWidth() const { return bitmap_->Width(); }
  int Scale() const { return AControlScale(Zoom); }
  void RefreshEvent();
  void RefreshViewEvent();
  void RefreshCaption();
  void AutoScrollViewCheck();
  void CheckScroll();
  void Sc_TimeCheckPosition();
  std::string GetCVString(int y) const;
  std::string GetCloString(int64_t time) const;
  std::string ValueText(int v) const;
  void ICEvent(int track, int32_t time, int32_t word);
  void DrawHoverLine(int64_t time);
  void FormPaint(int mode);
  // The value at a form y (below the tool bar); false over the ruler or when
  // the picture is too low.
  bool ValueAt(int y, int& value) const;
  int64_t TimeAt(int x) const { return static_cast<int64_t>(Scale()) * (x - 32) + LeftTime; }
  void SetZoom(int z);

  // ---- handlers
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormPaint2(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseWheel(int delta, vcl::TShiftState shift);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void Sc_TrackClick(bool up);
  void Sc_TimeScroll(vcl::TScrollCode code, int& pos);
  void Bu_DetailClick(vcl::TObject* Sender);
  void Bu_RoughClick(vcl::TObject* Sender);

  vcl::TBitmap* Picture() const { return bitmap_.get(); }

 protected:
  void WndProc(vcl::TMessage& message) override;

 private:
  void BuildControls();
  void DrawPoints(vcl::TCanvas& c);
  void DrawRuler(vcl::TCanvas& c);
  void DrawAudioBackground(vcl::TCanvas& c);
  void DrawPlayLine(int64_t time);
  void ScrollLine(int direction, bool rebuild);
  int ValueY(int v) const;
  int TimeX(int64_t t) const;
  void ShowBitmap();
  void XorVertical(int64_t time);
  Song& song() const;

  AudioEngine& engine_;
  AudioProject& project_;
  std::unique_ptr<vcl::TBitmap> bitmap_;
};

}  // namespace tw
