// The Standard MIDI File reader builds a song straight from the decoded file;
// it must build the very song that playing the file through the MIDI recorder
// builds (tests/core/smf_recorder_oracle.h): the same events in the same
// order, the same tracks, bank entries, song end and tempo. Checked over the
// corpus and over files made from seeds: keys struck again while they sound,
// more notes held than the recorder has slots, notes open at a chunk's end,
// SysEx continued in later packets, a full bank, format 0 and 1, loads and
// imports into a song that has tracks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "platform/os/byte_io.h"
#include "tests/core/files/smf_recorder_oracle.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// A song that has tracks: notes, a controller, a SysEx entry, armed and
// selected tracks, the measure range at measure 3.
void FillSong(Song& song) {
  ResetSongToNew(song);
  song.InsertEvent(3, 0, 480, 480, 0x40403C90, 1, false);
  song.InsertEvent(3, 3840, 0, 0, 0x00400AB1, 1, false);
  song.InsertEvent(7, 7680, 240, 240, 0x20644590, 0, false);
  song.SetSysExEntry(0, 0, "SysEx", std::string("\xF0\x41\x10", 3));
  song.InsertEvent(7, 7680, 0, 0, kSysExMessage, 0, false);
  song.SetTrackRecArm(7, true);
  song.SetTrackName(3, "Mine");
  song.SetMeasureRange(3, 4);
}

// Reads the file both ways, as a load and as an import into a song that has
// tracks, and compares.
void ExpectSameBothWays(std::span<const uint8_t> file, const SmfReadOptions& options, const std::string& what) {
  for (const int mode : {1, kSmfImportMode}) {
    SCOPED_TRACE(what + (mode == 1 ? " loaded" : " imported"));
    Song ours, theirs;
    if (mode == 1) {
      ResetSongToNew(ours);
      ResetSongToNew(theirs);
    } else {
      FillSong(ours);
      FillSong(theirs);
    }
    std::string ourError, theirError;
    const bool ourRead = ReadSmf(file, mode, ours, options, &ourError);
    const bool theirRead = ReadSmfThroughRecorder(file, mode, theirs, options, &theirError);
    ASSERT_EQ(ourRead, theirRead) << ourError << " / " << theirError;
    EXPECT_EQ(ourError, theirError);
    EXPECT_EQ(CheckSongInvariants(ours), "");
    EXPECT_EQ(SongDifference(ours, theirs), "");
  }
}

// ---- files from seeds

struct FileShape {
  int format = 1;
  int chunks = 4;
  int eventsPerChunk = 400;
  int division = 480;
  int keys = 6;            // notes use this many keys from 60 up (few keys: strikes while sounding)
  int maxHeld = 40;        // notes held at once, at most
  int maxLength = 3000;    // file units a note lasts, at most
  int openAtEnd = 3;       // notes of each chunk left without a note-off
  int longSysExEvery = 0;  // every n-th event a SysEx in several packets (0: none)
  int texts = 2;           // text events per chunk
  int quietEvery = 0;      // of every n chunks, the second holds no events, the third texts alone (0: none)
  int otherChannelEvery = 10;  // one event in n goes to any channel, the rest to the chunk's own
};

// What a made file holds, so that a test can show it covers its case.
struct FileStats {
  int restrikes = 0;  // note-ons of a key that sounds on the same channel
  int peakHeld = 0;   // notes sounding at once, at most
  int leftOpen = 0;   // notes without a note-off
  int peakKeys = 0;   // distinct channel and key pairs sounding at once, at most
};

class SeededFile {
 public:
  SeededFile(uint32_t seed, const FileShape& shape) : random_(seed), shape_(shape) {}

  FileStats stats;

