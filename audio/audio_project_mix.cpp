// Get and set operations on audio tracks, buses and masters. A setter creates
// a missing track with its defaults, suspends an open engine around routing
// changes, stores the value in the live record, passes the change on down a
// linked group where it applies, recomputes the gain ramps it touches, and
// publishes the change (to the mixer and to the windows' change counters).

#include <algorithm>
#include <cstdlib>

#include "audio/audio_project.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

// Maps any negative value to -1 and zero or any positive value to 1, so a stored phase is only
// ever -1 or 1; Sign(0) is 1.
int Sign(int v) { return v < 0 ? -1 : 1; }
// Takes the magnitude and caps it at 256: -40 gives 40 and 300 gives 256, so stored volume and
// send levels lie in 0..256 whatever the sign passed.
int LevelStep(int level) { return std::min(std::abs(level), 256); }
// Setters drop and getters answer 0 for an index outside 0..kSendCount-1, before it reaches the
// Sends arrays.
bool ValidSend(int send) { return send >= 0 && send < kSendCount; }

}  // namespace

// ------------------------------------------------------------ levels

void AudioProject::SetATrackVolume(int t, int level, int ramp) {
  // Creates the record with its defaults when the track is missing; a false return leaves
  // everything untouched.
  if (!EnsureLiveTrack(t)) return;
  LiveTrack(t)->Volume = LevelStep(level);
  // kMainRamp rebuilds the main gain ramp; the send setters pass the send index instead, so only
  // that send's ramp is rebuilt.
  UpdateATrackGain(t, ramp, kMainRamp);
  // The link flag sits on the following track, so the call recurses down the chain until a track
  // is not linked. It is skipped when ramp is above 1, so only changes with ramp 0 or 1 reach the
  // group.
  if (ramp <= 1 && IsATrackLinked(t + 1)) SetATrackVolume(t + 1, level, ramp);
  // Runs after the recursion, so the linked tracks publish before t does.
  TrackChanged(t);
}

int AudioProject::GetATrackVolume(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec ? rec->Volume : 0;
}

void AudioProject::SetATrackPhase(int t, int sign, int ramp) {
  if (!EnsureLiveTrack(t)) return;
  LiveTrack(t)->Phase = Sign(sign);
  UpdateATrackGain(t, ramp, kMainRamp);
  if (ramp <= 1 && IsATrackLinked(t + 1)) SetATrackPhase(t + 1, sign, ramp);
  TrackChanged(t);
}

int AudioProject::GetATrackPhase(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec ? rec->Phase : 0;
}

void AudioProject::SetATrackSend(int t, int send, int level, int ramp) {
  // The send is checked first, so an invalid send never creates a track.
  if (!ValidSend(send) || !EnsureLiveTrack(t)) return;
  LiveTrack(t)->Sends[send] = LevelStep(level);
  UpdateATrackGain(t, ramp, send);
  if (ramp <= 1 && IsATrackLinked(t + 1)) SetATrackSend(t + 1, send, level, ramp);
  TrackChanged(t);
}

int AudioProject::GetATrackSend(int t, int send) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && ValidSend(send) ? rec->Sends[send] : 0;
}

void AudioProject::SetATrackSendPhase(int t, int send, int sign, int ramp) {
  if (!ValidSend(send) || !EnsureLiveTrack(t)) return;
  LiveTrack(t)->SendPhases[send] = Sign(sign);
  UpdateATrackGain(t, ramp, send);
  if (ramp <= 1 && IsATrackLinked(t + 1)) SetATrackSendPhase(t + 1, send, sign, ramp);
  TrackChanged(t);
}

int AudioProject::GetATrackSendPhase(int t, int send) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && ValidSend(send) ? rec->SendPhases[send] : 0;
}

// ------------------------------------------------------------ pan and surround

void AudioProject::SetATrackPan(int t, int pan, int /*ramp*/) {
  if (!EnsureLiveTrack(t)) return;
  // Clamped to -256..256 (400 becomes 256); the ramp is ignored and pan is not passed on to a
  // linked group.
  LiveTrack(t)->Pan = std::clamp(pan, -256, 256);
  UpdateATrackPanGains(t);
  TrackChanged(t);
}

