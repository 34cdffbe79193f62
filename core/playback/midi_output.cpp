/*
 * Turns song events and live input into MIDI output, and keeps monitor state for the displays.
 * PlayTo walks the event list from the play cursor to a target tick. PlayEvent then starts notes,
 * sends other channel messages and SysEx, or applies tempo, meter and key events. Every short
 * message passes SendTrackMessage, which applies track offsets, routes the message to a MIDI port
 * or a soft-synth queue, and feeds TrackMessageSent for lamps, keys, meters and current-scene
 * bytes. Started notes stay in sounding_ until ExpireSoundingNotes or a release routine sends
 * their note-offs; all shared state is atomic, so these paths take no lock.
 */
#include "core/playback/midi_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/playback/engine_state.h"
#include "core/ports/midi_out_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/edit/recorder.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "platform/mm/midi_devices.h"
#include "platform/mm/mm_time.h"

namespace tw {

namespace {

constexpr int kUnsetVolume = 100;
constexpr int kUnsetExpression = 127;
constexpr int kCentreBend = 0x4000;
// Half the minimum, so that a current time minus it stays inside int64 and TrackActive reads it as
// long past.
constexpr int64_t kNeverSent = INT64_MIN / 2;
constexpr int kHoldController = 64;

bool IsMusicTrack(int track) { return track >= kFirstMusicTrack && track < kTrackSlots; }
bool IsMidiPort(int port) { return port >= 0 && port < kMidiPortCount; }

}  // namespace

// (status & 0xE0) == 0x80 holds only for 0x80..0x9F. Transpose +5 on key 125 gives 130, which is
// held to 127. Velocity 100 with offset -120 gives -20, which is held to 1, so the note still
// sounds.
uint32_t ApplyOffsets(const TrackPack& header, uint32_t msg) {
  const int status = MessageStatus(msg);
  if ((status & 0xE0) != 0x80) return msg;  // 8n and 9n only
  const int key = std::clamp(MessageData1(msg) + header.Transpose, 0, 127);
  int velocity = MessageData2(msg);
  if (velocity > 0) velocity = std::clamp(velocity + header.VelocityOffset, 1, 127);
  return static_cast<uint32_t>(status) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16;
}

// Calling ResetForStartUp here gives every atomic its start-up value, including the metronome
// messages that the member initialisers leave at 0.
MidiOutput::MidiOutput(Sequencer& seq) : p_(seq) { ResetForStartUp(); }

bool MidiOutput::Shutting() const { return p_.song.IsShuttingDown(); }

void MidiOutput::ResetForStartUp() {
  sounding_.Reset();
  soundingCount_.store(0);
  for (auto& c : clockOutPorts_) c.store(false);
  activeSensingMs_.store(0);
  midiClockTicks_.store(0);
  mtcLatch_.store(0);
  for (int i = 0; i < 2; ++i) {
    metro_[i].port.store(0);
    metro_[i].channel.store(9);
    // Index 0 is the bar click and index 1 the beat click; -1 - track maps pseudo-tracks -1 and -2
    // onto this same order.
    metro_[i].message.store(i == 0 ? kBarClickMessage : kBeatClickMessage);
    metro_[i].duration.store(10);
  }
  sendOnMute_.store(true);
  playOnShuttle_.store(false);
  playOnCountOff_.store(true);
  sendAtLoad_.store(false);
  sendAtPlay0_.store(true);
  playStopTick_.store(0);
  signalByPort_.store(false);
  ClearChannelSignals();
  spectrumOn_.store(false);
  for (auto& b : spectrumBands_) b.store(0);
  spectrumChanged_.store(false);
  ClearTrackMonitors();
  for (auto& h : holdOn_) h.store(0);
}

void MidiOutput::ClearTrackMonitors() {
  for (int i = 0; i < kMusicTracks; ++i) {
    // With kNeverSent stored, TrackActive stays false until the track sends something.
    lastSendMs_[i].store(kNeverSent);
    meter_[i].store(0);
    for (auto& k : keysDown_[i]) k.store(0);
    keysChanged_[i].store(false);
    pitchBend_[i].store(kCentreBend);
    aftertouch_[i].store(0);
  }
}

// ---------------------------------------------------------------- sending

void MidiOutput::ApplyTrackOffsets(int track, uint32_t& msg) const {
  if (track < 0) return;
  if (const TrackPack* h = p_.song.TrackHeader(track)) msg = ApplyOffsets(*h, msg);
}

void MidiOutput::SendTrackMessage(int track, uint32_t msg) {
  if (Shutting()) return;
  if (IsMusicTrack(track)) {
    const TrackPack* h = p_.song.TrackHeader(track);
    if (h == nullptr) return;
    const int port = h->Port;
    // Port numbers past the MIDI range name a soft synth, and port - kMidiPortCount selects its
    // audio track's queue. The monitor bookkeeping is not run for these messages.
    if (!IsMidiPort(port)) {
      p_.synths.QueueSoftSynthMessage(track, port - kMidiPortCount, ApplyOffsets(*h, msg));
      return;
    }
    // A closed port drops the message before offsets are applied, so it never reaches the monitor.
    if (!p_.ports.IsPortOpen(port)) return;
    msg = ApplyOffsets(*h, msg);
    p_.ports.ShortMsg(port, msg);
    TrackMessageSent(track, msg);
    return;
  }
  if (track == kBarClickTrack || track == kBeatClickTrack) {
    // -1 - track turns -1 into 0 (bar) and -2 into 1 (beat).
    const MetroSound& m = metro_[-1 - track];
    const int port = m.port.load();
    if (!p_.ports.IsPortOpen(port)) return;
    // The click's channel replaces the message's channel nibble; the data bytes stay as given.
    msg = (msg & ~0x0Fu) | (static_cast<uint32_t>(m.channel.load()) & 0x0F);
    p_.ports.ShortMsg(port, msg);
    TrackMessageSent(track, msg);
  }
}

// Reads from the current scene; callers treat a byte with bit 7 set as an unset entry.
int MidiOutput::CellByte(int cell, int offset) const {
  return p_.scenes.GetCurrent().Get(cell, offset);
}

void MidiOutput::SetCellByte(int cell, int offset, int value) {
  p_.scenes.GetCurrent().Set(cell, offset, static_cast<uint8_t>(value & 0xFF));
}

// Runs only after a message went to a MIDI port. Metronome pseudo-tracks leave h null, so they
// only light lamps.
void MidiOutput::TrackMessageSent(int track, uint32_t msg) {
  const int status = MessageStatus(msg);
  const int kind = status >> 4;
  const TrackPack* h = IsMusicTrack(track) ? p_.song.TrackHeader(track) : nullptr;
  // Only statuses above 0x8F light a lamp, so note-offs never do. With signalByPort_ set, the lamp
  // is the track's port mod 16; otherwise it is the message channel.
  if (status > 0x8F) {
    const int lamp = (h && signalByPort_.load()) ? (h->Port & 15) : (status & 15);
    channelSignals_[lamp].store(1);
  }
  if (h == nullptr) return;
  const int i = track - kFirstMusicTrack;
  const int cell = TrackCell(*h);
  const int key = MessageData1(msg) & 0x7F;
  switch (kind) {
    case 0x8: {
      int count = soundingCount_.load();
      // Decrements only while the count is above zero, retrying when another thread changed it, so
      // an unmatched note-off cannot drive the count negative.
      while (count > 0 && !soundingCount_.compare_exchange_weak(count, count - 1)) {
      }
      keysDown_[i][key].store(0);
      keysChanged_[i].store(true);
      return;  // a note-off leaves the activity time
    }
    case 0x9: {
      soundingCount_.fetch_add(1);
      int v = CellByte(cell, SceneSlotOffset(0));
      if (v & 0x80) v = kUnsetVolume;
      int e = CellByte(cell, SceneSlotOffset(2));
      if (e & 0x80) e = kUnsetExpression;
      // Velocity is scaled by the cell's slot 0 and slot 2 bytes. For example, velocity 127 with
      // both unset (100 and 127) gives 127*100*127/20483 = 78.
      const int level = MessageData2(msg) * v * e / 20483;
      int meter = meter_[i].load();
      // The meter only rises here; a lower level leaves the stored peak.
      while (meter < level && !meter_[i].compare_exchange_weak(meter, level)) {
      }
      keysDown_[i][key].store(1);
      keysChanged_[i].store(true);
      if (spectrumOn_.load()) Spectrum(key, level);
      break;
    }
    case 0xB:
      MonitorControlChange(cell, MessageData1(msg), MessageData2(msg));
      break;
    case 0xC:
      SetCellByte(cell, kSceneProgram, MessageData1(msg));
      MarkPortChannelTracks(cell);
      break;
    case 0xD:
      aftertouch_[i].store(MessageData1(msg));
      break;
    case 0xE:
      // Stored as data1 | data2 << 8, so the centre 0x4000 is data1 0 and data2 0x40, matching
      // what ResetHoldAndBend sends.
      pitchBend_[i].store(MessageData1(msg) | MessageData2(msg) << 8);
      break;
    default:
      break;
  }
  // Every kind except note-off refreshes the activity time that TrackActive reads.
  lastSendMs_[i].store(timeGetTime());
}

void MidiOutput::MonitorControlChange(int cell, int controller, int value) {
  // Controllers 0, 32, 7 and 10 have fixed places in the cell (bank MSB, bank LSB, slot 0, slot 1)
  // and never reach the slot search below.
  switch (controller) {
    case 0:
      SetCellByte(cell, kSceneBankMsb, value);
      MarkPortChannelTracks(cell);
      return;
    case 32:
      SetCellByte(cell, kSceneBankLsb, value);
      MarkPortChannelTracks(cell);
      return;
    case 7:
      SetCellByte(cell, SceneSlotOffset(0), value);
      MarkPortChannelTracks(cell);
      return;
    case 10:
      SetCellByte(cell, SceneSlotOffset(1), value);
      MarkPortChannelTracks(cell);
      return;
    default:
      break;
  }
  const bool hold = controller == kHoldController;
  // Hold state is kept per port-channel cell; values 64..127 count as pressed.
  if (hold) holdOn_[cell].store(value >= 64 ? 1 : 0);
  // Slots from 2 upward match by their assigned controller number, and more than one slot may
  // match. A hold pedal change updates the matching slots but does not mark tracks changed.
  for (int s = 2; s < kMixerSlots; ++s) {
    if (GetAssignedController(s) != controller) continue;
    SetCellByte(cell, SceneSlotOffset(s), value);
    if (!hold) MarkPortChannelTracks(cell);
  }
}

// Raises up to 16 bands around key/4, skipping bands outside 4..27, with a peak that falls off
// with distance. For key 60 and level 64, band 15 gets 32*64/32+10 = 74, band 22 gets 4*64/32+10 =
// 18, and band 7 gets 10.
void MidiOutput::Spectrum(int key, int level) {
  for (int band = key / 4 - 8; band <= key / 4 + 7; ++band) {
    if (band < 4 || band > 27) continue;
    const int v = (32 - std::abs(4 * band - key)) * level / 32 + 10;
    uint8_t old = spectrumBands_[band].load();
    // A band only rises. The loop retries when another thread stored a value in between, and the
    // stored value is capped at 255 to fit the byte.
    while (v > old && !spectrumBands_[band].compare_exchange_weak(old, static_cast<uint8_t>(std::min(v, 255)))) {
    }
  }
  spectrumChanged_.store(true);
}

void MidiOutput::PlayTo(int tick, bool send) {
  Song& song = p_.song;
  const int stopTick = playStopTick_.load();
  // A preview stop tick above 0 keeps the cursor from passing it.
  if (stopTick > 0 && tick > stopTick) tick = stopTick;
  if (tick == song.GetSongPosition()) return;
  // With play mode 2 or a preview playing, events pass with send off, so no note starts; non-note
  // messages still follow sendOnMute_.
  if (p_.engine.PlayModeValue.load() == 2 || p_.PreviewPlaying()) send = false;

  ExpireSoundingNotes(tick);  // the note-offs due by the new position go out first

  int index = song.GetPlayEventIndex();
  // Forward, events before the target tick are played in list order and the play index follows
  // each one, so the next call resumes where this one stopped.
  if (tick > song.GetSongPosition()) {
    for (;;) {
      const EventPack* e = song.GetEvent(index);
      if (e == nullptr || e->Tick >= tick) break;  // events at tick wait for the next step
      // With a preview stop tick set, selected events are passed over, but the index still moves
      // past them.
      const bool skipSelected = e->Selected && stopTick > 0;
      if (!skipSelected && !p_.RecordingHidesTrack(e->Track)) PlayEvent(index, send, false);
      song.SetPlayEventIndex(++index);
    }
  } else {
    // Backward, events from the cursor back to the target tick (inclusive) are replayed with send
    // off and backward set. Conductor events then restore earlier values, and non-note messages
    // are resent only when sendOnMute_ is on.
    for (;;) {
      const EventPack* e = song.GetEvent(index - 1);
      if (e == nullptr || e->Tick < tick) break;
      PlayEvent(index - 1, false, true);
      song.SetPlayEventIndex(--index);
    }
  }
  // The position moves by the signed difference, after all passed events are handled.
  song.AdvancePosition(int64_t{tick} - song.GetSongPosition());
}

void MidiOutput::PlayEvent(int index, bool send, bool backward) {
  Song& song = p_.song;
  const EventPack* ep = song.GetEvent(index);
  if (ep == nullptr) return;
  // The event is copied before any song call runs; a low byte of 0xFF marks a meta event, and
  // anything else is a channel message.
  const EventPack e = *ep;
  const uint32_t msg = e.Message;

  if ((msg & 0xFF) != 0xFF) {
    const TrackPack* h = song.TrackHeader(e.Track);
    if (h == nullptr) return;
    if (IsMusicTrack(e.Track) && !IsMidiPort(h->Port)) return;  // the soft-synth scheduler plays these
    const int solo = song.GetSoloCount();
    // With no track soloed, any unmuted track is audible; with at least one soloed, only soloed
    // tracks are, whatever their mute.
    const bool audible = (solo == 0 && !h->Mute) || (solo > 0 && h->Solo);
    const int kind = MessageStatus(msg) >> 4;
    if (audible && send) {
      // Kinds A to F go straight out. Only note-ons and note-offs are subject to the shuttle and
      // count-in switches and enter the note table.
      if (kind > 9) {
        SendEventMessage(index, msg, true);
        return;
      }
      if (song.GetShuttleSpeed() != 0 && !playOnShuttle_.load()) return;
      if (p_.transport.IsCountingIn() && !playOnCountOff_.load()) return;
      AddSoundingNote(index, e.Track, e.Tick, e.Gate, msg);
      return;
    }
    // Silent or non-sending events drop their notes. Other messages still go out when sendOnMute_
    // is on, with send false, so wave and media entries are not posted.
    if (kind > 9 && sendOnMute_.load()) SendEventMessage(index, msg, false);
    return;
  }

  // Meta events: the conductor rule (ConductorKindOf) tells tempo, meter and
  // key, on whatever track they lie, as the maps and the chase tell them.
  const ConductorKind kind = ConductorKindOf(msg);
  // Moves the song position to the event's tick first, so the beat counters and the later position
  // checks read the event's place.
  auto advanceToEvent = [&] { song.AdvancePosition(int64_t{e.Tick} - song.GetSongPosition()); };
  auto atMeasureStart = [&] { return song.BeatCounter() == 0 && song.BeatTickCounter() == 0; };
  // The Gate of the nearest earlier conductor event of kind that passes
  // test, or fallback.
  auto earlier = [&](auto test, int32_t fallback) {
    // Scans back from the event before this one, and the first match wins. When undoing a tempo
    // event at 1920 with earlier ones at 0 and 960, the gate from 960 is applied.
    for (int i = index - 1; i >= 0; --i) {
      const EventPack* x = song.GetEvent(i);
      if (ConductorKindOf(x->Message) == kind && test(*x)) return x->Gate;
    }
    return fallback;
  };

  if (kind == ConductorKind::Key) {
    advanceToEvent();
    if (!backward) {
      // Forward, a key event takes effect only at a measure start.
      if (atMeasureStart()) song.ApplyKeyEvent(e.Gate);
      return;
    }
    // Backward, the key reverts to the nearest earlier key event lying on beat 1, tick 0, or else
    // to the new-song key.
    song.ApplyKeyEvent(earlier(
        [&](const EventPack& x) {
          int measure = 0, beat = 0, tickInBeat = 0;
          song.TickToMBT(x.Tick, measure, beat, tickInBeat);
          return beat == 1 && tickInBeat == 0;
        },
        kNewSongKey));
  } else if (kind == ConductorKind::Tempo) {
    // A muted tempo track leaves both tempo and position untouched.
    if (song.GetTrackMute(kTempoTrack)) return;
    advanceToEvent();
    song.ApplyTempoEvent(backward ? earlier([](const EventPack&) { return true; }, kNewSongTempo) : e.Gate);
  } else if (kind == ConductorKind::Meter) {
    if (song.GetTrackMute(kMeterTrack)) return;
    advanceToEvent();
    if (!backward) {
      if (atMeasureStart()) song.ApplyMeterEvent(e.Gate);
      return;
    }
    int32_t meter = kNewSongMeter;
    const MeterMap& map = song.GetMeterMap();
    // Backward, the meter is the last meter-map entry before the current position, or the new-song
    // meter when there is none.
    for (int i = 0; i < map.Count() && map.Tick(i) < song.GetSongPosition(); ++i) meter = map.Value(i);
    song.ApplyMeterEvent(meter);
  }
}

void MidiOutput::SendEventMessage(int index, uint32_t msg, bool send) {
  const EventPack* ep = p_.song.GetEvent(index);
  if (ep == nullptr) return;
  const EventPack e = *ep;
  if ((MessageStatus(msg) >> 4) != 0xF) {
    // Only hold-pedal control changes are touched. Clearing the bits above 16 zeroes the value, so
    // B0 40 7F becomes B0 40 00.
    if ((MessageStatus(msg) & 0xF0) == 0xB0 && MessageData1(msg) == kHoldController && !p_.transport.GetPlaying()) {
      msg &= 0xFFFF;  // a hold pedal passed while stopped is let go
    }
    SendTrackMessage(e.Track, msg);
    return;
  }
  // Of the system statuses only F0 is handled; the event's Gate is the index of its SysEx bank
  // entry.
  if (MessageStatus(msg) != 0xF0) return;
  const SysExPack* entry = p_.song.SysExEntry(e.Gate);
  if (entry == nullptr) return;
  if (entry->Kind == kSysExDataKind) {
    // Data entries go out only when the event lies at or after the current song position.
    if (e.Tick >= p_.song.GetSongPosition()) SendSysExEntry(e.Track, e.Gate, msg);
  } else if ((entry->Kind == kWaveFileKind || entry->Kind == kMediaCommandKind) && send) {
    // Wave and media entries are posted to the shell with the entry index and message, and only
    // when sending.
    p_.Shell().PostMidiMessage(e.Gate, static_cast<intptr_t>(msg));
  }
}

// The escape flag survives across pieces, so the whole chain is one stream. F7 01 yields data1 of
// msg, F7 02 yields data2, F7 03 yields the track channel (0 without a music track), and F7
// followed by any other byte yields that byte. For example, F0 43 F7 03 10 on channel 5 becomes F0
// 43 05 10 F7.
void MidiOutput::SendSysExEntry(int track, int entry, uint32_t msg) {
  const SysExPack* head = p_.song.SysExEntry(entry);
  if (head == nullptr || head->Data.empty()) return;
  const TrackPack* h = IsMusicTrack(track) ? p_.song.TrackHeader(track) : nullptr;
  // The activity time is refreshed even when nothing is sent because the port is closed or not a
  // MIDI port.
  if (h) lastSendMs_[track - kFirstMusicTrack].store(timeGetTime());

  std::vector<uint8_t> bytes;
  // One extra byte for the closing F7.
  bytes.reserve(head->Data.size() + 1);
  bool escape = false;  // the previous byte was an F7 escape
  ForEachSysExPiece(p_.song, entry, [&](std::string_view piece) {
    for (const char c : piece) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (escape) {
        escape = false;
        switch (b) {
          case 1:
            bytes.push_back(static_cast<uint8_t>(MessageData1(msg)));
            break;
          case 2:
            bytes.push_back(static_cast<uint8_t>(MessageData2(msg)));
            break;
          case 3:
            bytes.push_back(static_cast<uint8_t>(h ? h->Channel : 0));
            break;
          default:
            bytes.push_back(b);
        }
      } else if (b == 0xF7) {
        escape = true;
      } else {
        bytes.push_back(b);
      }
    }
  });
  bytes.push_back(0xF7);  // a trailing escape without its code ends the message here
  if (h == nullptr || !IsMidiPort(h->Port) || !p_.ports.IsPortOpen(h->Port)) return;
  p_.ports.LongMsg(h->Port, bytes);
}

