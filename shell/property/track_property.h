#pragma once
// The track property window TFo_Property: a small stay-on-top tool window
// that shows one track as a column of drawn rows, each a label and a value
// shown as text or a fader: the current MIDI track while a MIDI editor is the
// edit target, the focused audio strip (track, bus or master) while an audio
// editor is. Faders are dragged, buttons toggle, names are typed into an
// edit, ports and channels are picked from a list, the patch opens the patch
// picker, effect slots open a menu. A timer reads the song and the engine and
// repaints only when something shown has changed, so the window follows
// edits made anywhere else. One instance; it frees itself when closed.
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

class AudioProject;
class MidiPorts;
class Sequencer;
class TGUIDIB;

// One row.
struct TPPT {
  std::string Caption;
  int32_t Id = 0;
  // 0/100 the track row with buttons, 1/101 a name, 2/102 an output, 103 an
  // input, 3 the patch, 5 an effect slot, 10 a fader.
  int32_t Style = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Value = 0;
  // 0 shown and editable, -1 shown only, -2 not shown (blank, no mouse).
  int32_t State = 0;
  std::string Text;  // shown instead of the number when not empty
};

constexpr int kPropertyRowHeight = 22;
constexpr int kPropertyFaceWidth = 220;
constexpr int kPropertyMaxRows = 32;
constexpr int kLastMidiTrack = 258;
constexpr int kFirstAudioStrip = -16;
constexpr int kLastAudioStrip = 255;

class TFo_Property : public vcl::TForm {
 public:
  explicit TFo_Property(vcl::TComponent* owner, Sequencer* seq = nullptr, AudioProject* project = nullptr,
                        MidiPorts* ports = nullptr);
  ~TFo_Property() override;

  int32_t IsAudio = 0;
  // The MIDI track (0..258), or the audio strip: 0..255 tracks, -8..-1 buses
  // 1 to 8, -16..-9 masters 1 to 8 (bus index strip + 8).
  int32_t CurrentItem = 0;
  bool TrackExists = false;
  int32_t SurroundMode = 0;
  int32_t RowCount = 0;
  std::array<TPPT, kPropertyMaxRows> Rows;
  int32_t DragKind = 0;  // 10 while a fader is dragged
  int32_t DragRow = 0;
  int32_t LastX = 0;
  std::array<bool, 8> ButtonShown{};

  vcl::TImage* Im_Pict;
  vcl::TEdit* Ed_Text;
  vcl::TComboBox* Co_List;
  vcl::TButton* Bu_Enter;
  vcl::TTimer* Ti_Check;
  vcl::TPopupMenu* Po_PlugIn;
  vcl::TMenuItem *PP_Edit, *PP_Library, *PP_NoEffect, *PP_Sep0, *PP_TWXEffect;

  void FormShow(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void FormDblClick(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void Co_ListClick(vcl::TObject* Sender);
  void Bu_EnterClick(vcl::TObject* Sender);
  void Po_PlugInPopup(vcl::TObject* Sender);
  void PP_EditClick(vcl::TObject* Sender);
  void PP_LibraryClick(vcl::TObject* Sender);
  void PP_NoEffectClick(vcl::TObject* Sender);
  void PP_TWXEffectClick(vcl::TObject* Sender);
  void PlugInItemClick(vcl::TObject* Sender);

  // The rows and the face for the edit target's kind and the output layout.
  void BuildFace();
  // Commits and hides the name editor and the list picker.
  void CloseEditors();
  void SetRowFromX(int row, int X);
  void ClearRowValue(int row);
  // Reads every row anew; true when anything shown changed.
  bool RefreshRows();

 private:
  void ReadRow(TPPT& row);
  void ReadMidiRow(TPPT& row);
  void ReadAudioRow(TPPT& row);
  void ClickTrackRow(int X);
  void OpenNameEditor(int row);
  void OpenList(int row);
  void ClickPatch();
  // The effect slot of the row DragRow: read, and store back.
  bool ReadSlot(struct TEffectSlot& slot) const;
  void StoreSlot(const struct TEffectSlot& slot);
  std::string PatchText(int track) const;
  int ScreenRight() const;

  Sequencer& seq_;
  AudioProject& project_;
  MidiPorts& ports_;
  std::unique_ptr<TGUIDIB> face_;
  std::unique_ptr<TGUIDIB> thumb_;
  std::array<std::unique_ptr<TGUIDIB>, 8> pressed_;
  std::unique_ptr<vcl::TBitmap> buffer_;
  int pluginItems_ = 0;
};

// The main window's one property window: shown (made when there is none)
// and brought to the front; closed.
void ShowPropertyWindow();
void ClosePropertyWindow();
// The open property window, nullptr when none.
TFo_Property* PropertyWindow();

}  // namespace tw
