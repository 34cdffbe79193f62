#pragma once
// The audio mixer: an MDI child that shows the eight masters, the eight
// buses and the 256 audio tracks as horizontal strips, one strip a row, with
// volume, pan, bus sends, the strip switches, the five insert slots, signal
// lamps and level meters. It keeps no mixer state of its own: every value is
// the engine's, read and written through the audio project; a timer polls
// them and redraws only the cells whose values moved. The client area below
// the tool bar is drawn into one off-screen bitmap from a sheet of widget
// parts.
//
// Rows -32..255: masters 1..8 are rows -32..-17 and buses 1..8 rows -16..-1,
// two rows each (the first carries the controls, the second only its own
// level meter); tracks 1..256 are rows 0..255. The engine index of a bus or
// master row r (its first row) is r / 2 + 8.
//
// Sections of a strip: 0 volume, 1 pan, 7..11 insert slots 1..5, 12..19 sends
// to buses 1..8.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/mix_records.h"
#include "audio/project_file/song_project.h"
#include "platform/vcl/vcl.h"

namespace tw {

class AudioEngine;
class AudioProject;
class TFaderGroup;
class TFaderGroups;
class TGUIDIB;

constexpr int kAMixerFirstRow = -32;
constexpr int kAMixerLastRow = 255;
constexpr int kAMixerRowCount = kAMixerLastRow - kAMixerFirstRow + 1;  // 288
constexpr int kAMixerSections = 20;
constexpr int kSectionVolume = 0;
constexpr int kSectionPan = 1;
constexpr int kSectionFirstSlot = 7;
constexpr int kSectionFirstSend = 12;
constexpr int kAMixerRowHeight = 18;
constexpr int kAMixerHeaderHeight = 19;  // the header row and its gap

// What the window last showed of one strip.
struct TAMixerStrip {
  bool Exists = false;
  // on, record arm, mute, solo, input monitor, link, automation read, write
  std::array<uint8_t, 8> Switch{};
  std::array<int32_t, kAMixerSections> Value{};
  std::array<int32_t, kAMixerSections> Flash{};
  uint8_t Signal = 0;
  float PeakHold = 0;
  float Level = 0;
  std::array<uint8_t, 5> SlotOn{};
  std::array<std::string, 5> SlotName;
  int32_t Gen = -1;  // the settings generation last seen
};

class TFo_AMixer : public vcl::TForm {
 public:
  TFo_AMixer(vcl::TComponent* owner, const SongProject& project);
  ~TFo_AMixer() override;

  // ---- controls
  vcl::TPanel* Pa_Mixer;
  vcl::TSpeedButton* Bu_Name;
  vcl::TSpeedButton* Bu_Sig;
  vcl::TSpeedButton* Bu_Level;
  vcl::TSpeedButton* Bu_IE;
  vcl::TSpeedButton* Bu_Bus;
  vcl::TSpeedButton* Bu_EQ;  // hidden
  vcl::TSpeedButton* Bu_GroupON;
  vcl::TSpeedButton* Bu_GroupOFF;
  vcl::TComboBox* Co_Group;
  vcl::TSpeedButton* Bu_Store;
  vcl::TSpeedButton* Bu_Delete;
  vcl::TScrollBar* Sc_Mixer;
  vcl::TScrollBar* Sc_Dummy;
  vcl::TTimer* Ti_Check;
  vcl::TImage* Im_Parts;
  vcl::TPopupMenu* Po_PlugIn;
  vcl::TMenuItem* PP_Edit;
  vcl::TMenuItem* PP_Library;
  vcl::TMenuItem* PP_NoEffect;
  vcl::TMenuItem* PP_Sep0;
  vcl::TMenuItem* PP_TWXEffect;