// ---------------------------------------------------------------- notes

void MidiOutput::AddSoundingNote(int eventIndex, int track, int tick, int gate, uint32_t msg) {
  if (sounding_.Add({eventIndex, track, tick, gate, msg}) < 0) return;  // all 256 in use
  // Only the low three bytes go out; the top byte stays in the table and becomes the note-off's
  // velocity.
  SendTrackMessage(track, msg & 0xFFFFFF);
}

void MidiOutput::ExpireSoundingNotes(int tick) {
  // Fast path: when a next note-off tick is known and not yet reached, no slot is scanned. -1
  // means none is recorded.
  const int32_t next = sounding_.NextNoteOffTick();
  if (next != -1 && tick < next) return;
  int64_t earliest = INT64_MAX;
  for (int s = 0; s < kNoteSlots; ++s) {
    SoundingNote n;
    if (!sounding_.Get(s, n)) continue;
    const int64_t end = int64_t{n.Tick} + n.Gate;
    // A note at tick 100 with gate 50 stays for ticks 101..149 and sets earliest to 150. At 150 or
    // later, or at 100 or earlier after a move back, it is released.
    if (n.Tick < tick && tick < end) {
      earliest = std::min(earliest, end);
    } else {
      ReleaseSoundingNote(s);
    }
  }
  // The earliest kept end becomes the next check tick, saturated to int32, or -1 when no note
  // remains.
  sounding_.SetNextNoteOffTick(earliest == INT64_MAX ? -1 : SaturateToInt32(earliest));
}

