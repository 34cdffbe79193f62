#pragma once
// The settings file "tonwerk.ini": every key of section "Tonwerk" (and of
// "Global", "InputFilter", "MTA", "ShowInfo") with its default, the range it
// is held to when read, and the rules by which it is written. This is the one
// place that spells these keys; the main window's start-up, the dialogs and
// the windows with keys of their own read and write through it.
//
// Reading never writes. Values that flow into indexes, MIDI bytes, buffer
// sizes or list positions are held to their valid ranges when read, so a
// damaged or hand-edited file cannot push them outside (see ReadSettings).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/app_setting.h"

namespace tw {

inline constexpr char kSettingsFileName[] = "tonwerk.ini";
inline constexpr char kFactoryEffectFileName[] = "PreEFX.Ini";
inline constexpr char kMainSection[] = "Tonwerk";
inline constexpr char kGlobalSection[] = "Global";
inline constexpr char kImdSection[] = "IMD";
inline constexpr char kMtaSection[] = "MTA";
inline constexpr char kInputFilterSection[] = "InputFilter";
inline constexpr char kEffectPresetSection[] = "EFX";
inline constexpr char kPitchPresetSection[] = "PT";
inline constexpr char kQuantizePresetSection[] = "Quantize";
inline constexpr char kScreenPresetSection[] = "Screen";
inline constexpr char kShowInfoSection[] = "ShowInfo";

// The version start-up writes; a file below kFirstRunVersion counts as a first
// run (device dialogs, fixed timing values).
constexpr int kSettingsVersion = 403;
constexpr int kFirstRunVersion = 300;

constexpr int kWaveInSlotCount = 32;
constexpr int kWaveOutSlotCount = 8;
constexpr int kInputFilterCount = 135;  // 0..6 message kinds, 7 + c controller c
constexpr int kAssignedControllerCount = 17;
constexpr int kControllerKeep = 128;    // CC<n>: keep the built-in controller
constexpr int kRecentCount = 10;
constexpr int kPanelSwitchCount = 16;
constexpr int32_t kDefaultWaveColor = 0x804000;  // "804000": red 0, green 64, blue 128

// Program folder + "tonwerk.ini".
std::string SettingsFileName();

// A metronome note group (Metro<X>Note*).
struct MetroNoteSetting {
  int32_t Device = 0;    // MIDI output port 0..63
  int32_t Channel = 9;   // 0..15
  int32_t Note = 37;     // 0..127
  int32_t Velocity = 127;
  int32_t Duration = 10;  // ticks
  // The note-on message handed to SetMetroNote: 0x90 | note << 8 | velocity << 16.
  uint32_t Message() const;
  // Note data as stored: note + velocity * 256.
  int32_t Data() const { return Note + Velocity * 256; }
};

// The sixteen panel switches of the main window, in this order.
enum class PanelSwitch {
  MVTFile, MVTEdit, MVCCtrl, MVCLoc, MVCTMK, MVCMode, MVCMetro, MVCLoop, MVCWButton,
  MVCNoteNum, MVCSpectrum, MVCSig, MVCCPU, MVCScreen, MVCLevel, MVCStatus
};
const char* PanelSwitchKey(PanelSwitch s);
bool PanelSwitchDefault(PanelSwitch s);

// Every value of the settings file that start-up reads, as read (defaults for
// missing keys, ranges applied). The defaults, the keys and the ranges are
// the key table's (settings_file.cpp), so they are spelled once.
struct SettingsValues {
  // Every default (the key table's): the first-run state.
  SettingsValues();

