#pragma once
// The sound-card mixers as the program keeps them: one whole state of every
// control of the cards' mixers (TSCMix: a strip per device and per line, each
// with its controls), named copies of it as presets (TSCMixers), reading and
// writing the drivers' values, and the stream of a state that the audio
// project file embeds (strips matched again by manufacturer and product id,
// controls by id, when it is read back).
//
// Which controls are kept, and how their values are read and written, follows
// their kind: 0 a switch, 2 a signed value, 1 any other kept control (read as
// 0 and never written), -1 left out. User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/mixer_devices.h"
#include "platform/os/byte_io.h"

namespace tw {

inline constexpr int kMaxMixStrips = 1025;
inline constexpr int kMaxStripControls = 16;
inline constexpr int kMaxOpenMixers = 16;
inline constexpr size_t kMixControlNameChars = 64;

// The value kind of a control type: 0 switch, 2 signed, 1 other, -1 left out.
int MixControlKind(MixerControlType type);
// The order of controls in a strip: Volume 100, Mute 99, every other 0.
int MixControlRank(MixerControlType type);

// Strip kinds.
enum : int32_t { kStripDevice = 0, kStripDestination = 1, kStripSource = 2 };

class TMixControl {
 public:
  std::string name;
  int32_t id = 0;
  MixerControlType type = MixerControlType::kCustom;
  int64_t value = 0;
  int64_t previous = 0;
  int64_t maximum = 0;
  int64_t minimum = 0;
  MixerHandle* mixer = nullptr;
};

class TMixStrip {
 public:
  std::string name;
  int32_t kind = kStripDevice;
  MixerHandle* mixer = nullptr;
  int16_t manufacturerId = 0;
  int16_t productId = 0;
  std::vector<std::unique_ptr<TMixControl>> controls;

  int ControlCount() const { return static_cast<int>(controls.size()); }
  // Appends a control with the strip's mixer handle; false (nothing added)
  // when the strip holds 16 already.
  bool AddControl(const std::string& name, int32_t id, int64_t minimum, int64_t maximum, int64_t value,
                  MixerControlType type);
};

class TSCMix {
 public:
  TSCMix() = default;
  // The live state of the open mixers, in their order: a device strip, then
  // per destination line its strip and the strips of its sources, each with
  // its kept controls read from the driver, then sorted. Strips past 1025 and
  // controls past 16 are left out.
  static std::unique_ptr<TSCMix> Create(const std::vector<MixerHandle*>& mixers);
  std::unique_ptr<TSCMix> CreateCopy() const;
  // A deep copy of other's strips, controls (previous values too) and name.
  void Assign(const TSCMix& other);

  int StripCount() const { return static_cast<int>(strips.size()); }
  int32_t StripKind(int strip) const;
  std::string StripName(int strip) const;
  int ControlCount(int strip) const;
  TMixControl* Control(int strip, int control) const;
  MixerControlType ControlType(int strip, int control) const;

  // Whether the control's value differs from its previous value.
  static bool IsChanged(const TMixControl& c) { return c.value != c.previous; }
  bool ControlChanged(int strip, int control) const;

  // With fromDriver: previous := value, value := the driver's (kinds 0 and 2;
  // 0 for any other kind). The position (value - minimum) / (maximum -
  // minimum); 0 for an empty range.
  static float ReadPosition(TMixControl& c, bool fromDriver);
  static float GetPosition(TMixControl& c, bool fromDriver) { return ReadPosition(c, fromDriver); }
  // raw: the driver gets nearest(x) and the stored value stays. Else value
  // := nearest(minimum + (maximum - minimum) * x) within the range, previous
  // := value, and the driver gets it. Only kinds 0 and 2 reach the driver.
  // The value written.
  static int64_t WritePosition(TMixControl& c, bool raw, float x);
  static int64_t SetPosition(TMixControl& c, bool raw, float x) { return WritePosition(c, raw, x); }

  void ReadAll();
  // Writes every stored value to its driver, then adds 1 to every stored
  // value, so that the next read marks every control changed.
  void ApplyAll();

  // The stream: the mix name (256 bytes), the strip count, and per strip its
  // manufacturer and product id, its control count and per control its id
  // and value.
  void SaveToFile(ByteWriter& w) const;
  // Reads a stream and hands each value to SetStoredValue; without apply the
  // mix also takes the stream's name. A stream whose counts do not fit the
  // bytes that remain is refused whole: false, nothing changed, the reader
  // failed.
  bool LoadFromFile(ByteReader& r, bool apply);
  // For every strip of that manufacturer and product and every control of
  // that id: apply, the driver gets the value; else it becomes the stored
  // value. Either way the value is first clamped to the control's range.
  void SetStoredValue(int16_t manufacturerId, int16_t productId, bool apply, int64_t value, int32_t controlId);
  // Orders each strip's controls by rank, highest first.
  void SortControls();

  std::vector<std::unique_ptr<TMixStrip>> strips;
  std::string mixName;
};

class TSCMixers {
 public:
  // With openDevices: opens min(mixer devices, 16) mixers, their change
  // messages going to window, and builds the live mix from them.
  TSCMixers(uintptr_t window, bool openDevices);
  ~TSCMixers();
  TSCMixers(const TSCMixers&) = delete;
  TSCMixers& operator=(const TSCMixers&) = delete;

  void ClearMixes();
  // The live mix takes the name; every preset of exactly that name becomes a
  // copy of it, or a copy is appended when there is none.
  void StoreMix(const std::string& name);
  // The first preset of that name into the live mix, written to the drivers.
  void RecallMix(const std::string& name);
  void DeleteMix(const std::string& name);
  // Appends a preset (a project reader's path).
  void AddMix(std::unique_ptr<TSCMix> mix);

  TSCMix& Current() { return *live_; }
  int ChangeCount() const { return changeCount_; }
  void Changed() { ++changeCount_; }
  // What the presets' combo box shows: the live mix's name and the presets'
  // names in order.
  void FillCombo(std::string& text, std::vector<std::string>& items) const;
  int PresetCount() const { return static_cast<int>(presets_.size()); }
  const TSCMix& Preset(int i) const { return *presets_[static_cast<size_t>(i)]; }
  uintptr_t Window() const { return window_; }
  const std::vector<MixerHandle*>& Mixers() const { return mixers_; }

 private:
  std::vector<std::unique_ptr<TSCMix>> presets_;
  int changeCount_ = 0;
  std::vector<MixerHandle*> mixers_;
  uintptr_t window_ = 0;
  std::unique_ptr<TSCMix> live_;
};

// The engine's one TSCMixers (CreateSoundCardMixers, FreeSoundCardMixers,
// GetSCMixers): made for the window, with the cards' mixers opened when the
// setting UseAudioCardMixer asks for it; made again by a second Create.
class SoundCardMixers {
 public:
  void Create(uintptr_t window, bool openDevices) {
    mixers_.reset();
    mixers_ = std::make_unique<TSCMixers>(window, openDevices);
  }
  void Free() { mixers_.reset(); }
  TSCMixers* Get() const { return mixers_.get(); }

 private:
  std::unique_ptr<TSCMixers> mixers_;
};

}  // namespace tw
