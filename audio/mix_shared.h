#pragma once
// How the user-interface thread and the mix pass share the mix parameters
// without locks.
//
// MixShared is written by the user-interface thread: after every setter it
// publishes the fields the mixer reads (flags, mute, solo, arm, routing, pan,
// sends, surround parameters) as atomics, and posts gain ramp requests (a
// target and a ramp length per ramp). Each write bumps the track's or bus's
// generation and then EngineShared::MixParamGeneration.
//
// MixRuntime belongs to the mix pass. At the start of every pass BeginPass()
// picks up what moved: it refreshes its views and sets up the ramps it owns
// from the requests, against the gains it is actually playing. The ramps are
// never written by another thread, so a glide is never torn.
//
// Automation playback and soft-synth controllers run on the mixing thread:
// they change the runtime's views and ramps directly and leave the new values
// in MixShared's run-time block with a dirty mask, bumping
// EngineShared::MixRuntimeGeneration. The user-interface thread later stores
// them into the track records and publishes them (AudioProject::
// StoreMixerValues); no window or plug-in call runs on the mixing thread.

#include <atomic>
#include <cstdint>

#include "audio/gain_ramps.h"
#include "audio/mix_records.h"
#include "core/playback/engine_state.h"

namespace tw {

// One ramp's pending request. A seqlock: the writer makes Seq odd, writes,
// makes it even again; a reader that sees Seq move while reading retries at
// its next pass.
struct RampRequest {
  std::atomic<uint32_t> MainSeq{0};
  std::atomic<float> MainTarget{0};
  std::atomic<int32_t> MainLength{0};  // samples; 0 snaps
  std::atomic<uint32_t> ChanSeq{0};
  std::atomic<float> ChanTarget[kMaxOutChannels]{};
  std::atomic<int32_t> ChanCount{0};
  std::atomic<int32_t> ChanLength{0};  // samples; 0 snaps
};

// Bits of MixTrackShared::RtDirty.
enum : uint32_t {
  kRtVolume = 1u << 0,   // Volume and Phase
  kRtPan = 1u << 1,
  kRtSend0 = 1u << 2,    // bits 2..9: send level and phase 0..7
  kRtAngle = 1u << 10,
  kRtRadius = 1u << 11,
};
// The run-time values that a new main gain of ramp r (8 main, 0..7 sends)
// replaces, and those that new channel gains (pan and surround position)
// replace. Once gains computed from the record reach the mixer, the
// record's values are the ones playing, and an older run-time value must
// not be stored over them.
constexpr uint32_t RtBitsOfMainRamp(int r) { return r == kMainRamp ? kRtVolume : kRtSend0 << r; }
constexpr uint32_t kRtChanBits = kRtPan | kRtAngle | kRtRadius;

struct MixTrackShared {
  std::atomic<uint32_t> Gen{0};
  std::atomic<uint8_t> Exists{0};
  std::atomic<uint8_t> Flags{0};
  std::atomic<uint8_t> Mute{0};
  std::atomic<uint8_t> Solo{0};
  std::atomic<uint8_t> RecArm{0};
  std::atomic<int32_t> Output{-1};
  std::atomic<int32_t> Input{0};
  std::atomic<int32_t> Volume{192};
  std::atomic<int32_t> Phase{1};
  std::atomic<int32_t> Pan{0};
  std::atomic<int32_t> Sends[kSendCount]{};
  std::atomic<int32_t> SendPhases[kSendCount]{};
  std::atomic<int32_t> Params[kTrackParamCount]{};
  // Open automation write runs, one bit per parameter id 0..31 (the capture
  // sets them); playback leaves such a parameter alone.
  std::atomic<uint32_t> WriteRunsOpen{0};
  std::atomic<uint8_t> SlotPending[kEffectSlotCount]{};
  RampRequest Ramps[kRampCount];

  // Run-time values the mixing thread produced, for the user-interface thread.
  std::atomic<uint32_t> RtDirty{0};
  std::atomic<int32_t> RtVolume{0};
  std::atomic<int32_t> RtPhase{1};
  std::atomic<int32_t> RtPan{0};
  std::atomic<int32_t> RtSends[kSendCount]{};
  std::atomic<int32_t> RtSendPhases[kSendCount]{};
  std::atomic<int32_t> RtAngle{0};
  std::atomic<int32_t> RtRadius{0};
};

struct MixBusShared {
  std::atomic<uint32_t> Gen{0};
  std::atomic<uint8_t> Exists{0};
  std::atomic<uint8_t> Enabled{0};
  std::atomic<uint8_t> Mute{0};
  std::atomic<uint8_t> Solo{0};
  std::atomic<int32_t> Output{0};
  std::atomic<int32_t> Pan{0};
  std::atomic<int32_t> Sends[kSendCount]{};
  std::atomic<uint8_t> SlotPending[kEffectSlotCount]{};
  RampRequest Ramps[kRampCount];
};

class MixShared {
 public:
  explicit MixShared(EngineShared& engine) : engine_(engine) {}
  MixShared(const MixShared&) = delete;
  MixShared& operator=(const MixShared&) = delete;

