#pragma once
// The XY mixer TFo_XYMixer: every existing track as a small disc on a plane
// whose two axes each carry one mixing parameter; an item's place shows the
// track's two values and dragging it sets them. Selected or grouped items
// move together, a ring around each item shows its level.
//
// One class, two modes, both open at the same time as tool windows: the MIDI
// mode (music tracks; the MIDI mixer's 17 controller columns, sent as played
// input, and the MIDI mixer's fader groups) and the audio mode (audio tracks;
// volume, pan or surround angle and the eight bus sends, written through the
// audio project and recorded as automation while playing; the audio
// mixer's fader groups).
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audioedit/mixers/mixer_common.h"
#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class AudioProject;
class MidiPorts;
class Sequencer;
class TFaderGroups;
class TGUIDIB;

// Axis kinds: 0 none ("Fix"); 10..26 MIDI mixer column kind - 10; 100 audio
// volume, 101 pan (surround angle), 110..117 send to bus kind - 109.
constexpr int kAxisFix = 0;
constexpr int kAxisMidiFirst = 10;
constexpr int kAxisVolume = 100;
constexpr int kAxisPan = 101;
constexpr int kAxisSendFirst = 110;

class TFo_XYMixer : public vcl::TForm {
 public:
  TFo_XYMixer(vcl::TComponent* owner, bool audioMode, Sequencer* seq = nullptr, AudioProject* project = nullptr,
              AudioEngine* engine = nullptr, MidiPorts* ports = nullptr);
  ~TFo_XYMixer() override;

  vcl::TPanel* Pa_Mixer;
  vcl::TSpeedButton* Bu_Name;
  vcl::TLabel *La_X, *La_Y;
  vcl::TComboBox *Co_X, *Co_Y;
  vcl::TSpeedButton *Bu_GroupON, *Bu_GroupOFF;
  vcl::TComboBox* Co_Group;
  vcl::TSpeedButton *Bu_Store, *Bu_Delete;
  vcl::TPaintBox* Im_Draw;
  vcl::TTimer* Ti_Check;

  bool AudioMode = false;
  int TrackOffset = 3;
  std::vector<int> ItemTrack;
  std::vector<float> PosX, PosY, DragStartX, DragStartY;
  std::vector<int> RingRadius;
  int ItemCount() const { return static_cast<int>(ItemTrack.size()); }
  std::vector<int> AxisKind, AxisMin, AxisMax;
  int32_t SeenChangeCount = -1;
  int SeenSurroundMode = -1;
  bool Dragging = false;
  vcl::TPoint DragStart;
  bool HasBand = false;
  vcl::TPoint BandCorner;
  int DragItem = -1;
  int ActiveGroup = 0;
  int TouchX = -1;
  int TouchY = -1;
  bool PaintRequested = false;

  // ---- operations
  void BuildAxes();
  void RefreshItems();
  float AxisPosition(int item, int axis) const;
  int SetAxisValue(int item, int axis, float fraction);
  vcl::TPoint ItemPoint(int item) const;
  void DrawRings();
  int TouchAutomation(int track, int axis);
  // Ends every touch of the drag, on the tracks touched at the press.
  void ReleaseAutomation();
  void DeselectAll();
  // The axis chosen in a list (index into the axis table).
  int AxisX() const;
  int AxisY() const;

  // ---- handlers
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void Co_XClick(vcl::TObject* Sender);
  void Bu_NameClick(vcl::TObject* Sender);
  void Im_DrawPaint(vcl::TObject* Sender);
  void Im_DrawPaint2(vcl::TObject* Sender);
  void Im_DrawMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Im_DrawMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void Im_DrawMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_GroupONClick(vcl::TObject* Sender);
  void Bu_GroupOFFClick(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Co_GroupClick(vcl::TObject* Sender);

  // The plane as last drawn.
  vcl::TBitmap* Picture() const { return buffer_.get(); }

 private:
  void BuildControls();
  void MakeFaces();
  int ReadValue(int item, int axis) const;
  int ItemGroup(int item) const;
  void EndDrag();
  void DrawBand();
  void ShowDragValues();
  void CopyToScreen();
  int32_t ChangeCount() const;
  // The tracks automation of a touch acts on.
  std::vector<int> TouchedTracks(int track, bool pan) const;
  // (track, parameter) of each touch not yet released: the press deselects
  // the other items after touching them, so the release cannot ask the
  // groups again.
  std::vector<std::pair<int, int>> touches_;

  Sequencer& seq_;
  AudioProject& project_;
  AudioEngine& engine_;
  MidiPorts& ports_;
  TFaderGroups& groups_;
  std::unique_ptr<vcl::TBitmap> buffer_;
  std::unique_ptr<TGUIDIB> itemFace_;     // Im_Item
  std::unique_ptr<TGUIDIB> itemSelected_; // Im_ItemSelected
  int32_t groupsSeen_ = -1;
  int32_t currentSeen_ = -1;
  bool closing_ = false;
  bool shown_ = false;
  // The audio mode's registration as a level-meter user; 0 while it has none.
  uint64_t meterToken_ = 0;
};

}  // namespace tw