void MidiOutput::ReleaseSoundingNote(int slot) {
  SoundingNote n;
  if (!sounding_.Take(slot, n)) return;
  // Builds a note-off from the stored note-on: status 8n, same channel and key, and velocity taken
  // from the stored top byte. For example, 0x40643C90 yields 0x403C80.
  const uint32_t off = 0x80 | (n.Msg & 0x0F) | (n.Msg & 0x7F00) | ((n.Msg >> 24) & 0x7F) << 16;
  SendTrackMessage(n.Track, off);
}

void MidiOutput::ReleaseHeldNote(int slot) {
  HeldNotePack n;
  // Held notes belong to the recorder's table, which is trimmed after a slot is taken.
  if (!p_.recorder.TakeHeldNote(slot, n)) return;
  p_.recorder.TrimHeldNotes();
  // Keeps both the key and velocity bytes under status 8n.
  SendTrackMessage(n.Track, 0x80 | (n.Msg & 0x0F) | (n.Msg & 0x7F7F00));
}

void MidiOutput::ReleaseTrackNotes(int track) {
  for (int s = 0; s < kNoteSlots; ++s) {
    SoundingNote n;
    if (sounding_.Get(s, n) && n.Track == track) ReleaseSoundingNote(s);
  }
  for (int s = 0; s < kHeldNoteSlots; ++s) {
    HeldNotePack h;
    if (p_.recorder.GetHeldNote(s, h) && h.Track == track) ReleaseHeldNote(s);
  }
  // Resets every pressed pedal and off-centre bend, not only those of this track.
  ResetHoldAndBend();
}

