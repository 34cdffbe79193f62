#pragma once
// The main window TMain: the multiple-document frame of the program with its
// menus, tool bar, control bar and status bar, and its life: what creating it
// sets up, the start-up sequence that runs when it is first shown (settings,
// devices, clocks, plug-in scan, instrument definitions, the command line,
// windows reopened, the audio service threads), and the order of shutdown.
//
// The main window's other areas (the check timer and its displays, the
// message handlers, the recent lists, the control-bar panels and level meter,
// the transport, file, edit, window and song commands, the splash, the track
// property window, the news page and the device dialogs) hook into that
// sequence through the virtual methods below, which do nothing here; each
// area fills its own. Tests override them to record the order.
//
// User-interface thread only, except where said.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/settings/settings_file.h"
#include "platform/vcl/vcl.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_live_state.h"
#include "shell/main/window_registry.h"

namespace tw {

class ProgramShell;
class AudioEngine;
class AudioProject;
class ATimerThread;
class ATimerThread2;

// What an open by path came to (TMain::OpenByPath).
enum class OpenOutcome {
  Opened,
  Failed,     // the file could not be opened: the caller says so
  Reported,   // it could not, and the user was told already (a damaged play list)
  Cancelled,  // the user cancelled the question before it: nothing to say
};

// What the program's entry hands the main window.
struct MainContext {
  // Starts the sequencer when the window is first shown: the program lists
  // its backends and hands InitSequencer its services (StartSequencer,
  // shell/start_up.h). Empty: InitSequencer with the default services.
  std::function<void()> startSequencer;
  // The shell of those services: 963 goes to the main window, the beep, the
  // plug-in reports, the messages and the scan hint come back here. nullptr:
  // none.
  ProgramShell* shell = nullptr;
  // The windows of the layers above; nullptr: none registered.
  WindowRegistry* windows = nullptr;
  // The command line after the program's name.
  std::vector<std::string> args;
};

// Window messages of the main window besides 963: a second instance asked to
// activate it, the metronome's beep, the engine's requests.
constexpr vcl::UINT kMsgActivate = vcl::WM_USER + 0x101;
constexpr vcl::UINT kMsgBeep = vcl::WM_USER + 0x102;
constexpr vcl::UINT kMsgEngineRequests = vcl::WM_USER + 0x103;
constexpr vcl::UINT kMsgMidiIn = 963;  // MM_MIM_DATA

class TMain : public vcl::TForm {
 public:
  TMain(vcl::TComponent* owner, MainContext context);
  ~TMain() override;

  // ---- the life of the window (its OnCreate, OnShow, OnCloseQuery, OnClose
  // and OnDestroy)
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormDestroy(vcl::TObject* Sender);

  // Writes LoadSuccessful = true.
  void LoadSuccessful();
  // Before the song is replaced: an audio recording that writes takes is
  // ended and its takes entered (the project is then modified); true when
  // one was ended.
  bool EndRecordingForReplace();
  // For a window that replaces the song without asking (the chain player):
  // false when a recording was ended for it and the save question that
  // follows was cancelled.
  bool ReplaceSongAfterRecording();
  // Brings the main window to the front, then shows a modal message box
  // (text, caption, MB_ flags) and returns the button pressed (IDYES ...).
  int ShowMainMessage(const std::string& text, const std::string& caption, int flags);
  // The ten short-cut items: Tag below 10 locates to locator (Tag + 9) mod 10.
  void ShortcutLocate(vcl::TObject* Sender);
  // A second instance asked for the window: to the front, restored when
  // minimised (kMsgActivate).
  void ActivateFromSecondInstance();
  // The engine has work for the user-interface thread (any thread): posts
  // kMsgEngineRequests once until it has run.
  void PostEngineRequests();

