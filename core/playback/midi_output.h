#pragma once
// MIDI output: a track's messages to its port with the track's transpose and
// velocity offset, the events the play cursor passes, SysEx bank entries,
// special song events, the note-offs of every note playback started, panic
// and controller resets, the clock-output messages (MIDI clock, song
// position, start/stop, active sensing, MIDI time code), the metronome
// clicks, and the monitor that the mixers and the main window show (activity
// per track, keys down, meters, pitch bend, pressure, channel lamps, a small
// note spectrum). Also the MIDI mixer's sending: a scene applied, the bank
// and program of a track, every track's settings.
//
// Threads: the clock step plays the song (PlayTo, inside its pass on the
// song's busy counter); the MIDI-input thread echoes input (SendTrackMessage);
// the user-interface thread sends from the mixers and the keyboard and runs
// the release routines. No lock: the note tables and the monitor are atomics
// (sounding_notes.h); the device layer serialises what reaches one device.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "core/playback/sounding_notes.h"
#include "core/song/song_types.h"

namespace tw {

class Sequencer;

// A metronome sound: its port, channel, note-on message and length in ticks.
struct TMetroNote {
  int32_t Port = 0;
  int32_t Channel = 9;
  uint32_t Message = 0;
  int32_t Duration = 10;
};
constexpr uint32_t kBarClickMessage = 0x7F2590;   // key 37, velocity 127
constexpr uint32_t kBeatClickMessage = 0x502590;  // key 37, velocity 80

// Pseudo-tracks of the metronome sounds (bar, beat).
constexpr int kBarClickTrack = -1;
constexpr int kBeatClickTrack = -2;

// The transpose and velocity offset of a track header applied to a note
// message (status 8n and 9n; others unchanged): the key moves and is held to
// 0..127; a velocity above 0 moves and is held to 1..127 (a velocity 0 stays
// 0, so a note-on with velocity 0 keeps meaning note-off). The top byte is
// dropped from a note message.
uint32_t ApplyOffsets(const TrackPack& header, uint32_t msg);

class MidiOutput {
 public:
  explicit MidiOutput(Sequencer& seq);
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  // Start-up: every note slot free, the monitor cleared (every pitch bend at
  // the centre 0x4000), lamps and spectrum off, clock outputs off, metronome
  // and switches at their defaults.
  void ResetForStartUp();

  // ---- sending
  // Music tracks 3..258 that exist: a MIDI port 0..63 that is open gets the
  // message with the track's offsets; a soft-synth port goes to the queue of
  // its audio track. The metronome's pseudo-tracks -1 and -2 send on their
  // sound's port with its channel. Nothing while shutting down.
  void SendTrackMessage(int track, uint32_t msg);
  void ApplyTrackOffsets(int track, uint32_t& msg) const;
  // Monitor bookkeeping of a sent message (lamps, keys, meter, scene bytes).
  void TrackMessageSent(int track, uint32_t msg);
  // Moves the play cursor (and the song position) to tick, sending what it
  // passes (see the .cpp).
  void PlayTo(int tick, bool send);
  void PlayEvent(int index, bool send, bool backward);
  void SendEventMessage(int index, uint32_t msg, bool send);
  // A SysEx bank entry (a chain as one message) with its F7 n escapes
  // resolved against msg and the track's channel.
  void SendSysExEntry(int track, int entry, uint32_t msg);

  // ---- notes
  void AddSoundingNote(int eventIndex, int track, int tick, int gate, uint32_t msg);
  void ExpireSoundingNotes(int tick);
  void ReleaseSoundingNote(int slot);
  void ReleaseHeldNote(int slot);
  void ReleaseTrackNotes(int track);
  void ReleaseAllNotes();
  void ReleaseSoundingNotes();
  void ReleaseTrackHeldNotes(int track);
  void ReleaseSilencedNotes();
  void ResetHoldAndBend();
  void ResetTrackChannels(int track);
  void Panic();
  void MarkPortChannelTracks(int portChannel);
  SoundingNotes& Sounding() { return sounding_; }
  int GetSoundingNoteCount() const { return soundingCount_.load(); }
  int GetSoundingNoteTop() const { return sounding_.Top(); }
  bool GetSoundingNote(int slot, SoundingNote& note) const { return sounding_.Get(slot, note); }
  bool TrimSoundingNotes() { return sounding_.Trim(); }
  // The held keys are the recorder's (MidiRecorder::GetHeldNote and kin).

  // ---- clock output
  void SetClockOutPort(int port, bool on);
  bool GetClockOutPort(int port) const;
  void SendClockByte(uint8_t status);
  void ServiceActiveSensing(int ms);
  void SendSongPosition();
  void ServiceMIDIClock(int64_t ticks);
  void SendMTCFullFrame();
  void SendMtcQuarterFrame(int piece);

  // ---- metronome sounds (index 0 bar, 1 beat)
  // Releases the sounding clicks of that sound first.
  void SetMetroNote(int index, int port, int channel, uint32_t message, int duration);
  TMetroNote GetMetroNote(int index) const;