  std::vector<uint8_t> Make() {
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(shape_.format), 0,
                              static_cast<uint8_t>(shape_.chunks), static_cast<uint8_t>(shape_.division >> 8),
                              static_cast<uint8_t>(shape_.division)};
    for (int c = 0; c < shape_.chunks; ++c) {
      const std::vector<uint8_t> body = Chunk(c);
      f.insert(f.end(), {'M', 'T', 'r', 'k'});
      for (int i = 3; i >= 0; --i) f.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
      f.insert(f.end(), body.begin(), body.end());
    }
    return f;
  }

 private:
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  void VarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    int n = 0;
    do {
      bytes[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0 && n < 4);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
  }

  std::vector<uint8_t> Chunk(int index) {
    struct Off {
      uint32_t time;
      uint8_t channel, key, velocity;
    };
    std::vector<uint8_t> out;
    std::vector<Off> sounding;
    uint32_t time = 0, last = 0;
    int running = 0;
    const int channel = index % 16;
    auto delta = [&](uint32_t at) {
      at = std::max(at, last);
      VarLen(out, at - last);
      last = at;
    };
    auto channelMessage = [&](uint32_t at, uint8_t status, std::initializer_list<uint8_t> data) {
      delta(at);
      if (status != running || Below(4) == 0) out.push_back(status);
      running = status;
      out.insert(out.end(), data);
    };
    auto meta = [&](uint32_t at, uint8_t type, const std::string& bytes) {
      delta(at);
      out.insert(out.end(), {0xFF, type});
      VarLen(out, static_cast<uint32_t>(bytes.size()));
      out.insert(out.end(), bytes.begin(), bytes.end());
    };
    if (index == 0) {
      meta(0, 0x51, std::string("\x07\xA1\x20", 3));
      meta(0, 0x58, std::string("\x03\x02\x18\x08", 4));
      meta(0, 0x59, std::string("\xFE\x01", 2));
    }
    const int quiet = shape_.quietEvery > 0 ? index % shape_.quietEvery : 0;
    const int texts = quiet == 1 ? 0 : shape_.texts;
    const int events = quiet == 1 || quiet == 2 ? 0 : shape_.eventsPerChunk;
    for (int t = 0; t < texts; ++t) meta(0, static_cast<uint8_t>(1 + Below(7)), "text " + std::to_string(t));
    for (int n = 0; n < events; ++n) {
      const uint32_t r = Below(10);
      time += r < 3 ? 0 : (r < 9 ? Below(30) : Below(2000));
      // Note-offs due up to now, in a shuffled order among those of one time.
      std::stable_sort(sounding.begin(), sounding.end(), [](const Off& a, const Off& b) { return a.time < b.time; });
      while (!sounding.empty() && sounding.front().time <= time && Below(8) != 0) {
        const Off off = sounding.front();
        sounding.erase(sounding.begin());
        if (off.velocity == 0) {
          channelMessage(off.time, static_cast<uint8_t>(0x90 | off.channel), {off.key, 0});
        } else {
          channelMessage(off.time, static_cast<uint8_t>(0x80 | off.channel), {off.key, off.velocity});
        }
      }
      const uint8_t ch = static_cast<uint8_t>(Below(static_cast<uint32_t>(shape_.otherChannelEvery)) == 0 ? Below(16) : channel);
      const uint32_t kind = Below(100);
      if (shape_.longSysExEvery > 0 && n % shape_.longSysExEvery == 0) {
        // A SysEx in three packets, the later ones after some time: its event
        // keeps the tick of its start.
        delta(time);
        out.insert(out.end(), {0xF0, 3, 0x41, 0x10, 0x42});
        running = 0;
        time += Below(50);
        delta(time);
        out.insert(out.end(), {0xF7, 2, 0x12, 0x40});
        time += Below(50);
        delta(time);
        out.insert(out.end(), {0xF7, 2, 0x00, 0xF7});
      } else if (kind < 60 && static_cast<int>(sounding.size()) < shape_.maxHeld) {
        const uint8_t key = static_cast<uint8_t>(60 + Below(static_cast<uint32_t>(shape_.keys)));
        stats.restrikes += std::count_if(sounding.begin(), sounding.end(),
                                         [&](const Off& o) { return o.key == key && o.channel == ch; }) > 0;
        channelMessage(time, static_cast<uint8_t>(0x90 | ch), {key, static_cast<uint8_t>(1 + Below(127))});
        const uint32_t length = Below(5) == 0 ? 0 : Below(static_cast<uint32_t>(shape_.maxLength));
        sounding.push_back({time + length, ch, key, static_cast<uint8_t>(Below(3) == 0 ? 0 : Below(128))});
        stats.peakHeld = std::max(stats.peakHeld, static_cast<int>(sounding.size()));
        std::set<int> keys;
        for (const Off& o : sounding) keys.insert(o.channel << 8 | o.key);
        stats.peakKeys = std::max(stats.peakKeys, static_cast<int>(keys.size()));
      } else if (kind < 75) {
        channelMessage(time, static_cast<uint8_t>(0xB0 | ch), {static_cast<uint8_t>(Below(120)), static_cast<uint8_t>(Below(128))});
      } else if (kind < 83) {
        channelMessage(time, static_cast<uint8_t>(0xE0 | ch), {static_cast<uint8_t>(Below(128)), static_cast<uint8_t>(Below(128))});
      } else if (kind < 87) {
        channelMessage(time, static_cast<uint8_t>(0xA0 | ch), {static_cast<uint8_t>(60 + Below(6)), static_cast<uint8_t>(Below(128))});
      } else if (kind < 91) {
        channelMessage(time, static_cast<uint8_t>(0xD0 | ch), {static_cast<uint8_t>(Below(128))});
      } else if (kind < 94) {
        channelMessage(time, static_cast<uint8_t>(0xC0 | ch), {static_cast<uint8_t>(Below(128))});
      } else if (kind < 96) {
        delta(time);
        out.insert(out.end(), {0xF0, 4, 0x7E, static_cast<uint8_t>(Below(128)), 0x09, 0xF7});
      } else if (kind < 97) {
        meta(time, 0x51, std::string{static_cast<char>(Below(16)), static_cast<char>(Below(256)), static_cast<char>(Below(256))});
      } else if (kind < 98 && shape_.format == 0) {
        meta(time, 0x20, std::string(1, static_cast<char>(Below(16))));
      } else {
        // A note-off whose key may not sound: it ends nothing.
        channelMessage(time, static_cast<uint8_t>(0x80 | ch), {static_cast<uint8_t>(60 + Below(8)), 0x40});
      }
    }
    // The rest end, but for the last few, which stay open.
    std::stable_sort(sounding.begin(), sounding.end(), [](const Off& a, const Off& b) { return a.time < b.time; });
    const size_t ended = sounding.size() > static_cast<size_t>(shape_.openAtEnd) ? sounding.size() - shape_.openAtEnd : 0;
    stats.leftOpen += static_cast<int>(sounding.size() - ended);
    for (size_t i = 0; i < ended; ++i) {
      const Off& off = sounding[i];
      channelMessage(std::max(off.time, time), static_cast<uint8_t>(0x80 | off.channel), {off.key, off.velocity});
      time = std::max(off.time, time);
    }
    delta(time + Below(100));
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
  }

  std::mt19937 random_;
  FileShape shape_;
};