  // A window of the layers above: the registry's Open with this window as
  // owner; nullptr when the kind is not registered.
  vcl::TForm* OpenWindow(WindowKind kind, int track = -1);
  // An effect editor, entered in the effect-editor list.
  vcl::TForm* OpenEffectEditor(WindowKind kind, int trackOrBus, int slot);
  WindowRegistry& Windows() { return *windows_; }
  // Created at creation, freed at destruction (nullptr outside).
  EffectEditorList* EffectEditors() const { return effectEditors_.get(); }
  // The program's audio engine and project.
  AudioEngine& Engine() const { return engine_; }
  AudioProject& Project() const { return project_; }
  // The engine as the sequencer was given it (the program's: the same one).
  SequencerEngine& SeqEngine() const;

  const std::string& DisplayName() const { return displayName_; }
  const std::string& VersionText() const { return versionText_; }
  // The window's handle as other threads post to it.
  vcl::HWND PostHandle() const { return postHandle_.load(); }
  // The settings as start-up last read them.
  const SettingsValues& StartValues() const { return values_; }
  ATimerThread* ServiceThread1() const { return serviceThread1_.get(); }
  ATimerThread2* ServiceThread2() const { return serviceThread2_.get(); }
  vcl::TBitmap* NoteCountBitmap() const { return noteCountBitmap_.get(); }
  vcl::TBitmap* SpectrumBitmap() const { return spectrumBitmap_.get(); }
  vcl::TBitmap* SignalBitmap() const { return signalBitmap_.get(); }
  const vcl::TBitmap* Wallpaper() const { return wallpaper_.get(); }
  // The play flag of the command line ("/P").
  bool PlayFlag() const { return playFlag_; }

  // ---- state of the window
  bool Closing = false;
  std::array<vcl::TButton*, 10> LocatorButtons{};
  std::array<vcl::TMenuItem*, 10> ShortcutItems{};
  std::array<std::string, 10> RecentFiles;
  std::array<std::string, 10> RecentFolders;
  std::array<vcl::TMenuItem*, 10> RecentFileItems{};
  std::array<vcl::TMenuItem*, 10> RecentFolderItems{};
  int32_t LevelResolution = 96;
  int32_t PlayStartPosition = 0;
  bool ResumeAfterWind = false;
  bool FFHeld = false;
  bool RewHeld = false;
  bool ShuttleDragging = false;
  // The track property window is open (it says so itself).
  bool PropertyOpen = false;
  // The page the settings dialog opens on.
  int32_t SettingsPage = 0;

  // ---- menus
  vcl::TMainMenu* MainMenu1;
  vcl::TMenuItem *M_File, *MF_NewTWF, *MF_OpenTWF, *MF_SaveTWF, *MF_SaveAsTWF, *MF_ReLoadTWF, *MF_OpenMIDI, *MF_Sep1,
      *MF_ReOpen, *MF_ReOpenD, *MF_Sep2, *MF_ImportSMF, *MF_ExportSMF, *MF_Sep3, *MF_ImportWave, *MF_ExportWave,
      *MF_Sep4, *MF_NewPlaylist, *MF_OpenPlayList, *MF_SavePlayList, *MF_SaveAsPlayList, *MF_Sep5, *MF_Exit;
  vcl::TMenuItem *M_Edit, *ME_Undo, *ME_Redo, *ME_Sep1, *ME_Cut, *ME_Copy, *ME_Paste, *ME_Del, *ME_Merge, *ME_Insert,
      *Me_TimeDel, *Me_TimeIns, *ME_Sep2, *ME_SelAll, *ME_ClearSel, *ME_SelCha, *ME_SelFil;
  vcl::TMenuItem *M_View, *MV_TB, *MVT_File, *MVT_Edit, *MV_CB, *MVC_Loc, *MVC_Location, *MVC_TMK, *MVC_Mode,
      *MVC_Metro, *MVC_Loop, *MVC_WButton, *MVC_NoteNum, *MVC_Spectrum, *MVC_Sig, *MVC_CPU, *MVC_Screen, *MV_SB,
      *MV_Level, *MV_Sep1, *MV_Song, *MV_Proj, *MV_Special, *MV_Sep2, *MV_SoftKey, *MV_Property, *MV_ASpe;
  vcl::TMenuItem *M_Do, *MD_Quantize, *MD_NoteC, *MD_CreateC, *MD_Sep1, *MD_DevChang, *MD_InsIniA, *MD_TNChange,
      *MD_Sep2, *MD_MakeATrackForMIDI, *MD_AssignEFX;
  vcl::TMenuItem *M_Window, *MW_New, *MWN_EventList, *MWN_PianoRoll, *MWN_ScoreRoll, *MWN_AControl, *MW_Individual,
      *MWD_EventList, *MWD_PianoRoll, *MWD_ScoreRoll, *MWD_AControl, *MW_AllTracks, *MWA_EventList, *MWA_PianoRoll,
      *MWA_ScoreRoll, *MWA_AControl, *MW_CloseAll, *MW_Sep1, *MW_TileV, *MW_TileH, *MW_Cascade, *MW_ArrangeIcons,
      *MW_Sep3, *MW_Track, *MW_ATrack, *MW_Mixer, *MW_AMixer, *MW_XYMixerMIDI, *MW_XYMixerAudio, *MW_CPlay, *MW_Wave,
      *MW_SCMix, *MW_Sep2;
  vcl::TMenuItem *M_Setup, *MS_Config2, *MS_Quantize, *MS_Sep1, *MS_Device, *MS_ADevice, *MS_ASIO, *MS_Connection,
      *MS_Sep2, *MS_SetMRec, *MS_SetARec;
  vcl::TMenuItem *M_Help, *MH_Contents, *MH_HP, *MH_Sep1, *MH_AllNoteOff, *MH_Sep2, *MH_SysInfo, *MH_SysConf,
      *MH_About;
  // Hidden: its items give the transport buttons their keys.
  vcl::TMenuItem *M_ShortCut, *MD_BackStep, *MD_Rew, *MD_Stop, *MD_Play0, *MD_Play, *MD_FF, *MD_NextStep, *MD_Rec,
      *MD_Locate;
  vcl::TPopupMenu* PM_PlayMode;
  vcl::TMenuItem *PM_MIDI, *PM_MIDIAudio, *PM_Audio;

