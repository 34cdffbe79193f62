#pragma once
// The surround pan window TFo_SPan: one audio track on the surround circle of
// a 5.1 or 6.1 layout, seen from above with the front at the top. A dot marks
// the track's angle and radius, lines show the speaker directions, and each
// speaker carries the gain in decibels the position gives it. Eleven faders
// beside the field set the seven speaker trims, the project's front and rear
// speaker angles and the centre and rear-centre divergences. Dragging the dot
// writes angle and radius (captured as automation while writing is on).
//
// Several can be open, one per press on a track's surround pan cell; each
// frees itself when closed and closes itself when the output layout changes.
// User-interface thread only.

#include <array>
#include <memory>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class AudioProject;
class TGUIDIB;

// sin(B) / sin(A + B), angles in degrees.
float SineLawGain(float A, float B);

// The display gains of a track's surround position: indexes 0..6 are L, R,
// C, SW, SL, SR, SC (SW is never computed and stays 0). channelCount 6 (5.1)
// or 7 (6.1); any other count leaves every gain 0.
struct SpeakerGains {
  std::array<float, 8> Gains{};
  std::array<float, 8> PairGains{};
};
// angle, radius (0..256), front and rear speaker angles, centre and
// rear-centre divergences (percent).
SpeakerGains ComputeSpeakerGains(int channelCount, int angle, int radius, int front, int rear, int centreDiv,
                                 int rearDiv);

class TFo_SPan : public vcl::TForm {
 public:
  TFo_SPan(vcl::TComponent* owner, AudioProject* project = nullptr, AudioEngine* engine = nullptr);
  ~TFo_SPan() override;

  vcl::TImage* Im_SPan;
  vcl::TImage* Im_FaderT;
  vcl::TTimer* Ti_Check;

  int ChannelCount = 0;
  int Track = 0;
  std::array<int, 13> Values{};
  std::array<float, 8> Gains{};
  std::array<float, 8> PairGains{};
  int DragMode = 0;
  int ChangeGenSeen = -1;
  int SurroundModeSeen = -1;
  int DownX = 0, DownY = 0;
  int LastDragMode = 0;

  void SetTrack(int track) { Track = track; }
  void LoadTrackParams();
  void CalcSpeakerGains();

  void FormShow(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormDblClick(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Ti_CheckTimer(vcl::TObject* Sender);

  // The picture as last painted.
  vcl::TBitmap* Picture() const { return buffer_.get(); }
  // The label of fader i (0..10) in the current layout; blank when it has none.
  std::string FaderLabel(int i) const;

 private:
  void BuildFace();
  void Repaint();

  AudioProject& project_;
  AudioEngine& engine_;
  std::string labelRow_;
  std::string layoutName_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> knob_;
  std::unique_ptr<vcl::TBitmap> buffer_;
  bool closing_ = false;
};

// A new surround pan window for track of engine's project, owned by the main
// window (by the application when there is none), shown.
TFo_SPan* OpenSurroundPan(int track, AudioEngine& engine);

}  // namespace tw
