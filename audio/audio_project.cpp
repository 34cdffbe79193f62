/*
 * Implements the record, gain, change-counter, selection and device parts of the audio project.
 * Tracks and buses are allocated into a layer's records, and when that layer is the one the engine
 * plays (EngineLayerIndex) each record is also published to MixShared. Gain and pan changes are
 * posted as ramp requests on the track's or bus's mixer slot, followed by a Touch of the slot's
 * generation. Setting changes bump per-track and per-bus generations in the live layer and set the
 * modified flag, but windows see them only after PublishATrackChanges copies those generations
 * into the published arrays, so the Mark calls must come first. StoreMixerValues runs the other
 * way, copying values the mix pass changed back into the engine layer's records.
 */
#include "audio/audio_project.h"

#include <algorithm>

#include "audio/plugin_host.h"
#include "audio/regions/audio_regions.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/os/cp932.h"

namespace tw {

// Walks one UTF-8 character at a time, with next skipping the continuation bytes (10xxxxxx). Each
// character is converted alone and its code page 932 size is added. The walk stops before the
// first character that would pass maxBytes. Example: "aあb" with maxBytes 2 counts 'a' as 1, then
// 'あ' as 2 for a total of 3, which is over the limit, so "a" is returned. An empty input returns
// "".
std::string CutShownText(std::string_view utf8, size_t maxBytes) {
  size_t bytes = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t next = i + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    bytes += Utf8ToCp932(utf8.substr(i, next - i)).size();
    if (bytes > maxBytes) break;
    i = next;
  }
  return std::string(utf8.substr(0, i));
}