  // ---- tool bar: file and edit buttons
  vcl::TPanel *Pa_TB, *Pa_MF, *Pa_ME;
  vcl::TSpeedButton *Bu_New, *Bu_Open, *Bu_OverWriteSave, *Bu_NewSave, *Bu_ReOpen, *Bu_ImportSMF, *Bu_ExportSMF,
      *Bu_WOpen, *Bu_WNS, *Bu_NewPL, *Bu_OpenPL, *Bu_OWSPL, *Bu_SavePL, *Bu_Song, *Bu_Proj;
  vcl::TSpeedButton *Bu_Undo, *Bu_Redo, *Bu_Cut, *Bu_Copy, *Bu_Paste, *Bu_Del, *Bu_Merge, *Bu_Insert, *Bu_TimeDel,
      *Bu_TimeIns, *Bu_SelAll, *Bu_ClearSel, *Bu_SelCha, *Bu_SelFil;

  // ---- control bar
  vcl::TPanel* Pa_Control;
  // transport
  vcl::TPanel* Pa_Ctrl;
  vcl::TLabel *La_Measure, *La_MeasureSep, *La_Beat, *La_BeatSep, *La_Tick, *La_Hour, *La_HourSep, *La_Minu,
      *La_MinuSep, *La_Sec, *La_SecSep, *La_Clo;
  vcl::TSpeedButton *Bu_BackStep, *Bu_Rew, *Bu_Stop, *Bu_Play0, *Bu_Play, *Bu_FF, *Bu_NextStep, *Bu_Rec;
  vcl::TButton* Bu_SetRec;
  vcl::TScrollBar* Sc_Shattle;
  vcl::TShape* Sh_Metronome;
  vcl::TImage *Im_AudioRec, *Im_MIDIRec;
  vcl::TButton* Bu_Enter;
  // locators
  vcl::TPanel* Pa_Loc;
  vcl::TButton* Bu_SetPos;
  vcl::TCheckBox* Ch_SetPosition;
  // tempo, meter, key
  vcl::TPanel* Pa_TMK;
  vcl::TLabel *La_LaTempo, *La_Tempo, *La_LaMet, *La_MeterT, *Label12, *La_MeterB, *La_LaKey, *La_Key;
  vcl::TEdit *Ed_Tempo, *Ed_MeterT;
  vcl::TUpDown *Sc_Tempo, *Sc_MeterT;
  vcl::TComboBox* Co_MeterB;
  // play speed, song length, play mode
  vcl::TPanel* Pa_Mode;
  vcl::TComboBox* Co_PlayX;
  vcl::TScrollBar* Sc_MaxMeas;
  vcl::TLabel* La_MaxMeas;
  vcl::TButton* Bu_PlayMode;
  // metronome
  vcl::TPanel* Pa_Metro;
  vcl::TCheckBox *Ch_MetroPlay, *Ch_MetroRec;
  // offset and loop markers
  vcl::TPanel* Pa_Loop;
  vcl::TButton *Bu_Offset, *Bu_LoopStart, *Bu_LoopEnd;
  vcl::TCheckBox *Ch_Offset, *Ch_LoopStart, *Ch_LoopEnd;
  vcl::TLabel *La_Offset, *La_LoopStart, *La_LoopEnd;
  // window buttons
  vcl::TPanel* Pa_WButton;
  vcl::TSpeedButton *Bu_Track, *Bu_ATrack, *Bu_Mixer, *Bu_AMixer, *Bu_XYMIDI, *Bu_XYAudio, *Bu_CPlay, *Bu_AEntry,
      *Bu_SCMix;
  // live displays
  vcl::TPanel* Pa_NoteNum;
  vcl::TPaintBox* PB_NoteNum;
  vcl::TLabel* La_NoteNum;
  vcl::TButton* Bu_AllNoteOff;
  vcl::TPanel* Pa_Spectrum;
  vcl::TPaintBox* PB_Spectrum;
  vcl::TImage* Im_Spectrum;
  vcl::TPanel* Pa_Sig;
  vcl::TPaintBox* PB_Sig;
  vcl::TImage* Im_Sig;
  vcl::TRadioButton *Ra_Ch, *Ra_Dev;
  vcl::TPanel* Pa_CPU;
  vcl::TPaintBox *PB_NSP, *PB_FileBuf, *PB_Buf;
  // screen memory
  vcl::TPanel* Pa_Screen;
  vcl::TComboBox* Co_Preset;
  vcl::TButton *Bu_Store, *Bu_Delete;
  vcl::TPanel* Pa_End;