// Unlike SetATrackPan, this never creates a track: a missing record ignores the change, and block
// is handed on to the gain update.
void AudioProject::ApplyATrackPan(int t, int pan, int /*ramp*/, int block) {
  TATrackData* rec = LiveTrack(t);
  if (!rec) return;
  rec->Pan = std::clamp(pan, -256, 256);
  UpdateATrackPanGains(t, block);
  TrackChanged(t);
}

int AudioProject::GetATrackPan(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec ? rec->Pan : 0;
}

void AudioProject::SetATrackParam(int t, int col, int value, int /*ramp*/) {
  if (col < 0 || col >= kTrackParamCount) return;
  // The angles are project-wide: they are stored in frontAngle_ or rearAngle_, published with the
  // surround mode, and copied into that column of every used track, whose pan gains are rebuilt; t
  // is ignored here.
  if (col == kParamFrontAngle || col == kParamRearAngle) {
    (col == kParamFrontAngle ? frontAngle_ : rearAngle_) = value;
    mix_->PublishLayout(surroundMode_, frontAngle_, rearAngle_);
    for (int u = 0; u < kAudioTrackCount; ++u) {
      if (!Live().Used(u)) continue;
      LiveTrack(u)->Params[col] = value;
      UpdateATrackPanGains(u);
      // Each track is published to the mixer and only marked, then PublishATrackChanges sends all
      // marks once after the loop.
      mix_->PublishTrack(u, EngineLayer().Track(u));
      MarkATrackChanged(u);
    }
    PublishATrackChanges();
    return;
  }
  if (!EnsureLiveTrack(t)) return;
  LiveTrack(t)->Params[col] = value;
  UpdateATrackPanGains(t);
  TrackChanged(t);
}

void AudioProject::ApplyATrackParam(int t, int col, int value, int block, int /*ramp*/) {
  TATrackData* rec = LiveTrack(t);
  // The angle columns are refused here, since only SetATrackParam sets them for all tracks at
  // once.
  if (!rec || col < 0 || col >= kTrackParamCount || col == kParamFrontAngle || col == kParamRearAngle)
    return;
  rec->Params[col] = value;
  UpdateATrackPanGains(t, block);
  TrackChanged(t);
}

int AudioProject::GetATrackParam(int t, int col) const {
  // The angles are answered from the project fields for any t, even a missing track.
  if (col == kParamFrontAngle) return frontAngle_;
  if (col == kParamRearAngle) return rearAngle_;
  const TATrackData* rec = LiveTrack(t);
  return rec && col >= 0 && col < kTrackParamCount ? rec->Params[col] : 0;
}

// ------------------------------------------------------------ routing

void AudioProject::SetATrackInput(int t, int input) {
  // Unlike the output, the input range includes kMaxInputChannel itself.
  if (!IsValidTrack(t) || input < 0 || input > kMaxInputChannel) return;
  // The engine is suspended only for a new track or a real change of input; the same input on an
  // existing track still runs the rest without suspending.
  const bool changes = !Live().Used(t) || LiveTrack(t)->Input != input;
  const bool suspended = changes && SuspendIfOpen();
  EnsureLiveTrack(t);
  TATrackData* rec = LiveTrack(t);
  rec->Input = input;
  // Two armed tracks never share an input: when t is armed, every other armed track on the new
  // input is disarmed and published.
  if (rec->RecArm) {
    for (int u = 0; u < kAudioTrackCount; ++u) {
      TATrackData* other = LiveTrack(u);
      if (u == t || !other || !other->RecArm || other->Input != input) continue;
      other->RecArm = 0;
      TrackChanged(u);
    }
  }
  RecountArmed();
  // The linked track takes the next input channel: t on input 2 puts t+1 on input 3, and so on
  // down the chain, which stops at kMaxInputChannel.
  if (IsATrackLinked(t + 1) && input < kMaxInputChannel) SetATrackInput(t + 1, input + 1);
  TrackChanged(t);
  Resume(suspended);
}

int AudioProject::GetATrackInput(int t) const {
  const TATrackData* rec = LiveTrack(t);
  // -1 answers for a missing track.
  return rec ? rec->Input : -1;
}