namespace {

// Ramp kMainRamp uses the track volume. Any other r is used directly as a send index into Sends
// and SendPhases. The phase value multiplies the level-table gain of the level.
float TrackMainTarget(const TATrackData& rec, int r) {
  if (r == kMainRamp) return static_cast<float>(rec.Phase) * GetLevelTableValue(rec.Volume);
  return static_cast<float>(rec.SendPhases[r]) * GetLevelTableValue(rec.Sends[r]);
}

// Same rule as TrackMainTarget, applied to a bus record.
float BusMainTarget(const TABusData& rec, int r) {
  if (r == kMainRamp) return static_cast<float>(rec.Phase) * GetLevelTableValue(rec.Volume);
  return static_cast<float>(rec.SendPhases[r]) * GetLevelTableValue(rec.Sends[r]);
}

// At most maxChars characters of UTF-8 text, never cutting inside one.
std::string CutUtf8(const std::string& s, size_t maxChars) {
  // Counts only lead bytes. When the lead byte after maxChars characters is reached, the text
  // before it is returned, so the last kept character keeps its continuation bytes. Example: "abc"
  // with maxChars 2 returns "ab" at i = 2.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

}  // namespace

// A null host falls back to LivePluginHost(). regions_ receives *this and is the last member
// initialized.
AudioProject::AudioProject(EngineShared& engine, Sequencer* seq, PluginHost* host)
    : engine_(engine),
      mix_(std::make_unique<MixShared>(engine)),
      seq_(seq),
      host_(host ? host : &LivePluginHost()),
      regions_(std::make_unique<AudioRegions>(*this)) {
  LevelTable();  // filled here, never first on an audio thread
  // Fills all fourteen places, the extra undo place included, so Layer() finds a layer for every
  // index from 0 to 13.
  for (auto& layer : layers_) layer = std::make_unique<AudioLayer>();
  // Device slots start unassigned (-1) at 16 bits, the same values the slot getters return for an
  // index out of range.
  waveInSlot_.fill(-1);
  waveInBits_.fill(16);
  waveOutSlot_.fill(-1);
  waveOutBits_.fill(16);
  mix_->PublishLayout(surroundMode_, frontAngle_, rearAngle_);
}

AudioProject::~AudioProject() = default;

void AudioProject::SetSequencer(Sequencer* seq) { seq_ = seq; }

// Without a sequencer this returns NoEngine(), so callers never check seq_ themselves.
SequencerEngine& AudioProject::AudioEngine() const { return seq_ ? seq_->Engine() : NoEngine(); }

// One static runtime is shared by every project that has no effect runtime.
EffectRuntime& AudioProject::Effects() const {
  static EffectRuntime none;
  EffectRuntime* fx = seq_ ? seq_->Effects() : nullptr;
  return fx ? *fx : none;
}

void AudioProject::LockSequencer(bool lock) {
  if (seq_) seq_->song.LockSequencer(lock);
}

void AudioProject::FlushSoftSynthQueues() {
  if (seq_) seq_->synths.FlushSoftSynthQueues();
}

void AudioProject::MarkMidiTracksOnPort(int port) {
  if (seq_) seq_->MarkMidiTracksOnPort(port);
}

int AudioProject::EngineLayerIndex() const {
  // Any value other than the preview layer maps to the live layer, so only layers 0 and 12 can be
  // the engine layer.
  return engine_.AudioLayer.load() == kPreviewLayer ? kPreviewLayer : kLiveLayer;
}

void AudioProject::SetDefaultAudioOut(int output) {
  if (output >= 0 && output < kMasterCount) defaultOut_ = output;
}

void AudioProject::SetDefaultAudioIn(int pair) {
  if (pair >= 0 && pair < 8) defaultIn_ = pair;
}

int AudioProject::RampLength(int ramp) const {
  // A ramp of 0 or less means the sample-rate default, never shorter than 1 sample.
  return ramp > 0 ? ramp : std::max(1, DefaultRampSamples(GetSampleRate()));
}

// The result is passed to Resume, so a closed engine is neither suspended nor resumed.
bool AudioProject::SuspendIfOpen() {
  if (!engine_.EngineOpen()) return false;
  AudioEngine().SuspendPlaying(true);
  return true;
}

void AudioProject::Resume(bool suspended) {
  if (suspended) AudioEngine().ResumePlaying();
}

// ------------------------------------------------------------ records

TATrackData* AudioProject::AllocTrack(int layer, int t) {
  // Replaces any record already in the slot. The new record gets the default output and input and
  // the project's current surround angles. It is published to the mixer only when its layer is the
  // engine layer.
  auto& slot = Layer(layer).Tracks[static_cast<size_t>(t)];
  slot = std::make_unique<TATrackData>();
  InitATrackData(*slot, t, defaultOut_, defaultIn_);
  slot->Params[kParamFrontAngle] = frontAngle_;
  slot->Params[kParamRearAngle] = rearAngle_;
  if (layer == EngineLayerIndex()) mix_->PublishTrack(t, slot.get());
  return slot.get();
}

// Works on the engine layer, so while the preview layer plays, the track is created there and not
// in the live project. Returns false for an invalid index or a track that already exists.
// Generations are bumped and published only for the live layer.
bool AudioProject::CreateATrack(int t) {
  if (!IsValidTrack(t)) return false;
  const int layer = EngineLayerIndex();
  if (Layer(layer).Used(t)) return false;
  bool suspended = SuspendIfOpen();
  AllocTrack(layer, t);
  if (layer == kLiveLayer) {
    MarkATrackChanged(t);
    PublishATrackChanges();
  }
  Resume(suspended);
  return true;
}

// The creation step of a plain setter, which writes the live record: the
// engine layer gets its track as before, and the live layer gets one too
// when the engine plays the preview layer.
bool AudioProject::EnsureLiveTrack(int t) {
  if (!IsValidTrack(t)) return false;
  if (Live().Used(t)) return true;
  // When the preview layer is the engine layer, CreateATrack allocates there (or fails because the
  // track already exists). In that case the live layer gets its own record below, which is marked
  // changed but not published to the mixer.
  CreateATrack(t);
  if (!Live().Used(t)) {
    AllocTrack(kLiveLayer, t);
    MarkATrackChanged(t);
  }
  return true;
}

void AudioProject::CreateABuses() {
  const int layer = EngineLayerIndex();
  AudioLayer& L = Layer(layer);
  if (L.BusesExist) return;
  // Masters -kMasterCount..-1 and buses 0..kBusCount-1 are stored at b + kMasterCount.
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    auto& rec = L.Buses[static_cast<size_t>(b + kMasterCount)];
    rec = std::make_unique<TABusData>();
    InitABusData(*rec, b, defaultOut_);
  }
  // This is set before publishing because L.Bus() returns nullptr until BusesExist is true.
  L.BusesExist = true;
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    mix_->PublishBus(b, L.Bus(b));
    // BumpBusGen rather than MarkBusChanged: default buses do not mark the project modified.
    if (layer == kLiveLayer) BumpBusGen(b);
  }
  if (layer == kLiveLayer) PublishATrackChanges();
}

