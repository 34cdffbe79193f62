#include "core/ports/midi_input.h"

#include <algorithm>
#include <string>

#include "platform/rt/busy_gate.h"
#include "core/edit/edit_operations.h"
#include "core/playback/engine_state.h"
#include "core/edit/interleave_points.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/edit/recorder.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"

namespace tw {

namespace {

constexpr int kSysExFilter = 6;
// A MIDI beat (a sixteenth note) of the song position pointer, in ticks.
constexpr int kMidiBeatTicks = 240;

// Runs fn inside a pass on the song's busy counter, as the clock step reads
// the song; with edits, in a pass that raises the counter as it is marked
// (EditPass), so that neither the clock step nor the soft-synth scheduler
// runs meanwhile. While an edit holds the counter up (or, for edits, another
// thread's pass is in flight, which may itself be about to edit) it tries
// again every millisecond without holding a pass, at most 5000 ms, then
// leaves "Timeout at <waitName>()" in the status ring. It gives up at once
// while the song is inert or the ports are closing. True when fn ran.
template <class F>
bool RunInputPass(MidiPorts& ports, const char* waitName, bool edits, F&& fn) {
  Song& song = ports.seq.song;
  BusyGate& gate = song.SequencerBusy;
  auto giveUp = [&] {
    return ports.MidiInStopping.load() || song.IsShuttingDown() || gate.Count() >= kInertBusy;
  };
  return RunPassRetrying(gate, edits, std::string("Timeout at ") + waitName + "()", giveUp, [&] {
    if (edits) PassInterleavePoint(InterleavePoint::kInputEditPassHeld);
    fn();
  });
}

// The data bytes of an incoming message as 7-bit values.
int SevenBitData1(uint32_t msg) { return static_cast<int>((msg >> 8) & 0x7F); }
int SevenBitData2(uint32_t msg) { return static_cast<int>((msg >> 16) & 0x7F); }

// External clock: song position, start, continue, stop move the transport
// while nothing records and the audio engine is off.
void ClockInput(MidiPorts& ports, uint32_t msg) {
  const int status = MessageStatus(msg);
  if (status != 0xF2 && status != 0xFA && status != 0xFB && status != 0xFC) return;  // 0xF8 changes nothing
  Sequencer& p = ports.seq;
  RunInputPass(ports, "MIDIInShortMessage", true, [&] {
    Transport& tr = p.transport;
    if (p.recorder.IsRecording() || tr.IsCountingIn() || p.engine.PlayModeValue.load() != 0 || p.PreviewPlaying()) {
      return;
    }
    switch (status) {
      case 0xF2:
        tr.Locate((SevenBitData2(msg) * 128 + SevenBitData1(msg)) * kMidiBeatTicks, false);
        break;
      case 0xFA:
      case 0xFB:
        tr.SwitchPlaying(true);
        break;
      default:
        tr.SwitchPlaying(false);
        break;
    }
  });
}

// A whole SysEx message (F0 ... F7) recorded on the current track.
void RecordSysEx(MidiPorts& ports, const std::string& message) {
  Sequencer& p = ports.seq;
  MidiRecorder& rec = p.recorder;
  if (!rec.GetInputFilter(kSysExFilter) || !rec.IsRecording()) return;
  std::string data;  // the bank's stored form: no F7
  data.reserve(message.size());
  std::copy_if(message.begin(), message.end(), std::back_inserter(data),
               [](char c) { return static_cast<uint8_t>(c) != 0xF7; });
  Song& song = p.song;
  RunInputPass(ports, "MIDIInLongMessage", true, [&] {
    const int track = rec.GetCurrentTrack();
    if (!rec.IsRecording() || !song.TrackExists(track) || !song.GetTrackRecArm(track)) return;
    if (track < kFirstMusicTrack && !rec.RecConductor.load()) return;
    const int head = StoreSysExChain(song, kSysExDataKind, "SysEx", data);
    if (head < 0) return;  // no room in the bank
    p.output.TrackMessageSent(track, kSysExMessage);  // the track's last-send time
    const int at = rec.RecordPosition.load() >= 0 ? rec.RecordPosition.load() : song.GetSongPosition();
    AddRecordedEvent(rec, song, track, at, head, head, kSysExMessage);
  });
}

// Gathers the bytes of one buffer into the device's message; a whole message
// is recorded.
void Gather(MidiPorts& ports, TMidiInBufferSet& set, const uint8_t* bytes, size_t n) {
  constexpr size_t kLongest = kSysExChainMaxBytes + 1;  // with its F7
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0xF0) {
      set.SysEx.assign(1, static_cast<char>(b));
      set.Gathering = true;
      continue;
    }
    if (!set.Gathering || b >= 0xF8) continue;  // outside a message, or a real-time byte
    if (b >= 0x80 && b != 0xF7) {  // a status byte cuts the message off
      set.Gathering = false;
      set.SysEx.clear();
      continue;
    }
    set.SysEx.push_back(static_cast<char>(b));
    if (b == 0xF7) {
      set.Gathering = false;
      RecordSysEx(ports, set.SysEx);
      set.SysEx.clear();
    } else if (set.SysEx.size() >= kLongest) {  // longer than the bank could hold
      set.Gathering = false;
      set.SysEx.clear();
    }
  }
}

}  // namespace