  // ---- master level meter, status bar, timers
  vcl::TPaintBox* PB_Level;
  vcl::TImage *Im_LevelON, *Im_LevelOFF;
  vcl::TStatusBar* Pa_Status;
  vcl::TPanel* Pa_Wall;
  vcl::TTimer* Ti_Check;
  vcl::TTimer* Ti_FFREW;

  // The sixteen panels of the panel switches, in the order of the settings.
  std::array<vcl::TControl*, kPanelSwitchCount> SwitchPanels() const;

  // ---- transport commands (main_commands_transport.cpp)
  void Bu_PlayClick(vcl::TObject* Sender);
  void Bu_StopClick(vcl::TObject* Sender);
  void Bu_Play0Click(vcl::TObject* Sender);
  void Bu_BackStepClick(vcl::TObject* Sender);
  void Bu_NextStepClick(vcl::TObject* Sender);
  void Bu_FFClick(vcl::TObject* Sender);
  void Bu_RewClick(vcl::TObject* Sender);
  void Bu_FFMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_RewMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_FFMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Bu_RewMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Ti_FFREWTimer(vcl::TObject* Sender);
  void Sc_ShattleChange(vcl::TObject* Sender);
  void Sc_ShattleScroll(vcl::TObject* Sender, vcl::TScrollCode ScrollCode, int& ScrollPos);
  void Ch_SetPositionClick(vcl::TObject* Sender);
  void Ch_MarkerClick(vcl::TObject* Sender);
  void Bu_MarkerClick(vcl::TObject* Sender);
  void La_MarkerClick(vcl::TObject* Sender);
  void La_MeasureClick(vcl::TObject* Sender);
  void Sc_MaxMeasChange(vcl::TObject* Sender);
  void Bu_RecClick(vcl::TObject* Sender);
  void Bu_ARecClick(vcl::TObject* Sender);
  // The offline mix-down from the song position to the audio punch-out
  // position, with the check timer off and the wait window up meanwhile.
  void OfflineMixdown();
  // After an audio recording ended: what went wrong with each recording that
  // ended since the last report (a take cut by a full disk, audio dropped, a
  // failed write), in one error box per recording; nothing for one that went
  // well.
  void ShowRecordingProblems();
  // Tells why the last Record started nothing (a take that cannot be made).
  void ShowRecordRefusal();
  // Tells the user of the audio devices that did not open (once a set).
  void ShowDeviceFailures();
  void Bu_SetRecClick(vcl::TObject* Sender);
  void MS_SetMRecClick(vcl::TObject* Sender);
  void MS_SetARecClick(vcl::TObject* Sender);
  void La_TempoClick(vcl::TObject* Sender);
  void La_MeterTClick(vcl::TObject* Sender);
  void La_MeterBClick(vcl::TObject* Sender);
  void La_KeyClick(vcl::TObject* Sender);
  void Bu_EnterClick(vcl::TObject* Sender);
  void Co_PlayXChange(vcl::TObject* Sender);
  void Bu_PlayModeClick(vcl::TObject* Sender);
  void PlayModeItemClick(vcl::TObject* Sender);
  // ---- Edit commands (main_commands_edit.cpp): by the edit target
  void RunEditCommand(EditCommand command);
  vcl::TMenuItem* EditItem(EditCommand command) const;