  // Held by the settings object.
  std::string WallPaper;
  bool Smooth{}, PeakHold{}, TTWall{};
  bool KeyboardColor{}, DrawSpace{}, FFRewPlay{};
  int32_t WaveColor{};
  bool OpenOnDblClick{}, WOpenOnDblClick{}, AOpenOnDblClick{};
  int32_t OpenWindowOnDblClick{};   // 0 event list, 1 piano roll, 2 score
  int32_t AOpenWindowOnDblClick{};  // 0 audio control
  int32_t WOpenWindowOnDblClick{};  // 0 wave editor stopped, 1 playing
  bool QuickARec{}, UseShuttle{}, LoopSelect{}, NewStepRec{},
       NormalizeWave{};
  bool PaintControl{}, ColorEvent{}, StopMode{}, OnpuTOnpu{},
       StepPreview{}, CheckNew{}, AutoBackup{};
  int32_t StepWindowType{};  // 0 piano roll, 1 score
  bool CloseMIDIOnDeactivate{};
  std::string VSTFolder;
  std::string ProjPath;
  // The maker's web page (Help menu); empty: none. Read only.
  std::string WebPage;
  int32_t TimerType{}, Priority{}, RedrawDelay{}, ATimeOutDelay{}, RedrawPriority{},
          ATimeOutPriority{};

  // Sequencer core.
  std::array<int32_t, kMidiPortCount> InDevice{}, OutDevice{};  // -1 none
  int32_t DefaultDevice{};                                    // a track port 0..319
  int32_t ClockInDev{};                                      // -1 none, else 0..63
  std::array<bool, kMidiPortCount> ClockOutDev{};
  int32_t TimeOutDelay{};  // ms, the multimedia clock's period
  int32_t ClockType{};
  bool MTCOn{};
  int32_t MTCFrame{};  // 0..3
  int32_t MTCOffset{};
  bool MidiThru{}, RecToTrackCh{};
  int32_t RecMode{};      // 0..4
  int32_t RecCountOff{};  // bars 0..9
  bool RecOne{}, RecHead{}, UsePunchOut{};
  bool SendAtLoad{}, SendAtPlay0{}, PlayOnShattle{}, PlayOnCountOff{};
  bool SendOnMute{}, PlayMetro{}, RecMetro{}, CountMetro{};
  std::array<int32_t, 2> MetroType{};  // 0 system beep, 1 MIDI note
  std::array<MetroNoteSetting, 2> MetroNote;
  bool RepeatPaste{}, LoadSMFText{}, LoadSMFDevice{}, LoadSMFError{};
  std::array<int32_t, kAssignedControllerCount> CC{};  // 0..127, or 128 keep
  bool MixerFlash{};
  int32_t ScrollType{};
  bool DefaultScroll{}, PrintLast{};
  int32_t CenterC{};  // the octave number shown for middle C

  // Audio engine.
  bool UseASIO{};
  std::string ASIODriverName;
  std::array<int32_t, kWaveInSlotCount> WInDevice{}, ARecDeviceDelay{}, WInBit{};
  std::array<int32_t, kWaveOutSlotCount> WOutDevice{}, WOutBit{};
  std::array<bool, kWaveOutSlotCount> ActiveCard{};
  bool UseAudioCardMixer{};
  int32_t ASyncMode{}, ASyncRefDevice{}, SyncCorrect{};
  int32_t DefaultAPDevice{}, DefaultARDevice{};
  bool NoiseShape{};
  int32_t PlayBufSize{}, PlayBufNum{}, FileBufSize{};
  bool HiResMix{}, HiResEFX{}, AntiClip{};
  int32_t ALabelType{};
  int32_t PlayMode{};
  bool PlayAtRec{}, ErrorStop{};
  int32_t PlayBits{};

  // Main window.
  int32_t Version{};
  bool LoadSuccessful{};
  bool LoadTrack{}, LoadATrack{}, LoadMixer{}, LoadCPlay{},
       LoadAMixer{}, LoadWave{};
  bool PropertyExist{};
  std::array<bool, kPanelSwitchCount> Panels{};
  int32_t LevelResolution{};  // 24, 48 or 96
  std::array<std::string, kRecentCount> History, HistoryF;
  std::string Path;
  int32_t InfoSize{};
  // The web servers of the news page and of the online program library: a
  // host, with ":" and a port when it is not 80. Empty (the default): no
  // request is made.
  std::string NewsHost, LibraryHost;

  // Other sections.
  bool Logging = false;  // "Global"
  std::array<bool, kInputFilterCount> InputFilter{};
  std::vector<int32_t> MtaInput, MtaMode;  // 1024 each

