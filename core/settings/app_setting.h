#pragma once
// The settings object and the settings-file class.
//
// TAppSetting mirrors the settings that windows and threads consult while the
// program runs (display switches, double-click behaviour, step-recording
// choices, timer and thread settings, the MIDI-to-audio connection map, the
// MIDI-mixer column map). Its accessors only store and return values; they
// never touch the file. The file's keys, defaults and write rules live in
// core/settings/settings_file.h.
//
// The main window creates the status object, then AppSetting, then IniFile,
// and frees them in the same order at shutdown.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/song/song_types.h"
#include "platform/os/ini_file.h"

namespace tw {

// The settings file: the platform ini class with its own boolean rule. A key
// that is missing or empty gives the default; otherwise the text is true when
// it is "TRUE" in any case or exactly "1", and false for anything else ("0",
// "01", "2", "yes"). Booleans are written "1" and "0".
class TIniFileB : public TIniFile {
 public:
  using TIniFile::TIniFile;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const override;
};

// Copies every key of a section of one ini file into a section of another,
// in file order, erasing the destination section first when asked.
void CopyIniSection(const std::string& sourceFile, std::string_view sourceSection,
                    const std::string& destFile, std::string_view destSection, bool eraseFirst);

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

constexpr int kPortChannelCount = kMidiPortCount * kChannelCount;  // 1024 port/channel pairs
constexpr int kMixerColumnCount = 17;

class TAppSetting {
 public:
  TAppSetting();
  virtual ~TAppSetting();
  TAppSetting(const TAppSetting&) = delete;
  TAppSetting& operator=(const TAppSetting&) = delete;

  // 0 time-critical, 1 highest, 2 higher, 3 normal, 4 lower, 5 lowest, any
  // other value idle.
  static ThreadPriority ThreadPriorityOf(int index);

  // Read and written directly.
  std::array<int32_t, kMixerColumnCount> MixerSlotMap;
  std::string VSTFolder;
  bool AutoBackup = true;
  std::string ProjPath;
  int32_t TimerType = 0;
  int32_t Priority = 0;