// Posts a zero main gain and zero channel gains with length 0 on every ramp of each used track and
// each bus of the engine layer. This silences them at once while leaving the records untouched.
void AudioProject::ClearMixRuntime() {
  AudioLayer& L = EngineLayer();
  const float zeros[kMaxOutChannels] = {};
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (!L.Used(t)) continue;
    MixTrackShared& s = mix_->Track(t);
    for (auto& req : s.Ramps) {
      mix_->PostMain(req, 0.0f, 0);
      mix_->PostChan(req, zeros, kMaxOutChannels, 0);
    }
    mix_->Touch(s.Gen);
  }
  if (!L.BusesExist) return;
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    MixBusShared& s = mix_->Bus(b);
    for (auto& req : s.Ramps) {
      mix_->PostMain(req, 0.0f, 0);
      mix_->PostChan(req, zeros, kMaxOutChannels, 0);
    }
    mix_->Touch(s.Gen);
  }
}

void AudioProject::FreeAudioLayer(int layer) {
  AudioLayer& L = Layer(layer);
  // Decided before freeing, so the mixer slots of the engine layer are published empty as their
  // records go.
  const bool engineLayer = layer == EngineLayerIndex();
  for (int t = 0; t < kAudioTrackCount; ++t) {
    if (!L.Used(t)) continue;
    L.Tracks[static_cast<size_t>(t)].reset();
    if (layer == kLiveLayer) {
      MarkATrackChanged(t);
      MarkATrackEventsChanged(t);
    }
    if (engineLayer) mix_->PublishTrack(t, nullptr);
  }
  for (auto& b : L.Buses) b.reset();
  if (L.BusesExist && engineLayer)
    for (int b = -kMasterCount; b < kBusCount; ++b) mix_->PublishBus(b, nullptr);
  L.BusesExist = false;
  // Events are replaced by a fresh empty list; entries are cleared in place.
  L.Events = TAEventList();
  L.Entries.Clear();
  // The counts describe the records just freed; a stale solo count would
  // keep every track of the next project silent.
  if (engineLayer) RecountSolo();
  if (layer == kLiveLayer) RecountArmed();
}

// Publishes every slot, with nullptr for unused tracks, so a change of engine layer replaces
// everything the mixer held; then the solo counts and the layout follow.
void AudioProject::PublishAllMix() {
  AudioLayer& L = EngineLayer();
  for (int t = 0; t < kAudioTrackCount; ++t) mix_->PublishTrack(t, L.Track(t));
  for (int b = -kMasterCount; b < kBusCount; ++b) mix_->PublishBus(b, L.Bus(b));
  RecountSolo();
  mix_->PublishLayout(surroundMode_, frontAngle_, rearAngle_);
}

// ------------------------------------------------------------ gains