void MidiOutput::ReleaseAllNotes() {
  for (int s = 0; s < kNoteSlots; ++s) ReleaseSoundingNote(s);
  for (int s = 0; s < kHeldNoteSlots; ++s) ReleaseHeldNote(s);
  ResetHoldAndBend();
  // Queued soft-synth messages are dropped as well.
  p_.synths.FlushSoftSynthQueues();
}

void MidiOutput::ReleaseSoundingNotes() {
  for (int s = 0; s < kNoteSlots; ++s) ReleaseSoundingNote(s);
  ResetHoldAndBend();
}

void MidiOutput::ReleaseTrackHeldNotes(int track) {
  for (int s = 0; s < kHeldNoteSlots; ++s) {
    HeldNotePack h;
    if (p_.recorder.GetHeldNote(s, h) && h.Track == track) ReleaseHeldNote(s);
  }
  ResetHoldAndBend();
}

void MidiOutput::ReleaseSilencedNotes() {
  // With any solo, a note counts as silenced when its track is not soloed; otherwise when its
  // track is muted. Metronome notes are left alone.
  const bool solo = p_.song.GetSoloCount() > 0;
  for (int s = 0; s < kNoteSlots; ++s) {
    SoundingNote n;
    if (!sounding_.Get(s, n) || !IsMusicTrack(n.Track)) continue;
    const bool silenced = solo ? !p_.song.GetTrackSolo(n.Track) : p_.song.GetTrackMute(n.Track);
    if (silenced) ReleaseSoundingNote(s);
  }
}

