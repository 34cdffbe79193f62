#pragma once
// Irregular songs made from a seed, for the seeded property tests (undo and
// redo of the edit operations, the song and project files): music tracks
// with gaps between them, overlapping notes, controllers, pitch bends,
// pressure, program changes, SysEx, wave-file and text entries, tempo, meter
// and key changes, solos, transposes and a selection; for the files also
// every track header field, the song's texts, chained SysEx, transport
// values and MIDI-mixer scene bytes.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/files/rwf_file.h"
#include "core/ports/midi_scenes.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "tests/core/edit_test_support.h"

namespace tw::test {

// Track numbers 0..14 of the random songs; 11..14 stand for the last slots
// 255..258. 3..12 may hold tracks of a new random song, 13 and 14 are left
// for the edits to create.
constexpr int kRandomSongLastTrack = 12;
constexpr int RandomSongSlot(int n) { return n <= 10 ? n : kTrackSlots - 15 + n; }

class RandomSongMaker {
 public:
  explicit RandomSongMaker(std::mt19937& rng) : rng_(rng) {}

  int R(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return R(0, 99) < percent; }

  // Puts tempo, meter and key events on music tracks too, as a sequence file
  // or an SMF can hold them and the event list types them: the maps, the
  // chase and the player read them as those of the conductor tracks.
  RandomSongMaker& WithConductorOnMusicTracks() {
    conductorOnMusicTracks_ = true;
    return *this;
  }

  // Fills s, a new song. Its changes are committed; nothing is selected but
  // some of the events.
  void Build(Song& s) {
    s.SetTrackMute(kTempoTrack, Chance(50));
    s.SetTrackMute(kMeterTrack, Chance(50));
    const int last = R(5, kRandomSongLastTrack);
    for (int n = kFirstMusicTrack; n <= last; ++n) {
      if (Chance(15)) continue;  // gaps between tracks
      const int t = RandomSongSlot(n);
      s.CreateTrack(t);
      s.SetTrackName(t, "Track " + std::to_string(t));
      s.SetTrackChannel(t, R(0, 15));
      if (Chance(20)) s.SetTrackSolo(t, true);
      if (Chance(20)) s.SetTrackTranspose(t, static_cast<int16_t>(R(-12, 12)));
    }
    for (int i = 0; i < 6; ++i) {
      s.SetSysExEntry(i, i % 3 == 0 ? kSysExDataKind : i % 3 == 1 ? kWaveFileKind : 1, "Entry " + std::to_string(i),
                      std::string("\xF0\x43\x10\x4C", 4) + std::string(static_cast<size_t>(i), '\x01'));
    }
    TEventList events;
    auto add = [&](int track, int tick, int gate, uint32_t message) {
      if (!s.TrackExists(track) && track >= kFirstMusicTrack) return;
      events.push_back({tick, gate, gate, message, static_cast<int16_t>(track), static_cast<uint8_t>(Chance(30))});
    };
    for (int number = kFirstMusicTrack; number <= last; ++number) {
      const int t = RandomSongSlot(number);
      const int n = R(5, 30);
      for (int i = 0; i < n; ++i) {
        const int tick = R(0, 8) == 0 ? R(0, 4) * 960 : R(0, 6 * 3840);  // some on the beat, some shared
        const int channel = R(0, 15);
        switch (R(0, 9)) {
          case 0: case 1: case 2: case 3:  // notes, overlapping
            add(t, tick, R(0, 3000), NoteOn(R(0, 127), R(1, 127), channel, R(0, 127)));
            break;
          case 4:
            add(t, tick, 0, Control(R(0, 127), R(0, 127), channel));
            break;
          case 5: {
            const int bend = R(0, 16383);
            add(t, tick, 0, 0xE0u | channel | (bend & 0x7F) << 8 | (bend >> 7) << 16);
            break;
          }
          case 6:
            add(t, tick, 0, 0xA0u | channel | R(0, 127) << 8 | R(0, 127) << 16);
            break;
          case 7:
            add(t, tick, 0, 0xD0u | channel | R(0, 127) << 8);
            break;
          case 8:
            add(t, tick, 0, 0xC0u | channel | R(0, 127) << 8);
            break;
          default:
            add(t, tick, R(0, 5), kSysExMessage);  // SysEx, wave file and text entries
            break;
        }
      }
    }
    for (int i = 0; i < R(1, 5); ++i) add(kTempoTrack, R(0, 5) * 1920, R(40, 240), kTempoMessage);
    static constexpr int kMeters[] = {0x0404, 0x0304, 0x0608, 0x0202, 0x0508};
    for (int i = 0; i < R(0, 3); ++i) {
      // Mostly at measure starts, now and then in the middle of one.
      add(kMeterTrack, R(0, 5) * 3840 + (Chance(20) ? 960 : 0), kMeters[R(0, 4)], kMeterMessage);
    }
    for (int i = 0; i < R(0, 2); ++i) add(kKeyTrack, R(0, 5) * 3840, R(0, 14) << 8 | R(0, 1), kKeyMessage);
    if (conductorOnMusicTracks_) {
      auto musicTrack = [&] { return RandomSongSlot(R(kFirstMusicTrack, last)); };
      for (int i = 0; i < R(0, 3); ++i) add(musicTrack(), R(0, 9) * 960, R(40, 240), kTempoMessage);
      for (int i = 0; i < R(0, 2); ++i) {
        add(musicTrack(), R(0, 5) * 3840 + (Chance(20) ? 960 : 0), kMeters[R(0, 4)], kMeterMessage);
      }
      for (int i = 0; i < R(0, 2); ++i) add(musicTrack(), R(0, 5) * 3840, R(0, 14) << 8 | R(0, 1), kKeyMessage);
    }
    std::stable_sort(events.begin(), events.end(), [](const EventPack& a, const EventPack& b) { return a.Tick < b.Tick; });
    s.InsertEvents(events, false);
    s.CommitSongChanges();
  }