  // ---- switches
  void SetSendOnMute(bool on) { sendOnMute_.store(on); }
  bool GetSendOnMute() const { return sendOnMute_.load(); }
  void SetPlayOnShuttle(bool on) { playOnShuttle_.store(on); }
  bool GetPlayOnShuttle() const { return playOnShuttle_.load(); }
  void SetPlayOnCountOff(bool on) { playOnCountOff_.store(on); }
  bool GetPlayOnCountOff() const { return playOnCountOff_.load(); }
  void SetSendAtLoad(bool on) { sendAtLoad_.store(on); }
  bool GetSendAtLoad() const { return sendAtLoad_.load(); }
  void SetSendAtPlay0(bool on) { sendAtPlay0_.store(on); }
  bool GetSendAtPlay0() const { return sendAtPlay0_.load(); }
  // Preview stop tick of the roll editors' step preview (0 = off).
  void SetPlayStopTick(int tick) { playStopTick_.store(tick); }
  int GetPlayStopTick() const { return playStopTick_.load(); }

  // ---- lamps and spectrum
  void SetSignalByPort(bool on) { signalByPort_.store(on); }
  bool GetSignalByPort() const { return signalByPort_.load(); }
  // Returns and clears lamp (0..15).
  bool TakeChannelSignal(int lamp);
  void ClearChannelSignals();
  // Switching the spectrum on clears its 32 bands.
  void SetSpectrumOn(bool on);
  bool GetSpectrumOn() const { return spectrumOn_.load(); }
  void SetSpectrumBand(int band, int value);  // negative stored as 0
  int GetSpectrumBand(int band) const;
  bool TakeSpectrumChanged() { return spectrumChanged_.exchange(false); }

  // ---- monitor per music track, i = track - 3
  // Every track's monitor as start-up leaves it: never sent, meter 0, no key
  // down, pitch bend centred, aftertouch 0 (a loaded song starts so).
  void ClearTrackMonitors();
  bool TakeTrackKeysChanged(int i);
  bool IsTrackKeyDown(int i, int key) const;
  // A message within the last 100 ms.
  bool TrackActive(int i) const;
  void SetTrackMeter(int i, int level);
  int GetTrackMeter(int i) const;
  int GetTrackPitchBend(int i) const;
  int GetTrackAftertouch(int i) const;
  bool IsHoldOn(int portChannel) const;

  // ---- the MIDI mixer's sending
  // For every music track and mixer slot 0..16: the slot's byte of the
  // track's cell is copied from scene (320 × 16 cells of 20 bytes) into the
  // current scene and, when set (below 0x80), sent as its controller.
  void ApplyScene(std::span<const uint8_t> scene);
  // value = bank MSB | bank LSB << 8 | program << 16: each set byte is sent
  // (control change 0, 32, program change), each unset byte marks the
  // entry unset in the current scene.
  void SendTrackBankProgram(int track, uint32_t value);
  // Every music track: bank and program (MIDI ports only), then every set
  // mixer slot as its controller.
  void SendAllTrackSettings();

 private:
  Sequencer& p_;
  bool Shutting() const;
  int TrackCell(const TrackPack& h) const { return h.Port * 16 + h.Channel; }
  void SendPortDirect(int port, uint32_t msg);
  void PostToSynths(int audioTrack, uint32_t msg);
  void SendLongToClockPorts(std::span<const uint8_t> bytes);
  void SetCellByte(int cell, int offset, int value);
  int CellByte(int cell, int offset) const;
  void MonitorControlChange(int cell, int controller, int value);
  void Spectrum(int key, int level);

  SoundingNotes sounding_;
  std::atomic<int32_t> soundingCount_{0};

  std::array<std::atomic<bool>, kMidiPortCount> clockOutPorts_{};
  std::atomic<int32_t> activeSensingMs_{0};
  std::atomic<int64_t> midiClockTicks_{0};
  std::atomic<int64_t> mtcLatch_{0};

  struct MetroSound {
    std::atomic<int32_t> port{0};
    std::atomic<int32_t> channel{9};
    std::atomic<uint32_t> message{0};
    std::atomic<int32_t> duration{10};
  };
  std::array<MetroSound, 2> metro_;

  std::atomic<bool> sendOnMute_{true};
  std::atomic<bool> playOnShuttle_{false};
  std::atomic<bool> playOnCountOff_{true};
  std::atomic<bool> sendAtLoad_{false};
  std::atomic<bool> sendAtPlay0_{true};
  std::atomic<int32_t> playStopTick_{0};

  std::atomic<bool> signalByPort_{false};
  std::array<std::atomic<uint8_t>, 16> channelSignals_{};
  std::atomic<bool> spectrumOn_{false};
  std::array<std::atomic<uint8_t>, 32> spectrumBands_{};
  std::atomic<bool> spectrumChanged_{false};

  static constexpr int kMusicTracks = 256;
  std::array<std::atomic<int64_t>, kMusicTracks> lastSendMs_{};
  std::array<std::atomic<int32_t>, kMusicTracks> meter_{};
  std::array<std::array<std::atomic<uint8_t>, 128>, kMusicTracks> keysDown_{};
  std::array<std::atomic<bool>, kMusicTracks> keysChanged_{};
  std::array<std::atomic<int32_t>, kMusicTracks> pitchBend_{};
  std::array<std::atomic<int32_t>, kMusicTracks> aftertouch_{};
  std::array<std::atomic<uint8_t>, kOutputPortCount * 16> holdOn_{};
};

}  // namespace tw