void MidiOutput::SendPortDirect(int port, uint32_t msg) {
  if (IsMidiPort(port)) {
    if (p_.ports.IsPortOpen(port)) p_.ports.ShortMsg(port, msg);
  } else {
    // Ports past the MIDI range go straight to the soft-synth plug-ins rather than through the
    // queue.
    PostToSynths(port - kMidiPortCount, msg);
  }
}

void MidiOutput::PostToSynths(int audioTrack, uint32_t msg) {
  if (audioTrack < 0 || audioTrack >= SoftSynthQueues::kQueues) return;
  SequencerEngine& audio = p_.Engine();
  // Calls into a plug-in never overlap the mix pass.
  EditGuard hold(p_.engine.Busy(kBusySlot), "Timeout at ResetHoldAndBend()");
  // Each of the five synth slots of the audio track gets the message when it holds a plug-in with
  // IsSSynth above 0.
  for (int slot = 0; slot < 5; ++slot) {
    const TPlugRec* plug = audio.SynthSlotPlugin(audioTrack, slot);
    if (plug && plug->IsSSynth > 0) CallPlug(plug->PostMIDIMessage, msg);
  }
}

void MidiOutput::ResetHoldAndBend() {
  // The index is port*16+channel. exchange clears the flag, and only pressed pedals are sent
  // controller 64 with value 0.
  for (int pc = 0; pc < kOutputPortCount * 16; ++pc) {
    if (holdOn_[pc].exchange(0) == 0) continue;
    SendPortDirect(pc / 16, 0xB0 | static_cast<uint32_t>(pc % 16) | kHoldController << 8);
  }
  for (int i = 0; i < kMusicTracks; ++i) {
    // Only tracks whose stored bend is off centre get a centre bend (data2 0x40), on the track's
    // current port and channel.
    if (pitchBend_[i].exchange(kCentreBend) == kCentreBend) continue;
    const TrackPack* h = p_.song.TrackHeader(i + kFirstMusicTrack);
    if (h == nullptr) continue;
    SendPortDirect(h->Port, 0xE0 | static_cast<uint32_t>(h->Channel & 15) | 0x40 << 16);
  }
}

