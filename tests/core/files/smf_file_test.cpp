#include "core/files/smf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "tests/core/song_test_support.h"

namespace tw {
namespace {

using Bytes = std::string;

Bytes BE(uint32_t v, int n) {
  Bytes b;
  for (int i = n - 1; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

Bytes Chunk(const Bytes& body) { return "MTrk" + BE(static_cast<uint32_t>(body.size()), 4) + body; }

// A whole file: header and chunks, each chunk body ending with its own
// end-of-track unless it is left out on purpose.
Bytes Smf(int format, int division, const std::vector<Bytes>& bodies) {
  Bytes f = "MThd" + BE(6, 4) + BE(format, 2) + BE(static_cast<uint32_t>(bodies.size()), 2) + BE(division, 2);
  for (const Bytes& b : bodies) f += Chunk(b);
  return f;
}

const Bytes kEnd("\x00\xFF\x2F\x00", 4);

Bytes H(std::initializer_list<int> bytes) {
  Bytes b;
  for (int x : bytes) b += static_cast<char>(x);
  return b;
}

std::span<const uint8_t> Span(const Bytes& b) {
  return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}

struct Note {
  int track, tick, gate, key;
};

std::vector<Note> Notes(const Song& song) {
  std::vector<Note> notes;
  for (const EventPack& e : song.SongEvents()) {
    if ((e.Message & 0xF0) == 0x90) notes.push_back({e.Track, e.Tick, e.Gate, static_cast<int>((e.Message >> 8) & 0xFF)});
  }
  return notes;
}

// The events of one track.
std::vector<EventPack> Events(const Song& song, int track) {
  std::vector<EventPack> out;
  for (const EventPack& e : song.SongEvents()) {
    if (e.Track == track) out.push_back(e);
  }
  return out;
}

bool Load(Song& song, const Bytes& file, SmfReadOptions o = {}, std::string* why = nullptr) {
  ResetSongToNew(song);
  const bool ok = ReadSmf(Span(file), 1, song, o, why);
  EXPECT_EQ(CheckSongInvariants(song), "");
  return ok;
}

// The body of chunk `index` of a written file.
Bytes ChunkBody(const Bytes& file, int index) {
  size_t at = 14;
  for (int c = 0;; ++c) {
    const uint32_t length = static_cast<uint8_t>(file[at + 4]) << 24 | static_cast<uint8_t>(file[at + 5]) << 16 |
                            static_cast<uint8_t>(file[at + 6]) << 8 | static_cast<uint8_t>(file[at + 7]);
    if (c == index) return file.substr(at + 8, length);
    at += 8 + length;
  }
}

int ChunkCount(const Bytes& file) { return static_cast<uint8_t>(file[10]) << 8 | static_cast<uint8_t>(file[11]); }

Bytes Write(const Song& song, int mode, SmfWriteOptions o = {}) {
  ByteWriter w;
  EXPECT_TRUE(WriteSmf(w, song, mode, o));
  return Bytes(w.Data().begin(), w.Data().end());
}

class SmfTest : public ::testing::Test {
 protected:
  SmfTest() { ResetSongToNew(song); }
  Song song;
};

// ================================================================ numbers

TEST(SmfNumbers, VariableLengthNumbers) {
  const struct {
    int64_t value;
    Bytes bytes;
  } cases[] = {{0, H({0})},
               {127, H({0x7F})},
               {128, H({0x81, 0x00})},
               {0x3FFF, H({0xFF, 0x7F})},
               {0x4000, H({0x81, 0x80, 0x00})},
               {0x1FFFFF, H({0xFF, 0xFF, 0x7F})},
               {0x200000, H({0x81, 0x80, 0x80, 0x00})},
               {0x0FFFFFFF, H({0xFF, 0xFF, 0xFF, 0x7F})},
               {-1, H({0x7F})}};
  for (const auto& c : cases) {
    ByteWriter w;
    WriteVarLen(w, c.value);
    EXPECT_EQ(Bytes(w.Data().begin(), w.Data().end()), c.bytes) << c.value;
    if (c.value < 0) continue;
    ByteReader r(c.bytes.data(), c.bytes.size());
    int64_t remaining = 10;
    EXPECT_EQ(ReadVarLen(r, remaining), c.value);
    EXPECT_EQ(remaining, 10 - static_cast<int64_t>(c.bytes.size()));
  }
  // The fourth byte ends the number whatever its bit 7.
  const Bytes five = H({0x81, 0x80, 0x80, 0x80, 0x00});
  ByteReader r(five.data(), five.size());
  int64_t remaining = 0;
  EXPECT_EQ(ReadVarLen(r, remaining), 0x200000 << 0 | 0x00);
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_TRUE(r.Ok());
  // A number cut off by the end of the bytes reads as 0 and fails the reader.
  const Bytes cut = H({0x81, 0x80});
  ByteReader cutReader(cut.data(), cut.size());
  remaining = 10;
  EXPECT_EQ(ReadVarLen(cutReader, remaining), 0);
  EXPECT_EQ(remaining, 8);
  EXPECT_FALSE(cutReader.Ok());
  EXPECT_EQ(ReadVarLen(cutReader, remaining), 0) << "a failed reader reads nothing more";
  EXPECT_EQ(remaining, 8);
}

// ================================================================ writing

TEST_F(SmfTest, NoteTimesFollowTheDivisor) {
  song.InsertEvent(3, 961, 1, 1, 0x405A90, 0, false);  // key 0x5A, velocity 0x40, off velocity 0
  const Bytes body = ChunkBody(Write(song, 202), 3);
  // On at 480, off one unit later; the end of track at 15360 / 2.
  EXPECT_EQ(body, H({0x83, 0x60, 0x90, 0x5A, 0x40, 0x01, 0x80, 0x5A, 0x00, 0xB8, 0x1F, 0xFF, 0x2F, 0x00}));
  // A gate shorter than one unit is written one unit long.
  ResetSongToNew(song);
  song.InsertEvent(3, 0, 3, 3, 0x7F405A90, 0, false);
  EXPECT_EQ(ChunkBody(Write(song, 402), 3).substr(0, 8), H({0x00, 0x90, 0x5A, 0x40, 0x01, 0x80, 0x5A, 0x7F}));
}

// Every divisor, ticks up to near the largest (steps a delta-time can hold):
// a note-on at tick div divisor, its note-off at tick div divisor + gate div
// divisor (one unit at the least).
TEST_F(SmfTest, TimesAreTicksDividedForEveryDivisorAndAnyTick) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 1;
  };
  for (const int divisor : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20}) {
    SCOPED_TRACE(divisor);
    std::vector<std::array<int64_t, 2>> want;  // on, off
    ResetSongToNew(song);
    for (int i = 0; i < 40; ++i) {
      const int32_t tick = i * (INT32_MAX / 41) + static_cast<int32_t>(next() % 1000);
      const int32_t gate = i == 0 ? 1 : static_cast<int32_t>(next() % 100000);
      song.InsertEvent(3 + i % 2, tick, gate, gate, 0x404090u | static_cast<uint32_t>(30 + i) << 8, 0, false);
      const int64_t on = tick / divisor;
      want.push_back({on, std::max<int64_t>(on + gate / divisor, on + 1)});
    }
    const Bytes file = Write(song, divisor * 100 + 2);
    std::vector<std::array<int64_t, 2>> got;
    for (int chunk : {3, 4}) {
      const Bytes body = ChunkBody(file, chunk);
      ByteReader r(body.data(), body.size());
      int64_t time = 0, unused = 0;
      std::map<int, int64_t> on;
      while (r.Remaining() > 0) {
        time += ReadVarLen(r, unused);
        const uint8_t status = r.ReadU8();
        if (status == 0xFF) break;
        const uint8_t key = r.ReadU8();
        r.ReadU8();
        if ((status & 0xF0) == 0x90) on[key] = time;
        if ((status & 0xF0) == 0x80) got.push_back({on[key], time});
      }
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

TEST_F(SmfTest, DueNoteOffsComeBeforeTheEventAndInEntryOrder) {
  song.InsertEvent(3, 0, 960, 960, 0x10403C90, 0, false);
  song.InsertEvent(3, 0, 960, 960, 0x20403E90, 0, false);
  song.InsertEvent(3, 960, 0, 0, 0x7F07B0, 0, false);
  const Bytes body = ChunkBody(Write(song, 102), 3);
  EXPECT_EQ(body.substr(0, 21), H({0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3E, 0x40, 0x87, 0x40, 0x80, 0x3C,
                                   0x10, 0x00, 0x80, 0x3E, 0x20, 0x00, 0xB0, 0x07, 0x7F}));
}

// Delta-times of every length come out as WriteVarLen writes them (the
// chunk writer stores them its own way).
TEST_F(SmfTest, DeltaTimesOfEveryLength) {
  const int64_t deltas[] = {0, 1, 127, 128, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, 0xFFFFFF};
  Bytes want;
  int64_t tick = 0;
  for (size_t i = 0; i < std::size(deltas); ++i) {
    tick += deltas[i];
    song.InsertEvent(3, static_cast<int>(tick), 0, 0, 0x0007B0u | static_cast<uint32_t>(i) << 16, 0, false);
    ByteWriter w;
    WriteVarLen(w, deltas[i]);
    want += Bytes(w.Data().begin(), w.Data().end()) + H({0xB0, 0x07, static_cast<int>(i)});
  }
  EXPECT_EQ(ChunkBody(Write(song, 102), 3).substr(0, want.size()), want);
}

// Note-ons and note-offs of a written chunk (our writer uses no running
// status), with the off time of each note.
struct WrittenNotes {
  int ons = 0;
  int offs = 0;
  std::vector<int64_t> offTimes;
};

WrittenNotes CountNotes(const Bytes& body) {
  WrittenNotes n;
  ByteReader r(body.data(), body.size());
  int64_t time = 0, unused = 0;
  while (r.Remaining() > 0) {
    time += ReadVarLen(r, unused);
    const uint8_t status = r.ReadU8();
    if (status == 0xFF) {
      const uint8_t type = r.ReadU8();
      r.Skip(static_cast<size_t>(ReadVarLen(r, unused)));
      if (type == 0x2F) break;
      continue;
    }
    r.Skip((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2);
    if ((status & 0xF0) == 0x90) ++n.ons;
    if ((status & 0xF0) == 0x80) {
      ++n.offs;
      n.offTimes.push_back(time);
    }
  }
  return n;
}

// A reader pairs a note-off with the held note of its key in the lowest slot,
// each new note taking the lowest free slot. Where a key strikes again while
// it sounds, the writer orders the note-ons and note-offs of one time so that
// the notes read back as they stand in the song, in both formats. A note of a
// key inside a longer one of the same key, when no slot below the longer one
// is free, cannot be written so: each note-off then ends the other note.
TEST_F(SmfTest, AKeyStruckAgainWhileItSoundsReadsBackAsWritten) {
  struct Row {
    const char* what;
    std::vector<std::array<int, 3>> notes;  // tick, key, gate, in the song's order
    std::vector<std::array<int, 3>> read;   // as read back, when not the song's notes
  };
  const Row rows[] = {
      {"ends after the first", {{0, 60, 100}, {50, 60, 100}}, {}},
      {"ends with the first", {{0, 60, 100}, {50, 60, 50}}, {}},
      {"another key's note-on of the same time goes second",
       {{0, 58, 210}, {0, 53, 235}, {230, 53, 185}}, {}},
      {"the next note-on of the key goes before the note-off of its time",
       {{0, 38, 65}, {65, 38, 105}, {105, 38, 25}}, {}},
      {"two of one key at one time: the shorter first", {{0, 60, 100}, {0, 60, 50}}, {}},
      {"inside the first, a slot below it free", {{0, 60, 200}, {0, 40, 20}, {50, 60, 50}}, {}},
      {"inside the first, no slot below it", {{0, 60, 200}, {50, 60, 50}}, {{0, 60, 100}, {50, 60, 150}}},
      {"two struck at the note-offs of two other keys while the key sounds: a note-off between them",
       {{9000, 60, 2040}, {9000, 61, 2040}, {10080, 82, 1440}, {11040, 82, 240}, {11040, 82, 960}}, {}},
      {"two struck before the note-offs of their time, so that the slots these free stay free for two more",
       {{0, 63, 240}, {0, 45, 100}, {90, 52, 10}, {100, 63, 270}, {100, 63, 410}, {110, 63, 90}, {190, 63, 130}},
       {}},
  };
  for (const Row& row : rows) {
    for (int mode : {101, 102}) {
      SCOPED_TRACE(testing::Message() << row.what << ", mode " << mode);
      ResetSongToNew(song);
      for (const auto& [tick, key, gate] : row.notes) {
        song.InsertEvent(3, tick, gate, gate, 0x400090u | static_cast<uint32_t>(key) << 8, 0, false);
      }
      Song back;
      ASSERT_TRUE(Load(back, Write(song, mode)));
      std::vector<std::array<int, 3>> got;
      for (const Note& n : Notes(back)) got.push_back({n.tick, n.key, n.gate});
      std::vector<std::array<int, 3>> want = row.read.empty() ? row.notes : row.read;
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(SmfTest, NoNoteIsLostHoweverManySound) {
  for (int i = 0; i < 300; ++i) song.InsertEvent(3, i, 5000, 5000, 0x400090u | (i % 128) << 8, 0, false);
  const WrittenNotes n = CountNotes(ChunkBody(Write(song, 102), 3));
  EXPECT_EQ(n.ons, 300);
  ASSERT_EQ(n.offs, 300);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(n.offTimes[i], i + 5000) << i;
}

// Notes whose note-offs pile up, outlast the writer's near-time window, take
// no time, outnumber the reader's slots or strike a key again while it
// sounds, alone and in runs of note-ons of one time: every note-on and
// note-off is written, at its time, and the notes read back as the song holds
// them, in both formats.
TEST_F(SmfTest, NotesOfEveryShapeReadBackAsTheSongHoldsThem) {
  using Notes3 = std::vector<std::array<int, 3>>;  // tick, key, gate
  auto many = [](int count, auto note) {
    Notes3 notes;
    for (int i = 0; i < count; ++i) notes.push_back(note(i));
    return notes;
  };
  // (Keys from 128 on stand for the key of their remainder on channel
  // key / 128, so that more notes than there are keys can sound.)
  // (The reader keeps as many notes sounding as it has slots, 256: the
  // notes struck while all are taken are written but not read back.)
  const struct {
    const char* what;
    Notes3 notes;
    size_t readBack = SIZE_MAX;  // how many of the notes, the earliest first, read back
  } rows[] = {
      {"forty note-offs due at one tick, a note-on there too",
       [&] {
         Notes3 n = many(40, [](int i) { return std::array<int, 3>{i * 7, 20 + i, 5000 - i * 7}; });
         n.push_back({5000, 25, 10});
         return n;
       }()},
      {"notes longer than the near-time window, beside short ones",
       {{0, 60, 4095}, {0, 61, 4096}, {1, 62, 4097}, {2, 63, 10000}, {3, 64, 70000}, {5, 65, 3},
        {4096, 66, 1}, {4097, 67, 200000}, {9000, 60, 100}, {69000, 70, 5000}}},
      {"notes due far beyond the near-time window, across long gaps",
       {{0, 60, 1000000}, {5, 61, 300000}, {10, 62, 262144}, {11, 63, 262143}, {20, 64, 5},
        {400000, 65, 10}, {700000, 66, 600000}, {700000, 69, 4000}, {2000000, 67, 1}, {2000000, 68, 270000}}},
      {"the only notes sounding due past the near-time window", {{0, 60, 10}, {0, 61, 10000}, {15000, 62, 10}}},
      {"zero-length notes", {{0, 60, 0}, {0, 61, 0}, {0, 62, 5}, {10, 60, 0}, {11, 60, 3}}},
      {"more notes held than the reader has slots",
       many(300, [](int i) { return std::array<int, 3>{i, i, 6000 + i}; }), 256},
      {"a run of distinct keys: a key struck again inside one, a shorter note inside another",
       {{0, 60, 300}, {0, 62, 300}, {0, 64, 300}, {0, 40, 1000}, {0, 50, 10}, {0, 51, 10}, {50, 62, 400}, {60, 64, 100}}},
      {"a key struck again while it sounds, with note-offs due at the run's time",
       {{0, 60, 100}, {0, 61, 100}, {0, 30, 100}, {100, 60, 50}, {100, 61, 20}, {100, 62, 5}, {120, 61, 30}}},
  };
  for (const auto& row : rows) {
    for (int mode : {101, 102}) {
      SCOPED_TRACE(testing::Message() << row.what << ", mode " << mode);
      ResetSongToNew(song);
      for (const auto& [tick, key, gate] : row.notes) {
        song.InsertEvent(3, tick, gate, gate, 0x400090u | static_cast<uint32_t>(key % 128) << 8 | key / 128, 0,
                         false);
      }
      const Bytes file = Write(song, mode);
      const WrittenNotes written = CountNotes(ChunkBody(file, mode == 101 ? 0 : 3));
      EXPECT_EQ(written.ons, static_cast<int>(row.notes.size()));
      std::vector<int64_t> wantOffs;
      for (const auto& [tick, key, gate] : row.notes) wantOffs.push_back(tick + std::max(gate, 1));
      std::sort(wantOffs.begin(), wantOffs.end());
      EXPECT_EQ(written.offTimes, wantOffs);
      Song back;
      ASSERT_TRUE(Load(back, file));
      Notes3 got, want;
      for (const Note& n : Notes(back)) got.push_back({n.tick, n.key, n.gate});
      for (const auto& [tick, key, gate] : row.notes) want.push_back({tick, key % 128, std::max(gate, 1)});
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      want.resize(std::min(want.size(), row.readBack));
      EXPECT_EQ(got, want);
    }
  }
}

// Tempo, meter and key events are written as their meta events on whatever
// track they lie: on a music track too, though their Gate holds the value
// and not a bank entry. There they go into the chunk of their conductor
// track (format 1, chunks of their own: 0 tempo, 1 meter, 2 key), and in
// format 0 without the channel prefix of a bank entry's event.
TEST_F(SmfTest, ConductorEventForms) {
  song.SetTrackMute(kMeterTrack, false);
  const struct {
    int track, gate;
    uint32_t message;
    Bytes bytes;
  } cases[] = {
      {kMeterTrack, MakeMeter(7, 16), kMeterMessage, H({0xFF, 0x58, 0x04, 7, 4, 6, 8})},
      {kMeterTrack, MakeMeter(3, 16), kMeterMessage, H({0xFF, 0x58, 0x04, 3, 4, 6, 8})},
      {kMeterTrack, MakeMeter(5, 64), kMeterMessage, H({0xFF, 0x58, 0x04, 5, 4, 6, 8})},
      {kMeterTrack, MakeMeter(6, 8), kMeterMessage, H({0xFF, 0x58, 0x04, 6, 3, 12, 8})},
      {kMeterTrack, MakeMeter(2, 1), kMeterMessage, H({0xFF, 0x58, 0x04, 2, 0, 96, 8})},
      {kMeterTrack, MakeMeter(9, 32), kMeterMessage, H({0xFF, 0x58, 0x04, 9, 5, 3, 8})},
      {kKeyTrack, 0x0700, kKeyMessage, H({0xFF, 0x59, 0x02, 0x00, 0x00})},
      {kKeyTrack, 0x0401, kKeyMessage, H({0xFF, 0x59, 0x02, 0xFD, 0x01})},
      {kKeyTrack, 0x0E00, kKeyMessage, H({0xFF, 0x59, 0x02, 0x07, 0x00})},
      {kTempoTrack, 120, kTempoMessage, H({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})},
      {kTempoTrack, 149, kTempoMessage, H({0xFF, 0x51, 0x03, 0x06, 0x24, 0xFC})},
      {3, 120, kTempoMessage, H({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})},
      {5, 149, kTempoMessage, H({0xFF, 0x51, 0x03, 0x06, 0x24, 0xFC})},
      {3, MakeMeter(6, 8), kMeterMessage, H({0xFF, 0x58, 0x04, 6, 3, 12, 8})},
      {5, MakeMeter(3, 16), kMeterMessage, H({0xFF, 0x58, 0x04, 3, 4, 6, 8})},
      {3, 0x0401, kKeyMessage, H({0xFF, 0x59, 0x02, 0xFD, 0x01})},
      {kTrackSlots - 1, 0x0E00, kKeyMessage, H({0xFF, 0x59, 0x02, 0x07, 0x00})},
      // Another conductor kind on a conductor track: its own meta event.
      {kTempoTrack, MakeMeter(6, 8), kMeterMessage, H({0xFF, 0x58, 0x04, 6, 3, 12, 8})},
      {kTempoTrack, 0x0401, kKeyMessage, H({0xFF, 0x59, 0x02, 0xFD, 0x01})},
      {kMeterTrack, 149, kTempoMessage, H({0xFF, 0x51, 0x03, 0x06, 0x24, 0xFC})},
      {kMeterTrack, 0x0E00, kKeyMessage, H({0xFF, 0x59, 0x02, 0x07, 0x00})},
      {kKeyTrack, 120, kTempoMessage, H({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})},
      {kKeyTrack, MakeMeter(3, 16), kMeterMessage, H({0xFF, 0x58, 0x04, 3, 4, 6, 8})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("track " + std::to_string(c.track) + ", gate " + std::to_string(c.gate));
    ResetSongToNew(song);
    if (c.track >= kFirstMusicTrack) {
      song.CreateTrack(c.track);
      song.SetTrackChannel(c.track, 9);
      // A SysEx entry where the value would name one.
      if (c.gate < kSysExEntries) song.SetSysExEntry(c.gate, kSysExDataKind, "", H({0xF0, 0x7E, 0x7F}));
    }
    song.InsertEvent(c.track, 0, c.gate, 0, c.message, 0, false);
    const int chunk = c.message == kTempoMessage ? 0 : c.message == kMeterMessage ? 1 : 2;
    // The one event, then the end of track at the song's end (15360).
    const Bytes end = H({0xF8, 0x00, 0xFF, 0x2F, 0x00});
    const Bytes body = H({0}) + c.bytes + end;
    const Bytes file = Write(song, 102, {0, false});
    EXPECT_EQ(ChunkBody(file, chunk), body);
    const int own = c.track >= kFirstMusicTrack ? 3 : c.track;
    if (own != chunk) {
      EXPECT_EQ(ChunkBody(file, own), end) << "the track's own chunk";
    }
    EXPECT_EQ(ChunkBody(Write(song, 102, {1, false}), 0), body) << "one conductor chunk";
    EXPECT_EQ(ChunkBody(Write(song, 101), 0), body) << "format 0";
  }
}

TEST_F(SmfTest, SysExFormsAndFormatZeroChannelPrefix) {
  song.SetTrackChannel(3, 5);
  song.SetSysExEntry(0, kSysExDataKind, "", H({0xF0, 0x41, 0xF7, 0x03, 0x12}));
  song.InsertEvent(3, 0, 0, 0, 0x0040F0, 0, false);
  EXPECT_EQ(ChunkBody(Write(song, 102), 3).substr(0, 7), H({0x00, 0xF0, 0x04, 0x41, 0x05, 0x12, 0xF7}));
  // Data 1 and data 2 of the event's message.
  song.SetSysExEntry(0, kSysExDataKind, "", H({0xF0, 0xF7, 0x01, 0xF7, 0x02, 0xF7, 0x09}));
  song.GetEvent(0)->Message = 0x2211F0;
  EXPECT_EQ(ChunkBody(Write(song, 102), 3).substr(0, 7), H({0x00, 0xF0, 0x04, 0x11, 0x22, 0x09, 0xF7}));

  ResetSongToNew(song);
  song.SetTrackChannel(3, 9);
  song.SetSysExEntry(0, kSysExDataKind, "", H({0xF0, 0x7E, 0x7F}));
  song.SetSysExEntry(1, 5, "name not written", "la");
  song.SetSysExEntry(2, kWaveFileKind, "", "x.wav");
  song.SetSysExEntry(3, kSysExDataKind, "", "");
  song.InsertEvent(3, 0, 0, 0, kSysExMessage, 0, false);
  song.InsertEvent(3, 10, 1, 1, kSysExMessage, 0, false);
  song.InsertEvent(3, 20, 2, 2, kSysExMessage, 0, false);   // no form: left out
  song.InsertEvent(3, 30, 3, 3, kSysExMessage, 0, false);   // empty: left out
  song.InsertEvent(3, 40, 900, 900, kSysExMessage, 0, false);  // free entry: left out
  song.InsertEvent(3, 50, 0, 0, 0x403C80, 0, false);        // explicit note-off: left out
  const Bytes body = ChunkBody(Write(song, 101), 0);
  EXPECT_EQ(body.substr(0, 20), H({0x00, 0xFF, 0x20, 0x01, 0x09, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,
                                   0x0A, 0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x05, 0x02}));
  // The left-out events' times carry into the end of track.
  EXPECT_EQ(body.substr(22), H({0xF7, 0x76, 0xFF, 0x2F, 0x00})) << "15360 - 10 = 15350";
}

// A SysEx or text event on a conductor track refers to its bank entry there
// as on a music track: it is no tempo, meter or key, whatever the track.
TEST_F(SmfTest, BankReferencesOnConductorTracksAreWrittenAsTheirEntries) {
  for (const int track : {kTempoTrack, kMeterTrack, kKeyTrack}) {
    SCOPED_TRACE("track " + std::to_string(track));
    ResetSongToNew(song);
    song.SetSysExEntry(0, kSysExDataKind, "", H({0xF0, 0x7E, 0x7F}));
    song.SetSysExEntry(1, 5, "", "la");
    song.InsertEvent(track, 0, 0, 0, kSysExMessage, 0, false);
    song.InsertEvent(track, 10, 1, 1, kSysExMessage, 0, false);
    const Bytes refs = H({0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x0A, 0xFF, 0x05, 0x02, 'l', 'a'});
    EXPECT_EQ(ChunkBody(Write(song, 102, {0, false}), track).substr(0, refs.size()), refs);
  }
}

TEST_F(SmfTest, ChunkMapsOfTheMergeModes) {
  song.InsertEvent(3, 0, 10, 10, 0x404090, 0, false);
  song.InsertEvent(5, 0, 10, 10, 0x404091, 0, false);
  song.SetTrackMute(kTempoTrack, false);
  song.InsertEvent(kTempoTrack, 0, 100, 0, kTempoMessage, 0, false);
  const Bytes tempo = H({0xFF, 0x51, 0x03});
  EXPECT_EQ(ChunkCount(Write(song, 102, {0, false})), 5);
  EXPECT_EQ(ChunkCount(Write(song, 102, {1, false})), 3);
  const Bytes into5 = Write(song, 102, {5, false});
  EXPECT_EQ(ChunkCount(into5), 2);
  EXPECT_EQ(ChunkBody(into5, 0).find(tempo), Bytes::npos);
  EXPECT_NE(ChunkBody(into5, 1).find(tempo), Bytes::npos);
  const Bytes missing = Write(song, 102, {4, false});
  EXPECT_EQ(ChunkCount(missing), 2);
  EXPECT_NE(ChunkBody(missing, 0).find(tempo), Bytes::npos) << "the first music track's chunk";
  EXPECT_EQ(ChunkCount(Write(song, 101, {0, false})), 1);
  EXPECT_EQ(ChunkBody(Write(song, 102, {0, false}), 2), H({0xF8, 0x00, 0xFF, 0x2F, 0x00}))
      << "conductor chunks of their own even when empty, ending at the song's end";

  Song empty;
  ResetSongToNew(empty);
  ByteWriter w;
  EXPECT_FALSE(WriteSmf(w, empty, 102, {3, false})) << "no chunk";
  EXPECT_FALSE(WriteSmf(w, song, 702, {}));
  EXPECT_FALSE(WriteSmf(w, song, 103, {}));
  const Bytes header = Write(song, 2002);
  EXPECT_EQ(header.substr(8, 6), H({0x00, 0x01, 0x00, 0x05, 0x00, 48}));
}

TEST_F(SmfTest, TrackTransposeAndVelocityOffsetApplied) {
  song.SetTrackTranspose(3, 5);
  song.SetTrackVelocityOffset(3, -200);
  song.InsertEvent(3, 0, 10, 10, 0x50407D90, 0, false);
  EXPECT_EQ(ChunkBody(Write(song, 102, {0, true}), 3).substr(0, 8),
            H({0x00, 0x90, 0x7F, 0x01, 0x0A, 0x80, 0x7F, 0x01}));
  EXPECT_EQ(ChunkBody(Write(song, 102, {0, false}), 3).substr(0, 8),
            H({0x00, 0x90, 0x7D, 0x40, 0x0A, 0x80, 0x7D, 0x50}));
}

// ================================================================ reading

TEST_F(SmfTest, TempoValuesAndDivisions) {
  const struct {
    uint32_t us;
    int bpm;
  } tempos[] = {{500000, 120}, {600000, 100}, {400001, 149}, {0, 500}, {0xFFFFFF, 5}, {60000, 500}};
  for (const auto& c : tempos) {
    ASSERT_TRUE(Load(song, Smf(1, 480, {H({0, 0xFF, 0x51, 3}) + BE(c.us, 3) + kEnd})));
    const auto tempo = Events(song, kTempoTrack);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].Gate, c.bpm) << c.us;
    EXPECT_FALSE(song.GetTrackMute(kTempoTrack));
  }
  // Each event's file time converts on its own: no drift along a track.
  const struct {
    int division, deltas, tick;
  } times[] = {{96, 1, 10}, {384, 7, 17}, {1000, 3, 2}, {960, 5, 5}, {7, 3, 411}};
  for (const auto& c : times) {
    Bytes body;
    for (int i = 0; i < c.deltas; ++i) body += H({1, 0xB0, 7, 100});
    ASSERT_TRUE(Load(song, Smf(0, c.division, {body + kEnd})));
    const auto events = Events(song, 3);
    ASSERT_EQ(events.size(), size_t(c.deltas));
    EXPECT_EQ(events.back().Tick, c.tick) << c.division;
  }
}

TEST_F(SmfTest, NotesPairIntoGatesWithNoneLost) {
  const Bytes body = H({0, 0x90, 60, 100,      // on
                        10, 0x80, 60, 64,      // off: gate 10, release 64
                        0, 0x90, 62, 90,       // on and
                        0, 0x90, 62, 0,        // off at the same tick: gate 0, release = attack
                        0, 0x90, 64, 80,       // running status below
                        5, 64, 0,              // note-on velocity 0 under running status
                        0, 0x91, 67, 70}) +    // held to the end of the track
                     H({20, 0xFF, 0x2F, 0});
  ASSERT_TRUE(Load(song, Smf(0, 960, {body})));
  const auto notes = Notes(song);
  ASSERT_EQ(notes.size(), 4u);
  const auto events = song.SongEvents();
  EXPECT_EQ(events[0].Message, 0x40643C90u);
  EXPECT_EQ(events[0].Gate, 10);
  EXPECT_EQ(notes[1].gate, 0);
  EXPECT_EQ(notes[1].key, 62);
  EXPECT_EQ(song.GetEvent(1)->Message >> 24, 90u);
  EXPECT_EQ(notes[2].gate, 5);
  EXPECT_EQ(notes[3].track, 4);
  EXPECT_EQ(notes[3].tick, 15);
  EXPECT_EQ(notes[3].gate, 20) << "closed at the end of its track";
  // The next read does not see the notes held before.
  ASSERT_TRUE(Load(song, Smf(0, 960, {H({0, 0x81, 67, 0}) + kEnd})));
  EXPECT_TRUE(Notes(song).empty());
}

TEST_F(SmfTest, FormatZeroImportFillsSixteenSlotsAfterAGap) {
  song.CreateTrack(10);
  song.InsertEvent(10, 0, 100, 100, 0x404090, 0, false);
  Bytes body;
  for (int c = 0; c < 16; ++c) body += H({0, 0x90 | c, 60, 100});
  body += H({0, 0xFF, 0x20, 1, 15, 0, 0xFF, 0x01, 2, 'h', 'i'});
  body += H({10, 0x80, 60, 0}) + kEnd;
  const Bytes file = Smf(0, 960, {body});
  song.SetMeasureRange(2, 2);
  ASSERT_TRUE(ReadSmf(Span(file), kSmfImportMode, song, {}));
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_FALSE(song.TrackExists(11));
  for (int c = 0; c < 16; ++c) EXPECT_EQ(song.GetTrackChannel(12 + c), c) << c;
  EXPECT_FALSE(song.TrackExists(28));
  const auto last = Events(song, 27);
  ASSERT_EQ(last.size(), 2u) << "the channel's note and the text after the prefix";
  EXPECT_EQ(last[0].Tick, 3840) << "at the first measure of the range";
  EXPECT_EQ(song.GetTrackName(27), "hi");
  EXPECT_EQ(Events(song, 12)[0].Gate, 10);
  EXPECT_EQ(Events(song, 10).size(), 1u);
}

TEST_F(SmfTest, ATempoMapChunkFillsTheConductorTracks) {
  const Bytes map = H({0, 0xFF, 0x03, 5, 'S', 'o', 'n', 'g', '!',    // name
                       0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,           // 120
                       0, 0xFF, 0x58, 4, 3, 2, 24, 8,                // 3/4
                       0, 0xFF, 0x59, 2, 0xFE, 1,                    // 2 flats, minor
                       0x87, 0x40, 0xFF, 0x58, 4, 0, 9, 24, 8}) +    // 0/512: 1/4
                    kEnd;
  const Bytes notes = H({0, 0xFF, 0x03, 4, 'B', 'a', 's', 's', 0, 0xC2, 33, 0, 0x92, 40, 100, 60, 0x82, 40, 0}) + kEnd;
  ASSERT_TRUE(Load(song, Smf(1, 480, {map, notes})));
  ASSERT_EQ(Events(song, kTempoTrack).size(), 1u);
  const auto meters = Events(song, kMeterTrack);
  ASSERT_EQ(meters.size(), 2u);
  EXPECT_EQ(meters[0].Gate, MakeMeter(3, 4));
  EXPECT_EQ(meters[1].Gate, MakeMeter(1, 4)) << "numerator 0 and exponent 9 as the song model reads them";
  EXPECT_EQ(meters[1].Tick, 1920);
  const auto key = Events(song, kKeyTrack);
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].Gate, 5 << 8 | 1);
  EXPECT_EQ(key[0].Gate2, 5 << 8 | 1);
  EXPECT_EQ(song.GetTrackName(3), "Song!");
  EXPECT_EQ(Events(song, 3).size(), 1u) << "only its name";
  EXPECT_EQ(song.GetTrackName(4), "Bass");
  EXPECT_EQ(song.GetTrackChannel(4), 2);
  EXPECT_EQ(Events(song, 4)[2].Gate, 120) << "the note, recorded after the program change";
  EXPECT_EQ(song.GetTempo(), 120);
  for (int t = 0; t < kTrackSlots; ++t) EXPECT_FALSE(song.GetTrackRecArm(t));
}

// A format-0 file holds its tempo and meter changes on its one track among
// the notes: they land on the conductor tracks, and the maps and the tempo in
// force are those a song built from scratch out of the events gives, after a
// load and after an import into a song that has conductor events of its own.
TEST_F(SmfTest, AFormatZeroFilesTempoAndMeterOnItsOneTrackReachTheMaps) {
  const Bytes body = H({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,    // 120
                        0, 0x90, 60, 100,                      //
                        0, 0xFF, 0x58, 4, 3, 2, 24, 8,         // 3/4
                        0x83, 0x60, 0x80, 60, 0,               // 480 later (tick 960)
                        0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,    // 60
                        0x87, 0x40, 0x91, 64, 90,              // 960 later (tick 2880)
                        0, 0xFF, 0x58, 4, 6, 3, 24, 8,         // 6/8 at the start of measure 2
                        0x83, 0x60, 0x81, 64, 0}) +            // tick 3840
                     kEnd;
  const Bytes file = Smf(0, 480, {body});
  ASSERT_TRUE(Load(song, file));
  EXPECT_EQ(Events(song, kTempoTrack).size(), 2u);
  EXPECT_EQ(Events(song, kMeterTrack).size(), 2u);
  EXPECT_EQ(test::ConductorImage(song), test::ConductorImageFromScratch(song));
  EXPECT_EQ(song.GetTempoMap().Count(), 2);
  EXPECT_EQ(song.GetMeterMap().Count(), 2) << "3/4 at 0 and 6/8 at 2880";
  EXPECT_EQ(song.TickToTime(3840), 960 * 625 / 120 + 2880 * 625 / 60);

  // An import into a song with conductor events of its own (on the tempo
  // track and on a music track), at measure 3.
  ResetSongToNew(song);
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  song.InsertEvent(kTempoTrack, 0, 90, 90, kTempoMessage, 0, false);
  song.InsertEvent(3, 1920, 150, 150, kTempoMessage, 0, false);
  song.CommitSongChanges();
  song.SetMeasureRange(3, 3);
  ASSERT_TRUE(ReadSmf(Span(file), kSmfImportMode, song, {}));
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(Events(song, kTempoTrack).size(), 3u);
  EXPECT_EQ(test::ConductorImage(song), test::ConductorImageFromScratch(song));
  EXPECT_EQ(song.GetTempoMap().Count(), 4) << "the song's two and the file's two";
}

TEST_F(SmfTest, TextAndDeviceOptions) {
  const Bytes body = H({0, 0xFF, 0x01, 3, 'o', 'n', 'e', 0, 0xFF, 0x01, 3, 't', 'w', 'o',
                        0, 0xFF, 0x04, 4, 'S', 'y', 'n', 'A'}) +
                     kEnd;
  const Bytes second = H({0, 0xFF, 0x01, 1, 'x', 0, 0xFF, 0x03, 20}) + Bytes(20, 'N') + kEnd;
  SmfReadOptions o;
  o.LoadSMFDevice = true;
  o.PortName = [](int port) { return port == 6 ? std::string("SynA") : std::string("Other"); };
  ASSERT_TRUE(Load(song, Smf(1, 960, {body, second}), o));
  EXPECT_EQ(song.GetTrackName(3), "one") << "the first text names a nameless track";
  EXPECT_EQ(song.GetTrackPort(3), 6);
  EXPECT_EQ(song.GetTrackName(4), Bytes(18, 'N')) << "a track name replaces it, cut to 18 bytes";
  int kind = 0;
  std::string name, data;
  ASSERT_TRUE(song.GetSysExEntry(Events(song, 3)[2].Gate, kind, name, data));
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(data, "SynA");
  o.LoadSMFText = false;
  o.LoadSMFDevice = false;
  ASSERT_TRUE(Load(song, Smf(1, 960, {body}), o));
  EXPECT_EQ(song.GetTrackName(3), "");
  EXPECT_EQ(song.GetTrackPort(3), 0);
  EXPECT_EQ(Events(song, 3).size(), 3u);
}

TEST_F(SmfTest, LongSysExLoadsAsOneMessageAndSavesBackWhole) {
  Bytes data;
  for (int i = 0; i < 600; ++i) data += static_cast<char>(i % 0x7F);
  // One packet of 601 bytes with its F7; then a message in three packets.
  const Bytes body = H({0, 0xF0, 0x84, 0x59}) + data + H({0xF7}) +
                     H({5, 0xF0, 3, 0x43, 0x10, 0x4C}) + H({1, 0xF7, 2, 0x00, 0x01}) + H({1, 0xF7, 2, 0x7F, 0xF7}) +
                     H({0, 0xF7, 2, 0xF8, 0xFA}) +  // an escape: skipped
                     kEnd;
  ASSERT_TRUE(Load(song, Smf(1, 960, {body})));
  const auto events = Events(song, 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Tick, 0);
  EXPECT_EQ(events[1].Tick, 5);
  EXPECT_EQ(ReadSysExChain(song, events[0].Gate), "\xF0" + data);
  EXPECT_EQ(ReadSysExChain(song, events[1].Gate), H({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x01, 0x7F}));

  const Bytes out = ChunkBody(Write(song, 102), 3);
  EXPECT_EQ(out.substr(0, 605), H({0, 0xF0, 0x84, 0x59}) + data + H({0xF7}));
  Song back;
  ASSERT_TRUE(Load(back, Write(song, 101)));
  EXPECT_EQ(ReadSysExChain(back, Events(back, 3)[0].Gate), "\xF0" + data);
}

TEST_F(SmfTest, MalformedFilesGiveTheirErrorOrTheirReading) {
  const Bytes good = H({0, 0x90, 60, 100, 10, 0x80, 60, 0}) + kEnd;
  const Bytes goodFile = Smf(1, 960, {good, good});
  Bytes wrongLength = goodFile;
  wrongLength[14 + 7] = static_cast<char>(good.size() + 1);  // first chunk claims one byte more
  Bytes sysexPast = Smf(1, 960, {H({0, 0xF0, 0x20, 1, 2, 0xF7}) + kEnd});
  const struct {
    const char* what;
    Bytes file;
    bool strict;    // result with LoadSMFError off
    bool tolerant;  // result with it on
    size_t notes;   // notes read with it on
  } cases[] = {
      {"good", goodFile, true, true, 2},
      {"bytes before the header", "junk" + goodFile, true, true, 2},
      {"no header", goodFile.substr(4), false, false, 0},
      {"cut in the header", goodFile.substr(0, 12), false, false, 0},
      {"cut in the second chunk", goodFile.substr(0, goodFile.size() - 6), false, true, 2},
      {"cut after the first chunk", goodFile.substr(0, 14 + 8 + good.size()), false, true, 1},
      {"a chunk length that is off", wrongLength, false, true, 2},
      {"format 2", Smf(2, 960, {good}), false, false, 0},
      {"SMPTE division", Smf(1, 0xE728, {good}), false, false, 0},
      {"division 0", Smf(1, 0, {good}), false, false, 0},
      {"260 chunks", Smf(1, 960, std::vector<Bytes>(257, kEnd)), false, false, 0},
      {"256 chunks", Smf(1, 960, std::vector<Bytes>(256, kEnd)), true, true, 0},
      {"channel prefix 16", Smf(0, 960, {H({0, 0xFF, 0x20, 1, 16}) + good}), false, false, 0},
      {"a SysEx running past its chunk", sysexPast, false, true, 0},
      {"a five-byte delta", Smf(1, 960, {H({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1, 0, 0x80, 60, 0}) + kEnd}), true,
       true, 0},
      {"a data byte before any status", Smf(1, 960, {H({0, 60}) + good}), true, true, 1},
      {"a delta past the song's range", Smf(1, 1, {H({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 1}) + H({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 1}) + H({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 1}) + kEnd}), false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(Load(song, c.file, {}, &why), c.strict) << why;
    SmfReadOptions o;
    o.LoadSMFError = true;
    EXPECT_EQ(Load(song, c.file, o), c.tolerant);
    if (c.tolerant) {
      EXPECT_EQ(Notes(song).size(), c.notes);
    }
  }
}

TEST_F(SmfTest, ARefusedImportLeavesTheSongAsItWas) {
  for (int t = 3; t < 250; t += 3) song.InsertEvent(t, t, 10, 10, 0x404090, 0, false);
  song.SetSysExEntry(4, 1, "", "text");
  const int events = song.GetEventCount();
  const int end = song.GetSongEnd();
  const Bytes good = H({0, 0x90, 60, 100, 10, 0x80, 60, 0}) + kEnd;
  const Bytes refused[] = {
      Smf(0, 960, {good}),                      // fewer than 16 slots after the gap
      Smf(1, 960, std::vector<Bytes>(10, good)),  // more chunks than free slots
      Smf(1, 960, {good, good.substr(0, 6)}),     // ends inside the second chunk
  };
  for (const Bytes& file : refused) {
    std::string why;
    EXPECT_FALSE(ReadSmf(Span(file), kSmfImportMode, song, {}, &why));
    EXPECT_NE(why, "");
    EXPECT_EQ(song.GetEventCount(), events);
    EXPECT_EQ(song.GetSongEnd(), end);
    EXPECT_FALSE(song.TrackExists(250));
    EXPECT_FALSE(song.IsSysExEntryUsed(0));
  }
  EXPECT_TRUE(ReadSmf(Span(Smf(1, 960, {good})), kSmfImportMode, song, {}));
  EXPECT_EQ(Events(song, 251).size(), 1u);
}

}  // namespace
}  // namespace tw
