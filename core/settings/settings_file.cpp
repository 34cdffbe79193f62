#include "core/settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/texts/log.h"
#include "core/settings/sequencer_options.h"
#include "platform/os/program_folder.h"

namespace tw {

namespace {

constexpr int kMaxPriorityIndex = 6;  // 6 and every other value mean idle

std::string Key(const char* name, int n) { return std::string(name) + std::to_string(n); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// A device number outside -1..last means no device.
int32_t DeviceOrNone(int32_t v, int32_t last) { return (v < -1 || v > last) ? -1 : v; }

int32_t PriorityIndex(int32_t v) { return (v < 0 || v > kMaxPriorityIndex) ? kMaxPriorityIndex : v; }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reader over section "Tonwerk" with the defaults of a TSettingsValues.
struct MainReader {
  const TIniFileB& ini;
  bool Bool(const std::string& key, bool def) const { return ini.ReadBool(kMainSection, key, def); }
  int32_t Int(const std::string& key, int32_t def) const {
    return ini.ReadInteger(kMainSection, key, def);
  }
  std::string Str(const std::string& key, const std::string& def) const {
    return ini.ReadString(kMainSection, key, def);
  }
};

struct MainWriter {
  TIniFileB& ini;
  void Bool(const std::string& key, bool v) const { ini.WriteBool(kMainSection, key, v); }
  void Int(const std::string& key, int32_t v) const { ini.WriteInteger(kMainSection, key, v); }
  void Str(const std::string& key, const std::string& v) const {
    ini.WriteString(kMainSection, key, v);
  }
};

// WaveColor: hexadecimal text of at most eight digits, anything else the default.
int32_t ParseColor(const std::string& text) {
  if (text.empty() || text.size() > 8) return kDefaultWaveColor;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return kDefaultWaveColor;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

std::string FormatColor(int32_t color) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(color));
  return buf;
}

constexpr struct {
  const char* key;
  bool def;
} kPanels[kPanelSwitchCount] = {
    {"MVTFile", true},     {"MVTEdit", true},   {"MVCCtrl", true},    {"MVCLoc", true},
    {"MVCTMK", true},      {"MVCMode", true},   {"MVCMetro", false},  {"MVCLoop", true},
    {"MVCWButton", true},  {"MVCNoteNum", false}, {"MVCSpectrum", false}, {"MVCSig", false},
    {"MVCCPU", false},     {"MVCScreen", false}, {"MVCLevel", true},  {"MVCStatus", true},
};

constexpr const char* kWindowKeys[] = {
    "Mixer_Slider",     "PropertyLeft",    "PropertyTop",     "LibraryUser",     "StepNote",
    "ATrack_BusView",   "ATrack_HMS",      "ATrack_IEView",   "ATrack_InView",   "ATrack_MBT",
    "ATrack_OutView",   "AMixer_BusView",  "AMixer_IEView",   "AMixer_LevelView",
    "AMixer_NameView",  "AMixer_SigView",  "Mixer_EFFView",   "Mixer_ENVView",   "Mixer_KEYView",
    "Mixer_LevelView",  "Mixer_NameView",  "Mixer_PORTView",  "Mixer_PatchView", "Mixer_SigView",
    "Mixer_WAVView",    "Track_DCView",    "Track_EDView",    "Track_PlusView",
};
static_assert(sizeof kWindowKeys / sizeof kWindowKeys[0] ==
              static_cast<size_t>(TWindowKey::Track_PlusView) + 1);

}  // namespace

std::string SettingsFileName() { return ProgramFolder() + kSettingsFileName; }

uint32_t TMetroNoteSetting::Message() const {
  return 0x90u | static_cast<uint32_t>(Note & 0xFF) << 8 | static_cast<uint32_t>(Velocity & 0xFF) << 16;
}

const char* PanelSwitchKey(TPanelSwitch s) { return kPanels[static_cast<int>(s)].key; }
bool PanelSwitchDefault(TPanelSwitch s) { return kPanels[static_cast<int>(s)].def; }

bool InputFilterDefault(int n) { return n <= 108; }

TSettingsValues::TSettingsValues()
    : WallPaper(ProgramFolder() + "wall.bmp"),
      ProjPath(ProgramFolder()),
      Path(ProgramFolder() + "tonwerk"),
      MtaInput(kPortChannelCount, 0),
      MtaMode(kPortChannelCount, 0) {
  InDevice.fill(-1);
  OutDevice.fill(-1);
  InDevice[0] = 0;
  OutDevice[0] = 0;
  MetroNote[1].Velocity = 80;
  CC.fill(kControllerKeep);
  WInDevice.fill(-1);
  WInDevice[0] = 0;
  WInBit.fill(16);
  WOutDevice.fill(-1);
  WOutDevice[0] = 0;
  WOutBit.fill(16);
  ActiveCard[0] = true;
  for (int i = 0; i < kPanelSwitchCount; ++i) Panels[static_cast<size_t>(i)] = kPanels[i].def;
  for (int n = 0; n < kInputFilterCount; ++n) InputFilter[static_cast<size_t>(n)] = InputFilterDefault(n);
}

TSettingsValues ReadSettings(const TIniFileB& ini) {
  TSettingsValues v;
  const TSettingsValues d;  // defaults
  MainReader r{ini};

  // Settings object.
  v.WallPaper = r.Str("WallPaper", d.WallPaper);
  if (!v.WallPaper.empty() && !FileExists(v.WallPaper)) v.WallPaper = d.WallPaper;
  v.Smooth = r.Bool("Smooth", d.Smooth);
  v.PeakHold = r.Bool("PeakHold", d.PeakHold);
  v.TTWall = r.Bool("TTWall", d.TTWall);
  v.KeyboardColor = r.Bool("KeyboardColor", d.KeyboardColor);
  v.DrawSpace = r.Bool("DrawSpace", d.DrawSpace);
  v.FFRewPlay = r.Bool("FFRewPlay", d.FFRewPlay);
  v.WaveColor = ParseColor(r.Str("WaveColor", "804000"));
  v.OpenOnDblClick = r.Bool("OpenOnDblClick", d.OpenOnDblClick);
  v.WOpenOnDblClick = r.Bool("WOpenOnDblClick", d.WOpenOnDblClick);
  v.AOpenOnDblClick = r.Bool("AOpenOnDblClick", d.AOpenOnDblClick);
  v.OpenWindowOnDblClick = Clamp(r.Int("OpenWindowOnDblClick", d.OpenWindowOnDblClick), 0, 2);
  v.AOpenWindowOnDblClick = Clamp(r.Int("AOpenWindowOnDblClick", d.AOpenWindowOnDblClick), 0, 0);
  v.WOpenWindowOnDblClick = Clamp(r.Int("WOpenWindowOnDblClick", d.WOpenWindowOnDblClick), 0, 1);
  v.QuickARec = r.Bool("QuickARec", d.QuickARec);
  v.UseShuttle = r.Bool("UseShuttle", d.UseShuttle);
  v.LoopSelect = r.Bool("LoopSelect", d.LoopSelect);
  v.NewStepRec = r.Bool("NewStepRec", d.NewStepRec);
  v.NormalizeWave = r.Bool("NormalizeWave", d.NormalizeWave);
  v.PaintControl = r.Bool("PaintControl", d.PaintControl);
  v.ColorEvent = r.Bool("ColorEvent", d.ColorEvent);
  v.StopMode = r.Bool("StopMode", d.StopMode);
  v.OnpuTOnpu = r.Bool("OnpuTOnpu", d.OnpuTOnpu);
  v.StepPreview = r.Bool("StepPreview", d.StepPreview);
  v.CheckNew = r.Bool("CheckNew", d.CheckNew);
  v.AutoBackup = r.Bool("AutoBackup", d.AutoBackup);
  v.StepWindowType = Clamp(r.Int("StepWindowType", d.StepWindowType), 0, 1);
  v.CloseMIDIOnDeactivate = r.Bool("CloseMIDIOnDeactivate", d.CloseMIDIOnDeactivate);
  v.VSTFolder = r.Str("VSTFolder", d.VSTFolder);
  v.ProjPath = r.Str("ProjPath", d.ProjPath);
  v.TimerType = r.Int("TimerType", d.TimerType);  // any value but 0 and 1 starts no clock
  v.Priority = PriorityIndex(r.Int("Priority", d.Priority));
  v.RedrawDelay = Clamp(r.Int("RedrawDelay", d.RedrawDelay), 1, 999);
  v.ATimeOutDelay = Clamp(r.Int("ATimeOutDelay", d.ATimeOutDelay), 1, 999);
  v.RedrawPriority = PriorityIndex(r.Int("RedrawPriority", d.RedrawPriority));
  v.ATimeOutPriority = PriorityIndex(r.Int("ATimeOutPriority", d.ATimeOutPriority));

  // Sequencer core.
  for (int n = 0; n < kMidiPortCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    v.InDevice[i] = DeviceOrNone(r.Int(Key("InDevice", n), d.InDevice[i]), kMidiPortCount - 1);
    v.OutDevice[i] = DeviceOrNone(r.Int(Key("OutDevice", n), d.OutDevice[i]), kMidiPortCount - 1);
    v.ClockOutDev[i] = r.Bool(Key("ClockOutDev", n), d.ClockOutDev[i]);
  }
  v.DefaultDevice = Clamp(r.Int("DefaultDevice", d.DefaultDevice), 0, kOutputPortCount - 1);
  v.ClockInDev = DeviceOrNone(r.Int("ClockInDev", d.ClockInDev), kMidiPortCount - 1);
  v.TimeOutDelay = Clamp(r.Int("TimeOutDelay", d.TimeOutDelay), 1, 999);
  v.ClockType = Clamp(r.Int("ClockType", d.ClockType), 0, 1);
  v.MTCOn = r.Bool("MTCOn", d.MTCOn);
  v.MTCFrame = Clamp(r.Int("MTCFrame", d.MTCFrame), 0, 3);
  v.MTCOffset = r.Int("MTCOffset", d.MTCOffset);
  v.MidiThru = r.Bool("MidiThru", d.MidiThru);
  v.RecToTrackCh = r.Bool("RecToTrackCh", d.RecToTrackCh);
  v.RecMode = Clamp(r.Int("RecMode", d.RecMode), 0, 4);
  v.RecCountOff = Clamp(r.Int("RecCountOff", d.RecCountOff), 0, 9);
  v.RecOne = r.Bool("RecOne", d.RecOne);
  v.RecHead = r.Bool("RecHead", d.RecHead);
  v.UsePunchOut = r.Bool("UsePunchOut", d.UsePunchOut);
  v.SendAtLoad = r.Bool("SendAtLoad", d.SendAtLoad);
  v.SendAtPlay0 = r.Bool("SendAtPlay0", d.SendAtPlay0);
  v.PlayOnShattle = r.Bool("PlayOnShattle", d.PlayOnShattle);
  v.PlayOnCountOff = r.Bool("PlayOnCountOff", d.PlayOnCountOff);
  v.SendOnMute = r.Bool("SendOnMute", d.SendOnMute);
  v.PlayMetro = r.Bool("PlayMetro", d.PlayMetro);
  v.RecMetro = r.Bool("RecMetro", d.RecMetro);
  v.CountMetro = r.Bool("CountMetro", d.CountMetro);
  for (int m = 0; m < 2; ++m) {
    const std::string prefix = "Metro" + std::to_string(m + 1);
    const size_t i = static_cast<size_t>(m);
    v.MetroType[i] = Clamp(r.Int(prefix + "Type", d.MetroType[i]), 0, 1);
    TMetroNoteSetting& note = v.MetroNote[i];
    const TMetroNoteSetting& def = d.MetroNote[i];
    note.Duration = r.Int(prefix + "NoteDuration", def.Duration);
    const int32_t data = r.Int(prefix + "NoteData", def.Data());
    note.Note = std::min(data & 0xFF, 127);
    note.Velocity = std::min((data >> 8) & 0xFF, 127);
    note.Channel = Clamp(r.Int(prefix + "NoteCh", def.Channel), 0, 15);
    note.Device = Clamp(r.Int(prefix + "NoteDevice", def.Device), 0, kMidiPortCount - 1);
  }
  v.RepeatPaste = r.Bool("RepeatPaste", d.RepeatPaste);
  v.LoadSMFText = r.Bool("LoadSMFText", d.LoadSMFText);
  v.LoadSMFDevice = r.Bool("LoadSMFDevice", d.LoadSMFDevice);
  v.LoadSMFError = r.Bool("LoadSMFError", d.LoadSMFError);
  for (int n = 0; n < kAssignedControllerCount; ++n) {
    const int32_t cc = r.Int(Key("CC", n), kControllerKeep);
    v.CC[static_cast<size_t>(n)] = (cc >= 0 && cc <= 127) ? cc : kControllerKeep;
  }
  v.MixerFlash = r.Bool("MixerFlash", d.MixerFlash);
  v.ScrollType = Clamp(r.Int("ScrollType", d.ScrollType), 0, 1);
  v.DefaultScroll = r.Bool("DefaultScroll", d.DefaultScroll);
  v.PrintLast = r.Bool("PrintLast", d.PrintLast);
  v.CenterC = Clamp(r.Int("CenterC", d.CenterC), -9, 9);

  // Audio engine.
  v.UseASIO = r.Bool("UseASIO", d.UseASIO);
  v.ASIODriverName = r.Str("ASIODriverName", d.ASIODriverName);
  for (int n = 0; n < kWaveInSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    v.WInDevice[i] = DeviceOrNone(r.Int(Key("WInDevice", n), d.WInDevice[i]), kWaveInSlotCount - 1);
    v.ARecDeviceDelay[i] = r.Int(Key("ARecDeviceDelay", n), d.ARecDeviceDelay[i]);
    v.WInBit[i] = r.Int(Key("WInBit", n), d.WInBit[i]) == 24 ? 24 : 16;
  }
  for (int n = 0; n < kWaveOutSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    v.WOutDevice[i] = DeviceOrNone(r.Int(Key("WOutDevice", n), d.WOutDevice[i]), kWaveInSlotCount - 1);
    v.ActiveCard[i] = r.Bool(Key("ActiveCard", n), d.ActiveCard[i]);
    v.WOutBit[i] = r.Int(Key("WOutBit", n), d.WOutBit[i]) == 24 ? 24 : 16;
  }
  v.UseAudioCardMixer = r.Bool("UseAudioCardMixer", d.UseAudioCardMixer);
  v.ASyncMode = Clamp(r.Int("ASyncMode", d.ASyncMode), 0, 2);
  v.ASyncRefDevice = Clamp(r.Int("ASyncRefDevice", d.ASyncRefDevice), 0, kWaveOutSlotCount - 1);
  v.SyncCorrect = r.Int("SyncCorrect", d.SyncCorrect);
  // The engine itself ignores default pairs outside 0..7.
  v.DefaultAPDevice = r.Int("DefaultAPDevice", d.DefaultAPDevice);
  v.DefaultARDevice = r.Int("DefaultARDevice", d.DefaultARDevice);
  v.NoiseShape = r.Bool("NoiseShape", d.NoiseShape);
  v.PlayBufSize = Clamp(r.Int("PlayBufSize", d.PlayBufSize), 16, 16384);
  v.PlayBufNum = Clamp(r.Int("PlayBufNum", d.PlayBufNum), 3, 8);
  v.FileBufSize = Clamp(r.Int("FileBufSize", d.FileBufSize), 65536, 4194304);
  v.HiResMix = r.Bool("HiResMix", d.HiResMix);
  v.HiResEFX = r.Bool("HiResEFX", d.HiResEFX);
  v.AntiClip = r.Bool("AntiClip", d.AntiClip);
  v.ALabelType = Clamp(r.Int("ALabelType", d.ALabelType), 0, 3);
  v.PlayMode = Clamp(r.Int("PlayMode", d.PlayMode), 0, 2);
  v.PlayAtRec = r.Bool("PlayAtRec", d.PlayAtRec);
  v.ErrorStop = r.Bool("ErrorStop", d.ErrorStop);
  v.PlayBits = r.Int("PlayBits", d.PlayBits);

  // Main window.
  v.Version = r.Int("Version", d.Version);
  v.LoadSuccessful = r.Bool("LoadSuccessful", d.LoadSuccessful);
  v.LoadTrack = r.Bool("LoadTrack", d.LoadTrack);
  v.LoadATrack = r.Bool("LoadATrack", d.LoadATrack);
  v.LoadMixer = r.Bool("LoadMixer", d.LoadMixer);
  v.LoadCPlay = r.Bool("LoadCPlay", d.LoadCPlay);
  v.LoadAMixer = r.Bool("LoadAMixer", d.LoadAMixer);
  v.LoadWave = r.Bool("LoadWave", d.LoadWave);
  v.PropertyExist = r.Bool("PropertyExist", d.PropertyExist);
  for (int i = 0; i < kPanelSwitchCount; ++i) {
    v.Panels[static_cast<size_t>(i)] = r.Bool(kPanels[i].key, kPanels[i].def);
  }
  v.LevelResolution = Clamp(r.Int("LevelResolution", d.LevelResolution), 24, 96);
  for (int n = 0; n < kRecentCount; ++n) {
    v.History[static_cast<size_t>(n)] = r.Str(Key("History", n), "");
    v.HistoryF[static_cast<size_t>(n)] = r.Str(Key("HistoryF", n), "");
  }
  // An older release kept the recent folders in file entries 4 to 7.
  if (v.HistoryF[0].empty() && !v.History[4].empty()) {
    for (size_t n = 0; n < 4; ++n) {
      v.HistoryF[n] = v.History[n + 4];
      v.History[n + 4].clear();
    }
  }
  v.Path = r.Str("Path", d.Path);
  v.InfoSize = r.Int("InfoSize", d.InfoSize);

  // Other sections.
  v.Logging = ini.ReadBool(kGlobalSection, "Logging", false);
  for (int n = 0; n < kInputFilterCount; ++n) {
    v.InputFilter[static_cast<size_t>(n)] =
        ini.ReadBool(kInputFilterSection, Key("IF", n), InputFilterDefault(n));
  }
  for (int n = 0; n < kPortChannelCount; ++n) {
    v.MtaInput[static_cast<size_t>(n)] = Clamp(ini.ReadInteger(kMtaSection, Key("DC", n), 0), 0, 63);
    v.MtaMode[static_cast<size_t>(n)] = Clamp(ini.ReadInteger(kMtaSection, Key("DCC", n), 0), 0, 1);
  }
  return v;
}

void ApplyFirstRunRules(TSettingsValues& v) {
  if (!v.FirstRun()) return;
  v.TimeOutDelay = 20;
  v.TimerType = 0;
  v.Priority = 0;
  v.RedrawDelay = 20;
  v.ATimeOutDelay = 5;
  v.RedrawPriority = 5;
  v.ATimeOutPriority = 1;
  if (static_cast<int64_t>(v.PlayBufSize) * v.PlayBufNum > 65535) {
    v.PlayBufSize = 4096;
    v.PlayBufNum = 4;
  }
}

void ApplyToAppSetting(const TSettingsValues& v, TAppSetting& s) {
  s.SetWallPaper(v.WallPaper);
  s.SetSmooth(v.Smooth);
  s.SetFFRewPlay(v.FFRewPlay);
  s.SetKeyboardColor(v.KeyboardColor);
  s.SetTTWall(v.TTWall);
  s.SetPeakHold(v.PeakHold);
  s.SetDrawSpace(v.DrawSpace);
  s.SetWaveColor(v.WaveColor);
  s.SetOpenOnDblClick(v.OpenOnDblClick);
  s.SetAOpenOnDblClick(v.AOpenOnDblClick);
  s.SetWOpenOnDblClick(v.WOpenOnDblClick);
  s.SetOpenWindowOnDblClick(v.OpenWindowOnDblClick);
  s.SetAOpenWindowOnDblClick(v.AOpenWindowOnDblClick);
  s.SetWOpenWindowOnDblClick(v.WOpenWindowOnDblClick);
  s.SetQuickARec(v.QuickARec);
  s.SetCloseMIDIOnDeactivate(v.CloseMIDIOnDeactivate);
  s.SetPaintControl(v.PaintControl);
  s.SetColorEvent(v.ColorEvent);
  s.SetUseShuttle(v.UseShuttle);
  s.SetLoopSelect(v.LoopSelect);
  s.SetStopMode(v.StopMode);
  s.SetOnpuTOnpu(v.OnpuTOnpu);
  s.SetStepPreview(v.StepPreview);
  s.SetNewStepRec(v.NewStepRec);
  s.SetStepWindowType(v.StepWindowType);
  s.SetNormalizeWave(v.NormalizeWave);
  s.SetCheckNew(v.CheckNew);
  for (int n = 0; n < kPortChannelCount; ++n) {
    s.SetMtaInput(n, v.MtaInput[static_cast<size_t>(n)]);
    s.SetMtaMode(n, v.MtaMode[static_cast<size_t>(n)]);
  }
  s.VSTFolder = v.VSTFolder;
  s.AutoBackup = v.AutoBackup;
  s.ProjPath = v.ProjPath;
  s.TimerType = v.TimerType;
  s.Priority = v.Priority;
  s.SetRedrawPriority(v.RedrawPriority);
  s.SetATimeOutPriority(v.ATimeOutPriority);
  s.SetRedrawDelay(v.RedrawDelay);
  s.SetATimeOutDelay(v.ATimeOutDelay);
}

void TakeFromAppSetting(const TAppSetting& s, TSettingsValues& v) {
  v.WallPaper = s.GetWallPaper();
  v.Smooth = s.GetSmooth();
  v.KeyboardColor = s.GetKeyboardColor();
  v.TTWall = s.GetTTWall();
  v.PeakHold = s.GetPeakHold();
  v.DrawSpace = s.GetDrawSpace();
  v.WaveColor = s.GetWaveColor();
  v.OpenOnDblClick = s.GetOpenOnDblClick();
  v.AOpenOnDblClick = s.GetAOpenOnDblClick();
  v.WOpenOnDblClick = s.GetWOpenOnDblClick();
  v.OpenWindowOnDblClick = s.GetOpenWindowOnDblClick();
  v.AOpenWindowOnDblClick = s.GetAOpenWindowOnDblClick();
  v.WOpenWindowOnDblClick = s.GetWOpenWindowOnDblClick();
  v.QuickARec = s.GetQuickARec();
  v.CloseMIDIOnDeactivate = s.GetCloseMIDIOnDeactivate();
  v.PaintControl = s.GetPaintControl();
  v.ColorEvent = s.GetColorEvent();
  v.UseShuttle = s.GetUseShuttle();
  v.LoopSelect = s.GetLoopSelect();
  v.StopMode = s.GetStopMode();
  v.OnpuTOnpu = s.GetOnpuTOnpu();
  v.StepPreview = s.GetStepPreview();
  v.NewStepRec = s.GetNewStepRec();
  v.StepWindowType = s.GetStepWindowType();
  v.NormalizeWave = s.GetNormalizeWave();
  v.CheckNew = s.GetCheckNew();
  for (int n = 0; n < kPortChannelCount; ++n) {
    v.MtaInput[static_cast<size_t>(n)] = s.GetMtaInput(n);
    v.MtaMode[static_cast<size_t>(n)] = s.GetMtaMode(n);
  }
  v.VSTFolder = s.VSTFolder;
  v.AutoBackup = s.AutoBackup;
  v.ProjPath = s.ProjPath;
  v.TimerType = s.TimerType;
  v.Priority = s.Priority;
  v.RedrawPriority = s.GetRedrawPriority();
  v.ATimeOutPriority = s.GetATimeOutPriority();
  v.RedrawDelay = s.GetRedrawDelay();
  v.ATimeOutDelay = s.GetATimeOutDelay();
}

void ApplySequencerOptions(const TSettingsValues& v) {
  SetDefaultMidiPort(v.DefaultDevice);
  SetLoadSMFText(v.LoadSMFText);
  SetLoadSMFDevice(v.LoadSMFDevice);
  SetLoadSMFError(v.LoadSMFError);
  SetMixerFlash(v.MixerFlash);
  SetScrollType(v.ScrollType);
  SetDefaultScroll(v.DefaultScroll);
  SetCenterCOctave(v.CenterC);
}

void WriteLoadSuccessful(TIniFileB& ini, bool ok) { ini.WriteBool(kMainSection, "LoadSuccessful", ok); }

void WriteVersion(TIniFileB& ini, int32_t version) { ini.WriteInteger(kMainSection, "Version", version); }

void WriteMidiDeviceSettings(TIniFileB& ini, const TSettingsValues& v) {
  TIniBatch batch(ini);
  MainWriter w{ini};
  w.Bool("CloseMIDIOnDeactivate", v.CloseMIDIOnDeactivate);
  w.Int("DefaultDevice", v.DefaultDevice);
  for (int n = 0; n < kMidiPortCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    for (auto [name, device] : {std::pair{"InDevice", v.InDevice[i]}, std::pair{"OutDevice", v.OutDevice[i]}}) {
      if (n > 0 && device == -1) {
        ini.DeleteKey(kMainSection, Key(name, n));
      } else {
        w.Int(Key(name, n), device);
      }
    }
    if (v.ClockOutDev[i]) {
      w.Bool(Key("ClockOutDev", n), true);
    } else {
      ini.DeleteKey(kMainSection, Key("ClockOutDev", n));
    }
  }
  w.Int("ClockInDev", v.ClockInDev);
}

void WriteAudioDeviceSettings(TIniFileB& ini, const TSettingsValues& v) {
  TIniBatch batch(ini);
  MainWriter w{ini};
  for (int n = 0; n < kWaveInSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    w.Int(Key("WInDevice", n), v.WInDevice[i]);
    w.Int(Key("ARecDeviceDelay", n), v.ARecDeviceDelay[i]);
    w.Int(Key("WInBit", n), v.WInBit[i]);
  }
  for (int n = 0; n < kWaveOutSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    w.Int(Key("WOutDevice", n), v.WOutDevice[i]);
    w.Bool(Key("ActiveCard", n), v.ActiveCard[i]);
    w.Int(Key("WOutBit", n), v.WOutBit[i]);
  }
  w.Bool("UseAudioCardMixer", v.UseAudioCardMixer);
  w.Bool("NoiseShape", v.NoiseShape);
  w.Int("PlayBits", 16);
  w.Int("PlayBufSize", v.PlayBufSize);
  w.Int("PlayBufNum", v.PlayBufNum);
  w.Int("FileBufSize", v.FileBufSize);
  w.Int("ASyncRefDevice", v.ASyncRefDevice);
  w.Int("ASyncMode", v.ASyncMode);
  w.Int("SyncCorrect", v.SyncCorrect);
  w.Int("DefaultAPDevice", v.DefaultAPDevice);
  w.Int("DefaultARDevice", v.DefaultARDevice);
}

void WriteAsioDriverName(TIniFileB& ini, const std::string& name) {
  ini.WriteString(kMainSection, "ASIODriverName", name);
}

void WriteDefaultAudioDevices(TIniFileB& ini, int32_t out, int32_t in) {
  TIniBatch batch(ini);
  ini.WriteInteger(kMainSection, "DefaultAPDevice", out);
  ini.WriteInteger(kMainSection, "DefaultARDevice", in);
}

void WriteTimingSettings(TIniFileB& ini, const TSettingsValues& v) {
  TIniBatch batch(ini);
  MainWriter w{ini};
  w.Int("TimerType", v.TimerType);
  w.Int("TimeOutDelay", v.TimeOutDelay);
  w.Int("Priority", v.Priority);
  w.Int("RedrawDelay", v.RedrawDelay);
  w.Int("RedrawPriority", v.RedrawPriority);
  w.Int("ATimeOutDelay", v.ATimeOutDelay);
  w.Int("ATimeOutPriority", v.ATimeOutPriority);
}

void WriteEnvironmentSettings(TIniFileB& ini, const TSettingsValues& v) {
  TIniBatch batch(ini);
  MainWriter w{ini};
  // Operation page.
  w.Bool("DefaultScroll", v.DefaultScroll);
  w.Int("ScrollType", v.ScrollType);
  w.Bool("OpenOnDblClick", v.OpenOnDblClick);
  w.Int("OpenWindowOnDblClick", v.OpenWindowOnDblClick);
  w.Bool("AOpenOnDblClick", v.AOpenOnDblClick);
  w.Int("AOpenWindowOnDblClick", v.AOpenWindowOnDblClick);
  w.Bool("WOpenOnDblClick", v.WOpenOnDblClick);
  w.Int("WOpenWindowOnDblClick", v.WOpenWindowOnDblClick);
  w.Bool("LoadTrack", v.LoadTrack);
  w.Bool("LoadATrack", v.LoadATrack);
  w.Bool("LoadMixer", v.LoadMixer);
  w.Bool("LoadCPlay", v.LoadCPlay);
  w.Bool("LoadAMixer", v.LoadAMixer);
  w.Bool("LoadWave", v.LoadWave);
  w.Bool("StopMode", v.StopMode);
  w.Bool("LoopSelect", v.LoopSelect);
  w.Bool("UseShuttle", v.UseShuttle);
  w.Bool("RecOne", v.RecOne);
  w.Bool("RepeatPaste", v.RepeatPaste);
  w.Bool("OnpuTOnpu", v.OnpuTOnpu);
  w.Bool("CheckNew", v.CheckNew);
  w.Bool("QuickARec", v.QuickARec);
  // View page.
  w.Str("WallPaper", v.WallPaper);
  w.Bool("TTWall", v.TTWall);
  w.Bool("PrintLast", v.PrintLast);
  w.Int("ALabelType", v.ALabelType);
  w.Str("WaveColor", FormatColor(v.WaveColor));
  w.Bool("NormalizeWave", v.NormalizeWave);
  w.Bool("DrawSpace", v.DrawSpace);
  w.Bool("PaintControl", v.PaintControl);
  w.Bool("ColorEvent", v.ColorEvent);
  // MIDI environment page.
  w.Bool("PlayOnShattle", v.PlayOnShattle);
  w.Bool("SendOnMute", v.SendOnMute);
  w.Bool("PlayOnCountOff", v.PlayOnCountOff);
  w.Bool("MidiThru", v.MidiThru);
  w.Bool("RecToTrackCh", v.RecToTrackCh);
  w.Bool("SendAtLoad", v.SendAtLoad);
  w.Bool("SendAtPlay0", v.SendAtPlay0);
  w.Int("ClockType", v.ClockType);
  w.Bool("MTCOn", v.MTCOn);
  w.Int("MTCFrame", v.MTCFrame);
  w.Int("MTCOffset", v.MTCOffset);
  w.Int("CenterC", v.CenterC);
  // Input filter page.
  WriteInputFilter(ini, v.InputFilter);
  // Metronome page.
  w.Bool("PlayMetro", v.PlayMetro);
  w.Bool("RecMetro", v.RecMetro);
  w.Bool("CountMetro", v.CountMetro);
  for (int m = 0; m < 2; ++m) {
    const std::string prefix = "Metro" + std::to_string(m + 1);
    const TMetroNoteSetting& note = v.MetroNote[static_cast<size_t>(m)];
    w.Int(prefix + "NoteDevice", note.Device);
    w.Int(prefix + "NoteCh", note.Channel);
    w.Int(prefix + "NoteData", note.Data());
    w.Int(prefix + "NoteDuration", note.Duration);
  }
  // Mixer page.
  w.Bool("MixerFlash", v.MixerFlash);
  w.Bool("Smooth", v.Smooth);
  w.Bool("KeyboardColor", v.KeyboardColor);
  w.Bool("PeakHold", v.PeakHold);
  for (int n = 0; n < kAssignedControllerCount; ++n) w.Int(Key("CC", n), v.CC[static_cast<size_t>(n)]);
  // MIDI recording page.
  w.Int("RecMode", v.RecMode);
  w.Int("RecCountOff", v.RecCountOff);
  w.Bool("RecHead", v.RecHead);
  w.Bool("StepPreview", v.StepPreview);
  w.Bool("NewStepRec", v.NewStepRec);
  w.Int("StepWindowType", v.StepWindowType);
  // File page.
  w.Bool("AutoBackup", v.AutoBackup);
  w.Bool("LoadSMFError", v.LoadSMFError);
  w.Bool("LoadSMFText", v.LoadSMFText);
  w.Bool("LoadSMFDevice", v.LoadSMFDevice);
  // Audio page.
  w.Bool("HiResMix", v.HiResMix);
  w.Bool("HiResEFX", v.HiResEFX);
  w.Bool("UseASIO", v.UseASIO);
  w.Bool("AntiClip", v.AntiClip);
  w.Int("FileBufSize", v.FileBufSize);
  w.Str("ProjPath", v.ProjPath);
  w.Str("VSTFolder", v.VSTFolder);
}

void WriteInputFilter(TIniFileB& ini, const std::array<bool, kInputFilterCount>& flags) {
  TIniBatch batch(ini);
  for (int n = 0; n < kInputFilterCount; ++n) {
    const bool on = flags[static_cast<size_t>(n)];
    if (on == InputFilterDefault(n)) {
      ini.DeleteKey(kInputFilterSection, Key("IF", n));
    } else {
      ini.WriteBool(kInputFilterSection, Key("IF", n), on);
    }
  }
}

void WriteMtaMap(TIniFileB& ini, const TAppSetting& s) {
  TIniBatch batch(ini);
  ini.EraseSection(kMtaSection);
  for (int n = 0; n < kPortChannelCount; ++n) {
    if (s.GetMtaInput(n) > 0) ini.WriteInteger(kMtaSection, Key("DC", n), s.GetMtaInput(n));
    if (s.GetMtaMode(n) > 0) ini.WriteInteger(kMtaSection, Key("DCC", n), s.GetMtaMode(n));
  }
}

void WriteRecCountOff(TIniFileB& ini, int32_t bars) { ini.WriteInteger(kMainSection, "RecCountOff", bars); }

void WriteCloseSettings(TIniFileB& ini, const TSettingsValues& v) {
  TIniBatch batch(ini);
  MainWriter w{ini};
  w.Int("PlayMode", v.PlayMode);
  for (int i = 0; i < kPanelSwitchCount; ++i) w.Bool(kPanels[i].key, v.Panels[static_cast<size_t>(i)]);
  w.Int("LevelResolution", v.LevelResolution);
  w.Bool("PropertyExist", v.PropertyExist);
  for (int n = 0; n < kRecentCount; ++n) {
    w.Str(Key("History", n), v.History[static_cast<size_t>(n)]);
    w.Str(Key("HistoryF", n), v.HistoryF[static_cast<size_t>(n)]);
  }
}

void WritePath(TIniFileB& ini, const std::string& path) { ini.WriteString(kMainSection, "Path", path); }

void WriteInfoSize(TIniFileB& ini, int32_t size) { ini.WriteInteger(kMainSection, "InfoSize", size); }

const char* WindowKeyName(TWindowKey key) { return kWindowKeys[static_cast<int>(key)]; }

bool ReadWindowBool(const TIniFileB& ini, TWindowKey key, bool defaultValue) {
  return ini.ReadBool(kMainSection, WindowKeyName(key), defaultValue);
}

int32_t ReadWindowInt(const TIniFileB& ini, TWindowKey key, int32_t defaultValue) {
  return ini.ReadInteger(kMainSection, WindowKeyName(key), defaultValue);
}

std::string ReadWindowString(const TIniFileB& ini, TWindowKey key, const std::string& defaultValue) {
  return ini.ReadString(kMainSection, WindowKeyName(key), defaultValue);
}

void WriteWindowBool(TIniFileB& ini, TWindowKey key, bool value) {
  ini.WriteBool(kMainSection, WindowKeyName(key), value);
}

void WriteWindowInt(TIniFileB& ini, TWindowKey key, int32_t value) {
  ini.WriteInteger(kMainSection, WindowKeyName(key), value);
}

void WriteWindowString(TIniFileB& ini, TWindowKey key, const std::string& value) {
  ini.WriteString(kMainSection, WindowKeyName(key), value);
}

bool ReadDefaultScroll(const TIniFileB& ini) { return ini.ReadBool(kMainSection, "DefaultScroll", false); }

void ApplyLoggingSwitch(const TIniFileB& ini) {
  SetLoggingEnabled(ini.ReadBool(kGlobalSection, "Logging", false));
}

bool ReadShowInfo(const TIniFileB& ini, std::string_view name) {
  return ini.ReadBool(kShowInfoSection, name, true);
}

void WriteShowInfo(TIniFileB& ini, std::string_view name, bool show) {
  ini.WriteBool(kShowInfoSection, name, show);
}

std::vector<std::string> ListPresets(const TIniFileB& ini, std::string_view section) {
  return ini.ReadSection(section);
}

std::string ReadPreset(const TIniFileB& ini, std::string_view section, std::string_view name) {
  return ini.ReadString(section, name, "");
}

void StorePreset(TIniFileB& ini, std::string_view section, std::string_view name,
                 std::string_view value) {
  ini.WriteString(section, name, value);
}

void DeletePreset(TIniFileB& ini, std::string_view section, std::string_view name) {
  ini.DeleteKey(section, name);
}

bool SeedEffectPresets(TIniFileB& ini) {
  if (!ini.ReadString(kEffectPresetSection, "EFX", "").empty()) return false;
  CopyIniSection(ProgramFolder() + kFactoryEffectFileName, kEffectPresetSection, ini.FileName(),
                 kEffectPresetSection, false);
  return true;
}

}  // namespace tw
