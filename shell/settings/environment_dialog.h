#pragma once
// The environment settings dialog (TFo_Config2): most settings of the program
// on ten pages (operation, view, MIDI, input filter, metronome, mixer, MIDI
// recording, file, audio, instrument map). It shows the current values,
// changes nothing while open and on OK hands every value to its owner (the
// settings object, the sequencer core, the audio engine), writes the keys,
// rewrites the instrument map and loads the definitions it uses. StartPage
// chooses the first page: 0 operation, 1 MIDI recording, 2 instrument map.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Config2 : public vcl::TForm {
 public:
  explicit TFo_Config2(vcl::TComponent* owner);
  ~TFo_Config2() override;

  // The page shown first: 0 operation, 1 MIDI recording, 2 instrument map.
  int StartPage = 0;
  // The input filter switches being edited (0..6 message kinds, 7 + c
  // controller c) and the instrument map being edited.
  std::array<bool, kInputFilterCount> FilterFlags{};
  std::unique_ptr<DCGroupPack> MapCopy;

  vcl::TPageControl* PC_Main;
  vcl::TTabSheet *TS_Operation, *TS_View, *TS_Midi, *TS_Filter, *TS_Metro, *TS_Mixer, *TS_Rec, *TS_File, *TS_Audio,
      *TS_IMap;
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // Operation page.
  vcl::TCheckBox* Ch_DefaultScroll;
  vcl::TRadioButton *Ra_SType0, *Ra_SType1;
  vcl::TCheckBox *Ch_OpenOnDblClick, *Ch_AOpenOnDblClick, *Ch_WOpenOnDblClick;
  vcl::TRadioGroup *RG_OpenWindow, *RG_AOpenWindow, *RG_WOpenWindow;
  vcl::TCheckBox *Ch_Track, *Ch_ATrack, *Ch_Mixer, *Ch_CPlay, *Ch_AMixer, *Ch_Wave;
  vcl::TCheckBox *Ch_StopMode, *Ch_LoopSelect, *Ch_UseShuttle, *Ch_RecOne, *Ch_RepeatPaste, *Ch_OnpuTOnpu,
      *Ch_CheckNew, *Ch_QuickARec;

  // View page.
  vcl::TEdit* Ed_Wall;
  vcl::TButton *Bu_Brouwse, *Bu_Clear;
  vcl::TCheckBox *Ch_TTWall, *Ch_PrintLast, *Ch_NormalizeWave, *Ch_DrawSpace, *Ch_PaintControl, *Ch_ColorEvent;
  vcl::TRadioGroup* Ra_ALabel;
  vcl::TShape* Sh_WColor;

  // MIDI environment page.
  vcl::TCheckBox *Ch_PlayOnShattle, *Ch_SendOnMute, *Ch_PlayOnCountOff, *Ch_MidiThru, *Ch_RecToTrackCh,
      *Ch_SendAtLoad, *Ch_SendAtPlay0, *Ch_MTCOn;
  vcl::TComboBox* Co_Sync;
  vcl::TRadioButton *Ra_24Frame, *Ra_25Frame, *Ra_30FrameD, *Ra_30Frame;
  vcl::TEdit *Ed_HourL, *Ed_MinuL, *Ed_SecL, *Ed_CloL;
  vcl::TUpDown *Sc_HourL, *Sc_MinuL, *Sc_SecL, *Sc_CloL;

  // Input filter page.
  vcl::TCheckBox *Ch_Note, *Ch_PATT, *Ch_Control, *Ch_Program, *Ch_ATT, *Ch_Pitch, *Ch_SysEx;
  vcl::TListBox* Li_Control;
  vcl::TButton* Bu_Ini;

  // Metronome page: index 0 the first beat of a bar, 1 the other beats.
  vcl::TCheckBox *Ch_PlayMetro, *Ch_RecMetro, *Ch_CountMetro;
  vcl::TComboBox *Co_Dev1, *Co_Dev2;
  vcl::TEdit *Ed_Ch1, *Ed_Ch2, *Ed_Note1, *Ed_Note2, *Ed_Vel1, *Ed_Vel2, *Ed_Dur1, *Ed_Dur2;
  vcl::TUpDown *Sc_Ch1, *Sc_Ch2, *Sc_Note1, *Sc_Note2, *Sc_Vel1, *Sc_Vel2, *Sc_Dur1, *Sc_Dur2;
  vcl::TTimer* Ti_NoteIn;

  // Mixer page: Ed_CC[i] the controller of mixer column i + 2.
  std::array<vcl::TEdit*, 15> Ed_CC{};
  std::array<vcl::TUpDown*, 15> Sc_CC{};
  vcl::TCheckBox *Ch_Flash, *Ch_Smooth, *Ch_KeyboardColor, *Ch_PeakHold;

  // MIDI recording page.
  vcl::TRadioButton *Ra_Replace, *Ra_Standard, *Ra_OverWrite, *Ra_OverDB, *Ra_NewTrack;
  vcl::TCheckBox *Ch_PunchIn, *Ch_PunchOut;
  vcl::TEdit *Ed_InMeas, *Ed_InBeat, *Ed_InTick, *Ed_OutMeas, *Ed_OutBeat, *Ed_OutTick, *Me_CountOff;
  vcl::TUpDown *Sc_InMeas, *Sc_InBeat, *Sc_InTick, *Sc_OutMeas, *Sc_OutBeat, *Sc_OutTick, *Sc_CountOff;
  vcl::TRadioGroup* RG_StepWindowType;
  vcl::TCheckBox *Ch_RecHead, *Ch_StepPreview, *Ch_NewStepRec;

  // File page.
  vcl::TCheckBox *Ch_LoadSMFError, *Ch_LoadSMFText, *Ch_Device, *Ch_AutoBackup;

  // Audio environment page.
  vcl::TRadioGroup* RG_Driver;
  vcl::TEdit *Ed_Path, *Ed_VSTFolder;
  vcl::TButton *Bu_Path, *Bu_VSTFolder, *Bu_VSTFolderClear;
  vcl::TCheckBox *Ch_AntiClip, *Ch_HiResEFX, *Ch_HiResMix;
  vcl::TComboBox* Co_FileBuf;

  // Instrument map page.
  vcl::TListBox *Li_DC, *Li_IMap;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
  void Bu_BrouwseClick(vcl::TObject* Sender);
  void Bu_ClearClick(vcl::TObject* Sender);
  void Sh_WColorMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_IniClick(vcl::TObject* Sender);
  void Li_ControlMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Li_ControlKeyPress(vcl::TObject* Sender, char& Key);
  void Ed_NoteKeyPress(int index, char& Key);
  void Ed_NoteEnter(int index);
  void Ed_NoteExit(int index);
  void Ti_NoteInTimer(vcl::TObject* Sender);
  void Sc_NoteChange(int index);
  void Bu_PathClick(vcl::TObject* Sender);
  void Bu_VSTFolderClick(vcl::TObject* Sender);
  void Bu_VSTFolderClearClick(vcl::TObject* Sender);
  void Li_DCClick(vcl::TObject* Sender);
  void Li_IMapClick(vcl::TObject* Sender);

 private:
  void BuildOperationPages();
  void BuildMidiPages();
  void BuildOtherPages();
  // The input filter page from FilterFlags.
  void ShowFilter();
  std::string FilterRow(int c) const;
  void ToggleController(int c);
  // A metronome note field shows its up-down's note by name.
  void ShowNote(int index);
  // The punch fields' chain: a measure resets beat and tick, a beat the tick.
  void PunchMeasureChanged(vcl::TUpDown* beat, vcl::TUpDown* tick);
  // A folder into an edit through the folder chooser.
  void ChooseFolder(vcl::TEdit* edit);

  int noteField_ = -1;  // the note field that learns from MIDI input
  bool showing_ = false;
};

}  // namespace tw