// Channel targets of a track's ramps from its pan (stereo) or surround
// position; returns the channel count.
static int TrackChanTargets(TATrackData& rec, int mode, int front, int rear, float* gains) {
  // In stereo (mode 0) only the pan counts, giving two channels. In the surround modes the
  // project's angles are first written into the record, and the gains come from the record's
  // parameters.
  if (mode == 0) {
    StereoPanGains(rec.Pan, gains[0], gains[1]);
    return 2;
  }
  rec.Params[kParamFrontAngle] = front;
  rec.Params[kParamRearAngle] = rear;
  SurroundLayout layout{mode, ChannelsOfSurroundMode(mode), front, rear};
  SurroundTrackGains(rec.Params, layout, gains);
  return layout.Channels;
}

static int BusChanTargets(const TABusData& rec, int mode, float* gains) {
  // In surround modes every bus channel gets gain 1 and the pan is not used.
  if (mode == 0) {
    StereoPanGains(rec.Pan, gains[0], gains[1]);
    return 2;
  }
  const int n = ChannelsOfSurroundMode(mode);
  for (int c = 0; c < n; ++c) gains[c] = 1.0f;
  return n;
}

void AudioProject::UpdateATrackGain(int t, int ramp, int r) {
  // Ramp index r must lie in 0..kRampCount-1. Clearing the ramp's RtDirty bits keeps
  // StoreMixerValues from later copying an older mix-pass value over the record.
  if (!engine_.EngineOpen() || r < 0 || r >= kRampCount) return;
  TATrackData* rec = EngineLayer().Track(t);
  if (!rec) return;
  MixTrackShared& s = mix_->Track(t);
  mix_->PostMain(s.Ramps[r], TrackMainTarget(*rec, r), RampLength(ramp));
  mix_->Touch(s.Gen);
  s.RtDirty.fetch_and(~RtBitsOfMainRamp(r));  // the record's value now plays
}

// With only < 0 every ramp gets the channel gains; otherwise only ramp only does. length is in
// samples.
void AudioProject::PostTrackPanGains(int t, int only, int length) {
  TATrackData* rec = EngineLayer().Track(t);
  if (!rec) return;
  float gains[kMaxOutChannels] = {};
  const int n = TrackChanTargets(*rec, surroundMode_, frontAngle_, rearAngle_, gains);
  MixTrackShared& s = mix_->Track(t);
  for (int r = 0; r < kRampCount; ++r)
    if (only < 0 || only == r) mix_->PostChan(s.Ramps[r], gains, n, length);
  mix_->Touch(s.Gen);
  s.RtDirty.fetch_and(~kRtChanBits);  // the record's position now plays
}

// Track pan changes take effect within one sample.
void AudioProject::UpdateATrackPanGains(int t, int only) {
  if (!engine_.EngineOpen()) return;
  PostTrackPanGains(t, only, 1);
}

// Unlike the track version, buses keep no RtDirty bits, so nothing is cleared here.
void AudioProject::UpdateBusGain(int bus, int ramp, int r) {
  if (!engine_.EngineOpen() || r < 0 || r >= kRampCount) return;
  TABusData* rec = EngineLayer().Bus(bus);
  if (!rec) return;
  MixBusShared& s = mix_->Bus(bus);
  mix_->PostMain(s.Ramps[r], BusMainTarget(*rec, r), RampLength(ramp));
  mix_->Touch(s.Gen);
}

// A bus pan glides over the ramp in stereo; in the surround modes every bus
// channel gain is 1 at once.
void AudioProject::UpdateBusPanGains(int bus, int ramp) {
  if (!engine_.EngineOpen()) return;
  TABusData* rec = EngineLayer().Bus(bus);
  if (!rec) return;
  float gains[kMaxOutChannels] = {};
  const int n = BusChanTargets(*rec, surroundMode_, gains);
  // In surround the unity gains apply at once (length 0); in stereo the pan glides over
  // RampLength(ramp).
  const int length = surroundMode_ == 0 ? RampLength(ramp) : 0;
  MixBusShared& s = mix_->Bus(bus);
  for (auto& req : s.Ramps) mix_->PostChan(req, gains, n, length);
  mix_->Touch(s.Gen);
}

