#pragma once
// The MIDI mixer TFo_Mixer: a tool window (MDI child, Tag 255, one at a time)
// with one 18-pixel row per music track (tracks 3..258). A row shows the
// track's number in its fader-group colour, its name, its patch, an activity
// lamp, a level meter, the keys it holds, record arm, mute and solo, and up to
// 17 controller cells drawn as knobs or faders. What the cells show is read
// from the live scene (what was last sent on the track's port and channel),
// not from the song's events.
//
// Moving a control acts as played input: the control change goes to the
// MIDI-input handler as if from input port 0, so it passes the input filter,
// is echoed on the current track with MIDI thru and recorded when the track
// is armed. Fader groups (audio/fader_groups.h, the MIDI mixer's grouping)
// move the controls of their tracks together; named groupings and named
// mixes (stored scenes) are kept in the two combo boxes.
//
// Everything is drawn into an off-screen bitmap from a sheet of control faces
// made at show; the timer redraws only the cells whose values moved.
//
// User-interface thread only.

#include <array>
#include <utility>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audioedit/mixers/mixer_common.h"
#include "core/settings/settings_file.h"
#include "platform/vcl/vcl.h"

namespace tw {

class AudioProject;
class MidiPorts;
class Sequencer;
class TFaderGroups;

constexpr int kMixerRows = 256;           // music tracks 3..258
constexpr int kMixerControllers = 17;     // controller columns 0..16
constexpr int kMixerColumns = 22;         // 0..16, then the five below
constexpr int kColName = 17;
constexpr int kColSig = 18;
constexpr int kColLevel = 19;
constexpr int kColKey = 20;
constexpr int kColPatch = 21;
constexpr int kMixerRowHeight = 18;
constexpr int kMixerNumberWidth = 26;
constexpr uint8_t kValueUnset = 255;

// One row: what was last drawn of a music track.
struct TTrackM {
  uint8_t Exists = 0;
  uint8_t RecArm = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  std::array<uint8_t, kMixerControllers> Values;
  std::array<int32_t, kMixerControllers> Flash{};
  int32_t PatchFlash = 0;
  int32_t SigTimer = 0;
  int32_t Meter = 0;
  int32_t Peak = 0;
  int32_t PeakHoldTime = 0;
  // MIDI port: bank MSB | bank LSB << 8 | program << 16 (0xFFFFFF none);
  // soft-synth port: the track's view counter.
  int32_t BankProgram = 0xFFFFFF;
  std::array<uint8_t, 128> Keys{};
  std::string Name;
  int32_t PitchBend = 0x4000;
  int32_t Aftertouch = 0;
  TTrackM() { Values.fill(kValueUnset); }
};

class TFo_Mixer : public TWheelForm {
 public:
  explicit TFo_Mixer(vcl::TComponent* owner, Sequencer* seq = nullptr, AudioProject* project = nullptr,
                     MidiPorts* ports = nullptr);
  ~TFo_Mixer() override;

  vcl::TPanel* Pa_Mixer;
  vcl::TSpeedButton *Bu_Name, *Bu_Patch, *Bu_Sig, *Bu_Level, *Bu_Key;
  vcl::TSpeedButton *Bu_Eff, *Bu_Wav, *Bu_Env, *Bu_Port;
  vcl::TComboBox* Co_MGroup;
  vcl::TSpeedButton *Bu_MStore, *Bu_MDelete;
  vcl::TSpeedButton *Bu_GroupON, *Bu_GroupOFF;
  vcl::TComboBox* Co_Group;
  vcl::TSpeedButton *Bu_Store, *Bu_Delete;
  vcl::TScrollBar* Sc_Mixer;
  vcl::TScrollBar* Sc_Dummy;
  vcl::TPopupMenu* Po_PlugIn;
  vcl::TMenuItem *PP_Edit, *PP_NoAssign, *PP_Sep0;
  vcl::TTimer* Ti_Check;

  // The rows (index track - 3) and the column model.
  std::vector<TTrackM> Rows;
  std::array<bool, kMixerColumns> Shown{};
  std::array<int, kMixerColumns> ColX{};
  std::array<bool, kMixerControllers> IsFader{};
  std::array<int, 3> ButtonX{};  // record arm, mute, solo
  int RowWidth = 0;
  int FirstDrawn = -1;           // -1: lay out and draw everything anew

  // Drag state.
  bool Dragging = false;
  int DragTrack = 0;
  int DragColumn = 0;
  int DragGrab = 0;              // fader: grab offset; knob: centre y
  int DragCentreX = 0;
  int ActiveGroup = 0;
  std::array<int32_t, kMixerRows> StartValues{};
  int PrevTrack = 0;
  bool LeftHeld = false;
  vcl::TPoint DownPoint;
  int PendingPatchTrack = -1;    // the patch picker for this track on the click
  int PendingPlugIn = -1;        // the plug-in menu for this soft synth on the click
  vcl::TPoint PendingPlugInAt;