 private:
  std::mt19937& rng_;
  bool conductorOnMusicTracks_ = false;
};

// Code page 932 text of every length up to the field's: ASCII and two-byte
// characters.
inline std::string RandomText(RandomSongMaker& m, size_t limit) {
  static const char* const kPieces[] = {"a", "Z", " ", "9", "\x83\x73", "\x83\x41", "\x89\xb9", "\x8a\x79"};
  std::string s;
  const size_t want = static_cast<size_t>(m.R(0, static_cast<int>(limit)));
  while (true) {
    const std::string piece = kPieces[m.R(0, 7)];
    if (s.size() + piece.size() > want) break;
    s += piece;
  }
  return s;
}

// A random song as the song files see it: the edit tests' song, then every
// header field, the texts, text entries of every kind, a chained SysEx
// message and entries no event refers to.
inline void BuildFileSong(RandomSongMaker& m, Song& song) {
  m.Build(song);
  song.SetSongTitle(RandomText(m, 255));
  song.SetSongComment(RandomText(m, 255));
  song.SetSongCopyright(RandomText(m, 255));
  std::vector<int> music;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    music.push_back(t);
    song.SetTrackName(t, RandomText(m, 18));
    if (m.Chance(30)) song.SetTrackPort(t, m.R(0, kOutputPortCount - 1));
    if (m.Chance(20)) song.SetTrackVelocityOffset(t, static_cast<int16_t>(m.R(-40, 40)));
    if (m.Chance(20)) song.SetTrackMute(t, true);
    if (m.Chance(15)) song.SetTrackRecArm(t, true);
  }
  for (int kind = 2; kind <= 9; ++kind) {
    if (kind == kWaveFileKind || m.Chance(40)) continue;
    const int entry = 10 + kind;
    song.SetSysExEntry(entry, kind, RandomText(m, 18), "text " + RandomText(m, 200));
    if (!music.empty()) {
      const int t = music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
      song.InsertEvent(t, m.R(0, 20000), entry, entry, kSysExMessage, 0, false);
    }
  }
  if (!music.empty() && m.Chance(60)) {
    std::string dump(static_cast<size_t>(m.R(2, 900)), '\0');
    dump[0] = '\xF0';
    for (size_t i = 1; i < dump.size(); ++i) dump[i] = static_cast<char>(m.R(0, 127));
    const int head = StoreSysExChain(song, kSysExDataKind, RandomText(m, 18), dump);
    const int t = music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
    song.InsertEvent(t, m.R(0, 20000), head, head, kSysExMessage, 0, false);
  }
  // A SysEx message with the escapes that stand for the event's data bytes
  // and the track's channel, on events that carry data bytes.
  if (!music.empty() && m.Chance(50)) {
    song.SetSysExEntry(900, kSysExDataKind, "Escapes", std::string("\xF0\x41\xF7\x01\x10\xF7\x02\xF7\x03\x12", 10));
    for (int i = m.R(1, 3); i > 0; --i) {
      const int t = music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
      const uint32_t message = kSysExMessage | static_cast<uint32_t>(m.R(0, 127)) << 8 | static_cast<uint32_t>(m.R(0, 127)) << 16;
      song.InsertEvent(t, m.R(0, 20000), 900, 900, message, 0, false);
    }
  }
  // Tempo, meter and key changes of every value the song takes.
  for (int i = m.R(0, 2); i > 0; --i) {
    const int bpm = m.R(kMinTempo, kMaxTempo);
    song.InsertEvent(kTempoTrack, m.R(0, 20000), bpm, bpm, kTempoMessage, 0, false);
  }
  for (int i = m.R(0, 2); i > 0; --i) {
    const int meter = m.R(1, 99) << 8 | 1 << m.R(0, 5);
    song.InsertEvent(kMeterTrack, m.R(0, 6) * 3840, meter, meter, kMeterMessage, 0, false);
  }
  for (int i = m.R(0, 2); i > 0; --i) {
    const int key = m.R(0, 14) << 8 | m.R(0, 1);
    song.InsertEvent(kKeyTrack, m.R(0, 20000), key, key, kKeyMessage, 0, false);
  }
  song.SetSysExEntry(1023, kWaveFileKind, "Wave", "take " + RandomText(m, 30) + ".wav");
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

inline SongFileTransport RandomTransport(RandomSongMaker& m) {
  SongFileTransport t;
  t.TempoScale = m.R(0, 5);
  for (int32_t& l : t.Locators) l = m.Chance(50) ? 0 : m.R(0, 100000);
  t.OffsetIndex = m.Chance(50) ? 10 : -1;
  t.LoopStartIndex = m.Chance(50) ? 11 : -1;
  t.LoopEndIndex = m.Chance(50) ? 12 : -1;
  return t;
}

inline void RandomScene(RandomSongMaker& m, TDVDGroup& scene) {
  scene.Clear();
  scene.Name = RandomText(m, 255);
  for (int i = m.R(0, 300); i > 0; --i) {
    scene.SetByte(static_cast<size_t>(m.R(0, static_cast<int>(kSceneDataBytes) - 1)),
                  static_cast<uint8_t>(m.Chance(20) ? kSceneUnset : m.R(0, 127)));
  }
}

}  // namespace tw::test