void MidiOutput::ResetTrackChannels(int track) {
  if (!p_.song.TrackExists(track)) return;
  for (uint32_t ch = 0; ch < 16; ++ch) {
    // Each of the 16 channels gets controller 123 and controller 64 with value 0 through
    // SendTrackMessage, so the track's routing and monitor apply.
    SendTrackMessage(track, 0x7BB0 | ch);
    SendTrackMessage(track, 0x40B0 | ch);
  }
}

void MidiOutput::Panic() {
  // Writes straight to each open device, bypassing the track path and the monitor. Every channel
  // gets a note-off with velocity 1 for each key, then controller 123.
  p_.ports.ForEachOpenDevice([](MidiOutHandle* handle) {
    for (uint32_t ch = 0; ch < 16; ++ch) {
      for (uint32_t key = 0; key < 128; ++key) midiOutShortMsg(handle, 0x80 | ch | key << 8 | 1 << 16);
      midiOutShortMsg(handle, 0xB0 | ch | 123 << 8);
    }
  });
  soundingCount_.store(0);
}

void MidiOutput::MarkPortChannelTracks(int portChannel) {
  Song& song = p_.song;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    const TrackPack* h = song.TrackHeader(t);
    // Matching tracks are marked with 0x800 or-ed in, and the changes are published once after the
    // scan.
    if (h && TrackCell(*h) == portChannel) song.MarkTrackChanged(t | 0x800);
  }
  song.PublishTrackChanges();
}

// ---------------------------------------------------------------- clock output

void MidiOutput::SetClockOutPort(int port, bool on) {
  if (IsMidiPort(port)) clockOutPorts_[port].store(on);
}

bool MidiOutput::GetClockOutPort(int port) const {
  return IsMidiPort(port) && clockOutPorts_[port].load();
}

void MidiOutput::SendClockByte(uint8_t status) {
  for (int port = 0; port < kMidiPortCount; ++port) {
    // Active sensing (FE) goes to every open port; other status bytes go only to ports switched on
    // for clock output.
    if ((status == 0xFE || clockOutPorts_[port].load()) && p_.ports.IsPortOpen(port)) {
      p_.ports.ShortMsg(port, status);
    }
  }
}

void MidiOutput::ServiceActiveSensing(int ms) {
  // fetch_add returns the old total, so old + ms is the new one. With 100 ms steps, FE is sent at
  // 300, leaving 50.
  if (activeSensingMs_.fetch_add(ms) + ms > 250) {
    SendClockByte(0xFE);
    activeSensingMs_.fetch_sub(250);
  }
}

void MidiOutput::SendSongPosition() {
  // Ticks divided by 240 give units of 6 clocks at 40 ticks per clock. Tick 48000 gives 200, sent
  // as LSB 72 and MSB 1; negative positions send 0.
  const uint32_t beats = static_cast<uint32_t>(std::max(0, p_.song.GetSongPosition()) / 240);
  const uint32_t msg = 0xF2 | (beats & 0x7F) << 8 | ((beats >> 7) & 0x7F) << 16;
  for (int port = 0; port < kMidiPortCount; ++port) {
    if (clockOutPorts_[port].load() && p_.ports.IsPortOpen(port)) p_.ports.ShortMsg(port, msg);
  }
}

void MidiOutput::ServiceMIDIClock(int64_t ticks) {
  int64_t total = midiClockTicks_.load() + ticks;
  // Ticks under 40 carry over to the next call, so steps that are not multiples of 40 lose no
  // clock.
  for (; total >= 40; total -= 40) SendClockByte(0xF8);  // 24 per quarter note
  midiClockTicks_.store(total);
}