  // ---- file commands (main_commands_file.cpp)
  // When the song is modified: asks whether to save it (Yes saves, No drops
  // it); true to go on, false for Cancel or a save that did not happen. Used
  // before anything replaces the song: New, Open, open by path, the close,
  // the chain player's start.
  virtual bool AskSaveIfModified();
  void NewSong();
  void OpenSongDialog(const std::string& folder);
  // The message that a file is damaged or cannot be read (Open's caption).
  void ShowOpenFailure();
  void ReloadSong();
  // Save and Save as: true when the song was written; false when it failed
  // or the dialog was cancelled.
  bool SaveSong();
  bool SaveSongAs();
  bool SaveTwfAs(const std::string& path);
  void ExportSmf();
  // The SMF export through its options dialog; false when cancelled or failed.
  bool ExportSmfToPath(const std::string& path);
  void OpenMidiData();
  void ImportSmf();
  void FormDropFiles(vcl::TObject* Sender, const std::vector<std::string>& files, vcl::TPoint at);

  // ---- Window, View, Setup and Help commands (main_commands_window.cpp)
  // A new editor when a track is selected; one per selected track (asking
  // above five); one over all tracks.
  void NewEditor(WindowKind kind);
  void EditorPerTrack(WindowKind kind);
  void EditorOfAllTracks(WindowKind kind);
  // Close all: asks with the number of editors, then closes the child windows.
  void CloseAllEditors();
  // Screen presets of settings section "Screen".
  void StorePreset();
  void RecallPreset(const std::string& name);
  void DeletePreset();
  void ShowSettingsDialog();
  void ShowAudioDevices();
  void ShowHelpContents();

  // ---- Do commands (main_commands_do.cpp)
  // Quantize and event change on the edit target, when it has a selection.
  void EditTargetDialog(WindowKind kind);
  void CreateControlData();
  void ChangeDevice();
  void InsertSetupEvents();
  void RenameTracksAfterInstruments();
  void AssignEffect();
  void MakeAudioTracksForMidi();

  // How long Stop with StopMode keeps locating back to where play began
  // while the transport refuses (ms).
  static constexpr int kReturnOnStopBoundMs = 5000;