  // ---- handlers
  void FormActivate(vcl::TObject* Sender);
  void FormClick(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormCreate(vcl::TObject* Sender);
  void FormDblClick(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormPaint(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void Sc_MixerChange(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void ViewButtonClick(vcl::TObject* Sender);
  void Po_PlugInPopup(vcl::TObject* Sender);
  void PP_EditClick(vcl::TObject* Sender);
  void PP_LibraryClick(vcl::TObject* Sender);
  void PP_NoEffectClick(vcl::TObject* Sender);
  void PP_TWXEffectClick(vcl::TObject* Sender);
  void PP_PlugInClick(vcl::TObject* Sender);
  void Bu_GroupONClick(vcl::TObject* Sender);
  void Bu_GroupOFFClick(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void Co_GroupClick(vcl::TObject* Sender);
  // The wheel: |delta| div 40 rows, downward for a negative delta.
  void WheelScroll(int delta);

  // ---- drawing
  void BuildParts();
  void DrawNumberCell(int row, bool blit);
  void DrawNameCell(int row, bool blit);
  void DrawSignalCell(int row, bool blit);
  void DrawLevelCell(int row, bool blit);
  void DrawControlCell(int row, int section, bool blit);
  void DrawEffectCell(int row, int section, bool blit);
  void DrawButton(int row, int button, bool blit);
  void DrawRow(int row, bool blit);
  void DrawCellFrame(const vcl::TRect& rect, bool exists, uint32_t colour, bool useColour, bool flash);

  // ---- editing
  // The start values of the dragged strip and its group; false when the
  // section does not apply to the row. position: the dragged strip's.
  bool CaptureGroupValues(int row, int section, int& position);
  // Touches the automation of the drag's parameter; the parameter or -1.
  int TouchAutomation(int row, int section);
  // Sets the target (and its group) and redraws; the target's new value.
  int ApplyControlValue(int row, int section, int value);
  void ReleaseAutomation(int row, int section);

  // ---- what the window shows (tests)
  // The name cell's text: a track's or bus's name, a master's output device.
  std::string NameText(int row) const;
  const TAMixerStrip& Strip(int row) const { return strips_[static_cast<size_t>(row - kAMixerFirstRow)]; }
  int FirstRow() const { return Sc_Mixer->Position(); }
  int PageRows() const { return page_; }
  int SectionX(int section) const { return sectionX_[static_cast<size_t>(section)]; }
  bool SectionShown(int section) const { return shown_[static_cast<size_t>(section)]; }
  bool SectionExpanded(int section) const { return expanded_[static_cast<size_t>(section)]; }
  int SignalX() const { return signalX_; }
  int LevelX() const { return levelX_; }
  // The left edge of the eight strip buttons.
  int ButtonX() const { return sectionX_[kSectionPan] - 144; }
  // The top of a row in client coordinates (below the tool bar); -1 when
  // the row is not visible.
  int RowTop(int row) const;
  int ToolBarHeight() const;
  vcl::TBitmap* Picture() const { return bitmap_.get(); }
  bool Dragging() const { return dragging_; }
  bool RowPaint() const { return rowPaint_; }
  // Whether a section applies to a row (bus sends only to higher buses, no
  // pan for buses and masters in surround mode ...).
  bool Applicable(int row, int section) const;

 private:
  void BuildControls();
  AudioProject& Project() const;
  AudioEngine& Engine() const;
  TFaderGroup& Groups() const;
  static bool IsPairRow(int row) { return row < 0; }
  static int PairFirst(int row) { return (row & 1) != 0 ? row - 1 : row; }
  static int BusOf(int row) { return row / 2 + 8; }
  bool RowExists(int row) const;
  TAMixerStrip& S(int row) { return strips_[static_cast<size_t>(row - kAMixerFirstRow)]; }
  void Layout();
  void Repaint(bool force);
  void ForceRepaint() { lastFirst_ = -101; }
  void Blit(const vcl::TRect& rect);
  void Yield();
  int RowY(int row) const;  // in the bitmap, -1 when not visible
  int SectionWidth(int section) const;
  uint8_t GroupOf(int row) const;
  uint32_t FaceColour() const;
  // Engine reads.
  int ReadValue(int row, int section) const;
  bool ReadSwitch(int row, int k) const;
  void ReadSlot(int row, int slot, uint8_t& on, int32_t& type, std::string& name) const;
  void ReadWhole(int row);
  void PollRow(int row, int dt, bool first);
  void MoveShown(int row, int section, int engineValue, int dt);
  int DisplayPosition(int row, int section) const;
  // Mouse helpers.
  int RowAt(int y) const;
  int SectionAt(int x) const;
  void SetSwitch(int row, int k, bool on);
  void ToggleButton(int row, int k, bool group);
  void ToggleSelection(int row);
  void DrawValueBox(int row, int section, int value);
  bool SlotOf(int& row, int& slot) const;
  void WriteSlot(int row, int slot, const TEffectSlot& s);
  bool ReadSlotRecord(int row, int slot, TEffectSlot& s) const;
  void FocusRow(int row);
  // Registers the mixer as meter user 0 (on) or drops its registration; the
  // registration has a token of its own, so an older mixer destroyed late
  // leaves a newer one's meters on.
  void LevelMeterUser(bool on);

  SongProject project_;
  std::vector<TAMixerStrip> strips_;
  std::unique_ptr<vcl::TBitmap> bitmap_;
  std::unique_ptr<TGUIDIB> parts_;
  std::array<int, kAMixerSections> sectionX_{};
  std::array<bool, kAMixerSections> shown_{};
  std::array<bool, kAMixerSections> expanded_{};
  int signalX_ = -1;
  int levelX_ = -1;
  int rightX_ = 0;
  int page_ = 1;
  int lastFirst_ = -101;
  bool closing_ = false;
  uint64_t meterToken_ = 0;
  bool resizing_ = false;
  bool partsBuilt_ = false;
  bool firstPoll_ = true;
  int lastSurround_ = 0;
  int64_t lastTick_ = -1;
  int32_t groupsCount_ = -1;
  int32_t groupCount_ = -1;
  int pluginItems_ = -1;

  // Drag state.
  bool dragging_ = false;
  int dragRow_ = 0;
  int dragSection_ = 0;
  int grabOffset_ = 0;
  int knobY_ = 0;
  int dragGroup_ = 0;
  int autoParam_ = -1;
  bool rowPaint_ = false;
  bool leftDown_ = false;
  int anchorRow_ = -1;
  std::array<int, 256> startValue_{};
  int pressRow_ = 0;  // the strip whose group the drag moves
  int pressX_ = 0;
  int pressY_ = 0;
  vcl::TShiftState pressShift_ = 0;
  bool slotPending_ = false;
  int slotRow_ = 0;
  int slotIndex_ = 0;
};

}  // namespace tw