// Jumps every ramp of every track and bus of the engine layer to its record's values with length
// 0, both main gain and channel gains. It does not check whether the engine is open.
void AudioProject::SnapAllGainRamps() {
  AudioLayer& L = EngineLayer();
  for (int t = 0; t < kAudioTrackCount; ++t) {
    TATrackData* rec = L.Track(t);
    if (!rec) continue;
    MixTrackShared& s = mix_->Track(t);
    float gains[kMaxOutChannels] = {};
    const int n = TrackChanTargets(*rec, surroundMode_, frontAngle_, rearAngle_, gains);
    for (int r = 0; r < kRampCount; ++r) {
      mix_->PostMain(s.Ramps[r], TrackMainTarget(*rec, r), 0);
      mix_->PostChan(s.Ramps[r], gains, n, 0);
    }
    mix_->Touch(s.Gen);
  }
  for (int b = -kMasterCount; b < kBusCount; ++b) {
    TABusData* rec = L.Bus(b);
    if (!rec) continue;
    MixBusShared& s = mix_->Bus(b);
    float gains[kMaxOutChannels] = {};
    const int n = BusChanTargets(*rec, surroundMode_, gains);
    for (int r = 0; r < kRampCount; ++r) {
      mix_->PostMain(s.Ramps[r], BusMainTarget(*rec, r), 0);
      mix_->PostChan(s.Ramps[r], gains, n, 0);
    }
    mix_->Touch(s.Gen);
  }
}

// ------------------------------------------------------------ counters

void AudioProject::MarkATrackChanged(int t) {
  // Always bumps the live layer's generation, whichever layer the engine plays. The change is
  // invisible to readers until PublishATrackChanges.
  if (!IsValidTrack(t)) return;
  ++Live().TrackGen[static_cast<size_t>(t)];
  modified_ = true;
}

void AudioProject::MarkBusChanged(int bus) {
  if (!IsValidBus(bus)) return;
  BumpBusGen(bus);
  modified_ = true;
}

void AudioProject::BumpBusGen(int bus) {
  if (IsValidBus(bus)) ++Live().BusGen[static_cast<size_t>(bus + kMasterCount)];
}

void AudioProject::MarkATrackEventsChanged(int t) {
  if (!IsValidTrack(t)) return;
  ++Live().EventGen[static_cast<size_t>(t)];
  modified_ = true;
}

void AudioProject::PublishATrackChanges() {
  // Copies the whole generation arrays, so every mark since the last publish becomes visible at
  // once. Each call also reconciles plug-ins through CheckPlugIn(false, true).
  ++settingsCount_;
  publishedTrackGen_ = Live().TrackGen;
  publishedBusGen_ = Live().BusGen;
  CheckPlugIn(false, true);
}

void AudioProject::PublishAudioEventChanges() {
  // Same pattern for event generations: readers compare publishedEventGen_, not the live layer's
  // working counters.
  ++eventCount_;
  publishedEventGen_ = Live().EventGen;
}

int32_t AudioProject::GetATrackChangeGen(int t) const {
  // Invalid indices read as generation 0.
  return IsValidTrack(t) ? publishedTrackGen_[static_cast<size_t>(t)] : 0;
}

int32_t AudioProject::GetBusChangeGen(int bus) const {
  return IsValidBus(bus) ? publishedBusGen_[static_cast<size_t>(bus + kMasterCount)] : 0;
}

int32_t AudioProject::GetATrackEventGen(int t) const {
  return IsValidTrack(t) ? publishedEventGen_[static_cast<size_t>(t)] : 0;
}

void AudioProject::TrackChanged(int t) {
  // Publishes the engine layer's record, which can be nullptr, before marking and publishing the
  // live generations.
  mix_->PublishTrack(t, EngineLayer().Track(t));
  MarkATrackChanged(t);
  PublishATrackChanges();
}

void AudioProject::BusChanged(int bus) {
  mix_->PublishBus(bus, EngineLayer().Bus(bus));
  MarkBusChanged(bus);
  PublishATrackChanges();
}