  // ---- live state (shell/main/main_live_*.cpp)
  // Recent lists: a file just opened or saved goes to the front of the
  // files, its folder to the front of the folders; RefreshRO shows them.
  void UpdateRO(const std::string& path);
  void RefreshRO();
  // Keeps the control bar docked at the top or the bottom, or inside the
  // client area.
  void CheckControlPos();
  // The View menu: each inverts its panel and lays the bars out again.
  void ViewPanelClick(vcl::TObject* Sender);
  void MV_LevelClick(vcl::TObject* Sender);
  // Silences every output (Bu_AllNoteOff, MH_AllNoteOff).
  void MH_AllNoteOffClick(vcl::TObject* Sender);
  // The per-tick displays of the control bar and the level meter (now: ms).
  void UpdateNoteCountPanel(int64_t now);
  void UpdateSpectrumPanel(int64_t now);
  void UpdateSignalPanel(int64_t now);
  void UpdateLoadPanel(int64_t now);
  void UpdateLevelMeter(int64_t now);
  void BuildLevelMeterImages();
  void PB_LevelMouseDown(int X, int Y);
  // The meter's columns for the levels and peak holds given (linear, one
  // per column), the clip lamps' timers counted down to now.
  void ShowMeterLevels(const std::array<float, kMeterColumnsMax>& levels,
                       const std::array<float, kMeterColumnsMax>& peaks, int64_t now);
  // Paint handlers of the panels' paint boxes (each bar of the load panel).
  void PB_SpectrumPaint();
  void PB_SigPaint();
  void PB_BarPaint(vcl::TPaintBox* bar);
  void PB_LevelPaint();
  void DrawMeterColumns();
  // What the check timer last showed, the panels' and the meter's state, and
  // the writer that counts what the timer changed.
  CheckCaches Checks;
  PanelState Panels;
  LevelMeterState LevelMeter;
  LiveWriter Live;
  // Kept by the windows that own them: the XY mixers and the sound-card
  // mixer are open (the Window menu's check marks), the wave editor is the
  // active window (the timer then leaves the overview files alone).
  bool XYMixerMIDIOpen = false;
  bool XYMixerAudioOpen = false;
  bool SCMixOpen = false;
  bool WaveEditActive = false;

 protected:
  // ---- what the window's other areas fill (nothing here)
  // control bar, panels and level meter
  virtual void ClearLevelMeterState();
  virtual void LayoutToolBar();
  virtual void LayoutControlBar();
  virtual void UpdateStatusBarCheck();
  virtual void ClearLevelMeterArrays();
  virtual void ResetPanelCaches();
  virtual void FormResize();
  virtual void RebuildLevelMeter();
  // check timer and status displays
  virtual void ResetCheckCaches();
  virtual void Ti_CheckTimer(vcl::TObject* Sender);
  // messages: MIDI input (963)
  virtual void MidiInMessage(vcl::TMessage& Msg);
  // window commands, menus and hints
  virtual void LocalizeMenus();
  virtual void CloseChildWindows();
  virtual void InstallHintHandler();
  virtual void TWXActivate(vcl::TObject* Sender);
  virtual void TWXDeactivate(vcl::TObject* Sender);
  // recent files and folders
  virtual void LoadRecentLists();
  virtual void RecentFileClick(vcl::TObject* Sender);
  virtual void RecentFolderClick(vcl::TObject* Sender);
  // file commands: a song file opened (after the question about a modified
  // song when askSave), or a play list (".PLF") loaded into the chain player
  // (after the question about a modified list when askSave); what opened
  // enters the recent lists.
  virtual OpenOutcome OpenByPath(const std::string& path, bool askSave);
  // transport
  virtual void LocatorButtonClick(vcl::TObject* Sender);
  virtual void CaptionLocatorButtons();
  virtual void RefreshPlayModeCaption();
  virtual void PressPlayFromStart();
  // splash
  virtual void ShowSplash();
  virtual void CloseSplashLater();
  virtual void ReleaseSplash();
  // track property window
  virtual void ShowTrackProperty();
  virtual void CloseTrackProperty();
  // news page (shell/net/news_page.cpp)
  virtual void CheckNews();
  // device dialogs and the ASIO channel map
  virtual void ShowMidiDeviceDialog() {}
  virtual void ShowAudioDeviceDialog() {}
  // The engine's ASIO driver's channel map from its file (shell/settings/asio_dialog.h).
  virtual void LoadAsioChannelMap();

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildControlBar();
  void BuildStatusAndTimers();
  // Hands the controls and menu items their command handlers (each command
  // area wires its own).
  void WireCommands();
  void WireTransport();
  void WireEdit();
  void WireFile();
  void WireWindow();
  void WireDo();
  // A dialog of the registry made, shown modally and freed; its result.
  vcl::TModalResult ShowModalDialog(WindowKind kind, int page = 0);
  // The song or project dialog made at start-up, shown modally.
  void ShowStartUpDialog(WindowKind kind);
  // The client height less the visible tool, control and status bars.
  int UsableClientHeight() const;
  void FillPresetList();
  // The command to the open window of a kind that takes Edit commands; false
  // when the window is not open or takes none.
  bool PassEditCommand(WindowKind kind, bool open, EditCommand command, int target);
  // One wind step of FF or Rew.
  void WindStep();
  // The range dialog for one position in the mode given (100..102 in
  // measures, 200..203 in time), starting at tick; true with tick set on OK.
  bool AskPosition(int mode, int32_t& tick);

