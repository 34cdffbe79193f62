/*
 * Passes mix settings from the UI side to the mixer through atomics only. The UI side copies
 * record fields into shared slots and bumps each slot's generation and the engine-wide
 * MixParamGeneration. Ramp requests use a sequence counter that is odd while being written. When
 * the global generation has moved, BeginPass pulls each track and bus whose own generation changed
 * into plain views and ramps. Automation and controller messages then change those views and ramps
 * directly, reporting new values back through Rt fields and dirty bits.
 */
#include "audio/mix_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/playback/level_table.h"

namespace tw {

// ---------------------------------------------------------------- UI side

void MixShared::Touch(std::atomic<uint32_t>& gen) {
  // The slot generation rises before the global one, so a pass that sees the new global value also
  // finds this slot changed.
  gen.fetch_add(1);
  engine_.MixParamGeneration.fetch_add(1);
}

void MixShared::PublishTrack(int t, const TATrackData* rec) {
  MixTrackShared& s = tracks_[t];
  // A null record publishes only Exists as false; the other fields keep their last values.
  s.Exists.store(rec != nullptr);
  if (rec) {
    s.Flags.store(rec->Flags);
    s.Mute.store(rec->Mute);
    s.Solo.store(rec->Solo);
    s.RecArm.store(rec->RecArm);
    s.Output.store(rec->Output);
    s.Input.store(rec->Input);
    s.Volume.store(rec->Volume);
    s.Phase.store(rec->Phase);
    s.Pan.store(rec->Pan);
    for (int i = 0; i < kSendCount; ++i) {
      s.Sends[i].store(rec->Sends[i]);
      s.SendPhases[i].store(rec->SendPhases[i]);
    }
    for (int i = 0; i < kTrackParamCount; ++i) s.Params[i].store(rec->Params[i]);
  }
  Touch(s.Gen);
}

void MixShared::PublishBus(int bus, const TABusData* rec) {
  // Buses -8..7 map to slots 0..15.
  MixBusShared& s = buses_[bus + kMasterCount];
  s.Exists.store(rec != nullptr);
  if (rec) {
    s.Enabled.store(rec->Enabled);
    s.Mute.store(rec->Mute);
    s.Solo.store(rec->Solo);
    s.Output.store(rec->Output);
    s.Pan.store(rec->Pan);
    for (int i = 0; i < kSendCount; ++i) s.Sends[i].store(rec->Sends[i]);
  }
  Touch(s.Gen);
}

void MixShared::PublishCounts(int trackSolo, int busSolo, int masterSolo) {
  TrackSoloCount.store(trackSolo);
  BusSoloCount.store(busSolo);
  MasterSoloCount.store(masterSolo);
  engine_.MixParamGeneration.fetch_add(1);
}

void MixShared::PublishLayout(int surroundMode, int frontAngle, int rearAngle) {
  SurroundMode.store(surroundMode);
  FrontAngle.store(frontAngle);
  RearAngle.store(rearAngle);
  engine_.MixParamGeneration.fetch_add(1);
}

void MixShared::PostMain(RampRequest& req, float target, int length) {
  // The counter is odd while target and length are written and even afterwards. A reader that sees
  // an odd value, or a different value when it rechecks, discards what it read.
  req.MainSeq.fetch_add(1);
  req.MainTarget.store(target);
  req.MainLength.store(length);
  req.MainSeq.fetch_add(1);
}

void MixShared::PostChan(RampRequest& req, const float* targets, int n, int length) {
  n = std::clamp(n, 0, kMaxOutChannels);
  req.ChanSeq.fetch_add(1);
  for (int c = 0; c < n; ++c) req.ChanTarget[c].store(targets[c]);
  req.ChanCount.store(n);
  req.ChanLength.store(length);
  req.ChanSeq.fetch_add(1);
}

// ---------------------------------------------------------------- mixer side

MixRuntime::MixRuntime(MixShared& shared) : shared_(shared) {}

// rtDirty (tracks only): the run-time values a pulled request replaces are
// no longer waiting to be stored.
void MixRuntime::PullRamps(RampRequest* reqs, TGainRamp* ramps, uint32_t* seenMain,
                            uint32_t* seenChan, std::atomic<uint32_t>* rtDirty) {
  for (int r = 0; r < kRampCount; ++r) {
    RampRequest& q = reqs[r];
    uint32_t s1 = q.MainSeq.load();
    // Skips a request already applied (same count) or one still being written (odd count).
    if (s1 != seenMain[r] && (s1 & 1) == 0) {
      float target = q.MainTarget.load();
      int length = q.MainLength.load();
      // If another post started meanwhile, this read is dropped and the request waits for a later
      // pull.
      if (q.MainSeq.load() == s1) {
        seenMain[r] = s1;
        if (rtDirty) rtDirty->fetch_and(~RtBitsOfMainRamp(r));
        // A length of 0 or less sets the gain at once, without gliding.
        if (length <= 0)
          SnapMainRamp(ramps[r], target);
        else
          SetupMainRamp(ramps[r], target, length);
      }
    }
    s1 = q.ChanSeq.load();
    if (s1 != seenChan[r] && (s1 & 1) == 0) {
      float targets[kMaxOutChannels];
      // The count is clamped to 0..8 before it indexes targets.
      int n = std::clamp(q.ChanCount.load(), 0, kMaxOutChannels);
      for (int c = 0; c < n; ++c) targets[c] = q.ChanTarget[c].load();
      int length = q.ChanLength.load();
      if (q.ChanSeq.load() == s1) {
        seenChan[r] = s1;
        // A channel request clears all channel bits at once; a main request clears only the bits
        // of its own ramp.
        if (rtDirty) rtDirty->fetch_and(~kRtChanBits);
        if (length <= 0)
          SnapChanRamp(ramps[r], targets, n);
        else
          SetupChanRamp(ramps[r], targets, n, length);
      }
    }
  }
}

void MixRuntime::PullTrack(int t) {
  MixTrackShared& s = shared_.Track(t);
  MixTrackRuntime& rt = tracks_[t];
  uint32_t gen = s.Gen.load();
  // Nothing has been published for this track since the last pull.
  if (gen == rt.SeenGen) return;
  rt.SeenGen = gen;
  MixTrackView& v = rt.View;
  v.Exists = s.Exists.load() != 0;
  v.Flags = s.Flags.load();
  v.Mute = s.Mute.load();
  v.Solo = s.Solo.load();
  v.RecArm = s.RecArm.load();
  v.Output = s.Output.load();
  v.Input = s.Input.load();
  v.Volume = s.Volume.load();
  v.Phase = s.Phase.load();
  v.Pan = s.Pan.load();
  for (int i = 0; i < kSendCount; ++i) {
    v.Sends[i] = s.Sends[i].load();
    v.SendPhases[i] = s.SendPhases[i].load();
  }
  for (int i = 0; i < kTrackParamCount; ++i) v.Params[i] = s.Params[i].load();
  // Ramp requests are read in the same step, so they are pulled only when the track's generation
  // has moved.
  PullRamps(s.Ramps, rt.Ramps, rt.SeenMain, rt.SeenChan, &s.RtDirty);
}

void MixRuntime::PullBus(int bus) {
  MixBusShared& s = shared_.Bus(bus);
  MixBusRuntime& rt = buses_[bus + kMasterCount];
  uint32_t gen = s.Gen.load();
  if (gen == rt.SeenGen) return;
  rt.SeenGen = gen;
  MixBusView& v = rt.View;
  v.Exists = s.Exists.load() != 0;
  v.Enabled = s.Enabled.load();
  v.Mute = s.Mute.load();
  v.Solo = s.Solo.load();
  v.Output = s.Output.load();
  v.Pan = s.Pan.load();
  for (int i = 0; i < kSendCount; ++i) v.Sends[i] = s.Sends[i].load();
  PullRamps(s.Ramps, rt.Ramps, rt.SeenMain, rt.SeenChan, nullptr);
}

void MixRuntime::BeginPass() {
  uint32_t g = shared_.Engine().MixParamGeneration.load();
  // The first pass loads everything whatever the generation.
  if (!first_ && g == seenGeneration_) return;
  first_ = false;
  seenGeneration_ = g;
  trackSolo_ = shared_.TrackSoloCount.load();
  busSolo_ = shared_.BusSoloCount.load();
  masterSolo_ = shared_.MasterSoloCount.load();
  layout_.Mode = shared_.SurroundMode.load();
  // The channel count comes from the mode, not from shared state: mode 1 gives 6.
  layout_.Channels = ChannelsOfSurroundMode(layout_.Mode);
  layout_.FrontAngle = shared_.FrontAngle.load();
  layout_.RearAngle = shared_.RearAngle.load();
  for (int t = 0; t < kAudioTrackCount; ++t) PullTrack(t);
  for (int b = -kMasterCount; b < kBusCount; ++b) PullBus(b);
}

// ------------------------------------------------ automation and controllers

int MixRuntime::DefaultRamp() const { return DefaultRampSamples(shared_.Engine().ASampleRate.load()); }

bool MixRuntime::Linked(int t) const {
  // t may be one past the last track; IsValidTrack makes that false.
  return IsValidTrack(t) && tracks_[t].View.Exists && (tracks_[t].View.Flags & ATF_LINKED);
}

void MixRuntime::Dirty(int t, uint32_t bits) {
  // The bit is set before the generation rises, so a reader that sees the new generation also
  // finds the bit.
  shared_.Track(t).RtDirty.fetch_or(bits);
  shared_.Engine().MixRuntimeGeneration.fetch_add(1);
}

namespace {
int SignOf(int v) { return v < 0 ? -1 : 1; }
// A ramp of 0 or less means the default length, 100 ms at the engine rate.
int Ramp0(int ramp, int fallback) { return ramp > 0 ? ramp : fallback; }
}  // namespace

// phase 0 keeps each member's own polarity.
void MixRuntime::SetVolumeRt(int t, int volume, int phase, int ramp) {
  // Applies to t and, when ramp is 0 or 1, to each following linked track. Example: with tracks 5
  // and 6 linked and 7 not, a call on 4 sets 4, 5 and 6.
  for (;;) {
    MixTrackRuntime& rt = tracks_[t];
    MixTrackShared& s = shared_.Track(t);
    rt.View.Volume = volume;
    if (phase != 0) rt.View.Phase = phase;
    // The target carries the sign: phase -1 at volume v gives -level(v), which makes SetupMainRamp
    // jump instead of glide.
    SetupMainRamp(rt.Ramps[kMainRamp], rt.View.Phase * GetLevelTableValue(volume),
                  Ramp0(ramp, DefaultRamp()));
    s.RtVolume.store(volume);
    s.RtPhase.store(rt.View.Phase);
    Dirty(t, kRtVolume);
    if (ramp > 1 || !Linked(t + 1)) break;
    ++t;
  }
}

void MixRuntime::SetSendRt(int t, int send, int level, int phase, int ramp) {
  for (;;) {
    MixTrackRuntime& rt = tracks_[t];
    MixTrackShared& s = shared_.Track(t);
    rt.View.Sends[send] = level;
    if (phase != 0) rt.View.SendPhases[send] = phase;
    SetupMainRamp(rt.Ramps[send], rt.View.SendPhases[send] * GetLevelTableValue(level),
                  Ramp0(ramp, DefaultRamp()));
    s.RtSends[send].store(level);
    s.RtSendPhases[send].store(rt.View.SendPhases[send]);
    // Each send has its own dirty bit: kRtSend0 shifted by the send number.
    Dirty(t, kRtSend0 << send);
    if (ramp > 1 || !Linked(t + 1)) break;
    ++t;
  }
}

// only -1 refreshes the channel gains of all nine ramps; 0..8 refreshes just that one. Length 1
// lands the new gains on the next sample.
void MixRuntime::UpdatePanGains(int t, int only) {
  MixTrackRuntime& rt = tracks_[t];
  float gains[kMaxOutChannels] = {};
  int n = 2;
  if (layout_.Mode == 0) {
    StereoPanGains(rt.View.Pan, gains[0], gains[1]);
  } else {
    n = layout_.Channels;
    // Keeps the view's mirrored angle columns equal to the project layout.
    rt.View.Params[kParamFrontAngle] = layout_.FrontAngle;
    rt.View.Params[kParamRearAngle] = layout_.RearAngle;
    SurroundTrackGains(rt.View.Params, layout_, gains);
  }
  for (int r = 0; r < kRampCount; ++r)
    if (only < 0 || only == r) SetupChanRamp(rt.Ramps[r], gains, n, 1);
}

void MixRuntime::SetPanRt(int t, int pan, int only) {
  tracks_[t].View.Pan = pan;
  shared_.Track(t).RtPan.store(pan);
  Dirty(t, kRtPan);
  UpdatePanGains(t, only);
}

// Any column other than the angle is stored and flagged as the radius.
void MixRuntime::SetParamRt(int t, int col, int value, int only) {
  tracks_[t].View.Params[col] = value;
  MixTrackShared& s = shared_.Track(t);
  if (col == kParamAngle) {
    s.RtAngle.store(value);
    Dirty(t, kRtAngle);
  } else {
    s.RtRadius.store(value);
    Dirty(t, kRtRadius);
  }
  UpdatePanGains(t, only);
}

void MixRuntime::ApplyAutomation(int track, int32_t word, int ramp, int only) {
  if (!IsValidTrack(track)) return;
  const MixTrackView& v = tracks_[track].View;
  if (!v.Exists || !(v.Flags & ATF_AUTOREAD)) return;
  // Bits 16..23 name the parameter and the low 16 bits hold the value offset by 256. Example:
  // 0x00050180 is send 0 at level 128, phase +1; a low half below 256 gives phase -1.
  const int param = (word >> 16) & 0xFF;
  // A set WriteRunsOpen bit for this parameter stops playback from changing it.
  if (param < 32 && (shared_.Track(track).WriteRunsOpen.load() & (1u << param))) return;
  const int e = (word & 0xFFFF) - 256;
  if (param == 0) {
    // only restricts which ramp may change: volume moves for the main ramp or -1.
    if (only == kMainRamp || only == -1) SetVolumeRt(track, std::abs(e), SignOf(e), ramp);
  } else if (param == 1) {
    SetPanRt(track, e, only);
  } else if (param >= 5 && param <= 12) {
    const int send = param - 5;
    if (only == send || only == -1) SetSendRt(track, send, std::abs(e), SignOf(e), ramp);
  } else if (param == 16) {
    // Values -256..256 scale to -180..180 degrees, truncated toward zero: 100 gives 70.
    SetParamRt(track, kParamAngle, e * 180 / 256, only);
  } else if (param == 17) {
    SetParamRt(track, kParamRadius, e, only);
  }
}

void MixRuntime::ApplySynthController(int track, uint32_t message) {
  // Only control changes on any MIDI channel are handled; the second byte is the controller number
  // and the third its value.
  if (!IsValidTrack(track) || (message & 0xF0) != 0xB0) return;
  if (!tracks_[track].View.Exists) return;
  const int number = (message >> 8) & 0x7F;
  const int v = (message >> 16) & 0x7F;
  const int v1 = std::max(v - 1, 0);
  auto rnd = [](double x) { return static_cast<int>(std::nearbyint(x)); };
  // Values 1..127 map to pan -256..256, and 0 counts as 1. Example: 64 gives round(63 * 512 / 126)
  // - 256 = 0.
  const int pan = rnd(v1 * 512.0 / 126.0) - 256;
  if (number == 102) {
    // Values 0..127 scale to level steps 0..256. Phase 0 keeps each track's polarity, and ramp 0
    // uses the default length and spreads to linked tracks.
    SetVolumeRt(track, rnd(v * 256.0 / 127.0), 0, 0);
  } else if (number == 103) {
    SetPanRt(track, pan, -1);
  } else if (number == 104) {
    SetParamRt(track, kParamAngle, rnd(v1 * 360.0 / 126.0) - 180, -1);
  } else if (number == 105) {
    SetParamRt(track, kParamRadius, rnd(v1 * 256.0 / 127.0), -1);
  } else if (number >= 112 && number <= 119) {
    // Send levels take the magnitude of the pan mapping, so 64 gives 0 and both ends give 256.
    SetSendRt(track, number - 112, std::abs(pan), 0, 0);
  } else if (number == 10) {
    // Pans only a track that is neither linked itself nor followed by a linked track; the last
    // track is never panned this way.
    if (track < kAudioTrackCount - 1 && !Linked(track) && !Linked(track + 1)) SetPanRt(track, pan, -1);
  }
}

}  // namespace tw