  void SetWallPaper(const std::string& v) { WallPaper_ = v; }
  const std::string& GetWallPaper() const { return WallPaper_; }
  void SetSmooth(bool v) { Smooth_ = v; }
  bool GetSmooth() const { return Smooth_; }
  // Read at start-up and kept; nothing consults it.
  void SetFFRewPlay(bool v) { FFRewPlay_ = v; }
  void SetKeyboardColor(bool v) { KeyboardColor_ = v; }
  bool GetKeyboardColor() const { return KeyboardColor_; }
  void SetTTWall(bool v) { TTWall_ = v; }
  bool GetTTWall() const { return TTWall_; }
  void SetPeakHold(bool v) { PeakHold_ = v; }
  bool GetPeakHold() const { return PeakHold_; }
  void SetDrawSpace(bool v) { DrawSpace_ = v; }
  bool GetDrawSpace() const { return DrawSpace_; }
  // A platform colour value (red in the low byte).
  void SetWaveColor(int32_t v) { WaveColor_ = v; }
  int32_t GetWaveColor() const { return WaveColor_; }
  void SetOpenOnDblClick(bool v) { OpenOnDblClick_ = v; }
  bool GetOpenOnDblClick() const { return OpenOnDblClick_; }
  void SetAOpenOnDblClick(bool v) { AOpenOnDblClick_ = v; }
  bool GetAOpenOnDblClick() const { return AOpenOnDblClick_; }
  void SetWOpenOnDblClick(bool v) { WOpenOnDblClick_ = v; }
  bool GetWOpenOnDblClick() const { return WOpenOnDblClick_; }
  void SetOpenWindowOnDblClick(int32_t v) { OpenWindowOnDblClick_ = v; }
  int32_t GetOpenWindowOnDblClick() const { return OpenWindowOnDblClick_; }
  void SetAOpenWindowOnDblClick(int32_t v) { AOpenWindowOnDblClick_ = v; }
  int32_t GetAOpenWindowOnDblClick() const { return AOpenWindowOnDblClick_; }
  void SetWOpenWindowOnDblClick(int32_t v) { WOpenWindowOnDblClick_ = v; }
  int32_t GetWOpenWindowOnDblClick() const { return WOpenWindowOnDblClick_; }
  void SetQuickARec(bool v) { QuickARec_ = v; }
  bool GetQuickARec() const { return QuickARec_; }
  void SetCloseMIDIOnDeactivate(bool v) { CloseMIDIOnDeactivate_ = v; }
  bool GetCloseMIDIOnDeactivate() const { return CloseMIDIOnDeactivate_; }
  void SetPaintControl(bool v) { PaintControl_ = v; }
  bool GetPaintControl() const { return PaintControl_; }
  void SetColorEvent(bool v) { ColorEvent_ = v; }
  bool GetColorEvent() const { return ColorEvent_; }
  void SetUseShuttle(bool v) { UseShuttle_ = v; }
  bool GetUseShuttle() const { return UseShuttle_; }
  void SetLoopSelect(bool v) { LoopSelect_ = v; }
  bool GetLoopSelect() const { return LoopSelect_; }
  void SetStopMode(bool v) { StopMode_ = v; }
  bool GetStopMode() const { return StopMode_; }
  void SetOnpuTOnpu(bool v) { OnpuTOnpu_ = v; }
  bool GetOnpuTOnpu() const { return OnpuTOnpu_; }
  void SetStepPreview(bool v) { StepPreview_ = v; }
  bool GetStepPreview() const { return StepPreview_; }
  void SetNewStepRec(bool v) { NewStepRec_ = v; }
  bool GetNewStepRec() const { return NewStepRec_; }
  void SetStepWindowType(int32_t v) { StepWindowType_ = v; }
  int32_t GetStepWindowType() const { return StepWindowType_; }
  void SetNormalizeWave(bool v) { NormalizeWave_ = v; }
  bool GetNormalizeWave() const { return NormalizeWave_; }
  void SetCheckNew(bool v) { CheckNew_ = v; }
  bool GetCheckNew() const { return CheckNew_; }
  // Entry n = port * 16 + channel (0..1023); indexes outside are ignored (set)
  // or read as 0 (get).
  void SetMtaInput(int index, int32_t v);
  int32_t GetMtaInput(int index) const;
  void SetMtaMode(int index, int32_t v);
  int32_t GetMtaMode(int index) const;
  void SetRedrawPriority(int32_t v) { RedrawPriority_ = v; }
  int32_t GetRedrawPriority() const { return RedrawPriority_; }
  void SetRedrawDelay(int32_t v) { RedrawDelay_ = v; }
  int32_t GetRedrawDelay() const { return RedrawDelay_; }
  // The audio service threads read these two on every pass.
  void SetATimeOutPriority(int32_t v) { ATimeOutPriority_.store(v, std::memory_order_relaxed); }
  int32_t GetATimeOutPriority() const { return ATimeOutPriority_.load(std::memory_order_relaxed); }
  void SetATimeOutDelay(int32_t v) { ATimeOutDelay_.store(v, std::memory_order_relaxed); }
  int32_t GetATimeOutDelay() const { return ATimeOutDelay_.load(std::memory_order_relaxed); }

 private:
  std::string WallPaper_;
  bool Smooth_ = false;
  bool FFRewPlay_ = false;
  bool KeyboardColor_ = false;
  bool TTWall_ = false;
  bool PeakHold_ = false;
  bool DrawSpace_ = false;
  int32_t WaveColor_ = 0;
  bool OpenOnDblClick_ = false;
  bool AOpenOnDblClick_ = false;
  bool WOpenOnDblClick_ = false;
  int32_t OpenWindowOnDblClick_ = 0;
  int32_t AOpenWindowOnDblClick_ = 0;
  int32_t WOpenWindowOnDblClick_ = 0;
  bool QuickARec_ = false;
  bool CloseMIDIOnDeactivate_ = false;
  bool PaintControl_ = false;
  bool ColorEvent_ = false;
  bool UseShuttle_ = false;
  bool LoopSelect_ = false;
  bool StopMode_ = false;
  bool OnpuTOnpu_ = false;
  bool StepPreview_ = false;
  bool NewStepRec_ = false;
  int32_t StepWindowType_ = 0;
  bool NormalizeWave_ = false;
  bool CheckNew_ = false;
  std::vector<int32_t> MtaInput_;
  std::vector<int32_t> MtaMode_;
  int32_t RedrawPriority_ = 0;
  std::atomic<int32_t> ATimeOutPriority_{0};
  int32_t RedrawDelay_ = 0;
  std::atomic<int32_t> ATimeOutDelay_{0};
};

// The single instances, created and freed by the main window (nullptr before
// and after).
extern TAppSetting* AppSetting;
extern TIniFileB* IniFile;

}  // namespace tw