  bool FirstRun() const { return Version < kFirstRunVersion; }
};

// The default of input filter switch n: on for n up to 108 (everything but
// controllers 102 to 127).
bool InputFilterDefault(int n);

// Reads every key (the whole file); missing keys take their defaults.
// Ranges applied on reading:
// - InDevice/OutDevice outside -1..63 and WInDevice/WOutDevice outside
//   -1..31 read as -1 (no device); ClockInDev outside -1..63 as -1;
// - DefaultDevice 0..319; metronome ports 0..63, channels 0..15, note and
//   velocity 0..127; MTCFrame 0..3; RecMode 0..4; RecCountOff 0..9;
//   ClockType, ScrollType, StepWindowType, WOpenWindowOnDblClick and the
//   metronome types 0..1; OpenWindowOnDblClick 0..2; AOpenWindowOnDblClick 0;
//   ALabelType 0..3; PlayMode, ASyncMode 0..2; ASyncRefDevice 0..7;
//   LevelResolution 24..96;
// - CC<n>: 0..127 as read, anything else 128 (keep the built-in controller);
// - WInBit/WOutBit 24 as read, anything else 16;
// - priorities outside 0..6 read as 6 (idle, which any other value means);
//   TimeOutDelay, RedrawDelay, ATimeOutDelay 1..999 ms;
// - PlayBufSize 16..16384, PlayBufNum 3..8, FileBufSize 65536..4194304;
// - MTA DC<n> 0..63, DCC<n> 0..1.
// WallPaper names program folder + "wall.bmp" when the stored path names no
// existing file. Recent lists of an older release (folders kept in History4
// to History7, HistoryF0 empty) are moved into HistoryF0..3.
SettingsValues ReadSettings(const TIniFileB& ini);

// Start-up rules of a first run (Version below 300): the timing keys are not
// taken (TimerType 0, Priority 0, RedrawDelay 20, ATimeOutDelay 5,
// RedrawPriority 5, ATimeOutPriority 1, clock period 20 ms), and play buffers
// of 65536 samples or more in all become 4096 x 4.
void ApplyFirstRunRules(SettingsValues& v);

// Hands the values the settings object holds to it.
void ApplyToAppSetting(const SettingsValues& v, TAppSetting& setting);
// The reverse, before a dialog writes its keys.
void TakeFromAppSetting(const TAppSetting& setting, SettingsValues& v);

// Hands the sequencer core's options that it holds as plain values to their
// setters: DefaultDevice (SetDefaultMidiPort), LoadSMFText, LoadSMFDevice,
// LoadSMFError, MixerFlash, ScrollType, DefaultScroll and CenterC
// (SetCenterCOctave), so the octave chosen for middle C survives a restart.
void ApplySequencerOptions(const SettingsValues& v);

// --- Writers, one per place that confirms settings. Each writes the keys
// named, applying the rules "delete when default" where they hold.

// Start guard and version.
void WriteLoadSuccessful(TIniFileB& ini, bool ok);
void WriteVersion(TIniFileB& ini, int32_t version = kSettingsVersion);
// MIDI device dialog: CloseMIDIOnDeactivate, DefaultDevice, InDevice<n> and
// OutDevice<n> (port 0 always, others deleted when -1), ClockOutDev<n>
// (written true when on, deleted otherwise), ClockInDev.
void WriteMidiDeviceSettings(TIniFileB& ini, const SettingsValues& v);
// Audio device dialog: every wave slot, UseAudioCardMixer, NoiseShape,
// PlayBits (16), PlayBufSize, PlayBufNum, FileBufSize, ASyncRefDevice,
// ASyncMode, SyncCorrect, DefaultAPDevice, DefaultARDevice.
void WriteAudioDeviceSettings(TIniFileB& ini, const SettingsValues& v);
// ASIO channel dialog.
void WriteAsioDriverName(TIniFileB& ini, const std::string& name);
void WriteDefaultAudioDevices(TIniFileB& ini, int32_t out, int32_t in);
// System timing dialog: TimerType, TimeOutDelay, Priority, RedrawDelay,
// RedrawPriority, ATimeOutDelay, ATimeOutPriority.
void WriteTimingSettings(TIniFileB& ini, const SettingsValues& v);
// Environment settings dialog: the keys of its pages (CenterC included) and
// section "InputFilter".
void WriteEnvironmentSettings(TIniFileB& ini, const SettingsValues& v);
// Section "InputFilter": a switch equal to its default is deleted, else written.
void WriteInputFilter(TIniFileB& ini, const std::array<bool, kInputFilterCount>& flags);
// Section "MTA" erased and rewritten: DC<n> when the input is above 0, DCC<n>
// when the mode is above 0.
void WriteMtaMap(TIniFileB& ini, const TAppSetting& setting);
// Audio recording dialog.
void WriteRecCountOff(TIniFileB& ini, int32_t bars);
// Main window at close: PlayMode, the panel switches, LevelResolution,
// PropertyExist and the twenty recent entries.
void WriteCloseSettings(TIniFileB& ini, const SettingsValues& v);
void WritePath(TIniFileB& ini, const std::string& path);
void WriteInfoSize(TIniFileB& ini, int32_t size);
// Single keys read when they are needed: InfoSize (the size of the news page
// last shown), NewsHost and LibraryHost.
int32_t ReadInfoSize(const TIniFileB& ini);
std::string ReadNewsHost(const TIniFileB& ini);
std::string ReadLibraryHost(const TIniFileB& ini);

// Keys that one window keeps for itself, read when it opens (with the
// control's current state as default) and written when it closes.
enum class WindowKey {
  Mixer_Slider, PropertyLeft, PropertyTop, LibraryUser, StepNote,
  ATrack_BusView, ATrack_HMS, ATrack_IEView, ATrack_InView, ATrack_MBT, ATrack_OutView,
  AMixer_BusView, AMixer_IEView, AMixer_LevelView, AMixer_NameView, AMixer_SigView,
  Mixer_EFFView, Mixer_ENVView, Mixer_KEYView, Mixer_LevelView, Mixer_NameView,
  Mixer_PORTView, Mixer_PatchView, Mixer_SigView, Mixer_WAVView,
  Track_DCView, Track_EDView, Track_PlusView,
};
const char* WindowKeyName(WindowKey key);
// StepNote, the note-length choice of the step-recording window, reads as
// this when the key is missing.
constexpr int32_t kDefaultStepNote = 4;
bool ReadWindowBool(const TIniFileB& ini, WindowKey key, bool defaultValue);
int32_t ReadWindowInt(const TIniFileB& ini, WindowKey key, int32_t defaultValue);
std::string ReadWindowString(const TIniFileB& ini, WindowKey key, const std::string& defaultValue);
void WriteWindowBool(TIniFileB& ini, WindowKey key, bool value);
void WriteWindowInt(TIniFileB& ini, WindowKey key, int32_t value);
void WriteWindowString(TIniFileB& ini, WindowKey key, const std::string& value);

// DefaultScroll, which the track and audio-track windows also read directly
// when they open.
bool ReadDefaultScroll(const TIniFileB& ini);

// Section "Global", key "Logging" (default false), handed to the log file's
// switch; the main window calls it right after opening the settings file.
void ApplyLoggingSwitch(const TIniFileB& ini);

// One-time messages: true (show it) unless the key of that name in section
// "ShowInfo" reads false.
bool ReadShowInfo(const TIniFileB& ini, std::string_view name);
void WriteShowInfo(TIniFileB& ini, std::string_view name, bool show);

// Named presets of sections "Quantize", "PT", "EFX" and "Screen": one string
// key per preset name.
std::vector<std::string> ListPresets(const TIniFileB& ini, std::string_view section);
std::string ReadPreset(const TIniFileB& ini, std::string_view section, std::string_view name);
void StorePreset(TIniFileB& ini, std::string_view section, std::string_view name,
                 std::string_view value);
void DeletePreset(TIniFileB& ini, std::string_view section, std::string_view name);

// Start-up: when key "EFX" of section "EFX" is missing or empty, copies
// section "EFX" of "PreEFX.Ini" in the program folder into the settings file
// (nothing erased). True when it copied.
bool SeedEffectPresets(TIniFileB& ini);

}  // namespace tw