  // ---- handlers
  void FormShow(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormClick(vcl::TObject* Sender);
  void FormDblClick(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseWheel(int WheelDelta) override;
  void Sc_MixerChange(vcl::TObject* Sender);
  void Bu_EffClick(vcl::TObject* Sender);
  void Bu_LevelClick(vcl::TObject* Sender);
  void Bu_GroupONClick(vcl::TObject* Sender);
  void Bu_GroupOFFClick(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Co_GroupClick(vcl::TObject* Sender);
  void Bu_MStoreClick(vcl::TObject* Sender);
  void Bu_MDeleteClick(vcl::TObject* Sender);
  void Co_MGroupClick(vcl::TObject* Sender);
  void PP_EditClick(vcl::TObject* Sender);
  void PP_NoAssignClick(vcl::TObject* Sender);
  void PlugInMenuClick(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);

  // One refresh with elapsedMs since the previous one (the timer measures it
  // with timeGetTime, at most 100 ms).
  void Refresh(int elapsedMs);

  // ---- drawing: each into the off-screen bitmap, copied to the window when
  // toScreen; a row out of view or a column not shown draws nothing.
  void DrawCellFrame(int row, int column, bool toScreen);
  void DrawTrackNo(int row, bool toScreen);
  void DrawName(int row, bool toScreen);
  void DrawPatch(int row, bool toScreen);
  void DrawButton(int row, int button, bool toScreen);
  void DrawSig(int row, bool toScreen);
  void DrawLevel(int row, bool toScreen);
  void DrawKeyboard(int row, bool toScreen);
  void DrawControl(int row, int column, bool toScreen);
  void DrawRow(int row, bool toScreen);

  // ---- editing
  int BeginGroupDrag(int row, int column);
  int ApplyGroupDrag(int row, int column, int value);
  // The control change of column on a track, handed to MIDI input.
  void SendValue(int track, int column, int value);
  // The patch cell's text of a row.
  std::string PatchText(int row) const;
  // The name cell's text of a row: the track's name as it reads (the song
  // holds code page 932 bytes).
  std::string NameText(int row) const;
  // The grid's picture (header and visible rows).
  vcl::TBitmap* Grid() const { return grid_.get(); }
  int GridTop() const;
  int PageRows() const;
  // The x of a controller column's hit area and its width (0 when hidden).
  int ControlWidth(int column) const;

 private:
  void BuildControls();
  void MakeParts();
  void LayoutColumns();
  void DrawHeader();
  void DrawTextCell(int row, int column, vcl::TColor face, const std::string& text, bool toScreen);
  void DrawGrid();
  void ReadRow(int row);
  void UpdateScroll();
  void CopyCell(int x, int y, int w, int h);
  void CopyFace(int sx, int sy, int w, int h, int dx, int dy, bool dim);
  int RowY(int row) const;  // in the grid, -1 out of view
  bool RowVisible(int row) const { return RowY(row) >= 0; }
  int TrackAt(int gridY) const;
  int ControllerAt(int x) const;
  int KnobValueAt(int X, int Y) const;
  void ToggleButton(int track, int button, bool groupRule);
  std::array<std::pair<vcl::TSpeedButton*, WindowKey>, 9> ViewKeys() const;
  void ReadViews();
  void WriteViews();

  Sequencer& seq_;
  AudioProject& project_;
  MidiPorts& ports_;
  TFaderGroups& groups_;
  std::unique_ptr<vcl::TBitmap> grid_;
  std::unique_ptr<vcl::TBitmap> parts_;  // Im_Parts: normal faces, then the dimmed ones
  std::array<int32_t, 259> viewCounts_{};
  int32_t groupsSeen_ = -1;
  int32_t currentSeen_ = -1;
  int32_t scenesSeen_ = -1;
  ElapsedClock clock_;
  int periodCarry_ = 0;
  bool closing_ = true;
  bool resizing_ = false;
  int pluginItems_ = 0;
  int pluginSynth_ = -1;  // the soft synth the plug-in menu was opened for
  vcl::TColor bg_ = 0, cell_ = 0, numFace_ = 0, patchFlash_ = 0, cellDim_ = 0;
  vcl::TColor light_ = 0, lightDim_ = 0, dark_ = 0, darkDim_ = 0, gridLine_ = 0, gridLineDim_ = 0;
};

// The open MIDI mixer, nullptr when none.
TFo_Mixer* MidiMixerWindow();

}  // namespace tw