// Counts on the engine layer. Negative bus numbers are masters. Example: track 3 and master -1
// soloed gives trackSolo_ 1, busSolo_ 0, masterSolo_ 1.
void AudioProject::RecountSolo() {
  AudioLayer& L = EngineLayer();
  trackSolo_ = busSolo_ = masterSolo_ = 0;
  for (int t = 0; t < kAudioTrackCount; ++t)
    if (L.Used(t) && L.Track(t)->Solo) ++trackSolo_;
  for (int b = -kMasterCount; b < kBusCount; ++b)
    if (TABusData* rec = L.Bus(b); rec && rec->Solo) ++(b < 0 ? masterSolo_ : busSolo_);
  mix_->PublishCounts(trackSolo_, busSolo_, masterSolo_);
}

void AudioProject::RecountArmed() {
  // Counts only live-layer records, whichever layer the engine plays.
  armedCount_ = 0;
  for (int t = 0; t < kAudioTrackCount; ++t)
    if (TATrackData* rec = LiveTrack(t); rec && rec->RecArm) ++armedCount_;
}

// ------------------------------------------------------------ mixer values

void AudioProject::StoreMixerValues() {
  const uint32_t gen = engine_.MixRuntimeGeneration.load();
  // Returns at once when the mix pass has published no new runtime generation, so timer ticks
  // without mixer activity cost one load.
  if (gen == seenRuntimeGen_) return;
  seenRuntimeGen_ = gen;
  const bool live = EngineLayerIndex() == kLiveLayer;
  AudioLayer& L = EngineLayer();
  bool any = false;
  for (int t = 0; t < kAudioTrackCount; ++t) {
    MixTrackShared& s = mix_->Track(t);
    // exchange(0) takes and clears the bits in one step, so a bit the mix pass sets afterwards
    // stays for the next call. Bits of a track without a record are also cleared.
    const uint32_t bits = s.RtDirty.exchange(0);
    TATrackData* rec = L.Track(t);
    if (!bits || !rec) continue;
    if (bits & kRtVolume) {
      rec->Volume = s.RtVolume.load();
      rec->Phase = s.RtPhase.load();
    }
    if (bits & kRtPan) rec->Pan = s.RtPan.load();
    for (int i = 0; i < kSendCount; ++i) {
      // Send i has bit kRtSend0 << i; a send's level and phase are copied together, as volume and
      // phase are under kRtVolume.
      if (!(bits & (kRtSend0 << i))) continue;
      rec->Sends[i] = s.RtSends[i].load();
      rec->SendPhases[i] = s.RtSendPhases[i].load();
    }
    if (bits & kRtAngle) rec->Params[kParamAngle] = s.RtAngle.load();
    if (bits & kRtRadius) rec->Params[kParamRadius] = s.RtRadius.load();
    // Preview-layer records take the values too, but only live changes are marked and published.
    if (live) MarkATrackChanged(t);
    any = true;
  }
  if (any && live) PublishATrackChanges();
}

int AudioProject::GetAutomationValue(int t, int param) const {
  // Reads the live layer. Parameter ids: 0 volume, 1 pan, 5..12 sends 0..7, 16 angle, 17 radius;
  // any other id, or a missing track, gives 0. Example: param 7 returns Sends[2].
  const TATrackData* rec = LiveTrack(t);
  if (!rec) return 0;
  if (param == 0) return rec->Volume;
  if (param == 1) return rec->Pan;
  if (param >= 5 && param <= 12) return rec->Sends[param - 5];
  if (param == 16) return rec->Params[kParamAngle];
  if (param == 17) return rec->Params[kParamRadius];
  return 0;
}

// ------------------------------------------------------------ selection

void AudioProject::UpdateEditFlagsFromSelection() {
  // Target 0 (tracks) is on when any track is selected; target 1 (time range) also needs a
  // non-empty range.
  if (selectedCount_ == 0) {
    hasSelection_[0] = hasSelection_[1] = false;
  } else {
    hasSelection_[0] = true;
    hasSelection_[1] = selStart_ < selEnd_;
  }
}