bool InputPassesFilter(const MidiPorts& ports, const MidiInHandle* handle, uint32_t msg) {
  const MidiRecorder& rec = ports.seq.recorder;
  const int status = MessageStatus(msg);
  if (status < 0x80) return false;
  switch (status >> 4) {
    case 0x8:
    case 0x9:
      return rec.GetInputFilter(0);
    case 0xA:
      return rec.GetInputFilter(1);
    case 0xB:
      return rec.GetInputFilter(2) && rec.GetInputFilter(kFilterFirstController + SevenBitData1(msg));
    case 0xC:
      return rec.GetInputFilter(3);
    case 0xD:
      return rec.GetInputFilter(4);
    case 0xE:
      return rec.GetInputFilter(5) && !rec.GetBendInBlocked();
    default:
      return (GetClockType() == 1 && handle != nullptr && handle == ports.GetClockInHandle()) || status == 0xF0;
  }
}

void MidiInProc(MidiInHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t /*param2*/) {
  auto* ports = reinterpret_cast<MidiPorts*>(instance);
  if (ports == nullptr) return;
  if (message == MIM_DATA) {
    MIDIInShortMessage(*ports, handle, static_cast<uint32_t>(param1));
  } else if (message == MIM_LONGDATA) {
    MIDIInLongMessage(*ports, handle, reinterpret_cast<MidiHeader*>(param1));
  }
}

void MIDIInShortMessage(MidiPorts& ports, MidiInHandle* handle, uint32_t msg) {
  Sequencer& p = ports.seq;
  Song& song = p.song;
  if (song.IsShuttingDown()) return;
  msg &= 0xFFFFFF;
  const bool passes = InputPassesFilter(ports, handle, msg);
  p.Shell().PostMidiMessage(reinterpret_cast<intptr_t>(handle), static_cast<intptr_t>(msg));
  if (!passes) return;
  const int status = MessageStatus(msg);
  if (status < 0xF0) {
    RunInputPass(ports, "MIDIInShortMessage", false, [&] {
      MidiRecorder& rec = p.recorder;
      const int track = rec.GetCurrentTrack();
      uint32_t m = msg;
      if (rec.GetRecToTrackCh() && song.TrackExists(track)) {
        m = (m & ~0x0Fu) | (static_cast<uint32_t>(song.GetTrackChannel(track)) & 0x0F);
      }
      RecordShortMessage(rec, song, m);
    });
    return;
  }
  if (status > 0xF0) ClockInput(ports, msg);  // SysEx itself comes in buffers
}

void MIDIInLongMessage(MidiPorts& ports, MidiInHandle* handle, MidiHeader* header) {
  if (ports.seq.song.IsShuttingDown() || header == nullptr) return;
  TMidiInBufferSet* set = ports.InBuffers(ports.InDeviceOfHandle(handle));
  if (set == nullptr) return;
  const auto at = std::find_if(set->Headers.begin(), set->Headers.end(),
                               [header](const MidiHeader& h) { return &h == header; });
  if (at == set->Headers.end()) return;
  midiInUnprepareHeader(handle, header);
  if (ports.MidiInStopping.load()) return;
  Gather(ports, *set, header->data, std::min(header->bytesRecorded, header->bufferLength));
  // The buffer goes straight back to the device, so that all eight stay in
  // turn and a long message never finds the device without one.
  header->bufferLength = kMidiInBufferBytes;
  header->bytesRecorded = 0;
  header->user = 0;
  header->flags = 0;
  set->Next = static_cast<int>((at - set->Headers.begin() + 1) % kMidiInBuffers);
  midiInPrepareHeader(handle, header);
  midiInAddBuffer(handle, header);
}

}  // namespace tw