void AudioProject::SetATrackOutput(int t, int output) {
  if (!IsValidTrack(t) || output < 0 || output >= kMasterCount) return;
  // The same output on an existing track returns at once, without suspending or publishing, and
  // this also ends the linked recursion there.
  if (Live().Used(t) && LiveTrack(t)->Output == output) return;
  const bool suspended = SuspendIfOpen();
  EnsureLiveTrack(t);
  LiveTrack(t)->Output = output;
  if (IsATrackLinked(t + 1)) SetATrackOutput(t + 1, output);
  TrackChanged(t);
  Resume(suspended);
}

int AudioProject::GetATrackOutput(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec ? rec->Output : -1;
}

// ------------------------------------------------------------ flags

void AudioProject::SetTrackFlag(int t, uint8_t bit, bool on) {
  TATrackData* rec = LiveTrack(t);
  if (on)
    rec->Flags |= bit;
  else
    rec->Flags &= static_cast<uint8_t>(~bit);
}

void AudioProject::SetATrackEnabled(int t, bool on) {
  // A master index from -kMasterCount to -1 maps to bus 0 through kMasterCount-1 by adding
  // kMasterCount; more negative values fall through to IsValidTrack.
  if (t < 0 && t >= -kMasterCount) {
    SetBusEnabled(t + kMasterCount, on);
    return;
  }
  if (!IsValidTrack(t)) return;
  const bool suspended = SuspendIfOpen();
  EnsureLiveTrack(t);
  SetTrackFlag(t, ATF_ENABLED, on);
  if (IsATrackLinked(t + 1)) SetATrackEnabled(t + 1, on);
  TrackChanged(t);
  Resume(suspended);
}

bool AudioProject::GetATrackEnabled(int t) const {
  // A negative t gets the same shift by kMasterCount before GetBusEnabled answers.
  if (t < 0) return GetBusEnabled(t + kMasterCount);
  const TATrackData* rec = LiveTrack(t);
  return rec && (rec->Flags & ATF_ENABLED);
}

void AudioProject::SetATrackMonitor(int t, bool on) {
  if (!IsValidTrack(t)) return;
  const bool suspended = SuspendIfOpen();
  EnsureLiveTrack(t);
  SetTrackFlag(t, ATF_MONITOR, on);
  if (IsATrackLinked(t + 1)) SetATrackMonitor(t + 1, on);
  TrackChanged(t);
  Resume(suspended);
}

bool AudioProject::GetATrackMonitor(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && (rec->Flags & ATF_MONITOR);
}

void AudioProject::SetATrackAutoRead(int t, bool on) {
  // The automation flags never create a track and do not suspend the engine: a missing track
  // ignores them.
  if (!LiveTrack(t)) return;
  SetTrackFlag(t, ATF_AUTOREAD, on);
  if (IsATrackLinked(t + 1)) SetATrackAutoRead(t + 1, on);
  TrackChanged(t);
}

void AudioProject::SetATrackAutoWrite(int t, bool on) {
  if (!LiveTrack(t)) return;
  SetTrackFlag(t, ATF_AUTOWRITE, on);
  if (IsATrackLinked(t + 1)) SetATrackAutoWrite(t + 1, on);
  TrackChanged(t);
}

bool AudioProject::GetATrackAutoRead(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && (rec->Flags & ATF_AUTOREAD);
}

bool AudioProject::GetATrackAutoWrite(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && (rec->Flags & ATF_AUTOWRITE);
}

void AudioProject::SetATrackLinked(int t, bool on) {
  // Track 0 cannot be linked, because the flag on t ties it to t-1.
  if (t < 1 || t >= kAudioTrackCount) return;
  if (!Live().Used(t)) {
    // During playback a missing track is not created, and the link change is ignored.
    if (Playing()) return;
    EnsureLiveTrack(t);
  }
  SetTrackFlag(t, ATF_LINKED, on);
  TrackChanged(t);
}

bool AudioProject::IsATrackLinked(int t) const {
  const TATrackData* rec = t >= 1 ? LiveTrack(t) : nullptr;
  return rec && (rec->Flags & ATF_LINKED);
}

// Counts how far t lies behind the head of its group, walking back while the track is linked and
// the one before it is enabled: with 5 and 6 linked and 4 and 5 enabled, 6 gives 2 and 4 gives 0.
int AudioProject::ATrackLinkIndex(int t) const {
  int n = 0;
  while (IsATrackLinked(t - n) && GetATrackEnabled(t - n - 1)) ++n;
  return n;
}