FileStats ExpectSameForSeeds(const FileShape& shape, const std::string& what, int seeds = 6) {
  FileStats all;
  for (int seed = 1; seed <= seeds; ++seed) {
    SeededFile made(static_cast<uint32_t>(seed), shape);
    const std::vector<uint8_t> file = made.Make();
    all.restrikes += made.stats.restrikes;
    all.peakHeld = std::max(all.peakHeld, made.stats.peakHeld);
    all.leftOpen += made.stats.leftOpen;
    all.peakKeys = std::max(all.peakKeys, made.stats.peakKeys);
    SmfReadOptions options;
    options.LoadSMFText = seed % 2 == 1;
    options.LoadSMFDevice = seed % 3 == 0;
    options.PortName = [](int port) { return port == 2 ? std::string("text 1") : std::string(); };
    ExpectSameBothWays(file, options, what + " seed " + std::to_string(seed));
  }
  return all;
}

TEST(SmfReaderOracle, CorpusFilesBuildTheRecordersSong) {
  const std::string folder = test::DataDir() + "smf";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mid") continue;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(entry.path().string(), bytes));
    for (const bool tolerant : {false, true}) {
      SmfReadOptions options;
      options.LoadSMFError = tolerant;
      ExpectSameBothWays(bytes, options, entry.path().filename().string());
      // Cut short: the broken last chunk reads only with the tolerance.
      const std::span<const uint8_t> cut(bytes.data(), bytes.size() * 2 / 3);
      ExpectSameBothWays(cut, options, entry.path().filename().string() + " cut");
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(SmfReaderOracle, KeysStruckAgainWhileTheySound) {
  FileShape shape;
  shape.keys = 2;
  shape.openAtEnd = 0;
  EXPECT_GT(ExpectSameForSeeds(shape, "restrikes").restrikes, 100);
}

TEST(SmfReaderOracle, MoreNotesHeldThanTheRecorderHasSlots) {
  FileShape shape;
  shape.keys = 60;
  shape.maxHeld = 400;
  shape.maxLength = 100000;
  shape.chunks = 2;
  shape.eventsPerChunk = 3000;
  EXPECT_GT(ExpectSameForSeeds(shape, "held", 3).peakHeld, 256);
}

// Every channel and key its own held notes: more distinct keys sound at once
// than there are slots.
TEST(SmfReaderOracle, MoreKeysHeldThanTheRecorderHasSlots) {
  FileShape shape;
  shape.keys = 68;
  shape.otherChannelEvery = 1;
  shape.maxHeld = 700;
  shape.maxLength = 200000;
  shape.chunks = 2;
  shape.eventsPerChunk = 3000;
  EXPECT_GT(ExpectSameForSeeds(shape, "keys", 3).peakKeys, 256);
}

TEST(SmfReaderOracle, NotesOpenAtAChunksEnd) {
  FileShape shape;
  shape.openAtEnd = 30;
  shape.maxHeld = 60;
  EXPECT_GT(ExpectSameForSeeds(shape, "open").leftOpen, 100);
}

TEST(SmfReaderOracle, FormatZero) {
  FileShape shape;
  shape.format = 0;
  shape.chunks = 1;
  shape.eventsPerChunk = 2000;
  shape.keys = 4;
  ExpectSameForSeeds(shape, "format 0");
  shape.chunks = 3;  // several chunks of format 0 read one after another
  ExpectSameForSeeds(shape, "format 0 chunks", 3);
}

TEST(SmfReaderOracle, SysExContinuedInLaterPacketsAndAFullBank) {
  FileShape shape;
  shape.longSysExEvery = 7;
  shape.division = 384;
  ExpectSameForSeeds(shape, "packets");
  shape.longSysExEvery = 2;
  shape.texts = 300;  // the bank fills up: the later entries are left out
  shape.chunks = 5;
  ExpectSameForSeeds(shape, "full bank", 2);
}

// Chunks without events and chunks without notes among the others, in
// numbers on both sides of powers of two, and a file without a note.
TEST(SmfReaderOracle, QuietChunksAmongTheOthers) {
  for (const int chunks : {2, 3, 5, 8, 9, 17}) {
    FileShape shape;
    shape.chunks = chunks;
    shape.eventsPerChunk = 200;
    shape.quietEvery = 3;
    ExpectSameForSeeds(shape, std::to_string(chunks) + " chunks, some quiet", 2);
  }
  FileShape noNotes;
  noNotes.eventsPerChunk = 0;
  ExpectSameForSeeds(noNotes, "no notes", 2);
}

TEST(SmfReaderOracle, ManyChunksAndDivisions) {
  for (const int division : {96, 120, 384, 1000, 7}) {
    FileShape shape;
    shape.chunks = 20;
    shape.eventsPerChunk = 150;
    shape.division = division;
    ExpectSameForSeeds(shape, "division " + std::to_string(division), 2);
  }
}

}  // namespace
}  // namespace tw
