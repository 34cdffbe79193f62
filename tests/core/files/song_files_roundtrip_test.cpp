// Seeded property test of the MIDI song files: from each seed an irregular
// song (tests/core/random_song.h, with track headers, texts, chained SysEx,
// text entries, transport values and scene bytes added) is saved, opened
// into a fresh song, compared with what the file kind can hold, and saved
// again, which must give the first file's bytes. The sequence file holds the
// whole song; a Standard MIDI File holds what its comparison below says,
// also when it is imported into another song. The MIDI-mixer scene records
// round-trip the same way.
//
// And damaged copies of such files (cut at seeded offsets, bytes flipped)
// opened into the live song: each is refused with a reason and leaves the
// song, its undo and its scene as they were, or is taken whole as a valid
// song; never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "core/song/undo.h"
#include "platform/os/byte_io.h"
#include "tests/core/edit_test_support.h"
#include "tests/core/random_song.h"
#include "tests/core/song_files_test_support.h"
#include "tests/support/first_difference.h"

namespace tw {
namespace {
namespace song_file_trip {

using FileBytes = std::vector<uint8_t>;

// A scene's set cells, and its name unless the file holds none, one line.
std::string SceneImage(const TDVDGroup& scene, bool withName = true) {
  std::ostringstream s;
  s << "scene";
  if (withName) s << " '" << scene.Name.Str() << "'";
  for (size_t i = 0; i < kSceneDataBytes; ++i)
    if (scene.Byte(i) != kSceneUnset) s << " " << i << ":" << int{scene.Byte(i)};
  s << "\n";
  return s.str();
}

// Everything of a song a sequence file holds, as text: the headers and
// events, the texts, the bank, the timing and transport, and the scene.
std::string SequenceImage(const Song& song, const SongFileTransport& transport, const TDVDGroup& scene) {
  std::ostringstream s;
  s << "title '" << song.GetSongTitle() << "' comment '" << song.GetSongComment() << "' copyright '"
    << song.GetSongCopyright() << "'\n";
  const SongTiming t = GetSongTiming(song, transport);
  s << "measures " << t.Measures << " end " << t.End << " tempo " << t.Tempo << " meter " << t.Meter << " key " << t.Key
    << " scale " << t.Transport.TempoScale << " indexes " << t.Transport.OffsetIndex << " "
    << t.Transport.LoopStartIndex << " " << t.Transport.LoopEndIndex << " locators";
  for (int32_t l : t.Transport.Locators) s << " " << l;
  s << "\n" << test::SongImage(song);
  for (int i = 0; i < kSysExEntries; ++i) {
    const SysExPack* e = song.SysExEntry(i);
    if (e != nullptr) s << "entry " << i << " " << e->Kind << " '" << e->Name.Str() << "' '" << e->Data.Str() << "'\n";
  }
  s << SceneImage(scene, false);  // (the sequence file holds no scene name)
  return s.str();
}

FileBytes SequenceFile(const Song& song, const SongFileTransport& transport, const TDVDGroup& scene) {
  ByteWriter w;
  WriteRwf(w, song, transport, scene);
  return w.Data();
}

constexpr uint32_t kSeeds = 40;

TEST(SongFileRoundTrip, ASequenceFileAndASceneRecordHoldWhatTheyWereAndSaveAgainByteIdentical) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    test::RandomSongMaker m(rng);
    Song song;
    ResetSongToNew(song);
    test::BuildFileSong(m, song);
    const SongFileTransport transport = test::RandomTransport(m);
    TDVDGroup scene;
    test::RandomScene(m, scene);
    const FileBytes first = SequenceFile(song, transport, scene);

    Song back;
    ResetSongToNew(back);
    SongFileTransport transportBack;
    TDVDGroup sceneBack;
    ByteReader r(first);
    std::string why;
    ASSERT_TRUE(ReadRwf(r, back, transportBack, sceneBack, &why)) << why;
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(CheckSongInvariants(back), "");
    const std::string want = SequenceImage(song, transport, scene);
    const std::string got = SequenceImage(back, transportBack, sceneBack);
    EXPECT_EQ(want, got) << test::FirstLineDifference(want, got);
    const FileBytes second = SequenceFile(back, transportBack, sceneBack);
    ASSERT_EQ(first, second) << "first difference at byte " << test::FirstElementDifference(first, second);