// Answers only at a group head (unlinked and enabled) and counts the enabled linked followers:
// head 4 with 5 and 6 linked and enabled gives 2; a follower or a disabled head gives 0.
int AudioProject::ATrackLinkCount(int t) const {
  if (IsATrackLinked(t) || !GetATrackEnabled(t)) return 0;
  int n = 0;
  while (IsATrackLinked(t + n + 1) && GetATrackEnabled(t + n + 1)) ++n;
  return n;
}

// ------------------------------------------------------------ arm, mute, solo, name

void AudioProject::SetATrackRecArm(int t, bool on) {
  // Arming is refused while the engine's ARecState, read atomically, is above 1.
  if (!IsValidTrack(t) || engine_.ARecState.load() > 1) return;
  const bool suspended = SuspendIfOpen();
  EnsureLiveTrack(t);
  TATrackData* rec = LiveTrack(t);
  if (on) {
    for (int u = 0; u < kAudioTrackCount; ++u) {
      TATrackData* other = LiveTrack(u);
      if (u == t || !other || !other->RecArm || other->Input != rec->Input) continue;
      other->RecArm = 0;
      TrackChanged(u);
    }
  }
  // When disarming, the clearing loop above is skipped.
  rec->RecArm = on ? 1 : 0;
  RecountArmed();
  if (IsATrackLinked(t + 1)) SetATrackRecArm(t + 1, on);
  TrackChanged(t);
  Resume(suspended);
}

bool AudioProject::GetATrackRecArm(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec && rec->RecArm;
}

void AudioProject::SetATrackMute(int t, bool on) {
  // A negative t goes to SetBusMute unchanged, unlike SetATrackEnabled, which adds kMasterCount.
  if (t < 0) {
    SetBusMute(t, on);
    return;
  }
  // During playback a track not yet in use is ignored instead of created.
  if (!IsValidTrack(t) || (!Live().Used(t) && Playing())) return;
  EnsureLiveTrack(t);
  FlushSoftSynthQueues();
  LiveTrack(t)->Mute = on ? 1 : 0;
  if (IsATrackLinked(t + 1)) SetATrackMute(t + 1, on);
  TrackChanged(t);
}

bool AudioProject::GetATrackMute(int t) const {
  if (t < 0) return GetBusMute(t);
  const TATrackData* rec = LiveTrack(t);
  return rec && rec->Mute;
}

void AudioProject::SetATrackSolo(int t, bool on) {
  if (t < 0) {
    SetBusSolo(t, on);
    return;
  }
  if (!IsValidTrack(t) || (!Live().Used(t) && Playing())) return;
  EnsureLiveTrack(t);
  FlushSoftSynthQueues();
  LiveTrack(t)->Solo = on ? 1 : 0;
  // Recounted before the recursion, so each linked call recounts after its own flag is set.
  RecountSolo();
  if (IsATrackLinked(t + 1)) SetATrackSolo(t + 1, on);
  TrackChanged(t);
}

bool AudioProject::GetATrackSolo(int t) const {
  if (t < 0) return GetBusSolo(t);
  const TATrackData* rec = LiveTrack(t);
  return rec && rec->Solo;
}

void AudioProject::SetATrackName(int t, std::string_view name) {
  if (!IsValidTrack(t) || (!Live().Used(t) && Playing())) return;
  EnsureLiveTrack(t);
  // Stored through CutCp932 with a limit of 18.
  LiveTrack(t)->Name = CutCp932(name, 18);
  TrackChanged(t);
}

std::string AudioProject::GetATrackName(int t) const {
  const TATrackData* rec = LiveTrack(t);
  return rec ? rec->Name.Str() : std::string();
}

// ------------------------------------------------------------ buses and masters

void AudioProject::SetBusVolume(int bus, int level, int ramp) {
  // The bus setters never create a bus: an unknown bus ignores the change.
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  rec->Volume = LevelStep(level);
  UpdateBusGain(bus, ramp, kMainRamp);
  BusChanged(bus);
}

int AudioProject::GetBusVolume(int bus) const {
  const TABusData* rec = LiveBus(bus);
  // A missing bus reads as volume 256.
  return rec ? rec->Volume : 256;
}