void AudioProject::SetATrackSelected(int t, bool on) {
  if (!IsValidTrack(t)) return;
  bool& sel = selected_[static_cast<size_t>(t)];
  // The count moves only on a real change, so repeating a call with the same value leaves it
  // correct.
  if (sel != on) selectedCount_ += on ? 1 : -1;
  sel = on;
  UpdateEditFlagsFromSelection();
}

bool AudioProject::IsATrackSelected(int t) const {
  return IsValidTrack(t) && selected_[static_cast<size_t>(t)];
}

// The order of the ends does not matter: (500, 200) stores 200..500. Only target 1's flag is
// updated, and it is returned.
bool AudioProject::SetAudioSelection(int32_t t1, int32_t t2) {
  selStart_ = std::min(t1, t2);
  selEnd_ = std::max(t1, t2);
  hasSelection_[1] = selStart_ < selEnd_ && selectedCount_ > 0;
  return hasSelection_[1];
}

void AudioProject::GetAudioSelection(int32_t& start, int32_t& end) const {
  start = selStart_;
  end = selEnd_;
}

// Edit targets are 0..kAudioEditTargets-1; any other target reads false and is ignored when set.
static bool ValidTarget(int target) { return target >= 0 && target < kAudioEditTargets; }

bool AudioProject::AudioHasSelection(int target) const {
  return ValidTarget(target) && hasSelection_[static_cast<size_t>(target)];
}
void AudioProject::SetAudioHasSelection(int target, bool on) {
  if (ValidTarget(target)) hasSelection_[static_cast<size_t>(target)] = on;
}
bool AudioProject::AudioCanPaste(int target) const {
  return ValidTarget(target) && canPaste_[static_cast<size_t>(target)];
}
void AudioProject::SetAudioCanPaste(int target, bool on) {
  if (ValidTarget(target)) canPaste_[static_cast<size_t>(target)] = on;
}
bool AudioProject::AudioCanInsert(int target) const {
  return ValidTarget(target) && canInsert_[static_cast<size_t>(target)];
}
void AudioProject::SetAudioCanInsert(int target, bool on) {
  if (ValidTarget(target)) canInsert_[static_cast<size_t>(target)] = on;
}
bool AudioProject::AudioCanEditTime(int target) const {
  return ValidTarget(target) && canEditTime_[static_cast<size_t>(target)];
}
void AudioProject::SetAudioCanEditTime(int target, bool on) {
  if (ValidTarget(target)) canEditTime_[static_cast<size_t>(target)] = on;
}

// ------------------------------------------------------------ devices, modes

std::string AudioProject::GetWaveInDeviceName(int device) const {
  // Invalid devices show "----"; valid names are cut to 32 characters.
  if (device < 0 || device >= AudioEngine().WaveInDeviceCount()) return "----";
  return CutUtf8(AudioEngine().WaveInDeviceName(device), 32);
}

std::string AudioProject::GetWaveOutDeviceName(int device) const {
  if (device < 0 || device >= AudioEngine().WaveOutDeviceCount()) return "----";
  return CutUtf8(AudioEngine().WaveOutDeviceName(device), 32);
}

bool AudioProject::IsWaveInDeviceOpen(int slot) const { return AudioEngine().IsWaveInDeviceOpen(slot); }
bool AudioProject::IsWaveOutDeviceOpen(int slot) const { return AudioEngine().IsWaveOutDeviceOpen(slot); }

std::string AudioProject::GetAudioInputName(int channel) const {
  // With ASIO each channel has its own name, and an empty name shows "----".
  if (engine_.UseAsio.load()) {
    std::string name = AudioEngine().AsioInputName(channel);
    return name.empty() ? "----" : name;
  }
  // Wave channels come in pairs per slot: channel 5 is slot 2. The channel >= 0 test keeps -1 out,
  // since -1 / 2 is 0.
  const int slot = channel / 2;
  if (channel >= 0 && slot < static_cast<int>(waveInSlot_.size()) && IsWaveInDeviceOpen(slot))
    return GetWaveInDeviceName(waveInSlot_[static_cast<size_t>(slot)]);
  return "----";
}

