#pragma once
// The virtual mixer, always present at the head of the mixer list: a small
// card of its own ("Virtual Mixer", manufacturer 0x7477, product 1) with
//   destination "Master":    Volume (0..65535), Mute, Pan (-32768..32767),
//                            Bass Boost (a custom switch)
//     source "Wave":         Volume, Mute, Trim (signed, -32768..32767)
//     source "Line In":      Volume, Mute
//   destination "Recording": Source (a multiplexer), Volume
//     source "Microphone":   Volume, Boost (on/off)
// Its values are kept in the process and start at each control's minimum
// (the volumes at their maximum). Another card of the same model can be added
// (AddMixerDevice(MakeVirtualMixerCard())), as a second card of one make.

#include <memory>

#include "platform/mm/mixer_devices.h"

namespace tw {

std::unique_ptr<MixerDevice> MakeVirtualMixerCard();

// The control ids of the virtual mixer.
enum : uint32_t {
  kVmMasterVolume = 1,
  kVmMasterMute,
  kVmMasterPan,
  kVmBassBoost,
  kVmWaveVolume,
  kVmWaveMute,
  kVmWaveTrim,
  kVmLineVolume,
  kVmLineMute,
  kVmRecordSource,
  kVmRecordVolume,
  kVmMicVolume,
  kVmMicBoost,
};

}  // namespace tw