void AudioProject::SetBusPhase(int bus, int sign, int ramp) {
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  rec->Phase = Sign(sign);
  UpdateBusGain(bus, ramp, kMainRamp);
  BusChanged(bus);
}

int AudioProject::GetBusPhase(int bus) const {
  const TABusData* rec = LiveBus(bus);
  return rec ? rec->Phase : 256;
}

void AudioProject::SetBusPan(int bus, int pan, int ramp) {
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  rec->Pan = std::clamp(pan, -256, 256);
  UpdateBusPanGains(bus, ramp);
  BusChanged(bus);
}

int AudioProject::GetBusPan(int bus) const {
  const TABusData* rec = LiveBus(bus);
  return rec ? rec->Pan : 0;
}

void AudioProject::SetBusOutput(int bus, int output) {
  TABusData* rec = LiveBus(bus);
  // The output of a bus is fixed during playback and must be a master index from 0 to
  // kMasterCount-1.
  if (!rec || Playing() || output < 0 || output >= kMasterCount) return;
  rec->Output = output;
  BusChanged(bus);
}

int AudioProject::GetBusOutput(int bus) const {
  const TABusData* rec = LiveBus(bus);
  // A missing bus answers defaultOut_.
  return rec ? rec->Output : defaultOut_;
}

void AudioProject::SetBusEnabled(int bus, bool on) {
  // A negative bus never reaches LiveBus here, so it is ignored.
  TABusData* rec = bus >= 0 ? LiveBus(bus) : nullptr;
  if (!rec) return;
  const bool suspended = SuspendIfOpen();
  rec->Enabled = on ? 1 : 0;
  BusChanged(bus);
  Resume(suspended);
}

bool AudioProject::GetBusEnabled(int bus) const {
  // -kMasterCount to -1 map to outputs 0 through kMasterCount-1 and are answered by the engine;
  // anything lower gives false.
  if (bus < 0) return bus >= -kMasterCount && AudioEngine().IsOutputUsable(bus + kMasterCount);
  const TABusData* rec = LiveBus(bus);
  return rec && rec->Enabled;
}

void AudioProject::SetBusMute(int bus, bool on) {
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  FlushSoftSynthQueues();
  rec->Mute = on ? 1 : 0;
  BusChanged(bus);
}

bool AudioProject::GetBusMute(int bus) const {
  const TABusData* rec = LiveBus(bus);
  return rec && rec->Mute;
}

void AudioProject::SetBusSolo(int bus, bool on) {
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  FlushSoftSynthQueues();
  rec->Solo = on ? 1 : 0;
  RecountSolo();
  BusChanged(bus);
}

bool AudioProject::GetBusSolo(int bus) const {
  const TABusData* rec = LiveBus(bus);
  return rec && rec->Solo;
}

void AudioProject::SetBusName(int bus, std::string_view name) {
  TABusData* rec = LiveBus(bus);
  if (!rec) return;
  rec->Name = CutCp932(name, 18);
  BusChanged(bus);
}

std::string AudioProject::GetBusName(int bus) const {
  const TABusData* rec = LiveBus(bus);
  return rec ? rec->Name.Str() : std::string();
}

void AudioProject::SetBusSend(int bus, int send, int level, int ramp) {
  TABusData* rec = LiveBus(bus);
  if (!rec || !ValidSend(send)) return;
  rec->Sends[send] = LevelStep(level);
  UpdateBusGain(bus, ramp, send);
  BusChanged(bus);
}

void AudioProject::SetBusSendPhase(int bus, int send, int sign, int ramp) {
  TABusData* rec = LiveBus(bus);
  if (!rec || !ValidSend(send)) return;
  rec->SendPhases[send] = Sign(sign);
  UpdateBusGain(bus, ramp, send);
  BusChanged(bus);
}

int AudioProject::GetBusSend(int bus, int send) const {
  const TABusData* rec = LiveBus(bus);
  return rec && ValidSend(send) ? rec->Sends[send] : 0;
}

int AudioProject::GetBusSendPhase(int bus, int send) const {
  const TABusData* rec = LiveBus(bus);
  return rec && ValidSend(send) ? rec->SendPhases[send] : 0;
}

}  // namespace tw
