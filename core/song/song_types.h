#pragma once
// The records and constants of the MIDI song: track slots and their headers,
// the tick-ordered event list, the SysEx and special-event bank, the timebase.
// The records are plain values held by value (a song of a million events is
// one contiguous array); the song files store their fields one by one.

#include <cstdint>
#include <vector>

#include "platform/os/short_string.h"

namespace tw {

// Track slots in every song slot: 0 tempo, 1 meter, 2 key, 3..258 the 256
// music tracks (shown to the user as tracks 1..256, slot - 2).
constexpr int kTrackSlots = 259;
constexpr int kTempoTrack = 0;
constexpr int kMeterTrack = 1;
constexpr int kKeyTrack = 2;
constexpr int kFirstMusicTrack = 3;

// Song slots: 0 the live song, 2 the event clipboard, 3..12 the undo ring;
// slot 1 exists and is never used.
constexpr int kSongSlots = 13;
constexpr int kLiveSlot = 0;
constexpr int kClipboardSlot = 2;
constexpr int kFirstUndoSlot = 3;

constexpr int kSysExEntries = 1024;

// Output ports: 0..63 MIDI output ports, 64..319 the soft synths of audio
// tracks 0..255.
constexpr int kMidiPortCount = 64;
constexpr int kOutputPortCount = 320;
constexpr int kChannelCount = 16;

// MIDI edit targets (0 tracks, 1 measure range, 2 events, the rest for the
// editors' own targets); each flag array has one byte per target.
constexpr int kMidiEditTargets = 8;

// Timebase: 960 ticks per quarter note; a beat is 3840 div denominator ticks.
constexpr int kTicksPerQuarter = 960;
constexpr int kWholeNoteTicks = 3840;
constexpr int kMinTempo = 5;
constexpr int kMaxTempo = 500;
constexpr int kNewSongTempo = 120;
constexpr int kNewSongMeter = 0x0404;  // numerator << 8 | denominator
constexpr int kNewSongKey = 0x0700;    // (sharps + 7) << 8 | minor: C major
constexpr int kNewSongMeasures = 4;
constexpr int kNewSongEnd = 15360;

// Messages: channel messages are status | data1 << 8 | data2 << 16 |
// note-off velocity << 24; SysEx and special events 0xF0 (the bank index in
// Gate); meta events 0xFF | type << 8 | length << 16.
constexpr uint32_t kSysExMessage = 0xF0;
constexpr uint32_t kTempoMessage = 0x0351FF;
constexpr uint32_t kMeterMessage = 0x0458FF;
constexpr uint32_t kKeyMessage = 0x0259FF;

// The one rule for conductor events (tempo, meter, key): the message alone
// decides, on whatever track the event lies: the map builder does not look
// at the event's track. The maps are built from the tempo
// and meter events it picks out, the chase and the player apply all three,
// and the song's commit rebuilds the maps and re-chases when the events it
// picks out change. The message's top byte is no part of a meta message (0xFF
// | type << 8 | length << 16) and is not looked at, as the player reads a
// meta event by its type and length bytes.
enum class ConductorKind : uint8_t { None, Tempo, Meter, Key };
constexpr ConductorKind ConductorKindOf(uint32_t message) {
  switch (message & 0xFFFFFF) {
    case kTempoMessage: return ConductorKind::Tempo;
    case kMeterMessage: return ConductorKind::Meter;
    case kKeyMessage: return ConductorKind::Key;
    default: return ConductorKind::None;
  }
}

constexpr int StatusKind(int status) { return status >> 4; }
constexpr int MessageStatus(uint32_t msg) { return static_cast<int>(msg & 0xFF); }
constexpr int MessageData1(uint32_t msg) { return static_cast<int>((msg >> 8) & 0xFF); }
constexpr int MessageData2(uint32_t msg) { return static_cast<int>((msg >> 16) & 0xFF); }
constexpr bool IsNoteOnMessage(uint32_t msg) { return (msg & 0xF0) == 0x90; }

// Track header. Mute on tracks 0 and 1 means that the manual tempo or manual
// meter is in force.
struct TrackPack {
  uint8_t RecArm = 0;
  uint8_t Mute = 0;
  uint8_t Solo = 0;
  ShortString<18> Name;
  int16_t Port = 0;      // 0..63 MIDI output port, 64..319 soft synth Port - 64
  int16_t Channel = 0;   // 0..15
  int16_t Transpose = 0;
  int16_t VelocityOffset = 0;
  int32_t EventCount = 0;  // events of this track in its slot's event list
};

// One event. A note is stored once, as its note-on with its length in Gate and
// its release velocity in the message's top byte. Gate: note length; tempo
// BPM; meter numerator << 8 | denominator; key (sharps + 7) << 8 | minor; SysEx
// and special events the bank index. Gate2 is a stored copy every writer sets
// and nothing else reads. (Fields ordered for a 20-byte record; the files
// write them in the order Track, Tick, Gate, Gate2, Message, Selected.)
struct EventPack {
  int32_t Tick = 0;  // never negative
  int32_t Gate = 0;
  int32_t Gate2 = 0;
  uint32_t Message = 0;
  int16_t Track = 0;  // 0..258
  uint8_t Selected = 0;
};
static_assert(sizeof(EventPack) == 20, "events are packed for the list's cache use");

// Kinds of bank entries: 0 SysEx data (the message from F0 on without the
// closing F7, with the F7 n escapes of MIDI output), 8 play a wave file, 9 send
// a media command; other kinds are text entries that playback ignores.
constexpr int kSysExDataKind = 0;
constexpr int kWaveFileKind = 8;
constexpr int kMediaCommandKind = 9;

struct SysExPack {
  int32_t Kind = 0;
  ShortString<18> Name;  // "SysEx" for recorded data
  ShortString<255> Data;
};

// Events in tick order. One list holds the song; others the clipboard, the
// undo copies and the recorded input.
using TEventList = std::vector<EventPack>;

}  // namespace tw