    // The scene as a stored scene's record of the audio project file.
    ByteWriter w;
    ASSERT_TRUE(scene.SaveToStream(w));
    TDVDGroup stored;
    stored.Set(0, 0, 1);
    ByteReader sr(w.Data());
    ASSERT_TRUE(stored.LoadFromStream(sr));
    EXPECT_TRUE(sr.AtEnd());
    EXPECT_EQ(SceneImage(stored), SceneImage(scene));
    ByteWriter again;
    ASSERT_TRUE(stored.SaveToStream(again));
    EXPECT_EQ(again.Data(), w.Data());
  }
}

// ---------------------------------------------------------------- SMF

// What a Standard MIDI File keeps of a song, as a sorted list of lines: the
// tempo, meter and key changes; per group (format 1: a music track's chunk,
// counted from the first music chunk; format 0: the channel) its channel
// messages, its SysEx messages (whole, escapes resolved) and text events;
// and per group, channel and key the starts (with velocity) and the ends
// (with release velocity) of its notes, apart, since a reader pairs a
// note-off with the held note of its key in the lowest slot.
//
// Tempo, meter and key events of the music tracks are conductor lines too:
// they read back on the conductor tracks.
//
// Times are in the file's units (tick div divisor, as ticks). What the format
// cannot hold is left out: track headers (names, ports, mute, solo, arm,
// channel), the selection, Gate2, bank entry numbers, names and unused
// entries, entries of the wave-file and media-command kinds, and the order of
// the events of one tick (a reader records them as they come: other events
// first, then the notes as they end), and a song end that is no measure
// start in the file's unit (the reader moves it on to one). A note shorter
// than one file unit becomes one unit long; a release velocity 0 reads back
// as the attack velocity (the recorder's rule for a note-off without one).
struct SmfShape {
  int format = 1;
  int divisor = 1;
  SmfWriteOptions options;
  // Format 1: how many chunks the conductor tracks take before the first
  // music chunk (they read back as empty music tracks).
  int ConductorChunks() const { return format == 0 ? 0 : options.Merge == 0 ? 3 : options.Merge == 1 ? 1 : 0; }
  int Mode() const { return divisor * 100 + format + 1; }
};

// written: the song that was written, its times moved by base (an import's
// position); else a song read, its music tracks from slot first on (those
// before it are left out).
std::vector<std::string> SmfImage(const Song& song, const SmfShape& shape, bool written,
                                  int first = kFirstMusicTrack, int64_t base = 0) {
  const int d = shape.divisor;
  const bool apply = written && shape.options.ApplyTrack;
  std::map<int, int> groupOf;  // format 1: track slot -> group
  int next = 0;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    if (written) {
      groupOf[t] = next++;
    } else if (t >= first) {
      groupOf[t] = t - first - shape.ConductorChunks();
    }
  }
  std::vector<std::string> lines;
  auto line = [&](std::initializer_list<int64_t> fields, const std::string& text = {}) {
    std::ostringstream s;
    for (int64_t f : fields) s << f << " ";
    s << text;
    lines.push_back(s.str());
  };
  for (const EventPack& e : song.SongEvents()) {
    const int64_t tick = written ? int64_t{e.Tick} / d * d + base : e.Tick;
    const uint32_t msg = e.Message;
    const int kind = static_cast<int>(msg & 0xF0);
    // Every event of a conductor track is its track's kind; on a music track
    // a tempo, meter or key event is one too, and it reads back on its
    // conductor track.
    const ConductorKind conductor = e.Track == kTempoTrack   ? ConductorKind::Tempo
                                    : e.Track == kMeterTrack ? ConductorKind::Meter
                                    : e.Track == kKeyTrack   ? ConductorKind::Key
                                                             : ConductorKindOf(msg);
    if (conductor == ConductorKind::Tempo) {
      line({0, tick, ClampTempo(e.Gate)});
      continue;
    }
    if (conductor == ConductorKind::Meter) {
      line({1, tick, e.Gate >> 8, e.Gate & 0xFF});
      continue;
    }
    if (conductor == ConductorKind::Key) {
      line({2, tick, e.Gate});
      continue;
    }
    if (!written && e.Track < first) continue;
    const int channel = static_cast<int>(msg & 0x0F);
    const int group = shape.format == 0 ? (kind == 0xF0 ? song.GetTrackChannelOrZero(e.Track) : channel)
                                        : groupOf.at(e.Track);
    if (kind == 0x90) {
      int key = static_cast<int>((msg >> 8) & 0x7F);
      int velocity = static_cast<int>((msg >> 16) & 0x7F);
      int release = static_cast<int>(msg >> 24);
      int64_t end = e.Tick + e.Gate;
      if (written) {
        end = (e.Tick / d + std::max(e.Gate / d, 1)) * d + base;
        if (apply) {
          key = std::clamp(key + song.GetTrackTranspose(e.Track), 0, 127);
          velocity = std::clamp(velocity + song.GetTrackVelocityOffset(e.Track), 1, 127);
          release = std::clamp(release + song.GetTrackVelocityOffset(e.Track), 1, 127);
        }
        release &= 0x7F;
        if (release == 0) release = velocity;
      }
      line({10, group, channel, key, tick, velocity}, "on");
      line({10, group, channel, key, end, release}, "off");
    } else if (kind >= 0xA0 && kind < 0xF0) {
      line({11, group, tick, msg & (kind == 0xC0 || kind == 0xD0 ? 0x7FFFu : 0x7F7FFFu)});
    } else if ((msg & 0xFF) == kSysExMessage) {
      const SysExPack* entry = song.SysExEntry(e.Gate);
      if (entry == nullptr || entry->Kind < 0 || entry->Kind > 7) continue;
      if (entry->Kind != kSysExDataKind) {
        line({12, group, tick, entry->Kind}, entry->Data.Str());
        continue;
      }
      std::string bytes = ReadSysExChain(song, e.Gate);
      if (written) {
        // The escapes resolved, as the writer sends them.
        std::string out;
        for (size_t i = 0; i < bytes.size(); ++i) {
          if (static_cast<uint8_t>(bytes[i]) != 0xF7) {
            out += bytes[i];
          } else if (++i < bytes.size()) {
            const int code = static_cast<uint8_t>(bytes[i]);
            out += static_cast<char>(code == 1   ? (msg >> 8) & 0xFF
                                     : code == 2 ? (msg >> 16) & 0xFF
                                     : code == 3 ? song.GetTrackChannelOrZero(e.Track)
                                                 : code);
          }
        }
        if (out.empty()) continue;
        out[0] = '\xF0';
        bytes = out;
      }
      std::ostringstream hex;
      for (char c : bytes) hex << std::hex << int{static_cast<uint8_t>(c)} << ".";
      line({13, group, tick}, hex.str());
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

FileBytes SmfFile(const Song& song, const SmfShape& shape) {
  ByteWriter w;
  EXPECT_TRUE(WriteSmf(w, song, shape.Mode(), shape.options));
  return w.Data();
}

std::string FirstLineDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::string a, b;
  for (const std::string& l : want) a += l + "\n";
  for (const std::string& l : got) b += l + "\n";
  return test::FirstLineDifference(a, b);
}

TEST(SongFileRoundTrip, AStandardMidiFileKeepsWhatItCanHoldAndReadsBackAsWritten) {
  static constexpr int kDivisors[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20};
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng(seed);
    test::RandomSongMaker m(rng);
    m.WithConductorOnMusicTracks();
    Song song;
    ResetSongToNew(song);
    test::BuildFileSong(m, song);
    SmfShape shape;
    shape.format = m.R(0, 1);
    shape.divisor = m.Chance(40) ? 1 : kDivisors[m.R(0, 10)];
    shape.options.ApplyTrack = m.Chance(50);
    std::vector<int> music;
    for (int t = kFirstMusicTrack; t < kTrackSlots; ++t)
      if (song.TrackExists(t)) music.push_back(t);
    const int merge = m.R(0, 2);
    shape.options.Merge = merge < 2 || music.empty() ? merge : music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
    SCOPED_TRACE("seed " + std::to_string(seed) + ", mode " + std::to_string(shape.Mode()) + ", merge " +
                 std::to_string(shape.options.Merge) + (shape.options.ApplyTrack ? ", track offsets" : ""));
    const FileBytes first = SmfFile(song, shape);

    Song back;
    ResetSongToNew(back);
    std::string why;
    ASSERT_TRUE(ReadSmf(first, 0, back, SmfReadOptions{}, &why)) << why;
    ASSERT_EQ(CheckSongInvariants(back), "");
    int tracks = 0;
    for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) tracks += back.TrackExists(t) ? 1 : 0;
    EXPECT_EQ(tracks, shape.format == 0 ? kChannelCount : shape.ConductorChunks() + static_cast<int>(music.size()));
    const std::vector<std::string> want = SmfImage(song, shape, true);
    const std::vector<std::string> got = SmfImage(back, shape, false);
    EXPECT_EQ(want, got) << FirstLineDifference(want, got);

    // Imported into another song: its own events stay, the file's come in on
    // new tracks after its last one (a slot left free), from the first
    // measure of its measure range on; a song without room for the file's
    // tracks refuses it and stays as it was.
    {
      Song into;
      ResetSongToNew(into);
      test::BuildFileSong(m, into);
      const int from = m.R(1, 6);
      into.SetMeasureRange(from, from + m.R(0, 2));
      int highest = kKeyTrack;
      for (int t = kFirstMusicTrack; t < kTrackSlots; ++t)
        if (into.TrackExists(t)) highest = t;
      const int firstSlot = highest > kKeyTrack ? highest + 2 : kFirstMusicTrack;
      const int64_t base = into.MBTToTick(from, 1, 0);
      auto own = [&](const Song& s) {
        std::vector<std::tuple<int, int, int, int, uint32_t>> rows;
        for (const EventPack& e : s.SongEvents())
          if (e.Track >= kFirstMusicTrack && e.Track < firstSlot) rows.emplace_back(e.Track, e.Tick, e.Gate, e.Gate2, e.Message);
        std::sort(rows.begin(), rows.end());
        return rows;
      };
      const auto ownBefore = own(into);
      const TDVDGroup noScene;
      const std::string before = SequenceImage(into, {}, noScene);
      std::vector<std::string> want = SmfImage(into, shape, false, kTrackSlots);  // its conductor events
      const std::vector<std::string> file = SmfImage(song, shape, true, kFirstMusicTrack, base);
      want.insert(want.end(), file.begin(), file.end());
      std::sort(want.begin(), want.end());
      const int slotsNeeded = shape.format == 0 ? kChannelCount : shape.ConductorChunks() + static_cast<int>(music.size());
      const bool room = firstSlot < kTrackSlots && slotsNeeded <= kTrackSlots - firstSlot;
      SCOPED_TRACE("imported at slot " + std::to_string(firstSlot) + ", tick " + std::to_string(base));
      const bool read = ReadSmf(first, kSmfImportMode, into, SmfReadOptions{}, &why);
      EXPECT_EQ(read, room) << why;
      ASSERT_EQ(CheckSongInvariants(into), "");
      if (!read) {
        const std::string after = SequenceImage(into, {}, noScene);
        EXPECT_EQ(before, after) << test::FirstLineDifference(before, after);
      } else {
        EXPECT_EQ(own(into), ownBefore);
        const std::vector<std::string> got = SmfImage(into, shape, false, firstSlot);
        EXPECT_EQ(want, got) << FirstLineDifference(want, got);
      }
    }

    // Saved again, the file reads back as it was written. The first reading
    // took the events of one tick in a chunk in the order a recording gets
    // them (other events first, then the notes as they end), and the
    // conductor chunks of their own as empty music tracks: the conductor
    // events now go into the chunk that held them (format 1), the first
    // one's track when they had chunks of their own.
    SmfShape again = shape;
    if (again.format == 1) {
      const auto merged = std::find(music.begin(), music.end(), shape.options.Merge);
      again.options.Merge = kFirstMusicTrack + (merged == music.end() ? 0 : static_cast<int>(merged - music.begin()));
    }
    const FileBytes second = SmfFile(back, again);
    Song third;
    ResetSongToNew(third);
    ASSERT_TRUE(ReadSmf(second, 0, third, SmfReadOptions{}, &why)) << why;
    EXPECT_EQ(SmfImage(third, again, false), SmfImage(back, again, false));
    // The song ends where the longest chunk ends, moved on to a measure
    // start: an end that is a measure start the file's unit can express
    // stays; any other moves on (the file cannot hold it).
    EXPECT_GE(third.GetSongEnd(), back.GetSongEnd() / shape.divisor * shape.divisor);
    if (back.GetSongEnd() % shape.divisor == 0) {
      EXPECT_EQ(third.GetSongEnd(), back.GetSongEnd());
    } else {
      third.SetSongEndTick(back.GetSongEnd());
    }
    const FileBytes last = SmfFile(third, again);
    ASSERT_EQ(second, last) << "first difference at byte " << test::FirstElementDifference(second, last);
  }
}