std::string AudioProject::GetAudioOutputName(int channel) const {
  if (engine_.UseAsio.load()) {
    std::string name = AudioEngine().AsioOutputName(channel);
    return name.empty() ? "----" : name;
  }
  const int slot = channel / 2;
  if (channel >= 0 && slot < static_cast<int>(waveOutSlot_.size()) && IsWaveOutDeviceOpen(slot))
    return GetWaveOutDeviceName(waveOutSlot_[static_cast<size_t>(slot)]);
  return "----";
}

void AudioProject::SetWaveInSlot(int slot, int device) {
  // Ignored while playing. A device out of range is stored as -1. Every used live track is then
  // marked changed and published, which SetWaveOutSlot does not do.
  if (Playing() || slot < 0 || slot >= static_cast<int>(waveInSlot_.size())) return;
  if (device < 0 || device >= AudioEngine().WaveInDeviceCount()) device = -1;  // 0xFFFF too
  waveInSlot_[static_cast<size_t>(slot)] = device;
  for (int t = 0; t < kAudioTrackCount; ++t)
    if (Live().Used(t)) MarkATrackChanged(t);
  PublishATrackChanges();
}

void AudioProject::SetWaveOutSlot(int slot, int device) {
  if (Playing() || slot < 0 || slot >= static_cast<int>(waveOutSlot_.size())) return;
  if (device < 0 || device >= AudioEngine().WaveOutDeviceCount()) device = -1;
  waveOutSlot_[static_cast<size_t>(slot)] = device;
}

namespace {
template <size_t N>
int SlotValue(const std::array<int, N>& values, int slot, int fallback) {
  // Outside 0..N-1 the fallback is returned.
  return slot >= 0 && slot < static_cast<int>(N) ? values[static_cast<size_t>(slot)] : fallback;
}
// Stores 16 or 24 into a slot; other widths and slots are ignored.
template <size_t N>
void SetSlotBits(std::array<int, N>& values, int slot, int bits) {
  if (slot >= 0 && slot < static_cast<int>(N) && (bits == 16 || bits == 24)) values[static_cast<size_t>(slot)] = bits;
}
}  // namespace

int AudioProject::GetWaveInSlot(int slot) const { return SlotValue(waveInSlot_, slot, -1); }
int AudioProject::GetWaveOutSlot(int slot) const { return SlotValue(waveOutSlot_, slot, -1); }
int AudioProject::GetWaveInSlotBits(int slot) const { return SlotValue(waveInBits_, slot, 16); }
int AudioProject::GetWaveOutSlotBits(int slot) const { return SlotValue(waveOutBits_, slot, 16); }

void AudioProject::SetWaveInSlotBits(int slot, int bits) {
  if (!Playing()) SetSlotBits(waveInBits_, slot, bits);
}

void AudioProject::SetWaveOutSlotBits(int slot, int bits) {
  if (!Playing()) SetSlotBits(waveOutBits_, slot, bits);
}

void AudioProject::SetPlayMode(int mode) {
  // Only modes 0..2 are accepted. The engine is suspended and resumed around the store without
  // checking that it is open.
  if (mode < 0 || mode > 2) return;
  AudioEngine().SuspendPlaying(true);
  engine_.PlayModeValue.store(mode);
  AudioEngine().ResumePlaying();
}

void AudioProject::SetSurroundMode(int mode) {
  // Only modes 0..3 are accepted. The new layout is published while the engine is held, if it was
  // open.
  if (mode < 0 || mode > 3) return;
  bool suspended = SuspendIfOpen();
  surroundMode_ = mode;
  mix_->PublishLayout(surroundMode_, frontAngle_, rearAngle_);
  Resume(suspended);
}

}  // namespace tw
