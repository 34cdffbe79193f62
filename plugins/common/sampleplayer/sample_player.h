#pragma once
// The sample player: the table of up to 128 samples (kept packed: the used
// entries are 0 .. n-1), one key record per MIDI key naming a sample and its
// level, pan, transposition, detune, decay and release, the master values,
// the one-shot voices that MIDI starts, and the state block that carries all
// of it, samples included.
//
// State block (little-endian, variable length): MasterLevel, MasterBalance,
// MasterTune (Singles); 128 key records of 28 bytes (Wave Int32, then Level,
// Pan, Transpose, Detune, Decay, Release Singles); then one entry per used
// sample in table order: a 44-byte header and its PCM (sample_data.h).
//
// Threads. The voices, the sustain pedal and MIDI belong to the audio side.
// The table, the key records and the master tune change only while the
// audio side is held off (the module's sections); MasterLevel and
// MasterBalance, which controllers change on the audio side, are relaxed
// atomic accesses on both sides.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/sampleplayer/sample_data.h"
#include "plugins/common/sampleplayer/sample_voice.h"
#include "plugins/common/synthground/voice_pool.h"

namespace tw::sampler {

inline constexpr int kKeys = 128;
inline constexpr int kMaxSamples = 128;
inline constexpr int kKeyRecordBytes = 28;
// The fixed part of the state block: the master values and the key records.
inline constexpr int32_t kStateFixedBytes = 12 + kKeys * kKeyRecordBytes;  // 3596

struct TKeyParams {
  int32_t Wave = 0;        // index into the sample table
  float Level = 1.0f;      // the voice level is Level^2
  float Pan = 0.5f;        // 0.5 centre
  float Transpose = 0.5f;  // (x - 0.5) x 24 semitones
  float Detune = 0.5f;     // (x - 0.5) semitone
  float Decay = 1.0f;      // EnvelopeSeconds; 1.0 (10 s) no decay
  float Release = 0.1f;    // EnvelopeSeconds; 1.0 (10 s) the note-off does nothing
};

struct TSampleVoice {
  TSynthOneShotSample Voice;
  int32_t Key = 0;
  bool PedalHeld = false;  // the note-off came while the sustain pedal was down
};

// The settings and samples of a whole player, as a state block carries them.
struct TSamplePlayerState {
  float MasterLevel = 1.0f;
  float MasterBalance = 0.5f;
  float MasterTune = 0.5f;  // (x - 0.5) semitone
  std::array<TKeyParams, kKeys> Keys{};
  std::array<std::unique_ptr<TSampleData>, kMaxSamples> Samples{};

  // Used table entries (the table is packed).
  int SampleCount() const;
  // Bytes of the state block: 3596 + the entries of the used samples.
  int64_t StateSize() const;
  // Writes the block into p, which holds StateSize() bytes.
  void SaveState(uint8_t* p) const;
  // Reads a whole block. False, leaving this state as it was, for a block
  // shorter than its fixed part, a sample entry that runs past its end, or
  // bytes beyond 128 samples. Floats that are no number or lie outside 0..1
  // are clamped (the window writes 0..1 only).
  bool LoadState(const uint8_t* block, size_t size);
};

// Keeps a setting within 0..1; no number becomes fallback.
float Clamp01(float x, float fallback);

class TSamplePlayer {
 public:
  TSamplePlayer() = default;

  TSamplePlayerState& State() { return state_; }
  const TSamplePlayerState& State() const { return state_; }

  // ---- audio side -----------------------------------------------------------
  // One short MIDI message at the sample rate rate (> 0).
  void Midi(uint32_t msg, int32_t rate);
  void NewVoice(int key, int velocity, int32_t rate);
  void NoteOff(int key);
  void SustainPedal(int value);
  void FreeAllVoices() { voices_.Clear(); }
  // Drops every voice that no longer sounds.
  void ReapVoices();
  // Adds every voice into one channel or a left and a right one, then reaps.
  void RenderMono(plug::TWavBuffer& buf);
  void RenderStereo(plug::TWavBuffer& bufL, plug::TWavBuffer& bufR);

  int VoiceCount() const { return voices_.Count(); }
  TSampleVoice& Voice(int index) { return voices_[index]; }
  int Sustain() const { return sustain_; }

  // ---- either side ----------------------------------------------------------
  float MasterLevel() const;
  float MasterBalance() const;

  // ---- user-interface side, with the audio side held off -----------------
  // Exchanges the whole state with other (the voices must be gone).
  void Swap(TSamplePlayerState& other) { std::swap(state_, other); }
  // Appends a sample to the table; false when the table is full or the state
  // block would outgrow an Int32 size.
  bool AddSample(std::unique_ptr<TSampleData> sample);
  // Frees the sample at index and moves the later ones down a place; false
  // (nothing changed) while a voice sounds or when there is no such sample.
  bool DeleteSample(int index);

  // Raised by the audio side whenever a controller changed the master level
  // or balance, so that the window refreshes what it shows.
  uint32_t RedrawRequests() const { return redrawRequests_.load(std::memory_order_acquire); }

 private:
  TSamplePlayerState state_;
  TVoicePool<TSampleVoice> voices_;
  int sustain_ = 0;
  std::atomic<uint32_t> redrawRequests_{0};
};

}  // namespace tw::sampler