// A file as another program writes it, from a seed: notes on a few keys of
// one channel per chunk, keys struck again while they sound (a note that
// ends after the one it strikes into, one that ends inside it - a key held
// across another's whole length - two of one key on one tick, and two
// struck into a sounding note of their key where notes of other keys end,
// one ending inside it and one after it). At a tick
// where a note-on strikes a key that sounds, the note-ons and note-offs come
// in any order; at any other tick the note-offs come first. A reader pairs
// each note-off with the held note of its key in the lowest slot, so the
// song read holds the notes that order makes: written again, every note must
// read back whole (start, length, velocities), as the song held it.
FileBytes SeededRestrikeFile(std::mt19937& rng, int chunks, int format) {
  constexpr int kPatterns = 2;  // groups of notes below, on four keys, in 4000 ticks
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto be = [](FileBytes& f, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  FileBytes f = {'M', 'T', 'h', 'd'};
  be(f, 6, 4);
  be(f, static_cast<uint32_t>(format), 2);
  be(f, static_cast<uint32_t>(chunks), 2);
  be(f, 960, 2);
  for (int c = 0; c < chunks; ++c) {
    struct Note {
      int on, off, key, channel;
    };
    std::vector<Note> notes;
    const int channel = format == 0 ? -1 : c;
    auto add = [&](int on, int length, int key) {
      notes.push_back({on, on + length, key, channel >= 0 ? channel : below(3)});
    };
    for (int i = 0; i < kPatterns; ++i) {
      const int at = below(400) * 10;
      const int key = 60 + below(4);
      switch (below(6)) {
        case 5: {  // two struck into it, one ending inside it, one after it, where notes of other keys end
          const int length = 10 * (30 + below(30));
          const int strike = at + 10 * (1 + below(20));
          add(at, length, key);
          for (int other = below(3); other >= 0; --other) {
            const int from = strike - 10 * (1 + below(20));
            add(from, strike - from, 40 + below(16));
          }
          add(strike, at + length - strike - 10 * (1 + below(std::max(1, (at + length - strike) / 10 - 1))), key);
          add(strike, at + length - strike + 10 * (1 + below(20)), key);
          break;
        }
        case 0:  // struck into, ending after it
          add(at, 10 * (5 + below(30)), key);
          add(at + 10 * (1 + below(4)), 10 * (5 + below(30)), key);
          break;
        case 1:  // a key held across another's whole length
          add(at, 10 * (30 + below(30)), key);
          add(at + 10 * (1 + below(10)), 10 * (1 + below(15)), key);
          break;
        case 2:  // two of one key on one tick
          add(at, 10 * (1 + below(30)), key);
          add(at, 10 * (1 + below(30)), key);
          break;
        default:  // a note alone, on any key
          add(at, 10 * (1 + below(40)), 40 + below(40));
      }
    }
    // The events of each tick: note-offs first and the note-ons by length
    // (as a recording gives them), unless a note-on there strikes a key that
    // sounds; then in a shuffled order.
    struct Event {
      int tick, order, length;
      uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
      events.push_back({n.on, 1, n.off - n.on, static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(n.key),
                        static_cast<uint8_t>(1 + below(127))});
      events.push_back({n.off, 0, 0, static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(n.key),
                        static_cast<uint8_t>(below(128))});
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    for (size_t i = 0; i < events.size();) {
      size_t end = i;
      while (end < events.size() && events[end].tick == events[i].tick) ++end;
      bool restrike = false;
      for (size_t a = i; a < end; ++a) {
        if (events[a].order != 1) continue;
        for (const Note& n : notes) {
          restrike = restrike || (n.key == events[a].key && n.channel == (events[a].status & 15) &&
                                  n.on < events[a].tick && n.off >= events[a].tick);
        }
        for (size_t b = i; b < a; ++b) restrike = restrike || (events[b].order == 1 && events[b].key == events[a].key);
      }
      for (size_t a = i; a < end; ++a) {
        events[a].order = restrike ? below(1 << 20) : events[a].order << 20 | events[a].length;
      }
      std::sort(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(end),
                [](const Event& a, const Event& b) { return a.order < b.order; });
      i = end;
    }
    FileBytes body;
    int last = 0;
    for (const Event& e : events) {
      ByteWriter w;
      WriteVarLen(w, e.tick - last);
      body.insert(body.end(), w.Data().begin(), w.Data().end());
      body.insert(body.end(), {e.status, e.key, e.velocity});
      last = e.tick;
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    be(f, static_cast<uint32_t>(body.size()), 4);
    f.insert(f.end(), body.begin(), body.end());
  }
  return f;
}

// The notes of a song whole, each a line: channel, key, start, length,
// velocity and release velocity, per track in the order of its slot.
std::vector<std::string> WholeNotes(const Song& song) {
  std::vector<std::string> lines;
  for (const EventPack& e : song.SongEvents()) {
    if ((e.Message & 0xF0) != 0x90) continue;
    std::ostringstream s;
    s << e.Track << " " << (e.Message & 15) << " " << ((e.Message >> 8) & 0x7F) << " " << e.Tick << " "
      << std::max(e.Gate, 1)
      << " " << ((e.Message >> 16) & 0x7F) << " " << (e.Message >> 24);
    lines.push_back(s.str());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Seeds 1..2000, or TW_RESTRIKE_FIRST (1)..TW_RESTRIKE_SEEDS for longer runs
// by hand.
TEST(SongFileRoundTrip, KeysStruckAgainWhileTheySoundWriteBackWithEveryNoteWhole) {
  const char* last = std::getenv("TW_RESTRIKE_SEEDS");
  const char* first = std::getenv("TW_RESTRIKE_FIRST");
  const uint32_t firstSeed = first ? static_cast<uint32_t>(std::atoi(first)) : 1;
  const uint32_t lastSeed = last ? static_cast<uint32_t>(std::atoi(last)) : 2000;
  uint32_t used = 0;
  for (uint32_t seed = firstSeed; seed <= lastSeed; ++seed) {
    std::mt19937 rng(seed);
    const int format = seed % 4 == 0 ? 0 : 1;
    const int chunks = format == 0 ? 1 : 1 + static_cast<int>(rng() % 3);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", format " + std::to_string(format));
    const FileBytes file = SeededRestrikeFile(rng, chunks, format);
    Song read;
    ResetSongToNew(read);
    std::string why;
    ASSERT_TRUE(ReadSmf(file, 0, read, SmfReadOptions{}, &why)) << why;
    // A note-off of a tick that ends a note struck on that tick makes a note
    // without length, which the writer makes one unit long: no longer the
    // file's notes.
    if (std::any_of(read.SongEvents().begin(), read.SongEvents().end(),
                    [](const EventPack& e) { return (e.Message & 0xF0) == 0x90 && e.Gate == 0; })) {
      continue;
    }
    ++used;
    // The same chunks again: format 1 with the conductor tracks in chunks of
    // their own (read back as empty tracks before the file's), format 0 as
    // it was.
    const FileBytes again = SmfFile(read, SmfShape{format, 1, {}});
    Song back;
    ResetSongToNew(back);
    ASSERT_TRUE(ReadSmf(again, 0, back, SmfReadOptions{}, &why)) << why;
    std::vector<std::string> want = WholeNotes(read);
    if (format == 1) {
      // (Each music track comes back three slots later.)
      for (std::string& line : want) line = std::to_string(std::stoi(line) + 3) + line.substr(line.find(' '));
      std::sort(want.begin(), want.end());
    }
    const std::vector<std::string> got = WholeNotes(back);
    EXPECT_EQ(want, got) << FirstLineDifference(want, got);
  }
  EXPECT_GT(used, (lastSeed + 1 - firstSeed) * 3 / 4);
}

// ---------------------------------------------------------------- damage

// Damaged copies of random sequence files and Standard MIDI Files opened into
// the live song (loaded, or imported): a cut copy is always refused, a copy
// with flipped bytes is refused or read whole. A refusal says why and leaves
// the song, its undo, its scene, the transport and the modified flag as they
// were; a copy read is a valid song.
class DamagedSongFiles : public test::LiveSongTest {
 protected:
  std::string LiveImage() {
    Song& song = LiveSong();
    return SequenceImage(song, services.transport, DVDGroups().GetCurrent()) + "undo " +
           std::to_string(GetUndoCount(song)) + " modified " + std::to_string(song.IsModified()) + " scenes " +
           std::to_string(DVDGroups().Count()) + " file " + GetMidiFileName();
  }
};

TEST_F(DamagedSongFiles, ARefusedFileLeavesTheSongAsItWasAndAReadOneIsValid) {
  constexpr int kCopies = 24;
  for (uint32_t seed = 1; seed <= kSeeds / 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    test::RandomSongMaker m(rng);
    // The user's song.
    NewSong();
    test::BuildFileSong(m, LiveSong());
    services.transport = test::RandomTransport(m);
    test::RandomScene(m, DVDGroups().GetCurrent());
    DVDGroups().Store("kept");
    SaveUndo(LiveSong(), undo_code::kTracks);
    LiveSong().SetSongModified(true);
    // The file's song.
    Song source;
    ResetSongToNew(source);
    test::BuildFileSong(m, source);
    TDVDGroup scene;
    test::RandomScene(m, scene);
    const bool sequence = m.Chance(50);
    const FileBytes good = sequence ? SequenceFile(source, test::RandomTransport(m), scene)
                                    : SmfFile(source, SmfShape{m.R(0, 1), m.Chance(50) ? 1 : 4, {}});
    const std::string path = home.File(sequence ? "damaged.rwf" : "damaged.mid");
    for (int copy = 0; copy < kCopies; ++copy) {
      std::string bad(good.begin(), good.end());
      const bool cut = m.Chance(50);
      if (cut) {
        bad.resize(static_cast<size_t>(m.R(0, static_cast<int>(good.size()) - 1)));
      } else {
        for (int i = m.R(1, 3); i > 0; --i) {
          // Mostly in the headers and records before the scene's cells.
          const int span = static_cast<int>(good.size() - (sequence && m.Chance(80) ? kSceneDataBytes : 0));
          bad[static_cast<size_t>(m.R(0, span - 1))] ^= static_cast<char>(m.R(1, 255));
        }
      }
      const int mode = !sequence && m.Chance(30) ? kSmfImportMode : 0;
      SCOPED_TRACE(std::string(cut ? "cut at " + std::to_string(bad.size()) : "flipped") + ", mode " +
                   std::to_string(mode));
      ASSERT_TRUE(test::WriteFile(path, bad));
      const std::string before = LiveImage();
      if (!LoadMidiSong(path, mode)) {
        EXPECT_NE(GetMidiSongError(), "");
        const std::string after = LiveImage();
        ASSERT_EQ(before, after) << test::FirstLineDifference(before, after);
        continue;
      }
      EXPECT_FALSE(cut) << "a cut file was read";
      ASSERT_EQ(CheckSongInvariants(LiveSong()), "");
      // The song the user has now.
      SaveUndo(LiveSong(), undo_code::kTracks);
      LiveSong().SetSongModified(true);
    }
  }
}

}  // namespace song_file_trip
}  // namespace
}  // namespace tw
