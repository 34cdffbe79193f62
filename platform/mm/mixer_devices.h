#pragma once
// The sound-card mixers of the multimedia layer: one list of mixer devices,
// each an object of a backend behind the small interface below. The virtual
// mixer (virtual_mixer.h) is always listed first; backends for real cards
// (the ALSA mixer, alsa_mixer.h) add theirs after it at start-up.
//
// A mixer device is a tree of lines: its destination lines (outputs, such as
// a card's playback side) and, under each, its source lines (inputs feeding
// it). A line holds controls, each with an id unique within its device, a
// control type (the kinds of mixer control the program knows, below), a range
// and one value (all channels of a control move together here).
//
// The calls carry the names the sound-card mixer uses (mixerGetNumDevs,
// mixerOpen, mixerGetLineInfo ...); the types are our own. A value set
// through any handle, or changed on the card itself, is announced to every
// handle of that device opened with a window: the message
// MM_MIXM_CONTROL_CHANGE (wParam the handle, lParam the control id) goes to
// that window through the poster the program installs (SetMixerMessagePoster),
// from whatever thread noticed the change.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// The kinds of mixer control.
enum class MixerControlType : int32_t {
  kCustom,
  kBooleanMeter,
  kSignedMeter,
  kPeakMeter,
  kUnsignedMeter,
  kBoolean,
  kOnOff,
  kMute,
  kMono,
  kLoudness,
  kStereoEnh,
  kBassBoost,
  kButton,
  kDecibels,
  kSigned,
  kUnsigned,
  kPercent,
  kSlider,
  kPan,
  kQSoundPan,
  kFader,
  kVolume,
  kBass,
  kTreble,
  kEqualizer,
  kSingleSelect,
  kMux,
  kMultipleSelect,
  kMixer,
  kMicroTime,
  kMilliTime,
};

struct MixerControlInfo {
  std::string name;
  uint32_t id = 0;
  MixerControlType type = MixerControlType::kCustom;
  int64_t minimum = 0;
  int64_t maximum = 0;
};

struct MixerLineInfo {
  std::string name;
  std::vector<MixerControlInfo> controls;
  std::vector<MixerLineInfo> sources;  // of a destination line; empty for a source
};

// ---- backends

class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  virtual std::string Name() const = 0;
  virtual uint16_t ManufacturerId() const = 0;
  virtual uint16_t ProductId() const = 0;
  // The first open of the device (the layer counts the handles); false when
  // it cannot be opened. changed(context, id) announces a changed value.
  virtual bool Open(void (*changed)(void* context, uint32_t id), void* context) = 0;
  virtual void Close() = 0;
  // The destination lines with their sources, as the device stands now.
  virtual std::vector<MixerLineInfo> Lines() = 0;
  virtual bool Get(uint32_t id, int64_t& value) = 0;
  // Sets a value (clamped to the control's range by the device).
  virtual bool Set(uint32_t id, int64_t value) = 0;
};

// Backends add their devices at start-up, before any mixer opens.
void AddMixerDevice(std::unique_ptr<MixerDevice> device);

// ---- the calls of the sound-card mixer

// Results.
constexpr int MIXER_NOERROR = 0;
constexpr int MIXER_BADDEVICEID = 2;
constexpr int MIXER_ERROR = 1;
constexpr int MIXER_INVALHANDLE = 5;
constexpr int MIXER_INVALLINE = 1024;
constexpr int MIXER_INVALCONTROL = 1025;

// Messages to the window of an open mixer.
constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

using MixerMessagePoster = void (*)(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The program's way of posting to a window (nullptr: nothing is posted).
void SetMixerMessagePoster(MixerMessagePoster poster);

struct MixerHandle;

struct MixerCaps {
  std::string productName;
  uint16_t manufacturerId = 0;
  uint16_t productId = 0;
  int destinations = 0;
};

int mixerGetNumDevs();
int mixerGetDevCaps(int device, MixerCaps& caps);
// Opens the device; change messages go to window (0: none).
int mixerOpen(MixerHandle** handle, int device, uintptr_t window);
int mixerClose(MixerHandle* handle);
// The device number of a handle; -1 for none.
int mixerDevice(const MixerHandle* handle);

// A line: destination d (source -1), or source s of destination d; its name,
// the number of its sources (a destination's) and of its controls.
struct MixerLine {
  std::string name;
  int connections = 0;
  int controls = 0;
};
int mixerGetLineInfo(MixerHandle* handle, int destination, int source, MixerLine& line);
int mixerGetLineControls(MixerHandle* handle, int destination, int source, std::vector<MixerControlInfo>& controls);
int mixerGetControlDetails(MixerHandle* handle, uint32_t controlId, int64_t& value);
int mixerSetControlDetails(MixerHandle* handle, uint32_t controlId, int64_t value);

}  // namespace tw
