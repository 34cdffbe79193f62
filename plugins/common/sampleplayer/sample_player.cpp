/*
 * Implements the player's state block and its audio-side voice handling. SaveState writes the
 * master values, the 128 key records and then each used sample in table order; LoadState parses
 * into a fresh state and moves it in only when the whole block reads cleanly. MIDI messages start
 * voices from the pool, release them or hold them on the sustain pedal, and each render pass adds
 * every voice and then reaps those that have ended. AddSample and DeleteSample keep the sample
 * table packed and renumber the keys' Wave indices after a delete.
 */
#include "plugins/common/sampleplayer/sample_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/os/byte_io.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::sampler {

float Clamp01(float x, float fallback) {
  // NaN compares false against both bounds, so std::clamp would pass it through unchanged; it is
  // replaced by the fallback first.
  if (std::isnan(x)) return fallback;
  return std::clamp(x, 0.0f, 1.0f);
}

// ---- the state block ----------------------------------------------------------

int TSamplePlayerState::SampleCount() const {
  // The table is packed, so the count is the index of the first empty entry.
  int n = 0;
  while (n < kMaxSamples && Samples[static_cast<size_t>(n)] != nullptr) ++n;
  return n;
}

int64_t TSamplePlayerState::StateSize() const {
  // For example, one 16-bit mono sample of 1000 frames gives 3596 + 44 + 2000 = 5640 bytes.
  int64_t size = kStateFixedBytes;
  for (int j = 0; j < SampleCount(); ++j) size += Samples[static_cast<size_t>(j)]->BlockBytes();
  return size;
}

void TSamplePlayerState::SaveState(uint8_t* p) const {
  // The controllers may change these two on the audio side, so they are read with relaxed atomic
  // loads.
  PutF32(p, LoadRelaxed(MasterLevel));
  PutF32(p, LoadRelaxed(MasterBalance));
  PutF32(p, MasterTune);
  for (const TKeyParams& k : Keys) {
    PutI32(p, k.Wave);
    for (float v : {k.Level, k.Pan, k.Transpose, k.Detune, k.Decay, k.Release}) PutF32(p, v);
  }
  for (int j = 0; j < SampleCount(); ++j) Samples[static_cast<size_t>(j)]->WriteToBlock(p);
}

bool TSamplePlayerState::LoadState(const uint8_t* block, size_t size) {
  // After this guard, the fixed part's reads cannot run past the block.
  if (block == nullptr || size < static_cast<size_t>(kStateFixedBytes)) return false;
  ByteReader r(block, size);
  // Everything is parsed into a temporary state, so a failure anywhere leaves this one untouched.
  TSamplePlayerState s;
  const TKeyParams defaults;
  s.MasterLevel = Clamp01(r.ReadF32(), s.MasterLevel);
  s.MasterBalance = Clamp01(r.ReadF32(), s.MasterBalance);
  s.MasterTune = Clamp01(r.ReadF32(), s.MasterTune);
  for (TKeyParams& k : s.Keys) {
    k.Wave = r.ReadI32();
    k.Level = Clamp01(r.ReadF32(), defaults.Level);
    k.Pan = Clamp01(r.ReadF32(), defaults.Pan);
    k.Transpose = Clamp01(r.ReadF32(), defaults.Transpose);
    k.Detune = Clamp01(r.ReadF32(), defaults.Detune);
    k.Decay = Clamp01(r.ReadF32(), defaults.Decay);
    k.Release = Clamp01(r.ReadF32(), defaults.Release);
  }
  // Sample entries follow until the reader reaches the end, at most 128 of them.
  for (int j = 0; j < kMaxSamples && !r.AtEnd(); ++j) {
    s.Samples[static_cast<size_t>(j)] = TSampleData::CreateFromBlock(r);
    if (s.Samples[static_cast<size_t>(j)] == nullptr) return false;  // runs past the end
  }
  // Bytes left after 128 samples are no part of any block this player writes.
  if (!r.Ok() || !r.AtEnd()) return false;
  *this = std::move(s);
  return true;
}

// ---- voices -------------------------------------------------------------------

float TSamplePlayer::MasterLevel() const { return LoadRelaxed(state_.MasterLevel); }
float TSamplePlayer::MasterBalance() const { return LoadRelaxed(state_.MasterBalance); }

void TSamplePlayer::NewVoice(int key, int velocity, int32_t rate) {
  // Masking keeps any key number inside the 128 records.
  const TKeyParams& r = state_.Keys[static_cast<size_t>(key & 0x7F)];
  // A Wave outside the table (only a block made elsewhere holds one) names no sample.
  const TSampleData* s =
      r.Wave >= 0 && r.Wave < kMaxSamples ? state_.Samples[static_cast<size_t>(r.Wave)].get() : nullptr;
  // Pan 0.5 with balance 0.5 stays centred at 0.5; balance 1.0 moves it to 1.0.
  const float pan = std::clamp(r.Pan + MasterBalance() - 0.5f, 0.0f, 1.0f);
  // Gives semitones: Transpose 1.0 adds +12, and Detune and master tune each add up to ±0.5.
  const float bend = (r.Transpose - 0.5f) * 24.0f + (r.Detune - 0.5f) + (state_.MasterTune - 0.5f);
  // A negative RootKey plays as key 60, which Start also takes as the root, so only the bend
  // shifts the pitch.
  const float note = (s != nullptr && s->RootKey < 0 ? 60.0f : static_cast<float>(key)) + bend;
  const float v = static_cast<float>(velocity) / 127.0f;
  const float master = MasterLevel();
  // Velocity 64 with Level 1 and master 1 gives (64/127)^2, about 0.254.
  const float level = r.Level * r.Level * v * v * master * master;
  // The voices are made at start-up: with all of them sounding the note is dropped.
  TSampleVoice* voice = voices_.Add();
  if (voice == nullptr) return;
  voice->Voice.Start(s, static_cast<float>(rate), note, level, pan, r.Decay, r.Release);
  voice->Key = key;
  voice->PedalHeld = false;
}