void MidiOutput::SendLongToClockPorts(std::span<const uint8_t> bytes) {
  for (int port = 0; port < kMidiPortCount; ++port) {
    if (clockOutPorts_[port].load() && p_.ports.IsPortOpen(port)) p_.ports.LongMsg(port, bytes);
  }
}

namespace {

// Time code time: the song time plus the offset, in 0.1 ms; a time before
// the song start (during a count-in) reads as 0.
int64_t MtcTime(const Song& song, int offset) {
  return std::max<int64_t>(0, song.GetSongTime() + offset);
}

}  // namespace

void MidiOutput::SendMTCFullFrame() {
  const int type = p_.transport.GetMtcFrameType();
  const int64_t fps = p_.transport.GetMtcFps();
  const int64_t t = MtcTime(p_.song, p_.transport.GetMtcOffset());
  // The hours byte carries the rate type in bits 5 and 6. The frame is computed from t in 0.1 ms:
  // at 25 fps, t = 12345 gives 25*12345/10000 = 30, mod 25 = 5.
  const uint8_t bytes[] = {0xF0,
                           0x7F,
                           0x7F,
                           0x01,
                           0x01,
                           static_cast<uint8_t>(TimeHours(t) % 24 + type * 32),
                           static_cast<uint8_t>(TimeMinutes(t)),
                           static_cast<uint8_t>(TimeSeconds(t)),
                           static_cast<uint8_t>(fps * t / 10000 % fps),
                           0xF7};
  SendLongToClockPorts(bytes);
}

void MidiOutput::SendMtcQuarterFrame(int piece) {
  piece &= 7;
  // Piece 0 latches the time, so all eight pieces of a cycle describe one instant; pieces sent
  // before any piece 0 use the last latch.
  if (piece == 0) mtcLatch_.store(MtcTime(p_.song, p_.transport.GetMtcOffset()));
  const int64_t t = mtcLatch_.load();
  const int64_t fps = p_.transport.GetMtcFps();
  int64_t value = 0;
  // Pieces pair as low and high nibble: 0-1 frames, 2-3 seconds, 4-5 minutes, 6-7 hours.
  switch (piece / 2) {
    case 0:
      value = fps * t / 10000 % fps;
      break;
    case 1:
      value = TimeSeconds(t);
      break;
    case 2:
      value = TimeMinutes(t);
      break;
    default:
      value = TimeHours(t) % 24;
      break;
  }
  uint32_t nibble = static_cast<uint32_t>(piece % 2 == 0 ? value & 0x0F : (value >> 4) & 0x0F);
  // Piece 7 keeps only bit 4 of the hours and carries the rate type in bits 1 and 2.
  if (piece == 7) nibble = (nibble & 1) | static_cast<uint32_t>(p_.transport.GetMtcFrameType()) << 1;
  // The data byte is piece << 4 | nibble; piece 3 with seconds 42 (0x2A) sends F1 32.
  const uint32_t msg = 0xF1 | (static_cast<uint32_t>(piece) << 4 | nibble) << 8;
  for (int port = 0; port < kMidiPortCount; ++port) {
    if (clockOutPorts_[port].load() && p_.ports.IsPortOpen(port)) p_.ports.ShortMsg(port, msg);
  }
}

// ---------------------------------------------------------------- metronome

void MidiOutput::SetMetroNote(int index, int port, int channel, uint32_t message, int duration) {
  // Only indices 0 and 1 exist; any other index changes nothing.
  if (index < 0 || index > 1) return;
  const int track = -1 - index;
  for (int s = 0; s < kNoteSlots; ++s) {
    SoundingNote n;
    if (sounding_.Get(s, n) && n.Track == track) ReleaseSoundingNote(s);
  }
  metro_[index].port.store(port);
  metro_[index].channel.store(channel & 15);
  metro_[index].message.store(message);
  metro_[index].duration.store(duration);
}

TMetroNote MidiOutput::GetMetroNote(int index) const {
  if (index < 0 || index > 1) return {};
  const MetroSound& m = metro_[index];
  return {m.port.load(), m.channel.load(), m.message.load(), m.duration.load()};
}

// ---------------------------------------------------------------- lamps and spectrum

bool MidiOutput::TakeChannelSignal(int lamp) {
  // exchange reads and clears in one step, so a lamp lit between a read and a clear is not lost.
  return lamp >= 0 && lamp < 16 && channelSignals_[lamp].exchange(0) != 0;
}

void MidiOutput::ClearChannelSignals() {
  for (auto& s : channelSignals_) s.store(0);
}

void MidiOutput::SetSpectrumOn(bool on) {
  if (on) {
    // Bands are cleared only when switching on; switching off leaves them readable.
    for (auto& b : spectrumBands_) b.store(0);
  }
  spectrumOn_.store(on);
}

void MidiOutput::SetSpectrumBand(int band, int value) {
  if (band < 0 || band >= 32) return;
  spectrumBands_[band].store(static_cast<uint8_t>(std::clamp(value, 0, 255)));
}

int MidiOutput::GetSpectrumBand(int band) const {
  return (band >= 0 && band < 32) ? spectrumBands_[band].load() : 0;
}