  EngineShared& Engine() const { return engine_; }

  MixTrackShared& Track(int t) { return tracks_[t]; }
  MixBusShared& Bus(int bus) { return buses_[bus + kMasterCount]; }

  // --- user-interface side
  void PublishTrack(int t, const TATrackData* rec);  // nullptr: the track is missing
  void PublishBus(int bus, const TABusData* rec);    // nullptr: no bus records
  void PublishCounts(int trackSolo, int busSolo, int masterSolo);
  void PublishLayout(int surroundMode, int frontAngle, int rearAngle);
  void PostMain(RampRequest& req, float target, int length);
  void PostChan(RampRequest& req, const float* targets, int n, int length);
  void Touch(std::atomic<uint32_t>& gen);  // bumps gen, then the global generation

  // --- read by both sides
  std::atomic<int32_t> TrackSoloCount{0};
  std::atomic<int32_t> BusSoloCount{0};
  std::atomic<int32_t> MasterSoloCount{0};
  std::atomic<int32_t> SurroundMode{0};
  std::atomic<int32_t> FrontAngle{60};
  std::atomic<int32_t> RearAngle{60};

 private:
  EngineShared& engine_;
  MixTrackShared tracks_[kAudioTrackCount];
  MixBusShared buses_[kBusRecordCount];
};

// The mixer's picture of one track, refreshed at the start of a pass.
struct MixTrackView {
  bool Exists = false;
  uint8_t Flags = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  uint8_t RecArm = 0;
  int32_t Output = -1;
  int32_t Input = 0;
  int32_t Volume = 192;
  int32_t Phase = 1;
  int32_t Pan = 0;
  int32_t Sends[kSendCount] = {};
  int32_t SendPhases[kSendCount] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t Params[kTrackParamCount] = {};
};

struct MixBusView {
  bool Exists = false;
  uint8_t Enabled = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  int32_t Output = 0;
  int32_t Pan = 0;
  int32_t Sends[kSendCount] = {};
};

// The mixer's view of one track or bus and the ramps it steps.
template <class TView>
struct MixEntryRuntime {
  TView View;
  TGainRamp Ramps[kRampCount];
  uint32_t SeenGen = 0;
  uint32_t SeenMain[kRampCount] = {};
  uint32_t SeenChan[kRampCount] = {};
};
using MixTrackRuntime = MixEntryRuntime<MixTrackView>;
using MixBusRuntime = MixEntryRuntime<MixBusView>;

// Run-time state of the mix pass; used by the mixing thread only.
class MixRuntime {
 public:
  explicit MixRuntime(MixShared& shared);
  MixRuntime(const MixRuntime&) = delete;
  MixRuntime& operator=(const MixRuntime&) = delete;

  // Picks up published parameters and ramp requests; first thing of a pass.
  void BeginPass();

  MixTrackRuntime& Track(int t) { return tracks_[t]; }
  MixBusRuntime& Bus(int bus) { return buses_[bus + kMasterCount]; }
  bool SlotPending(int t, int slot) const { return shared_.Track(t).SlotPending[slot].load() != 0; }
  bool BusSlotPending(int bus, int slot) const { return shared_.Bus(bus).SlotPending[slot].load() != 0; }
  int TrackSoloCount() const { return trackSolo_; }
  int BusSoloCount() const { return busSolo_; }
  int MasterSoloCount() const { return masterSolo_; }

  // Applies one automation word (0x1000000 | param << 16 | value + 256) to
  // the track, gliding over `ramp` samples; only = -1 applies every parameter,
  // 0..8 what belongs to that ramp.
  void ApplyAutomation(int track, int32_t word, int ramp, int only);
  // Applies a controller message (status 0xBn) sent to the track's soft synth.
  void ApplySynthController(int track, uint32_t message);

 private:
  void PullTrack(int t);
  void PullBus(int bus);
  void PullRamps(RampRequest* reqs, TGainRamp* ramps, uint32_t* seenMain, uint32_t* seenChan,
                 std::atomic<uint32_t>* rtDirty);
  bool Linked(int t) const;
  void SetVolumeRt(int t, int volume, int phase, int ramp);
  void SetSendRt(int t, int send, int level, int phase, int ramp);
  void SetPanRt(int t, int pan, int only);
  void SetParamRt(int t, int col, int value, int only);
  void UpdatePanGains(int t, int only);
  int DefaultRamp() const;
  void Dirty(int t, uint32_t bits);

  MixShared& shared_;
  uint32_t seenGeneration_ = 0;
  bool first_ = true;
  int trackSolo_ = 0;
  int busSolo_ = 0;
  int masterSolo_ = 0;
  SurroundLayout layout_;
  MixTrackRuntime tracks_[kAudioTrackCount];
  MixBusRuntime buses_[kBusRecordCount];
};

}  // namespace tw