  // The View items, the paint boxes and the meter's mouse (main_live_panels.cpp).
  void ConnectLiveHandlers();
  // The check timer's Edit menu: captions for a target, enabling, Undo and
  // Redo, the wave editor's items mirrored (main_live_check.cpp).
  void CaptionEditMenu(int target);
  void EnableEditMenu(int target);
  void UpdateUndoItems(int target);
  void MirrorWaveEditor();
  int EntrySelectionCount() const;
  // An item of a recent list (hidden until the list fills it).
  vcl::TMenuItem* RecentItem(vcl::TMenuItem* menu, int index, void (TMain::*click)(vcl::TObject*));
  // The settings start-up hands on, in three groups: the devices (before the
  // device dialogs), the options (after the clock started), the rest.
  void ApplyDevices(const SettingsValues& v);
  void ApplyOptions(const SettingsValues& v);
  void ApplyRest(const SettingsValues& v);
  void DeleteObsoletePlugins();
  void OpenWindowsOfLastRun(const SettingsValues& v);
  void RunCommandLine();
  void StartServiceThreads();
  void StopServiceThreads();

  MainContext context_;
  AudioEngine& engine_;
  AudioProject& project_;
  WindowRegistry* windows_;
  std::unique_ptr<WindowRegistry> ownWindows_;
  std::unique_ptr<EffectEditorList> effectEditors_;
  std::unique_ptr<ATimerThread> serviceThread1_;
  std::unique_ptr<ATimerThread2> serviceThread2_;
  std::unique_ptr<vcl::TBitmap> noteCountBitmap_;
  std::unique_ptr<vcl::TBitmap> spectrumBitmap_;
  std::unique_ptr<vcl::TBitmap> signalBitmap_;
  std::unique_ptr<vcl::TBitmap> wallpaper_;
  std::atomic<vcl::HWND> postHandle_{nullptr};
  std::atomic<bool> engineRequestsPosted_{false};
  SettingsValues values_;
  std::string displayName_;
  std::string versionText_;
  int32_t timeOutDelay_ = 1;
  bool playFlag_ = false;
  bool started_ = false;
  vcl::TWindowState restoreState_ = vcl::wsMaximized;
};

// An argument of the command line: a file to open, the play switch ("/P",
// "-P" in either case, which plays from the start once the program is up),
// or an ignored switch (any other that begins with "-"). A path may begin
// with "/", so "/" begins a switch only as "/P".
enum class CommandArgument { File, PlaySwitch, Ignored };
CommandArgument ClassifyArgument(const std::string& arg);
// A path made absolute against the working folder (as it is when the
// program starts), so that it opens, and reopens from the recent lists,
// wherever the program runs later; unchanged when it cannot be.
std::string AbsolutePath(const std::string& path);

// The main window while it exists (nullptr before and after).
extern TMain* Main;
// Its Window menu: child windows add their entries under it.
extern vcl::TMenuItem* WindowMenu;
// The number of the window message "MSWHEEL_ROLLMSG" that editors and mixers
// compare incoming messages with.
extern vcl::UINT WheelRollMsg;

// The product's display name and version text.
extern const char kProductName[];
extern const char kProductVersion[];

}  // namespace tw