// ---------------------------------------------------------------- per-track monitor

namespace {
// The bound equals kMusicTracks, the size of each per-track array.
bool ValidMonitorIndex(int i) { return i >= 0 && i < 256; }
}  // namespace

bool MidiOutput::TakeTrackKeysChanged(int i) {
  return ValidMonitorIndex(i) && keysChanged_[i].exchange(false);
}

bool MidiOutput::IsTrackKeyDown(int i, int key) const {
  return ValidMonitorIndex(i) && key >= 0 && key < 128 && keysDown_[i][key].load() != 0;
}

bool MidiOutput::TrackActive(int i) const {
  // Both times are in milliseconds; kNeverSent makes the difference huge, so tracks that never
  // sent read inactive.
  return ValidMonitorIndex(i) && timeGetTime() - lastSendMs_[i].load() < 100;
}

void MidiOutput::SetTrackMeter(int i, int level) {
  if (ValidMonitorIndex(i)) meter_[i].store(level);
}

int MidiOutput::GetTrackMeter(int i) const { return ValidMonitorIndex(i) ? meter_[i].load() : 0; }

int MidiOutput::GetTrackPitchBend(int i) const {
  return ValidMonitorIndex(i) ? pitchBend_[i].load() : kCentreBend;
}

int MidiOutput::GetTrackAftertouch(int i) const {
  return ValidMonitorIndex(i) ? aftertouch_[i].load() : 0;
}

bool MidiOutput::IsHoldOn(int portChannel) const {
  return portChannel >= 0 && portChannel < kOutputPortCount * 16 && holdOn_[portChannel].load() != 0;
}

// ---------------------------------------------------------------- the mixer's sending

void MidiOutput::ApplyScene(std::span<const uint8_t> scene) {
  // A scene too short to hold every cell is ignored entirely.
  if (scene.size() < static_cast<size_t>(kSceneCells) * kSceneCellBytes) return;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    const TrackPack* h = p_.song.TrackHeader(t);
    if (h == nullptr) continue;
    const int cell = TrackCell(*h);
    for (int s = 0; s < kMixerSlots; ++s) {
      const int offset = SceneSlotOffset(s);
      // The source byte sits at the same cell and offset the current scene uses, with cell =
      // port*16+channel.
      const int value = scene[static_cast<size_t>(cell) * kSceneCellBytes + offset];
      SetCellByte(cell, offset, value);
      // Unset bytes (0x80 and above) are copied but not sent. Tracks sharing a cell each send the
      // same controller.
      if (value < 0x80) {
        const uint32_t cc = static_cast<uint32_t>(GetAssignedController(s) & 0x7F);
        SendTrackMessage(t, 0xB0 | static_cast<uint32_t>(h->Channel & 15) | cc << 8 |
                                static_cast<uint32_t>(value) << 16);
      }
    }
  }
}

void MidiOutput::SendTrackBankProgram(int track, uint32_t value) {
  if (!IsMusicTrack(track)) return;
  const TrackPack* h = p_.song.TrackHeader(track);
  if (h == nullptr) return;
  const uint32_t ch = static_cast<uint32_t>(h->Channel & 15);
  const int cell = TrackCell(*h);
  // Controllers carry the byte in data2 and program change in data1, hence the shift of 8 when k
  // is 2. Value 0x050001 sends B0 00 01, B0 20 00 and C0 05.
  const uint32_t messages[3] = {0xB0 | ch, 0xB0 | ch | 32 << 8, 0xC0 | ch};
  const int offsets[3] = {kSceneBankMsb, kSceneBankLsb, kSceneProgram};
  for (int k = 0; k < 3; ++k) {
    const uint32_t b = (value >> (8 * k)) & 0xFF;
    if (b < 0x80) {
      SendTrackMessage(track, messages[k] | b << (k == 2 ? 8 : 16));
    } else {
      // An unset byte is written as 0xFF and the cell's tracks are marked, instead of a message
      // being sent.
      SetCellByte(cell, offsets[k], 0xFF);
      MarkPortChannelTracks(cell);
    }
  }
}

void MidiOutput::SendAllTrackSettings() {
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    const TrackPack* h = p_.song.TrackHeader(t);
    if (h == nullptr) continue;
    const int cell = TrackCell(*h);
    // Soft-synth ports get no bank or program, but still receive the set mixer controllers below.
    if (IsMidiPort(h->Port)) {
      // Packs the cell's three bytes in the layout SendTrackBankProgram reads; unset bytes stay
      // unset there.
      SendTrackBankProgram(t, static_cast<uint32_t>(CellByte(cell, kSceneBankMsb)) |
                                  static_cast<uint32_t>(CellByte(cell, kSceneBankLsb)) << 8 |
                                  static_cast<uint32_t>(CellByte(cell, kSceneProgram)) << 16);
    }
    for (int s = 0; s < kMixerSlots; ++s) {
      const int value = CellByte(cell, SceneSlotOffset(s));
      if (value >= 0x80) continue;
      const uint32_t cc = static_cast<uint32_t>(GetAssignedController(s) & 0x7F);
      SendTrackMessage(t, 0xB0 | static_cast<uint32_t>(h->Channel & 15) | cc << 8 |
                              static_cast<uint32_t>(value) << 16);
    }
  }
}

}  // namespace tw