void TSamplePlayer::NoteOff(int key) {
  for (int i = 0; i < voices_.Count(); ++i) {
    TSampleVoice& v = voices_[i];
    // Skips voices already held by the pedal or already releasing; only the first matching voice
    // is handled.
    if (v.Key != key || v.PedalHeld || v.Voice.ReleaseLeft != 0) continue;
    if (sustain_ < 64) {
      v.Voice.Release();
    } else {
      v.PedalHeld = true;
    }
    return;
  }
}

void TSamplePlayer::SustainPedal(int value) {
  // Lifting the pedal releases every voice whose note-off came while it was down.
  if (value < 64) {
    for (int i = 0; i < voices_.Count(); ++i) {
      if (voices_[i].PedalHeld) voices_[i].Voice.Release();
    }
  }
  sustain_ = value;
}

void TSamplePlayer::ReapVoices() {
  // Walking downward means every entry at or above i has already been checked when one is removed.
  for (int i = voices_.Count() - 1; i >= 0; --i) {
    if (!voices_[i].Voice.Sounding()) voices_.RemoveAt(i);
  }
}

void TSamplePlayer::RenderMono(plug::TWavBuffer& buf) {
  for (int i = 0; i < voices_.Count(); ++i) voices_[i].Voice.RenderMono(buf);
  ReapVoices();
}

void TSamplePlayer::RenderStereo(plug::TWavBuffer& bufL, plug::TWavBuffer& bufR) {
  for (int i = 0; i < voices_.Count(); ++i) voices_[i].Voice.RenderStereo(bufL, bufR);
  ReapVoices();
}

// ---- MIDI ---------------------------------------------------------------------

void TSamplePlayer::Midi(uint32_t msg, int32_t rate) {
  // The channel nibble is dropped, so messages on every channel are handled.
  const uint32_t status = msg & 0xF0;
  const int d1 = static_cast<int>(msg >> 8 & 0x7F);
  const int d2 = static_cast<int>(msg >> 16 & 0x7F);
  switch (status) {
    case 0x80: NoteOff(d1); break;
    case 0x90:
      // A note-on with velocity 0 counts as a note-off.
      if (d2 > 0) {
        NewVoice(d1, d2, rate);
      } else {
        NoteOff(d1);
      }
      break;
    case 0xB0:
      switch (d1) {
        case 7: {
          const float level = static_cast<float>(d2) / 127.0f;
          if (level != MasterLevel()) {
            StoreRelaxed(state_.MasterLevel, level);
            redrawRequests_.fetch_add(1, std::memory_order_release);
          }
          break;
        }
        case 10: {
          // Value 1 maps to 0, 64 to 0.5 and 127 to 1; value 0 gives a negative number, which max
          // raises to 0.
          const float balance = static_cast<float>(d2 - 1) / 126.0f;
          if (balance != MasterBalance()) {
            StoreRelaxed(state_.MasterBalance, std::max(0.0f, balance));
            redrawRequests_.fetch_add(1, std::memory_order_release);
          }
          break;
        }
        case 64: SustainPedal(d2); break;
        case 120:
        // These messages lift the pedal and then drop every voice at once.
        case 123:
          SustainPedal(0);
          FreeAllVoices();
          break;
        case 121: SustainPedal(0); break;
        default: break;
      }
      break;
    default: break;
  }
}

bool TSamplePlayer::AddSample(std::unique_ptr<TSampleData> sample) {
  const int n = state_.SampleCount();
  if (sample == nullptr || n >= kMaxSamples) return false;
  // Keeps the whole state block within an Int32 size.
  if (state_.StateSize() + sample->BlockBytes() > std::numeric_limits<int32_t>::max()) return false;
  state_.Samples[static_cast<size_t>(n)] = std::move(sample);
  return true;
}

bool TSamplePlayer::DeleteSample(int index) {
  const int n = state_.SampleCount();
  // Voices hold pointers into the table that they do not own, so nothing is freed while any voice
  // exists.
  if (index < 0 || index >= n || voices_.Count() > 0) return false;
  for (int i = index; i + 1 < n; ++i) state_.Samples[static_cast<size_t>(i)] = std::move(state_.Samples[static_cast<size_t>(i + 1)]);
  state_.Samples[static_cast<size_t>(n - 1)].reset();
  // Keys that named a later sample follow it down; those that named the
  // deleted one now name the sample that moved into its place.
  for (TKeyParams& k : state_.Keys)
    if (k.Wave > index) --k.Wave;
  return true;
}

}  // namespace tw::sampler
