#pragma once
// The records of the audio mix: 256 audio tracks, 8 buses and 8 masters (one
// per output), each with five effect slots and eight sends. They are plain
// values, copied whole between the audio layers (live project, clipboard, undo
// steps, wave-editor preview). The run-time gain ramps that the mixer steps
// live apart from them (mix_shared.h), so copying a record never races with
// the mix pass.

#include <cstdint>

#include "audio/samplefiles/buffer_kernels.h"
#include "core/playback/plug_rec.h"
#include "platform/os/short_string.h"

namespace tw {

constexpr int kAudioTrackCount = 256;
constexpr int kBusCount = 8;         // buses 0..7
constexpr int kMasterCount = 8;      // masters -8..-1, one per output
constexpr int kBusRecordCount = 16;  // index -8..7 stored at index + 8
constexpr int kEffectSlotCount = 5;
constexpr int kSendCount = 8;
constexpr int kRampCount = 9;        // [0..7] the sends, [8] the main path
constexpr int kMainRamp = 8;
constexpr int kTrackParamCount = 32;
constexpr int kMaxOutChannels = 8;
// The channels a plug-in slot can be handed: the lead of a linked group runs
// every track of the group at once, and linking has no limit.
constexpr int kMaxPluginChannels = kAudioTrackCount;
constexpr int kMaxInputChannel = 95;

constexpr int32_t EFX_NONE = -1;
constexpr int32_t EFX_PLUGIN = static_cast<int32_t>(0x80000000u);

// Track flag bits.
constexpr uint8_t ATF_ENABLED = 1;
constexpr uint8_t ATF_LINKED = 2;
constexpr uint8_t ATF_MONITOR = 4;
constexpr uint8_t ATF_AUTOREAD = 8;
constexpr uint8_t ATF_AUTOWRITE = 16;

// Surround parameter columns of TATrackData::Params.
enum : int {
  kParamAngle = 0,       // degrees, -180..180, 0 = front, negative to the left
  kParamRadius = 1,      // 0..256, 256 fully directional
  kParamFrontAngle = 2,  // mirrors the project's front speaker angle
  kParamRearAngle = 3,   // mirrors the project's rear speaker angle
  kParamThird = 4,
  kParamCentreShare = 5,      // percent
  kParamBackCentreShare = 6,  // percent
  kParamSeven = 7,
  kParamChannelLevel = 8,     // [8..15] level step of each output channel
};

// One insert slot of a track, bus or master.
struct TEffectSlot {
  uint8_t On = 0;
  int32_t EffectType = EFX_NONE;  // EFX_NONE empty, EFX_PLUGIN a plug-in, else a built-in type
  int32_t Params[16] = {};
  TPlugRec Plug;                  // for EFX_PLUGIN: the instance; Name holds the long name
};

// Run-time gain state of one signal path: a main gain and one gain per output
// channel, each gliding exponentially toward its target. It is the ramp
// mixers' own record, so the mix pass hands it to them as it is.
using TGainRamp = GainRampValues;
static_assert(sizeof(TGainRamp::ChanGain) / sizeof(float) == kMaxOutChannels);

struct TATrackData {
  uint8_t Flags = ATF_ENABLED | ATF_AUTOREAD;
  uint8_t RecArm = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  ShortString<18> Name;
  int32_t Pan = 0;       // -256 left .. 256 right
  int32_t Volume = 192;  // level step 0..256
  int32_t Phase = 1;     // +1 or -1
  int32_t Output = 0;    // master 0..7 fed directly, -1 none
  int32_t Input = 0;     // engine input channel 0..95
  int32_t EventCount = 0;
  TEffectSlot Slots[kEffectSlotCount];
  int32_t Sends[kSendCount] = {};      // level step per bus, 0 = off
  int32_t SendPhases[kSendCount] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t Params[kTrackParamCount] = {};
};

struct TABusData {
  uint8_t Enabled = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  ShortString<18> Name;
  int32_t Volume = 192;
  int32_t Phase = 1;
  int32_t Pan = 0;
  int32_t Output = 0;
  TEffectSlot Slots[kEffectSlotCount];
  int32_t Sends[kSendCount] = {};  // only a send to a higher bus number is mixed
  int32_t SendPhases[kSendCount] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t Params[kTrackParamCount] = {};
};

// Fills a record with the defaults of a new track t.
void InitATrackData(TATrackData& rec, int track, int defaultOut, int defaultIn);
// Fills a record with the defaults of bus or master `bus` (-8..7).
void InitABusData(TABusData& rec, int bus, int defaultOut);

inline bool IsValidTrack(int track) { return track >= 0 && track < kAudioTrackCount; }
inline bool IsValidBus(int bus) { return bus >= -kMasterCount && bus < kBusCount; }

}  // namespace tw
